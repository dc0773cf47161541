// What the features and the time loop share with the result output driver
// (result_output.h): its counters and switches, the hooks through which
// features add their result products, the restart-dump writer and the two
// questions the loop asks (is a dump due, are states written at all).
#pragma once

#include <cstdint>

// Counters and switches of the result output. The restart dump keeps the
// block; a fresh run starts it at 0 (reset_result_output_state).
struct ResultOutputState {
  std::int32_t global_output_count = 0;  // result-database states written so far
  std::int32_t dump_number = 0;          // number of the last restart dump, 1 .. max in rotation
  // Set-up asked for the model output alone (request_model_only_output):
  // the global output writes the model database instead of a state.
  std::int32_t model_only_mode = 0;
  // Pressure loads record nodal impulse (set by the load set-up): the nodal
  // impulse is updated at history output times and node.out shows it.
  std::int32_t impulse_output = 0;
  // The forming data are on: the states carry the nodal sheet thickness and
  // thinning (set by set-up).
  std::int32_t forming_output = 0;
  // Pressure-type loads (air blast, shear, pressure) of the model.
  std::int32_t pressure_load_count = 0;
};
extern ResultOutputState result_output_state;

// Result products of features built elsewhere. A null hook means the
// feature is absent.
struct ResultDatabaseRequest;

struct ResultOutputHooks {
  // Nodal pressure forces since the last call into ip_node_impulse (the
  // driver then clears ip_node_pforce).
  void (*update_nodal_impulse)() = nullptr;
  // Per-node contact result fields (pressure, friction, wear).
  void (*update_nodal_contact_fields)() = nullptr;
  // Nodal damage list of a global output (damage-list switch on).
  void (*write_damage_list)() = nullptr;
  // Nodal sheet thickness of a forming analysis.
  void (*compute_sheet_thickness)() = nullptr;
  // Particle-blast output fields of a global output.
  void (*particle_velocity_field)() = nullptr;
  void (*particle_output_fields)() = nullptr;
  // Part sensors (at ASCII output times) and user collections (every call).
  void (*write_part_sensors)() = nullptr;
  void (*write_user_collections)() = nullptr;
  // User springs, tied-node links, glue lines and spot-weld lists of the
  // model, for the connector records of the result database.
  void (*connector_counts)(ResultDatabaseRequest& request) = nullptr;
};
// Installed by core/contact/contact_history.cpp (install_contact_output_hooks);
// core/particles/particle_output.cpp (install_particle_hooks); core/run/service_hooks.cpp
// (install_service_hooks).
extern ResultOutputHooks result_output_hooks;

// Writer of restart dump n (1..9), installed by the main program; the
// result output calls it whenever a dump is due. `run_ends`: the dump of the
// last step, after which nothing changes the model; the writer may complete
// it behind the end of the run (the main program waits for it).
// Installed by core/run/main_program.cpp (main_program).
extern void (*restart_dump_writer)(int dump_number, bool run_ends);

// Fresh-run state: counters 0, every switch off, every hook null.
void reset_result_output_state();

// Whether the restart dump is due with the dump clock at `dump_clock`:
// its interval is up, or a stop or a dump was requested.
bool restart_dump_due(double dump_clock);

// Whether result states are written at all: not in a benchmark run without
// an output folder.
bool result_states_written();

