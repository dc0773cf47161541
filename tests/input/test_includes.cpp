// Include files: framing and transformation lines, absolute names, binary
// form, "*INCLUDE_BINARY", and the errors of missing, recursive and too deeply
// nested includes.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/input/includes.h"
#include "reader_test_support.h"

namespace {

using reader_test::deck_lines;
using reader_test::read_text;
using reader_test::ReaderTest;
using reader_test::write_deck;
using Lines = std::vector<std::string>;

const Lines kFramedPart = {"*PART", "\"the part\"", "*TRANSFORM_END", "         1"};

Lines framed(const Lines& head) {
  Lines lines = head;
  lines.insert(lines.end(), kFramedPart.begin(), kFramedPart.end());
  return lines;
}

TEST_F(ReaderTest, TransformationTextAndDataLinesFrameTheInclude) {
  write_deck("case/part.k", "*PART\n\"the part\"\n");
  const Lines lines = read_text(
      "*INCLUDE\n"
      "$ comment before the name\n"
      "{\n"
      "skipped.k\n"
      "}\n"
      "\"first title\"\n"
      "   \"flap\"\n"
      "part.k   # a note\n"
      "  2.0  2.0  2.0       100\n"
      "{\n"
      "skipped\n"
      "}\n"
      "# comment\n"
      "  0.0  0.0  0.0  1.0  0.0  0.0\n"
      "*NODE\n");
  Lines expected = framed({"*TRANSFORM", "flap", "  2.0  2.0  2.0       100", "  0.0  0.0  0.0  1.0  0.0  0.0"});
  expected.push_back("*NODE");
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(stored_line_info(kLineListSlot, 3).extra_records, 1);
}

TEST_F(ReaderTest, AbsoluteIncludeNamesAreUsedAsGiven) {
  const std::string elsewhere = write_deck("elsewhere/part.k", "*PART\n\"the part\"\n*INCLUDE\nnext.k\n");
  write_deck("elsewhere/next.k", "*NODE\n");
  EXPECT_EQ(read_text("*INCLUDE\n" + elsewhere + "\n", "case"),
            (Lines{"*TRANSFORM", "", "*PART", "\"the part\"", "*TRANSFORM", "", "*NODE", "*TRANSFORM_END",
                   "         1", "*TRANSFORM_END", "         1"}));
  EXPECT_EQ(std::string(trim_right(input_file_name(2))), elsewhere);
  // Names written inside it start from its own folder.
  EXPECT_EQ(std::string(trim_right(input_file_name(3))),
            (input_test::test_folder() / "decks" / "elsewhere" / "next.k").string());
}

TEST_F(ReaderTest, PathsOfIncludeNames) {
  EXPECT_EQ(include_path("sub\\part.k", "decks/"), "decks/sub/part.k");
  EXPECT_EQ(include_path("/abs/part.k", "decks/"), "/abs/part.k");
  EXPECT_EQ(include_path("..\\part.k", "a\\b\\"), "a/b/../part.k");
  EXPECT_EQ(directory_part("a/b\\c.k"), "a/b\\");
  EXPECT_EQ(directory_part("c.k"), "");
}

// A binary-form file: a record holding R, then a record of R x 80 characters,
// each record between two 4-byte length markers.
std::string binary_form(const std::vector<std::string>& records) {
  auto word = [](std::uint32_t v) {
    return std::string{static_cast<char>(v & 0xff), static_cast<char>(v >> 8 & 0xff), static_cast<char>(v >> 16 & 0xff),
                       static_cast<char>(v >> 24 & 0xff)};
  };
  std::string text;
  for (std::string record : records) {
    record.resize(80, ' ');
    text += record;
  }
  const auto r = static_cast<std::uint32_t>(records.size());
  return word(4) + word(r) + word(4) + word(80 * r) + text + word(80 * r);
}

TEST_F(ReaderTest, BinaryFormIncludeIsReadFromItsRecords) {
  write_deck("case/bin.k", binary_form({"*PART", "\"the part\""}));
  write_deck("case/empty.k", "");
  EXPECT_EQ(read_text("*INCLUDE\nbin.k\n*INCLUDE\nempty.k\n*NODE\n"),
            (Lines{"*TRANSFORM", "", "*PART", "\"the part\"", "*TRANSFORM_END", "         1", "*TRANSFORM", "",
                   "*TRANSFORM_END", "         1", "*NODE"}));
  EXPECT_EQ(stored_line_info(kLineListSlot, 4).line_number, 2);
  EXPECT_EQ(stored_line_info(kLineListSlot, 4).file_number, 2);
}

TEST_F(ReaderTest, IncludeBinaryStoresOnlyTheNames) {
  const Lines lines = read_text("*INCLUDE_BINARY\nstate.bin\n*NODE\n", "bin");
  EXPECT_EQ(lines, (Lines{"*INCLUDE_BINARY", (input_test::test_folder() / "decks" / "bin" / "state.bin").string(),
                          "*NODE"}));
  EXPECT_EQ(input_file_count(), 1);
}

struct IncludeErrorCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> files;  // main.k first
  std::string message;
};

