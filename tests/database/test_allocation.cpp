// Lengthening, shortening and appending of named arrays, and the release of
// the bulky keyword-store slots.
#include <cstring>
#include <vector>

#include "core/database/named_arrays.h"
#include "pool_test_support.h"

namespace {

// Two consecutive arrays of one pool and a third, later one, with sample
// values of the pool's element type.
template <typename T> struct PoolCase;
// The tests rely on the choice of names in each specialization: second_name must be the slot right
// after first_name, and last_name the final array of its pool, still empty after the set-up.
template <> struct PoolCase<std::int32_t> {
  static constexpr const char* letter = "i";
  static constexpr int pool = POOL_I;
  static constexpr const char* first_name = "ip_node_i2u";   // slot 3070
  static constexpr const char* second_name = "ip_node_u2i";  // slot 3071
  static constexpr const char* last_name = "ip_senext_idata";  // just before ip_iend
  // A function rather than a stored pointer, because the pool base can change when the pool is
  // reallocated.
  static std::int32_t* data() { return pool_i; }
  // Sample values differ from the fill value for each n used, so a position that should have been
  // cleared but was not shows up.
  static std::int32_t value(int n) { return 1000 + n; }
  static constexpr std::int32_t fill = 0;
};
template <> struct PoolCase<double> {
  static constexpr const char* letter = "r";
  static constexpr int pool = POOL_R;
  static constexpr const char* first_name = "ip_node_coord";
  static constexpr const char* second_name = "ip_node_ini_coord";
  static constexpr const char* last_name = "ip_senext_rdata";
  static double* data() { return pool_r; }
  // Halves, like the quarters of the float case, are exact in binary, so the tests can compare
  // with EXPECT_EQ.
  static double value(int n) { return 0.5 + n; }
  static constexpr double fill = 0.0;
};
template <> struct PoolCase<float> {
  static constexpr const char* letter = "s";
  static constexpr int pool = POOL_S;
  static constexpr const char* first_name = "ip_cont_ndisp";
  static constexpr const char* second_name = "ip_cont_tdisp";
  static constexpr const char* last_name = "ip_frag_shape";
  static float* data() { return pool_s; }
  static float value(int n) { return 0.25f + static_cast<float>(n); }
  static constexpr float fill = 0.0f;
};
template <> struct PoolCase<char> {
  static constexpr const char* letter = "c";
  static constexpr int pool = POOL_C;
  static constexpr const char* first_name = "ip_part_title";
  static constexpr const char* second_name = "ip_part_set_title";
  static constexpr const char* last_name = "ip_senext_title";
  static char* data() { return pool_c; }
  // Letters repeat after 26 values, so value(26) is 'a' again, but none equals the blank used as
  // fill.
  static char value(int n) { return static_cast<char>('a' + n % 26); }
  static constexpr char fill = ' ';
};

template <typename T>
class ExtendTest : public PoolTest {
 protected:
  using Case = PoolCase<T>;
  // Index of the pool in pool_slots, pool_state.pool_used and kRegisteredSlots.
  static constexpr int kPool = Case::pool;

