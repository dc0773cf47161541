/*
 * Decides which history files a run needs, connects them to their units and writes the header that
 * explains their columns. open_history_files walks a constant table of file specs, skips a unit
 * when history_file_needed returns false, resolves the path and opens or reopens the file by run
 * mode. The header text comes from history_file_header, which builds the energy, contact, part and
 * time step tables here and asks feature_history_header for other units. One HistoryFileCounts
 * value drives these decisions, so it must be complete before the files are opened.
 */
#include "core/output/history_files.h"

#include <span>
#include <string_view>

#include "core/database/file_units.h"
#include "core/database/run_paths.h"
#include "core/input/units.h"
#include "core/integration/integration_state.h"
#include "core/materials/material_record.h"
#include "core/mesh/model_counts.h"
#include "core/output/column_headers.h"
#include "core/output/feature_history_headers.h"
#include "core/output/result_files.h"
#include "core/output/result_output_state.h"

namespace {

// The data marker when the feature is present, the unused marker otherwise.
constexpr char active(bool present) { return present ? '!' : '.'; }

// ------------------------------------------------------------- banners

constexpr std::string_view kEnergyBanner[] = {
    "#------------|----------------------------------------------------------------|"
    "----------------------------------------------------------------|"
    "--------------------------------------|--------------------------------------|"
    "---------------------------------------------------|------------|-------------------------|"
    "------------|------------|",
    "#            |                        internal energy                         |"
    "                             kinetic energy                     |"
    "            external work             |            contact energy            |"
    "                 discrete particle                 |    SPH     |     rigid body joint    |"
    "            |            |",
    "#            |------------|------------|------------|------------|------------|------------|"
    "-------------------------|------------|------------|------------|------------|------------|"
    "------------|------------|------------|------------|------------|------------|------------|"
    "------------|------------|------------|            |            |",
    "#    time    |            |            |            |            |            |            |"
    "        deformable       | artificial |            |            |            |            |"
    "            |            |            |            |            |            |            |"
    " artificial |            |            |    SPR     |  balance   |",
    "#            |  elastic   |  plastic   |  thermal   |  chemical  |  fracture  |   rigid    |"
    "------------|------------|  contact   |   eroded   | mechanical |  thermal   |  damping   |"
    "  elastic   |  friction  |  damping   |  internal  |  kinetic   |  unburned  |    flux    |"
    " viscosity  |  elastic   | dissipated |            |            |",
    "#            |            |            |            |            |            |            |"
    "  physical  | m-scaling  |            |            |            |            |            |"
    "            |            |            |            |            |            |            |"
    "            |            |            |            |            |",
    "#------------|------------|------------|------------|------------|------------|------------|"
    "------------|------------|------------|------------|------------|------------|------------|"
    "------------|------------|------------|------------|------------|------------|------------|"
    "------------|------------|------------|------------|------------|",
};
// The thirty headings stand in the order of part_columns, from time to eid. A column added,
// dropped or moved there needs the same change in these records, or the headings no longer match
// the list. A group title such as velocity spans the three cells below it.
constexpr std::string_view kPartBanner[] = {
    "#                                       ",
    "#------------|---------|------------|--------------------------------------|"
    "--------------------------------------|------------|------------|------------|"
    "--------------------------------------|--------------------------------------|"
    "--------------------------------------|--------------------------------------|"
    "--------------------------------------|------------|------------|---------|",
    "#            |         |            |                 mass                 |"
    "            kinetic energy            |            |            |            |"
    "                velocity              |              momentum                |"
    "           eroded momentum            |           center of gravity          |"
    "                spin                  |            |            |         |",
    "#    time    | part id |   volume   |------------|------------|------------|------------|"
    "------------|------------|   elastic  |  plastic   |  thermal   |------------|------------|"
    "------------|------------|------------|------------|------------|------------|------------|"
    "------------|------------|------------|------------|------------|------------|   max ms   |"
    "   min dt   |   eid   |",
    "#            |          |           |  physical  | m-scaling  |     %      |  physical  |"
    " m-scaling  |   eroded   |   energy   |    work    |   energy   |   x-dir    |   y-dir    |"
    "   z-dir    |   x-dir    |   y-dir    |   z-dir    |   x-dir    |   y-dir    |   z-dir    |"
    "    COGx    |    COGy    |    COGz    |     x      |     y      |     z      |            |"
    "            |         |",
    "#------------|---------|------------|------------|------------|------------|------------|"
    "------------|------------|------------|------------|------------|------------|------------|"
    "------------|------------|------------|------------|--------------------------------------|"
    "------------|------------|------------|------------|------------|------------|------------|"
    "------------|---------|",
};
// Twenty headings in the order of contact_columns. The energies title spans elastic, friction and
// damping, and the momentum title spans x, y and z, so those groups must stay together in the
// column list.
constexpr std::string_view kContactBanner[] = {
    "#                                         ",
    "#------------|---------|------------|------------|------------|"
    "--------------------------------------|------------|--------------------------------------|"
    "------------|------------|------------|------------|---------|---------|------------|------------|",
    "#            |         |            |            |            |"
    "               energies               |            |              momentum                |"
    "            |            |            |            |         |         |            |            |",
    "#    time    |   id    |     fx     |     fy     |     fz     |------------|------------|"
    "------------| added mass |------------|------------|------------|    wkin    |     dt     |"
    "  max pene  |   max off  | nid pene|  nid dt |  heat flux |    area    |",
    "#            |         |            |            |            |  elastic   |  friction  |"
    "  damping   |            |     x      |     y      |     z      |            |            |"
    "            |            |         |         |            |            |",
    "#------------|---------|------------|------------|------------|------------|------------|"
    "------------|------------|------------|------------|------------|------------|------------|"
    "------------|------------|---------|---------|------------|------------|",
};
constexpr std::string_view kDtBanner[] = {
    "#                                                             ",
    "#--------------|--------------|--------------|--------------|--------------|--------------|"
    "--------------|--------------|--------------|--------------|--------------|---------|---------|"
    "------------|",
    "#     time     |      dt      |     dt_el    |    dt_sph    |   dt_blast   |  dt_contact  |"
    "  dt_spring   |  dt_thermal  |    dt_rbj    |   dt_rebar   |   dt_damper  |  ID_el  | num dt  |"
    " clock time |",
    "#--------------|--------------|--------------|--------------|--------------|--------------|"
    "--------------|--------------|--------------|--------------|--------------|---------|---------|"
    "------------|",
};

// ------------------------------------------------------------- columns

std::vector<HistoryColumn> energy_columns(const HistoryFileCounts& c) {
  const bool particles = c.particle_domain_count != 0;
  const bool joints = c.joint_count != 0 || c.damper_count > 0;
  const bool point_connectors = c.spr_count != 0 || c.spot_weld_count != 0;
  // Both particles and powder burn are needed, and the result picks the marker as well as the
  // wording. With particle_domain_count 1 and powder_burn_flag 1 the column is '!' with "unburned
  // chemical energy"; with the flag at 0 it is '.' with "unburned energy".
  const bool unburned_chemical = particles && c.powder_burn_flag == 1;
  constexpr std::int32_t E = kLabelEnergy;
  // The list has twenty-six entries whatever the counts say. An absent feature changes its marker
  // from '!' to '.' but keeps its column, so the list stays in step with the fixed cells of
  // kEnergyBanner.
  return {
      {'.', "Time*", kLabelTime},
      {'!', "Internal - elastic energy*", E},
      {'!', "Internal - plastic and viscous work*", E},
      {'!', "Internal - thermal energy*", E},
      {active(c.chemical_energy_flag == 1), "Internal - chemical energy*", E},
      {active(c.fracture_energy_flag == 1), "Internal - dissipated fracture and delamination energy*", E},
      {'!', "Kinetic  - rigid bodies*", E},
      {'!', "Kinetic  - physical energy of deformable bodies*", E},
      {'!', "Kinetic  - non-physical energy of deformable bodies*", E},
      {'!', "Kinetic  - non-physical due to artificial contact mass*", E},
      {'!', "Kinetic  - energy of free nodes and added mass*", E},
      {'!', "External - mechanical work*", E},
      {'!', "External - thermal work*", E},
      {'!', "External - artificial damping energy*", E},
      {'!', "Contact  - elastic energy*", E},
      {'!', "Contact  - friction energy*", E},
      {'!', "Contact  - damping energy*", E},
      {active(particles), "Discrete particle - internal energy*", E},
      {active(particles), "Discrete particle - kinetic energy*", E},
      {active(unburned_chemical),
       unburned_chemical ? "Discrete particle - unburned chemical energy*" : "Discrete particle - unburned energy*", E},
      {active(particles), "Discrete particle - energy flux across boundary*", E},
      {active(c.sph_particle_count != 0), "SPH - artificial viscosity energy*", E},
      {active(joints), "Joint and damper - elastic energy*", E},
      {active(joints), "Joint and damper - dissipated energy*", E},
      {active(point_connectors), "Point connector - dissipated energy*", E},
      {'!', "Energy balance*", E},
  };
}

// Takes no counts because no marker or text here depends on the model. The '$' marker sits on the
// contact id alone; the two node ids carry '.', like the time column, and so are not marked as
// data.
std::vector<HistoryColumn> contact_columns() {
  return {
      {'.', "Time*", kLabelTime},
      {'$', "Contact id*", kNoLabel},
      {'!', "Contact force in X-direction*", kLabelForce},
      {'!', "Contact force in Y-direction*", kLabelForce},
      {'!', "Contact force in Z-direction*", kLabelForce},
      {'!', "Elastic contact energy*", kLabelEnergy},
      {'!', "Friction energy*", kLabelEnergy},
      {'!', "Damping energy*", kLabelEnergy},
      {'!', "Added mass (artificial)*", kLabelMass},
      {'!', "Momentum in X-direction (artificial)*", kLabelMomentum},
      {'!', "Momentum in Y-direction (artificial)*", kLabelMomentum},
      {'!', "Momentum in Z-direction (artificial)*", kLabelMomentum},
      {'!', "Kinetic energy (artificial)*", kLabelEnergy},
      {'!', "Critical contact time step size*", kLabelTimeStepSize},
      {'!', "Largest contact penetration*", kLabelPenetration},
      {'!', "Largest contact offset*", kLabelDistance},
      {'.', "Id of the node that penetrates the most*", kNoLabel},
      {'.', "Id of node controlling time step size*", kNoLabel},
      {'!', "Heat transfer*", kLabelEnergy},
      {'!', "Contact area*", kLabelArea},
  };
}

// Quantities with a unit carry a label code, which column_header_line receives together with the
// unit system. The ids, the mass percentage and the mass scaling level have none and use kNoLabel.
std::vector<HistoryColumn> part_columns() {
  return {
      {'.', "Time*", kLabelTime},
      {'$', "Part id*", kNoLabel},
      {'!', "Volume*", kLabelVolume},
      {'!', "Physical mass*", kLabelMass},
      {'!', "Artificial mass added in mass scaling*", kLabelMass},
      {'!', "Artificial mass (% of physical mass)*", kNoLabel},
      {'!', "Physical kinetic energy*", kLabelEnergy},
      {'!', "Non-physical kinetic energy*", kLabelEnergy},
      {'!', "Eroded kinetic energy*", kLabelEnergy},
      {'!', "Elastic energy*", kLabelEnergy},
      {'!', "Plastic and viscous work*", kLabelEnergy},
      {'!', "Thermal energy*", kLabelEnergy},
      {'!', "Velocity in X-direction*", kLabelVelocity},
      {'!', "Velocity in Y-direction*", kLabelVelocity},
      {'!', "Velocity in Z-direction*", kLabelVelocity},
      {'!', "Momentum in X-direction*", kLabelMomentum},
      {'!', "Momentum in Y-direction*", kLabelMomentum},
      {'!', "Momentum in Z-direction*", kLabelMomentum},
      {'!', "Momentum of eroded mass in X-direction*", kLabelMomentum},
      {'!', "Momentum of eroded mass in Y-direction*", kLabelMomentum},
      {'!', "Momentum of eroded mass in Z-direction*", kLabelMomentum},
      {'!', "X-center of gravity*", kLabelCoordinate},
      {'!', "Y-center of gravity*", kLabelCoordinate},
      {'!', "Z-center of gravity*", kLabelCoordinate},
      {'!', "Spin vector X-component*", kLabelSpin},
      {'!', "Spin vector Y-component*", kLabelSpin},
      {'!', "Spin vector Z-component*", kLabelSpin},
      {'!', "Highest element mass scaling level*", kNoLabel},
      {'!', "Critical element time step size*", kLabelTimeStepSize},
      {'.', "Id of element with the smallest critical time step size*", kNoLabel},
  };
}

std::vector<HistoryColumn> dt_columns(const HistoryFileCounts& c) {
  constexpr std::int32_t S = kLabelTimeStepSize;
  // Some time steps have more than one source. The contact step is active with contacts of either
  // kind or with particle domains, so one domain and no contacts still gives '!'. Rebar bars
  // activate two columns: 10 bars without springs or spot welds mark both the spring and the rebar
  // step as data.
  return {
      {'.', "Time*", kLabelTime},
      {'!', "Time step size*", S},
      {active(c.element_count != 0), "Element time step size*", S},
      {active(c.sph_particle_count != 0), "SPH time step size*", S},
      {active(c.particle_domain_count != 0), "Discrete particle time step size*", S},
      {active(c.legacy_contact_count + c.contact_count + c.particle_domain_count != 0), "Contact time step size*", S},
      {active(c.spring_count != 0 || c.rebar_bar_count != 0 || c.spot_weld_count != 0), "Spring time step size*", S},
      {active(c.heat_conduction_element_count != 0), "Thermal time step size*", S},
      {active(c.joint_count != 0), "Rigid body joint time step size*", S},
      {active(c.rebar_bar_count != 0), "Rebar time step size*", S},
      {active(c.damper_count != 0), "Damper time step size*", S},
      {'.', "Id of element with the smallest critical time step size*", kNoLabel},
      {'!', "Number of time steps*", kNoLabel},
      {'!', "Clock time*", kLabelClockTime},
  };
}

// ------------------------------------------------------------- files

// Who connects a file on a fresh run.
enum class Opener { here, feature_setup };

// One row of the file table: where the path comes from, who opens the file and with which status.
// Rows are brace-initialised by position, and the first three fields are all int, so a changed
// field order could still compile and swap slots silently.
struct HistoryFileSpec {
  int unit;
  int entry;       // slot of the result-file table holding the path
  int soil_entry;  // the path's slot when the model has soil particles (0: the same)
  Opener opener;
  UnitStatus fresh;    // status of the fresh-run open here
  UnitStatus restart;  // status of the create when a restart cannot reopen the file
};

constexpr UnitStatus kUnknown = UnitStatus::unknown;
constexpr UnitStatus kNew = UnitStatus::new_file;

// Builds the usual row: soil_entry 0 keeps one path with or without soil particles, and both
// statuses default to unknown. The two particle blast files need a second path, so their rows are
// written out in full.
constexpr HistoryFileSpec here(int unit, int entry, UnitStatus fresh = kUnknown, UnitStatus restart = kUnknown) {
  return {unit, entry, 0, Opener::here, fresh, restart};
}
// Row for a file that the feature set-up may already have connected on a fresh run. Its restart
// status, new_file, applies only when the old file cannot be reopened.
constexpr HistoryFileSpec by_setup(int unit, int entry) { return {unit, entry, 0, Opener::feature_setup, kUnknown, kNew}; }

// In unit order, as the files are prepared.
constexpr HistoryFileSpec kHistoryFiles[] = {
    here(kEnergyOutUnit, kEnergyOutFile),
    by_setup(kContactOutUnit, kContactOutFile),
    by_setup(kRigidOutUnit, kRigidOutFile),
    by_setup(kPrescribedOutUnit, kPrescribedOutFile),
    here(kNodeOutUnit, kNodeOutFile),
    here(kElementOutUnit, kElementOutFile),
    by_setup(kPartOutUnit, kPartOutFile),
    {kPblastContactOutUnit, kPblastContactOutFile, kPsoilContactOutFile, Opener::here, kUnknown, kUnknown},
    here(kDtOutUnit, kDtOutFile),
    by_setup(kSensorOutUnit, kSensorOutFile),
    {kPblastOutUnit, kPblastOutFile, kPsoilOutFile, Opener::here, kUnknown, kUnknown},
    here(kSphContactOutUnit, kSphContactOutFile),
    here(kSprOutUnit, kSprOutFile),
    here(kSpringOutUnit, kSpringOutFile),
    by_setup(kMergeOutUnit, kMergeOutFile),
    here(kSphSensorPressureOutUnit, kSphSensorPressureOutFile),
    here(kSphSensorWaterLevelOutUnit, kSphSensorWaterLevelOutFile),
    by_setup(kRigidBodyJointOutUnit, kRigidBodyJointOutFile),
    by_setup(kConnectorRigidOutUnit, kConnectorRigidOutFile),
    by_setup(kPrescribedThermalOutUnit, kPrescribedThermalOutFile),
    by_setup(kCoordinateSystemOutUnit, kCoordinateSystemOutFile),
    by_setup(kPblastSensorOutUnit, kPblastSensorOutFile),
    by_setup(kSensorRebarOutUnit, kSensorRebarOutFile),
    by_setup(kRebarOutUnit, kRebarOutFile),
    by_setup(kSlowburnOutUnit, kSlowburnOutFile),
    here(kSphSensorFlowOutUnit, kSphSensorFlowOutFile, kUnknown, kNew),
    by_setup(kAddMassOutUnit, kAddMassOutFile),
    here(kParticleDomainOutUnit, kParticleDomainOutFile, kNew, kNew),
    by_setup(kParticleSubDomainOutUnit, kParticleSubDomainOutFile),
    by_setup(kParticleContactOutUnit, kParticleContactOutFile),
    by_setup(kParticleSensorOutUnit, kParticleSensorOutFile),
    by_setup(kLoadForceOutUnit, kLoadForceOutFile),
    by_setup(kLoadPressureOutUnit, kLoadPressureOutFile),
    by_setup(kGlueSurfaceOutUnit, kGlueSurfaceOutFile),
    by_setup(kSphSensorOutUnit, kSphSensorOutFile),
    by_setup(kSpotWeldOutUnit, kSpotWeldOutFile),
    by_setup(kGlueLineOutUnit, kGlueLineOutFile),
    by_setup(kSectionOutUnit, kSectionOutFile),
    by_setup(kJIntegralOutUnit, kJIntegralOutFile),
    by_setup(kLoadThermalSurfaceOutUnit, kLoadThermalSurfaceOutFile),
    by_setup(kSensorThicknessOutUnit, kSensorThicknessOutFile),
    by_setup(kSensorPartOutUnit, kSensorPartOutFile),
    by_setup(kDamperOutUnit, kDamperOutFile),
};

// Chooses the slot first, then takes the path stored for it. If that path is empty, one is built
// from the name of the same slot, so a soil variant also falls back to its own name.
std::string file_path(const HistoryFileSpec& spec, const HistoryFileCounts& counts) {
  // Both conditions are needed, because a row with soil_entry 0 must keep its own slot even when
  // soil is present. With soil_particle_count 500 the blast contact file uses
  // kPsoilContactOutFile, while the energy file stays on kEnergyOutFile.
  const int entry = spec.soil_entry != 0 && counts.soil_particle_count != 0 ? spec.soil_entry : spec.entry;
  const std::string& path = result_file_path(entry);
  return path.empty() ? output_path(result_file_spec(entry).name) : path;
}

// For opens that have no fallback: a failure goes to result_file_io_error with the unit, the path
// and the error text. The restart reopen does have a fallback and therefore calls open_unit
// directly.
void open_or_stop(int unit, const std::string& path, const UnitOptions& options) {
  std::string error;
  if (!open_unit(unit, path, options, &error)) result_file_io_error(unit, path, error);
}

// The unit must be open already, since lines go to a unit and not to a path. They follow whatever
// the file holds so far, so a file begun by the feature set-up gets its header after the title
// table. An empty header writes nothing.
void write_header(const HistoryFileSpec& spec, const HistoryFileCounts& counts) {
  for (const std::string& line : history_file_header(spec.unit, counts, model_unit_system))
    if (!write_line(spec.unit, line)) result_file_io_error(spec.unit, unit_path(spec.unit), "the header cannot be written");
}

}  // namespace

