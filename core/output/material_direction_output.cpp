/*
 * Lists the current material directions of solid elements, grouped by material, as unit vectors
 * with offset tables. elements_by_material picks the elements, and both the counting and the
 * filling call go through it, so the groups and their order agree. The caller sizes its arrays
 * from the counts, hence the model must not change between the two calls: an element failing in
 * between would shift the offsets. Each vector is a reference direction carried along by the
 * deformation gradient and averaged over the integration points.
 */
#include "core/output/material_direction_output.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/run_state.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/element_types.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/material_history.h"
#include "core/mesh/model_counts.h"

namespace {

constexpr int kMaterialParameters = 100;
constexpr int kTypeMetal = 3;
constexpr int kTypeForming = 6;
constexpr int kTypeOrthotropic = 9;
constexpr int kTypeMultilayer = 26;
constexpr int kTypeFormingR = 33;
constexpr int kTypeFabric = 44;
// Layer angles are parameters 16 on, so at most 85 layers fit the record.
constexpr int kMaxLayers = kMaterialParameters - 15;
// Integration points averaged per element type.
constexpr int kAveragedPoints[kSolidTypeCount] = {1, 8, 4, 8, 4, 8, 6, 6, 6};

// Material parameter n (from 1) of a material.
double parameter(int material, int n) {
  // Material 2, parameter 15 lies at offset 100 + 14 = 114 from the start of the table.
  return pool_r[ip_mat_parm + std::int64_t{kMaterialParameters} * (material - 1) + (n - 1)];
}

// The directional elements per material, each list in ascending user ID.
std::vector<std::vector<std::int32_t>> elements_by_material() {
  const int materials = std::max(model_counts.material_count, 0);
  // One list more than there are materials, so material numbers from 1 index directly; list 0
  // stays empty.
  std::vector<std::vector<std::int32_t>> lists(static_cast<std::size_t>(materials) + 1);
  std::vector<int> directions(static_cast<std::size_t>(materials) + 1, 0);
  bool any = false;
  for (int m = 1; m <= materials; ++m) {
    directions[m] = material_direction_count(m);
    any = any || directions[m] > 0;
  }
  // Without a directional material the walk over all elements is saved.
  if (!any) return lists;
  for_each_element_id([&](std::int32_t id) {
    int e = 0;
    int type = 0;
    element_u2i(id, e, type);
    // Unknown IDs, elements that are not solids and failed elements get no vectors.
    if (e <= 0 || !is_solid_type(type) || element_fail_flag(e, type) == 1) return;
    const int m = element_mat(e, type);
    if (m >= 1 && m <= materials && directions[m] > 0) lists[m].push_back(id);
  });
  return lists;
}

// Reference direction k of integration point j of an element.
void reference_direction(int e, int type, int j, int material, int code, int k, double* a) {
  if (code == kTypeMultilayer) {
    double base[6];
    get_ip_history_range(e, type, j, 2, 7, base);
    // Layer k turns within the plane of the two stored base vectors by its own angle in radians: 0
    // gives the first vector, pi/2 the second.
    const double theta = parameter(material, 15 + k);
    for (int i = 0; i < 3; ++i) a[i] = std::cos(theta) * base[i] + std::sin(theta) * base[3 + i];
    return;
  }
  const int s = code >= 1 && code <= kMaterialTypeCodes ? material_history_layout.row[code - 1].pos_orientation : 0;
  // No stored orientation gives a zero vector, which normalize leaves at zero, so the output has
  // zeros and its layout is kept.
  if (s <= 0) {
    a[0] = a[1] = a[2] = 0.0;
    return;
  }
  // Three history values per direction, one after another: with s = 5, direction 2 is read from 8
  // to 10.
  get_ip_history_range(e, type, j, s + 3 * (k - 1), s + 3 * (k - 1) + 2, a);
}

void normalize(double* v) {
  const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (length > 0.0)
    for (int i = 0; i < 3; ++i) v[i] /= length;
}

}  // namespace

