#include "core/mesh/face_tables.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/input/keyword_codes.h"
#include "core/input/message_codes.h"
#include "core/input/messages.h"
#include "core/mesh/element_topology.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/model_counts.h"

namespace {

constexpr int kFacePassOrder[9] = {ELEMENT_TETL, ELEMENT_HEXL, ELEMENT_PRIL, ELEMENT_TETQ, ELEMENT_HEXQ,
                                   ELEMENT_PRIQ, ELEMENT_TETC, ELEMENT_HEXC, ELEMENT_PRIC};
constexpr int kEdgePassOrder[10] = {ELEMENT_TETL, ELEMENT_HEXL, ELEMENT_TETQ, ELEMENT_HEXQ, ELEMENT_TETC,
                                    ELEMENT_HEXC, ELEMENT_PRIL, ELEMENT_PRIQ, ELEMENT_PRIC, ELEMENT_SHELL};

constexpr int kMaxFaceCandidates = 1000;

int type_count(int type) {
  if (is_solid_type(type)) return model_counts.element_type_counts[type - 1];
  return type == ELEMENT_SHELL ? model_counts.shell_count : 0;
}

// Ranks of the types in (type code) order: solid types by code, shells last.
inline int type_rank(int type) { return type == ELEMENT_SHELL ? 10 : type; }

// One local face or edge of one element: its pass position.
struct Occurrence {
  int type;
  int e;
  int k;
};

// The occurrences of one pass, numbered 0 .. total - 1 in pass order:
// occurrence o of pass type p lies at base[p] + (e - 1) * per[p] + k - 1.
struct PassLayout {
  int types[10] = {};
  int per[10] = {};
  std::int64_t base[11] = {};
  int count = 0;

