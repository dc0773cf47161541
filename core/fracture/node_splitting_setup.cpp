// Set-up of node splitting: disconnection of the meshes of splitting parts
// into per-element node copies, the split groups and their per-copy data.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "core/database/allocation.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/fracture/node_splitting.h"
#include "core/fracture/node_splitting_internal.h"
#include "core/input/keyword_codes.h"
#include "core/input/keyword_registry.h"
#include "core/input/message_codes.h"
#include "core/input/messages.h"
#include "core/input/parser.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/element_exports.h"
#include "core/mesh/element_topology.h"
#include "core/mesh/element_types.h"
#include "core/mesh/faces.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/model_counts.h"
#include "core/records/setup_records.h"

namespace {


inline std::int32_t* entry(int r) { return pool_i + ip_split_list + kSplitEntryInts * std::int64_t{r - 1}; }
inline double mat_param(int material, int k) { return pool_r[ip_mat_parm + 100 * std::int64_t{material - 1} + k - 1]; }

int part_split_mode(int part) {
  if (part <= 0) return 0;
  const int material = part_mat(part);
  return material > 0 ? material_split_mode(material) : 0;
}

// A stored element record of a splitting part.
struct InputElement {
  int type = 0, record = 0;
};

// Breadth-first walk over the elements listed at one node, joining two
// elements when they share at least three corner nodes. True when every
// element of the list was reached.
bool face_connected(const std::vector<std::int32_t>& corners, const std::vector<int>& offset,
                    const std::vector<int>& list, std::vector<char>& reached) {
  const std::size_t n = list.size();
  if (n <= 1) return true;
  reached.assign(n, 0);
  reached[0] = 1;
  std::size_t done = 1;
  bool grew = true;
  while (grew && done < n) {
    grew = false;
    for (std::size_t i = 0; i < n; ++i) {
      if (reached[i] == 0) continue;
      const int a = list[i];
      for (std::size_t j = 0; j < n; ++j) {
        if (reached[j] != 0) continue;
        const int b = list[j];
        int shared = 0;
        for (int p = offset[a]; p < offset[a + 1]; ++p)
          for (int q = offset[b]; q < offset[b + 1]; ++q)
            if (corners[p] == corners[q]) ++shared;
        if (shared < 3) continue;
        reached[j] = 1;
        ++done;
        grew = true;
      }
    }
  }
  return done == n;
}

}  // namespace

int material_split_mode(int material) {
  if (material <= 0) return 0;
  const double raw = mat_param(material, 81);
  if (!std::isfinite(raw)) return 0;
  const int type = static_cast<int>(std::lround(raw));
  if (type < 2) return 0;
  return std::lround(mat_param(material, 98)) == 1 ? -type : type;
}

