/*
 * Builds per-node face tables in the integer pool from counts and running sums, and spreads face
 * values over nodes. The list set-up needs both passes in order: pass 1 gives the length to
 * allocate, and pass 2 uses up the running counts left in the pointers.
 */
#include "core/mesh_tools/node_face_lists.h"

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/mesh/faces.h"
#include "core/mesh/model_counts.h"

std::int64_t count_node_corner_faces() {
  const int nodes = model_counts.node_count;
  std::int32_t* ptr = pool_i + ip_cnorm_ptr;
  for (int n = 0; n <= nodes; ++n) ptr[n] = 0;
  for (int f = 1; f <= model_counts.face_count; ++f) {
    // Neighbouring entries of ip_face_2 bound a face's elements; a difference of 1 keeps faces
    // with exactly one.
    if (pool_i[ip_face_2 + f] - pool_i[ip_face_2 + f - 1] != 1) continue;
    const std::int32_t* c = pool_i + ip_face_1 + 6 * std::int64_t{f - 1};
    // A zero fourth corner marks a triangle; repeating the third corner keeps it from being
    // counted twice.
    const int c4 = c[3] != 0 ? c[3] : c[2];
    ++ptr[c[0] - 1];
    ++ptr[c[1] - 1];
    ++ptr[c[2] - 1];
    if (c4 != c[2]) ++ptr[c4 - 1];
  }
  for (int n = 1; n <= nodes; ++n) ptr[n] += ptr[n - 1];
  return ptr[nodes];
}

std::int64_t setup_node_face_lists(int pass) {
  const int nodes = model_counts.node_count;
  const int faces = model_counts.face_count;
  int list[kMaxFaceNodes];
  if (pass == 1) {
    std::int32_t* ptr = pool_i + ip_node_face_ptr;
    for (int n = 0; n <= nodes; ++n) ptr[n] = 0;
    for (int f = 1; f <= faces; ++f) {
      face_nodes(f, list);
      for (const int node : list)
        if (node != 0) ++ptr[node - 1];
    }
    for (int n = 1; n <= nodes; ++n) ptr[n] += ptr[n - 1];
    return ptr[nodes];
  }
  for (int f = 1; f <= faces; ++f) {
    face_nodes(f, list);
    for (const int node : list) {
      if (node == 0) continue;
      // The running count is the node's last slot, so filling steps backwards.
      std::int32_t& d = pool_i[ip_node_face_ptr + node - 1];
      pool_i[ip_node_face_list + d - 1] = f;
      --d;
    }
  }
  // With 2 and 3 faces at two nodes, filling takes the pointers from 2, 5, 5 to 0, 2, 5; adding 1
  // gives starts 1 and 3 and end marker 6.
  for (int n = 0; n <= nodes; ++n) pool_i[ip_node_face_ptr + n] += 1;
  return pool_i[ip_node_face_ptr + nodes] - 1;
}

// Adds onto what nodal already holds, so values of several faces accumulate; an unknown type adds
// nothing.
void face_value_to_nodes(int face, double value, double* nodal) {
  const std::int32_t* rec = pool_i + ip_face_1 + 6 * std::int64_t{face - 1};
  const int type = rec[4];
  const std::int32_t* further = pool_i + ip_face_5 + pool_i[ip_face_4 + face - 1] - 1;
  auto add = [&](int node, double w) {
    if (node > 0) nodal[node - 1] += value * w;
  };
  switch (type) {
    case 1:
      for (int i = 0; i < 3; ++i) add(rec[i], 1.0 / 3.0);
      break;
    case 2:
      for (int i = 0; i < 4; ++i) add(rec[i], 0.25);
      break;
    case 3:
      for (int i = 0; i < 3; ++i) add(rec[i], 0.25);
      for (int i = 0; i < 3; ++i) add(further[i], 0.0833);
      break;
    case 4:
      for (int i = 0; i < 4; ++i) add(rec[i], 0.1736111111111111);
      // Four corners, four further nodes and the centre weigh 100/144 + 40/144 + 4/144 = 1.
      for (int i = 0; i < 4; ++i) add(further[i], 0.06944444444444445);
      add(further[4], 0.027777777777777776);
      break;
    case 5:
      for (int i = 0; i < 3; ++i) add(rec[i], 0.166666);
      for (int i = 0; i < 6; ++i) add(further[i], 0.066666);
      add(further[6], 0.1);
      break;
    case 6:
      for (int i = 0; i < 4; ++i) add(rec[i], 0.1111);
      for (int i = 0; i < 8; ++i) add(further[i], 0.0555);
      for (int i = 8; i < 12; ++i) add(further[i], 0.0278);
      break;
    default:
      break;
  }
}