  std::int64_t total() const { return base[count]; }
  std::int64_t index(int p, int e, int k) const { return base[p] + std::int64_t{e - 1} * per[p] + (k - 1); }
};

PassLayout make_layout(const int* order, int n, bool faces) {
  PassLayout layout;
  layout.count = n;
  for (int p = 0; p < n; ++p) {
    const int type = order[p];
    layout.types[p] = type;
    layout.per[p] = faces ? topo::face_count(type) : topo::edge_count(type);
    layout.base[p + 1] = layout.base[p] + std::int64_t{type_count(type)} * layout.per[p];
  }
  return layout;
}

inline int ccon_first(int node) { return pool_i[ip_node_ccon1 + node - 1]; }
inline int ccon_end(int node) { return pool_i[ip_node_ccon1 + node]; }
inline int ccon_element(int s) { return pool_i[ip_node_ccon2 + 2 * std::int64_t{s - 1}]; }
inline int ccon_type(int s) { return pool_i[ip_node_ccon2 + 2 * std::int64_t{s - 1} + 1]; }

// Position of (e, type) in the node's connectivity list (past the end when
// absent).
int ccon_position(int node, int e, int type) {
  for (int s = ccon_first(node); s < ccon_end(node); ++s)
    if (ccon_element(s) == e && ccon_type(s) == type) return s;
  return ccon_end(node);
}

// Corner nodes of an occurrence in local order (4th 0 for a triangle), and
// the sorted key (the sorted corners of a triangle followed by 0).
using Corners = std::array<int, 4>;

inline Corners local_face_corners(const std::int32_t* nodes, int type, int k) {
  Corners c{0, 0, 0, 0};
  const int* lf = topo::local_face(type, k);
  for (int i = 0; i < 4; ++i) c[i] = lf[i] != 0 ? nodes[lf[i] - 1] : 0;
  return c;
}

Corners face_corners_of(const Occurrence& o) { return local_face_corners(element_node_list(o.e, o.type), o.type, o.k); }

inline void order_pair(int& a, int& b) {
  const int lo = std::min(a, b), hi = std::max(a, b);
  a = lo;
  b = hi;
}

// The corners sorted ascending (the first three of a triangle): a sorting
// network, the same order std::sort gives.
inline Corners face_key(const Corners& c) {
  Corners key = c;
  if (c[3] != 0) {
    order_pair(key[0], key[1]);
    order_pair(key[2], key[3]);
    order_pair(key[0], key[2]);
    order_pair(key[1], key[3]);
    order_pair(key[1], key[2]);
  } else {
    order_pair(key[0], key[1]);
    order_pair(key[1], key[2]);
    order_pair(key[0], key[1]);
  }
  return key;
}

// End nodes of a local edge; a shell reads node 3 where its node 4 is 0.
inline std::array<int, 2> local_edge_ends(const std::int32_t* nodes, int type, int k) {
  const int* le = topo::local_edge(type, k);
  auto node = [&](int local) {
    int n = nodes[local - 1];
    if (type == ELEMENT_SHELL && local == 4 && n == 0) n = nodes[2];
    return n;
  };
  return {node(le[0]), node(le[1])};
}

std::array<int, 2> edge_ends_of(const Occurrence& o) { return local_edge_ends(element_node_list(o.e, o.type), o.type, o.k); }

[[noreturn]] void too_many_elements(int node) {
  const int id = node_i2u(node);
  const int record = id < 1 ? 0 : id <= node_direct_ids() ? pool_i[ip_node_u2k + id - 1] : node_u2i_search(id);
  input_error_value(kCodeNode, record, 0, 0, kMessageNodeIsNotAllowedToBe, 1, id);
  // input_error with severity 1 does not return; keep the compiler informed.
  std::abort();
}

// " Bad nodal connectivity of element" and its ID under the element command
// of the type the element was read as.
[[noreturn]] void bad_connectivity(int e, int type) {
  // Element command of each solid type (tetl .. pric).
  static constexpr int kTypeCommand[9] = {2, 3, 4, 5, 6, 7, 34, 53, 50};
  int first = 0, second = 0;
  element_u2k_entry(e, type, first, second);
  const int command = is_solid_type(second) ? kTypeCommand[second - 1] : kTypeCommand[type - 1];
  input_error_value(command, first, 0, 0, kMessageBadNodalConnectivity, 1, solid_element_i2u(e, type));
  std::abort();
}

// A quadratic or cubic element may not name one node twice: the generated
// edge and face nodes and the smoothing of its faces assume distinct corners.
// (A linear element may, in the collapsed forms of the degenerate-hexahedron
// convention.)
void check_repeated_higher_order_nodes() {
  for (int type = 1; type <= kSolidTypeCount; ++type) {
    if (topo::type_order(type) == 1) continue;
    const int count = kTypeNodes[type - 1];
    const int n = model_counts.element_type_counts[type - 1];
    for (int e = 1; e <= n; ++e) {
      const std::int32_t* nodes = element_node_list(e, type);
      std::array<std::int32_t, kMaxElementNodes> sorted{};
      int given = 0;
      for (int i = 0; i < count; ++i)
        if (nodes[i] != 0) sorted[given++] = nodes[i];
      std::sort(sorted.begin(), sorted.begin() + given);
      if (std::adjacent_find(sorted.begin(), sorted.begin() + given) != sorted.begin() + given) bad_connectivity(e, type);
    }
  }
}

// Calls visit(o, p, nodes, type, e, k) for every occurrence of a pass in pass
// order, o counting from 0, p the position of the type in the pass.
template <typename Visit>
void for_each_occurrence(const PassLayout& layout, Visit&& visit) {
  std::int64_t o = 0;
  for (int p = 0; p < layout.count; ++p) {
    const int type = layout.types[p];
    const int n = type_count(type);
    const int per = layout.per[p];
    for (int e = 1; e <= n; ++e) {
      const std::int32_t* nodes = element_node_list(e, type);
      for (int k = 1; k <= per; ++k) visit(o++, p, nodes, type, e, k);
    }
  }
}

// An occurrence filed under the lowest node of its key: the rest of the key
// (the node itself is the same for all of the node's entries) and the pass
// position (pass p, element e, local number k) packed as p * 2^56 + e * 2^8 + k
// in two 32-bit halves, which orders like the occurrence number and decodes
// without a division. An entry takes 4 K + 4 bytes.
template <int K>
struct Filed {
  std::array<int, K - 1> rest;
  std::uint32_t low, high;

