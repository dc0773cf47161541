// Work pools, the named-array catalogue, the name look-up, the offset refresh
// and the creation of the pools.
#include <set>
#include <vector>

#include "core/database/named_arrays.h"
#include "pool_test_support.h"

namespace {

// Checks the catalogue that assigns slots to named arrays, the look-up from a name to its slots,
// and the copying of slot starts into the ip_ offset variables. A name and a letter lead to a slot
// range, the first of a slot says where its array begins in the pool, and db_refresh_pointers
// copies these starts into the offsets used as pool indices. Slots and positions count from 1.
// Pools are numbered 0 to 3 in the order i, r, s, c, which this table has to match.
constexpr char kLetters[4] = {'i', 'r', 's', 'c'};

TEST(NamedArrayCatalogue, CountsAndSlotCoverage) {
  // These counts change with the catalogue, and so does their sum at the end: 546 + 442 + 207 + 16
  // = 1211.
  const std::size_t expected_names[4] = {546, 442, 207, 16};
  std::set<std::string_view> names;
  for (int pool = 0; pool < 4; ++pool) {
    std::size_t count = 0;
    // One element extra, because slots count from 1 and index 0 stays unused.
    std::vector<int> covered(static_cast<std::size_t>(kRegisteredSlots[pool]) + 1, 0);
    for (const NamedArrayInfo& row : kNamedArrayCatalogue) {
      if (row.letter != kLetters[pool]) continue;
      ++count;
      // The set spans all four letters, so a name may belong to one pool only.
      EXPECT_TRUE(names.insert(row.name).second) << "registered twice: " << row.name;
      // 20 is also the width of the field in which the look-up error prints a name.
      EXPECT_LE(row.name.size(), 20u) << row.name;
      for (std::int32_t s = row.first_slot; s < row.first_slot + row.slot_count; ++s) {
        // Asserted rather than expected, because a slot out of range would index outside covered
        // below.
        ASSERT_GE(s, 1);
        ASSERT_LE(s, kRegisteredSlots[pool]) << row.name;
        ++covered[static_cast<std::size_t>(s)];
      }
    }
    EXPECT_EQ(count, expected_names[pool]) << kLetters[pool];
    for (std::size_t s = 1; s < covered.size(); ++s) {
      // A 0 would be a gap between arrays, a 2 an overlap.
      EXPECT_EQ(covered[s], 1) << "letter " << kLetters[pool] << " slot " << s;
    }
  }
  EXPECT_EQ(names.size(), 1211u);
}

// The range is half-open: ip_ikey with 1 and 1001 owns slots 1 to 1000, and a single array has end
// = first + 1.
struct RangeCase {
  std::string_view name;
  std::string_view letter;
  std::int64_t first;
  std::int64_t end;
};

TEST_F(PoolTest, SlotRangeOfNames) {
  const RangeCase cases[] = {
      {"ip_ikey", "i", 1, 1001},          {"ip_ipos", "i", 2001, 3001},
      {"ip_sph_iptr", "i", 3375, 3475},   {"ip_sph_id", "i", 3475, 3476},
      {"ip_sph_sptr", "s", 200, 300},     {"ip_frag_mass", "s", 300, 301},
      {"ip_iend", "i", 3642, 3643},       {"ip_rend", "r", 2440, 2441},
      {"ip_send", "s", 306, 307},         {"ip_cend", "c", 1015, 1016},
      {"ip_sms_val", "s", 1, 2},          {"ip_ckey", "c", 1, 1001},
      {"ip_tetq_psmooth", "r", 2258, 2259},  // type order B
      {"ip_tetq_volume", "r", 2072, 2073},   // type order A
      {"ip_tetl_node", "i", 3116, 3117},  {"ip_pric_node", "i", 3124, 3125},
      {"ip_tri_conn_tetl", "i", 3561, 3562}, {"ip_tri_conn_hexl", "i", 3562, 3563},
      {"ip_hexl_ueigvec", "r", 2157, 2158},  // order TH, after six fmat-like families
      {"ip_pril_forming_dir", "i", 3357, 3358},  // order HP
      {"ip_node_coord   ", "r", 2029, 2030},     // trailing blanks are ignored
      {"ip_node_coord", "real", 2029, 2030},     // only the first letter counts
  };
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    const SlotRange range = db_slot_range(c.name, c.letter);
    EXPECT_EQ(range.first, c.first);
    EXPECT_EQ(range.end, c.end);
    // The look-up also sets slot_count, which is 0 after start-up.
    EXPECT_EQ(pool_state.slot_count[pool_of_letter(c.letter)], kRegisteredSlots[pool_of_letter(c.letter)]);
  }
}

