/*
 * Reads and writes single element and integration-point values in the shared pools: pool_i for
 * integers, pool_r for reals and pool_s for values narrowed to float. Each accessor turns an
 * element number, a type and, where needed, a point into a pool position through the array's base
 * for that type. Types, points and component indices count from 1. For types an accessor does not
 * cover, setters do nothing, while getters return a neutral value or leave the output untouched.
 * Writers of the initial deformation gradient also record the type in a mask, which a consumer
 * collects and clears.
 */
#include "core/mesh/element_accessors.h"

#include <cstdio>

#include "core/database/exit.h"
#include "core/mesh/element_groups.h"
#include "core/mesh/model_counts.h"
#include "core/mesh/tensor_math.h"

namespace ea = element_arrays;

namespace {

// Types whose reference data changed since the devices last took it.
unsigned reference_changes = 0;

// The single point of a tetl element answers every k.
inline int point_of(int type, int k) { return type == ELEMENT_TETL ? 1 : k; }

// Two point counts are in use. Stress, strain, the 3x3 matrices and volumes are laid out with this
// fixed count per type, while internal energy and fields use the model's runtime count below.
// Addressing an array with the other count can land on another point's data.
inline int points(int type) { return kTypePoints[type - 1]; }
inline int runtime_points(int type) { return model_counts.points_per_element[type - 1]; }

// Pool position of the first value of point k's block of `block` values.
inline std::int64_t point_at(const PerTypeArray& a, int e, int type, int k, int block) {
  // The block width must be the one the array is laid out with, such as 6 for a symmetric tensor
  // or 9 for a full matrix, because it sets the stride between points.
  return point_position(a.base(type), e, points(type), point_of(type, k), block);
}

inline std::int64_t element_at(const PerTypeArray& a, int e, int type, int block) {
  return element_position(a.base(type), e, block);
}

// A writer of the initial deformation gradient on a model whose set-up did
// not allocate ini_fmat: the set-up's need test and the writers disagree, and
// the data would be lost; the run ends here.
void require_initial_fmat(int type) {
  // Callers run this before they touch ini_fmat, so a missing array stops the program before a
  // write lands elsewhere in the pool.
  if (!ea::ini_fmat.empty(POOL_R, type)) return;
  // Pending normal output is flushed first, so that it is not lost or printed after the error.
  std::fflush(stdout);
  std::fprintf(stderr,
               "Internal error: initial deformation gradient written for element type %d, but set-up allocated "
               "no ini_fmat for it\n",
               type);
  std::fflush(stderr);
  exit_program(1);
}

}  // namespace

// ---------------------------------------------------------------------------
// Element level, integer.

int element_part(int e, int type) {
  // Solid types keep the part index in a per-type array, shells in one table of their own, and
  // bars reach it through a second record. Any other type yields 0, which the callers below treat
  // as no part.
  if (is_solid_type(type)) return pool_i[element_at(ea::pid, e, type, 1)];
  if (type == ELEMENT_SHELL) return pool_i[ip_shell_pid + e - 1];
  if (type == ELEMENT_REBAR_TRUSS) {
    // Word 6 of a bar is its rebar part record, whose word 2 is the part index.
    const int rp = pool_i[element_position(ip_rebar_itruss, e, kRebarTrussRecord, 5)];
    // A record number of 0 or less means there is no part record, and following it would read in
    // front of the table.
    return rp > 0 ? pool_i[element_position(ip_rebar_iglob, rp, kRebarTrussRecord, 1)] : 0;
  }
  return 0;
}

// Follows element to part to material. Bars give 0 here even though element_part can find a part
// for them.
int element_mat(int e, int type) {
  if (!is_solid_type(type) && type != ELEMENT_SHELL) return 0;
  const int p = element_part(e, type);
  // Part numbers start at 1, so the test keeps part 0 from reading the word before the table.
  return p > 0 ? pool_i[ip_part_matid + p - 1] : 0;
}

int element_mat_type(int e, int type) {
  const int m = element_mat(e, type);
  return m > 0 ? pool_i[ip_mat_type + m - 1] : 0;
}

// Unlike element_mat, this lookup also accepts bars.
int element_eos(int e, int type) {
  if (!is_solid_type(type) && type != ELEMENT_SHELL && type != ELEMENT_REBAR_TRUSS) return 0;
  const int p = element_part(e, type);
  return p > 0 ? pool_i[ip_part_eosid + p - 1] : 0;
}

