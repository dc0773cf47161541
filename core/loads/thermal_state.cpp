// Thermal module state and the helpers the thermal stages share: the
// temperature position and material parameters of an element, the sample
// points of a face, the exchange law between two lumped thermal masses, the
// depth weights below a face and the part thermal energy.
#include <algorithm>
#include <cmath>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/expressions/curve_queries.h"
#include "core/loads/thermal.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/element_types.h"
#include "core/mesh/faces.h"
#include "core/mesh/integration_points.h"
#include "core/mesh/material_history.h"
#include "core/mesh/model_counts.h"
#include "core/output/energy_history.h"

// Lets the thermal stages turn element, face and material numbers into temperatures, heat
// capacities and energies held in the shared pools. temperature_position finds the history slot of
// a temperature, and 0 means the element has none, which the face and energy code here takes as a
// reason to stop. material_parameter and curve_index_of together decode curve numbers that are
// stored as reals among the material data. Element, face, material and point numbers count from 1
// and are shifted only where an array is indexed. part_thermal_energy runs through the hook that
// install_thermal_hooks sets.
ThermalState thermal_state;

void reset_thermal_state() { thermal_state = ThermalState{}; }

namespace {

constexpr int kMaterialParameters = 100;
constexpr int kPartReals = 100;
constexpr int kParmHeatCapacity = 72;
constexpr int kParmCapacityCurve = 78;
constexpr int kParmReferenceTemperature = 75;
constexpr int kPartThermalEnergy = 42;

// Sample points per element type and local face (0-terminated rows of 16).
struct FaceRow {
  // Number of valid entries in points; kNone, with count 0, fills the rows of faces that the shape
  // does not have.
  int count;
  int points[16];
};
constexpr FaceRow kNone = {0, {}};

constexpr FaceRow kTetl[6] = {{1, {1}}, {1, {1}}, {1, {1}}, {1, {1}}, kNone, kNone};
constexpr FaceRow kHexl[6] = {{4, {1, 5, 8, 4}}, {4, {2, 3, 7, 6}}, {4, {1, 2, 6, 5}},
                              {4, {4, 8, 7, 3}}, {4, {1, 4, 3, 2}}, {4, {5, 6, 7, 8}}};
constexpr FaceRow kTetq[6] = {{3, {1, 3, 2}}, {3, {1, 2, 4}}, {3, {3, 4, 2}}, {3, {1, 4, 3}}, kNone, kNone};
constexpr FaceRow kHexq[6] = {{9, {1, 5, 8, 4, 12, 16, 17, 20, 21}}, {9, {2, 3, 7, 6, 10, 14, 18, 19, 22}},
                              {9, {1, 2, 6, 5, 9, 13, 17, 18, 23}},  {9, {4, 8, 7, 3, 11, 15, 19, 20, 24}},
                              {9, {1, 4, 3, 2, 9, 10, 11, 12, 25}},  {9, {5, 6, 7, 8, 13, 14, 15, 16, 26}}};
constexpr FaceRow kTetc[6] = {{6, {1, 3, 2, 7, 9, 10}}, {6, {1, 2, 4, 6, 7, 8}}, {6, {2, 3, 4, 5, 8, 10}},
                              {6, {1, 3, 4, 5, 6, 9}},  kNone,                   kNone};
constexpr FaceRow kHexc[6] = {
    {16, {1, 5, 8, 4, 15, 16, 23, 24, 25, 26, 31, 32, 33, 34, 35, 36}},
    {16, {2, 3, 7, 6, 11, 12, 19, 20, 27, 28, 29, 30, 37, 38, 39, 40}},
    {16, {1, 2, 6, 5, 9, 10, 17, 18, 25, 26, 27, 28, 41, 42, 43, 44}},
    {16, {4, 8, 7, 3, 13, 14, 21, 22, 29, 30, 31, 32, 45, 46, 47, 48}},
    {16, {1, 4, 3, 2, 9, 10, 11, 12, 13, 14, 15, 16, 49, 50, 51, 52}},
    {16, {5, 6, 7, 8, 17, 18, 19, 20, 21, 22, 23, 24, 53, 54, 55, 56}}};
constexpr FaceRow kPril[6] = {{4, {1, 4, 3, 2}}, {4, {2, 3, 6, 5}}, {4, {5, 6, 4, 1}},
                              {3, {1, 2, 5}},    {3, {3, 4, 6}},    kNone};
constexpr FaceRow kPriq[6] = {{6, {1, 4, 3, 2, 7, 8}}, {6, {2, 3, 6, 5, 8, 9}}, {6, {5, 6, 4, 1, 7, 9}},
                              {3, {1, 2, 5}},          {3, {3, 4, 6}},          kNone};
constexpr FaceRow kPric[6] = {{12, {1, 4, 3, 2, 7, 8, 9, 10, 11, 12, 19, 20}},
                              {12, {2, 3, 6, 5, 8, 9, 13, 14, 16, 17, 21, 22}},
                              {12, {5, 6, 4, 1, 11, 12, 13, 14, 15, 18, 23, 24}},
                              {6, {1, 2, 5, 7, 15, 16}},
                              {6, {3, 4, 6, 10, 17, 18}},
                              kNone};
constexpr const FaceRow* kFaceRows[9] = {kTetl, kHexl, kTetq, kHexq, kTetc, kHexc, kPril, kPriq, kPric};

}  // namespace