struct InvalidNameCase {
  std::string_view name;
  std::string_view letter;
  const char* field;  // the name as printed in its 20-column field
};

// Only trailing blanks are forgiven: a leading blank, capitals, a shortened name or the letter of
// another pool ends the run. The message pads the name to 20 columns or cuts it there.
TEST_F(PoolTest, InvalidNamesEndTheRunWithStatusOne) {
  const InvalidNameCase cases[] = {
      {" ip_node_coord", "r", " ip_node_coord      "},
      {"IP_NODE_COORD", "r", "IP_NODE_COORD       "},
      {"ip_node", "r", "ip_node             "},
      {"ip_node_coord", "i", "ip_node_coord       "},  // belongs to r
      {"ip_node_coord", "x", "ip_node_coord       "},
      {"ip_node_coord", "", "ip_node_coord       "},
      {"ip_this_name_is_far_too_long", "i", "ip_this_name_is_far_"},
  };
  for (const InvalidNameCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " / " + std::string(c.letter));
    // The field goes into a regular expression unescaped, so the names in the table must not
    // contain special characters such as a dot or a bracket.
    const std::string expected = std::string("^ Error: Invalid pointer name\n       ") + c.field + "\n$";
    EXPECT_CONSOLE_EXIT(db_slot_range(c.name, c.letter), expected);
  }
}

// Every offset variable of a pool, in catalogue order, as (row, sub-slot, value).
std::vector<std::int64_t> offsets_of(int pool) {
  std::vector<std::int64_t> values;
  for (std::size_t n = kCatalogueBegin[pool]; n < kCatalogueBegin[pool + 1]; ++n) {
    const std::int64_t* offsets = kNamedArrayOffsets[n].offsets;
    // A single array has a plain variable behind the pointer, a family has an array whose element
    // 0 is unused. Reading offsets[1] for a single array would go past its variable.
    if (kNamedArrayCatalogue[n].slot_count == 1) {
      values.push_back(*offsets);
    } else {
      for (std::int32_t j = 1; j <= kNamedArrayCatalogue[n].slot_count; ++j) values.push_back(offsets[j]);
    }
  }
  return values;
}

TEST_F(PoolTest, StartUpLeavesEveryOffsetAtOneAndNoPool) {
  for (int pool = 0; pool < 4; ++pool) {
    const std::vector<std::int64_t> values = offsets_of(pool);
    EXPECT_EQ(values.size(), static_cast<std::size_t>(kRegisteredSlots[pool]));
    // 1 is the first usable position, where an empty array in an empty pool begins.
    EXPECT_TRUE(std::all_of(values.begin(), values.end(), [](std::int64_t v) { return v == 1; }));
    EXPECT_EQ(pool_state.pool_length[pool], 0);
    EXPECT_EQ(pool_state.slot_count[pool], 0);
  }
  EXPECT_EQ(ip_ikey[1], 1);
  EXPECT_EQ(ip_ikey[1000], 1);
  EXPECT_EQ(ip_sph_sptr[100], 1);
  EXPECT_EQ(ip_node_coord, 1);
}

