#include "core/connectors/merge_definitions.h"
#include "core/connectors/glue_lines.h"
#include "core/connectors/glue_surfaces.h"
#include "core/connectors/spot_welds.h"
#include "core/run/main_program.h"

#include <algorithm>
#include <cstdio>

#include <omp.h>
#include <cstring>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include <fmt/format.h>

#include "core/database/exit.h"
#include "core/database/file_units.h"
#include "core/database/pools.h"
#include "core/database/run_paths.h"
#include "core/database/run_state.h"
#include "core/loads/load_records.h"
#include "core/loads/thermal.h"
#include "core/database/progress.h"
#include "core/database/timers.h"
#include "core/database/allocation.h"
#include "core/database/fixed_format.h"
#include "core/database/memory_file.h"
#include "core/database/trusted_files.h"
#include "core/database/pool_growth.h"
#include "core/elements/smallest_time_steps.h"
#include "core/extensions/case_bundle.h"
#include "core/expressions/expression_state.h"
#include "core/expressions/parameter_report.h"
#include "core/mesh/element_types.h"
#include "core/mesh/model_counts.h"
#include "core/output/column_headers.h"
#include "core/output/history_files.h"
#include "core/output/history_output.h"
#include "core/expressions/curves.h"
#include "core/run/run_control.h"
#include "core/setup/element_store.h"
#include "core/setup/final_phase.h"
#include "core/records/output_selection.h"
#include "ext/gpu/public/gpu_solver.h"
#include "core/particles/particle_domain.h"
#include "core/particles/particle_setup.h"
#include "core/output/result_files.h"
#include "core/expressions/engine_install.h"
#include "core/expressions/parameter_table.h"
#include "core/input/field_rules.h"
#include "core/input/attention.h"
#include "core/input/banners.h"
#include "core/input/keyword_registry.h"
#include "core/input/reader.h"
#include "core/input/material_cards.h"
#include "core/input/matlib_hooks.h"
#include "core/extensions/benchmark_decks.h"
#include "core/extensions/material_library.h"
#include "core/extensions/user_library.h"
#include "core/materials/stress_update.h"
#include "core/input/reader.h"
#include "core/input/messages.h"
#include "core/input/report_writers.h"
#include "core/run/loop_stages.h"
#include "core/sph/sph_stage.h"
#include "core/database/sph_settings.h"
#include "core/sph/sph_sensors.h"
#include "core/output/launcher_info.h"
#include "core/run/restart_run.h"
#include "core/output/result_output_state.h"
#include "core/output/sensors.h"
#include "core/rebar/rebar_records.h"
#include "core/setup/restart_setup.h"
#include "core/run/service_hooks.h"
#include "core/run/time_loop.h"
#include "core/extensions/python.h"
#include "core/stages/time_step.h"
#include "core/setup/gpu_handover.h"
#include "core/records/run_settings.h"
#include "core/setup/setup_driver.h"

namespace {

// A set-up-only run whose input errors are listed ends with status 2.
[[noreturn]] void end_setup_after_errors() {
  std::fflush(stdout);
  close_all_units();
  run_early_exit_cleanup();
  exit_program(2);
}

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// The text after an option prefix: at most 198 characters.
std::string option_value(std::string_view arg, std::size_t prefix) {
  return std::string(arg.substr(prefix, kArgumentLength - 2));
}

std::string directory_prefix(std::string_view file) {
  file = file.substr(0, kArgumentLength);
  const auto cut = file.find_last_of("/\\");
  return cut == std::string_view::npos ? std::string() : std::string(file.substr(0, cut + 1));
}

}  // namespace

void set_mode_flags(RunConfig& config, long value) {
  for (int k = 0; k <= 9; ++k) {
    if (value >= 0 && ((value >> k) & 1) != 0) config.mode_flags[k + 1] = true;
  }
  if (value >= 255) {
    for (int k = 1; k <= 10; ++k) config.mode_flags[k] = true;
  }
}

