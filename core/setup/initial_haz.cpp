// "*INITIAL_STATE_HAZ": the weakened state of the material near a weld. The
// outer surface of the weld parts (set A) is the fusion boundary; every
// integration point of the base material (set B) gets two values from two
// curves of its distance to it, written with the weld-state writer.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/expressions/curve_queries.h"
#include "core/expressions/expression_state.h"
#include "core/input/keyword_codes.h"
#include "core/input/message_codes.h"
#include "core/input/messages.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/element_exports.h"
#include "core/mesh/element_types.h"
#include "core/mesh/faces.h"
#include "core/mesh/geometry_queries.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/model_counts.h"
#include "core/records/entity_selection.h"
#include "core/setup/initial_fields.h"
#include "core/setup/nodal_initial_fields.h"
#include "core/records/setup_records.h"

namespace {

constexpr int kHazInts = 6;
// The distance variable "dist" of the function language.
constexpr int kDistanceVariable = 167;

// Part indices of a set (type 6 part, 7 part set) at fields (type, id) of
// the command; unknown entities are input errors.
std::vector<int> part_list(int k, int type, int id, int type_field) {
  std::vector<int> parts;
  if (type == ENTITY_PART) {
    const int p = part_u2i(id, 0);
    if (p == 0) input_error(kCodeStateHaz, k, 1, type_field + 1, kMessageInvalidPartId, 1);
    parts.push_back(p);
  } else if (type == ENTITY_PART_SET) {
    for (const std::int32_t member : command_part_set_members(kCodeStateHaz, k, 1, type_field + 1, id)) {
      const int p = part_u2i(member, 0);
      if (p == 0) input_error(kCodeStateHaz, k, 1, type_field + 1, kMessageInvalidPartId, 1);
      parts.push_back(p);
    }
  } else {
    input_error(kCodeStateHaz, k, 1, type_field, kMessageInvalidEntityType, 1);
  }
  return parts;
}

bool contains(const std::vector<int>& list, int p) { return std::find(list.begin(), list.end(), p) != list.end(); }

const std::int32_t* face_record(int f) { return pool_i + ip_face_1 + std::int64_t{kFaceRecord} * (f - 1); }
const double* node_xyz(int n) { return pool_r + ip_node_coord + 3 * std::int64_t{n - 1}; }

// Distance from x to the face: the smallest over its triangles (a face of
// odd kind is one triangle, others two); 1e10 for a degenerate face.
double face_distance(int f, const double* x) {
  const std::int32_t* rec = face_record(f);
  const int c1 = rec[0], c2 = rec[1], c3 = rec[2], c4 = rec[3] != 0 ? rec[3] : rec[2];
  const double *a = node_xyz(c1), *b = node_xyz(c2), *c = node_xyz(c3), *d = node_xyz(c4);
  const double u[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  const double v[3] = {d[0] - b[0], d[1] - b[1], d[2] - b[2]};
  const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
  if (n[0] * n[0] + n[1] * n[1] + n[2] * n[2] == 0.0) return 1e10;
  double height = 0.0, dmin = 1e10;
  point_triangle_distance(a, b, c, x, height, dmin);
  if (rec[4] % 2 == 0) point_triangle_distance(a, c, d, x, height, dmin);
  return dmin;
}

}  // namespace

void setup_initial_state_haz() {
  const std::int64_t si = setup_records::int_stride(kCodeStateHaz, kHazInts);
  for (int k = 1; k <= setup_records::count(kCodeStateHaz); ++k) {
    const auto field = [&](int j) { return setup_records::int_at(kCodeStateHaz, si, k, j); };
    int curve[2] = {0, 0};
    for (int j = 0; j < 2; ++j) {
      if (field(5 + j) == 0) continue;
      curve[j] = curve_u2i_search(field(5 + j));
      if (curve[j] == 0) input_error(kCodeStateHaz, k, 1, 5 + j, kMessageInvalidCurveId, 1);
    }
    // Zone width: where curve 1 peaks, or where curve 2 first reaches 0
    // when that is farther.
    double width = curve[0] != 0 ? curve_abscissa_of_max(curve[0]) : 0.0;
    if (curve[1] != 0) {
      const double zero = curve_first_zero(curve[1]);
      if (zero >= width) width = zero;
    }
    const std::vector<int> weld = part_list(k, field(1), field(2), 1);
    const std::vector<int> base = part_list(k, field(3), field(4), 3);
    const int mat_weld = weld.empty() ? 0 : part_mat(weld.back());
    const int mat_base = base.empty() ? 0 : part_mat(base.back());

    // Fusion boundary: external faces with exactly one element entry in the
    // weld parts.
    std::vector<int> boundary;
    for (int f = 1; f <= model_counts.face_count; ++f) {
      if (pool_i[ip_face_ext + f - 1] != 1) continue;
      int in_weld = 0;
      for (int s = pool_i[ip_face_2 + f - 1]; s < pool_i[ip_face_2 + f]; ++s) {
        const int e = pool_i[ip_face_3 + 2 * std::int64_t{s - 1}], t = pool_i[ip_face_3 + 2 * std::int64_t{s - 1} + 1];
        if (contains(weld, element_part(e, t))) ++in_weld;
      }
      if (in_weld == 1) boundary.push_back(f);
    }

    const double far_value = curve[0] != 0 ? load_curve(curve[0], width) : 0.0;
    double anchor[3] = {0, 0, 0};
    double anchor_distance = -1.0;
    for (int t = 1; t <= kSolidTypeCount; ++t)
      for (int e = 1; e <= model_counts.element_type_counts[t - 1]; ++e) {
        const int p = element_part(e, t);
        int mode = 0;
        if (contains(base, p)) mode = 1;
        if (contains(weld, p) && mat_weld == mat_base) mode = 2;
        if (mode == 0) continue;
        for (int q = 1; q <= kTypePoints[t - 1]; ++q) {
          double x[3];
          ip_coord_(&e, &t, &q, x);
          const double dx = x[0] - anchor[0], dy = x[1] - anchor[1], dz = x[2] - anchor[2];
          double f1 = far_value, f2 = 0.0;
          if (mode == 1 && !(width <= anchor_distance - std::sqrt(dx * dx + dy * dy + dz * dz))) {
            double d = 1e20;
            for (const int f : boundary) d = std::min(d, face_distance(f, x));
            expression_variables[kDistanceVariable] = d;
            f1 = curve[0] != 0 ? load_curve(curve[0], d) : 0.0;
            f2 = curve[1] != 0 ? load_curve(curve[1], d) : 0.0;
            if (d > width) {
              std::copy(x, x + 3, anchor);
              anchor_distance = d;
            }
          }
          apply_vadadiz_state(e, t, q, f1, f2);
        }
      }
  }
}
