// Unbroken split groups held as one node.
//
// A split group whose copies have never separated (none free) and lie inside
// the body, or on its surface where nothing but the elements acts on the
// copies one by one (see join_unbroken_split_groups), none of whose copies
// a contact or a sensor reads by its own index, and whose copies are listed
// in the order the elements' forces are assembled, is joined at the
// end of set-up: every element corner of the group addresses the group's first
// copy, which takes the whole lumped mass; the other copies hold no mass and
// are not addressed by any element, so the group costs nothing per step and
// moves exactly like the node of a mesh without splitting (surface and
// normal computations read the other copies at the first one's place). The
// group is released (its corners get their own copies back) when a corner
// damage is half way to splitting, when one of its elements erodes, when a
// face at one of its copies opens or when a split marks a copy external:
// each copy then takes the group's current position, velocity, acceleration
// and displacement and its element's lumped mass share, which the first copy
// gives up, so mass and momentum are unchanged.
//
// Group integer 10 is 1 while the group is joined; entry word 12 holds the
// element corner (from 1) of the copy.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/fracture/node_splitting.h"
#include "core/fracture/node_splitting_internal.h"
#include "core/elements/force_assembly.h"
#include "core/integration/boundary_conditions.h"
#include "core/loads/load_records.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/element_types.h"
#include "core/mesh/face_adjacency.h"
#include "core/mesh/model_counts.h"
#include "core/mesh/nodal_masses.h"
#include "core/stages/element_stages.h"

