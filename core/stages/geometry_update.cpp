#include "core/integration/integration_state.h"
#include "core/stages/geometry_update.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/timers.h"
#include "core/threads/team_threads.h"
#include "core/mesh/element_types.h"
#include "core/mesh/face_adjacency.h"
#include "core/mesh/faces.h"
#include "core/mesh/model_counts.h"
#include "core/mesh/shape_functions.h"
#include "core/mesh/tensor_math.h"
#include "core/stages/surface_rebuild.h"
#include "core/records/run_settings.h"

GeometryRunState geometry_run_state;

namespace {

constexpr int kFormingAnalysis = 901;

void start_timer(int id) {
  if (timer_slot(id) != nullptr) timer_start(id);
}
void stop_timer(int id) {
  if (timer_slot(id) != nullptr) timer_stop(id);
}

inline const double* coord(int node) { return pool_r + ip_node_coord + 3 * std::int64_t{node - 1}; }

bool third_step() { return run_settings.step_counter % 3 == 0; }

bool velocity_bounds_needed() {
  return model_counts.legacy_contact_count > 0 || geometry_run_state.particle_domains != 0 ||
         geometry_run_state.sph_face_contact != 0;
}

// `held`: the node each node stands at (a copy of a split group held as one
// node reads its group's node), nullptr while no group is held.
void face_velocity_bounds(int f, const double* centre, const int* held) {
  const auto at = [held](int node) { return held != nullptr ? held[node - 1] : node; };
  const std::int32_t* rec = pool_i + ip_face_1 + 6 * std::int64_t{f - 1};
  float* velo = pool_s + ip_face_velo + 6 * std::int64_t{f - 1};
  if (pool_i[ip_face_static + f - 1] == 2) {
    for (int i = 0; i < 6; ++i) velo[i] = 0.0f;
    pool_r[ip_face_vmax + f - 1] = 0.0;
    return;
  }
  const double big = static_cast<double>(1e20f);
  double lo[3] = {big, big, big}, hi[3] = {-big, -big, -big};
  for (int i = 0; i < 4; ++i) {
    if (rec[i] == 0) continue;
    const double* v = pool_r + ip_node_velo + 3 * std::int64_t{at(rec[i]) - 1};
    for (int d = 0; d < 3; ++d) {
      lo[d] = std::min(lo[d], v[d]);
      hi[d] = std::max(hi[d], v[d]);
    }
  }
  for (int d = 0; d < 3; ++d) {
    velo[d] = static_cast<float>(lo[d]);
    velo[3 + d] = static_cast<float>(hi[d]);
  }
  const double* n = pool_r + ip_face_norm + 3 * std::int64_t{f - 1};
  const double plane = dot_product(n, centre);
  int nodes[kMaxFaceNodes];
  face_nodes(f, nodes);
  double speed2 = 0.0, distance = 0.0;
  for (const int node : nodes) {
    if (node == 0) continue;
    const double* v = pool_r + ip_node_velo + 3 * std::int64_t{at(node) - 1};
    speed2 = std::max(speed2, dot_product(v, v));
    distance = std::max(distance, std::fabs(dot_product(n, coord(at(node))) - plane));
  }
  pool_r[ip_face_vmax + f - 1] = std::sqrt(speed2);
  pool_r[ip_face_padding + f - 1] = 1.3 * distance;
}

// Size of every element of one family.
struct Family {
  int type;
  double factor;
};
constexpr Family kFamilies[8] = {{ELEMENT_TETL, 2.7},
                                 {ELEMENT_HEXL, 0.98},
                                 {ELEMENT_TETQ, 2.25},
                                 {ELEMENT_HEXQ, 0.8},
                                 {ELEMENT_TETC, 1.6},
                                 {ELEMENT_PRIL, 1.0},
                                 {ELEMENT_PRIQ, 0.8},
                                 {ELEMENT_PRIC, 0.61}};

const PerTypeArray kSizeSf{{&ip_tetl_size_sf, &ip_hexl_size_sf, &ip_tetq_size_sf, &ip_hexq_size_sf, &ip_tetc_size_sf,
                            &ip_hexc_size_sf, &ip_pril_size_sf, &ip_priq_size_sf, &ip_pric_size_sf},
                           {named_slot::ip_tetl_size_sf, named_slot::ip_hexl_size_sf, named_slot::ip_tetq_size_sf,
                            named_slot::ip_hexq_size_sf, named_slot::ip_tetc_size_sf, named_slot::ip_hexc_size_sf,
                            named_slot::ip_pril_size_sf, named_slot::ip_priq_size_sf, named_slot::ip_pric_size_sf}};

// Faces from which a face loop runs on a team.
constexpr std::int64_t kParallelFaces = 512;

// Faces per block of the face geometry (a block's scratch is a few KB).
constexpr int kFaceGeometryBlock = 64;

bool face_threads_pay(std::int64_t faces) { return faces >= kParallelFaces && team_threads() > 1; }

void element_size_family(const Family& family) {
  const int type = family.type;
  const int count = model_counts.element_type_counts[type - 1];
  if (count == 0 || element_arrays::esize.empty(POOL_R, type) || element_arrays::volume.empty(POOL_R, type) ||
      element_arrays::face.empty(POOL_I, type))
    return;
  const int points = kTypePoints[type - 1];
  const int faces = kTypeFaces[type - 1];
  const int sf_length = solid_family(type) == 1 ? 4 : (solid_family(type) == 2 ? 3 : 2);
  const bool has_sf = !kSizeSf.empty(POOL_R, type);
  const double* volume = pool_r + element_arrays::volume.base(type);
  const std::int32_t* face = pool_i + element_arrays::face.base(type);
  double* esize = pool_r + element_arrays::esize.base(type);
  const int family_code = solid_family(type);
  QUENTAR_FOR_NOWAIT
  for (int e = 0; e < count; ++e) {
    double dir[3] = {0.0, 0.0, 0.0}, last = 1.0;
    if (has_sf) {
      const double* sf = pool_r + kSizeSf.base(type) + std::int64_t{e} * sf_length;
      for (int i = 0; i < sf_length - 1; ++i) dir[i] = sf[i];
      // An unset factor (0) counts as 1.
      last = sf[sf_length - 1] != 0.0 ? sf[sf_length - 1] : 1.0;
    }
    // The scale of each axis once per element: sqrt(1) = 1 for an unset
    // factor, and a division by a scale of 1 leaves the value as it is, so
    // an element whose scales are all 1 skips both.
    double scale[3];
    for (int i = 0; i < 3; ++i) scale[i] = dir[i] == 0.0 ? last : std::sqrt(dir[i] + 1.0) * last;
    const bool unit = scale[0] == 1.0 && scale[1] == 1.0 && scale[2] == 1.0;
    double v = 0.0;
    for (int k = 0; k < points; ++k) v += volume[std::int64_t{e} * points + k];
    double m = 0.0;
    for (int j = 1; j <= faces; ++j) {
      int axis = 0;
      double w = 1.0;
      if (family_code == 1) {
        axis = (j - 1) / 2;
      } else if (family_code == 2) {
        axis = j <= 3 ? 0 : 1;
        if (j <= 3) w = 0.6;
      }
      const int f = face[std::int64_t{e} * faces + (j - 1)];
      if (f <= 0) continue;
      const double weighted = w * pool_r[ip_face_area + f - 1];
      m = std::max(m, unit ? weighted : weighted / scale[axis]);
    }
    if (m > 0.0) esize[e] = family.factor * v / m;
  }
}

// Integration rules of the face types.
struct FacePoint {
  double a, b;
  double q;
};

constexpr double kTriA1 = 0.108104, kTriB1 = 0.445948, kTriA2 = 0.816848, kTriB2 = 0.091576;
constexpr double kTriQ1 = 0.5 * 0.2233815, kTriQ2 = 0.5 * 0.1099517;
const FacePoint kTri1[1] = {{1.0 / 3.0, 1.0 / 3.0, 0.5}};
const FacePoint kTri6[6] = {{kTriA1, kTriB1, kTriQ1}, {kTriB1, kTriA1, kTriQ1}, {kTriB1, kTriB1, kTriQ1},
                            {kTriA2, kTriB2, kTriQ2}, {kTriB2, kTriA2, kTriQ2}, {kTriB2, kTriB2, kTriQ2}};
const double kG2 = static_cast<double>(0.57735f);
const FacePoint kQuad4[4] = {{-kG2, -kG2, 1.0}, {kG2, -kG2, 1.0}, {kG2, kG2, 1.0}, {-kG2, kG2, 1.0}};
const double kG3 = static_cast<double>(0.7746f);
const double kW3c = static_cast<double>(0.30864f), kW3e = static_cast<double>(0.49383f),
             kW3m = static_cast<double>(0.79012f);
const FacePoint kQuad9[9] = {{-kG3, -kG3, kW3c}, {0.0, -kG3, kW3e}, {kG3, -kG3, kW3c},
                             {-kG3, 0.0, kW3e},  {0.0, 0.0, kW3m},  {kG3, 0.0, kW3e},
                             {-kG3, kG3, kW3c},  {0.0, kG3, kW3e},  {kG3, kG3, kW3c}};

// Room of one face's normal terms: per integration point the unit normal
// and the share of each face node.
constexpr int kFacePointsMax = 9;
constexpr int kFaceTermStride = kFacePointsMax * (3 + kMaxFaceNodes);

// The terms of face f that the node normals and areas add up (its own data
// only, so faces run on a team): per point n[3] then the node shares. Returns
// the number of points (0: no terms).
int face_normal_terms(int f, int orientation, double* terms, const int* held) {
  const int type = pool_i[ip_face_1 + 6 * std::int64_t{f - 1} + 4];
  const int count = face_type_node_count(type);
  if (count == 0) return 0;
  int nodes[kMaxFaceNodes];
  face_nodes(f, nodes);
  const bool triangle = type % 2 == 1;
  const FacePoint* rule = nullptr;
  int points = 0;
  switch (type) {
    case 1:
      rule = kTri1;
      points = 1;
      break;
    case 2:
      rule = kQuad4;
      points = 4;
      break;
    case 3:
    case 5:
      rule = kTri6;
      points = 6;
      break;
    default:
      rule = kQuad9;
      points = 9;
      break;
  }
  double values[kMaxFaceNodes], derivs[2 * kQuadDerivLead], weights[kMaxFaceNodes];
  for (int p = 0; p < points; ++p) {
    double point[3] = {rule[p].a, rule[p].b, 0.0};
    const double* d1 = derivs;
    const double* d2 = derivs + (triangle ? kTriDerivLead : kQuadDerivLead);
    if (triangle) {
      face_shape_and_derivs_tri(values, derivs, point, type);
      point[2] = 1.0 - point[0] - point[1];
      face_shape_values_tri_nonneg(weights, point, type);
    } else {
      face_shape_and_derivs_quad(values, derivs, point, type);
      face_shape_values_quad_nonneg(weights, point, type);
    }
    double t1[3] = {0.0, 0.0, 0.0}, t2[3] = {0.0, 0.0, 0.0};
    for (int k = 0; k < count; ++k) {
      if (nodes[k] == 0) continue;
      const double* x = coord(held != nullptr ? held[nodes[k] - 1] : nodes[k]);
      for (int d = 0; d < 3; ++d) {
        t1[d] += d1[k] * x[d];
        t2[d] += d2[k] * x[d];
      }
    }
    double* n = terms + p * (3 + kMaxFaceNodes);
    cross_product(t1, t2, n);
    if (orientation == -1)
      for (int d = 0; d < 3; ++d) n[d] = -n[d];
    double length = 0.0;
    normalize_vector(n, length);
    const double w = length * rule[p].q;
    for (int k = 0; k < count; ++k) n[3 + k] = nodes[k] == 0 ? 0.0 : weights[k] * w;
  }
  return points;
}

// Adds the terms of face f to the areas and normal sums of its nodes
// lo .. hi - 1.
void add_face_normal_terms(int f, int points, const double* terms, int lo, int hi) {
  const int type = pool_i[ip_face_1 + 6 * std::int64_t{f - 1} + 4];
  const int count = face_type_node_count(type);
  int nodes[kMaxFaceNodes];
  face_nodes(f, nodes);
  bool mine = false;
  for (int k = 0; k < count; ++k) mine = mine || (nodes[k] >= lo && nodes[k] < hi);
  if (!mine) return;
  for (int p = 0; p < points; ++p) {
    const double* n = terms + p * (3 + kMaxFaceNodes);
    for (int k = 0; k < count; ++k) {
      if (nodes[k] < lo || nodes[k] >= hi) continue;
      const double share = n[3 + k];
      pool_r[ip_node_area + nodes[k] - 1] += share;
      double* sum = pool_r + ip_node_norm + 3 * std::int64_t{nodes[k] - 1};
      for (int d = 0; d < 3; ++d) sum[d] += share * n[d];
    }
  }
}

// Faces whose normal terms are held at once: the terms of a face take up to
// kFaceTermStride values, so the faces go through the stage in blocks of this
// many, keeping the scratch small (a block still gives every thread of a team
// plenty of faces).
constexpr std::int64_t kNormalFaceBlock = 4096;

// Grow-only scratch of the node-normal stage: the faces that add normals
// and the terms of one block of them.
struct NormalScratch {
  std::vector<std::int32_t> faces;
  std::vector<std::int32_t> points;
  std::vector<double> terms;
};
NormalScratch normal_scratch;

}  // namespace