int material_direction_count(int material) {
  if (material < 1 || material > model_counts.material_count) return 0;
  switch (mat_type(material)) {
    case kTypeMetal:
    case kTypeForming:
    case kTypeOrthotropic:
    case kTypeFormingR: return 3;
    case kTypeMultilayer: {
      const double layers = parameter(material, 15);
      // The layer count is held as a real number. Anything not finite or rounding to less than one
      // layer means no directions, and this test comes before the conversion to an integer.
      if (!std::isfinite(layers) || layers < 0.5) return 0;
      return static_cast<int>(std::min<long>(std::lround(layers), kMaxLayers));
    }
    case kTypeFabric: {
      int d = 0;
      for (int n = 19; n <= 22; ++n)
        if (parameter(material, n) > 0.0) ++d;
      return d;
    }
    default: return 0;
  }
}

void material_directions(std::int32_t& element_count, std::int32_t& vector_count, std::int32_t& group_count,
                         std::int32_t* directions_per_element, std::int32_t* element_offsets,
                         std::int32_t* vector_offsets, std::int32_t* element_list, double* vectors,
                         std::int32_t* material_ids, int pass) {
  // Pass 1 sets just the three counts and touches none of the arrays; other values fill the
  // arrays.
  if (pass != 1) {
    fill_material_directions(group_count, directions_per_element, element_offsets, vector_offsets, element_list,
                             vectors, material_ids);
    return;
  }
  element_count = 0;
  vector_count = 0;
  group_count = 0;
  const std::vector<std::vector<std::int32_t>> lists = elements_by_material();
  for (std::size_t m = 1; m < lists.size(); ++m) {
    if (lists[m].empty()) continue;
    const int d = material_direction_count(static_cast<int>(m));
    ++group_count;
    element_count += static_cast<std::int32_t>(lists[m].size());
    vector_count += static_cast<std::int32_t>(lists[m].size()) * d;
  }
}

void fill_material_directions(std::int32_t& group_count, std::int32_t* directions_per_element,
                              std::int32_t* element_offsets, std::int32_t* vector_offsets,
                              std::int32_t* element_list, double* vectors, std::int32_t* material_ids) {
  group_count = 0;
  // Offsets count from 1 and have one more item than there are groups. Groups of 2 and 3 elements
  // with 3 directions each give element offsets 1, 3, 6 and vector offsets 1, 7, 16.
  element_offsets[0] = 1;
  vector_offsets[0] = 1;
  std::int32_t elements = 0;
  std::int32_t written = 0;
  const bool initial = run_clock.time == 0.0;
  const std::vector<std::vector<std::int32_t>> lists = elements_by_material();
  for (std::size_t m = 1; m < lists.size(); ++m) {
    if (lists[m].empty()) continue;
    const int material = static_cast<int>(m);
    const int d = material_direction_count(material);
    const int code = mat_type(material);
    directions_per_element[group_count] = d;
    material_ids[group_count] = mat_i2u(material);
    ++group_count;
    for (const std::int32_t id : lists[m]) {
      int e = 0;
      int type = 0;
      element_u2i(id, e, type);
      element_list[elements++] = id;
      // No more points are averaged than the element type holds in this model, and at least one
      // is, so the sum has a contribution.
      const int points = std::clamp(std::min(kAveragedPoints[type - 1], model_counts.points_per_element[type - 1]), 1,
                                    kMaxElementPoints);
      for (int k = 1; k <= d; ++k) {
        double sum[3] = {0.0, 0.0, 0.0};
        for (int j = 1; j <= points; ++j) {
          double a[3];
          reference_direction(e, type, j, material, code, k, a);
          double f[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
          // At time zero the initial deformation gradient is used in place of the current one.
          if (initial)
            get_ip_initial_fmat(e, type, j, f);
          else
            get_ip_fmat(e, type, j, f);
          double v[3];
          // F times a, with F stored by columns.
          for (int i = 0; i < 3; ++i) v[i] = f[i] * a[0] + f[i + 3] * a[1] + f[i + 6] * a[2];
          // Normalizing before the sum gives each point the same weight, however strongly it is
          // stretched.
          normalize(v);
          for (int i = 0; i < 3; ++i) sum[i] += v[i];
        }
        // The sum of several unit vectors is longer or shorter than 1, so it is scaled again.
        // Directions that cancel exactly leave a zero vector.
        normalize(sum);
        std::copy(sum, sum + 3, vectors + 3 * std::int64_t{written});
        ++written;
      }
    }
    // group_count has already been raised, so this writes the end of the current group, which is
    // also the start of the next.
    element_offsets[group_count] = 1 + elements;
    vector_offsets[group_count] = 1 + written;
  }
}