// Copies global state as it is at the time of the call, so the model, material and integration
// data must be filled before; later changes do not reach the returned value. It sets only part of
// the fields: section_count and node_history_count, for example, are read by history_file_needed
// but not assigned here.
HistoryFileCounts history_file_counts_from_model() {
  HistoryFileCounts c;
  c.contact_count = model_counts.contact_count;
  c.legacy_contact_count = model_counts.legacy_contact_count;
  c.joint_count = model_counts.joint_count;
  // Set before the loop below, which uses it as its bound. With master parts 5, -12 and 7 the loop
  // counts one connector body, and history_file_needed then finds 3 - 1 = 2 other bodies, so the
  // rigid body file and the connector file are both needed.
  c.rigid_body_count = model_counts.rigid_body_count;
  // Connector bodies carry minus their connector ID as master part.
  if (!named_array_empty(POOL_I, named_slot::ip_rigid_pid))
    for (int b = 1; b <= c.rigid_body_count; ++b)
      if (pool_i[ip_rigid_pid + b - 1] < 0) ++c.rigid_connector_count;
  c.csys_count = model_counts.csys_count;
  // The particle kinds of the first particle domain.
  const int kinds_slot = named_slot::ip_pdomain_idata;
  // The array's length is the distance between the start of its slot and the start of the next
  // one. The four flags are read only when at least 4 entries exist; with a shorter or empty array
  // the four fields keep their initial values.
  if (pool_slots[POOL_I][kinds_slot + 1].first - pool_slots[POOL_I][kinds_slot].first >= 4) {
    const std::int32_t* kinds = pool_i + ip_pdomain_idata;
    c.particle_air = kinds[0] > 0 ? 1 : 0;
    c.particle_he = kinds[1] > 0 ? 1 : 0;
    c.particle_soil = kinds[2] > 0 ? 1 : 0;
    c.particle_sph = kinds[3] > 0 ? 1 : 0;
  }
  c.thickness_sensor_count = model_counts.thickness_sensor_count;
  c.element_count = model_counts.solid_element_total;
  c.spr_count = integration_state.spr_count;
  c.damper_count = integration_state.damper_count;
  c.prescribed_motion_count = integration_state.presc_command_count;
  c.add_mass_count = integration_state.added_mass_count;
  // The node rows carry the impulse intensity under the same switch.
  c.impulse_mode = result_output_state.impulse_output;
  // The flags are copied unchanged, and the tests on the chemical, fracture and powder burn flags
  // in this file ask for exactly 1. Any other non-zero value therefore counts as absent there,
  // both for the energy column markers and for the slowburn file.
  c.chemical_energy_flag = material_flags.burn_fraction_output;
  c.fracture_energy_flag = material_flags.fracture_energy_output;
  c.powder_burn_flag = material_flags.powder_burn;
  c.creep_flag = material_flags.creep_strain_output;
  c.phase_transformation_flag = material_flags.martensite_output;
  return c;
}