void reset_geometry_run_state() { geometry_run_state = GeometryRunState{}; }

void compute_face_geometry() {
  const bool bounds = velocity_bounds_needed();
  const int faces = model_counts.face_count;
  // The element sizes read the areas; a model whose loop reads no other
  // face geometry keeps only them.
  const bool areas_only = geometry_run_state.surface_unread != 0;
  // Copies of split groups held as one node stand at their group's node.
  const int* held = split_held_nodes();
  const auto coord = [held](int node) { return ::coord(held != nullptr ? held[node - 1] : node); };
  // The faces in blocks: the centres and edge vectors face by face, then
  // the sizes, unit normals and areas of the block's moving faces as loops
  // over them with one array entry per face (their square roots and
  // divisions vectorise), by the same operations as dot_product,
  // cross_product and normalize_vector. Every face writes only its own data.
  constexpr int kBlock = kFaceGeometryBlock;
  const int blocks = (faces + kBlock - 1) / kBlock;
  QUENTAR_STAGE_REGION(face_threads_pay(faces))
  {
  QUENTAR_FOR
  for (int b = 0; b < blocks; ++b) {
    const int first = b * kBlock + 1, last = std::min(faces, (b + 1) * kBlock);
    int list[kBlock];
    double d1[3][kBlock], d2[3][kBlock];
    int m = 0;
    for (int f = first; f <= last; ++f) {
      const int fixed = pool_i[ip_face_static + f - 1];
      if (fixed == 2) continue;
      const std::int32_t* rec = pool_i + ip_face_1 + 6 * std::int64_t{f - 1};
      double* centre = pool_r + ip_face_center + 3 * std::int64_t{f - 1};
      const double* x1 = coord(rec[0]);
      const double* x2 = coord(rec[1]);
      const double* x3 = coord(rec[2]);
      double e1[3], e2[3];
      if (rec[3] != 0) {
        const double* x4 = coord(rec[3]);
        for (int d = 0; d < 3; ++d) {
          if (!areas_only) centre[d] = 0.25 * (x1[d] + x2[d] + x3[d] + x4[d]);
          e1[d] = x3[d] - x1[d];
          e2[d] = x4[d] - x2[d];
        }
      } else {
        for (int d = 0; d < 3; ++d) {
          if (!areas_only) centre[d] = 0.3333333333333333 * (x1[d] + x2[d] + x3[d]);
          e1[d] = x3[d] - x1[d];
          e2[d] = x3[d] - x2[d];
        }
      }
      if (fixed == 1) continue;
      list[m] = f;
      for (int d = 0; d < 3; ++d) {
        d1[d][m] = e1[d];
        d2[d][m] = e2[d];
      }
      ++m;
    }
    double size[kBlock], length[kBlock], n[3][kBlock];
    for (int l = 0; l < m; ++l) {
      const double a = d1[0][l] * d1[0][l] + d1[1][l] * d1[1][l] + d1[2][l] * d1[2][l];
      const double c = d2[0][l] * d2[0][l] + d2[1][l] * d2[1][l] + d2[2][l] * d2[2][l];
      size[l] = std::sqrt(std::max(a, c));
      const double x = d1[1][l] * d2[2][l] - d1[2][l] * d2[1][l];
      const double y = d1[2][l] * d2[0][l] - d1[0][l] * d2[2][l];
      const double z = d1[0][l] * d2[1][l] - d1[1][l] * d2[0][l];
      const double len = std::sqrt(x * x + y * y + z * z);
      const double ux = x / len, uy = y / len, uz = z / len;
      const bool unit = len != 0.0;
      length[l] = len;
      n[0][l] = unit ? ux : x;
      n[1][l] = unit ? uy : y;
      n[2][l] = unit ? uz : z;
    }
    for (int l = 0; l < m; ++l) {
      const int f = list[l];
      if (!areas_only) pool_r[ip_face_size + f - 1] = size[l];
      pool_r[ip_face_area + f - 1] = 0.5 * length[l];
      const int ext = areas_only ? 0 : pool_i[ip_face_ext + f - 1];
      if (ext == 1 || ext == -1) {
        double* out = pool_r + ip_face_norm + 3 * std::int64_t{f - 1};
        for (int d = 0; d < 3; ++d) out[d] = ext * n[d][l];
      }
    }
  }
  if (bounds) {
    QUENTAR_FOR_NOWAIT
    for (int f = 1; f <= faces; ++f) {
      if (pool_i[ip_face_ext + f - 1] == 0) continue;
      face_velocity_bounds(f, pool_r + ip_face_center + 3 * std::int64_t{f - 1}, held);
    }
  }
  }
}

