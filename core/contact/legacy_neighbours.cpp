// Neighbours of the master faces of every "*CONTACT_LEGACY" definition
// across each of their edges, which the contact kernel walks when a slave
// node slides from one face to the next; at time 0 also the check that
// neighbouring master faces are oriented the same way.
#include <algorithm>
#include <string>
#include <vector>

#include "core/contact/legacy_contact.h"
#include "core/database/fixed_format.h"
#include "core/database/run_state.h"
#include "core/input/report_writers.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/element_types.h"
#include "core/mesh/face_adjacency.h"
#include "core/mesh/faces.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/model_counts.h"

namespace {

// The counts bound the loops over an element's edges and faces, and slots caps how many edges of
// one of its faces get a neighbour entry.
struct ElementShape {
  int edges, faces, slots;
};

// An unlisted type gets zero counts, so the loops of the caller run empty and the element is
// passed over.
ElementShape element_shape(int type) {
  switch (type) {
    case 1: case 3: case 5: return {6, 4, 3};
    case 2: case 4: case 6: return {12, 6, 4};
    case 7: case 8: case 9: return {9, 5, 4};
    case 100: return {4, 1, 4};
    default: return {0, 0, 0};
  }
}

// Copies of one node in a split mesh compare equal once mapped to their base node. A zero, which
// marks a missing corner, passes through unchanged.
int base_node(int n, bool split) { return (split && n > 0) ? split_node_base(n) : n; }

void face_corners(int f, bool split, int* corners) {
  const std::int32_t* rec = pool_i + ip_face_1 + std::int64_t{f - 1} * kFaceRecord;
  for (int j = 0; j < 4; ++j) corners[j] = base_node(rec[j], split);
}

// Both ids take 10 characters and the text is padded with blanks to the 40 that att_text is told
// to expect.
void write_orientation_warning(int a, int b) {
  static constexpr std::string_view kHead =
      "Potential problem in contact. Element face normals are not consistently oriented.";
  static constexpr std::string_view kNodes = "  nodes shared by two element faces with different orientation: ";
  att_int(kHead, 0, static_cast<int>(kHead.size()), 0);
  std::string ids;
  put_i(ids, node_i2u(a), 10);
  put_i(ids, node_i2u(b), 10);
  ids.resize(40, ' ');
  att_text(kNodes, ids, static_cast<int>(kNodes.size()), 40);
  att_blank_line();
}

}  // namespace

