/*
 * Keeps the names, units and full paths of the fixed result files, removes the history files of an
 * earlier run and flushes the open ones. A constant table holds the fixed part and a static table
 * the paths; both are indexed by the same entry number, counted from 1. set_result_file_names
 * joins the output folder to the names and has to run before delete_old_result_files, which passes
 * over entries whose path is still empty. flush_result_files goes by unit numbers alone and needs
 * neither table.
 */
#include "core/output/result_files.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/database/exit.h"
#include "core/database/file_units.h"
#include "core/database/run_paths.h"

namespace {

// The row position is the entry number, so the rows must stay in the order of ResultFileEntry.
// Rows may share a unit, as pblast.out and psoil.out do on 110, so a unit does not lead back to
// one entry. The delete flag is independent of the unit: load_thermal_body.out has unit 0 and is
// still removed.
constexpr std::array<ResultFileSpec, kResultFileCount + 1> kTable = {{
    {"", 0, false},  // 0 (unused: entries count from 1)
    {"energy.out", 100, true},  // 1
    {"contact.out", 101, true},  // 2
    {"rigid.out", 102, true},  // 3
    {"prescribed.out", 103, true},  // 4
    {"node.out", 104, true},  // 5
    {"element.out", 105, true},  // 6
    {"part.out", 106, true},  // 7
    {"pblast_contact.out", 107, true},  // 8
    {"pblast.out", 110, true},  // 9
    {"force_displacement.out", 0, false},  // 10
    {"quentar.info", 7, false},  // 11
    {".quentar.merge", 0, false},  // 12
    {"quentar.launcher", 1, false},  // 13
    {"quentar.memory", 0, false},  // 14
    {"dt.out", 108, true},  // 15
    {"quentar_database0.bin", 11, false},  // 16
    {"quentar_state0.k", 11, false},  // 17
    {"", 0, false},  // 18
    {"", 0, false},  // 19
    {"sph_contact.out", 111, true},  // 20
    {"spr.out", 112, true},  // 21
    {"spring.out", 113, true},  // 22
    {"merge.out", 114, true},  // 23
    {"quentar.att", 99, false},  // 24
    {"sph_sensor_pressure.out", 115, true},  // 25
    {"sph_sensor_water_level.out", 116, true},  // 26
    {"rigid_body_joint.out", 117, true},  // 27
    {"list.info", 0, false},  // 28
    {"quentar.bnfo", 98, false},  // 29
    {"", 0, false},  // 30
    {"sensor.out", 109, true},  // 31
    {"connector_rigid.out", 118, true},  // 32
    {"prescribed_thermal.out", 119, true},  // 33
    {"coordinate_system.out", 120, true},  // 34
    {"quentar_state0.bin", 13, false},  // 35
    {"pblast_sensor.out", 121, true},  // 36
    {"quentar.err", 14, false},  // 37
    {"psoil.out", 110, true},  // 38
    {"psoil_contact.out", 107, true},  // 39
    {"contact_part_forces.out", 0, false},  // 40
    {"sensor_rebar.out", 123, true},  // 41
    {"rebar.out", 124, true},  // 42
    {"quentar.idx", 0, false},  // 43
    {"eroded_elements.info", 125, false},  // 44
    {"slowburn.out", 126, true},  // 45
    {"sph_sensor_flow.out", 127, true},  // 46
    {"quentar_state_blast0.bin", 11, false},  // 47
    {"fragment_list_0000.info", 200, false},  // 48
    {"quentar_cfile.k", 0, false},  // 49
    {"add_mass.out", 128, true},  // 50
    {"particle_domain.out", 129, true},  // 51
    {"particle_sub_domain.out", 130, true},  // 52
    {"quentar_state_velo0.bin", 12, false},  // 53
    {"particle_contact.out", 131, true},  // 54
    {"particle_sensor.out", 132, true},  // 55
    {"quentar_state_particle0.bin", 11, false},  // 56
    {"load_force.out", 133, true},  // 57
    {"load_pressure.out", 134, true},  // 58
    {"quentar_state_bolt0.k", 14, false},  // 59
    {"glue_surface.out", 135, true},  // 60
    {"sph_sensor.out", 136, true},  // 61
    {"spot_weld.out", 137, true},  // 62
    {"glue_line.out", 138, true},  // 63
    {"section.out", 139, true},  // 64
    {"quentar_state_rebar0.k", 15, false},  // 65
    {"J_integral.out", 140, true},  // 66
    {"load_thermal_surface.out", 141, true},  // 67
    {"load_thermal_body.out", 0, true},  // 68
    {"sensor_thickness.out", 142, true},  // 69
    {"sensor_part.out", 143, true},  // 70
    {"damper.out", 145, true},  // 71
}};

// Spot checks that rows and entry numbers line up. With one row dropped from the middle,
// damper.out would slide to 70 and entry 71 would be value-initialised with unit 0 instead of 145,
// which stops the build.
static_assert(kTable[kEnergyOutFile].unit == kEnergyOutUnit);
static_assert(kTable[kDtOutFile].unit == kDtOutUnit);
static_assert(kTable[kDamperOutFile].unit == kDamperOutUnit);
static_assert(kTable[kSensorThicknessOutFile].unit == kSensorThicknessOutUnit);

// paths[0] stays empty: the builder starts at 1 and the accessors refuse 0.
struct ResultFileTable {
  std::array<std::string, kResultFileCount + 1> paths;
  int prefix_length = 0;
};

// Built on the first call, so the table can also be used while other static objects are being
// initialised.
ResultFileTable& table() {
  static ResultFileTable t;
  return t;
}

const std::string& empty_text() {
  static const std::string empty;
  return empty;
}

}  // namespace