  std::uint64_t position() const { return (std::uint64_t{high} << 32) | low; }
  int pass() const { return static_cast<int>(position() >> 56); }
  int element() const { return static_cast<int>((position() >> 8) & 0xFFFFFFFFFFFFull); }
  int local() const { return static_cast<int>(position() & 0xFF); }
  bool same_key(const Filed& other) const {
    for (int i = 0; i < K - 1; ++i)
      if (rest[i] != other.rest[i]) return false;
    return true;
  }
  bool operator<(const Filed& other) const {
    for (int i = 0; i < K - 1; ++i)
      if (rest[i] != other.rest[i]) return rest[i] < other.rest[i];
    return position() < other.position();
  }
};

template <int K>
Filed<K> make_filed(const std::array<int, K>& key, int p, int e, int k) {
  Filed<K> f;
  for (int i = 1; i < K; ++i) f.rest[i - 1] = key[i];
  const std::uint64_t u = (std::uint64_t(p) << 56) | (std::uint64_t(e) << 8) | std::uint64_t(k);
  f.low = static_cast<std::uint32_t>(u);
  f.high = static_cast<std::uint32_t>(u >> 32);
  return f;
}

// The grouping of one list, kept from the counting call to the filling call.
// The members of group g are filed[start[g] .. start[g + 1] - 1], in pass
// order; group_of gives the group of every occurrence (-1: none).
template <int K>
struct Grouping {
  PassLayout layout;
  std::vector<std::int32_t> group_of;
  std::vector<std::int64_t> start;
  std::vector<Filed<K>> filed;
  std::int64_t records = 0;         // faces or edges (shells included)
  std::int64_t pairs = 0;           // (element, type) pairs
  std::int64_t extra = 0;           // extra face nodes by the highest kind of each face
  std::int64_t node_entries = 0;    // corners and extra nodes of all faces
  std::int64_t single_corners = 0;  // corners of the faces with one element