void build_split_node_groups(const SplitSetupServices& s, int pass, PassCounts<1>& sizes) {
  sizes = PassCounts<1>{};
  model_counts.split_group_count = 0;
  const int parts = model_counts.part_count;
  bool any = false;
  for (int p = 1; p <= parts && !any; ++p) any = part_split_mode(p) != 0;
  if (!any) return;

  const std::int32_t largest = model_counts.max_node_id;
  const std::int64_t si = setup_records::int_stride(kCodeNode, 1);
  const std::int64_t sr = setup_records::real_stride(kCodeNode, 5);
  const int node_records = setup_records::count(kCodeNode);
  // The per-node tables are indexed by the node's place among the ascending
  // distinct "*NODE" IDs (from 1; 0 for an ID no record has), so that they
  // follow the node count, not the largest ID.
  std::vector<std::int32_t> node_ids;
  node_ids.reserve(static_cast<std::size_t>(node_records));
  for (int k = 1; k <= node_records; ++k) node_ids.push_back(setup_records::int_at(kCodeNode, si, k, 1));
  std::sort(node_ids.begin(), node_ids.end());
  node_ids.erase(std::unique(node_ids.begin(), node_ids.end()), node_ids.end());
  const std::int64_t ids = static_cast<std::int64_t>(node_ids.size()) + 1;
  const auto slot_of = [&](std::int32_t id) -> std::int64_t {
    return id >= 1 ? sorted_id_position(node_ids.data(), ids - 1, id) : 0;
  };
  std::vector<int> copies(ids, 0), owner(ids, 0), mode(ids, 0);

  // Elements of non-splitting parts keep their nodes shared (owner -1).
  std::int32_t nodes[kMaxElementNodes];
  std::vector<InputElement> elements;
  std::vector<std::int32_t> corners;
  std::vector<std::int64_t> corner_slots;
  std::vector<int> corner_offset(1, 0);
  for (int t = 1; t <= kSolidTypeCount; ++t)
    for (int k = 1; k <= s.input_count(t); ++k) {
      std::int32_t id = 0, part_id = 0;
      s.get_element(k, t, id, part_id, nodes);
      const int part = part_u2i(part_id, 0);
      if (part <= 0) {
        input_error_value(s.element_command(t), k, 1, 2, kMessageInvalidPartId, 1, part_id);
        end_run_after_input_error();
      }
      if (part_split_mode(part) == 0) {
        for (int j = 0; j < kTypeNodes[t - 1]; ++j) {
          if (nodes[j] == 0) {
            input_error_value(s.element_command(t), k, s.element_line(t, j + 3), j + 3, kMessageBadNodalConnectivity, 1,
                              id);
            end_run_after_input_error();
          }
          if (const std::int64_t at = slot_of(nodes[j]); at > 0) owner[at] = -1;
        }
        continue;
      }
      elements.push_back({t, k});
      for (int j = 0; j < kTypeCorners[t - 1]; ++j) {
        corners.push_back(nodes[j]);
        corner_slots.push_back(slot_of(nodes[j]));
      }
      corner_offset.push_back(static_cast<int>(corners.size()));
    }

  // Splitting elements listed at their corner nodes (compressed by node).
  std::vector<int> first(ids + 1, 0);
  for (const std::int64_t c : corner_slots)
    if (c > 0) ++first[c + 1];
  for (std::int64_t n = 1; n <= ids - 1; ++n) first[n + 1] += first[n];
  std::vector<int> at(first.begin(), first.end() - 1), listed(first[ids]);
  for (std::size_t e = 0; e < elements.size(); ++e)
    for (int p = corner_offset[e]; p < corner_offset[e + 1]; ++p)
      if (corner_slots[p] > 0) listed[at[corner_slots[p]]++] = static_cast<int>(e);

  // A node whose splitting elements do not all meet through faces stays shared.
  std::vector<int> around;
  std::vector<char> reached;
  for (std::int64_t n = 1; n < ids; ++n) {
    if (owner[n] != 0 || first[n + 1] - first[n] <= 1) continue;
    around.assign(listed.begin() + first[n], listed.begin() + first[n + 1]);
    if (!face_connected(corners, corner_offset, around, reached)) owner[n] = -1;
  }

  // The "*NODE" record of each node (first one for a repeated ID).
  std::vector<int> record_of;
  if (pass == 2) {
    record_of.assign(ids, 0);
    for (int k = 1; k <= node_records; ++k) {
      const std::int64_t at = slot_of(setup_records::int_at(kCodeNode, si, k, 1));
      if (at > 0 && record_of[at] == 0) record_of[at] = k;
    }
  }

  // Assignment in input order: the first element at a node keeps it, every
  // later one gets a new node with the next free ID.
  struct Scratch {
    std::int64_t input;  // the input node's place in the per-node tables
    std::int32_t node, element;
  };
  std::vector<Scratch> scratch;
  std::int64_t made = 0;
  for (const InputElement& el : elements) {
    std::int32_t id = 0, part_id = 0;
    s.get_element(el.record, el.type, id, part_id, nodes);
    const int split = part_split_mode(part_u2i(part_id, 0));
    bool rewritten = false;
    for (int j = 0; j < kTypeNodes[el.type - 1]; ++j) {
      const std::int32_t node_id = nodes[j];
      const std::int64_t n = slot_of(node_id);
      if (n == 0 || owner[n] < 0) continue;
      if (owner[n] == 0) {
        owner[n] = id;
        copies[n] = 1;
        mode[n] = split;
        if (pass == 2) scratch.push_back({n, node_id, id});
        continue;
      }
      ++copies[n];
      ++made;
      if (std::int64_t{largest} + made > std::numeric_limits<std::int32_t>::max()) {
        input_error_value(s.element_command(el.type), el.record, s.element_line(el.type, j + 3), j + 3,
                          kMessageInvalidNodeId, 1, node_id);
        end_run_after_input_error();
      }
      if (pass != 2) continue;
      const std::int32_t fresh = largest + static_cast<std::int32_t>(made);
      const int k = node_records + static_cast<int>(made);
      setup_records::int_at(kCodeNode, si, k, 1) = fresh;
      for (std::int64_t w = 2; w <= si; ++w) setup_records::int_at(kCodeNode, si, k, static_cast<int>(w)) = 0;
      double* to = &setup_records::real_at(kCodeNode, sr, k, 1);
      std::fill(to, to + sr, 0.0);
      if (record_of[n] > 0) {
        const double* from = &setup_records::real_at(kCodeNode, sr, record_of[n], 1);
        std::copy_n(from, 3, to);
        if (sr >= 4) to[3] = std::lround(from[3]);
      }
      scratch.push_back({n, fresh, id});
      nodes[j] = fresh;
      rewritten = true;
    }
    if (rewritten) s.set_element(el.record, el.type, id, part_id, nodes);
  }

  // Groups: the nodes with two or more copies, in node ID order.
  std::int64_t groups = 0, entries = 0;
  std::vector<int> group_of(pass == 2 ? ids : 0, 0);
  for (std::int64_t n = 1; n < ids; ++n) {
    if (copies[n] < 2) continue;
    ++groups;
    if (pass == 2) {
      group_of[n] = static_cast<int>(groups);
      pool_i[ip_split_ptr + groups - 1] = static_cast<std::int32_t>(entries + 1);
      pool_i[ip_split_idata + 10 * (groups - 1) + 1] = mode[n];
    }
    entries += copies[n];
  }
  if (groups > std::numeric_limits<std::int32_t>::max()) groups = 0;
  model_counts.split_group_count = static_cast<std::int32_t>(groups);
  sizes[0] = made;
  if (pass != 2) return;
  pool_i[ip_split_ptr + groups] = static_cast<std::int32_t>(entries + 1);

  // Each group lists the copy that kept the input node first, then the new
  // copies in creation order (the scratch holds them in that order).
  std::vector<int> fill(groups, 0);
  for (const Scratch& c : scratch) {
    const int g = group_of[c.input];
    if (g == 0) continue;
    const int r = pool_i[ip_split_ptr + g - 1] + fill[g - 1]++;
    std::int32_t* e = entry(r);
    std::fill(e, e + kSplitEntryInts, 0);
    e[0] = c.node;
    e[3] = c.element;
  }
}

