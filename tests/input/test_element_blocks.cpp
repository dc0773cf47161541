// Solid element blocks rewritten into blocks of one shape each.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/input/keyword_store.h"
#include "reader_test_support.h"

namespace {

using reader_test::read_text;
using reader_test::ReaderTest;
using Lines = std::vector<std::string>;

TEST_F(ReaderTest, MixedSolidBlockBecomesOneBlockPerShape) {
  const Lines lines = read_text(
      "*ELEMENT_SOLID\n"
      "1, 1, 1, 2, 3, 4\n"
      "2, 1, 1, 2, 3, 4\n"
      "3, 1, 1, 2, 3, 4, 5, 6\n"
      "       4       1       1       2       3       4       5       6       7       8\n"
      "5, 1, 1, 2, 3, 4, 4, 4, 4, 4\n"
      "6, 1, 1, 2, 3, 4, 5, 5, 6, 6\n"
      "*NODE\n");
  EXPECT_EQ(lines, (Lines{
                       "*ELEMENT_LTET",
                       "       1,       1,       1,       2,       3,        4",
                       "       2,       1,       1,       2,       3,        4",
                       "*ELEMENT_LPRISM",
                       // six nodes 1..6 become 2, 1, 4, 5, 3, 6
                       "        3,        1,        2,        1,        4,        5,        3,        6",
                       "*ELEMENT_LHEX",
                       "        4,        1,        1,        2,        3,        4,        5,        6,        7,"
                       "        8",
                       "*ELEMENT_LTET",
                       "       5,       1,       1,       2,       3,        4",
                       "*ELEMENT_LPRISM",
                       "        6,        1,        1,        2,        3,        4,        5,        6",
                       "*NODE",
                   }));
  EXPECT_EQ(stored_line_info(kLineListSlot, 2).extra_records, 0);
  EXPECT_EQ(stored_line_info(kLineListSlot, 5).extra_records, 0);
  EXPECT_EQ(stored_line_info(kLineListSlot, 7).extra_records, 1);
  EXPECT_EQ(stored_line_info(kLineListSlot, 7).line_number, 5);
}

TEST_F(ReaderTest, NodesOnTheNextLineAndExpressionLines) {
  const Lines lines = read_text(
      "*ELEMENT_SOLID\n"
      "7, 2\n"
      "1, 2, 3, 4, 5, 6, 7, 8\n"
      "\n"
      "[%first], 1, 1, 2, 3, 4\n"
      "8, 2, 11, 12, 13, 14, 15, 16, 17, 18\n"
      "123456789, 2, 1, 2, 3, 4\n");
  EXPECT_EQ(lines,
            (Lines{"*ELEMENT_LHEX",
                   "        7,        2,        1,        2,        3,        4,        5,        6,        7,        8",
                   "*ELEMENT_SOLID", "[%first], 1, 1, 2, 3, 4",
                   // the expression line ends the generated block
                   "*ELEMENT_LHEX",
                   "        8,        2,       11,       12,       13,       14,       15,       16,       17,"
                   "       18",
                   "*ELEMENT_LTET", "123456789,       2,       1,       2,       3,        4"}));
  // The element read from two lines carries the line of its nodes.
  EXPECT_EQ(stored_line_info(kLineListSlot, 2).line_number, 3);
}

TEST_F(ReaderTest, UnreadableElementLinesAreInputErrors) {
  const std::string bad = reader_test::write_deck("errors/main.k", "*ELEMENT_SOLID\n1, 1, a, 2, 3, 4\n");
  EXPECT_INPUT_ERROR(reader_test::read_deck(bad),
                     "Error in command \\*ELEMENT_SOLID at line 2 in file [^\n]*main\\.k\n Can not read input");
  const std::string cut = reader_test::write_deck("errors/cut.k", "*ELEMENT_SOLID\n1, 1, 1, 2, 3, 4\n7, 2\n");
  EXPECT_INPUT_ERROR(reader_test::read_deck(cut),
                     "Error in command \\*ELEMENT_SOLID at line 3 in file [^\n]*cut\\.k\n Can not read input");
}

}  // namespace