  // Member i as (type, element, local number).
  Occurrence member(std::int64_t i) const {
    const Filed<K>& f = filed[static_cast<std::size_t>(i)];
    return {layout.types[f.pass()], f.element(), f.local()};
  }
};
Grouping<4> face_grouping;
Grouping<2> edge_grouping;

// Groups the occurrences of a pass by their key: each occurrence is filed
// under the lowest node of its key (key[0]; none when it is 0 or less), the
// keys of one node are sorted by (key, occurrence), and equal keys form one
// group, its members in pass order. key_of(nodes, type, k) gives the key of a
// local face or edge; check(nodes, type, e, k) runs on every occurrence in
// pass order before anything is filed.
template <int K, typename KeyOf, typename Check>
void group_occurrences(Grouping<K>& g, KeyOf&& key_of, Check&& check) {
  const int n_nodes = model_counts.node_count;
  const std::int64_t total = g.layout.total();
  // bucket[node]: first the count of the node, then (after the prefix sum)
  // the filing cursor, which ends at the node's end = the next node's start.
  std::vector<std::int64_t> bucket(static_cast<std::size_t>(n_nodes) + 1, 0);
  for_each_occurrence(g.layout, [&](std::int64_t, int, const std::int32_t* nodes, int type, int e, int k) {
    const std::array<int, K> key = key_of(nodes, type, k);
    check(nodes, type, e, k);
    if (key[0] > 0) ++bucket[key[0]];
  });
  std::int64_t sum = 0;
  for (int n = 1; n <= n_nodes; ++n) {
    const std::int64_t count = bucket[n];
    bucket[n] = sum;
    sum += count;
  }
  std::vector<Filed<K>>& filed = g.filed;
  filed.assign(static_cast<std::size_t>(sum), Filed<K>{});
  for_each_occurrence(g.layout, [&](std::int64_t, int p, const std::int32_t* nodes, int type, int e, int k) {
    const std::array<int, K> key = key_of(nodes, type, k);
    if (key[0] > 0) filed[static_cast<std::size_t>(bucket[key[0]]++)] = make_filed<K>(key, p, e, k);
  });

  // Sort each node's occurrences (filed in pass order) and count the groups.
  // Nodes without occurrences are skipped: a model without faces (springs
  // only) has an empty list without storage, and no pointer is formed into it.
  std::int64_t groups = 0;
  std::int64_t a = 0;
  for (int node = 1; node <= n_nodes; ++node) {
    const std::int64_t b = bucket[node];
    if (b == a) continue;
    Filed<K>* first = filed.data() + a;
    Filed<K>* last = filed.data() + b;
    if (b - a <= 16) {
      for (Filed<K>* i = first + 1; i < last; ++i) {
        const Filed<K> x = *i;
        Filed<K>* j = i;
        for (; j > first && x < *(j - 1); --j) *j = *(j - 1);
        *j = x;
      }
    } else {
      std::sort(first, last);
    }
    for (Filed<K>* i = first; i < last; ++i)
      if (i == first || !i->same_key(*(i - 1))) ++groups;
    a = b;
  }

  g.group_of.assign(static_cast<std::size_t>(total), -1);
  g.start.assign(static_cast<std::size_t>(groups) + 1, 0);
  std::int64_t group = -1;
  a = 0;
  for (int node = 1; node <= n_nodes; ++node) {
    const std::int64_t b = bucket[node];
    for (std::int64_t i = a; i < b; ++i) {
      const Filed<K>& f = filed[static_cast<std::size_t>(i)];
      if (i == a || !f.same_key(filed[static_cast<std::size_t>(i - 1)])) g.start[static_cast<std::size_t>(++group)] = i;
      const std::int64_t o = g.layout.index(f.pass(), f.element(), f.local());
      g.group_of[static_cast<std::size_t>(o)] = static_cast<std::int32_t>(group);
    }
    a = b;
  }
  g.start[static_cast<std::size_t>(groups)] = sum;
}

// The creating member of a group: the first in (type code, element index)
// order, the earliest local number within that element.
template <int K>
Occurrence group_creator(const Grouping<K>& g, std::int64_t a, std::int64_t b, const Occurrence& self) {
  if (b - a == 1) return self;
  Occurrence best = g.member(a);
  for (std::int64_t i = a + 1; i < b; ++i) {
    const Occurrence o = g.member(i);
    const int r = type_rank(o.type), rb = type_rank(best.type);
    if (r < rb || (r == rb && o.e < best.e)) best = o;
  }
  return best;
}

// The other elements of a group in the order of the creator's first node's
// connectivity list; an element met twice is listed once.
template <int K>
void other_elements(const Grouping<K>& g, std::int64_t a, std::int64_t b, const Occurrence& creator, int first_node,
                    std::vector<std::array<int, 3>>& others) {
  others.clear();
  for (std::int64_t i = a; i < b; ++i) {
    const Occurrence o = g.member(i);
    if (o.e == creator.e && o.type == creator.type) continue;
    bool seen = false;
    for (const auto& x : others)
      if (x[1] == o.e && x[2] == o.type) seen = true;
    if (!seen) others.push_back({ccon_position(first_node, o.e, o.type), o.e, o.type});
  }
  // A stable insertion sort on the position (the lists are short).
  for (std::size_t i = 1; i < others.size(); ++i) {
    const std::array<int, 3> x = others[i];
    std::size_t j = i;
    for (; j > 0 && x[0] < others[j - 1][0]; --j) others[j] = others[j - 1];
    others[j] = x;
  }
}

// Number of records and pairs a grouping gives: one record per group, one
// pair per distinct element of a group. The occurrences of one element lie
// next to each other among a group's members (they are in pass order, and an
// element's local faces or edges are consecutive in it).
template <int K>
void count_records(Grouping<K>& g) {
  g.records = static_cast<std::int64_t>(g.start.size()) - 1;
  g.pairs = 0;
  for (std::int64_t k = 0; k < g.records; ++k) {
    Occurrence previous{0, 0, 0};
    for (std::int64_t i = g.start[k]; i < g.start[k + 1]; ++i) {
      const Occurrence o = g.member(i);
      if (i == g.start[k] || o.e != previous.e || o.type != previous.type) ++g.pairs;
      previous = o;
    }
  }
}

void group_faces() {
  Grouping<4>& g = face_grouping;
  g.layout = make_layout(kFacePassOrder, 9, true);
  g.extra = 0;

  // Candidate limit: the first corner of every local face, checked in pass
  // order before the grouping.
  group_occurrences(
      g, [](const std::int32_t* nodes, int type, int k) { return face_key(local_face_corners(nodes, type, k)); },
      [](const std::int32_t* nodes, int type, int, int k) {
        const int node = nodes[topo::local_face(type, k)[0] - 1];
        if (node > 0 && ccon_end(node) - ccon_first(node) - 1 > kMaxFaceCandidates) too_many_elements(node);
      });
  count_records(g);
  g.node_entries = 0;
  g.single_corners = 0;
  for (std::int64_t k = 0; k < g.records; ++k) {
    int hi = 0;
    for (std::int64_t i = g.start[k]; i < g.start[k + 1]; ++i) {
      const Occurrence o = g.member(i);
      hi = std::max(hi, topo::face_kind(o.type, o.k));
    }
    const Occurrence first = g.member(g.start[k]);
    const int corners = topo::face_corner_count(first.type, first.k);
    g.extra += topo::face_extra_nodes(hi);
    g.node_entries += corners + topo::face_extra_nodes(hi);
    if (g.start[k + 1] - g.start[k] == 1) g.single_corners += corners;
  }
  for (int s = 1; s <= model_counts.shell_count; ++s) {
    const std::int32_t* n = element_node_list(s, ELEMENT_SHELL);
    const int corners = (n[3] != 0 && n[3] != n[2]) ? 4 : 3;
    g.node_entries += corners;
    g.single_corners += corners;
  }
  g.records += model_counts.shell_count;
  g.pairs += model_counts.shell_count;
}

void build_faces(std::int64_t& extra_nodes) {
  const Grouping<4>& grouping = face_grouping;
  const PassLayout& layout = grouping.layout;
  const std::vector<std::int32_t>& group_of = grouping.group_of;
  const std::vector<std::int64_t>& start = grouping.start;

  std::vector<std::int32_t> face_of_group(start.size(), 0);
  std::vector<std::array<int, 3>> others;
  int faces = 0;
  std::int64_t pairs = 0;
  pool_i[ip_face_2] = 1;
  extra_nodes = 0;
  for_each_occurrence(layout, [&](std::int64_t o, int, const std::int32_t*, int type, int e, int k) {
    const std::int32_t g = group_of[o];
    if (g < 0 || face_of_group[g] != 0) return;
    const Occurrence self{type, e, k};
    const std::int64_t a = start[g], b = start[g + 1];
    const Occurrence creator = group_creator(grouping, a, b, self);
    if (creator.e != self.e || creator.type != self.type) return;
    const Corners c = face_corners_of(self);
    int hi = topo::face_kind(self.type, self.k), lo = hi;
    for (std::int64_t i = a; i < b; ++i) {
      const Occurrence m = grouping.member(i);
      const int kind = topo::face_kind(m.type, m.k);
      hi = std::max(hi, kind);
      lo = std::min(lo, kind);
    }
    other_elements(grouping, a, b, self, c[0], others);
    face_of_group[g] = ++faces;
    std::int32_t* rec = pool_i + ip_face_1 + 6 * std::int64_t{faces - 1};
    for (int i = 0; i < 4; ++i) rec[i] = c[i];
    rec[4] = hi;
    rec[5] = lo;
    std::int32_t* pair = pool_i + ip_face_3 + 2 * pairs;
    pair[0] = self.e;
    pair[1] = self.type;
    ++pairs;
    for (const auto& x : others) {
      pool_i[ip_face_3 + 2 * pairs] = x[1];
      pool_i[ip_face_3 + 2 * pairs + 1] = x[2];
      ++pairs;
    }
    pool_i[ip_face_2 + faces] = static_cast<std::int32_t>(pairs + 1);
    extra_nodes += topo::face_extra_nodes(hi);
  });

  // Shells: a face of their own each, no search for sharing.
  for (int s = 1; s <= model_counts.shell_count; ++s) {
    const std::int32_t* n = element_node_list(s, ELEMENT_SHELL);
    const bool quad = n[3] != 0 && n[3] != n[2];
    ++faces;
    std::int32_t* rec = pool_i + ip_face_1 + 6 * std::int64_t{faces - 1};
    rec[0] = n[0];
    rec[1] = n[1];
    rec[2] = n[2];
    rec[3] = quad ? n[3] : 0;
    rec[4] = rec[5] = quad ? 2 : 1;
    pool_i[ip_face_3 + 2 * pairs] = s;
    pool_i[ip_face_3 + 2 * pairs + 1] = ELEMENT_SHELL;
    ++pairs;
    pool_i[ip_face_2 + faces] = static_cast<std::int32_t>(pairs + 1);
  }
  model_counts.face_count = faces;
}

void group_edges() {
  Grouping<2>& g = edge_grouping;
  g.layout = make_layout(kEdgePassOrder, 10, false);

  // Degenerate edges: an error for hexahedra (checked in pass order before
  // the grouping), skipped for every other type.
  group_occurrences(
      g,
      [](const std::int32_t* nodes, int type, int k) -> std::array<int, 2> {
        const auto ends = local_edge_ends(nodes, type, k);
        if (ends[0] == ends[1] || ends[0] <= 0 || ends[1] <= 0) return {0, 0};
        return {std::min(ends[0], ends[1]), std::max(ends[0], ends[1])};
      },
      [](const std::int32_t* nodes, int type, int e, int k) {
        const auto ends = local_edge_ends(nodes, type, k);
        if (ends[0] == ends[1] && solid_family(type) == 1 && is_solid_type(type)) bad_connectivity(e, type);
      });
  count_records(g);
}

void build_edges() {
  const Grouping<2>& grouping = edge_grouping;
  const PassLayout& layout = grouping.layout;
  const std::vector<std::int32_t>& group_of = grouping.group_of;
  const std::vector<std::int64_t>& start = grouping.start;
  std::vector<std::int32_t> edge_of_group(start.size(), 0);
  std::vector<std::array<int, 3>> others;
  int edges = 0;
  std::int64_t pairs = 0;
  pool_i[ip_edge_2] = 1;
  for_each_occurrence(layout, [&](std::int64_t o, int, const std::int32_t*, int type, int e, int k) {
    const std::int32_t g = group_of[o];
    if (g < 0 || edge_of_group[g] != 0) return;
    const Occurrence self{type, e, k};
    const std::int64_t a = start[g], b = start[g + 1];
    const Occurrence creator = group_creator(grouping, a, b, self);
    if (creator.e != self.e || creator.type != self.type) return;
    const auto ends = edge_ends_of(self);
    int hi = topo::type_order(self.type), lo = hi;
    for (std::int64_t i = a; i < b; ++i) {
      const int order = topo::type_order(grouping.member(i).type);
      hi = std::max(hi, order);
      lo = std::min(lo, order);
    }
    other_elements(grouping, a, b, self, ends[0], others);
    edge_of_group[g] = ++edges;
    std::int32_t* rec = pool_i + ip_edge_1 + 6 * std::int64_t{edges - 1};
    rec[0] = ends[0];
    rec[1] = ends[1];
    rec[2] = rec[3] = 0;
    rec[4] = hi;
    rec[5] = lo;
    pool_i[ip_edge_3 + 2 * pairs] = self.e;
    pool_i[ip_edge_3 + 2 * pairs + 1] = self.type;
    ++pairs;
    for (const auto& x : others) {
      pool_i[ip_edge_3 + 2 * pairs] = x[1];
      pool_i[ip_edge_3 + 2 * pairs + 1] = x[2];
      ++pairs;
    }
    pool_i[ip_edge_2 + edges] = static_cast<std::int32_t>(pairs + 1);
  });
  model_counts.edge_count = edges;
}

}  // namespace