namespace {

inline int split_group_of(int node) { return pool_i[ip_split_n2g + 2 * std::int64_t{node - 1} + 1]; }
inline int split_entry_of(int node) { return pool_i[ip_split_n2g + 2 * std::int64_t{node - 1}]; }
inline int group_first(int g) { return pool_i[ip_split_ptr + g - 1]; }
inline int group_end(int g) { return pool_i[ip_split_ptr + g]; }
inline const std::int32_t* face_record(int f) { return pool_i + ip_face_1 + kFaceRecord * std::int64_t{f - 1}; }

// Brings a named array to `length` entries (grown zero-filled).
void grow(const char* name, PoolLetter letter, int slot, std::int64_t length) {
  static constexpr const char* kLetters[4] = {"i", "r", "s", "c"};
  const std::int64_t change = length - named_array_length(letter, slot);
  if (change != 0) db_extend_long(name, 0, change, kLetters[letter]);
}

// Node indices, group membership and the first sub-group of every copy.
void setup_split_node_index() {
  const int groups = model_counts.split_group_count;
  for (int g = 1; g <= groups; ++g)
    for (int r = group_first(g); r < group_end(g); ++r) {
      std::int32_t* e = entry(r);
      const int node = node_u2i(e[0], 0);
      e[0] = node;
      e[1] = 1;
      e[2] = 0;
      if (node <= 0) continue;
      pool_i[ip_split_n2g + 2 * std::int64_t{node - 1}] = r;
      pool_i[ip_split_n2g + 2 * std::int64_t{node - 1} + 1] = g;
    }
}

// Two faces are partners when every corner of one is a corner of the other
// or a copy of one in the same group.
bool same_corners(int f, int g) {
  const std::int32_t* a = face_record(f);
  const std::int32_t* b = face_record(g);
  const int na = a[3] != 0 ? 4 : 3, nb = b[3] != 0 ? 4 : 3;
  if (na != nb) return false;
  for (int i = 0; i < na; ++i) {
    bool found = false;
    const int ga = split_group_of(a[i]);
    for (int j = 0; j < nb && !found; ++j)
      found = a[i] == b[j] || (ga != 0 && split_group_of(b[j]) == ga);
    if (!found) return false;
  }
  return true;
}

void setup_split_face_pairs() {
  const int groups = model_counts.split_group_count;
  std::vector<int> faces_f, faces_g;
  const auto node_face_list = [](int node, std::vector<int>& out) {
    out.resize(64);
    int n = node_faces(node, out.data(), static_cast<int>(out.size()));
    while (n == static_cast<int>(out.size())) {
      out.resize(2 * out.size());
      n = node_faces(node, out.data(), static_cast<int>(out.size()));
    }
    out.resize(n);
  };
  // Partner faces meet at every corner of a group, so walking the faces
  // around each group's copies finds every pair.
  for (int g = 1; g <= groups; ++g)
    for (int r = group_first(g); r < group_end(g); ++r) {
      const int node = entry(r)[0];
      if (node <= 0) continue;
      node_face_list(node, faces_f);
      for (int q = group_first(g); q < group_end(g); ++q) {
        const int other = entry(q)[0];
        if (q == r || other <= 0) continue;
        node_face_list(other, faces_g);
        for (const int f : faces_f)
          for (const int h : faces_g) {
            if (f == h || pool_i[ip_split_face_neigh + f - 1] != 0) continue;
            if (!same_corners(f, h)) continue;
            pool_i[ip_split_face_neigh + f - 1] = h;
            pool_i[ip_split_face_neigh + h - 1] = f;
          }
      }
    }
}

void setup_split_element_data() {
  const int groups = model_counts.split_group_count;
  for (int g = 1; g <= groups; ++g)
    for (int r = group_first(g); r < group_end(g); ++r) {
      std::int32_t* e = entry(r);
      int faces[3] = {0, 0, 0};
      if (e[0] > 0) element_faces_with_node(e[0], e[3], faces, 3);
      std::copy_n(faces, 3, e + 6);
      int index = 0, type = 0;
      element_u2i(e[3], index, type);
      e[3] = index;
      e[4] = type;
    }
}

// Edges of other elements that join copies of the same two split nodes.
std::int64_t setup_split_edge_neighbors(int pass) {
  const int edges = model_counts.edge_count;
  std::int64_t count = 0;
  if (pass == 2) pool_i[ip_split_edge_ptr] = 1;
  for (int x = 1; x <= edges; ++x) {
    const std::int32_t* rec = pool_i + ip_edge_1 + 6 * std::int64_t{x - 1};
    const int a = rec[0], b = rec[1];
    const int ga = a > 0 ? split_group_of(a) : 0, gb = b > 0 ? split_group_of(b) : 0;
    if (ga != 0 && gb != 0)
      for (int i = group_first(ga); i < group_end(ga); ++i) {
        const std::int32_t* ei = entry(i);
        if (ei[0] == a || ei[4] == 0) continue;
        for (int j = group_first(gb); j < group_end(gb); ++j) {
          const std::int32_t* ej = entry(j);
          if (ej[0] == b || ej[3] != ei[3] || ej[4] != ei[4]) continue;
          for (int k = 1; k <= topo::edge_count(ei[4]); ++k) {
            const int y = element_edge(k, ei[3], ei[4]);
            if (y <= 0) continue;
            const std::int32_t* ry = pool_i + ip_edge_1 + 6 * std::int64_t{y - 1};
            if (!((ry[0] == ei[0] && ry[1] == ej[0]) || (ry[0] == ej[0] && ry[1] == ei[0]))) continue;
            ++count;
            if (pass == 2) pool_i[ip_split_edge_neigh + count - 1] = y;
          }
        }
      }
    if (pass == 2) pool_i[ip_split_edge_ptr + x] = static_cast<std::int32_t>(count + 1);
  }
  return count;
}

}  // namespace

