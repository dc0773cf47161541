/*
 * Turns an element, point and variable into a position in the real pool and reads or writes the
 * history value there. The path runs from the element's material to its type code, then to the
 * layout row, and from there through history_at, where a result of 0 tells the accessors to do
 * nothing. The layout table is shared state: it has to be filled before the first access, and its
 * hist_count values must not change once history is stored, since they are the stride between
 * points. The density functions at the end reach the pool directly and treat type code 29
 * separately.
 */
#include "core/mesh/material_history.h"

#include "core/mesh/element_accessors.h"
#include "core/mesh/element_exports.h"
#include "core/mesh/element_types.h"
#include "core/mesh/material_codes.h"
#include "core/mesh/model_counts.h"

// Starts all zero, so until the rows are filled every look-up finds a hist_count of 0 and no
// variable.
MaterialHistoryLayout material_history_layout = {};
DensityFunctionFn density_function_fn = nullptr;

namespace ea = element_arrays;

namespace {

// Record length of a material in both the parameter and the function arrays; the two are addressed
// with the same stride.
constexpr int kMaterialParameters = 100;

// The code is stored beside its row so that the list may skip codes: 10 to 19, MAT_CABLE and
// MAT_REBAR have no built-in row and stay empty unless something else fills them.
struct BuiltInRow {
  int code;
  MaterialHistoryRow row;
};

// Columns: hist_count, plastic strain, damage, initial damage, var b, var c,
// crack flag, orientation, temperature, var f.
constexpr BuiltInRow kBuiltInRows[] = {
    {MAT_ELASTIC, {10, 0, 8, 0, 8, 0, 0, 0, 7, 0}},
    {MAT_JC, {7, 1, 4, 0, 4, 6, 0, 0, 3, 0}},
    {MAT_METAL, {36, 1, 3, 0, 27, 25, 0, 16, 2, 5}},
    {MAT_RIGID, {1, 0, 0, 0, 0, 0, 0, 0, 1, 0}},
    {MAT_UNNAMED_4, {8, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {MAT_FORMING, {27, 1, 15, 0, 15, 0, 0, 19, 17, 0}},
    {MAT_GRANULAR, {5, 0, 5, 0, 5, 0, 0, 0, 0, 0}},
    {MAT_FLUID, {1, 0, 0, 0, 0, 0, 0, 0, 1, 0}},
    {MAT_ORTHOTROPIC, {19, 0, 0, 0, 7, 0, 0, 11, 0, 0}},
    {MAT_JH_CERAMIC, {6, 0, 4, 0, 4, 0, 0, 0, 0, 0}},
    {MAT_HJC_CONCRETE, {5, 1, 2, 0, 4, 0, 0, 0, 0, 0}},
    {MAT_FOAM, {10, 0, 9, 0, 9, 0, 0, 0, 0, 0}},
    {MAT_COMPOSITE_DAMAGE, {60, 0, 0, 0, 10, 0, 0, 0, 0, 0}},
    {MAT_CREEP, {15, 1, 5, 0, 5, 0, 0, 0, 4, 0}},
    {MAT_ORTHOTROPIC_2, {12, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {MAT_MULTILAYER_ORTHOTROPIC, {11, 0, 1, 0, 1, 0, 0, 2, 0, 0}},
    {MAT_GRANULAR_CAP, {5, 0, 5, 0, 5, 0, 0, 0, 0, 0}},
    {MAT_MOONEY_RIVLIN, {62, 0, 0, 0, 0, 0, 0, 0, 62, 0}},
    {MAT_JC_FIELD, {22, 17, 18, 0, 18, 4, 0, 0, 0, 0}},
    {MAT_TISSUE_DISPERSED, {12, 0, 0, 0, 0, 0, 0, 1, 0, 0}},
    {MAT_CERAMIC, {6, 1, 6, 3, 5, 0, 0, 0, 0, 0}},
    {MAT_VISCO_PLASTIC, {20, 1, 2, 0, 2, 7, 0, 0, 4, 0}},
    {MAT_FORMING_R, {20, 1, 3, 0, 3, 2, 0, 5, 4, 0}},
    {MAT_CONCRETE, {19, 10, 8, 6, 3, 0, 0, 0, 0, 0}},
    {MAT_COMPOSITE, {39, 0, 0, 0, 10, 0, 0, 1, 0, 0}},
    {MAT_COMPOSITE_WOVEN, {39, 0, 0, 0, 10, 0, 0, 1, 0, 0}},
    {MAT_POWDER_BURN, {2, 0, 0, 0, 0, 0, 0, 0, 1, 0}},
    {MAT_BERGSTROM_BOYCE, {12, 5, 2, 0, 2, 0, 0, 0, 0, 0}},
    {MAT_ZA, {5, 1, 4, 0, 4, 0, 0, 0, 3, 0}},
    {MAT_HOEK_BROWN, {2, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {MAT_HYBRIX, {17, 0, 12, 0, 12, 0, 0, 1, 0, 0}},  // damage D is history 12, after the dissipated energy (10)
    {MAT_FABRIC, {38, 0, 3, 0, 3, 0, 0, 17, 0, 0}},
    {MAT_VISCOUS_FOAM, {18, 0, 10, 0, 10, 0, 0, 0, 0, 0}},
    {MAT_LEE_TARVER, {15, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {MAT_GLASS, {15, 0, 1, 0, 1, 0, 0, 0, 0, 0}},
    {MAT_TRIP, {27, 21, 0, 0, 0, 0, 0, 0, 5, 0}},
    {MAT_MCC, {10, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {MAT_HSS, {21, 1, 5, 0, 5, 0, 0, 0, 2, 6}},
    {MAT_CONCRETE_2018, {19, 10, 8, 6, 3, 0, 0, 0, 0, 0}},
    {MAT_TARNVEL, {20, 1, 3, 0, 3, 0, 0, 0, 2, 0}},
    {MAT_MMC, {13, 1, 6, 0, 5, 0, 13, 0, 0, 0}},
};

// Layout row of the element's material (nullptr when the element has none or
// its code lies outside the table). m receives the material index.
const MaterialHistoryRow* layout_of(int e, int type, int& m) {
  m = element_mat(e, type);
  if (m <= 0) return nullptr;
  const int code = pool_i[ip_mat_type + m - 1];
  // The bound is the table size of 100, not the 53 named codes, so a code such as 60 yields a row,
  // which is empty after init_material_history_layout.
  if (code < 1 || code > kMaterialTypeCodes) return nullptr;
  return &material_history_layout.row[code - 1];
}

// Pool position of history variable v of point k, or 0 when v is not one of
// the variables the material keeps (1 .. hist_count).
std::int64_t history_at(int e, int type, int k, int v, const MaterialHistoryRow& row) {
  // This one test also handles absent named variables, whose position is 0. Without the upper
  // bound, a v beyond hist_count would land in the next point's variables.
  if (v < 1 || v > row.hist_count) return 0;
  // The linear tetrahedron has a single point, so any k addresses that point's history.
  if (type == ELEMENT_TETL) k = 1;
  const int lochis = pool_i[element_position(ea::lochis.base(type), e, 1)];
  // Both lochis and v count from 1. For MAT_JC (7 variables, damage at 4) with lochis 29, point 3
  // gives 28 + 14 + 3 = 45 entries past the base. The cast makes the point offset a 64-bit
  // product.
  return ea::history.base(type) + (lochis - 1) + static_cast<std::int64_t>(k - 1) * row.hist_count + (v - 1);
}

// Position of the named variable selected by `pos` (a member of the row).
std::int64_t named_at(int e, int type, int k, std::int32_t MaterialHistoryRow::*pos) {
  // Tested first so that the history arrays are asked only for solid types; shells can have a
  // material and would otherwise pass layout_of.
  if (!is_solid_type(type)) return 0;
  int m;
  const MaterialHistoryRow* row = layout_of(e, type, m);
  if (row == nullptr) return 0;
  return history_at(e, type, k, row->*pos, *row);
}

}  // namespace

// Clearing first also removes rows declared earlier for user and Python codes, so those
// declarations must come after this call.
void init_material_history_layout() {
  material_history_layout = MaterialHistoryLayout{};
  for (const BuiltInRow& r : kBuiltInRows) material_history_layout.row[r.code - 1] = r.row;
}

// Clears four columns in all 100 rows, then restores them from the built-in list. A row emptied by
// keep_no_history gets these positions back but keeps hist_count 0, so history_at still rejects
// them.
void finish_material_history_layout() {
  for (MaterialHistoryRow& row : material_history_layout.row) {
    row.pos_plastic_strain = 0;
    row.pos_var_f = 0;
    row.pos_var_c = 0;
    row.pos_crack_flag = 0;
  }
  for (const BuiltInRow& r : kBuiltInRows) {
    MaterialHistoryRow& row = material_history_layout.row[r.code - 1];
    row.pos_plastic_strain = r.row.pos_plastic_strain;
    row.pos_var_f = r.row.pos_var_f;
    row.pos_var_c = r.row.pos_var_c;
    row.pos_crack_flag = r.row.pos_crack_flag;
  }
}

// Codes outside the table are ignored. Emptying a row after the history is laid out would cut off
// values already stored for that code.
void keep_no_history(int code) {
  if (code >= 1 && code <= kMaterialTypeCodes) material_history_layout.row[code - 1] = MaterialHistoryRow{};
}

double get_ip_history(int e, int type, int k, int v) {
  if (!is_solid_type(type)) return 0.0;
  int m;
  const MaterialHistoryRow* row = layout_of(e, type, m);
  if (row == nullptr) return 0.0;
  const std::int64_t at = history_at(e, type, k, v, *row);
  return at != 0 ? pool_r[at] : 0.0;
}

void set_ip_history(int e, int type, int k, int v, double value) {
  if (!is_solid_type(type)) return;
  int m;
  const MaterialHistoryRow* row = layout_of(e, type, m);
  if (row == nullptr) return;
  const std::int64_t at = history_at(e, type, k, v, *row);
  if (at != 0) pool_r[at] = value;
}

// Resolves only the position of variable i and reads on from there, since a point's variables are
// contiguous: i = 2, j = 4 fills list[0] to list[2]. On an early return the list keeps its former
// contents, so the caller should preset it.
void get_ip_history_range(int e, int type, int k, int i, int j, double* list) {
  if (!is_solid_type(type) || j < i) return;
  int m;
  const MaterialHistoryRow* row = layout_of(e, type, m);
  if (row == nullptr) return;
  const std::int64_t at = history_at(e, type, k, i, *row);
  if (at == 0) return;
  for (int v = 0; v <= j - i; ++v) list[v] = pool_r[at + v];
}

double ip_damage(int e, int type, int k) {
  const std::int64_t at = named_at(e, type, k, &MaterialHistoryRow::pos_damage);
  return at != 0 ? pool_r[at] : 0.0;
}

void set_ip_damage(int e, int type, int k, double value) {
  const std::int64_t at = named_at(e, type, k, &MaterialHistoryRow::pos_damage);
  if (at != 0) pool_r[at] = value;
}

void add_ip_damage(int e, int type, int k, double increment) {
  if (!is_solid_type(type)) return;
  int m;
  const MaterialHistoryRow* row = layout_of(e, type, m);
  if (row == nullptr || row->pos_damage == 0) return;
  // For MAT_CERAMIC the increment goes to variable 3, and ip_damage, which reads variable 6, does
  // not show it directly. MAT_JC has no initial damage, so its variable 4 is raised.
  const int v = row->pos_initial_damage != 0 ? row->pos_initial_damage : row->pos_damage;
  const std::int64_t at = history_at(e, type, k, v, *row);
  if (at != 0) pool_r[at] += increment;
}

double ip_plastic_strain(int e, int type, int k) {
  const std::int64_t at = named_at(e, type, k, &MaterialHistoryRow::pos_plastic_strain);
  return at != 0 ? pool_r[at] : 0.0;
}

double ip_history_var_b(int e, int type, int k) {
  const std::int64_t at = named_at(e, type, k, &MaterialHistoryRow::pos_var_b);
  return at != 0 ? pool_r[at] : 0.0;
}

std::int64_t ip_history_var_b_position(int e, int type, int k) {
  return named_at(e, type, k, &MaterialHistoryRow::pos_var_b);
}

// In many rows this position equals that of the damage: for MAT_JC both are 4, so the call
// overwrites what ip_damage returns. In MAT_METAL they are separate, 27 and 3.
void set_ip_history_var_b(int e, int type, int k, double value) {
  const std::int64_t at = named_at(e, type, k, &MaterialHistoryRow::pos_var_b);
  if (at != 0) pool_r[at] = value;
}

double get_ip_history_var_c(int e, int type, int k) {
  const std::int64_t at = named_at(e, type, k, &MaterialHistoryRow::pos_var_c);
  return at != 0 ? pool_r[at] : 0.0;
}

void set_ip_history_var_c(int e, int type, int k, double value) {
  const std::int64_t at = named_at(e, type, k, &MaterialHistoryRow::pos_var_c);
  if (at != 0) pool_r[at] = value;
}

// Among the built-in rows only MAT_MMC has a flag, its last variable, 13. For other built-in
// materials the call has no effect.
void set_ip_crack_flag(int e, int type, int k) {
  const std::int64_t at = named_at(e, type, k, &MaterialHistoryRow::pos_crack_flag);
  if (at != 0) pool_r[at] = 1.0;
}

void init_element_density(int e, int type) {
  if (!is_solid_type(type) && type != ELEMENT_SHELL) return;
  const int m = element_mat(e, type);
  if (m <= 0 || pool_i[ip_mat_type + m - 1] != MAT_JC_FIELD) return;
  double centroid[3];
  element_centroid(e, type, centroid);
  const int f = pool_i[element_position(ip_mat_fcn, m, kMaterialParameters)];
  double density = pool_r[element_position(ip_mat_parm, m, kMaterialParameters)];
  // The material's own parameter remains the density when it names no function or the hook is not
  // installed.
  if (f != 0 && density_function_fn != nullptr) density = density_function_fn(f, centroid);
  if (!is_solid_type(type)) return;
  const MaterialHistoryRow& row = material_history_layout.row[MAT_JC_FIELD - 1];
  const int lochis = pool_i[element_position(ea::lochis.base(type), e, 1)];
  const std::int64_t first = ea::history.base(type) + lochis - 1;
  const int n = model_counts.points_per_element[type - 1];
  // Variable 1 has offset 0 within a point, so the writes step by hist_count: first, first + 22,
  // first + 44. Each point receives the same centroid value. The write bypasses history_at, so the
  // row of code 29 must still hold its variables.
  for (int k = 0; k < n; ++k) pool_r[first + static_cast<std::int64_t>(k) * row.hist_count] = density;
}

// Must follow init_element_density for code 29, because the value is then read from the history
// instead of the material parameters.
double element_density(int e, int type) {
  if (!is_solid_type(type) && type != ELEMENT_SHELL) return 0.0;
  const int m = element_mat(e, type);
  if (m <= 0) return 0.0;
  if (pool_i[ip_mat_type + m - 1] != MAT_JC_FIELD)
    return pool_r[element_position(ip_mat_parm, m, kMaterialParameters)];
  if (!is_solid_type(type)) return 0.0;
  const int lochis = pool_i[element_position(ea::lochis.base(type), e, 1)];
  // Reads point 1 only, which is enough because init_element_density gives the points of an
  // element one common value.
  return pool_r[ea::history.base(type) + lochis - 1];
}

// Part 0 or a part without material gives 0. For code 29 this is the constant parameter, which can
// differ from the element_density of the part's elements.
double part_density(int part) {
  const int m = part > 0 ? pool_i[ip_part_matid + part - 1] : 0;
  return m > 0 ? pool_r[element_position(ip_mat_parm, m, kMaterialParameters)] : 0.0;
}