FaceEdgeBounds face_edge_bounds() {
  const std::int32_t* c = model_counts.element_type_counts;
  FaceEdgeBounds b;
  const std::int64_t tets = std::int64_t{c[0]} + c[2] + c[4];
  const std::int64_t hexes = std::int64_t{c[1]} + c[3] + c[5];
  const std::int64_t prisms = std::int64_t{c[6]} + c[7] + c[8];
  b.faces = 4 * tets + 6 * hexes + 5 * prisms + model_counts.shell_count;
  b.edges = 6 * tets + 12 * hexes + 9 * prisms + 4 * std::int64_t{model_counts.shell_count};
  return b;
}

FaceEdgeCounts count_face_edge_tables() {
  check_repeated_higher_order_nodes();
  group_faces();
  group_edges();
  FaceEdgeCounts c;
  c.faces = face_grouping.records;
  c.face_pairs = face_grouping.pairs;
  c.edges = edge_grouping.records;
  c.edge_pairs = edge_grouping.pairs;
  c.extra_nodes = face_grouping.extra;
  c.node_face_entries = face_grouping.node_entries;
  c.single_face_corners = face_grouping.single_corners;
  return c;
}

std::int64_t fill_face_edge_tables() {
  model_counts.face_count = 0;
  model_counts.edge_count = 0;
  std::int64_t extra = 0;
  build_faces(extra);
  build_edges();
  face_grouping = Grouping<4>{};
  edge_grouping = Grouping<2>{};
  return extra;
}

