// Offset variables of the named arrays and the catalogue behind the name
// look-up.
//
// Every registered name is a process-wide offset variable holding `first` of
// its slot; a bulk name is an array of offsets indexed by sub-slot j directly
// (entry 0 unused). Numerical code reads these variables; it never looks a
// name up. The variables are refreshed whenever the arrays of their pool move.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

#define QN_ARRAY(letter, name, slot) extern std::int64_t name;
#define QN_BLOCK(letter, name, first_slot, count) extern std::int64_t name[(count) + 1];
#include "core/database/named_arrays.def"
#undef QN_ARRAY
#undef QN_BLOCK

// One catalogue row: name, pool letter, first slot and number of slots.
struct NamedArrayInfo {
  std::string_view name;
  char letter;
  std::int32_t first_slot;
  std::int32_t slot_count;
};

inline constexpr NamedArrayInfo kNamedArrayCatalogue[] = {
#define QN_ARRAY(letter, name, slot) {#name, #letter[0], slot, 1},
#define QN_BLOCK(letter, name, first_slot, count) {#name, #letter[0], first_slot, count},
#include "core/database/named_arrays.def"
#undef QN_ARRAY
#undef QN_BLOCK
};

inline constexpr std::size_t kNamedArrayCount = std::size(kNamedArrayCatalogue);

// Number of registered slots of each letter (i, r, s, c): its end marker's slot.
inline constexpr std::int64_t kRegisteredSlots[4] = {3642, 2440, 306, 1015};

// Longest name; the failure message of the look-up prints names in a field of
// this width.
inline constexpr std::size_t kNameFieldWidth = 20;

// Catalogue rows are grouped by letter in the order i, r, s, c; rows
// kCatalogueBegin[p] to kCatalogueBegin[p + 1] - 1 belong to pool p.
inline constexpr std::size_t kCatalogueBegin[5] = {
    0, 546, 546 + 442, 546 + 442 + 207, 546 + 442 + 207 + 16};

// The offset variable of catalogue row n: for a one-slot name `offsets` points
// at its variable, for a bulk name at its array (sub-slot j is offsets[j]).
struct OffsetBinding {
  std::int64_t* offsets;
};
extern const OffsetBinding kNamedArrayOffsets[];
