// The keyword store: stored lines, the cursor, scopes and input-file names.
#include <gtest/gtest.h>

#include <string>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/input/keyword_store.h"
#include "keyword_test_support.h"

namespace {

// The store and the pools are global state shared by all tests, so each test begins with fresh
// pools and counts lines, offsets and file numbers from nothing. Lines are put in with
// store_input_line and come back in two ways: by number through stored_line_info and
// stored_line_text, which leave the cursor alone, or in order through next_stored_line, which
// moves it.
class KeywordStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { input_test::fresh_pools(); }
};

TEST_F(KeywordStoreTest, LinesKeepTheirWidthFilePositionAndOffset) {
  const InputLine short_line = make_input_line("*NODE");
  const InputLine long_line = make_input_line(std::string(80, ' ') + "x");  // text in column 81
  store_input_line(short_line, 1, 3, 0, 0);
  store_input_line(long_line, 2, 7, 1, 0);
  store_input_line(make_input_line("*END"), 1, 9, 0, 0);

  EXPECT_EQ(keyword_store.line_count, 3);
  // A line with text past column 80 takes 160 characters and a shorter one 80, so the offsets run
  // 0, 80, 80 + 160 = 240.
  EXPECT_EQ(keyword_store.char_count, 80 + 160 + 80);
  const StoredLineInfo first = stored_line_info(kLineListSlot, 1);
  const StoredLineInfo second = stored_line_info(kLineListSlot, 2);
  const StoredLineInfo third = stored_line_info(kLineListSlot, 3);
  EXPECT_EQ(first.file_number, 1);
  EXPECT_EQ(first.line_number, 3);
  EXPECT_EQ(first.extra_records, 0);
  EXPECT_EQ(first.text_offset, 0);
  EXPECT_EQ(first.scope, 1);
  EXPECT_EQ(second.text_offset, 80);
  EXPECT_EQ(second.extra_records, 1);
  EXPECT_EQ(third.text_offset, 240);
  // The text lies in ip_ckey right after the offset; the integers are entries
  // 5n-4 .. 5n of ip_ikey.
  EXPECT_EQ(std::string(pool_c + ip_ckey[kLineListSlot] + 240, 4), "*END");
  EXPECT_EQ(pool_i[ip_ikey[kLineListSlot] + 5], 2);
  EXPECT_EQ(pool_i[ip_ikey[kLineListSlot] + 6], 7);

  // The buffer starts full of letters so that columns the read fails to overwrite would show.
  InputLine buffer = make_input_line(std::string(160, 'q'));
  StoredLinePosition position = next_stored_line(buffer);
  EXPECT_EQ(position.file_number, 1);
  EXPECT_EQ(position.line_number, 3);
  EXPECT_EQ(buffer, short_line);  // columns 81-160 come back blank
  position = next_stored_line(buffer);
  EXPECT_EQ(position.extra_records, 1);
  EXPECT_EQ(buffer, long_line);
  position = next_stored_line(buffer);
  EXPECT_EQ(line_text(buffer), "*END");
  EXPECT_EQ(keyword_store.cursor, 3);
}

TEST_F(KeywordStoreTest, TabsComeBackAsBlanksAndAreReplacedInTheStore) {
  store_input_line(make_input_line("1,\t2.0\t,3"), 1, 1, 0, 0);
  InputLine buffer;
  next_stored_line(buffer);
  // Each tab turns into exactly one blank, so no column shifts.
  EXPECT_EQ(line_text(buffer), "1, 2.0 ,3");
  // Looked at after the read, so the test accepts a replacement made at storing or at reading.
  EXPECT_EQ(line_text(stored_line_text(kLineListSlot, 1)), "1, 2.0 ,3");
}

TEST_F(KeywordStoreTest, RepeatBlockLinesGoToTheRepeatList) {
  store_input_line(make_input_line("*NODE"), 1, 1, 0, 0);
  // The last argument, here 2 instead of 0, sends the line to the repeat list, which has its own
  // line and character counters.
  store_input_line(make_input_line("1,0,0,0"), 1, 2, 0, 2);
  EXPECT_EQ(keyword_store.line_count, 1);
  EXPECT_EQ(keyword_store.char_count, 80);
  EXPECT_EQ(keyword_store.repeat_line_count, 1);
  EXPECT_EQ(keyword_store.repeat_char_count, 80);
  EXPECT_EQ(line_text(stored_line_text(kRepeatListSlot, 1)), "1,0,0,0");
  EXPECT_EQ(stored_line_info(kRepeatListSlot, 1).line_number, 2);
}

TEST_F(KeywordStoreTest, CursorRestoresTheScopeOfEachLine) {
  keyword_store.current_scope = 3;
  store_input_line(make_input_line("*PARAMETER"), 1, 1, 0, 0);
  keyword_store.current_scope = 1;
  store_input_line(make_input_line("*END"), 1, 2, 0, 0);
  // 7 is the scope of neither stored line, so the values below can come only from the reads.
  keyword_store.current_scope = 7;
  InputLine buffer;
  next_stored_line(buffer);
  EXPECT_EQ(keyword_store.current_scope, 3);
  next_stored_line(buffer);
  EXPECT_EQ(keyword_store.current_scope, 1);
}

TEST_F(KeywordStoreTest, ReadingPastTheLastLineGivesAnEndLine) {
  store_input_line(make_input_line("*TIME"), 1, 1, 0, 0);
  InputLine buffer;
  next_stored_line(buffer);
  // The made-up line has file number 0, and the cursor stays at 1 instead of running on.
  const StoredLinePosition past = next_stored_line(buffer);
  EXPECT_EQ(line_text(buffer), "*END");
  EXPECT_EQ(past.file_number, 0);
  EXPECT_EQ(keyword_store.cursor, 1);
}

TEST_F(KeywordStoreTest, ManyLinesGrowTheSlotsWithoutLosingAny) {
  // 300 lines of 160 characters need more than one growth step of ip_ckey.
  for (int n = 1; n <= 300; ++n) {
    // The text is 105 to 109 characters long, so it needs the wide form: 300 * 160 = 48000
    // characters in all.
    store_input_line(make_input_line(std::to_string(n) + std::string(100, ' ') + "end" + std::to_string(n)), 1, n,
                     1, 0);
  }
  InputLine buffer;
  for (int n = 1; n <= 300; ++n) {
    const StoredLinePosition position = next_stored_line(buffer);
    ASSERT_EQ(position.line_number, n);
    ASSERT_EQ(line_text(buffer), std::to_string(n) + std::string(100, ' ') + "end" + std::to_string(n));
  }
}

TEST_F(KeywordStoreTest, InputFilesAreNumberedInOpeningOrder) {
  EXPECT_EQ(input_file_count(), 0);
  EXPECT_EQ(register_input_file("main.k"), 1);
  EXPECT_EQ(register_input_file("include/part.k"), 2);
  EXPECT_EQ(input_file_count(), 2);
  const std::string name = input_file_name(2);
  EXPECT_EQ(name.size(), 100u);
  EXPECT_EQ(line_text(make_input_line(name)), "include/part.k");
  // Names come back padded to 100 characters, and a number below 1 or above the file count gives
  // blanks of that same width.
  EXPECT_EQ(input_file_name(0), std::string(100, ' '));
  EXPECT_EQ(input_file_name(3), std::string(100, ' '));
}

}  // namespace
