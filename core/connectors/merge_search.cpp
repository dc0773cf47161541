/*
 * Ties slave nodes to master faces, as kinematic ties or as penalty springs. merge_search runs
 * once with mode 1 to count and once with mode 2 to write into tables sized from those counts. For
 * each definition it bins the faces into a FaceGrid, choose_face projects the node onto nearby
 * faces to get a Candidate, and tie_node records it; node-to-face lines skip the grid and go
 * straight to projection. Results are shared through merge_work, merge_setup, search_room and the
 * pools. flag_merged_faces works on the finished tie table and releases one side of ties that
 * point at each other.
 */
#include "core/connectors/merge_search.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/connectors/merge_common.h"
#include "core/connectors/merge_definitions.h"
#include "core/connectors/merge_projection.h"
#include "core/connectors/merge_springs.h"
#include "core/connectors/springs.h"
#include "core/mesh/bucket_grid.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/input/attention.h"
#include "core/input/messages.h"
#include "core/input/report_writers.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/faces.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/model_counts.h"
#include "core/mesh/shape_functions.h"
#include "core/mesh/tensor_math.h"
#include "core/records/entity_selection.h"
#include "core/records/setup_records.h"

// Links, link coordinates and the tied lists are cleared on each merge_search call. The kinematic
// counts are cleared in mode 1 only, so they outlive that pass and can be summed by
// merge_extra_penalty_springs.
MergeWorkLists merge_work;

namespace {

constexpr int kRigidMaterial = 4;
constexpr int kWarnLargeTolerance = 6;
constexpr int kWarnUntiedSlaves = 30;
constexpr double kDefaultAngle = 0.45102681179626236;  // cosine 0.9

// Spring room counted by the last mode 1 pass; mode 2 leaves it unchanged.
MergeSpringRoom search_room;

const double* node_x(int n) { return pool_r + ip_node_coord + 3 * std::int64_t{n - 1}; }
const double* node_normal(int n) { return pool_r + ip_node_norm + 3 * std::int64_t{n - 1}; }
const double* face_normal(int f) { return pool_r + ip_face_norm + 3 * std::int64_t{f - 1}; }
double face_area(int f) { return pool_r[ip_face_area + f - 1]; }

// Node numbers start at 1 but slots at 0. All slots of a node lie together, so the first word of
// slot 0 tells whether the node has a link at all.
std::int32_t* link_slot(int node, int slot) {
  return merge_work.links.data() + (std::int64_t{node - 1} * kMergeLinkSlots + slot) * kMergeLinkWords;
}
// Twelve doubles per node, three for each slot, which leaves room for four slots.
double* link_coords(int node, int slot) { return merge_work.link_coords.data() + std::int64_t{node - 1} * 12 + 3 * slot; }

// The master faces of one definition binned into a bucket grid: every face
// is entered into every cell its box covers. A slave node looks in every
// cell within the largest distance at which it can still take a face, so a
// face is never missed because its box ends in a neighbouring cell.
struct FaceGrid {
  BucketGrid grid;
  const std::int32_t* faces = nullptr;  // the definition's master faces
  int count = 0;
  double reach = 0.0;
  // heads gives each cell's first entry, counted from 1, and the next head ends it. entries holds
  // positions in the definition's face list, also from 1, and seen the last node that visited each
  // position.
  std::vector<std::int32_t> heads, entries, ranges, seen;

  void build(const double* box, const std::int32_t* list, int n, double node_reach) {
    faces = list;
    count = n;
    reach = node_reach;
    std::copy(box, box + 6, grid.box);
    std::vector<std::int32_t> active(static_cast<std::size_t>(model_counts.face_count), 0);
    // The binning takes its active flags by face number over the whole model, while list holds
    // only this definition's faces.
    for (int i = 0; i < n; ++i) active[static_cast<std::size_t>(list[i] - 1)] = 1;
    entries.assign(static_cast<std::size_t>(kBucketEntriesPerItem) * n, 0);
    ranges.assign(6 * static_cast<std::size_t>(n), 0);
    seen.assign(static_cast<std::size_t>(n), 0);
    std::int32_t target = std::max(n, 1);
    for (int attempt = 0; attempt < 200; ++attempt) {
      bucket_grid_dims(target, grid);
      // One more than the number of cells, because the end of the last cell is read from the head
      // after it.
      heads.assign(static_cast<std::size_t>(std::max<std::int64_t>(n, grid.cell_count())) + 1, 0);
      std::int32_t retry = 0;
      double shrink = 1.0;
      bin_boxes_in_grid(pool_i + ip_face_1, pool_i + ip_face_4, pool_i + ip_face_5, active.data(),
                        pool_r + ip_node_coord, pool_r + ip_node_velo, list, n, heads.data(), entries.data(),
                        ranges.data(), grid.counts, grid.box, grid.cell_size, 1, 0.0, retry, shrink);
      if (retry == 0) return;
      // A refused grid is tried again with fewer cells. The cap of 0.99 makes the target fall even
      // when shrink stays 1: 1000 becomes 990, or 500 with shrink 0.5. It never goes below one
      // cell.
      target = std::max<std::int32_t>(1, static_cast<std::int32_t>(std::floor(target * std::min(shrink, 0.99))));
    }
  }

