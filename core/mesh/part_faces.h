// The structure a feature works against, given as a set of parts: the faces
// their elements own and the nodes of those faces.
#pragma once

#include <cstdint>
#include <vector>

// The faces, in face order, owned by an element of a flagged part
// (part_flags[p - 1] != 0 for the internal part index p), only the faces
// still external when external_only; node_marks[n] (node_count + 1 entries)
// is set to 1 for every node n of those faces.
std::vector<std::int32_t> faces_of_flagged_parts(const std::int32_t* part_flags, bool external_only,
                                                 std::uint8_t* node_marks);