// Does not test whether the fail array exists for the type. Callers that cannot be sure of it use
// the checked pair below, which reads 0 and ignores writes when the array is empty.
int element_fail_flag(int e, int type) {
  return is_solid_type(type) ? pool_i[element_at(ea::fail, e, type, 1)] : 0;
}

void set_element_fail_flag(int e, int type, int value) {
  if (is_solid_type(type)) pool_i[element_at(ea::fail, e, type, 1)] = value;
}

int element_fail_flag_checked(int e, int type) {
  if (!is_solid_type(type) || ea::fail.empty(POOL_I, type)) return 0;
  return pool_i[element_at(ea::fail, e, type, 1)];
}

void set_element_fail_flag_checked(int e, int type, int value) {
  if (!is_solid_type(type) || ea::fail.empty(POOL_I, type)) return;
  pool_i[element_at(ea::fail, e, type, 1)] = value;
}

int element_restart_flag(int e, int type) {
  return is_solid_type(type) ? pool_i[element_at(ea::restart, e, type, 1)] : 0;
}

// Can only raise the flag; no function here lowers it.
void set_element_restart_flag(int e, int type) {
  if (is_solid_type(type)) pool_i[element_at(ea::restart, e, type, 1)] = 1;
}

// Zeroes the flag for every element of the solid types. Run it before a new round of
// mark_element_external, since marking only sets ones.
void clear_element_external() {
  for (int type = 1; type <= kSolidTypeCount; ++type) {
    const std::int64_t base = ea::ext.base(type);
    const int n = model_counts.element_type_counts[type - 1];
    // With one value per element the block is contiguous, so a zero-based offset from the base is
    // enough. A type without elements is skipped by the loop bound.
    for (int e = 0; e < n; ++e) pool_i[base + e] = 0;
  }
}

void mark_element_external(int e, int type) {
  if (is_solid_type(type)) pool_i[element_at(ea::ext, e, type, 1)] = 1;
}

// Returns -1 for other types, so a caller can tell not applicable from a solid element that is
// unmarked (0).
int element_external_flag(int e, int type) {
  return is_solid_type(type) ? pool_i[element_at(ea::ext, e, type, 1)] : -1;
}

int element_cluster_id(int e, int type) {
  return is_solid_type(type) ? pool_i[element_at(ea::cluster_id, e, type, 1)] : 0;
}

void set_element_mnodes(int e, int type, const int* list) {
  if (!is_solid_type(type)) return;
  // The node count comes from the type, so list must hold at least that many entries.
  const int n = kTypeNodes[type - 1];
  const std::int64_t at = element_at(ea::mnode, e, type, n);
  for (int i = 0; i < n; ++i) pool_i[at + i] = list[i];
}

// ---------------------------------------------------------------------------
// Element level, real.

double element_mass(int e, int type) {
  if (is_solid_type(type)) return pool_r[element_at(ea::mass, e, type, 1)];
  if (type == ELEMENT_SHELL) return pool_r[ip_shell_mass + e - 1];
  return 0.0;
}

// Each element holds two values and this returns the first. The neutral result is 1.0, so
// multiplying by it changes nothing for other types.
double element_mass_scale(int e, int type) {
  return is_solid_type(type) ? pool_r[element_at(ea::mscale, e, type, 2)] : 1.0;
}

double element_esize(int e, int type) {
  return is_solid_type(type) ? pool_r[element_at(ea::esize, e, type, 1)] : 0.0;
}

// j runs from 1 to 6 and is not checked; a larger value would read the next element's block.
double element_stiffness(int e, int type, int j) {
  return is_solid_type(type) ? pool_r[element_position(ea::stiffness.base(type), e, 6, j - 1)] : 0.0;
}

double get_element_tstiff(int e, int type) {
  return is_solid_type(type) ? pool_r[element_at(ea::tstiff, e, type, 1)] : 0.0;
}

void set_element_tstiff(int e, int type, double value) {
  if (is_solid_type(type)) pool_r[element_at(ea::tstiff, e, type, 1)] = value;
}

// The two sms values of an element sit side by side, this one first. When the feature is off the
// getter returns 0 without touching the pool.
double get_element_sms1(int e, int type) {
  if (!is_solid_type(type) || model_flags.sms_active == 0) return 0.0;
  return pool_s[element_at(ea::sms, e, type, 2)];
}