  // Visits the faces of the cells around x once each, in cell order.
  template <typename Visit>
  bool visit_near(int node, const double* x, Visit&& visit) {
    std::int32_t lo[3], hi[3];
    for (int d = 0; d < 3; ++d) {
      lo[d] = grid.cell_index(d, x[d] - reach);
      hi[d] = grid.cell_index(d, x[d] + reach);
    }
    for (std::int32_t k = lo[2]; k <= hi[2]; ++k)
      for (std::int32_t j = lo[1]; j <= hi[1]; ++j)
        for (std::int32_t i = lo[0]; i <= hi[0]; ++i) {
          const std::int64_t c = grid.cell_number(i, j, k);
          for (std::int32_t e = heads[static_cast<std::size_t>(c - 1)]; e < heads[static_cast<std::size_t>(c)]; ++e) {
            const std::int32_t p = entries[static_cast<std::size_t>(e - 1)];
            // A face covers several cells and would come up repeatedly. Stamping it with the node
            // number makes it count once per node, with no clearing between nodes, as seen starts
            // at 0 and nodes at 1.
            if (p < 1 || p > count || seen[static_cast<std::size_t>(p - 1)] == node) continue;
            seen[static_cast<std::size_t>(p - 1)] = node;
            // A visitor that returns true ends the whole scan; false asks for the next face.
            if (visit(faces[p - 1])) return true;
          }
        }
    return false;
  }
};

// Definition parameters used by the search.
struct SearchParams {
  double tolerance;
  double cos_angle;
  int penalty;
  bool automatic;
  int tolerance_mode;  // 1 given, 0 derived, 2 automatic
};

// Without a given tolerance each face has its own, one percent of the root of its area: area 4
// gives 0.02.
double face_tolerance(const SearchParams& p, int f) {
  return p.tolerance_mode == 1 ? p.tolerance : 0.01 * std::sqrt(std::max(face_area(f), 0.0));
}

// Nodes of one split group count as the same node, so a face holding a copy of the slave node is
// treated as its own face.
bool same_node_or_copy(int a, int b) {
  if (a == b) return true;
  return model_counts.split_group_count > 0 && split_master_node(a) == split_master_node(b);
}

// Smallest dot product between the face normal and the normals of the
// external faces around the slave node (1 when there is none).
double facing(int s, int f) {
  double c = 1.0;
  int group[64];
  // Without split groups the node stands for itself. With them the faces around every listed copy
  // count, since each copy may touch only some of the faces.
  const int members = model_counts.split_group_count > 0 ? split_group_nodes(s, group, 64) : (group[0] = s, 1);
  for (int m = 0; m < members; ++m) {
    const int node = group[m];
    for (int i = pool_i[ip_node_face_ptr + node - 1]; i < pool_i[ip_node_face_ptr + node]; ++i) {
      const int g = pool_i[ip_node_face_list + i - 1];
      if (g <= 0 || pool_i[ip_face_ext + g - 1] == 0) continue;
      c = std::min(c, dot_product(face_normal(f), face_normal(g)));
    }
  }
  return c;
}

// The single part of the elements around a node, 0 when there are several.
int single_part(int node) {
  // A node on the border between parts yields 0, which face_shares_part never matches.
  int parts[8];
  const int k = node_face_part_list(node, parts, 8);
  return k == 1 ? parts[0] : 0;
}

bool face_shares_part(int f, int part) {
  if (part == 0) return false;
  int c[4];
  merge_face_corners(f, c);
  for (const int n : c)
    if (n > 0 && single_part(n) == part) return true;
  return false;
}

// One projection result.
struct Candidate {
  int face = 0;
  double local[3] = {};
  double gap = 0.0, outside = 0.0;
  double normal[3] = {};
  bool accepted = false;
};

Candidate project(int s, int f, double tolerance) {
  // The zeros in local and gap matter: the quadrilateral solver takes them as its start, the
  // middle of the face at no offset.
  Candidate r;
  r.face = f;
  int nodes[kMaxFaceNodes];
  face_nodes(f, nodes);
  int tied = 0;
  // The face area is handed over as the squared size, so the solver's length scale is the root of
  // the area. It bounds the offset and sets the convergence limit.
  merge_project_node(pool_r + ip_node_coord, node_x(s), pool_r + ip_node_norm, nodes, face_type(f), r.local, r.gap,
                     r.normal, tied, s, r.outside, tolerance, face_normal(f), face_area(f));
  r.accepted = tied == 1;
  return r;
}

// State of one merge_search pass. Springs found by the search are numbered after the user_springs
// already there, and those beyond spring_capacity are not written.
struct SearchRun {
  int mode;
  std::vector<std::int32_t> rigid_nodes;
  int user_springs = 0;
  bool notice_written = false;
  std::int64_t spring_capacity = 0;
};

// One MergeLink slot of node s with its (xi, eta, gap).
void record_link(int s, int slot, const int* corners, int d, int kind, int e, int etype, int spring, const Candidate& c) {
  std::int32_t* l = link_slot(s, slot);
  // The first corner also marks the slot as taken, so it must not be zero for a recorded link.
  std::copy(corners, corners + 4, l);
  l[4] = d;
  // 1 is a kinematic tie and 2 a spring; flag_merged_faces sets 0 to cancel the link.
  l[5] = kind;
  l[6] = e;
  l[7] = etype;
  l[8] = c.face;
  l[9] = spring;
  double* lc = link_coords(s, slot);
  // These are the projected coordinates as found, not the clamped ones from which tie_node forms
  // its weights.
  lc[0] = c.local[0];
  lc[1] = c.local[1];
  lc[2] = c.gap;
}

// Ties s to the candidate: one routine takes every decision for both modes;
// mode 2 writes what mode 1 counted.
void tie_node(SearchRun& run, int s, const Candidate& c, int d, int penalty, bool automatic, bool from_line) {
  const int mode = run.mode;
  const int f = c.face;
  pool_i[ip_node_merge_face + s - 1] = f;
  int e = 0, etype = 0;
  merge_face_element(f, e, etype);
  double local[3] = {c.local[0], c.local[1], c.local[2]};
  int type = face_type(f);
  int nodes[kMaxFaceNodes];
  face_nodes(f, nodes);
  const bool triangle = type % 2 == 1;
  if (triangle) {
    local[0] = std::clamp(local[0], 0.0, 1.0);
    local[1] = std::clamp(local[1], 0.0, 1.0);
    // The third coordinate is derived after clamping the other two, which keeps the sum at one.
    local[2] = 1.0 - local[0] - local[1];
  } else {
    local[0] = std::clamp(local[0], -1.0, 1.0);
    local[1] = std::clamp(local[1], -1.0, 1.0);
  }
  double values[kMaxFaceNodes] = {}, derivs[2 * kQuadDerivLead] = {};
  // An automatic tie closes the gap by moving the slave node onto the face, in both the current
  // and the initial coordinates. Mode 1 only counts and leaves the node in place. The point is
  // formed with the full face type, before the reduction for rigid faces below.
  if (mode == 2 && automatic) {
    double pt[3] = {local[0], local[1], local[2]};
    if (triangle)
      face_shape_and_derivs_tri(values, derivs, pt, type);
    else
      face_shape_values_quad(values, pt, type);
    double x[3] = {0.0, 0.0, 0.0};
    for (int i = 0; i < face_type_node_count(type); ++i)
      for (int k = 0; k < 3; ++k) x[k] += values[i] * node_x(nodes[i])[k];
    for (int k = 0; k < 3; ++k) {
      pool_r[ip_node_coord + 3 * std::int64_t{s - 1} + k] = x[k];
      pool_r[ip_node_ini_coord + 3 * std::int64_t{s - 1} + k] = x[k];
    }
  }
  // On a rigid element only the corner nodes carry the tie, so the type falls back to the 3-node
  // or 4-node face. Weights, counts and spring sizes after this line all use the reduced type.
  if (e > 0 && element_mat_type(e, etype) == kRigidMaterial) type = triangle ? 1 : 2;
  const int count = face_type_node_count(type);
  double w[kMaxFaceNodes] = {}, shape[kMaxFaceNodes] = {};
  double pt[3] = {local[0], local[1], local[2]};
  if (triangle) {
    face_shape_values_tri_nonneg(w, pt, type);
    face_shape_and_derivs_tri(shape, derivs, pt, type);
  } else {
    face_shape_values_quad_nonneg(w, pt, type);
    face_shape_and_derivs_quad(shape, derivs, pt, type);
  }
  // Divisor for the third stored value, which makes the squared weights add up to one. Weights 0.8
  // and 0.2 give 0.68, hence shares of about 0.94 and 0.06.
  double w2 = 0.0;
  for (int i = 0; i < count; ++i) w2 += w[i] * w[i];

  // A node with merge level 0 gets no link, spring or table entry, but can still be marked as tied
  // below.
  if (pool_i[ip_merge_level + s - 1] != 0) {
    int slot = 0;
    while (slot < kMergeLinkSlots && link_slot(s, slot)[0] != 0) ++slot;
    const bool rigid = run.rigid_nodes[static_cast<std::size_t>(s - 1)] != 0;
    // Mode 1 still counts a flagged node as a kinematic tie, because the flag is looked at in mode
    // 2 only. The spring room this takes is reported by merge_extra_penalty_springs.
    const bool flagged = mode == 2 && !from_line && merge_work.penalty_flags[static_cast<std::size_t>(s - 1)] == 1;
    // A second tie of an already tied node becomes a spring, as do penalty commands, rigid slave
    // nodes and flagged nodes. Only the first plain tie is kinematic.
    const bool as_spring = merge_work.tied[static_cast<std::size_t>(s - 1)] != 0 || penalty == 1 || rigid || flagged;
    int corners[4];
    merge_face_corners(f, corners);
    if (triangle) corners[3] = 0;
    if (as_spring) {
      // A node-to-face line gets its spring even when every slot is taken; the link alone is then
      // left out.
      if (slot < kMergeLinkSlots || from_line) {
        // Counted in both modes, so both passes give a tie the same number: with 10 user springs
        // the third spring found is number 13.
        ++merge_setup.search_spring_count;
        const int spring = run.user_springs + merge_setup.search_spring_count;
        if (mode == 1) {
          const MergeSpringSizes room = face_merge_spring_sizes(type);
          search_room.springs += room.springs;
          search_room.slave_entries += room.slave_entries;
          search_room.master_entries += room.master_entries;
        } else if (spring <= run.spring_capacity) {
          // Set only when the spring is written, so this count stays within the room while
          // search_spring_count runs on.
          spring_state.merge_spring_count = merge_setup.search_spring_count;
          add_face_merge_spring(spring, s, nodes, w, shape, type, d);
        }
        if (slot < kMergeLinkSlots) record_link(s, slot, corners, d, 2, e, etype, spring, c);
      }
    } else if (slot < kMergeLinkSlots) {
      // A kinematic tie always takes slot 1 (the node had none before).
      record_link(s, 0, corners, d, 1, e, etype, 0, c);
      // Two words per node. Mode 1 leaves the number of master nodes in the first word; mode 2
      // reads that word as a start position counted from 1, so the counts must be summed into
      // starts between the passes.
      std::int32_t* jcon1 = pool_i + ip_jcon1 + 2 * std::int64_t{s - 1};
      if (mode == 1) {
        jcon1[0] = count;
        jcon1[1] = pool_i[ip_merge_level + s - 1];
        ++merge_work.kinematic_ties[static_cast<std::size_t>(s - 1)];
        merge_work.kinematic_nodes[static_cast<std::size_t>(s - 1)] += count;
      } else {
        // Entries run from the node's start to the next node's start: a
        // table shorter than the tie is never written past.
        const int first = jcon1[0], end = jcon1[2];
        if (end - first >= count) {
          for (int i = 0; i < count; ++i) {
            pool_i[ip_jcon2 + first - 1 + i] = nodes[i];
            double* sc = pool_r + ip_scon2 + 3 * std::int64_t{first - 1 + i};
            sc[0] = w[i];
            sc[1] = shape[i];
            sc[2] = w2 > 0.0 ? w[i] * w[i] / w2 : 0.0;
          }
          jcon1[1] = pool_i[ip_merge_level + s - 1];
        }
      }
    }
  }
  // Penalty ties leave the node unmarked, so a later definition can still give it a kinematic tie.
  if (penalty != 1) {
    merge_work.tied[static_cast<std::size_t>(s - 1)] = 1;
    merge_work.tie_definition[static_cast<std::size_t>(s - 1)] = d;
  }
}

// The candidate a slave node takes among the faces of its cell.
bool choose_face(FaceGrid& grid, int s, const SearchParams& p, int d, Candidate& taken) {
  bool have = false;
  bool fallback = false, fallback_same_part = false;
  const int s_part = p.automatic ? single_part(s) : 0;
  int fnodes[kMaxFaceNodes];
  // The visitor filters from cheap to costly: own faces, position and facing first, the iterative
  // projection last.
  grid.visit_near(s, node_x(s), [&](int f) {
    face_nodes(f, fnodes);
    bool own = false;
    for (int i = 0; i < face_type_node_count(face_type(f)); ++i)
      if (fnodes[i] > 0 && same_node_or_copy(s, fnodes[i])) own = true;
    if (own) return false;
    if (p.automatic) {
      double v[3];
      const double* center = pool_r + ip_face_center + 3 * std::int64_t{f - 1};
      for (int c = 0; c < 3; ++c) v[c] = node_x(s)[c] - center[c];
      double len = 0.0;
      normalize_vector(v, len);
      // v runs from the face centre to the node. A product below -0.2 means the node's normal
      // points back at the face across open space, and an automatic tie passes it over.
      if (dot_product(v, node_normal(s)) < -0.2) return false;
    }
    const double tol = face_tolerance(p, f);
    // The surfaces must oppose each other: with cosine 0.9 some face around the node needs a
    // product of -0.9 or less. A node without external faces has the value 1 and is refused here.
    if (facing(s, f) > -p.cos_angle) return false;
    const Candidate c = project(s, f, tol);
    const bool split = model_counts.split_group_count > 0 && split_group_of_node(s) > 0;
    if (c.accepted && split) {
      // For a node of a split group the scan goes on past the first accepted face, comparing how
      // far each projection lies outside its face.
      if (!have || c.outside < taken.outside) taken = c;
      have = true;
      fallback = false;
      return false;
    }
    if (p.automatic && !c.accepted) {
      const double reach = std::fabs(c.gap) + c.outside;
      // An automatic definition may keep a near miss while no face is accepted. With tolerance
      // 0.02, a gap of 0.03 and 0.02 outside make 0.05, which is below the limit of 0.06. Failed
      // projections and normals that do not oppose clearly are dropped.
      if (c.gap == kProjectionFailed || dot_product(c.normal, node_normal(s)) >= -0.4 || reach >= 3.0 * tol) return false;
      const bool same = s_part != 0 && face_shares_part(f, s_part);
      // An accepted face is never given up for a near miss.
      if (have && !fallback) return false;
      // Once the near miss held shares the node's part, only a closer one that also shares it can
      // take its place.
      if (have && fallback_same_part &&
          (!same || reach >= std::fabs(taken.gap) + taken.outside))
        return false;
      taken = c;
      have = true;
      fallback = true;
      fallback_same_part = same;
      return false;
    }
    if (c.accepted && !split) {
      taken = c;
      have = true;
      fallback = false;
      return true;  // the first accepted face ends the scan
    }
    return false;
  });
  (void)d;
  return have;
}

// Warns when a given tolerance exceeds the root of some face's area, for example tolerance 3 on a
// face of area 4. Mode 1 alone reports, so the second pass does not repeat it; the heading appears
// once per pass, the value once per definition.
void large_tolerance_notice(SearchRun& run, const SearchParams& p, int d, bool& given, const std::int32_t* faces,
                            int count) {
  if (run.mode != 1 || p.automatic || p.tolerance_mode != 1 || given) return;
  for (int i = 0; i < count; ++i)
    if (p.tolerance > std::sqrt(std::max(face_area(faces[i]), 0.0))) {
      if (!run.notice_written) att_int("Large tolerance in *MERGE command", 0, 60, 0);
      run.notice_written = true;
      att_real("  tolerance: ", p.tolerance, 13, 12);
      raise_warning_flag(kWarnLargeTolerance);
      given = true;
      (void)d;
      return;
    }
}

}  // namespace