RunConfig scan_command_line(const std::vector<std::string>& args) {
  RunConfig config;
  for (const std::string& full : args) {
    if (full.size() > kArgumentLength) {
      // A longer argument would be cut and name another file or folder.
      std::fprintf(stderr, " Error: command-line argument longer than %d characters: %.40s...\n", kArgumentLength,
                  full.c_str());
      exit_program(1);
    }
    const std::string_view arg(full);
    if (arg == "--version" || arg == "-v") {
      print_version(run_version_text(), run_build_date_text());
      exit_program(0);
    } else if (arg == "--help" || arg == "-h") {
      print_usage();
      exit_program(0);
    } else if (starts_with(arg, "i=")) {
      if (config.command_files.size() >= kMaxCommandFiles) {
        std::fprintf(stderr, " Error: more than %d input files given\n", kMaxCommandFiles);
        exit_program(1);
      }
      config.command_files.push_back(option_value(arg, 2));
    } else if (starts_with(arg, "d=")) {
      config.restart_file = option_value(arg, 2);
      config.restart_run = true;
    } else if (starts_with(arg, "o=")) {
      config.output_folder = option_value(arg, 2);
    } else if (starts_with(arg, "m=")) {
      const std::string value = option_value(arg, 2);
      char* end = nullptr;
      const long n = std::strtol(value.c_str(), &end, 10);
      if (end == value.c_str()) {
        std::fprintf(stderr, " Error: invalid value of option m=: %s\n", value.c_str());
        exit_program(1);
      }
      set_mode_flags(config, n);
      config.setup_only = true;
      config.mode_flags[10] = true;
      if (n > 0) config.mode_value_present = true;
      if (!config.mode_flags[3]) config.log_on = false;
    } else if (starts_with(arg, "bm=")) {
      config.benchmark = option_value(arg, 3);
      config.benchmark_mode = true;
    } else if (starts_with(arg, "dll=")) {
      config.user_library = option_value(arg, 4);
    } else if (arg == "--list-out") {
      config.list_out = true;
    } else if (arg == "--list-bm") {
      config.list_benchmarks = true;
    } else if (arg == "--compress") {
      config.compression = 1;
    } else if (arg == "x=1" || arg == "--list-attr") {
      // Accepted without effect.
    } else {
      // A mistyped option would otherwise be dropped and the run go on
      // without it (or, with no input file left, end with status 0).
      std::fprintf(stderr, " Error: unknown command-line option: %s\n\n", full.c_str());
      print_usage();
      exit_program(1);
    }
  }
  if (config.benchmark_mode) {
    if (config.command_files.size() > 1) config.command_files.resize(1);
    config.restart_run = false;
    config.log_on = false;
  }
  for (const std::string& file : config.command_files) {
    config.directory_prefixes.push_back(directory_prefix(file));
  }
  return config;
}

