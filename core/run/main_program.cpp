#include "core/run/main_program.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include <fmt/format.h>

#include "core/database/exit.h"
#include "core/database/file_units.h"
#include "core/database/pools.h"
#include "core/database/run_paths.h"
#include "core/database/run_state.h"
#include "core/database/progress.h"
#include "core/database/timers.h"
#include "core/expressions/engine_install.h"
#include "core/expressions/parameter_table.h"
#include "core/input/attention.h"
#include "core/input/banners.h"
#include "core/input/keyword_registry.h"
#include "core/input/material_cards.h"
#include "core/input/matlib_hooks.h"
#include "core/input/reader.h"
#include "core/input/messages.h"
#include "core/input/report_writers.h"
#include "core/run/service_hooks.h"
#include "core/setup/gpu_handover.h"
#include "core/setup/run_settings.h"
#include "core/setup/setup_driver.h"

namespace {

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
    const std::string_view arg = std::string_view(full).substr(0, kArgumentLength);
    if (arg == "--version" || arg == "-v") {
      print_version(run_version_text(), run_build_date_text());
      exit_program(0);
    } else if (starts_with(arg, "i=")) {
      if (config.command_files.size() >= kMaxCommandFiles) {
        std::printf(" Error: more than %d input files given\n", kMaxCommandFiles);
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
        std::printf(" Error: invalid value of option m=: %s\n", value.c_str());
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
    }
    // "x=1", "--list-attr" and anything unknown are accepted without effect.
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

int main_program(int argc, char** argv) {
  register_exit_cleanup();
  db_reset_slot_tables();
  create_timer_slots(timing_table);
  reset_report_writers();
  reset_message_layer();
  clear_warning_flags();

  if (argc <= 1) {
    print_usage();
    exit_program(0);
  }
  const RunConfig config = scan_command_line(std::vector<std::string>(argv + 1, argv + argc));
  if (config.setup_only) {
    set_progress_output(0);
    if (!config.log_on) echo_enabled = 0;
  }
  if (config.benchmark_mode) echo_enabled = 0;
  set_message_switches(config.setup_only ? 1 : 0, config.mode_flags[1] ? 1 : 0);
  set_output_folder(config.output_folder);

  // Every run starts without the control file and the error file of an earlier run.
  delete_if_present(".quentar.command");
  delete_old_error_file();
  for (const char* stale : {"eroded_elements.info", "quentar.idx"}) {
    delete_if_present(output_path(stale));
  }

  if (config.log_on && echo_enabled == 1) {
    std::string error;
    if (!open_report_files(config.restart_run, &error)) {
      std::printf(" Error: can not open %s\n", error.c_str());
      exit_program(1);
    }
  }

  if (!config.restart_run && config.command_files.empty() && !config.benchmark_mode) {
    print_usage();
    close_all_units();
    exit_program(0);
  }

  restart_run = config.restart_run ? 1 : 0;
  install_material_card_hooks();
  matlib_load();

  if (config.restart_run) {
    std::printf(" Error: this build cannot read restart dumps yet\n");
    close_all_units();
    exit_program(1);
  }

  // Fresh run: read and parse the command files.
  if (!config.setup_only) write_run_banner(run_version_text());
  db_init();
  register_parameter_table();
  install_expression_engine();
  install_service_hooks();
  read_input_deck(config.command_files);
  parse_keywords();

  // Model set-up, with the set-up-only mode and the options it reads.
  int mode_bits = 0;
  for (int k = 0; k <= 9; ++k) {
    if (config.mode_flags[k + 1]) mode_bits |= 1 << k;
  }
  set_setup_only_mode(config.setup_only, mode_bits, config.mode_value_present);
  setup_options.user_library_loaded = config.user_library.empty() ? 0 : 1;
  setup_options.benchmark_mode = config.benchmark_mode ? 1 : 0;
  run_settings.compress = config.compression;
  setup_model();
  print_progress_bar(95, "Allocating GPU memory");
  if (!config.setup_only) setup_gpu_model();
  print_progress_bar(100, "Finished");
  clear_progress_line();

  if (config.setup_only) {
    // A set-up-only run ends after set-up: status 2 when input errors were reported.
    close_all_units();
    exit_program(message_error_state() != 0 ? 2 : 0);
  }
  std::printf(" Error: this build sets up the model but cannot run the time loop yet\n");
  close_all_units();
  exit_program(1);
}