// The gate that each file passes before it is opened. A unit added to kHistoryFiles needs a case
// here too, because an unlisted unit falls to the default, returns false and gets neither file nor
// header. The answer depends on the arguments alone, so equal counts select the same files on
// fresh and restarted runs.
bool history_file_needed(int unit, const HistoryFileCounts& c) {
  // The two conditions exclude each other, as they ask for opposite values of
  // particle_domain_flag. With particle_domain_count 1, flag 0 selects the blast files and flag 1
  // the domain, sub-domain and particle contact files. The second condition looks at the flag
  // alone and not at the count.
  const bool blast = c.particle_domain_count != 0 && c.particle_domain_flag == 0;
  const bool domain = c.particle_domain_flag != 0;
  switch (unit) {
    case kEnergyOutUnit:
    case kPartOutUnit:
    case kDtOutUnit: return true;
    case kContactOutUnit: return c.legacy_contact_count + c.contact_count + c.rebar_coupling_count != 0;
    // Connector bodies are included in rigid_body_count but have a file of their own, so they are
    // taken off first. With 4 bodies that are all connectors the difference is 0 and this file is
    // not made.
    case kRigidOutUnit: return c.rigid_body_count - c.rigid_connector_count > 0;
    case kPrescribedOutUnit: return c.prescribed_motion_count != 0;
    case kNodeOutUnit: return c.node_history_count != 0;
    case kElementOutUnit: return c.element_history_count != 0;
    case kPblastContactOutUnit:
    case kPblastOutUnit: return blast;
    case kSensorOutUnit: return c.fe_sensor_count != 0;
    case kSphContactOutUnit: return c.sph_particle_count != 0;
    case kSprOutUnit: return c.spr_count != 0;
    case kSpringOutUnit: return c.spring_count != 0;
    case kMergeOutUnit: return c.merge_count != 0;
    case kSphSensorPressureOutUnit: return c.sph_pressure_sensor_count != 0;
    case kSphSensorWaterLevelOutUnit: return c.sph_water_level_sensor_count != 0;
    case kRigidBodyJointOutUnit: return c.joint_count != 0;
    case kConnectorRigidOutUnit: return c.rigid_connector_count != 0;
    case kPrescribedThermalOutUnit: return c.bc_temperature_count != 0;
    case kCoordinateSystemOutUnit: return c.csys_count != 0;
    // One sensor count serves two files: this one without the domain flag and
    // kParticleSensorOutUnit with it. A run with particle sensors gets exactly one of them.
    case kPblastSensorOutUnit: return c.particle_sensor_count != 0 && !domain;
    case kSensorRebarOutUnit: return c.rebar_sensor_count != 0;
    case kRebarOutUnit: return c.rebar_part_count != 0;
    case kSlowburnOutUnit: return c.powder_burn_flag == 1;
    case kSphSensorFlowOutUnit: return c.sph_flow_sensor_count != 0;
    case kAddMassOutUnit: return c.add_mass_count != 0;
    case kParticleDomainOutUnit:
    case kParticleSubDomainOutUnit:
    case kParticleContactOutUnit: return domain;
    case kParticleSensorOutUnit: return c.particle_sensor_count != 0 && domain;
    case kLoadForceOutUnit: return c.load_force_count != 0;
    case kLoadPressureOutUnit: return c.load_pressure_count != 0;
    case kGlueSurfaceOutUnit: return c.glue_surface_count != 0;
    case kSphSensorOutUnit: return c.sph_sensor_count != 0 && domain;
    case kSpotWeldOutUnit: return c.spot_weld_list_count != 0;
    case kGlueLineOutUnit: return c.glue_line_count != 0;
    case kSectionOutUnit: return c.section_count != 0;
    case kJIntegralOutUnit: return c.j_integral_count != 0;
    case kLoadThermalSurfaceOutUnit: return c.load_thermal_surface_count != 0;
    case kSensorThicknessOutUnit: return c.thickness_sensor_count != 0;
    case kSensorPartOutUnit: return c.part_sensor_count != 0;
    case kDamperOutUnit: return c.damper_count != 0;
    default: return false;
  }
}