  // Array A of 5 values, array B (the next slot) of 4 values.
  void SetUp() override {
    // The base set-up comes first: it resets the slot tables that the pools and arrays below are
    // built on.
    PoolTest::SetUp();
    create_small_pools(50, 100);
    db_extend(Case::first_name, 1, 5, Case::letter);
    db_extend(Case::second_name, 1, 4, Case::letter);
    // Writing straight into the pool leaves the fill mark alone, so both arrays have a length but
    // count as having nothing appended.
    for (int n = 0; n < 5; ++n) at(first_of(Case::first_name, Case::letter) + n) = Case::value(n);
    // Numbers from 10 on keep the values of B apart from those of A, so a move to the wrong place
    // is noticed.
    for (int n = 0; n < 4; ++n) at(first_of(Case::second_name, Case::letter) + n) = Case::value(10 + n);
  }
  static T& at(std::int64_t p) { return Case::data()[p]; }
};

using PoolTypes = ::testing::Types<std::int32_t, double, float, char>;
TYPED_TEST_SUITE(ExtendTest, PoolTypes);

// Lengthening A by 3 shifts B from a+5..a+8 to a+8..a+11. The ranges overlap at a+8, so the move
// has to save the last value of B before its first one lands there.
TYPED_TEST(ExtendTest, LengtheningKeepsContentsAndMovesLaterArrays) {
  using Case = typename TestFixture::Case;
  const std::int64_t a = first_of(Case::first_name, Case::letter);
  const std::int64_t b = first_of(Case::second_name, Case::letter);
  // One past the last used position, which is where the closing slot of the pool starts.
  const std::int64_t end_marker = pool_state.pool_used[TestFixture::kPool] + 1;
  // Arrays lie without gaps: the start of a slot is also the end of the one before it, which is
  // how length_of gets its result.
  EXPECT_EQ(b, a + 5);

  db_extend(Case::first_name, 1, 3, Case::letter);

  EXPECT_EQ(first_of(Case::first_name, Case::letter), a);
  for (int n = 0; n < 5; ++n) EXPECT_EQ(TestFixture::at(a + n), Case::value(n));
  // These three positions held the first values of B until the move, so they must be cleared after
  // B has been copied away.
  for (int n = 5; n < 8; ++n) EXPECT_EQ(TestFixture::at(a + n), Case::fill);
  EXPECT_EQ(first_of(Case::second_name, Case::letter), b + 3);
  for (int n = 0; n < 4; ++n) EXPECT_EQ(TestFixture::at(b + 3 + n), Case::value(10 + n));
  // The use grows by 3, and end_marker was already one past the old use, hence + 2 here and + 3
  // for the closing slot.
  EXPECT_EQ(pool_state.pool_used[TestFixture::kPool], end_marker + 2);
  EXPECT_EQ(pool_slots[TestFixture::kPool][kRegisteredSlots[TestFixture::kPool]].first, end_marker + 3);
  EXPECT_FALSE(std::filesystem::exists(this->file_in_folder("mem.tmp")));
}

// A loses its values 3 and 4, and B moves down by 2. B ended at the last used position, so the two
// positions it leaves are used - 1 and used, which must go back to the fill value.
TYPED_TEST(ExtendTest, ShorteningDropsTheTailAndClearsVacatedPositions) {
  using Case = typename TestFixture::Case;
  const std::int64_t a = first_of(Case::first_name, Case::letter);
  const std::int64_t b = first_of(Case::second_name, Case::letter);
  const std::int64_t used = pool_state.pool_used[TestFixture::kPool];

  db_extend(Case::first_name, 1, -2, Case::letter);

  for (int n = 0; n < 3; ++n) EXPECT_EQ(TestFixture::at(a + n), Case::value(n));
  EXPECT_EQ(first_of(Case::second_name, Case::letter), b - 2);
  for (int n = 0; n < 4; ++n) EXPECT_EQ(TestFixture::at(b - 2 + n), Case::value(10 + n));
  EXPECT_EQ(pool_state.pool_used[TestFixture::kPool], used - 2);
  EXPECT_EQ(TestFixture::at(used - 1), Case::fill);
  EXPECT_EQ(TestFixture::at(used), Case::fill);
}

// Nothing lies behind the last array except the closing slot, so only that slot and the use count
// change. The case goes through db_extend_long, which is expected to act like db_extend.
TYPED_TEST(ExtendTest, LengtheningTheLastArrayMovesNothing) {
  using Case = typename TestFixture::Case;
  const std::int64_t used = pool_state.pool_used[TestFixture::kPool];
  // An empty last array starts one past the last used position.
  EXPECT_EQ(first_of(Case::last_name, Case::letter), used + 1);
  db_extend_long(Case::last_name, 1, 4, Case::letter);
  EXPECT_EQ(pool_state.pool_used[TestFixture::kPool], used + 4);
  for (std::int64_t p = used + 1; p <= used + 4; ++p) EXPECT_EQ(TestFixture::at(p), Case::fill);
  EXPECT_EQ(pool_slots[TestFixture::kPool][kRegisteredSlots[TestFixture::kPool]].first, used + 5);
  EXPECT_EQ(TestFixture::at(first_of(Case::second_name, Case::letter)), Case::value(10));
}

// The fill mark, not the length, decides where values go. It stands at a-1 after the set-up, so
// the first append overwrites the values written there directly.
TYPED_TEST(ExtendTest, AppendFillsAfterTheFillMark) {
  using Case = typename TestFixture::Case;
  const std::int64_t a = first_of(Case::first_name, Case::letter);
  const std::int64_t b = first_of(Case::second_name, Case::letter);
  // Array A has room for 5 entries and none appended: 3 values fit.
  const TypeParam three[3] = {Case::value(20), Case::value(21), Case::value(22)};
  db_resize(Case::first_name, 1, three, 3, Case::letter);
  EXPECT_EQ(last_of(Case::first_name, Case::letter), a + 2);
  EXPECT_EQ(first_of(Case::second_name, Case::letter), b);
  for (int n = 0; n < 3; ++n) EXPECT_EQ(TestFixture::at(a + n), three[n]);
  // 4 more overrun it by 2: it grows by the minimum step, later arrays move.
  const TypeParam four[4] = {Case::value(23), Case::value(24), Case::value(25), Case::value(26)};
  db_resize(Case::first_name, 1, four, 4, Case::letter);
  EXPECT_EQ(last_of(Case::first_name, Case::letter), a + 6);
  EXPECT_EQ(length_of(Case::first_name, Case::letter), 5 + kResizeMinimumStep);
  for (int n = 0; n < 4; ++n) EXPECT_EQ(TestFixture::at(a + 3 + n), four[n]);
  // Seven values end at a+6. Position a+7 held the third value of B before the growth, so a fill
  // value here shows that the new room was cleared.
  EXPECT_EQ(TestFixture::at(a + 7), Case::fill);
  EXPECT_EQ(first_of(Case::second_name, Case::letter), b + kResizeMinimumStep);
  EXPECT_EQ(TestFixture::at(b + kResizeMinimumStep), Case::value(10));
}

// Copy of the bookkeeping and of the integer pool, used to show that two ways of working end in
// the same state. Contents of the other pools are not kept, so a test that needs them must compare
// them itself.
struct Snapshot {
  PoolState state;
  std::vector<PoolSlot> slots;
  std::vector<std::int32_t> ints;
  bool operator==(const Snapshot& other) const {
    // The state is compared byte by byte, the slots by their two positions.
    return std::memcmp(&state, &other.state, sizeof state) == 0 && ints == other.ints &&
           std::equal(slots.begin(), slots.end(), other.slots.begin(), other.slots.end(),
                      [](const PoolSlot& x, const PoolSlot& y) { return x.first == y.first && x.last == y.last; });
  }
};

Snapshot snapshot() {
  Snapshot s{pool_state, {}, {}};
  for (const auto& table : pool_slots) s.slots.insert(s.slots.end(), std::begin(table), std::end(table));
  // Positions count from 1, and those beyond the used part are left out because their contents
  // carry no meaning.
  s.ints.assign(pool_i + 1, pool_i + pool_state.pool_used[POOL_I] + 1);
  return s;
}

// A length change of 0 and a letter that names no pool, including the empty one, must return
// without touching state, slots or contents.
TEST_F(PoolTest, NoOpCallsChangeNothing) {
  create_small_pools(100, 1000);
  db_extend("ip_node_i2u", 1, 6, "i");
  pool_i[ip_node_i2u] = 42;
  const std::int32_t value = 9;
  const Snapshot before = snapshot();
  db_extend("ip_node_i2u", 1, 0, "i");
  db_extend("ip_node_i2u", 1, 5, "x");
  db_extend_long("ip_node_coord", 1, 5, "x");
  db_resize("ip_node_i2u", 1, &value, 1, "x");
  db_resize("ip_node_i2u", 1, &value, 1, "");
  EXPECT_TRUE(snapshot() == before);
}

// Sub-slots 0 and -3 both fall on sub-slot 1, so the changes add up to 5 + 2 = 7 and sub-slot 2
// starts at 1 + 7 = 8.
TEST_F(PoolTest, SubSlotBelowOneActsAsOne) {
  create_small_pools(100, 1000);
  db_extend("ip_ikey", 0, 5, "i");
  db_extend("ip_ikey", -3, 2, "i");
  EXPECT_EQ(length_of("ip_ikey", "i", 1), 7);
  EXPECT_EQ(ip_ikey[2], 8);
  const std::int32_t value = 77;
  db_resize("ip_ifcn", -1, &value, 1, "i");
  EXPECT_EQ(last_of("ip_ifcn", "i", 1), ip_ifcn[1]);
  EXPECT_EQ(pool_i[ip_ifcn[1]], 77);
}

// Each statement runs in a child process, so the pools here stay as they were for the next one.
// The anchors in the expected text allow no other console output around the message.
TEST_F(PoolTest, SubSlotPastTheBlockEndsTheRunWithStatusOne) {
  create_small_pools(100, 1000);
  const std::int32_t value = 1;
  const std::string expected = "^ Error: exceeding pointer array size\n$";
  EXPECT_CONSOLE_EXIT(db_extend("ip_node_coord", 2, 1, "r"), expected);
  EXPECT_CONSOLE_EXIT(db_extend("ip_ikey", 1001, 1, "i"), expected);
  EXPECT_CONSOLE_EXIT(db_extend_long_s("ip_sph_sptr", 101, 1), expected);
  EXPECT_CONSOLE_EXIT(db_resize("ip_sph_iptr", 101, &value, 1, "i"), expected);
  EXPECT_CONSOLE_EXIT(db_extend("ip_nodes", 1, 1, "i"), "^ Error: Invalid pointer name\n");
}

// Integers are offered with the letter of the double pool; the element type of the values has to
// agree with the letter.
TEST_F(PoolTest, ValuesOfTheWrongTypeEndTheRun) {
  create_small_pools(100, 1000);
  const std::int32_t value = 1;
  EXPECT_CONSOLE_EXIT(db_resize("ip_node_coord", 1, &value, 1, "r"),
                      "^ Error: values do not match the pool letter in db_resize\n$");
}

// An array that is too short grows by the largest of the missing room, 10000 and a quarter of its
// length. The pool starts with 100 positions, so it must be enlarged as well, and pool_i is
// therefore read afresh after each call.
TEST_F(PoolTest, AppendGrowsInStepsOfTenThousand) {
  create_small_pools(100, 1000);
  const std::int64_t first = ip_ikey[5];
  const std::int32_t three[3] = {7, 8, 9};
  db_resize("ip_ikey", 5, three, 3, "i");
  EXPECT_EQ(length_of("ip_ikey", "i", 5), 10000);
  EXPECT_EQ(last_of("ip_ikey", "i", 5), first + 2);
  EXPECT_EQ(ip_ikey[6], first + 10000);
  EXPECT_EQ(pool_i[first + 2], 9);
  EXPECT_EQ(pool_i[first + 3], 0);

  const std::vector<std::int32_t> more(9997, 5);
  // 3 + 9997 = 10000 fills the array to its last position without growth; the single value after
  // it adds a full step.
  db_resize_i("ip_ikey", 5, more.data(), 9997);
  EXPECT_EQ(length_of("ip_ikey", "i", 5), 10000);  // fitted exactly
  EXPECT_EQ(last_of("ip_ikey", "i", 5), first + 9999);

  const std::int32_t one = 6;
  db_resize("ip_ikey", 5, &one, 1, "i");
  EXPECT_EQ(length_of("ip_ikey", "i", 5), 20000);
  EXPECT_EQ(pool_i[first + 10000], 6);
  EXPECT_EQ(pool_i[first + 2], 9);

  const std::vector<double> big(12000, 2.5);
  // 12000 missing positions exceed the step of 10000, so the array gets exactly that length.
  db_resize("ip_rkey", 5, big.data(), 12000, "r");
  EXPECT_EQ(length_of("ip_rkey", "r", 5), 12000);
  EXPECT_EQ(last_of("ip_rkey", "r", 5), ip_rkey[5] + 11999);
  EXPECT_EQ(pool_r[ip_rkey[5] + 11999], 2.5);
}

// After four values the mark is at first + 3, and -2 takes it back to first + 1. The dropped
// values stay in the pool until overwritten: the next append replaces the 3, while the 4 behind it
// remains.
TEST_F(PoolTest, NegativeAppendCountMovesOnlyTheFillMark) {
  create_small_pools(100, 1000);
  const float values[4] = {1, 2, 3, 4};
  db_resize_s("ip_sms_val", 1, values, 4);
  db_resize("ip_sms_val", 1, values, -2, "s");
  EXPECT_EQ(last_of("ip_sms_val", "s"), ip_sms_val + 1);
  EXPECT_EQ(pool_s[ip_sms_val + 3], 4.0f);
  const float five = 5;
  db_resize("ip_sms_val", 1, &five, 1, "s");
  EXPECT_EQ(pool_s[ip_sms_val + 2], 5.0f);
}

TEST_F(PoolTest, AppendOfTextAndOfValuesTakenFromThePoolItself) {
  create_small_pools(20, 10);
  // The count of 3 leaves out the terminating zero of the literal; text in the pool is
  // blank-filled, not zero-terminated.
  db_resize("ip_file_list", 1, "abc", 3, "c");
  db_resize_c("ip_file_list", 1, "de", 2);
  EXPECT_EQ(std::string(pool_c + ip_file_list, 5), "abcde");
  EXPECT_EQ(pool_c[ip_file_list + 5], ' ');
  // Copy the text into an earlier array; the growth moves and reallocates the
  // pool while the values are read.
  db_resize("ip_ckey", 999, pool_c + ip_file_list, 5, "c");
  EXPECT_EQ(std::string(pool_c + ip_ckey[999], 5), "abcde");
  // The source text has moved up too, so it is looked up through its current start.
  EXPECT_EQ(std::string(pool_c + ip_file_list, 5), "abcde");
}

// Codes 1 and 999 are emptied and their record counts set to 0, while code 53 and the ip_ifcn
// array keep length and contents and only move down.
TEST_F(PoolTest, ReleaseEmptiesTheBulkyKeywordSlotsOnly) {
  create_small_pools(100, 100000);
  const std::vector<std::int32_t> ints(30, 3);
  const std::vector<double> reals(10, 1.5);
  const std::vector<char> text(160, 'x');
  db_resize("ip_ikey", 1, ints.data(), 30, "i");
  db_resize("ip_ikey", 999, ints.data(), 25, "i");
  db_resize("ip_rkey", 1, reals.data(), 10, "r");
  db_resize("ip_ckey", 1, text.data(), 160, "c");
  db_resize("ip_ckey", 999, text.data(), 80, "c");
  const std::int32_t code53[3] = {53, 54, 55};
  db_resize("ip_ikey", 53, code53, 3, "i");
  db_resize("ip_ifcn", 1, code53, 3, "i");
  keyword_record_counts[1] = 6;
  keyword_record_counts[53] = 1;
  keyword_record_counts[999] = 5;
  const std::int64_t length53 = length_of("ip_ikey", "i", 53);
  const std::int64_t ifcn_length = length_of("ip_ifcn", "i", 1);
  const std::int64_t i_used = pool_state.pool_used[POOL_I];

  db_release_keyword_lines();

  for (const char* letter : {"i", "c"}) {
    const char* name = letter[0] == 'i' ? "ip_ikey" : "ip_ckey";
    for (int code : {1, 999}) {
      SCOPED_TRACE(std::string(name) + " " + std::to_string(code));
      EXPECT_EQ(length_of(name, letter, code), 0);
      // With the mark one before the start, the next append begins at the first position.
      EXPECT_EQ(last_of(name, letter, code), first_of(name, letter, code) - 1);
    }
  }
  EXPECT_EQ(length_of("ip_rkey", "r", 1), 0);
  EXPECT_EQ(last_of("ip_rkey", "r", 1), 0);
  EXPECT_EQ(keyword_record_counts[1], 0);
  EXPECT_EQ(keyword_record_counts[999], 0);
  EXPECT_EQ(keyword_record_counts[53], 1);
  EXPECT_EQ(length_of("ip_ikey", "i", 53), length53);
  EXPECT_EQ(ip_ikey[53], 1);  // everything before it was released
  EXPECT_EQ(pool_i[ip_ikey[53]], 53);
  EXPECT_EQ(pool_i[ip_ikey[53] + 2], 55);
  EXPECT_EQ(length_of("ip_ifcn", "i", 1), ifcn_length);
  EXPECT_EQ(pool_i[ip_ifcn[1] + 1], 54);
  // Each first append of a few values made its array 10000 long, so emptying two integer arrays
  // gives back 2 * 10000.
  EXPECT_EQ(pool_state.pool_used[POOL_I], i_used - 2 * 10000);
  // Only the two released arrays had text, so nothing is left in this pool.
  EXPECT_EQ(pool_state.pool_used[POOL_C], 0);
}

}  // namespace