// The setter does not look at the flags the getter tests, so call it only when the sms array is
// present. The value is rounded to float, so reading it back may give a slightly different double.
void set_element_sms1(int e, int type, double value) {
  if (is_solid_type(type)) pool_s[element_at(ea::sms, e, type, 2)] = static_cast<float>(value);
}

// Either flag makes the second value readable, whereas the first depends on sms_active alone.
double get_element_sms2(int e, int type) {
  if (!is_solid_type(type) || (model_flags.sms_active == 0 && model_flags.sms_second_flag == 0)) return 0.0;
  return pool_s[element_at(ea::sms, e, type, 2) + 1];
}

void set_element_sms2(int e, int type, double value) {
  if (is_solid_type(type)) pool_s[element_at(ea::sms, e, type, 2) + 1] = static_cast<float>(value);
}

double element_thickness(int e, int type) {
  return is_solid_type(type) ? pool_s[element_at(ea::thick, e, type, 1)] : 0.0;
}

void set_element_thickness(int e, int type, double value) {
  if (is_solid_type(type)) pool_s[element_at(ea::thick, e, type, 1)] = static_cast<float>(value);
}

namespace {
// The block length depends on the type. A tetl element answers every j with its first value; for
// the others j counts from 1.
inline std::int64_t dmgb_at(int e, int type, int j) {
  const int block = kTypeDmgbBlock[type - 1];
  return element_position(ea::dmgb.base(type), e, block, type == ELEMENT_TETL ? 0 : j - 1);
}
}  // namespace

double get_element_dmgb(int e, int type, int j) {
  return is_solid_type(type) ? pool_r[dmgb_at(e, type, j)] : 0.0;
}

void set_element_dmgb(int e, int type, int j, double value) {
  if (is_solid_type(type)) pool_r[dmgb_at(e, type, j)] = value;
}

// ---------------------------------------------------------------------------
// Integration points.

void get_ip_stress(int e, int type, int k, double* s) {
  if (!is_solid_type(type)) {
    for (int i = 0; i < 6; ++i) s[i] = 0.0;
    return;
  }
  const std::int64_t at = point_at(ea::stress, e, type, k, 6);
  for (int i = 0; i < 6; ++i) s[i] = pool_r[at + i];
}

void set_ip_stress(int e, int type, int k, const double* s) {
  if (!is_solid_type(type)) return;
  const std::int64_t at = point_at(ea::stress, e, type, k, 6);
  for (int i = 0; i < 6; ++i) pool_r[at + i] = s[i];
}

void add_ip_stress(int e, int type, int k, const double* s) {
  if (!is_solid_type(type)) return;
  const std::int64_t at = point_at(ea::stress, e, type, k, 6);
  for (int i = 0; i < 6; ++i) pool_r[at + i] += s[i];
}

// Minus the mean of the normal stresses, so compression is positive: stresses of -3, -3, -3 give
// 3.
double ip_pressure(int e, int type, int k) {
  if (!is_solid_type(type)) return 0.0;
  const std::int64_t at = point_at(ea::stress, e, type, k, 6);
  return -(pool_r[at] + pool_r[at + 1] + pool_r[at + 2]) / 3.0;
}

void scale_element_stress(int e, int type, double factor) {
  if (!is_solid_type(type)) return;
  // Treats the points of one element as a single run of values, which relies on their tensors
  // being stored one after another.
  const int n = points(type) * 6;
  const std::int64_t at = element_at(ea::stress, e, type, n);
  for (int i = 0; i < n; ++i) pool_r[at + i] *= factor;
}

void get_ip_strain(int e, int type, int k, double* s) {
  if (!is_solid_type(type)) {
    for (int i = 0; i < 6; ++i) s[i] = 0.0;
    return;
  }
  const std::int64_t at = point_at(ea::strain, e, type, k, 6);
  for (int i = 0; i < 6; ++i) s[i] = pool_r[at + i];
}

void set_ip_strain(int e, int type, int k, const double* s) {
  if (!is_solid_type(type)) return;
  const std::int64_t at = point_at(ea::strain, e, type, k, 6);
  for (int i = 0; i < 6; ++i) pool_r[at + i] = s[i];
}