// Builds the header as text without touching a file: one line per column, then the banner records.
// A unit that neither this switch nor feature_history_header knows gives an empty list, so its
// file would start without a header.
std::vector<std::string> history_file_header(int unit, const HistoryFileCounts& counts, std::int32_t unit_system) {
  HistoryHeaderTable table;
  switch (unit) {
    case kEnergyOutUnit: table = {energy_columns(counts), kEnergyBanner}; break;
    case kContactOutUnit: table = {contact_columns(), kContactBanner}; break;
    case kPartOutUnit: table = {part_columns(), kPartBanner}; break;
    case kDtOutUnit: table = {dt_columns(counts), kDtBanner}; break;
    default:
      if (!feature_history_header(unit, counts, table)) return {};
  }
  const std::vector<HistoryColumn>& columns = table.columns;
  // The span does not own its records, so a table must point at storage that outlives the function
  // filling it, as the constexpr arrays at namespace scope do. The returned lines are copies and
  // have no such tie.
  const std::span<const std::string_view> banner = table.banner;
  std::vector<std::string> lines;
  lines.reserve(columns.size() + banner.size());
  for (const HistoryColumn& column : columns) {
    // For example, the part volume entry becomes "#! Volume*" before column_header_line receives
    // it with its label code and the unit system.
    std::string text = "#";
    text.push_back(column.marker);
    text.push_back(' ');
    text.append(column.text);
    lines.push_back(column_header_line(text, column.code, unit_system));
  }
  for (std::string_view record : banner) lines.emplace_back(record);
  return lines;
}