namespace {

// A mixed sequence of lengthening and shortening of arrays spread over the
// integer pool, the same slot several times, with values in every array.
void extend_mixed_sequence() {
  db_extend("ip_node_u2i", 1, 5, "i");
  db_extend("ip_ikey", 3, 7, "i");
  db_extend("ip_node_i2u", 1, -4, "i");
  db_extend("ip_senext_idata", 1, 3, "i");
  db_extend("ip_ikey", 3, -9, "i");
  // Sub-slot 3 goes from 10 to 17, 8 and then 12. Its values 21 to 28 survive, followed by four
  // zeros. Summing the changes to +2 would wrongly keep 29 and 30, so deferred moves have to
  // remember the shortest length in between.
  db_extend("ip_ikey", 3, 4, "i");
  db_extend("ip_node_bc", 1, 6, "i");
  db_extend("ip_ikey", 1, -2, "i");
}

// Numbered values in a few arrays of empty slot tables, the same each time.
void fill_sample_arrays() {
  // Starting from reset tables makes both runs of a comparison begin alike. The pools are not
  // cleared here as create_small_pools does, which is enough because snapshots read used positions
  // only.
  db_reset_slot_tables();
  int value = 1;
  for (const char* letter : {"i", "r", "s", "c"}) db_alloc(100, letter);
  for (std::int64_t& g : pool_state.pool_min_growth) g = 1000;
  for (const char* name : {"ip_ikey", "ip_node_i2u", "ip_node_u2i", "ip_node_bc", "ip_senext_idata"}) {
    for (int sub = 1; sub <= 3; ++sub) {
      // Only ip_ikey gets three sub-slots; the other names have one array each.
      if (sub > 1 && std::string_view(name) != "ip_ikey") break;
      db_extend(name, sub, 10, "i");
      const std::int64_t first = pool_slots[POOL_I][db_slot_range(name, "i").first + sub - 1].first;
      // Values run on across the arrays: ip_ikey holds 1 to 30, ip_node_i2u 31 to 40, ip_node_u2i
      // 41 to 50, ip_node_bc 51 to 60 and ip_senext_idata 61 to 70.
      for (int n = 0; n < 10; ++n) pool_i[first + n] = value++;
    }
  }
}

}  // namespace