// Both modes walk the definitions in the same order and take decisions through the same routines,
// because mode 2 relies on the counts and spring numbers of mode 1. Nothing happens once an error
// is recorded.
void merge_search(int mode) {
  if (message_error_state() != 0) return;
  const int n = model_counts.node_count;
  SearchRun run;
  run.mode = mode;
  run.user_springs = spring_state.spring_count;
  run.spring_capacity =
      named_array_empty(POOL_R, named_slot::ip_spring_data)
          ? 0
          : (pool_slots[POOL_R][named_slot::ip_spring_data + 1].first - pool_slots[POOL_R][named_slot::ip_spring_data].first) / 20;
  // Restarts in either mode, so that the second pass numbers its springs like the first.
  merge_setup.search_spring_count = 0;
  merge_work.links.assign(static_cast<std::size_t>(n) * kMergeLinkSlots * kMergeLinkWords, 0);
  merge_work.link_coords.assign(static_cast<std::size_t>(n) * 12, 0.0);
  merge_work.tied.assign(static_cast<std::size_t>(n), 0);
  merge_work.tie_definition.assign(static_cast<std::size_t>(n), 0);
  if (mode == 1) {
    merge_work.kinematic_ties.assign(static_cast<std::size_t>(n), 0);
    merge_work.kinematic_nodes.assign(static_cast<std::size_t>(n), 0);
    search_room = MergeSpringRoom{};
  } else {
    spring_state.merge_spring_count = 0;
  }
  // Flags of the right length are kept, as they carry decisions into this pass; a list of any
  // other length is replaced by zeros.
  if (merge_work.penalty_flags.size() != static_cast<std::size_t>(n)) merge_work.penalty_flags.assign(static_cast<std::size_t>(n), 0);
  run.rigid_nodes.assign(static_cast<std::size_t>(n), 0);
  for (int part = 1; part <= model_counts.part_count; ++part)
    if (part_mat_type(part) == kRigidMaterial) mark_part_nodes(part_i2u(part), run.rigid_nodes.data());
  std::vector<std::int32_t> untied;

  for (int d = 1; d <= merge_setup.definition_count; ++d) {
    SearchParams p{};
    if (d <= merge_setup.command_count) {
      const MergeCommand c = merge_command(d);
      p.tolerance = c.tolerance;
      // The angle is given in degrees, and 0 selects the default: 60 degrees gives a cosine of
      // 0.5.
      p.cos_angle = std::cos(c.angle != 0.0 ? c.angle * 0.017453 : kDefaultAngle);
      p.penalty = c.penalty;
      p.automatic = false;
    } else {
      // Definitions after the commands are automatic. The negative tolerance selects mode 2 below,
      // in which each face derives its own.
      p.tolerance = -1.0;
      p.cos_angle = std::cos(kDefaultAngle);
      p.penalty = 0;
      p.automatic = true;
    }
    p.tolerance_mode = p.tolerance > 0.0 ? 1 : (p.tolerance < 0.0 ? 2 : 0);
    // Each pointer table holds positions counted from 1, and a definition ends where the next
    // begins, so entry d must exist for the last definition as well.
    const int s_first = pool_i[ip_merge_ptr_sn + d - 1], s_end = pool_i[ip_merge_ptr_sn + d];
    const int f_first = pool_i[ip_merge_ptr_mf + d - 1], f_end = pool_i[ip_merge_ptr_mf + d];
    const int m_first = pool_i[ip_merge_ptr_mn + d - 1], m_end = pool_i[ip_merge_ptr_mn + d];
    if (f_end <= f_first || s_end <= s_first) continue;
    const std::int32_t* faces = pool_i + ip_merge_mface + f_first - 1;
    const int face_count = f_end - f_first;
    bool notice = false;
    large_tolerance_notice(run, p, d, notice, faces, face_count);

    double box[6];
    const std::int32_t all_nodes[1] = {-10};
    node_list_bounding_box(pool_r + ip_node_coord, pool_i + ip_merge_mnode + m_first - 1, all_nodes, m_end - m_first, box);
    // A node is taken up to the tolerance (three for a fallback) away.
    double widest = 0.0;
    // The grid looks this far around a node, so it must cover the largest distance any face of the
    // definition accepts, including near misses at three tolerances.
    for (int i = 0; i < face_count; ++i)
      widest = std::max(widest, (p.automatic ? 3.0 : 1.0) * face_tolerance(p, faces[i]));
    double edge = 0.0;
    for (int c = 0; c < 3; ++c) edge = std::max(edge, box[c + 3] - box[c]);
    for (int c = 0; c < 3; ++c) {
      // Gives a flat master surface some thickness: a 10 by 10 sheet at z = 0 gets a box from
      // -0.01 to 0.01 in z.
      box[c] -= 0.001 * edge;
      box[c + 3] += 0.001 * edge;
    }
    FaceGrid grid;
    grid.build(box, faces, face_count, widest);

    for (int k = s_first; k < s_end; ++k) {
      const int s = pool_i[ip_merge_snode + k - 1];
      if (s <= 0 || s > n) continue;
      Candidate taken;
      if (!choose_face(grid, s, p, d, taken)) {
        // Only provisional, since another definition or line may still tie the node; linked nodes
        // are taken out again at the end.
        if (mode == 2 && pool_i[ip_merge_level + s - 1] != 0 && merge_work.tied[static_cast<std::size_t>(s - 1)] == 0)
          untied.push_back(s);
        continue;
      }
      tie_node(run, s, taken, d, p.penalty, p.automatic, false);
    }
  }

  // The node-to-face lines.
  const int line_definition = merge_setup.definition_count + 1;
  for (int k = 1; k <= merge_setup.node_to_face_count; ++k) {
    int s = 0, f = 0;
    merge_node_to_face_line(k, s, f);
    if (s <= 0 || f <= 0) continue;
    // A line names its face outright, so the facing and own-face tests are skipped; it must still
    // project within one percent of the root of the area.
    const Candidate c = project(s, f, 0.01 * std::sqrt(std::max(face_area(f), 0.0)));
    if (!c.accepted) {
      // A node that does not project onto its face is listed with the
      // untied slave nodes.
      if (mode == 2 && merge_work.tied[static_cast<std::size_t>(s - 1)] == 0) untied.push_back(s);
      continue;
    }
    tie_node(run, s, c, line_definition, 0, false, true);
    // Replaces the definition number set by tie_node with the line number; the link itself keeps
    // line_definition.
    merge_work.tie_definition[static_cast<std::size_t>(s - 1)] = k;
  }

  if (run.notice_written) att_blank_line();
  if (mode == 2) {
    // A node left without tie and link loses its merge level. The stride 40 must equal
    // kMergeLinkSlots times kMergeLinkWords, here and in the filter below.
    for (int s = 1; s <= n; ++s)
      if (merge_work.tied[static_cast<std::size_t>(s - 1)] == 0 && merge_work.links[static_cast<std::size_t>(s - 1) * 40] == 0)
        pool_i[ip_merge_level + s - 1] = 0;
    // Slave nodes that found no master face are listed, not left silently.
    std::sort(untied.begin(), untied.end());
    // Removes neighbours only, which is why the list is sorted first; a node can be entered by
    // several definitions.
    untied.erase(std::unique(untied.begin(), untied.end()), untied.end());
    untied.erase(std::remove_if(untied.begin(), untied.end(),
                                [](int s) { return merge_work.links[static_cast<std::size_t>(s - 1) * 40] != 0; }),
                 untied.end());
    merge_setup.untied_count = static_cast<int>(untied.size());
    merge_work.untied = untied;
    if (!untied.empty()) raise_warning_flag(kWarnUntiedSlaves);
  }
}