std::string truncated_binary() {
  std::string text = binary_form({"*PART", "*NODE"});
  text.resize(text.size() - 30);
  return text;
}

TEST_F(ReaderTest, IncludeErrorsEndTheRunNamingTheLine) {
  const IncludeErrorCase cases[] = {
        IncludeErrorCase{"Missing",
                         {{"main.k", "*NODE\n*INCLUDE\nnothere.k\n"}},
                         "Error in command \\*INCLUDE at line 3 in file [^\n]*errors/main\\.k\n Can not find file"},
        IncludeErrorCase{"Itself",
                         {{"main.k", "*NODE\n*INCLUDE\nmain.k\n"}},
                         "Error in command \\*INCLUDE at line 3 in file [^\n]*errors/main\\.k\n Can not open file "
                         "recursively"},
        IncludeErrorCase{"Recursive",
                         {{"main.k", "*NODE\n*INCLUDE\nsub/b.k\n"}, {"sub/b.k", "*PART\n*INCLUDE\n..\\main.k\n"}},
                         "Error in command \\*INCLUDE at line 3 in file [^\n]*errors/sub/b\\.k\n Can not open file "
                         "recursively"},
        IncludeErrorCase{"NameMissing",
                         {{"main.k", "*INCLUDE\n*NODE\n"}},
                         "Error in command \\*INCLUDE at line 1 in file [^\n]*main\\.k\n Missing input"},
        IncludeErrorCase{"TruncatedBinaryForm",
                         {{"main.k", "*INCLUDE\nbin.k\n"}, {"bin.k", truncated_binary()}},
                         "Error in command \\*INCLUDE at line 2 in file [^\n]*main\\.k\n Can not read input"},
        IncludeErrorCase{"LongLineInInclude",
                         {{"main.k", "*INCLUDE\ninc.k\n"}, {"inc.k", "*NODE\n" + std::string(161, '1') + "\n"}},
                         "Error in command file at line 2 in file [^\n]*errors/inc\\.k\n Line longer than 160 "
                         "characters"},
        IncludeErrorCase{"UnclosedIfInInclude",
                         {{"main.k", "*INCLUDE\ninc.k\n~end_if\n"}, {"inc.k", "*NODE\n~if 1\n"}},
                         "at line 2 in file [^\n]*errors/inc\\.k\n ~if block is not closed by ~end_if"},
  };
  for (const IncludeErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    std::string main_path;
    for (const auto& [name, text] : c.files) {
      const std::string path = write_deck("errors/" + name, text);
      if (main_path.empty()) main_path = path;
    }
    EXPECT_INPUT_ERROR(reader_test::read_deck(main_path), c.message);
  }
}

TEST_F(ReaderTest, IncludesNestedTooDeeplyAreAnError) {
  for (int k = 0; k <= kMaxIncludeNesting + 1; ++k) {
    write_deck("deep/f" + std::to_string(k) + ".k", "*INCLUDE\nf" + std::to_string(k + 1) + ".k\n");
  }
  const std::string main_path = (input_test::test_folder() / "decks" / "deep" / "f0.k").string();
  EXPECT_INPUT_ERROR(reader_test::read_deck(main_path),
                     "at line 2 in file [^\n]*deep/f79\\.k\n More than 79 nested include files");
}

TEST_F(ReaderTest, MoreThanAThousandInputFilesAreAnError) {
  std::string main_text;
  for (int k = 1; k <= kMaxInputFiles; ++k) {
    const std::string name = "f" + std::to_string(k) + ".k";
    write_deck("many/" + name, "*NODE\n");
    main_text += "*INCLUDE\n" + name + "\n";
  }
  const std::string main_path = write_deck("many/main.k", main_text);
  EXPECT_INPUT_ERROR(reader_test::read_deck(main_path),
                     "at line 2000 in file [^\n]*many/main\\.k\n More than 1000 input files");
}

TEST_F(ReaderTest, SameFileIncludedInSequenceIsNoRecursion) {
  write_deck("case/part.k", "*PART\n\"the part\"\n");
  Lines expected = framed({"*TRANSFORM", ""});
  const Lines once = expected;
  expected.insert(expected.end(), once.begin(), once.end());
  EXPECT_EQ(read_text("*INCLUDE\npart.k\n*INCLUDE\npart.k\n"), expected);
}

}  // namespace
