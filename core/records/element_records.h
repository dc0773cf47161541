// The stored element lines of the nine solid keywords as set-up reads them:
// the keyword code and line length of each solid type, the integers of one
// stored line and the element, part and node IDs of a line. The element
// store (core/setup/element_store.h) builds the per-type arrays from them.
#pragma once

#include <cstdint>

#include "core/mesh/element_types.h"

// Keyword code of the input keyword of each solid type (type - 1).
inline constexpr int kElementKeywordCodes[kSolidTypeCount] = {2, 3, 4, 5, 6, 7, 34, 53, 50};
// Integers of one stored element line of each solid type.
inline constexpr int kInputRecordInts[kSolidTypeCount] = {6, 10, 12, 29, 22, 66, 10, 20, 42};

// Integer j (from 1) of stored record k of a solid type.
std::int32_t& record_int(int type, int k, int j);

// Element ID, part ID and node IDs of stored record k of a solid type (the
// type's node count; six for the linear prism, whose sixth node comes from
// slot 7 when slots 5 and 6 are equal).
void get_input_element(int k, int type, std::int32_t& id, std::int32_t& part, std::int32_t* nodes);
