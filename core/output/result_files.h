// Result files with fixed names: their paths, their unit numbers, the removal
// of an earlier run's history files and the flush of the open result files.
//
// The unit number is a file's identity for every writer: whoever opened
// energy.out, its rows are written to kEnergyOutUnit.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/database/file_units.h"

// Unit numbers of the result files (one constant per file).
constexpr int kLauncherUnit = 1;                // quentar.launcher
constexpr int kInfoUnit = 7;                    // quentar.info (report)
constexpr int kRestartDumpUnit = 11;            // quentar_database0.bin and its numbered dumps
constexpr int kState0KeywordUnit = 11;          // quentar_state0.k
constexpr int kStateBlastUnit = 11;             // quentar_state_blast0.bin
constexpr int kStateParticleUnit = 11;          // quentar_state_particle0.bin
constexpr int kStateVelocityUnit = 12;          // quentar_state_velo0.bin
constexpr int kState0BinaryUnit = 13;           // quentar_state0.bin
constexpr int kErrorFileUnit = 14;              // quentar.err
constexpr int kStateBoltUnit = 14;              // quentar_state_bolt0.k
constexpr int kStateRebarUnit = 15;             // quentar_state_rebar0.k
constexpr int kBinaryInfoUnit = 98;             // quentar.bnfo
constexpr int kAttentionLogUnit = 99;           // quentar.att
constexpr int kEnergyOutUnit = 100;             // energy.out
constexpr int kContactOutUnit = 101;            // contact.out
constexpr int kRigidOutUnit = 102;              // rigid.out
constexpr int kPrescribedOutUnit = 103;         // prescribed.out
constexpr int kNodeOutUnit = 104;               // node.out
constexpr int kElementOutUnit = 105;            // element.out
constexpr int kPartOutUnit = 106;               // part.out
constexpr int kPblastContactOutUnit = 107;      // pblast_contact.out or psoil_contact.out
constexpr int kDtOutUnit = 108;                 // dt.out
constexpr int kSensorOutUnit = 109;             // sensor.out
constexpr int kPblastOutUnit = 110;             // pblast.out or psoil.out
constexpr int kSphContactOutUnit = 111;         // sph_contact.out
constexpr int kSprOutUnit = 112;                // spr.out
constexpr int kSpringOutUnit = 113;             // spring.out
constexpr int kMergeOutUnit = 114;              // merge.out
constexpr int kSphSensorPressureOutUnit = 115;  // sph_sensor_pressure.out
constexpr int kSphSensorWaterLevelOutUnit = 116;  // sph_sensor_water_level.out
constexpr int kRigidBodyJointOutUnit = 117;     // rigid_body_joint.out
constexpr int kConnectorRigidOutUnit = 118;     // connector_rigid.out
constexpr int kPrescribedThermalOutUnit = 119;  // prescribed_thermal.out
constexpr int kCoordinateSystemOutUnit = 120;   // coordinate_system.out
constexpr int kPblastSensorOutUnit = 121;       // pblast_sensor.out
constexpr int kSensorRebarOutUnit = 123;        // sensor_rebar.out
constexpr int kRebarOutUnit = 124;              // rebar.out
constexpr int kErodedElementsInfoUnit = 125;    // eroded_elements.info
constexpr int kSlowburnOutUnit = 126;           // slowburn.out
constexpr int kSphSensorFlowOutUnit = 127;      // sph_sensor_flow.out
constexpr int kAddMassOutUnit = 128;            // add_mass.out
constexpr int kParticleDomainOutUnit = 129;     // particle_domain.out
constexpr int kParticleSubDomainOutUnit = 130;  // particle_sub_domain.out
constexpr int kParticleContactOutUnit = 131;    // particle_contact.out
constexpr int kParticleSensorOutUnit = 132;     // particle_sensor.out
constexpr int kLoadForceOutUnit = 133;          // load_force.out
constexpr int kLoadPressureOutUnit = 134;       // load_pressure.out
constexpr int kGlueSurfaceOutUnit = 135;        // glue_surface.out
constexpr int kSphSensorOutUnit = 136;          // sph_sensor.out
constexpr int kSpotWeldOutUnit = 137;           // spot_weld.out
constexpr int kGlueLineOutUnit = 138;           // glue_line.out
constexpr int kSectionOutUnit = 139;            // section.out
constexpr int kJIntegralOutUnit = 140;          // J_integral.out
constexpr int kLoadThermalSurfaceOutUnit = 141;  // load_thermal_surface.out
constexpr int kSensorThicknessOutUnit = 142;    // sensor_thickness.out
constexpr int kSensorPartOutUnit = 143;         // sensor_part.out
constexpr int kDamperOutUnit = 145;             // damper.out
constexpr int kFragmentListUnit = 200;          // fragment_list_0000.info