void setup_split_node_membership() {
  if (!named_array_empty(POOL_I, named_slot::ip_split_n2g)) return;
  const std::int64_t nodes = model_counts.node_count;
  grow("ip_split_n2g", POOL_I, named_slot::ip_split_n2g, 2 * nodes);
  std::fill(pool_i + ip_split_n2g, pool_i + ip_split_n2g + 2 * nodes, 0);
  setup_split_node_index();
}

namespace {

// Groups of the non-corner nodes of faces between splitting elements that
// belong to no group but coincide with nodes of the neighbouring elements
// (the edge and face nodes that raising the order of an already disconnected
// mesh gives each element). Pass 1 counts entries and groups, pass 2 adds
// them after the existing groups (split mode 0: they never split by damage,
// only with the faces they lie on).
void setup_split_coincident_nodes(int pass, std::int64_t& entry_count, int& group_count) {
  entry_count = 0;
  group_count = 0;
  const int faces = model_counts.face_count;
  const int nodes = model_counts.node_count;
  const int first_group = model_counts.split_group_count;
  const std::int32_t* node_type = pool_i + ip_node_type;
  std::vector<char> visited(static_cast<std::size_t>(nodes) + 1, 0);
  std::vector<std::pair<int, int>> around;  // (element, type) at the face's grouped corners
  std::vector<std::pair<int, std::int32_t>> members;  // (node, element user ID)
  std::int32_t element_nodes[kMaxElementNodes];
  int next_entry = group_end(first_group);
  const auto xyz = [](int n) { return pool_r + ip_node_coord + 3 * std::int64_t{n - 1}; };
  for (int f = 1; f <= faces; ++f) {
    bool splitting = true;
    for (int s = pool_i[ip_face_2 + f - 1]; s < pool_i[ip_face_2 + f] && splitting; ++s) {
      const std::int32_t* pair = pool_i + ip_face_3 + 2 * std::int64_t{s - 1};
      const int material = element_mat(pair[0], pair[1]);
      splitting = material > 0 && material_split_mode(material) != 0;
    }
    if (!splitting) continue;
    int list[kMaxFaceNodes];
    face_nodes(f, list);
    const int corners = face_record(f)[3] != 0 ? 4 : 3;
    const int count = face_type_node_count(face_type(f));
    if (count <= corners) continue;
    around.clear();
    for (int c = 0; c < corners; ++c) {
      const int g = list[c] > 0 ? split_group_of(list[c]) : 0;
      if (g == 0) continue;
      for (int r = group_first(g); r < group_end(g); ++r) {
        const int copy = entry(r)[0];
        if (copy <= 0) continue;
        for (int s = pool_i[ip_node_ccon1 + copy - 1]; s < pool_i[ip_node_ccon1 + copy]; ++s) {
          const std::int32_t* pair = pool_i + ip_node_ccon2 + 2 * std::int64_t{s - 1};
          const std::pair<int, int> el{pair[0], pair[1]};
          // Only solids take part (a shell may share the node).
          if (!is_solid_type(el.second)) continue;
          if (std::find(around.begin(), around.end(), el) == around.end()) around.push_back(el);
        }
      }
    }
    for (int i = corners; i < count; ++i) {
      const int n = list[i];
      if (n <= 0) continue;
      if (split_group_of(n) != 0) {
        visited[n] = 1;
        continue;
      }
      if (visited[n] != 0) continue;
      visited[n] = 1;
      members.clear();
      std::int32_t owner = 0;
      for (const auto& [e, type] : around) {
        element_nodes_(&e, &type, element_nodes);
        for (int j = 0; j < kTypeNodes[type - 1]; ++j)
          if (element_nodes[j] == n) owner = element_i2u_(&e, &type);
      }
      members.push_back({n, owner});
      const double* p = xyz(n);
      for (const auto& [e, type] : around) {
        element_nodes_(&e, &type, element_nodes);
        for (int j = 0; j < kTypeNodes[type - 1]; ++j) {
          const int m = element_nodes[j];
          if (m <= 0 || m == n || visited[m] != 0 || node_type[m - 1] != node_type[n - 1]) continue;
          const double* q = xyz(m);
          const double d2 = (p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]);
          if (!(d2 < 1e-20)) continue;
          visited[m] = 1;
          members.push_back({m, element_i2u_(&e, &type)});
        }
      }
      if (members.size() < 2) continue;
      entry_count += static_cast<std::int64_t>(members.size());
      ++group_count;
      if (pass != 2) continue;
      const int g = first_group + group_count;
      pool_i[ip_split_ptr + g - 1] = next_entry;
      for (const auto& [m, element] : members) {
        std::int32_t* e = entry(next_entry);
        std::fill(e, e + kSplitEntryInts, 0);
        e[0] = m;
        e[1] = 1;
        e[3] = element;
        pool_i[ip_split_n2g + 2 * std::int64_t{m - 1}] = next_entry;
        pool_i[ip_split_n2g + 2 * std::int64_t{m - 1} + 1] = g;
        ++next_entry;
      }
      pool_i[ip_split_ptr + g] = next_entry;
      std::fill(pool_i + ip_split_idata + 10 * std::int64_t{g - 1}, pool_i + ip_split_idata + 10 * std::int64_t{g}, 0);
    }
  }
}