int temperature_position(int e, int type) {
  if (!is_solid_type(type)) return 0;
  const int code = element_mat_type(e, type);
  if (code < 1 || code > kMaterialTypeCodes) return 0;
  return material_history_layout.row[code - 1].pos_temperature;
}

// Both numbers count from 1: m = 2, j = 72 reads offset 100 + 71 = 171. An element without a
// material (m of 0 or less) reads 0.0, and the 64-bit product keeps large tables from overflowing
// int.
double material_parameter(int m, int j) {
  return m > 0 ? pool_r[ip_mat_parm + std::int64_t{m - 1} * kMaterialParameters + j - 1] : 0.0;
}

// Rounds to the nearest integer, so 2.9999999 gives curve 3 where a plain cast would give 2. The
// negated comparison also catches NaN, and the limit keeps the cast within int.
int curve_index_of(double x) {
  if (!(std::fabs(x) < 2e9)) return 0;
  return static_cast<int>(x >= 0.0 ? x + 0.5 : x - 0.5);
}

// The caller's array must have room for 16 entries, the longest row. An unknown type or face
// returns 0 and leaves the array untouched.
int face_sample_points(int type, int k, int* points) {
  if (!is_solid_type(type) || k < 1 || k > 6) return 0;
  const FaceRow& row = kFaceRows[type - 1][k - 1];
  std::copy_n(row.points, row.count, points);
  return row.count;
}

FaceSide face_side_sample_points(int f) {
  FaceSide side;
  if (f < 1 || f > model_counts.face_count) return side;
  std::int64_t p = pool_i[ip_face_2 + f - 1];
  // A face marked -1 takes the second of its consecutive element and type pairs instead of the
  // first.
  if (pool_i[ip_face_ext + f - 1] == -1) ++p;
  const std::int64_t pair = element_position(ip_face_3, static_cast<int>(p), 2);
  side.element = pool_i[pair];
  side.type = pool_i[pair + 1];
  if (side.element <= 0 || !is_solid_type(side.type)) return side;
  side.position = temperature_position(side.element, side.type);
  if (side.position == 0) return side;
  int faces[8] = {};
  const int n = element_faces(side.element, side.type, faces);
  for (int k = 0; k < n; ++k)
    if (faces[k] == f) side.local_face = k + 1;
  // The count is set only here, so an early return above leaves it at its default.
  if (side.local_face != 0) side.count = face_sample_points(side.type, side.local_face, side.points);
  return side;
}

// Heat leaving mass m for mass s, negative when s is hotter; g is conductance times time. The
// factor g / x equals cm * cs / (cm + cs), so the full factor 1 would equalise the two
// temperatures. The cap of 0.5 stops one call at half of that: cm = cs = 2, g = 1 gives x = 1, and
// 0.632 is cut to 0.5, so half the difference remains. A zero capacity makes x infinite or NaN and
// returns 0.
double exchange_heat(double cm, double tm, double cs, double ts, double g) {
  const double x = g * (1.0 / cm + 1.0 / cs);
  if (!(x > 0.0) || !std::isfinite(x)) return 0.0;
  return (tm - ts) * g * std::min(0.5, 1.0 - std::exp(-x)) / x;
}