void add_ip_strain(int e, int type, int k, const double* s) {
  if (!is_solid_type(type)) return;
  const std::int64_t at = point_at(ea::strain, e, type, k, 6);
  for (int i = 0; i < 6; ++i) pool_r[at + i] += s[i];
}

namespace {
// R T R^T of a stored six-component block, the shear scaled by `shear`.
void rotate_to_global(const PerTypeArray& tensor, int e, int type, int k, double shear, double* out) {
  // On this return out keeps whatever the caller had in it, unlike get_ip_stress, which writes
  // zeros. Initialise the output before calling the global getters.
  if (!is_solid_type(type) || ea::rmat.empty(POOL_R, type)) return;
  // Comes before the first read of rmat; the umat and ini_fmat accessors make the same call ahead
  // of their pool access.
  require_identity_tensors();
  const std::int64_t rat = point_at(ea::rmat, e, type, k, 9);
  const std::int64_t tat = point_at(tensor, e, type, k, 6);
  double r[9], t[6];
  for (int i = 0; i < 9; ++i) r[i] = pool_r[rat + i];
  for (int i = 0; i < 6; ++i) t[i] = pool_r[tat + i];
  // The shear is scaled on the local copy, so the stored tensor keeps its own convention.
  t[3] *= shear;
  t[4] *= shear;
  t[5] *= shear;
  rotate_sym_tensor(t, r, out, 0);
}
}  // namespace

void global_ip_stress(int e, int type, int k, double* s) { rotate_to_global(ea::stress, e, type, k, 1.0, s); }

void global_ip_strain(int e, int type, int k, double* s) { rotate_to_global(ea::strain, e, type, k, 0.5, s); }

// Leaves f unchanged when the model keeps no fmat for the type, so the caller cannot assume it was
// filled.
void get_ip_fmat(int e, int type, int k, double* f) {
  if (!is_solid_type(type) || ea::fmat.empty(POOL_R, type)) return;
  const std::int64_t at = point_at(ea::fmat, e, type, k, 9);
  for (int i = 0; i < 9; ++i) f[i] = pool_r[at + i];
}

void set_ip_fmat(int e, int type, int k, const double* f) {
  // A model whose F lives only within the kinematics pass keeps no array.
  if (!is_solid_type(type) || ea::fmat.empty(POOL_R, type)) return;
  const std::int64_t at = point_at(ea::fmat, e, type, k, 9);
  for (int i = 0; i < 9; ++i) pool_r[at + i] = f[i];
}

void get_ip_umat(int e, int type, int k, double* u) {
  if (!is_solid_type(type) || ea::umat.empty(POOL_R, type)) return;
  require_identity_tensors();
  const std::int64_t at = point_at(ea::umat, e, type, k, 6);
  for (int i = 0; i < 6; ++i) u[i] = pool_r[at + i];
}

// Ends the run if ini_fmat is missing, so use the checked form when the model may have none.
// Writing one point flags the whole element and marks its type as changed.
void set_ip_initial_fmat(int e, int type, int k, const double* f) {
  if (!is_solid_type(type)) return;
  require_initial_fmat(type);
  require_identity_tensors();
  const std::int64_t at = point_at(ea::ini_fmat, e, type, k, 9);
  for (int i = 0; i < 9; ++i) pool_r[at + i] = f[i];
  pool_i[element_at(ea::inifmat_flg, e, type, 1)] = 1;
  // Without this mark the consumer of the change mask would not learn that the reference data of
  // this type is new.
  mark_element_reference_changed(type);
}

void set_ip_initial_fmat_checked(int e, int type, int k, const double* f) {
  // A model that sets no initial deformation has no ini_fmat.
  if (!is_solid_type(type) || ea::ini_fmat.empty(POOL_R, type)) return;
  set_ip_initial_fmat(e, type, k, f);
}

// A solid type without the array gets the identity, matching an undeformed reference. For other
// types f is left as it was.
void get_ip_initial_fmat(int e, int type, int k, double* f) {
  if (!is_solid_type(type)) return;
  if (ea::ini_fmat.empty(POOL_R, type)) {
    // Without ini_fmat every point keeps the identity reference.
    for (int i = 0; i < 9; ++i) f[i] = i % 4 == 0 ? 1.0 : 0.0;
    return;
  }
  require_identity_tensors();
  const std::int64_t at = point_at(ea::ini_fmat, e, type, k, 9);
  for (int i = 0; i < 9; ++i) f[i] = pool_r[at + i];
}