// For each contact, a reverse table gives the list position of every external master face. Each
// face edge is then matched to an edge of the face's element, and the elements around that edge
// are searched for another master face with the same two nodes. An edge without such a face leaves
// its slot as it was.
void check_contact_face_orientation() {
  const int n = model_counts.legacy_contact_count;
  if (n < 1 || named_array_empty(POOL_I, named_slot::ip_cont_neigh)) return;
  const bool split = model_counts.split_group_count > 0;
  const bool split_edges = split && !named_array_empty(POOL_I, named_slot::ip_split_edge_ptr);
  const bool check = run_clock.time == 0.0;
  bool warned = false;
  std::vector<std::int32_t> scratch(static_cast<std::size_t>(std::max(model_counts.face_count, 1)), 0);
  const std::int32_t* mface = pool_i + ip_cont_mface;
  std::int32_t* neigh = pool_i + ip_cont_neigh;
  const auto external = [](int f) { return f >= 1 && pool_i[ip_face_ext + f - 1] != 0; };
  for (int c = 1; c <= n; ++c) {
    const int first = pool_i[ip_cont_ptr_mf + c - 1], end = pool_i[ip_cont_ptr_mf + c];
    // Clearing per contact keeps faces of another contact from being taken as neighbours.
    std::fill(scratch.begin(), scratch.end(), 0);
    for (int j = first; j < end; ++j)
      if (external(mface[j - 1])) scratch[mface[j - 1] - 1] = j;
    for (int j = first; j < end; ++j) {
      const int t = mface[j - 1];
      if (!external(t)) continue;
      int corner[4];
      face_corners(t, split, corner);
      const int el_first = pool_i[ip_face_2 + t - 1];
      if (pool_i[ip_face_2 + t] <= el_first) continue;
      const std::int64_t at = element_position(ip_face_3, el_first, 2);
      const int e = pool_i[at], type = pool_i[at + 1];
      const ElementShape shape = element_shape(type);
      // A fourth corner that is zero or repeats the third marks a triangle: corners 5, 6, 7, 7
      // give three edges.
      const bool quad = corner[3] != 0 && corner[3] != corner[2];
      const int face_edges = quad ? 4 : 3;
      for (int k = 1; k <= std::min(shape.slots, face_edges); ++k) {
        // The modulo closes the outline: edge 4 of a quadrilateral joins corners 4 and 1, edge 3
        // of a triangle corners 3 and 1.
        const int a = corner[k - 1], b = corner[k % face_edges];
        int global = 0;
        for (int l = 1; l <= shape.edges && global == 0; ++l) {
          const int g = element_edge(l, e, type);
          if (g < 1) continue;
          const std::int32_t* rec = pool_i + ip_edge_1 + 6 * std::int64_t{g - 1};
          const int u = base_node(rec[0], split), v = base_node(rec[1], split);
          if ((u == a && v == b) || (u == b && v == a)) global = g;
        }
        if (global == 0) continue;
        // A split mesh gives each element copies of its nodes, so the edge
        // lists only the element's own faces: the faces across it belong to
        // the elements of the coinciding edges of the other copies.
        std::vector<int> edges{global};
        if (split_edges)
          for (int q = pool_i[ip_split_edge_ptr + global - 1]; q < pool_i[ip_split_edge_ptr + global]; ++q)
            if (pool_i[ip_split_edge_neigh + q - 1] > 0) edges.push_back(pool_i[ip_split_edge_neigh + q - 1]);
        bool found = false;
        // The search stops at the first match, so where several master faces meet at an edge only
        // one is recorded.
        for (std::size_t x = 0; x < edges.size() && !found; ++x)
        for (int s = pool_i[ip_edge_2 + edges[x] - 1]; s < pool_i[ip_edge_2 + edges[x]] && !found; ++s) {
          const int ne = pool_i[ip_edge_3 + 2 * std::int64_t{s - 1}];
          const int ntype = pool_i[ip_edge_3 + 2 * std::int64_t{s - 1} + 1];
          const ElementShape nshape = element_shape(ntype);
          for (int h = 1; h <= nshape.faces && !found; ++h) {
            const int f = element_face(h, ne, ntype);
            if (f < 1 || f > model_counts.face_count || f == t || scratch[f - 1] == 0) continue;
            int nc[4];
            face_corners(f, split, nc);
            const auto has = [&](int x) { return std::find(nc, nc + 4, x) != nc + 4; };
            if (!has(a) || !has(b)) continue;
            found = true;
            // The stored value is the neighbour's position in the master list, not its face
            // number.
            neigh[4 * std::int64_t{j - 1} + k - 1] = scratch[f - 1];
            if (!check || warned) continue;
            const int n4 = nc[3] != 0 ? nc[3] : nc[2];
            // Faces oriented alike run through a shared edge in opposite directions. If this face
            // goes from 2 to 3, a neighbour that also goes from 2 to 3 is turned over, while 3 to
            // 2 agrees.
            const int pairs[4][2] = {{nc[0], nc[1]}, {nc[1], nc[2]}, {nc[2], n4}, {n4, nc[0]}};
            for (const auto& p : pairs)
              if (p[0] == a && p[1] == b && !warned) {
                write_orientation_warning(a, b);
                // The flag lives outside the contact loop, so one call prints at most one warning
                // for all contacts.
                warned = true;
              }
          }
        }
      }
    }
  }
}