namespace split_detail {

namespace {

std::int32_t* corner_slot(int e, int type, int corner) {
  return pool_i + element_arrays::node.base(type) + std::int64_t{e - 1} * kTypeNodes[type - 1] + corner - 1;
}

// Element types whose corner masses are the plain lumped fractions of the
// element mass (the fraction table the release recomputes the shares from).
bool joinable_type(int type) {
  return type == ELEMENT_TETL || type == ELEMENT_HEXL;
}

// Corner (from 1) of element e that addresses `node`, 0 when none does.
int corner_of(int e, int type, int node) {
  const std::int32_t* list = corner_slot(e, type, 1);
  for (int c = 1; c <= kTypeCorners[type - 1]; ++c)
    if (list[c - 1] == node) return c;
  return 0;
}

// Whether the group's copies are listed in the order the element stage
// assembles their elements' forces (types in the stage's order, elements in
// order). Tied, the group sums its copies' forces in list order; held as
// one node, it takes them in assembly order: only when the orders agree is
// the held group's force the tied group's to the last bit. (Copies of
// elements of two parts numbered apart are often listed out of order.)
bool copies_in_assembly_order(int first, int end) {
  const auto rank = [](int type) {
    for (int k = 0; k < 9; ++k)
      if (kElementStageOrder[k] == type) return k;
    return 9;
  };
  for (int r = first + 1; r < end; ++r) {
    const std::int32_t* a = entry(r - 1);
    const std::int32_t* b = entry(r);
    const int ra = rank(a[4]), rb = rank(b[4]);
    if (ra > rb || (ra == rb && a[3] >= b[3])) return false;
  }
  return true;
}

// The lumped mass share of the copy's element corner (what the copy held
// before the join).
double taken_mass(const std::int32_t* e) {
  return nodal_mass_fraction(e[4], e[11]) * pool_r[element_arrays::mass.base(e[4]) + e[3] - 1];
}

std::int64_t int_length(int slot) { return pool_slots[POOL_I][slot + 1].first - pool_slots[POOL_I][slot].first; }
std::int64_t real_length(int slot) { return pool_slots[POOL_R][slot + 1].first - pool_slots[POOL_R][slot].first; }

// The node values a copy takes from the group's first copy when it is
// released or written out.
void copy_node_values(int from, int to) {
  const std::int64_t n3 = 3 * std::int64_t{model_counts.node_count};
  const std::int64_t a = 3 * std::int64_t{from - 1}, b = 3 * std::int64_t{to - 1};
  const struct {
    int slot;
    std::int64_t offset;
  } vectors[] = {{named_slot::ip_node_coord, ip_node_coord},
                 {named_slot::ip_node_old_coord, ip_node_old_coord},
                 {named_slot::ip_node_velo, ip_node_velo},
                 {named_slot::ip_node_acc, ip_node_acc},
                 {named_slot::ip_node_disp, ip_node_disp}};
  for (const auto& v : vectors) {
    if (real_length(v.slot) < n3) continue;
    double* x = pool_r + v.offset;
    for (int d = 0; d < 3; ++d) x[b + d] = x[a + d];
  }
}

// Per node, 1 when a nodal load record or a constraint stencil (as the
// constrained node or one of its masters) names it: such a copy must keep
// its own mass and motion, so its group is not joined.
std::vector<char> nodes_named_by_records() {
  const std::int64_t nodes = model_counts.node_count;
  std::vector<char> named(static_cast<std::size_t>(nodes), 0);
  const auto mark = [&](std::int64_t n) {
    if (n >= 1 && n <= nodes) named[static_cast<std::size_t>(n - 1)] = 1;
  };
  const std::int64_t loads = load_state.nodal_load_count;
  if (loads > 0 && int_length(named_slot::ip_node_iload) >= loads * kLoadRecordSize)
    for (std::int64_t k = 0; k < loads; ++k) mark(pool_i[ip_node_iload + k * kLoadRecordSize]);
  // Constrained nodes are listed per level (ip_jcon_free, ip_jcon_node);
  // their stencils hold the masters.
  const int levels = model_counts.constraint_level_count;
  if (levels > 0 && int_length(named_slot::ip_icon1) >= nodes + 1 && int_length(named_slot::ip_jcon1) >= 2 * (nodes + 1)) {
    const std::int32_t* icon1 = pool_i + ip_icon1;
    const std::int32_t* jcon1 = pool_i + ip_jcon1;
    const std::int64_t icon2_length = int_length(named_slot::ip_icon2), jcon2_length = int_length(named_slot::ip_jcon2);
    // A node whose stencil holds only itself ties nothing.
    const auto master = [&](std::int64_t j, std::int64_t other) {
      if (other == j) return;
      mark(j);
      mark(other);
    };
    const auto stencil = [&](std::int64_t j) {
      if (j < 1 || j > nodes) return;
      for (std::int64_t m = icon1[j - 1]; m < icon1[j]; ++m)
        if (m >= 1 && m <= icon2_length) master(j, pool_i[ip_icon2 + m - 1]);
      for (std::int64_t m = jcon1[2 * (j - 1)]; m < jcon1[2 * j]; ++m)
        if (m >= 1 && m <= jcon2_length) master(j, pool_i[ip_jcon2 + m - 1]);
    };
    const struct {
      int ptr_slot;
      std::int64_t ptr;
      int list_slot;
      std::int64_t list;
    } lists[] = {{named_slot::ip_jcon_ptr_free, ip_jcon_ptr_free, named_slot::ip_jcon_free, ip_jcon_free},
                 {named_slot::ip_jcon_ptr_node, ip_jcon_ptr_node, named_slot::ip_jcon_node, ip_jcon_node}};
    for (const auto& l : lists) {
      if (int_length(l.ptr_slot) < levels + 1) continue;
      const std::int32_t* ptr = pool_i + l.ptr;
      const std::int64_t length = int_length(l.list_slot);
      for (int g = 1; g <= levels; ++g)
        for (std::int64_t k = ptr[g - 1]; k < ptr[g]; ++k)
          if (k >= 1 && k <= length) stencil(pool_i[l.list + k - 1]);
    }
  }
  return named;
}

// Per node, 1 when a face load acts on it: the load goes to the copy its
// face names, so a group on the surface with such a copy stays tied.
std::vector<char> nodes_under_face_loads() {
  const std::int64_t nodes = model_counts.node_count;
  std::vector<char> loaded(static_cast<std::size_t>(nodes), 0);
  const std::int64_t faces = model_counts.face_count;
  const std::int64_t face_loads = load_state.face_load_count;
  if (face_loads > 0 && int_length(named_slot::ip_load_iface) >= face_loads * kLoadRecordSize &&
      int_length(named_slot::ip_face_1) >= 6 * faces)
    for (std::int64_t k = 0; k < face_loads; ++k) {
      const std::int64_t f = pool_i[ip_load_iface + k * kLoadRecordSize];
      if (f < 1 || f > faces) continue;
      for (int c = 0; c < 4; ++c) {
        const std::int64_t n = pool_i[ip_face_1 + 6 * (f - 1) + c];
        if (n >= 1 && n <= nodes) loaded[static_cast<std::size_t>(n - 1)] = 1;
      }
    }
  return loaded;
}

// The prescribed-motion entries of each node (indices from 0, in list
// order). A group on the surface is held as one node only when every copy
// carries the entries of the first (the same motions, applied to the group's
// node); entries on some copies only would move them apart.
struct PrescribedByNode {
  std::vector<std::int64_t> start;    // per node + 1: first position in `entries`
  std::vector<std::int64_t> entries;
  bool same(int a, int b) const {
    if (start.empty()) return true;
    const std::int64_t na = start[a] - start[a - 1], nb = start[b] - start[b - 1];
    if (na != nb) return false;
    for (std::int64_t i = 0; i < na; ++i) {
      const std::int64_t p = entries[start[a - 1] + i], q = entries[start[b - 1] + i];
      const std::int32_t* ip = pool_i + ip_node_ipresc + kPrescEntryInts * p;
      const std::int32_t* iq = pool_i + ip_node_ipresc + kPrescEntryInts * q;
      const double* rp = pool_r + ip_node_rpresc + kPrescEntryReals * p;
      const double* rq = pool_r + ip_node_rpresc + kPrescEntryReals * q;
      // Curve, motion type, command, system, function; scale, birth, death.
      for (const int w : {0, 1, 2, 3, 5})
        if (ip[w] != iq[w]) return false;
      for (int w = 0; w < 3; ++w)
        if (!(rp[w] == rq[w])) return false;
    }
    return true;
  }
};

PrescribedByNode prescribed_by_node() {
  PrescribedByNode by;
  const std::int64_t nodes = model_counts.node_count;
  const std::int64_t count = std::min(int_length(named_slot::ip_node_ipresc) / kPrescEntryInts,
                                      real_length(named_slot::ip_node_rpresc) / kPrescEntryReals);
  std::vector<std::int64_t> per(static_cast<std::size_t>(nodes) + 1, 0);
  bool any = false;
  for (std::int64_t k = 0; k < count; ++k) {
    const std::int64_t n = pool_i[ip_node_ipresc + k * kPrescEntryInts + 4];
    if (n >= 1 && n <= nodes) {
      ++per[static_cast<std::size_t>(n)];
      any = true;
    }
  }
  if (!any) return by;
  by.start.assign(static_cast<std::size_t>(nodes) + 1, 0);
  for (std::int64_t n = 1; n <= nodes; ++n) by.start[n] = by.start[n - 1] + per[n];
  by.entries.resize(static_cast<std::size_t>(by.start[nodes]));
  std::vector<std::int64_t> next(by.start.begin(), by.start.end() - 1);
  for (std::int64_t k = 0; k < count; ++k) {
    const std::int64_t n = pool_i[ip_node_ipresc + k * kPrescEntryInts + 4];
    if (n >= 1 && n <= nodes) by.entries[static_cast<std::size_t>(next[n - 1]++)] = k;
  }
  return by;
}

}  // namespace

JoinedCopies joined_copies;

bool group_joined(int g) { return group_int(g, 10) == 1; }

int joined_group_node(int g) { return entry(group_first(g))[0]; }

void build_joined_copies() {
  JoinedCopies& j = joined_copies;
  j.live.clear();
  j.groups.clear();
  for (int g = 1; g <= model_counts.split_group_count; ++g)
    if (group_joined(g)) j.groups.push_back(g);
  if (!j.groups.empty()) {
    j.live.resize(static_cast<std::size_t>(model_counts.node_count));
    for (int n = 1; n <= model_counts.node_count; ++n) j.live[n - 1] = n;
    for (const int g : j.groups) {
      const int base = joined_group_node(g);
      for (int r = group_first(g); r < group_end(g); ++r) j.live[entry(r)[0] - 1] = base;
    }
  }
  j.stamp = split_run_state.joined_stamp;
  j.built = true;
}

void release_joined_group(int g) {
  if (g <= 0 || g > model_counts.split_group_count || !group_joined(g)) return;
  group_int(g, 10) = 0;
  split_activity.normals_stale = true;
  const int first = group_first(g), end = group_end(g);
  const int base = joined_group_node(g);
  double* mass = pool_r + ip_node_mass;
  // Each copy gets back its element corner's lumped share. Should the first
  // copy be left with no mass (or a NaN), the group's mass is shared in the
  // proportions of the corner shares instead.
  const double total = mass[base - 1];
  double moved = 0.0, before = 0.0;
  for (int r = first; r < end; ++r) {
    before += taken_mass(entry(r));
    if (r > first) moved += taken_mass(entry(r));
  }
  const double rest = total - moved;
  const bool exact = rest > 0.0 && std::isfinite(rest);
  const double scale = !exact && before > 0.0 && std::isfinite(before) ? total / before : 0.0;
  for (int r = first + 1; r < end; ++r) {
    std::int32_t* e = entry(r);
    const int copy = e[0], type = e[4], element = e[3], corner = e[11];
    *corner_slot(element, type, corner) = copy;
    // The element processing devices take the new corners before their
    // next element stage.
    mark_element_reference_changed(type);
    mass[copy - 1] = exact ? taken_mass(e) : scale * taken_mass(e);
    copy_node_values(base, copy);
    // Attached to its element again (free only when that element failed).
    pool_i[ip_node_free + copy - 1] = element_fail_flag(element, type) != 0 ? 1 : 0;
  }
  mass[base - 1] = exact ? rest : scale * taken_mass(entry(first));
  // The per-node lists of the threaded force assembly follow the element
  // corners: they are built again at the next internal-force stage.
  invalidate_force_gather();
  // Inside the split pass of the nodal solve the step's masses and the
  // group's assembled force (all on the first copy) are shared the same way:
  // each copy takes the force of its mass fraction, so the tying in this step
  // gives the group the acceleration it had and its momentum is kept.
  if (double* m = joined_copies.step_mass) {
    const double step_total = m[base - 1];
    double* force = pool_r + ip_node_force;
    const std::int64_t b = 3 * std::int64_t{base - 1};
    double shared[3] = {0.0, 0.0, 0.0};
    for (int r = first + 1; r < end; ++r) {
      const int n = entry(r)[0];
      m[n - 1] += mass[n - 1];
      m[base - 1] -= mass[n - 1];
      const double fraction = step_total > 0.0 ? mass[n - 1] / step_total : 0.0;
      for (int d = 0; d < 3; ++d) {
        force[3 * std::int64_t{n - 1} + d] = fraction * force[b + d];
        shared[d] += force[3 * std::int64_t{n - 1} + d];
      }
    }
    for (int d = 0; d < 3; ++d) force[b + d] -= shared[d];
  }
  ++split_run_state.joined_stamp;
  JoinedCopies& j = joined_copies;
  if (j.built) {
    for (int r = group_first(g); r < group_end(g); ++r)
      if (!j.live.empty()) j.live[entry(r)[0] - 1] = entry(r)[0];
    j.stamp = split_run_state.joined_stamp;
    j.groups.erase(std::remove(j.groups.begin(), j.groups.end(), g), j.groups.end());
  }
  SplitActivity& a = split_activity;
  if (a.built) a.tied.push_back(g);
}

void release_joined_node(int node) {
  if (node <= 0 || named_array_empty(POOL_I, named_slot::ip_split_n2g)) return;
  release_joined_group(pool_i[ip_split_n2g + 2 * std::int64_t{node - 1} + 1]);
}

const int* live_node_table() {
  JoinedCopies& j = joined_copies;
  if (!j.built || j.stamp != split_run_state.joined_stamp) build_joined_copies();
  return j.live.empty() ? nullptr : j.live.data();
}

int live_node(int node) {
  const int* live = live_node_table();
  return live != nullptr && node > 0 ? live[node - 1] : node;
}

}  // namespace split_detail

