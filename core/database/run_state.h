// Run-wide state of the time loop, shared by every stage: the run clock, the
// output clocks, the request flags of the control file and the flags through
// which stages ask the loop for work (surface rebuild, contact re-set-up, ...).
//
// Everything is plain data in a few structs so the restart dump can keep it
// as blocks and tests can reset it in one call. The loop copies the clock
// into the clocks of the stage libraries (materials, integration, geometry)
// before the stages run.
#pragma once

#include <cstdint>

struct RunClock {
  double time = 0.0;      // current time
  double dt = 1e-20;      // time step; 1e-20 until the first step is known
  double dt_prev = 1e-20; // step of the previous step
  double t_end = 0.0;     // termination time
  // Output intervals and the time since the last output of each kind.
  double global_output_interval = 0.0;
  double ascii_output_interval = 0.0;
  double dump_interval = 0.0;
  double global_output_clock = 0.0;
  double ascii_output_clock = 0.0;
  double dump_clock = 0.0;
  std::int64_t step = 0;        // steps since the start; a restarted run continues the count
  double internal_energy = 0.0; // total internal energy of the model
  double eroded_mass = 0.0;     // mass of the eroded elements (part-energy output keeps it)
  // Last time-to-complete estimate: simulated time and wall-clock seconds.
  float estimate_time = 0.0f;
  float estimate_wall = 0.0f;
};
extern RunClock run_clock;

// Requests of the control file and the console (0/1).
struct RunRequests {
  std::int32_t stop = 0;
  std::int32_t dump = 0;
  std::int32_t output = 0;
  std::int32_t timing_report = 0;
  std::int32_t flush = 0;
  // SIGTERM, or SIGHUP when the terminal closed: stop like "t" (results and
  // dump written), then end the run with a non-zero status.
  std::int32_t signal_stop = 0;
};
extern RunRequests run_requests;

struct RunFlags {
  // From the command line.
  std::int32_t log_on = 1;          // report and history files are written
  std::int32_t setup_only = 0;      // "m="
  std::int32_t mode_bits = 0;       // bit k: mode flag k + 1 of "m="
  std::int32_t benchmark_mode = 0;  // "bm="
  std::int32_t list_out = 0;        // "--list-out"
  // Raised by stages, consumed by the loop.
  std::int32_t surface_rebuild_state = 0;  // > 0: rebuild the surface in this step; -1: rebuilt last step
  std::int32_t topology_changed = 0;       // erosion changed the mesh: re-set-up contact
  std::int32_t eroded_this_step = 0;       // cleared before every stress update
  std::int32_t contact_resetup = 0;        // read by contact set-up
  std::int32_t erosion_to_particles = 0;   // eroded elements become particles
  std::int32_t gpu_element_state = 0;      // element state was fetched from the GPU this step
  std::int32_t particles_added = 0;
  std::int32_t springback_active = 0;      // springback phase running
};
extern RunFlags run_flags;

// Timing table: entry k (timing_table[k - 1]) holds the seconds of timer slot
// k, for k = 1..50.
extern float timing_table[52];

// Restores the clock, the requests and the stage flags to a fresh start
// (the command-line flags stay).
void reset_run_state();

// Mode flag k (1..10) of "m=".
inline bool run_mode_flag(int k) { return (run_flags.mode_bits >> (k - 1)) & 1; }