TEST_F(PoolTest, DeferredMovesGiveTheSamePoolAsMovesAtEveryCall) {
  fill_sample_arrays();
  extend_mixed_sequence();
  const Snapshot one_by_one = snapshot();
  fill_sample_arrays();
  {
    const PoolMoveBatch outer;
    const PoolMoveBatch inner;  // nested batches move once, at the outer end
    extend_mixed_sequence();
  }
  // Taken after the scope has closed, since the deferred moves are carried out when the outer
  // batch ends.
  const Snapshot batched = snapshot();
  EXPECT_EQ(batched.ints, one_by_one.ints);
  EXPECT_TRUE(batched == one_by_one);
  // An append inside a batch sees its array in place.
  fill_sample_arrays();
  const std::int32_t value = 4242;
  {
    const PoolMoveBatch batch;
    db_extend("ip_node_u2i", 1, 3, "i");
    // The lengthening above is still pending and shifts this array by 3, so the append must settle
    // it before writing.
    db_resize("ip_node_bc", 1, &value, 1, "i");
  }
  EXPECT_EQ(pool_i[last_of("ip_node_bc", "i")], 4242);
  // The append replaced 51, the first value, because nothing had been appended before; 52 behind
  // it proves that the array moved as a whole.
  EXPECT_EQ(pool_i[first_of("ip_node_bc", "i") + 1], 52);
}

