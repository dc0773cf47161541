// Repeat blocks: markers, counters, nested blocks, conditions and scopes in
// every cycle.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/input/repeats.h"
#include "reader_test_support.h"

namespace {

using reader_test::read_text;
using reader_test::ReaderTest;
using Lines = std::vector<std::string>;

// Builds the expected marker text with repeat_marker_line itself, so the decks below check where
// markers stand and which level and cycle they carry. The column layout is checked by the next
// test alone.
std::string m(int level, int cycle) { return line_text(repeat_marker_line(level, cycle)); }

// Level and cycle are each right-aligned in ten characters: nine blanks and "2", then eight blanks
// and "13". The marker is then taken back apart, so writing and reading must agree on these
// columns.
TEST(RepeatMarker, HoldsLevelAndCycleInTheirColumns) {
  const InputLine marker = repeat_marker_line(2, 13);
  EXPECT_EQ(line_text(marker), "*REPEAT_CYCLE      " + std::string(9, ' ') + "2" + std::string(8, ' ') + "13");
  std::int32_t level = 0, cycle = 0;
  ASSERT_TRUE(read_repeat_marker(marker, level, cycle));
  EXPECT_EQ(level, 2);
  EXPECT_EQ(cycle, 13);
  // Zeroed first, so the 13 found afterwards must come from apply_repeat_marker.
  repeat_cycle_counters[2] = 0;
  EXPECT_TRUE(apply_repeat_marker(marker));
  EXPECT_EQ(repeat_cycle_counters[2], 13);
  EXPECT_FALSE(apply_repeat_marker(make_input_line("*NODE")));
  // A line in marker form is still refused when its level is 7; the caller sees the same false as
  // for an ordinary line.
  EXPECT_FALSE(apply_repeat_marker(repeat_marker_line(7, 1)));
}

struct RepeatCase {
  const char* name;
  std::string deck;
  Lines lines;
};

// Counts multiply when blocks nest: 2 outer by 3 inner cycles give six copies of "11", two markers
// of level 1 and six of level 2. A block that yields no lines, by a count of 0 or -2 or by an
// empty body, leaves no marker either.
TEST_F(ReaderTest, RepeatBlocksExpandIntoTheLineList) {
  const RepeatCase cases[] = {
        RepeatCase{"ThreeCycles", "~repeat 3\n11\n22\n~end_repeat\n",
                   {m(1, 1), "11", "22", m(1, 2), "11", "22", m(1, 3), "11", "22"}},
        RepeatCase{"ZeroAndNegativeCounts", "~repeat 0\n11\n~end_repeat\n22\n~REPEAT -2\n33\n~END_REPEAT\n", {"22"}},
        RepeatCase{"Nested", "~repeat 2\n~repeat 3\n11\n~end_repeat\n~end_repeat\n",
                   {m(1, 1), m(2, 1), "11", m(2, 2), "11", m(2, 3), "11", m(1, 2), m(2, 1), "11", m(2, 2), "11",
                    m(2, 3), "11"}},
        RepeatCase{"ConditionOnTheCounter", "~repeat 3\n~if r1 == 2\n11\n~end_if\n22\n~end_repeat\n",
                   {m(1, 1), "22", m(1, 2), "11", "22", m(1, 3), "22"}},
        RepeatCase{"NestedBlockInSkippedBranch",
                   "~repeat 2\n~if r1 == 2\n~repeat 2\n11\n~end_repeat\n~end_if\n~end_repeat\n",
                   {m(1, 1), m(1, 2), m(2, 1), "11", m(2, 2), "11"}},
        RepeatCase{"EmptyNestedBlock", "~repeat 2\n~repeat 5\n~end_repeat\n11\n~end_repeat\n",
                   {m(1, 1), "11", m(1, 2), "11"}},
        RepeatCase{"CountFromAParameter", "*PARAMETER\nn = 2\n*NODE\n~repeat %n\n11\n~end_repeat\n",
                   {"*PARAMETER", "n = 2", "*NODE", m(1, 1), "11", m(1, 2), "11"}},
  };
  for (const RepeatCase& c : cases) {
    SCOPED_TRACE(c.name);
    // gtest calls SetUp once per test, not per table row, so it is called again here to keep lines
    // of one deck out of the next.
    SetUp();
    EXPECT_EQ(read_text(c.deck), c.lines);
  }
}

TEST_F(ReaderTest, MarkersCarryThePositionOfTheLineReadBeforeThem) {
  read_text("*NODE\n~repeat 2\n11\n22\n~end_repeat\n");
  const StoredLineInfo first = stored_line_info(kLineListSlot, 2);
  const StoredLineInfo second = stored_line_info(kLineListSlot, 5);
  EXPECT_EQ(first.file_number, 0);
  EXPECT_EQ(first.line_number, 0);
  EXPECT_EQ(second.file_number, 1);
  EXPECT_EQ(second.line_number, 4);
  EXPECT_EQ(stored_line_info(kLineListSlot, 6).line_number, 3);  // the copy of "11"
  EXPECT_EQ(keyword_store.repeat_line_count, 0);                   // the repeat list is emptied
}

// The scope commands leave no line in the list, so the two *PARAMETER lines stand in slots 2 and
// 7. The condition holds in both cycles because v is evaluated with the counter of its own cycle,
// 1 and then 2.
TEST_F(ReaderTest, EveryCycleOpensItsOwnScope) {
  const Lines lines = read_text(
      "~repeat 2\n~begin_scope\n*PARAMETER\nv = r1\n*NODE\n~if %v == r1\n11\n~end_if\n~end_scope\n~end_repeat\n");
  EXPECT_EQ(lines, (Lines{m(1, 1), "*PARAMETER", "v = r1", "*NODE", "11", m(1, 2), "*PARAMETER", "v = r1", "*NODE",
                          "11"}));
  EXPECT_EQ(stored_line_info(kLineListSlot, 1).scope, 1);
  const std::int32_t first_scope = stored_line_info(kLineListSlot, 2).scope;
  const std::int32_t second_scope = stored_line_info(kLineListSlot, 7).scope;
  EXPECT_NE(first_scope, second_scope);
  EXPECT_EQ(keyword_store.scope_parent[first_scope], 1);
  EXPECT_EQ(keyword_store.scope_parent[second_scope], 1);

  // Each cycle's parameter is seen from its own scope only.
  double value = 0.0;
  // lookup_parameter searches from current_scope, so the test moves that by hand. Scope 1 is the
  // parent of both cycle scopes and must not see their v.
  keyword_store.current_scope = first_scope;
  ASSERT_TRUE(lookup_parameter("v", value));
  EXPECT_EQ(value, 1.0);
  keyword_store.current_scope = second_scope;
  ASSERT_TRUE(lookup_parameter("v", value));
  EXPECT_EQ(value, 2.0);
  keyword_store.current_scope = 1;
  EXPECT_FALSE(lookup_parameter("v", value));
}

TEST_F(ReaderTest, IncludeInsideARepeatBlockIsCopiedInEveryCycle) {
  reader_test::write_deck("case/inc.k", "*PART\n");
  EXPECT_EQ(read_text("~repeat 2\n*INCLUDE\ninc.k\n~end_repeat\n"),
            (Lines{m(1, 1), "*TRANSFORM", "", "*PART", "*TRANSFORM_END", "         1", m(1, 2), "*TRANSFORM", "",
                   "*PART", "*TRANSFORM_END", "         1"}));
  // The main deck and inc.k make two: the second cycle copies the included lines without counting
  // the file again.
  EXPECT_EQ(input_file_count(), 2);
}

TEST_F(ReaderTest, ConditionLeftOpenInsideACycleIsAnError) {
  const std::string path = reader_test::write_deck("errors/main.k", "~repeat 2\n~if 1\n11\n~end_repeat\n");
  EXPECT_INPUT_ERROR(reader_test::read_deck(path),
                     "at line 2 in file [^\n]*errors/main\\.k\n ~if block is not closed by ~end_if");
}

}  // namespace
