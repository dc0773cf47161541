// Test support: small meshes placed straight into the element arrays, with
// the face and edge lists built by the mesh library itself (the builder and
// the face connectivity), in the order model set-up uses.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <vector>

#include "core/mesh/face_adjacency.h"
#include "core/mesh/face_connectivity.h"
#include "core/mesh/face_tables.h"
#include "topology_support.h"

// Runs a statement that must end the process with status 1, with its console
// lines sent to standard error so that they can be matched.
#define EXPECT_MESH_EXIT(statement, regex)  \
  EXPECT_EXIT(                              \
      {                                     \
        std::fflush(stdout);                \
        dup2(STDERR_FILENO, STDOUT_FILENO); \
        statement;                          \
      },                                    \
      ::testing::ExitedWithCode(1), regex)

class MeshTopologyTest : public TopologyPools {
 protected:
  // Node tables for n nodes with user IDs 1..n (ip_node_i2u, u2i, u2k),
  // coordinates and constraint codes.
  static void allocate_node_tables(int n) {
    allocate_nodes(n);
    extend("ip_node_i2u", n, "i");
    extend("ip_node_u2i", n, "i");
    extend("ip_node_u2k", n, "i");
    extend("ip_node_bc", n, "i");
    for (int k = 1; k <= n; ++k) {
      set_int(ip_node_i2u, k, k);
      set_int(ip_node_u2i, k, k);
      set_int(ip_node_u2k, k, k);
    }
    model_counts.max_node_id = n;
  }

  // Element user IDs: element e of type t gets 100 t + e.
  static void number_elements() {
    int largest = 0;
    for (int t = 1; t <= 9; ++t) largest = std::max(largest, 100 * t + model_counts.element_type_counts[t - 1]);
    extend("ip_element_u2i", 3 * largest, "i");
    extend("ip_element_u2k", 2 * largest, "i");
    for (int t = 1; t <= 9; ++t)
      for (int e = 1; e <= model_counts.element_type_counts[t - 1]; ++e) {
        const int id = 100 * t + e;
        set_int(element_arrays::i2u.base(t), e, id);
        pool_i[ip_element_u2i + 3 * (id - 1)] = e;
        pool_i[ip_element_u2i + 3 * (id - 1) + 1] = t;
        pool_i[ip_element_u2i + 3 * (id - 1) + 2] = t;
        pool_i[ip_element_u2k + 2 * (id - 1)] = e;
        pool_i[ip_element_u2k + 2 * (id - 1) + 1] = t;
      }
    model_counts.max_element_id = largest;
  }

  // The face and edge lists at their bounds; returns the extra face nodes.
  static std::int64_t build_tables() {
    build_connectivity();
    number_elements();
    const FaceEdgeBounds b = face_edge_bounds();
    extend("ip_face_1", 6 * b.faces + 6, "i");
    extend("ip_face_2", b.faces + 1, "i");
    extend("ip_face_3", 4 * b.faces + 4, "i");
    extend("ip_edge_1", 6 * b.edges + 6, "i");
    extend("ip_edge_2", b.edges + 1, "i");
    extend("ip_edge_3", 4 * b.edges + 4, "i");
    return build_face_edge_tables();
  }

  // build_tables, then init_face_2 with its arrays.
  static void build_topology() {
    const std::int64_t extra = build_tables();
    const int f = model_counts.face_count;
    extend("ip_face_4", f + 1, "i");
    extend("ip_face_5", extra + 1, "i");
    extend("ip_face_6", 4 * f + 4, "i");
    extend("ip_face_neigh", 4 * f + 4, "i");
    extend("ip_face_ext", f + 1, "i");
    init_face_2();
  }

  static std::vector<int> face_record(int f) {
    return std::vector<int>(pool_i + ip_face_1 + 6 * (f - 1), pool_i + ip_face_1 + 6 * f);
  }
  static std::vector<int> edge_record(int x) {
    return std::vector<int>(pool_i + ip_edge_1 + 6 * (x - 1), pool_i + ip_edge_1 + 6 * x);
  }
  // (element, type) pairs of a face / edge.
  static std::vector<std::array<int, 2>> face_owners(int f) {
    std::vector<std::array<int, 2>> out;
    for (int s = pool_i[ip_face_2 + f - 1]; s < pool_i[ip_face_2 + f]; ++s)
      out.push_back({pool_i[ip_face_3 + 2 * (s - 1)], pool_i[ip_face_3 + 2 * (s - 1) + 1]});
    return out;
  }
  static std::vector<std::array<int, 2>> edge_owners(int x) {
    std::vector<std::array<int, 2>> out;
    for (int s = pool_i[ip_edge_2 + x - 1]; s < pool_i[ip_edge_2 + x]; ++s)
      out.push_back({pool_i[ip_edge_3 + 2 * (s - 1)], pool_i[ip_edge_3 + 2 * (s - 1) + 1]});
    return out;
  }

  // A block of nx x ny x nz unit hexahedra (hexl) with nodes numbered x
  // fastest.
  static void hex_block(int nx, int ny, int nz, int type = ELEMENT_HEXL) {
    const int n = (nx + 1) * (ny + 1) * (nz + 1);
    allocate_node_tables(n);
    auto id = [&](int i, int j, int k) { return 1 + i + (nx + 1) * (j + (ny + 1) * k); };
    for (int k = 0; k <= nz; ++k)
      for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i) set_node(id(i, j, k), i, j, k);
    allocate_type(type, nx * ny * nz);
    int e = 0;
    for (int k = 0; k < nz; ++k)
      for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i)
          set_nodes_of(++e, type,
                       {id(i, j, k), id(i + 1, j, k), id(i + 1, j + 1, k), id(i, j + 1, k), id(i, j, k + 1),
                        id(i + 1, j, k + 1), id(i + 1, j + 1, k + 1), id(i, j + 1, k + 1)});
  }
};