TEST_F(PoolTest, RefreshCopiesFirstOfEverySlotOfOneLetterOnly) {
  for (int pool = 0; pool < 4; ++pool) {
    // The value encodes pool and slot, so a wrong copy shows where it came from: slot 2029 of the
    // r pool holds 202029.
    for (std::int64_t k = 1; k <= kSlotTableSize; ++k) pool_slots[pool][k].first = 100000 * (pool + 1) + k;
  }
  db_refresh_pointers("r");
  EXPECT_EQ(ip_node_coord, 200000 + 2029);
  EXPECT_EQ(ip_rkey[1], 200000 + 1);
  EXPECT_EQ(ip_rkey[1000], 200000 + 1000);
  EXPECT_EQ(ip_rfcn[7], 200000 + 1007);
  EXPECT_EQ(ip_tetq_psmooth, 200000 + 2258);
  EXPECT_EQ(ip_rend, 200000 + 2440);
  EXPECT_EQ(ip_node_i2u, 1);  // the i pool was not refreshed
  EXPECT_EQ(ip_ikey[5], 1);

  // An unknown letter changes nothing here, while db_slot_range ends the run on it.
  db_refresh_pointers("x");
  EXPECT_EQ(ip_node_i2u, 1);

  db_refresh_pointers("i");
  db_refresh_pointers("s");
  db_refresh_pointers("c");
  EXPECT_EQ(ip_sph_iptr[1], 100000 + 3375);
  // Element 100 of a family lies 99 slots after its first: 3375 + 99 = 3474.
  EXPECT_EQ(ip_sph_iptr[100], 100000 + 3474);
  EXPECT_EQ(ip_sph_id, 100000 + 3475);
  EXPECT_EQ(ip_sph_sptr[100], 300000 + 299);
  EXPECT_EQ(ip_frag_mass, 300000 + 300);
  EXPECT_EQ(ip_ckey[999], 400000 + 999);
  EXPECT_EQ(ip_cend, 400000 + 1015);
}

TEST_F(PoolTest, InitCreatesDefaultPools) {
  db_init();
  // The default sizes 6553600 and 2000000, plus the one position added on creation.
  const std::int64_t lengths[4] = {6553601, 6553601, 6553601, 2000001};
  for (int pool = 0; pool < 4; ++pool) {
    EXPECT_EQ(pool_state.pool_length[pool], lengths[pool]);
    EXPECT_EQ(pool_state.pool_used[pool], 0);
    EXPECT_EQ(pool_state.pool_min_growth[pool], kPoolMinGrowth[pool]);
  }
  EXPECT_EQ(pool_state.pool_min_growth[POOL_R], 40000000);
  // Covers positions 1 to 6553600; the end pointer itself is not read.
  EXPECT_TRUE(std::all_of(pool_i + 1, pool_i + 6553601, [](std::int32_t v) { return v == 0; }));
  EXPECT_TRUE(std::all_of(pool_r + 1, pool_r + 6553601, [](double v) { return v == 0.0; }));
  EXPECT_TRUE(std::all_of(pool_s + 1, pool_s + 6553601, [](float v) { return v == 0.0f; }));
  EXPECT_FALSE(std::filesystem::exists(file_in_folder("mem.tmp")));
}

TEST_F(PoolTest, InitTakesSizesFromTheMemoryFileAndRaisesSmallOnesToOne) {
  // Sizes 0 and -7 are raised to 1 and give length 2. There is no ca line, so the character pool
  // keeps its default.
  write_text("quentar.mem", "ia   12345678\nra          0\nsa         -7\n");
  db_init();
  EXPECT_EQ(pool_state.pool_length[POOL_I], 12345679);
  EXPECT_EQ(pool_state.pool_length[POOL_R], 2);
  EXPECT_EQ(pool_state.pool_length[POOL_S], 2);
  EXPECT_EQ(pool_state.pool_length[POOL_C], 2000001);
  EXPECT_EQ(pool_r[1], 0.0);
  EXPECT_EQ(pool_s[1], 0.0f);
  EXPECT_FALSE(std::filesystem::exists(file_in_folder("quentar.mem")));
}

TEST_F(PoolTest, ArraysLieInSlotOrderAndTheEndMarkerFollowsTheLastArray) {
  create_small_pools(100, 1000);
  // The later slot is filled first, so that extending ip_ikey[3] has something to move:
  // ip_node_i2u goes from 1 to 6, and ip_node_u2i from 8 to 13.
  db_extend("ip_node_i2u", 1, 7, "i");
  db_extend("ip_ikey", 3, 5, "i");
  // Slot k spans first(k) .. first(k+1) - 1; every later slot moved by both.
  EXPECT_EQ(ip_ikey[3], 1);
  EXPECT_EQ(ip_ikey[4], 6);
  EXPECT_EQ(ip_node_i2u, 6);
  EXPECT_EQ(ip_node_u2i, 13);
  EXPECT_EQ(ip_iend, 13);
  // 7 + 5 = 12 positions are in use, so the marker stands at 13.
  EXPECT_EQ(ip_iend, pool_state.pool_used[POOL_I] + 1);
}

}  // namespace