// Adds the groups of coincident non-corner nodes to the split arrays.
void add_split_coincident_groups() {
  std::int64_t extra_entries = 0;
  int extra_groups = 0;
  setup_split_coincident_nodes(1, extra_entries, extra_groups);
  if (extra_groups == 0) return;
  const std::int64_t groups = model_counts.split_group_count;
  const std::int64_t entries = group_end(static_cast<int>(groups)) - 1;
  if (groups + extra_groups > std::numeric_limits<std::int32_t>::max() ||
      entries + extra_entries >= std::numeric_limits<std::int32_t>::max())
    return;
  const std::int64_t total = groups + extra_groups;
  grow("ip_split_ptr", POOL_I, named_slot::ip_split_ptr, total + 1);
  grow("ip_split_list", POOL_I, named_slot::ip_split_list, kSplitEntryInts * (entries + extra_entries));
  grow("ip_split_idata", POOL_I, named_slot::ip_split_idata, 10 * total);
  grow("ip_split_rdata", POOL_R, named_slot::ip_split_rdata, 15 * total);
  setup_split_coincident_nodes(2, extra_entries, extra_groups);
  model_counts.split_group_count = static_cast<std::int32_t>(total);
}

}  // namespace

void setup_split_topology_arrays() {
  const std::int64_t nodes = model_counts.node_count;
  setup_split_node_membership();
  grow("ip_split_n2g", POOL_I, named_slot::ip_split_n2g, 2 * nodes);
  add_split_coincident_groups();
  const int groups = model_counts.split_group_count;
  const std::int64_t entries = pool_i[ip_split_ptr + groups] - 1;
  grow("ip_split_dmg", POOL_R, named_slot::ip_split_dmg, 2 * std::max<std::int64_t>(entries, 1));
  grow("ip_split_ndmg", POOL_R, named_slot::ip_split_ndmg, nodes);
  // Per-node work integers of the split decision (stamps, zero at the start).
  grow("ip_split_element", POOL_I, named_slot::ip_split_element, nodes);
  std::fill(pool_i + ip_split_element, pool_i + ip_split_element + nodes, 0);
  split_run_state = SplitRunState{};
  split_detail::split_activity = split_detail::SplitActivity{};
  split_detail::split_damage_watch = split_detail::SplitDamageWatch{};
  grow("ip_node_cdir", POOL_S, named_slot::ip_node_cdir, 4 * nodes);
  grow("ip_split_face_neigh", POOL_I, named_slot::ip_split_face_neigh, model_counts.face_count);
  std::fill(pool_i + ip_split_face_neigh, pool_i + ip_split_face_neigh + model_counts.face_count, 0);
  setup_split_face_pairs();
  setup_split_element_data();
  const std::int64_t neighbours = setup_split_edge_neighbors(1);
  grow("ip_split_edge_ptr", POOL_I, named_slot::ip_split_edge_ptr, std::int64_t{model_counts.edge_count} + 1);
  grow("ip_split_edge_neigh", POOL_I, named_slot::ip_split_edge_neigh, std::max<std::int64_t>(neighbours, 1));
  setup_split_edge_neighbors(2);
}