// First and last history unit; the history files lie on these units and the
// units in between (122 and 144 excepted, 125 is eroded_elements.info).
constexpr int kFirstHistoryUnit = 100;
constexpr int kLastHistoryUnit = 145;

// Flush range of flush_result_files: the log "quentar.att" and every history
// file up to damper.out.
constexpr int kFirstFlushUnit = kAttentionLogUnit;
constexpr int kLastFlushUnit = kDamperOutUnit;

// Entries of the result-file table (1-based). Entries 18 and 19 hold no file;
// entry 30 keeps the quoted text of the "l=" option (kLogOptionEntry).
enum ResultFileEntry : int {
  kEnergyOutFile = 1,
  kContactOutFile = 2,
  kRigidOutFile = 3,
  kPrescribedOutFile = 4,
  kNodeOutFile = 5,
  kElementOutFile = 6,
  kPartOutFile = 7,
  kPblastContactOutFile = 8,
  kPblastOutFile = 9,
  kForceDisplacementOutFile = 10,
  kInfoFile = 11,
  kMergeMarkerFile = 12,
  kLauncherFile = 13,
  kMemoryFile = 14,
  kDtOutFile = 15,
  kRestartDumpFile = 16,
  kState0KeywordFile = 17,
  kSphContactOutFile = 20,
  kSprOutFile = 21,
  kSpringOutFile = 22,
  kMergeOutFile = 23,
  kAttentionLogFile = 24,
  kSphSensorPressureOutFile = 25,
  kSphSensorWaterLevelOutFile = 26,
  kRigidBodyJointOutFile = 27,
  kListInfoFile = 28,
  kBinaryInfoFile = 29,
  kSensorOutFile = 31,
  kConnectorRigidOutFile = 32,
  kPrescribedThermalOutFile = 33,
  kCoordinateSystemOutFile = 34,
  kState0BinaryFile = 35,
  kPblastSensorOutFile = 36,
  kErrorFile = 37,
  kPsoilOutFile = 38,
  kPsoilContactOutFile = 39,
  kContactPartForcesOutFile = 40,
  kSensorRebarOutFile = 41,
  kRebarOutFile = 42,
  kIndexFile = 43,
  kErodedElementsInfoFile = 44,
  kSlowburnOutFile = 45,
  kSphSensorFlowOutFile = 46,
  kStateBlastFile = 47,
  kFragmentListFile = 48,
  kCommandFileCopyFile = 49,
  kAddMassOutFile = 50,
  kParticleDomainOutFile = 51,
  kParticleSubDomainOutFile = 52,
  kStateVelocityFile = 53,
  kParticleContactOutFile = 54,
  kParticleSensorOutFile = 55,
  kStateParticleFile = 56,
  kLoadForceOutFile = 57,
  kLoadPressureOutFile = 58,
  kStateBoltFile = 59,
  kGlueSurfaceOutFile = 60,
  kSphSensorOutFile = 61,
  kSpotWeldOutFile = 62,
  kGlueLineOutFile = 63,
  kSectionOutFile = 64,
  kStateRebarFile = 65,
  kJIntegralOutFile = 66,
  kLoadThermalSurfaceOutFile = 67,
  kLoadThermalBodyOutFile = 68,
  kSensorThicknessOutFile = 69,
  kSensorPartOutFile = 70,
  kDamperOutFile = 71,};
constexpr int kLogOptionEntry = 30;
constexpr int kResultFileCount = 71;

// One entry of the table: the fixed name, the unit the file is written on
// (0: no writer or no fixed unit) and whether a fresh run removes the file
// an earlier run left.
struct ResultFileSpec {
  std::string_view name;
  int unit;
  bool deleted_at_fresh_start;
};

// The fixed part of entry k (an empty name for 18, 19 and 30, and for k
// outside 1 to 71).
const ResultFileSpec& result_file_spec(int entry);

// The full path of entry k: the output folder followed by the fixed name.
// Empty before set_result_file_names and for entries without a file. The
// table is mutable only for entry 30, which the main program fills.
const std::string& result_file_path(int entry);
std::string& result_file_slot(int entry);

// Number of characters of the output folder including its "/" (0 when no
// folder was given); user output files build their paths from it.
int result_file_prefix_length();

// Builds the table from the output folder (set_output_folder must have run;
// the folder already ends in "/"). Called once, before any result file opens.
void set_result_file_names();

// Fresh run only: removes every history file an earlier run left in the
// output folder, in table order. A file that can be neither created nor
// removed there (missing folder, no permission) ends the run with an
// input/output error naming the file and the unit.
void delete_old_result_files();

// When flag is 1: flushes every open unit from kFirstFlushUnit to
// kLastFlushUnit (a failure goes to the unit failure handler of the file
// units) and sets flag to 0; otherwise does nothing.
void flush_result_files(std::int32_t& flag);