std::int64_t build_face_edge_tables() {
  count_face_edge_tables();
  return fill_face_edge_tables();
}

int find_local_face(int e, int type, const int* corners, int corner_count) {
  if (!is_solid_type(type)) return 0;
  const std::int32_t* nodes = element_node_list(e, type);
  for (int k = 1; k <= topo::face_count(type); ++k) {
    if (topo::face_corner_count(type, k) != corner_count) continue;
    const int* lf = topo::local_face(type, k);
    int matches = 0;
    for (int i = 0; i < corner_count; ++i)
      for (int j = 0; j < corner_count; ++j)
        if (corners[i] == nodes[lf[j] - 1]) ++matches;
    if (matches == corner_count) return k;
  }
  return 0;
}

int element_has_edge(int e, int type, int a, int b) {
  if (!is_solid_type(type) && type != ELEMENT_SHELL) return 0;
  const std::int32_t* nodes = element_node_list(e, type);
  for (int k = 1; k <= topo::edge_count(type); ++k) {
    const int* le = topo::local_edge(type, k);
    int n1 = nodes[le[0] - 1], n2 = nodes[le[1] - 1];
    if (type == ELEMENT_SHELL) {
      if (le[0] == 4 && n1 == 0) n1 = nodes[2];
      if (le[1] == 4 && n2 == 0) n2 = nodes[2];
      if (n1 == n2) continue;
    }
    if ((n1 == a && n2 == b) || (n1 == b && n2 == a)) return 1;
  }
  return 0;
}
