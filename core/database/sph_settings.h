// Run-wide settings of the SPH particles: counts, history layout, the lattice
// dimension and the smoothing factor. They live beside the SPH arrays of the
// pools; the restart dump keeps the record as one block, so a continued run
// reads the particle arrays with the layout that wrote them. The result
// database and the time-step control read the particle count and the
// critical step from here.
#pragma once

#include <cstdint>

inline constexpr int kSphHistoryColumns = 100;
inline constexpr int kSphHistoryNameLength = 40;

struct SphSettings {
  std::int32_t particle_count = 0;        // N, ghosts included
  std::int32_t part_count = 0;            // P, part lines of "*SPH"
  std::int32_t prop_stride = 0;           // words per part line in ip_sph_prop
  std::int32_t history_count = 0;         // H, columns of ip_sph_history
  std::int32_t state_slot = 0;            // history column of the particle state
  std::int32_t bc_motion_slot = 0;        // history column of prescribed motion, 0 for none
  std::int32_t formulation_group = 0;     // 0, 1 or 2
  std::int32_t formulation = 0;           // base formulation (1, 4, 6, 101, 1000, 1006)
  std::int32_t dimension = 0;             // 1, 2 or 3
  std::int32_t binary_particle_count = 0; // particles of the last state file read
  std::int32_t two_d_mode = 0;            // 1: the two-dimensional module was asked for
  std::int32_t command_count = 0;         // "*SPH" commands
  std::int32_t water_entry_count = 0;     // "*SPH_WATER_ENTRY_LAB" commands
  std::int32_t contact_active = 0;        // 1: "*SPH" names a contact entity
  std::int32_t contact_part_count = 0;    // parts of the contact part list
  std::int32_t domain_boundary_code = 0;  // 0 or 2
  std::int32_t ghost_count = 0;
  std::int32_t state_file_count = 0;      // state files written (a continued run numbers on)
  double smoothing_factor = 0.0;          // smoothing length over particle spacing
  double critical_time_step = 1e20;       // set-up estimate of the particles' stable step
  double contact_friction = 0.0;
  double hmax = 0.0;                      // largest smoothing length
  // Water-entry step: sub-cycling switch (0/1) and interval, set in the
  // first step.
  std::int32_t subcycling = 0;
  std::int32_t subcycle_interval = 0;
  // Mass counted by each of the four flow sensors.
  double flow_sums[4] = {};
  // Run totals of the SPH contact's damping and friction work.
  double contact_damping_total = 0.0;
  double contact_friction_total = 0.0;
  // History-column names: named[j - 1] is 1 once column j has a name; slot
  // j - 1 holds the name, a NUL and a blank.
  std::int32_t history_named[kSphHistoryColumns] = {};
  char history_names[kSphHistoryColumns][kSphHistoryNameLength] = {};
};

extern SphSettings sph_settings;

// Back to the values of a run without SPH.
void reset_sph_settings();
