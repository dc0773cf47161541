// Definitions of the offset variables and their binding to catalogue rows,
// with compile-time checks of the catalogue's layout.
#include "core/database/named_arrays.h"

#define QN_ARRAY(letter, name, slot) std::int64_t name = 0;
#define QN_BLOCK(letter, name, first_slot, count) std::int64_t name[(count) + 1] = {};
#include "core/database/named_arrays.def"
#undef QN_ARRAY
#undef QN_BLOCK

const OffsetBinding kNamedArrayOffsets[] = {
#define QN_ARRAY(letter, name, slot) {&name},
#define QN_BLOCK(letter, name, first_slot, count) {name},
#include "core/database/named_arrays.def"
#undef QN_ARRAY
#undef QN_BLOCK
};
static_assert(std::size(kNamedArrayOffsets) == kNamedArrayCount);

namespace {

constexpr char kLetters[4] = {'i', 'r', 's', 'c'};

// Rows of each letter are contiguous, start at slot 1, follow each other
// without gaps and end with a one-slot end marker at the letter's last slot.
constexpr bool letter_layout_holds(int pool) {
  const std::size_t begin = kCatalogueBegin[pool];
  const std::size_t end = kCatalogueBegin[pool + 1];
  std::int64_t next_slot = 1;
  for (std::size_t n = begin; n < end; ++n) {
    const NamedArrayInfo& row = kNamedArrayCatalogue[n];
    if (row.letter != kLetters[pool] || row.first_slot != next_slot || row.slot_count < 1) return false;
    next_slot += row.slot_count;
  }
  const NamedArrayInfo& marker = kNamedArrayCatalogue[end - 1];
  return marker.slot_count == 1 && marker.first_slot == kRegisteredSlots[pool];
}

constexpr bool names_fit() {
  for (const NamedArrayInfo& row : kNamedArrayCatalogue) {
    if (row.name.size() > kNameFieldWidth || !row.name.starts_with("ip_")) return false;
  }
  return true;
}

}  // namespace

static_assert(kNamedArrayCount == 1211);
static_assert(kCatalogueBegin[4] == kNamedArrayCount);
static_assert(letter_layout_holds(0) && letter_layout_holds(1) && letter_layout_holds(2) &&
              letter_layout_holds(3));
static_assert(names_fit());