// An entry out of range yields row 0, so the caller gets a valid reference with an empty name and
// unit 0.
const ResultFileSpec& result_file_spec(int entry) {
  if (entry < 1 || entry > kResultFileCount) return kTable[0];
  return kTable[static_cast<std::size_t>(entry)];
}

const std::string& result_file_path(int entry) {
  if (entry < 1 || entry > kResultFileCount) return empty_text();
  return table().paths[static_cast<std::size_t>(entry)];
}

// Out-of-range entries share one scratch string. It is emptied on each such call, so text written
// through an earlier bad entry does not show up again.
std::string& result_file_slot(int entry) {
  static std::string discard;
  if (entry < 1 || entry > kResultFileCount) {
    discard.clear();
    return discard;
  }
  return table().paths[static_cast<std::size_t>(entry)];
}

int result_file_prefix_length() { return table().prefix_length; }

void set_result_file_names() {
  ResultFileTable& t = table();
  const std::string& folder = output_folder();
  t.prefix_length = static_cast<int>(folder.size());
  for (int k = 1; k <= kResultFileCount; ++k) {
    // The fixed name of this entry is empty, so without the skip the branch below would wipe the
    // option text.
    if (k == kLogOptionEntry) continue;  // owned by the main program
    const std::string_view name = kTable[static_cast<std::size_t>(k)].name;
    std::string& path = t.paths[static_cast<std::size_t>(k)];
    if (name.empty()) {
      path.clear();
      continue;
    }
    // Assigning before appending makes a second call rebuild the path instead of lengthening it.
    // Folder "out/" gives prefix length 4 and "out/energy.out" for entry 1.
    path = folder;
    path.append(name);
  }
}

void delete_old_result_files() {
  // An absent file is created and removed again, so that a missing or
  // read-only output folder is reported here, before set-up does any work.
  for (int k = 1; k <= kResultFileCount; ++k) {
    const ResultFileSpec& spec = kTable[static_cast<std::size_t>(k)];
    if (!spec.deleted_at_fresh_start) continue;
    const std::string& path = table().paths[static_cast<std::size_t>(k)];
    if (path.empty()) continue;  // the table was not built
    if (std::remove(path.c_str()) == 0) continue;
    // ENOENT covers both an absent file and an absent folder; the trial creation below tells them
    // apart. The energy.out unit is reported whichever file failed, while the path names the real
    // one.
    if (errno != ENOENT) result_file_io_error(kEnergyOutUnit, path, std::strerror(errno));
    std::FILE* file = std::fopen(path.c_str(), "a");
    // The fclose below needs a valid file, so this relies on the error call ending the run.
    if (file == nullptr) result_file_io_error(kEnergyOutUnit, path, std::strerror(errno));
    std::fclose(file);
    if (std::remove(path.c_str()) != 0) result_file_io_error(kEnergyOutUnit, path, std::strerror(errno));
  }
}

void flush_result_files(std::int32_t& flag) {
  if (flag != 1) return;
  for (int unit = kFirstFlushUnit; unit <= kLastFlushUnit; ++unit) {
    // Units in the range without an open file, such as the unassigned 122 and 144, are passed over
    // here.
    if (unit_is_open(unit)) (void)flush_unit(unit);
  }
  flag = 0;
}

