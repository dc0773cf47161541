// Run-wide settings read once by model set-up from the single-instance
// commands of the keyword store, and the set-up-only state that the command
// line hands to set-up.
//
// RunSettings is one plain record: every subsystem reads it directly, and the
// restart dump keeps it as one block.
#pragma once

#include <cstdint>

inline constexpr int kGpuDeviceLists = 5;
inline constexpr int kGpuDeviceListLength = 10;

struct RunSettings {
  // General part.
  std::int32_t analysis_type;
  double developer_reals[8];
  std::int32_t developer_switch;
  std::int32_t position_exchange[8];
  char position_exchange_files[2][80];
  double velocity_cap_nodes;
  double velocity_cap_particles;
  double velocity_cap_third;
  std::int32_t added_mass_count;
  std::int32_t beta_option;
  std::int32_t debug_level;
  std::int32_t rigid_body_update_mode;
  std::int32_t smp_threads;
  std::int32_t rebar_contact_on;
  std::int32_t unit_system;

  // Run counters set before any other work.
  double dt_limit_heat;
  double dt_limit_connectors;
  double dt_limit_particles;
  std::int32_t step_counter;

  // GPU part.
  std::int32_t gpu_time_integration;
  std::int32_t gpu_element_devices;
  std::int32_t gpu_particles;
  std::int32_t gpu_contact;
  std::int32_t gpu_options[4];
  std::int32_t gpu_device;
  std::int32_t gpu_priority;
  std::int32_t gpu_device_lists[kGpuDeviceLists][kGpuDeviceListLength];

  // Time part.
  double termination_time;
  std::int32_t termination_time_function;  // internal curve index, 0 for none
  double time_step_scale_factor;
  double min_time_step;
  std::int32_t min_time_step_function;     // internal curve index after the report
  double max_time_step;
  double max_mass_scaling_factor;
  std::int32_t max_time_step_curve;        // internal curve index, 0 for none

  // Output part.
  double global_output_interval;
  double ascii_output_interval;
  double dump_interval;
  std::int32_t fragment_list_output;
  std::int32_t global_output_function;  // internal curve index after the report
  std::int32_t ascii_output_function;   // internal curve index after the report
  std::int32_t result_db_switches[2];
  std::int32_t restart_entity_type;
  std::int32_t restart_entity_id;
  std::int32_t restart_part_count;  // entries of ip_restart_list
  std::int32_t compression_level;
  std::int32_t compress;  // 1 when "--compress" was given or "*OUTPUT" asks for it
  std::int32_t result_db_option;
  std::int32_t dump_beyond_end;
  std::int32_t state_export_options[4];
};

extern RunSettings run_settings;

// Zeroes every setting (start of a fresh run).
void reset_run_settings();

// Set-up-only mode ("m=") as the main program hands it to set-up.
struct SetupOnlyState {
  std::int32_t setup_only;          // "m=" was given
  std::int32_t bits;                // bit k set for flag k + 1 (all ten when the value is 255 or more)
  std::int32_t mode_value_present;  // the "m=" value was positive
  // 0 normally; 1 once an input error was reported in set-up-only mode (or
  // when the driver writes the model-only result); 2 after a part error of the
  // element store.
  std::int32_t model_only_state;
};

extern SetupOnlyState setup_only_state;

// Options of the command line that set-up reads.
struct SetupOptions {
  std::int32_t user_library_loaded;  // "dll=" opened a user-material library
  std::int32_t benchmark_mode;       // "bm="
};

extern SetupOptions setup_options;

// Takes set-up-only mode from the command line: the flag, the ten mode flags
// as bits (flag k + 1 in bit k) and whether the "m=" value was positive.
void set_setup_only_mode(bool setup_only, int bits, bool mode_value_present);

// Bit value 1, 2, 4, 8, ... of the "m=" value is on.
bool setup_only_bit(int bit_value);

// Set-up-only mode with a positive "m=" value but without bit value 8 skips
// the particle domains: the model is checked without generating the gas.
bool setup_only_skips_particle_domains();

// model_only_state raised by any input error the message layer recorded.
int current_model_only_state();

// Zeroes the set-up-only state and the options.
void reset_setup_only_state();