// Room needed if the flagged nodes change from kinematic ties to springs, from the counts of mode
// 1. A tie to a 4-node face adds one spring, one slave entry and four master entries.
MergeSpringRoom merge_extra_penalty_springs() {
  MergeSpringRoom extra;
  const std::size_t n = std::min(merge_work.kinematic_ties.size(), merge_work.penalty_flags.size());
  for (std::size_t i = 0; i < n; ++i)
    if (merge_work.penalty_flags[i] == 1) {
      extra.springs += merge_work.kinematic_ties[i];
      extra.slave_entries += merge_work.kinematic_ties[i];
      extra.master_entries += merge_work.kinematic_nodes[i];
    }
  return extra;
}

MergeSpringRoom merge_search_springs() { return search_room; }

// Where two nodes are tied to each other, releases one of the ties. The scan only marks nodes and
// the release follows in a loop of its own, since it changes the very words that tied() reads;
// releasing at once would make the result depend on face order.
void flag_merged_faces() {
  if (message_error_state() != 0) return;
  const int n = model_counts.node_count;
  const std::int32_t* jcon1 = pool_i + ip_jcon1;
  std::int32_t* free_flag = pool_i + ip_jcon_free;
  const auto tied = [&](int node) {
    // The entry count is the difference between two starts, so the table must already hold starts
    // and not the counts of mode 1.
    return jcon1[2 * (node - 1) + 2] - jcon1[2 * (node - 1)] >= 2 && free_flag[node - 1] != 1 && jcon1[2 * (node - 1) + 1] != 0;
  };
  // Indexed by face type minus 1, to compare faces of different order on one scale: a 4-node face
  // of area 4 and a 16-node face of area 64 both give 4.
  static constexpr double kAreaFactor[6] = {2.0, 1.0, 0.5, 0.1111, 0.1111, 0.0625};
  std::vector<std::int32_t> marked(static_cast<std::size_t>(n), 0);
  for (int f = 1; f <= model_counts.face_count; ++f) {
    if (pool_i[ip_face_ext + f - 1] == 0) continue;
    const int type = face_type(f);
    if (type < 1 || type > 6) continue;
    int nodes[kMaxFaceNodes];
    face_nodes(f, nodes);
    const int corners = merge_face_corner_count(type), count = face_type_node_count(type);
    // A face with corners only has no further nodes, so further_tied must start false or it would
    // always pass.
    bool corners_tied = true, further_tied = count > corners;
    for (int i = 0; i < corners; ++i) corners_tied = corners_tied && nodes[i] > 0 && tied(nodes[i]);
    for (int i = corners; i < count; ++i) further_tied = further_tied && nodes[i] > 0 && tied(nodes[i]);
    if (!corners_tied && !further_tied) continue;
    const double mine = face_area(f) * kAreaFactor[type - 1];
    for (int i = 0; i < count; ++i) {
      const int m = nodes[i];
      if (m <= 0 || !tied(m)) continue;
      bool larger = false;
      // Looks for a clearly opposing face at the master nodes of m that is smaller than this one.
      // If there is one, m is left alone here.
      for (int e = jcon1[2 * (m - 1)]; e < jcon1[2 * m] && !larger; ++e) {
        const int q = pool_i[ip_jcon2 + e - 1];
        if (q <= 0) continue;
        for (int j = pool_i[ip_node_face_ptr + q - 1]; j < pool_i[ip_node_face_ptr + q]; ++j) {
          const int g = pool_i[ip_node_face_list + j - 1];
          // The single-precision constant is about -0.1000000015 as a double, so writing -0.1
          // would change borderline cases.
          if (g <= 0 || dot_product(face_normal(f), face_normal(g)) >= static_cast<double>(-0.1f)) continue;
          const int gt = face_type(g);
          if (gt >= 1 && gt <= 6 && mine > face_area(g) * kAreaFactor[gt - 1]) larger = true;
        }
      }
      if (larger) continue;
      for (int e = jcon1[2 * (m - 1)]; e < jcon1[2 * m]; ++e) {
        const int q = pool_i[ip_jcon2 + e - 1];
        if (q <= 0 || q > n) continue;
        // Marks q only when its own tie leads back to m, that is, when the two depend on each
        // other.
        for (int e2 = jcon1[2 * (q - 1)]; e2 < jcon1[2 * q]; ++e2)
          if (pool_i[ip_jcon2 + e2 - 1] == m) marked[static_cast<std::size_t>(q - 1)] = 1;
      }
    }
  }
  for (int q = 1; q <= n; ++q) {
    if (marked[static_cast<std::size_t>(q - 1)] == 0) continue;
    // All three changes belong together: the free flag and the zero level each make tied() false,
    // and the zero kind cancels the node's recorded links.
    free_flag[q - 1] = 1;
    pool_i[ip_jcon1 + 2 * std::int64_t{q - 1} + 1] = 0;
    for (int slot = 0; slot < kMergeLinkSlots; ++slot) link_slot(q, slot)[5] = 0;
  }
}