// On a fresh run the feature set-up must come first, because unit_is_open can only see files
// connected earlier. Mode 1 means restart, and any other value is handled as a fresh run.
void open_history_files(int mode, const HistoryFileCounts& counts) {
  const bool restart = mode == 1;
  for (const HistoryFileSpec& spec : kHistoryFiles) {
    if (!history_file_needed(spec.unit, counts)) continue;
    const std::string path = file_path(spec, counts);
    if (restart) {
      // The continued run extends the tables of the interrupted one.
      UnitOptions reopen{UnitStatus::old_file, UnitForm::formatted, UnitPosition::append};
      // No error text is requested, because a failed reopen is an expected case with a fallback
      // below. On success the loop moves on without a header: the rows continue an existing table,
      // and a second header would land in the middle of it.
      if (open_unit(spec.unit, path, reopen)) continue;
      // Used for both kinds of opener, for instance when the file is not there to be reopened.
      // Control then goes on to write_header, unlike after a successful reopen.
      open_or_stop(spec.unit, path, UnitOptions{spec.restart});
    } else if (spec.opener == Opener::here) {
      open_or_stop(spec.unit, path, UnitOptions{spec.fresh});
    } else if (!unit_is_open(spec.unit)) {
      // A file whose feature set-up did not connect it (no title table was
      // written) is opened here, so that its rows still have a file.
      open_or_stop(spec.unit, path, UnitOptions{UnitStatus::unknown});
    }
    // Reached by each needed file of a fresh run, including one the feature set-up left open, and
    // by restart files that had to be created.
    write_header(spec, counts);
  }
}