// Makes the inverse of the current gradient the initial one at every point: F = diag(2, 1, 1)
// stores diag(0.5, 1, 1). It reads fmat without testing for it, so the type must keep that array.
void invert_fmat_into_initial(int e, int type) {
  if (!is_solid_type(type)) return;
  require_initial_fmat(type);
  require_identity_tensors();
  pool_i[element_at(ea::inifmat_flg, e, type, 1)] = 1;
  for (int k = 1; k <= points(type); ++k) {
    double f[9], finv[9], det;
    const std::int64_t from = point_at(ea::fmat, e, type, k, 9);
    for (int i = 0; i < 9; ++i) f[i] = pool_r[from + i];
    inv_3x3(f, finv, det);
    const std::int64_t to = point_at(ea::ini_fmat, e, type, k, 9);
    for (int i = 0; i < 9; ++i) pool_r[to + i] = finv[i];
  }
  mark_element_reference_changed(type);
}

void mark_element_reference_changed(int type) {
  // Each type owns one bit, so type 3 sets the value 4. Repeated marks before a collection have no
  // further effect.
  if (is_solid_type(type)) reference_changes |= 1u << (type - 1);
}

// Reading clears the mask, so the caller must handle every bit it receives; a second call returns
// 0 until something is marked again.
unsigned take_element_reference_changes() {
  const unsigned changes = reference_changes;
  reference_changes = 0;
  return changes;
}

double ip_eos_energy(int e, int type, int k) {
  if (!is_solid_type(type) || ea::eosdata.empty(POOL_R, type)) return 0.0;
  // A point has three values in eosdata, and the energy is the second, hence the offset of 1.
  return pool_r[point_at(ea::eosdata, e, type, k, 3) + 1];
}

void add_ip_eint(int e, int type, int k, double increment) {
  if (!is_solid_type(type)) return;
  const std::int64_t at = point_position(ea::eint.base(type), e, runtime_points(type), point_of(type, k), 1);
  // The sum is formed with the double increment and rounded to float once. An increment below half
  // the float spacing leaves the stored value as it was: adding 1 to 1e8, where the spacing is 8,
  // has no effect.
  pool_s[at] = static_cast<float>(pool_s[at] + increment);
}

// Copies the values of all points in one go, so list needs room for the runtime point count of the
// type, which may differ from the fixed one.
void get_element_eint(int e, int type, double* list) {
  if (!is_solid_type(type)) return;
  const int n = runtime_points(type);
  const std::int64_t at = element_position(ea::eint.base(type), e, n);
  for (int i = 0; i < n; ++i) list[i] = pool_s[at + i];
}

void set_element_eint(int e, int type, const double* list) {
  if (!is_solid_type(type)) return;
  const int n = runtime_points(type);
  const std::int64_t at = element_position(ea::eint.base(type), e, n);
  for (int i = 0; i < n; ++i) pool_s[at + i] = static_cast<float>(list[i]);
}

// The fields of a point are consecutive and j counts from 1: with four fields, j = 3 writes at
// offset 2. The model's field count is the stride, so j must not exceed it.
void set_ip_field(int e, int type, int k, int j, double value) {
  if (!is_solid_type(type)) return;
  const int nf = model_counts.field_count;
  pool_r[point_position(ea::field.base(type), e, runtime_points(type), point_of(type, k), nf, j - 1)] = value;
}

// list must hold field_count values; with a count of zero nothing is written.
void get_ip_fields(int e, int type, int k, double* list) {
  if (!is_solid_type(type)) return;
  const int nf = model_counts.field_count;
  const std::int64_t at = point_position(ea::field.base(type), e, runtime_points(type), point_of(type, k), nf);
  for (int i = 0; i < nf; ++i) list[i] = pool_r[at + i];
}

void set_ip_volume(int e, int type, int k, double value) {
  if (is_solid_type(type)) pool_r[point_at(ea::volume, e, type, k, 1)] = value;
}

// Kept in a separate array from the current volume, so set_ip_volume does not alter it.
void set_ip_initial_volume(int e, int type, int k, double value) {
  if (is_solid_type(type)) pool_r[point_at(ea::inivol, e, type, k, 1)] = value;
}
