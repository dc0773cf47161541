// The four work pools, their slot tables, the name look-up and the creation
// of the pools.
#include "core/database/pools.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <unordered_map>

#include "core/database/exit.h"
#include "core/database/memory_file.h"
#include "core/database/named_arrays.h"
#include "core/database/pool_growth.h"

PoolState pool_state{};
PoolSlot pool_slots[4][kSlotTableSize + 1];

std::int32_t* pool_i = nullptr;
double* pool_r = nullptr;
float* pool_s = nullptr;
char* pool_c = nullptr;

int pool_index(char letter) {
  switch (letter) {
    case 'i': return POOL_I;
    case 'r': return POOL_R;
    case 's': return POOL_S;
    case 'c': return POOL_C;
    default: return -1;
  }
}

int pool_of_letter(std::string_view letter) {
  return letter.empty() ? -1 : pool_index(letter.front());
}

namespace {

constexpr const char* kLetterTexts[4] = {"i", "r", "s", "c"};

// Catalogue row of every name, built once on the first look-up.
const std::unordered_map<std::string_view, std::size_t>& name_index() {
  static const std::unordered_map<std::string_view, std::size_t> index = [] {
    std::unordered_map<std::string_view, std::size_t> map;
    map.reserve(kNamedArrayCount * 2);
    for (std::size_t n = 0; n < kNamedArrayCount; ++n) map.emplace(kNamedArrayCatalogue[n].name, n);
    return map;
  }();
  return index;
}

[[noreturn]] void invalid_pointer_name(std::string_view name) {
  std::string field(name.substr(0, std::min(name.size(), kNameFieldWidth)));
  field.resize(kNameFieldWidth, ' ');
  std::fputs(" Error: Invalid pointer name\n", stdout);
  std::fprintf(stdout, "       %s\n", field.c_str());
  exit_program(1);
}

// Catalogue row of a name (without trailing blanks). The reader and the
// parser append to a few arrays once per line: the rows of the names looked
// up last are kept in a small table, so such a look-up compares one name
// instead of hashing it.
std::size_t catalogue_row(std::string_view key, std::string_view name) {
  struct Recent {
    std::string_view name;
    std::size_t row = 0;
  };
  constexpr std::size_t kRecent = 16;
  thread_local Recent recent[kRecent];
  const std::size_t at =
      key.empty() ? 0 : (key.size() * 31 + static_cast<unsigned char>(key.back()) * 7 + key[key.size() / 2]) % kRecent;
  Recent& entry = recent[at];
  if (!key.empty() && entry.name == key) return entry.row;
  const auto& index = name_index();
  const auto found = index.find(key);
  if (found == index.end()) invalid_pointer_name(name);
  entry = {kNamedArrayCatalogue[found->second].name, found->second};
  return found->second;
}

}  // namespace

SlotRange db_slot_range(std::string_view name, std::string_view letter) {
  const int pool = pool_of_letter(letter);
  if (pool < 0) invalid_pointer_name(name);
  std::string_view key = name;
  const std::size_t last = key.find_last_not_of(' ');
  key = (last == std::string_view::npos) ? std::string_view{} : key.substr(0, last + 1);

  pool_state.slot_count[pool] = kRegisteredSlots[pool];
  const NamedArrayInfo& row = kNamedArrayCatalogue[catalogue_row(key, name)];
  if (pool_index(row.letter) != pool) invalid_pointer_name(name);
  return {row.first_slot, std::int64_t{row.first_slot} + row.slot_count};
}

void db_refresh_pointers(std::string_view letter) {
  const int pool = pool_of_letter(letter);
  if (pool < 0) return;
  const PoolSlot* slots = pool_slots[pool];
  for (std::size_t n = kCatalogueBegin[pool]; n < kCatalogueBegin[pool + 1]; ++n) {
    const NamedArrayInfo& row = kNamedArrayCatalogue[n];
    std::int64_t* offsets = kNamedArrayOffsets[n].offsets;
    if (row.slot_count == 1) {
      *offsets = slots[row.first_slot].first;
    } else {
      for (std::int32_t j = 1; j <= row.slot_count; ++j) offsets[j] = slots[row.first_slot + j - 1].first;
    }
  }
}

void db_reset_slot_tables() {
  // The storage is kept: what was in use may still hold values.
  for (int pool = 0; pool < 4; ++pool)
    pool_dirty_top[pool] = std::max(pool_dirty_top[pool], pool_state.pool_used[pool]);
  for (auto& table : pool_slots) {
    for (PoolSlot& slot : table) slot = PoolSlot{1, 0};
  }
  pool_state = PoolState{};
  for (const char* letter : kLetterTexts) db_refresh_pointers(letter);
}

void db_init() {
  std::int64_t size[4] = {kDefaultPoolSize[0], kDefaultPoolSize[1], kDefaultPoolSize[2], kDefaultPoolSize[3]};
  read_memory_file(size[POOL_I], size[POOL_R], size[POOL_S], size[POOL_C]);
  for (std::int64_t& s : size) s = std::max<std::int64_t>(s, 1);
  // Pools created here from zeroed blocks need no clearing (and stay
  // untouched until used).
  const bool fresh = pool_blocks_come_zeroed() && pool_state.pool_length[POOL_I] == 0 &&
                     pool_state.pool_length[POOL_R] == 0 && pool_state.pool_length[POOL_S] == 0;
  for (int pool = 0; pool < 4; ++pool) db_alloc(size[pool], kLetterTexts[pool]);
  if (!fresh) {
    std::fill(pool_i + 1, pool_i + size[POOL_I] + 1, 0);
    std::fill(pool_r + 1, pool_r + size[POOL_R] + 1, 0.0);
    std::fill(pool_s + 1, pool_s + size[POOL_S] + 1, 0.0f);
  }
  for (int pool = 0; pool < 4; ++pool) pool_state.pool_min_growth[pool] = kPoolMinGrowth[pool];
}