namespace {

// Node numbers of the cubic hexahedron used as the local position of a
// corner of failure type 7, by corner and by the pair of external faces.
constexpr int kCubicLocal[8][4] = {{1, 9, 16, 25},  {2, 10, 11, 27}, {3, 13, 12, 29}, {4, 14, 15, 31},
                                   {5, 17, 24, 26}, {6, 18, 19, 28}, {7, 21, 20, 30}, {8, 22, 23, 32}};

int corner_position(int e, int type, int node) {
  int nodes[kMaxElementNodes];
  element_nodes_(&e, &type, nodes);
  for (int c = 1; c <= kTypeCorners[type - 1]; ++c)
    if (nodes[c - 1] == node) return c;
  return 0;
}

}  // namespace

void setup_split_local_nodes() {
  const int groups = model_counts.split_group_count;
  for (int g = 1; g <= groups; ++g) {
    std::int32_t& mode = pool_i[ip_split_idata + 10 * std::int64_t{g - 1} + 1];
    const bool cubic_mode = mode == 7 || mode == -7;
    for (int r = group_first(g); r < group_end(g); ++r) {
      std::int32_t* e = entry(r);
      if (e[4] == 0) continue;
      const int b = corner_position(e[3], e[4], e[0]);
      e[5] = e[4] == ELEMENT_TETL ? 1 : b;
      if (e[4] != ELEMENT_HEXC) continue;
      e[10] = b + 56;
      if (!cubic_mode || b == 0) continue;
      int faces[6];
      element_faces(e[3], e[4], faces);
      const auto ext = [&](int i) { return faces[i] > 0 && pool_i[ip_face_ext + faces[i] - 1] == 1; };
      const int p = ext(0) && ext(1) ? 1 : ext(2) && ext(3) ? 2 : ext(4) && ext(5) ? 3 : 0;
      e[5] = kCubicLocal[b - 1][p];
    }
    if (cubic_mode) mode = mode > 0 ? 2 : -2;
  }
}