using namespace split_detail;

void join_unbroken_split_groups(bool surface, const std::vector<char>& seen) {
  if (model_counts.split_group_count <= 0 || named_array_empty(POOL_I, named_slot::ip_split_n2g) ||
      named_array_empty(POOL_I, named_slot::ip_split_list))
    return;
  const std::int64_t nodes = model_counts.node_count;
  if (real_length(named_slot::ip_node_mass) < nodes || named_array_empty(POOL_I, named_slot::ip_node_ext) ||
      named_array_empty(POOL_I, named_slot::ip_node_free))
    return;
  const std::int32_t* ext = pool_i + ip_node_ext;
  const std::int32_t* free_flag = pool_i + ip_node_free;
  double* mass = pool_r + ip_node_mass;
  // A copy with a merge link moves through its merge record: its group stays
  // tied.
  const std::int32_t* n2f = int_length(named_slot::ip_merge_n2f) >= nodes ? pool_i + ip_merge_n2f : nullptr;
  const std::vector<char> named = nodes_named_by_records();
  const std::vector<char> loaded = surface ? nodes_under_face_loads() : std::vector<char>{};
  const PrescribedByNode prescribed = surface ? prescribed_by_node() : PrescribedByNode{};
  // A group on the surface: no copy under a face load, every copy with the
  // constraint code and the prescribed motions of the first.
  const std::int32_t* code = int_length(named_slot::ip_node_bc) >= nodes ? pool_i + ip_node_bc : nullptr;
  const auto surface_ok = [&](int first, int end) {
    if (!surface) return false;
    const int base = entry(first)[0];
    for (int r = first; r < end; ++r) {
      const int n = entry(r)[0];
      if (named[n - 1] != 0 || loaded[n - 1] != 0 || (code != nullptr && code[n - 1] != code[base - 1]) ||
          !prescribed.same(n, base))
        return false;
    }
    return true;
  };
  // A copy that a contact or a sensor reads or loads by its own index keeps
  // its own mass and motion: its group, first copy included, stays tied.
  const bool any_seen = std::any_of(seen.begin(), seen.end(), [](char c) { return c != 0; });
  const auto unseen = [&](int n) { return !any_seen || static_cast<std::size_t>(n) > seen.size() || seen[n - 1] == 0; };
  for (int g = 1; g <= model_counts.split_group_count; ++g) {
    const int first = group_first(g), end = group_end(g);
    if (end - first < 2 || group_int(g, 1) > 1 || group_int(g, 6) != 0 || group_int(g, 8) != 0 ||
        group_int(g, 10) != 0)
      continue;
    bool ok = true, on_surface = false;
    for (int r = first; r < end && ok; ++r) {
      std::int32_t* e = entry(r);
      const int n = e[0];
      ok = n > 0 && n <= nodes && e[1] == 1 && e[4] >= 1 && e[4] <= kSolidTypeCount && joinable_type(e[4]) &&
           e[3] >= 1 && e[3] <= model_counts.element_type_counts[e[4] - 1] && free_flag[n - 1] == 0 && (n2f == nullptr || n2f[n - 1] == 0) && element_fail_flag(e[3], e[4]) == 0 && unseen(n) &&
           (r == first || (n > entry(first)[0] && named[n - 1] == 0));
      if (ok) {
        e[11] = corner_of(e[3], e[4], n);
        ok = e[11] > 0;
        on_surface = on_surface || ext[n - 1] != 0;
      }
    }
    if (!ok || !copies_in_assembly_order(first, end) || (on_surface && !surface_ok(first, end))) continue;
    // The first copy takes the mass of the group, summed in the order of its
    // copies (the order of their elements, as the lumped masses were summed
    // for an unsplit node).
    const int base = entry(first)[0];
    double m = 0.0;
    for (int r = first; r < end; ++r) m += mass[entry(r)[0] - 1];
    for (int r = first + 1; r < end; ++r) {
      const std::int32_t* e = entry(r);
      *corner_slot(e[3], e[4], e[11]) = base;
      mass[e[0] - 1] = 0.0;
    }
    mass[base - 1] = m;
    group_int(g, 10) = 1;
  }
  ++split_run_state.joined_stamp;
  split_activity = SplitActivity{};
  split_damage_watch = SplitDamageWatch{};
  joined_copies = JoinedCopies{};
}

void sync_joined_split_copies() {
  if (model_counts.split_group_count <= 0 || named_array_empty(POOL_I, named_slot::ip_split_list)) return;
  live_node_table();
  for (const int g : joined_copies.groups) {
    const int base = joined_group_node(g);
    for (int r = group_first(g) + 1; r < group_end(g); ++r) copy_node_values(base, entry(r)[0]);
  }
}

int split_element_corner_copy(int element, int type, int node) {
  if (node <= 0 || named_array_empty(POOL_I, named_slot::ip_split_n2g)) return node;
  const int g = pool_i[ip_split_n2g + 2 * std::int64_t{node - 1} + 1];
  if (g <= 0 || !group_joined(g)) return node;
  for (int r = group_first(g); r < group_end(g); ++r)
    if (entry(r)[3] == element && entry(r)[4] == type) return entry(r)[0];
  return node;
}