void update_face_geometry() {
  const GeometryRunState& s = geometry_run_state;
  if (s.fixed_structure != 0 && s.time != 0.0) return;
  const bool due = s.surface_rebuild_state != 0 || third_step() || model_counts.legacy_contact_count > 0 ||
                   s.time == 0.0 || s.powder_burn != 0;
  if (!due) return;
  start_timer(kGeometryTimer);
  compute_face_geometry();
  stop_timer(kGeometryTimer);
}

void compute_element_sizes() {
  std::int64_t elements = 0;
  for (const Family& family : kFamilies) elements += std::max(0, model_counts.element_type_counts[family.type - 1]);
  // One region over every family; each element writes only its own size
  // (a few dozen operations: a team from as many elements as faces).
  QUENTAR_STAGE_REGION(face_threads_pay(elements))
  for (const Family& family : kFamilies) element_size_family(family);
}

void update_element_sizes() {
  start_timer(kTimeStepTimer);
  if (run_settings.analysis_type == kFormingAnalysis && !third_step() && geometry_run_state.time != 0.0) return;
  compute_element_sizes();
}

void compute_node_normals() {
  const int nodes = model_counts.node_count;
  const bool has_static = !named_array_empty(POOL_I, named_slot::ip_node_static);
  const bool has_free = !named_array_empty(POOL_I, named_slot::ip_node_free);
  const bool has_radius = !named_array_empty(POOL_R, named_slot::ip_node_rad);
  const bool face_static = !named_array_empty(POOL_I, named_slot::ip_face_static);
  const bool symmetry = any_symmetry_plane() && !named_array_empty(POOL_I, named_slot::ip_symm_plane_node);
  // Copies of split groups held as one node stand at their group's node.
  const int* held = split_held_nodes();
  // The faces that add normals, in face order.
  NormalScratch& scratch = normal_scratch;
  scratch.faces.clear();
  for (int f = 1; f <= model_counts.face_count; ++f) {
    if (face_static && pool_i[ip_face_static + f - 1] != 0) continue;
    if (pool_i[ip_face_ext + f - 1] == 0) continue;
    scratch.faces.push_back(f);
  }
  const std::int64_t listed = static_cast<std::int64_t>(scratch.faces.size());
  const std::size_t block = static_cast<std::size_t>(std::min(listed, kNormalFaceBlock));
  if (scratch.points.size() < block) scratch.points.resize(block);
  if (scratch.terms.size() < block * kFaceTermStride) scratch.terms.resize(block * kFaceTermStride);
  const std::int32_t* face_list = scratch.faces.data();
  std::int32_t* points = scratch.points.data();
  double* terms = scratch.terms.data();

  // Node and face loops share one team: the terms of every face on the
  // team, then their sums, each thread over its own range of nodes in face
  // order (the serial order of every sum), then the normalisation per node.
  QUENTAR_STAGE_REGION(face_threads_pay(listed) || node_stage_threads_pay(nodes))
  {
    QUENTAR_FOR_NOWAIT
    for (int n = 1; n <= nodes; ++n) {
      if (!has_static || pool_i[ip_node_static + n - 1] == 0) {
        double* v = pool_r + ip_node_norm + 3 * std::int64_t{n - 1};
        v[0] = v[1] = v[2] = 0.0;
        pool_r[ip_node_area + n - 1] = 0.0;
      }
      if (has_free && has_radius && pool_i[ip_node_free + n - 1] == 1) {
        const double r = pool_r[ip_node_rad + 3 * std::int64_t{n - 1}];
        pool_r[ip_node_area + n - 1] = 3.1416 * r * r;
      }
    }
    // Block by block: the terms of the block's faces on the team, then
    // their sums on one thread (the barrier after the sums keeps the next
    // block's terms from overwriting them).
    for (std::int64_t start = 0; start < listed; start += kNormalFaceBlock) {
      const std::int64_t end = std::min(listed, start + kNormalFaceBlock);
      QUENTAR_FOR
      for (std::int64_t i = start; i < end; ++i) {
        const int f = face_list[i];
        points[i - start] = face_normal_terms(f, pool_i[ip_face_ext + f - 1], terms + (i - start) * kFaceTermStride, held);
      }
      // Every thread adds the terms of all faces of the block, in face
      // order, to its own range of nodes: each node's sum in the serial order.
      int lo = 1, hi = nodes + 1;
#if defined(_OPENMP)
      const std::int64_t team = omp_get_num_threads(), self = omp_get_thread_num();
      lo = 1 + static_cast<int>(nodes * self / team);
      hi = 1 + static_cast<int>(nodes * (self + 1) / team);
#endif
      for (std::int64_t i = start; i < end; ++i)
        add_face_normal_terms(face_list[i], points[i - start], terms + (i - start) * kFaceTermStride, lo, hi);
      QUENTAR_BARRIER
    }
    QUENTAR_FOR
    for (int n = 0; n < nodes; ++n) {
      double length = 0.0;
      normalize_vector(pool_r + ip_node_norm + 3 * std::int64_t{n}, length);
    }
    if (symmetry) {
      QUENTAR_FOR_NOWAIT
      for (int n = 1; n <= nodes; ++n) {
        const int p = pool_i[ip_symm_plane_node + n - 1];
        if (p < 1 || p > 3) continue;
        double* v = pool_r + ip_node_norm + 3 * std::int64_t{n - 1};
        const double* dir = pool_r + ip_symm_plane_dir + 3 * std::int64_t{p - 1};
        const double d = dot_product(v, dir);
        if (std::fabs(d) >= 0.98) continue;
        for (int k = 0; k < 3; ++k) v[k] -= d * dir[k];
        double length = 0.0;
        normalize_vector(v, length);
      }
    }
  }
}

void update_node_normals() {
  const GeometryRunState& s = geometry_run_state;
  if (s.fixed_structure != 0 && s.time != 0.0) return;
  start_timer(kGeometryTimer);
  start_timer(kNodeNormalsTimer);
  const bool recomputed = s.surface_unread == 0 && (s.surface_rebuild_state != 0 || third_step());
  if (recomputed) compute_node_normals();
  stop_timer(kNodeNormalsTimer);
  stop_timer(kGeometryTimer);
  if (s.node_split_step != nullptr) s.node_split_step(recomputed);
}