// The first call needs 100000 positions and gets just those. One more value then adds 100000 / 4 =
// 25000, which is more than the step of 10000.
TEST_F(PoolTest, AppendGrowsByAQuarterOfALongArray) {
  create_small_pools(100, 1000);
  const std::vector<std::int32_t> values(100000, 3);
  db_resize_i("ip_ikey", 5, values.data(), 100000);
  EXPECT_EQ(length_of("ip_ikey", "i", 5), 100000);
  db_resize_i("ip_ikey", 5, values.data(), 1);
  EXPECT_EQ(length_of("ip_ikey", "i", 5), 125000);
}

TEST_F(PoolTest, RoomMadeInABatchGivesThePoolOfTheAppendsAlone) {
  // Appends to two empty sub-slots, a long one and one with room left, with
  // the values of the sample arrays above them: made room in one batch first,
  // or not, the pool is the same.
  const std::vector<std::int32_t> ints(12000, 7);
  const std::vector<double> reals(40, 2.5);
  auto appends = [&] {
    // In order: 3 values take the minimum step, 12000 take their own number, 40 take the minimum
    // step, and 2 fit into the room sub-slot 6 already has.
    db_resize_i("ip_ikey", 4, ints.data(), 3);
    db_resize_i("ip_ifcn", 4, ints.data(), 12000);
    db_resize_r("ip_rkey", 4, reals.data(), 40);
    db_resize_i("ip_ikey", 6, ints.data(), 2);
  };
  fill_sample_arrays();
  // Gives sub-slot 6 its length of 10000 with one entry, before the appends here and before the
  // batch in the second run.
  db_resize_i("ip_ikey", 6, ints.data(), 1);
  appends();
  const Snapshot alone = snapshot();
  // Snapshot holds integers only, so the double pool is copied separately.
  const std::vector<double> alone_reals(pool_r + 1, pool_r + pool_state.pool_used[POOL_R] + 1);
  fill_sample_arrays();
  db_resize_i("ip_ikey", 6, ints.data(), 1);
  {
    const PoolMoveBatch batch;
    // The counts must match those of the later appends. Room is made by the same growth rule, but
    // the fill mark stays, as the appends still have to start at the first free position.
    db_make_room("ip_ikey", 4, 3, "i");
    db_make_room("ip_ifcn", 4, 12000, "i");
    db_make_room("ip_rkey", 4, 40, "r");
    db_make_room("ip_ikey", 6, 2, "i");
    db_make_room("ip_ikey", 7, 0, "i");  // no values: no room
  }
  // All moves are done once the batch has closed, and each append now finds enough room.
  appends();
  const Snapshot batched = snapshot();
  EXPECT_EQ(batched.ints, alone.ints);
  EXPECT_TRUE(batched == alone);
  EXPECT_EQ(std::vector<double>(pool_r + 1, pool_r + pool_state.pool_used[POOL_R] + 1), alone_reals);
  EXPECT_EQ(length_of("ip_ikey", "i", 4), 10000);
  EXPECT_EQ(length_of("ip_ifcn", "i", 4), 12000);
  EXPECT_EQ(length_of("ip_ikey", "i", 7), 0);
}