namespace {

void mark_split_groups_opposing_faces() {
  const int groups = model_counts.split_group_count;
  for (int g = 1; g <= groups; ++g) {
    if (group_end(g) - group_first(g) <= 1) continue;
    int opposing = 0;
    for (int r = group_first(g); r < group_end(g) && opposing == 0; ++r)
      for (int i = 6; i < 9 && opposing == 0; ++i) {
        const int f = entry(r)[i];
        if (f <= 0 || pool_i[ip_face_ext + f - 1] == 0) continue;
        const double* nf = pool_r + ip_face_norm + 3 * std::int64_t{f - 1};
        for (int q = group_first(g); q < group_end(g) && opposing == 0; ++q)
          for (int j = 6; j < 9; ++j) {
            const int h = entry(q)[j];
            if (h <= 0 || h == f || pool_i[ip_face_ext + h - 1] == 0) continue;
            const double* nh = pool_r + ip_face_norm + 3 * std::int64_t{h - 1};
            if (nf[0] * nh[0] + nf[1] * nh[1] + nf[2] * nh[2] < -0.9) {
              opposing = 1;
              break;
            }
          }
      }
    for (int r = group_first(g); r < group_end(g); ++r) entry(r)[9] = opposing;
  }
}

}  // namespace

namespace {

// Weight of face corner c at the extra face node x: the linear (edge) or
// bilinear (interior) interpolation of the face's corners at the node, at
// the thirds and halves where higher-order face nodes sit. An edge node
// belongs to the edge whose line it lies on; 0 for a corner it does not
// depend on.
double face_corner_weight(const int* corner, int corners, int type, int c, int x) {
  const auto xyz = [](int n) { return pool_r + ip_node_coord + 3 * std::int64_t{n - 1}; };
  const auto distance = [](const double* a, const double* b) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
  };
  const double* p = xyz(x);
  // On an edge: the distances to its two ends add up to its length.
  for (int i = 0; i < corners; ++i) {
    const int a = corner[i], b = corner[(i + 1) % corners];
    const double length = distance(xyz(a), xyz(b));
    const double da = distance(p, xyz(a)), db = distance(p, xyz(b));
    if (!(length > 0.0) || da + db > length * (1.0 + 1e-6)) continue;
    if (c != a && c != b) return 0.0;
    const double near = c == a ? da : db;
    if (type == 3 || type == 4) return 0.5;
    return near < 0.5 * length ? 2.0 / 3.0 : 1.0 / 3.0;
  }
  if (corners == 3) return 1.0 / 3.0;
  if (type == 4) return 0.25;
  // Interior node of a sixteen-node face: 4/9 at the nearest corner, 1/9 at
  // the opposite one, 2/9 at the other two.
  int nearest = 0;
  for (int i = 1; i < 4; ++i)
    if (distance(p, xyz(corner[i])) < distance(p, xyz(corner[nearest]))) nearest = i;
  if (c == corner[nearest]) return 4.0 / 9.0;
  if (c == corner[(nearest + 2) % 4]) return 1.0 / 9.0;
  return 2.0 / 9.0;
}