namespace {

void delete_if_present(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

}  // namespace

RunInformation run_information;

void write_date_stamp() {
  if (run_flags.log_on == 0) return;
  const std::time_t clock = std::time(nullptr);
  std::tm now{};
  localtime_r(&clock, &now);
  const std::string date = date_stamp_text(now);
  if (unit_is_open(kReportUnit)) write_line(kReportUnit, date_stamp_line(now));
  run_information.simulation_date = date;
}

namespace {

// "Used CPU memory:" / "Used GPU memory:" with the value in MB (kB below 1 MB).
void print_memory_line(const char* label, float megabytes) {
  const bool mb = megabytes >= 1.0f;
  const int value = static_cast<int>(mb ? megabytes : megabytes * 1024.0f);
  std::string line;
  put_a(line, label, 17);
  put_i(line, value, 6);
  put_a(line, mb ? " MB" : " kB", 3);
  write_line(kStdoutUnit, line);
}

// The reports that precede the time loop: memory (the pools, the GPU and
// the SPH module, whose buffers lie outside the pools), GPU acceleration,
// list of open units.
void reports_before_loop(const RunConfig& config, float gpu_megabytes, int sph_megabytes) {
  // Before the commands are released: which surface tables the loop reads.
  release_unread_surface_tables(config.restart_run);
  release_step_gradients();
  if (run_flags.log_on != 0) echo_parameters();
  db_release_keyword_lines();
  if (config.benchmark_mode) write_memory_file();
  for (const char* letter : {"c", "s", "i", "r"}) db_trim(letter);
  print_attention_summary();

  const auto& length = pool_state.pool_length;
  const float cpu = static_cast<float>(length[POOL_I] + length[POOL_S] + length[POOL_C]) * 4.0f / 1048576.0f +
                    static_cast<float>(length[POOL_R]) * 8.0f / 1048576.0f;
  print_memory_line("Used CPU memory:", cpu);
  if (gpu_megabytes > 0.0f) print_memory_line("Used GPU memory:", gpu_megabytes);
  if (sph_megabytes > 0) print_memory_line("Used SPH memory:", static_cast<float>(sph_megabytes));
  flush_unit(kStdoutUnit);
  const bool report = run_flags.log_on != 0 && unit_is_open(kReportUnit);
  if (report) {
    write_line(kReportUnit, "[ MEMORY USAGE ]");
    write_line(kReportUnit, "");
    std::string row = "  CPU: ";
    put_i(row, static_cast<int>(cpu), 6);
    write_line(kReportUnit, row + " MB");
    if (gpu_megabytes > 0.0f) {
      row = "  GPU: ";
      put_i(row, static_cast<int>(gpu_megabytes), 6);
      write_line(kReportUnit, row + " MB");
    }
    if (sph_megabytes > 0) {
      row = "  SPH: ";
      put_i(row, sph_megabytes, 6);
      write_line(kReportUnit, row + " MB");
    }
  }
  write_line(kStdoutUnit, "");
  if (report) write_line(kReportUnit, "");

  int elements = model_counts.shell_count;
  for (int count : model_counts.element_type_counts) elements += count;
  if (elements == 0) model_flags.gpu_stress = 0;
  if (report) {
    const int hexc = model_counts.element_type_counts[ELEMENT_HEXC - 1];
    const auto on_off = [](bool on) { return on ? "on" : "off"; };
    const struct {
      const char* label;
      bool on;
    } rows[] = {
        {"  Time integration            ",
         std::min(std::max(hexc, model_flags.sms_active), run_settings.gpu_time_integration) == 1},
        {"  Element processing          ", std::min(run_settings.gpu_element_devices, std::min(elements, 1)) == 1},
        {"  Stress update               ", model_flags.gpu_stress != 0},
        {"  Contact                     ", std::min(run_settings.gpu_contact, model_counts.contact_count) == 1},
        {"  Particle blast              ", false},
        {"  SPH                         ", false},
    };
    write_line(kReportUnit, "[ GPU ACCELERATION ]");
    write_line(kReportUnit, "");
    for (const auto& r : rows) {
      write_line(kReportUnit, std::string(r.label) + on_off(r.on));
      // A stress update the host keeps while the devices process the
      // elements says which material keeps it there and why.
      if (r.label == rows[2].label && !r.on && run_settings.gpu_element_devices >= 1 &&
          !gpu_stress_host_reason().empty())
        write_line(kReportUnit, "    on the host: " + gpu_stress_host_reason());
    }
    write_line(kReportUnit, "");
  }
  if (config.list_out) write_list_out();
}

}  // namespace

void write_list_out() {
  std::FILE* file = std::fopen("list_out.txt", "w");
  if (file == nullptr) return;
  for (int unit = 100; unit <= 199; ++unit) {
    if (!unit_is_open(unit)) continue;
    const std::string name = unit_path(unit).substr(0, 80);
    std::fprintf(file, "%s\n", name.substr(0, 40).c_str());
  }
  std::fclose(file);
}

namespace {

// What decides which history files the model needs.
HistoryFileCounts history_file_counts() {
  HistoryFileCounts counts = history_file_counts_from_model();
  counts.node_history_count = output_selection_counts.nodes;
  counts.element_history_count = output_selection_counts.elements;
  counts.spring_count = final_phase_state.spring_count;
  counts.merge_count = merge_setup.definition_count;
  counts.heat_conduction_element_count = final_phase_state.heat_elements;
  counts.load_force_count = load_state.force_count;
  counts.load_pressure_count = load_state.pressure_count;
  counts.load_thermal_surface_count = thermal_state.n_thermal_surface_loads;
  counts.bc_temperature_count = thermal_state.n_bc_temperatures;
  counts.section_count = final_phase_state.section_count;
  counts.j_integral_count = final_phase_state.j_integral_count;
  counts.fe_sensor_count = sensor_counts.fe;
  counts.particle_sensor_count = sensor_counts.particle;
  counts.rebar_sensor_count = sensor_counts.rebar;
  counts.rebar_part_count = rebar_state.rebar_part_count;
  counts.rebar_bar_count = rebar_state.rebar_bar_count;
  counts.rebar_coupling_count = run_settings.rebar_contact_on == 1 && rebar_state.rebar_node_count > 0 ? 1 : 0;
  counts.sph_sensor_count = sensor_counts.sph;
  counts.part_sensor_count = sensor_counts.part;
  counts.glue_line_count = glue_line_state.line_count;
  counts.glue_surface_count = glue_surface_state.surface_count;
  counts.spot_weld_list_count = spot_weld_state.list_count;
  counts.spot_weld_count = spot_weld_state.weld_count;
  // The particle domains write particle_domain.out and its companions.
  counts.particle_domain_count = particle_run_state.domain_count;
  counts.particle_domain_flag = particle_run_state.domain_count != 0 ? 1 : 0;
  // SPH particles write sph_contact.out; each kind of SPH sensor its file.
  counts.sph_particle_count = sph_settings.particle_count;
  counts.sph_pressure_sensor_count = keyword_record_counts[kSphSensorPressureCode];
  counts.sph_water_level_sensor_count = keyword_record_counts[kSphSensorWaterLevelCode];
  counts.sph_flow_sensor_count = keyword_record_counts[kSphSensorFlowCode];
  return counts;
}

// The Python layer: the interpreter's settings and the hooks of the reader,
// the expressions and the materials (the interpreter itself starts with the
// first "*SCRIPT_PYTHON" module).
void install_python_layer(const char* program_path) {
  // The program's folder is found from its own file: argv[0] holds a bare
  // name when the program was found on PATH.
  python_init(program_path != nullptr ? program_path : "quentar", output_folder(), program_folder());
  material_hooks.python_mat = python_mat_user;
  material_hooks.python_init_mat = python_init_mat_user;
}

// The restart branch: the dump restores the pools and the model; restart
// command files may change settings; the restart set-up redoes what the
// dump does not carry; the history files are continued.
void start_from_restart_dump(const RunConfig& config, const char* program_path) {
  expression_run_state.model_phase = 0;
  write_run_banner(run_version_text());
  install_expression_engine();
  install_service_hooks();
  read_restart_dump(config.restart_file);
  // The dump is sound: the output files take back their state at the dump
  // from the bundle beside it, before the run continues them.
  // The continued run writes the rows of the dump time again.
  for (const std::string& name : extract_case_bundle(output_folder(), config.restart_file,
                                                     {unit_path(kReportUnit), unit_path(kBnfoUnit), unit_path(kAttUnit)}))
    if (name.find(".out") != std::string::npos) drop_rows_at_time(output_path(name), run_clock.time);
  install_python_layer(program_path);
  expression_run_state.setup_pending = 0;
  if (!config.command_files.empty()) {
    read_input_deck(config.command_files);
    parse_keywords();
  }
  if (!std::filesystem::exists(output_path("quentar.qnt"))) {
    // The continued run extends the result database of its folder.
    std::printf(" Error: Can not find quentar.qnt\n");
    close_all_units();
    exit_program(1);
  }
  setup_restart_model();
  setup_gpu_sph();
  // The sensors write their rows again with the counts of the dump.
  install_sensor_hooks();
  run_settings.compress = std::max(run_settings.compress, config.compression);
  // Without a GPU solver object every stage runs on the host.
  run_settings.gpu_element_devices = 0;
  run_settings.gpu_contact = 0;
  run_settings.gpu_time_integration = 0;
  // Device particles of the dumped run continue on the host: the host
  // particle step needs the arrays a device set-up left out.
  if (run_settings.gpu_particles > 0) {
    allocate_host_particle_step_arrays();
    std::printf(" The particles of the GPU run continue on the host\n");
  }
  run_settings.gpu_particles = 0;
  model_flags.gpu_stress = 0;
  if (run_flags.log_on != 0) open_history_files(1, history_file_counts());
}
}  // namespace

void python_shutdown() { python_shutdown_interpreter(); }

int main_program(int argc, char** argv) {
  register_exit_cleanup();
  db_reset_slot_tables();
  create_timer_slots(timing_table);
  reset_report_writers();
  reset_message_layer();
  clear_warning_flags();
  reset_run_state();
  reset_time_step_state();
  reset_thermal_state();
  reset_smallest_time_steps();
  run_information = RunInformation{};

  if (argc <= 1) {
    print_usage();
    exit_program(0);
  }
  RunConfig config = scan_command_line(std::vector<std::string>(argv + 1, argv + argc));
  if (config.list_benchmarks) benchmark_usage();
  if (!config.user_library.empty()) {
    // The library is opened now, so a bad one stops the run before any work.
    user_dll_open(config.user_library);
    material_hooks.user_mat = user_dll_mat_user;
    material_hooks.user_init_mat = user_dll_init_mat_user;
  }
  run_flags.log_on = config.log_on ? 1 : 0;
  run_flags.setup_only = config.setup_only ? 1 : 0;
  run_flags.benchmark_mode = config.benchmark_mode ? 1 : 0;
  run_flags.list_out = config.list_out ? 1 : 0;
  run_flags.mode_bits = 0;
  for (int k = 0; k <= 9; ++k) {
    if (config.mode_flags[k + 1]) run_flags.mode_bits |= 1 << k;
  }
  if (config.setup_only) {
    set_progress_output(0);
    if (!config.log_on) echo_enabled = 0;
  }
  if (config.benchmark_mode) echo_enabled = 0;
  set_message_switches(config.setup_only ? 1 : 0, config.mode_flags[1] ? 1 : 0);
  set_parallel_region_query([] { return omp_in_parallel() != 0; });
  if (!config.restart_run && !config.benchmark_mode) {
    // A command file that cannot be read ends the run before any folder or
    // report file is made.
    for (const std::string& file : config.command_files) {
      const std::string problem = input_file_problem(file);
      if (problem.empty()) continue;
      std::fprintf(stderr, "%s\n", problem.c_str());
      exit_program(1);
    }
  }
  set_output_folder(config.output_folder);
  if (!output_folder().empty()) {
    // "o=" names the folder of the results; it is made when it does not
    // exist yet (opening the report files reports a folder that cannot be).
    std::error_code ignored;
    std::filesystem::create_directories(output_folder(), ignored);
  }
  // The benchmark's command file is written into the output folder.
  if (config.benchmark_mode) config.command_files = {setup_benchmark(config.benchmark, output_folder())};
  set_result_file_names();
  // A file that cannot be written (a full disk, a file-size limit) ends the
  // run, naming the file; what is already on disk stays.
  set_unit_failure_handler([](int unit, const std::string& path, int error_number) {
    result_file_io_error(unit, path, std::strerror(error_number));
  });
  // The rows of the history files hold finite numbers only (a value that
  // is not finite ends the run, naming file and column).
  require_finite_rows(kFirstHistoryUnit, kLastHistoryUnit);
  set_column_header_writer(write_column_header);
  set_date_stamp_writer(write_date_stamp);

  // Every run starts without the control file and the error file of an earlier run.
  delete_if_present(".quentar.command");
  delete_old_error_file();
  for (const char* stale : {"eroded_elements.info", "quentar.idx"}) {
    delete_if_present(output_path(stale));
  }

  if (config.log_on && echo_enabled == 1) {
    std::string error;
    if (!open_report_files(config.restart_run, &error)) {
      std::fprintf(stderr, " Error: can not open %s\n", error.c_str());
      exit_program(1);
    }
  } else {
    run_flags.log_on = 0;
  }
  write_date_stamp();
  install_history_output();
  if (!config.benchmark_mode) run_information.solver_version = std::string(kQuentarVersion);

  if (!config.restart_run && config.command_files.empty() && !config.benchmark_mode) {
    print_usage();
    close_all_units();
    exit_program(0);
  }

  restart_run = config.restart_run ? 1 : 0;
  install_material_card_hooks();
  matlib_open();

  restart_dump_writer = write_restart_dump;
  if (config.restart_run) {
    start_from_restart_dump(config, argv[0]);
  } else {
    // Fresh run: read and parse the command files.
    if (!config.setup_only) write_run_banner(run_version_text());
    db_init();
    register_parameter_table();
    install_expression_engine();
    install_service_hooks();
    install_python_layer(argv[0]);
    read_input_deck(config.command_files);
    if (config.benchmark_mode) remove_benchmark_deck();
    parse_keywords();
    expression_run_state.model_phase = 1;

    // Model set-up, with the set-up-only mode and the options it reads.
    set_setup_only_mode(config.setup_only, run_flags.mode_bits, config.mode_value_present);
    setup_options.user_library_loaded = config.user_library.empty() ? 0 : 1;
    setup_options.benchmark_mode = config.benchmark_mode ? 1 : 0;
    run_settings.compress = config.compression;
    delete_old_result_files();
    {
      const AllocationLabel label("the arrays of the model set-up");
      // Set-up-only mode: an input error that no phase passes ends the
      // set-up with status 2 once it is listed with the errors before it.
      if (!passing_input_errors(setup_model)) end_setup_after_errors();
    }
    // The faces and part data that some expression intrinsics read exist.
    expression_run_state.setup_pending = 0;
    print_progress_bar(95, "Allocating GPU memory");
    if (!config.setup_only) setup_gpu_model();
    if (!gpu_solver_exists()) {
      // Without a GPU solver object every stage runs on the host.
      run_settings.gpu_element_devices = 0;
      run_settings.gpu_contact = 0;
      run_settings.gpu_time_integration = 0;
      run_settings.gpu_particles = 0;
      model_flags.gpu_stress = 0;
    }
    // The first step of a particle domain is bounded by its set-up step.
    if (particle_run_state.model_switch != 0) time_step_state.dt_blast = particle_run_state.time_step_limit;
    time_step_state.dt_sph = 1e20;
    {
      const AllocationLabel label("the arrays of the SPH particles");
      // Set-up-only mode: an input error of the SPH commands ends the
      // set-up with status 2 once it is listed.
      if (!passing_input_errors(setup_sph)) end_setup_after_errors();
    }
    // A value outside its documented range that no check of the set-up named.
    report_range_errors();
    if (sph_settings.particle_count > 0) time_step_state.dt_sph = sph_settings.critical_time_step;
    if (run_flags.log_on != 0) {
      open_history_files(0, history_file_counts());
    }
  }
  print_progress_bar(100, "Finished");
  clear_progress_line();

  int gpu_megabytes = 0;
  gpu_memory_mb(gpu_megabytes);
  reports_before_loop(config, static_cast<float>(gpu_megabytes), sph_module_memory_mb());
  // No GPU modules in this build: the launcher gets the counts of the blast
  // and SPH particles.
  write_launcher_info(0, particle_run_state.particle_count, sph_settings.particle_count);
  check_service_hooks_installed();
  {
    const AllocationLabel label("the work arrays of the time steps");
    time_loop();
  }

  // After the loop: the date, the results flushed, and the status of the end.
  write_date_stamp();
  run_requests.flush = 1;
  flush_result_files(run_requests.flush);
  const int status = run_requests.signal_stop != 0 ? 1 : 0;
  close_all_units();
  exit_program(status);
}