// Position of point p across the element as seen from face k. apply_thermal_surface_loads gives
// more heat to points with smaller weights. For hexahedron face 1 the weight is (1 + xi) / 2, so
// xi = -0.577 gives 0.211 and xi = 0.577 gives 0.789. The linear tetrahedron has one point, hence
// a constant.
double face_depth_weight(int type, int p, int k) {
  double xi[4] = {};
  integration_point_natural(type, p, xi);
  switch (type) {
    case ELEMENT_TETL: return 1.0 / 3.0;
    case ELEMENT_HEXL:
    case ELEMENT_HEXQ:
    case ELEMENT_HEXC: {
      if (k < 1 || k > 6) return 1.0;
      const int axis = (k - 1) / 2;
      const double s = (k % 2 == 1) ? -1.0 : 1.0;
      return (1.0 - s * xi[axis]) / 2.0;
    }
    case ELEMENT_TETQ:
    case ELEMENT_TETC: {
      constexpr int kCoordinate[4] = {4, 3, 1, 2};
      if (k < 1 || k > 4) return 1.0;
      return xi[kCoordinate[k - 1] - 1];
    }
    case ELEMENT_PRIL:
    case ELEMENT_PRIQ:
    case ELEMENT_PRIC: {
      // Area coordinates (L1, L2, L3); the linear prism stores (L3, L2).
      double l[3] = {xi[0], xi[1], xi[2]};
      if (type == ELEMENT_PRIL) {
        l[2] = xi[0];
        l[1] = xi[1];
        l[0] = 1.0 - xi[0] - xi[1];
      }
      constexpr int kCoordinate[3] = {1, 3, 2};
      if (k >= 1 && k <= 3) return l[kCoordinate[k - 1] - 1];
      if (k == 4) return (1.0 + xi[3]) / 2.0;
      if (k == 5) return (1.0 - xi[3]) / 2.0;
      return 1.0;
    }
    default: return 1.0;
  }
}

// A capacity curve replaces the constant parameter; it does not multiply it.
double heat_capacity_at(int m, double t) {
  const int curve = curve_index_of(material_parameter(m, kParmCapacityCurve));
  return curve != 0 ? load_curve(curve, t) : material_parameter(m, kParmHeatCapacity);
}

void part_thermal_energy() {
  const int parts = model_counts.part_count;
  if (parts <= 0 || named_array_empty(POOL_R, named_slot::ip_part_rdata)) return;
  // The slot is rebuilt from zero on each call, so heat added to it by the surface loads in the
  // meantime is replaced, not counted twice.
  for (int p = 0; p < parts; ++p) pool_r[ip_part_rdata + std::int64_t{p} * kPartReals + kPartThermalEnergy - 1] = 0.0;
  for (int type = 1; type <= kSolidTypeCount; ++type) {
    const int count = model_counts.element_type_counts[type - 1];
    const int points = kTypePoints[type - 1];
    for (int e = 1; e <= count; ++e) {
      const int m = element_mat(e, type);
      const double c = material_parameter(m, kParmHeatCapacity);
      const int position = temperature_position(e, type);
      if (c == 0.0 || position == 0) continue;
      const int part = element_part(e, type);
      if (part < 1 || part > parts) continue;
      const int curve = curve_index_of(material_parameter(m, kParmCapacityCurve));
      const double t0 = material_parameter(m, kParmReferenceTemperature);
      const double mass = element_mass(e, type);
      double sum = 0.0;
      for (int k = 1; k <= points; ++k) {
        const double t = get_ip_history(e, type, k, position);
        const double w = ip_weight(k, type);
        // With a curve the energy is the integral of heat capacity from the reference temperature;
        // without one it is linear: mass 2, c 500, 20 to 30 degrees and weight 1 give 10000.
        sum += curve != 0 ? w * mass * curve_integral(curve, t0, t) : (t - t0) * mass * c * w;
      }
      pool_r[ip_part_rdata + std::int64_t{part - 1} * kPartReals + kPartThermalEnergy - 1] += sum;
    }
  }
}

void install_thermal_hooks() { energy_history_hooks.part_thermal_energy = part_thermal_energy; }
