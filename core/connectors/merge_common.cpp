/*
 * Looks up the corners, elements and tied nodes of faces for the merge code, turning user node IDs
 * into internal indices. Nodes, elements and faces count from 1 and 0 stands for none, so callers
 * test an index before addressing an array with it.
 */
#include "core/connectors/merge_common.h"

#include "core/connectors/merge_definitions.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/input/keyword_codes.h"
#include "core/mesh/element_types.h"
#include "core/mesh/faces.h"
#include "core/mesh/id_lookup.h"
#include "core/records/setup_records.h"

void merge_face_corners(int f, int* corners) {
  const std::int32_t* record = pool_i + ip_face_1 + std::int64_t{f - 1} * kFaceRecord;
  for (int i = 0; i < 4; ++i) corners[i] = record[i];
  if (corners[3] == 0) corners[3] = corners[2];
}

bool merge_face_is_external(int f) { return pool_i[ip_face_2 + f] - pool_i[ip_face_2 + f - 1] == 1; }

void merge_face_element(int f, int& e, int& type) {
  e = type = 0;
  const int first = pool_i[ip_face_2 + f - 1];
  // Entries f - 1 and f of the offset table bound the element range of face f; an empty range
  // leaves both outputs 0.
  if (pool_i[ip_face_2 + f] - first < 1) return;
  const std::int64_t pair = element_position(ip_face_3, first, 2);
  e = pool_i[pair];
  type = pool_i[pair + 1];
}

void merge_node_to_face_line(int k, int& node, int& face) {
  using namespace setup_records;
  const std::int64_t si = int_stride(kCodeMergeNodeToFace, 5);
  node = face = 0;
  // A shorter record cannot hold the node and its four corners.
  if (si < 5) return;
  const int id = int_at(kCodeMergeNodeToFace, si, k, 1);
  node = id > 0 ? node_u2i(id, 0) : 0;
  int corners[4];
  for (int i = 0; i < 4; ++i) {
    const int cid = int_at(kCodeMergeNodeToFace, si, k, i + 2);
    corners[i] = cid > 0 ? node_u2i(cid, 0) : 0;
    if (cid != 0 && corners[i] <= 0) return;  // an unknown corner: no face
  }
  if (node <= 0 || corners[0] <= 0 || corners[1] <= 0 || corners[2] <= 0) return;
  face = find_face_by_nodes(corners);
}
