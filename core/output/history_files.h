// Opening of the ASCII history files and their column headers.
//
// Each history file starts with column-header lines ("#." "#!" "#$" lines
// with unit labels, see column_headers.h) and a banner of column captions;
// the history writers then append rows in the order of those columns. A
// column whose feature the model does not use keeps its line with the "#."
// marker, so the columns of a file never depend on the model.
//
// Every history file of the model is prepared here: energy.out, part.out
// and dt.out always, the others when the model has their feature (the
// column tables of the feature files are in feature_history_headers.h).
// energy.out, dt.out, node.out, element.out, the particle-blast outputs,
// particle_domain.out, spr.out, spring.out and the SPH contact and sensor
// files other than sph_sensor.out are opened here; the others are opened by
// the set-up of their feature, which writes a title table first (when that
// set-up has not opened the unit, it is opened here).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The model counts and flags that decide which files a run writes and which
// columns are active. A count is the number of objects of its kind; a flag
// is 1 when the feature is present.
struct HistoryFileCounts {
  // Contact.
  std::int32_t contact_count = 0;
  std::int32_t legacy_contact_count = 0;
  // Connectors and rebar.
  std::int32_t rebar_coupling_count = 0;
  std::int32_t spr_count = 0;
  std::int32_t spring_count = 0;
  std::int32_t damper_count = 0;
  std::int32_t spot_weld_list_count = 0;
  std::int32_t spot_weld_count = 0;
  std::int32_t glue_line_count = 0;
  std::int32_t glue_surface_count = 0;
  std::int32_t merge_count = 0;
  std::int32_t joint_count = 0;
  std::int32_t rebar_part_count = 0;
  std::int32_t rebar_bar_count = 0;
  // Rigid bodies, motions, added mass.
  std::int32_t rigid_body_count = 0;
  std::int32_t rigid_connector_count = 0;
  std::int32_t prescribed_motion_count = 0;
  std::int32_t add_mass_count = 0;
  // Loads and heat.
  std::int32_t load_force_count = 0;
  std::int32_t load_pressure_count = 0;
  std::int32_t load_thermal_surface_count = 0;
  std::int32_t bc_temperature_count = 0;
  std::int32_t heat_conduction_element_count = 0;
  // Output requests.
  std::int32_t fe_sensor_count = 0;
  std::int32_t rebar_sensor_count = 0;
  std::int32_t particle_sensor_count = 0;
  std::int32_t sph_sensor_count = 0;
  std::int32_t part_sensor_count = 0;
  std::int32_t thickness_sensor_count = 0;
  std::int32_t section_count = 0;
  std::int32_t j_integral_count = 0;
  // Model set-up and mesh.
  std::int32_t node_history_count = 0;
  std::int32_t element_history_count = 0;
  std::int32_t element_count = 0;  // solid and shell elements
  std::int32_t csys_count = 0;
  std::int32_t impulse_mode = 0;   // nodal impulse: 0 off, -1 along the normal, else scalar
  // Discrete particles.
  std::int32_t particle_domain_count = 0;
  std::int32_t soil_particle_count = 0;
  std::int32_t particle_domain_flag = 0;
  // Particle kinds held by the first particle domain (words 1 to 4 of its
  // integer record, each a particle count): air, high explosive, soil, SPH.
  std::int32_t particle_air = 0;
  std::int32_t particle_he = 0;
  std::int32_t particle_soil = 0;
  std::int32_t particle_sph = 0;
  // SPH.
  std::int32_t sph_particle_count = 0;
  std::int32_t sph_pressure_sensor_count = 0;
  std::int32_t sph_water_level_sensor_count = 0;
  std::int32_t sph_flow_sensor_count = 0;
  // Materials.
  std::int32_t chemical_energy_flag = 0;
  std::int32_t fracture_energy_flag = 0;
  std::int32_t powder_burn_flag = 0;
  std::int32_t creep_flag = 0;
  std::int32_t phase_transformation_flag = 0;
};

// The counts this library can read from the model: contact definitions,
// joints, rigid bodies, coordinate systems, thickness sensors and elements
// (model_counts); SPR connectors, dampers, *BC_MOTION and *ADD_MASS commands
// (integration_state); the nodal impulse setting (result_output_state); the
// material flags. The caller adds what model set-up keeps elsewhere: the node
// and element history counts, the springs and the heat-conduction elements.
HistoryFileCounts history_file_counts_from_model();

// True when the model needs the history file on the unit (energy.out,
// part.out and dt.out always).
bool history_file_needed(int unit, const HistoryFileCounts& counts);

// The column-header lines and banner records of the file on the unit, as
// written in the unit system: the column lines without trailing blanks, the
// banner records at their full width. Empty for a unit whose header is not
// written here.
std::vector<std::string> history_file_header(int unit, const HistoryFileCounts& counts, std::int32_t unit_system);

// Prepares the history files once per run. mode 0 (fresh run): opens the
// files opened here (status "unknown") and writes the header of every file
// the model needs. mode 1 (restart): reopens each needed file for appending
// and writes nothing; a file that cannot be reopened is created again
// (status "new" for files a set-up routine opens on fresh runs, "unknown"
// for the others) and gets its full header. A file that cannot be opened or
// written ends the run with an input/output error.
void open_history_files(int mode, const HistoryFileCounts& counts);