// A quadratic or cubic face whose split partner is of lower order: its edge
// and face nodes follow the face's corners (weights over their coupling
// ranges, 0 for the node itself and the other face nodes), so the two sides
// stay matched until the faces open.
void setup_split_face_constraints() {
  if (named_array_empty(POOL_I, named_slot::ip_icon1) || named_array_empty(POOL_I, named_slot::ip_icon2) ||
      named_array_empty(POOL_R, named_slot::ip_rcon2))
    return;
  const int faces = model_counts.face_count;
  const std::int64_t stencil_length = named_array_length(POOL_R, named_slot::ip_rcon2);
  for (int f = 1; f <= faces; ++f) {
    const int partner = pool_i[ip_split_face_neigh + f - 1];
    if (partner <= 0) continue;
    const int type = face_type(f);
    if (type < 3 || face_type(partner) >= type) continue;
    int list[kMaxFaceNodes];
    face_nodes(f, list);
    const int corners = type == 3 || type == 5 ? 3 : 4;
    for (int i = corners; i < face_type_node_count(type); ++i) {
      const int x = list[i];
      if (x <= 0) continue;
      const int first = pool_i[ip_icon1 + x - 1], end = pool_i[ip_icon1 + x];
      if (first < 1 || end > stencil_length + 1) continue;
      for (int k = first; k < end; ++k) {
        const int m = pool_i[ip_icon2 + k - 1];
        bool is_corner = false;
        for (int c = 0; c < corners; ++c) is_corner = is_corner || (m > 0 && m == list[c]);
        pool_r[ip_rcon2 + k - 1] = is_corner ? face_corner_weight(list, corners, type, m, x) : 0.0;
      }
    }
  }
}

}  // namespace

void setup_split_face_links() {
  if (model_counts.split_group_count == 0) return;
  setup_split_face_constraints();
  mark_split_groups_opposing_faces();
  grow("ip_split_csoft", POOL_R, named_slot::ip_split_csoft, 5 * std::int64_t{model_counts.face_count});
  std::fill(pool_r + ip_split_csoft, pool_r + ip_split_csoft + 5 * std::int64_t{model_counts.face_count}, 0.0);
  setup_split_face_cohesion();
}
