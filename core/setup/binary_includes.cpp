#include "core/setup/binary_includes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/database/file_units.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/input/keyword_codes.h"
#include "core/input/keyword_store.h"
#include "core/input/message_codes.h"
#include "core/input/messages.h"
#include "core/input/reader.h"
#include "core/input/transforms.h"
#include "core/input/units.h"
#include "core/input/command_rows.h"
#include "core/materials/elastic_energy.h"
#include "core/mesh/eigen_polar.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/element_groups.h"
#include "core/mesh/element_types.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/material_codes.h"
#include "core/mesh/material_history.h"
#include "core/mesh/model_counts.h"
#include "core/persist/state_files.h"

namespace {

constexpr int kInitialStateHistory = 23;
// Unit quantity codes of the state values.
constexpr int kQuantityStress = 5;
constexpr int kQuantityEnergy = 6;
constexpr int kQuantityVolume = 16;
// Units the reader uses while it reads a file at set-up.
constexpr int kIncludeUnit = 12;
// First record of a particle state file of the SPH set-up.
constexpr std::int32_t kSphStateMarker = 1000000;

std::string include_name(const CommandRows& rows, int k) {
  std::string name(rows.text(k));
  while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.pop_back();
  const std::size_t first = name.find_first_not_of(' ');
  return first == std::string::npos ? std::string{} : name.substr(first);
}

bool finite_values(const double* v, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

double determinant(const double f[9]) {
  return f[0] * (f[4] * f[8] - f[7] * f[5]) - f[3] * (f[1] * f[8] - f[7] * f[2]) + f[6] * (f[1] * f[5] - f[4] * f[2]);
}

// One state as it comes from a file or a command: F by rows.
struct StateValues {
  std::int32_t id = 0, type = 0, point = 0, material_code = 0;
  const double* reals = nullptr;  // volume, F by rows, stress, strain, history, energy
  int h = 0;
};

// Checks the entry against the model and applies it; `where` names the source
// for the messages (command code and record). `u` is the unit system of the
// values and `t` the transformation of F.
void apply_state(const StateValues& s, int command, int record, std::int32_t u, std::int32_t t) {
  int index = 0, type = 0;
  element_u2i(s.id, index, type);
  if (type != s.type || index == 0) {
    input_error_value(command, record, 1, 1, kMessageWrongElementType, 1, s.id);
    end_run_after_input_error();
  }
  const int np = kTypePoints[type - 1];
  if (s.point < 1 || s.point > np) {
    record_error(command, record,
                      "Integration point " + std::to_string(s.point) + " of element " + std::to_string(s.id) +
                          " is outside 1 to " + std::to_string(np));
  }
  const double* r = s.reals;
  const int m = 23 + s.h;
  if (!finite_values(r, m) || !(r[0] > 0.0)) {
    record_error(command, record,
                      "The state of element " + std::to_string(s.id) + " has a volume that is not positive or a value that is not a number");
  }
  double F[9];
  for (int row = 0; row < 3; ++row)
    for (int c = 0; c < 3; ++c) F[3 * c + row] = r[1 + 3 * row + c];
  if (t != 0) transform_tensor(F, t);
  if (!(determinant(F) > 0.0)) {
    record_error(command, record,
                      "The deformation gradient of element " + std::to_string(s.id) + " has no positive determinant");
  }
  double stress[6];
  for (int i = 0; i < 6; ++i) stress[i] = unit_convert(r[10 + i], kQuantityStress, u);
  double history[kStateFullHistory];
  const int h = std::min(s.h, kStateFullHistory);
  const std::int32_t* his_unit =
      s.material_code >= 1 && s.material_code <= kMaterialTypeCodes ? pool_i + ip_his_unit + 100 * (s.material_code - 1) : nullptr;
  for (int j = 0; j < h; ++j) {
    const std::int32_t q = his_unit != nullptr && u != 0 ? his_unit[j] : 0;
    history[j] = q != 0 ? unit_convert(r[22 + j], q, u) : r[22 + j];
  }
  // The material set-up leaves a point with a given state alone.
  set_element_restart_flag(index, type);
  apply_ip_state(index, type, s.point, h, s.material_code, unit_convert(r[0], kQuantityVolume, u), F, stress, r + 16,
                 history, unit_convert(r[m - 1], kQuantityEnergy, u));
}

// Reads one file of block type 1; its origin sub-block, when it has one,
// goes to origin.
void read_state_file(int k, const std::string& name, std::int32_t u, std::int32_t t, std::int64_t file_bytes,
                     std::optional<StateOrigin>& origin) {
  std::int32_t node_offset = 0, element_offset = 0, part_offset = 0;
  transform_id_offsets(node_offset, element_offset, part_offset, t);
  StateSubBlock block;
  std::string error;
  for (;;) {
    const StateReadStatus status = read_state_sub_block(kIncludeUnit, block, error, file_bytes);
    if (status == StateReadStatus::end) return;
    if (status == StateReadStatus::damaged) {
      close_unit(kIncludeUnit);
      record_error(kCodeIncludeBinary, k, "*INCLUDE_BINARY file " + name + ": " + error);
    }
    if (block.kind == kStateKindOrigin) {
      if (block.count >= 1) {
        StateOrigin o;
        o.dump = block.int_at(0);
        o.nodes = block.int_at(1);
        o.points = block.int_at(2);
        o.time = block.real_at(0);
        origin = o;
      }
      continue;
    }
    if (block.kind == kStateKindVelocity) {
      for (std::int32_t i = 0; i < block.count; ++i) {
        const std::int64_t id = std::int64_t{block.int_at(i)} + node_offset;
        const int n = id >= 1 && id <= model_counts.max_node_id ? node_u2i(static_cast<int>(id), 0) : 0;
        if (n == 0) continue;
        double v[3];
        block.reals(3 * std::int64_t{i}, 3, v);
        if (!finite_values(v, 3)) {
          close_unit(kIncludeUnit);
          record_error(kCodeIncludeBinary, k, "*INCLUDE_BINARY file " + name + ": a velocity is not a number");
        }
        if (t != 0) transform_vector(v, t);
        std::copy_n(v, 3, pool_r + ip_node_velo + 3 * std::int64_t{n - 1});
      }
      continue;
    }
    const int m = state_entry_reals(block.kind);
    if (m == 0) continue;
    double reals[kStateFullReals];
    for (std::int32_t i = 0; i < block.count; ++i) {
      const std::int64_t first = std::int64_t{kStateEntryInts} * i;
      StateValues s;
      s.id = static_cast<std::int32_t>(std::int64_t{block.int_at(first)} + element_offset);
      s.type = block.int_at(first + 1);
      s.point = block.int_at(first + 2);
      s.material_code = block.int_at(first + 3);
      block.reals(std::int64_t{m} * i, m, reals);
      s.reals = reals;
      s.h = m - 23;
      apply_state(s, kCodeIncludeBinary, k, u, t);
    }
  }
}

}  // namespace

void apply_ip_state(int e, int type, int point, int h, int material_code, double volume, const double F[9],
                    const double stress[6], const double strain[6], const double* history, double energy) {
  namespace ea = element_arrays;
  const int np = kTypePoints[type - 1];
  const int part = element_part(e, type);
  const int code = element_mat_type(e, type);
  const int nh = code >= 1 && code <= kMaterialTypeCodes ? material_history_layout.row[code - 1].hist_count : 0;
  set_ip_initial_volume(e, type, point, volume);
  set_ip_initial_fmat(e, type, point, F);
  // The kinematics of tetrahedra take F from the geometry alone: their
  // points continue from the given configuration, so that the first strain
  // increment is the motion of the step and not a jump back to F = I.
  static constexpr double kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const bool geometric_f = solid_family(type) == 0;
  if (geometric_f) F = kIdentity;
  set_ip_fmat(e, type, point, F);
  if (code != MAT_RIGID) set_ip_stress(e, type, point, stress);
  set_ip_strain(e, type, point, strain);
  // U is symmetric: six values xx, yy, zz, xy, yz, zx.
  double r[9], u[6], uinv[6];
  polar_decomposition_(F, r, u, uinv);
  const std::int64_t at = static_cast<std::int64_t>(e - 1) * np + (point - 1);
  if (!ea::umat.empty(POOL_R, type)) std::copy_n(u, 6, pool_r + ea::umat.base(type) + 6 * at);
  if (!ea::rmat.empty(POOL_R, type)) std::copy_n(r, 9, pool_r + ea::rmat.base(type) + 9 * at);
  if (material_code == code && nh > 0 && h > 0) {
    const std::int32_t lochis = pool_i[ea::lochis.base(type) + e - 1];
    double* dest = pool_r + ea::history.base(type) + (lochis - 1) + static_cast<std::int64_t>(point - 1) * nh;
    std::copy_n(history, std::min(h, nh), dest);
  }
  float& eint = pool_s[ea::eint.base(type) + at];
  if (eint == 0.0f) {
    eint = static_cast<float>(energy);
    if (part >= 1) pool_r[ip_part_rdata + 100 * std::int64_t{part - 1} + 11] += energy;
  }
}

// What an origin says of its file in an error line.
std::string origin_text(const std::string& name, const StateOrigin& o) {
  char time[32];
  std::snprintf(time, sizeof time, "%.6E", o.time);
  return name + " (dump " + std::to_string(o.dump) + " at time " + time + ", " +
         std::to_string(o.nodes) + " nodes, " + std::to_string(o.points) + " integration points)";
}

void read_binary_includes() {
  const CommandRows rows = command_rows(kCodeIncludeBinary);
  if (rows.count > 0) require_identity_tensors();
  // The first state file with an origin: every later one must come from the
  // same dump (same time, same exported nodes and points).
  std::optional<StateOrigin> first_origin;
  std::string first_name;
  for (int k = 1; k <= rows.count; ++k) {
    const std::string name = include_name(rows, k);
    UnitOptions options;
    options.status = UnitStatus::old_file;
    options.form = UnitForm::unformatted;
    options.action = UnitAction::read;
    if (name.empty() || !open_unit(kIncludeUnit, name, options)) {
      input_error(kCodeIncludeBinary, k, 1, 1, kMessageCanNotFindFile, 1);
      end_run_after_input_error();
    }
    // A state file begins with the record of one int32: its length marker 4.
    std::error_code size_error;
    const std::int64_t file_bytes = static_cast<std::int64_t>(std::filesystem::file_size(name, size_error));
    unsigned char marker[4] = {};
    {
      std::ifstream head(name, std::ios::binary);
      head.read(reinterpret_cast<char*>(marker), 4);
    }
    const bool framed = !size_error && file_bytes >= 12 && marker[0] == 4 && marker[1] == 0 && marker[2] == 0 &&
                        marker[3] == 0;
    std::int32_t type = 0;
    if (!framed || !read_state_block_type(kIncludeUnit, type) ||
        (type != kStateBlockType && type != kBlastParticleBlockType && type != kParticleBlockType &&
         type != kSphStateMarker)) {
      close_unit(kIncludeUnit);
      record_error(kCodeIncludeBinary, k, "*INCLUDE_BINARY file " + name + " is not a binary state file");
    }
    if (type == kStateBlockType) {
      std::optional<StateOrigin> origin;
      read_state_file(k, name, rows.int_at(k, 2), rows.int_at(k, 1), file_bytes, origin);
      if (origin && first_origin && (origin->time != first_origin->time || origin->nodes != first_origin->nodes ||
                                     origin->points != first_origin->points)) {
        close_unit(kIncludeUnit);
        record_error(kCodeIncludeBinary, k,
                     "*INCLUDE_BINARY file " + origin_text(name, *origin) + " does not belong with " +
                         origin_text(first_name, *first_origin));
      }
      if (origin && !first_origin) {
        first_origin = origin;
        first_name = name;
      }
    }
    close_unit(kIncludeUnit);
  }
}

void apply_element_initial_states() {
  const CommandRows rows = command_rows(kCodeInitialState);
  if (rows.count > 0) require_identity_tensors();
  double reals[46];

  for (int r = 1; r <= rows.count; ++r) {
    StateValues s;
    s.id = rows.int_at(r, 1);
    s.type = rows.int_at(r, 2);
    s.point = rows.int_at(r, 3);
    s.material_code = rows.int_at(r, 4);
    for (int j = 0; j < 46; ++j) reals[j] = rows.real_at(r, j + 1);
    s.reals = reals;
    s.h = kInitialStateHistory;
    apply_state(s, kCodeInitialState, r, 0, rows.int_at(r, 5));
  }
}

void book_given_elastic_energy() {
  for (int t = 1; t <= kSolidTypeCount; ++t) {
    if (element_arrays::restart.empty(POOL_I, t)) continue;
    const std::int32_t* flag = pool_i + element_arrays::restart.base(t);
    for (int e = 1; e <= model_counts.element_type_counts[t - 1]; ++e) {
      if (flag[e - 1] == 0) continue;
      const int part = element_part(e, t);
      // The given energies are the points' whole internal energies; the
      // part's accumulated internal energy keeps what lies beyond the
      // elastic energy. Points given less than their stresses store start
      // with the stored energy, so that part is never negative.
      const double added = raise_given_point_energies(e, t);
      if (part >= 1) pool_r[ip_part_rdata + 100 * std::int64_t{part - 1} + 11] += added - element_energies(e, t);
    }
  }
}
