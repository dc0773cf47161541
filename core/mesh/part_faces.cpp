/*
 * Walks the face list once and keeps each face with at least one owning element in a flagged part,
 * marking the nodes of the kept faces on the way.
 */
#include "core/mesh/part_faces.h"

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/faces.h"
#include "core/mesh/model_counts.h"

std::vector<std::int32_t> faces_of_flagged_parts(const std::int32_t* part_flags, bool external_only,
                                                 std::uint8_t* node_marks) {
  std::vector<std::int32_t> faces;
  const int node_count = model_counts.node_count;
  for (int f = 1; f <= model_counts.face_count; ++f) {
    if (external_only && pool_i[ip_face_ext + f - 1] == 0) continue;
    bool listed = false;
    // Owners are (element, type) pairs in 1-based compressed rows; the scan stops at the first
    // flagged one, so no face is listed twice.
    for (int q = pool_i[ip_face_2 + f - 1]; q < pool_i[ip_face_2 + f] && !listed; ++q) {
      const std::int64_t pair = ip_face_3 + std::int64_t{q - 1} * 2;
      const int part = element_part(pool_i[pair], pool_i[pair + 1]);
      listed = part >= 1 && part <= model_counts.part_count && part_flags[part - 1] != 0;
    }
    if (!listed) continue;
    faces.push_back(f);
    int nodes[kMaxFaceNodes];
    face_nodes(f, nodes);
    // Marks are only ever set, so the caller has to clear them beforehand.
    for (const int n : nodes)
      if (n >= 1 && n <= node_count) node_marks[n] = 1;
  }
  return faces;
}
