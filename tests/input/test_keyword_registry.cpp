// The keyword table and the keyword pass: matching rules and precedence, the
// table's consistency, a deck with every command word, the lines without a
// code, the restart refusal and the seed.
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "parser_test_support.h"
#include "core/mesh/material_codes.h"
#include "tests/support/build_paths.h"

namespace {

using parser_test::ikey;
using parser_test::parse_deck;
using Ints = std::vector<std::int32_t>;

// The keyword pass leaves its results in globals such as keyword_record_counts,
// repeat_cycle_counters and restart_run, so a test that parses needs a fresh state first. A test
// that runs a second pass has to call fresh_pass_state itself, because SetUp runs once per test.
class Registry : public ::testing::Test {
 protected:
  void SetUp() override { parser_test::fresh_pass_state(); }
  // Takes out hooks that a test installed, such as the fixed clock, so that they do not reach the
  // next test.
  void TearDown() override { reset_parser_hooks(); }
};

// ------------------------------------------------------------ the table

TEST(KeywordTable, EveryRowDecodesIntoAUsableDescription) {
  // A set, because many rows share one code: the members of a family differ only in their subtype.
  std::set<int> codes;
  for (int k = 0; k < keyword_table_size(); ++k) {
    const KeywordTableRow row = keyword_table_row(k);
    SCOPED_TRACE(std::string(row.family) + "_" + std::string(row.word));
    if (row.obsolete_message != 0) continue;
    const CommandDescription d = keyword_table_description(k);
    // Ends the test at the first row that does not decode, since the checks below index into its
    // decoded fields.
    ASSERT_EQ(d.code, row.code) << "row does not decode";
    codes.insert(d.code);
    const std::vector<RecordField> fields = decode_formats(d);
    ASSERT_FALSE(fields.empty());
    const int n = static_cast<int>(fields.size());
    // Settings name fields that exist and can hold a number.
    for (const int field : {d.subtype_field, d.transform_field}) {
      // Field numbers count from 1 and 0 means the command has no such field, hence the index
      // field - 1 below.
      if (field == 0) continue;
      ASSERT_LE(field, n);
      EXPECT_TRUE(fields[field - 1].kind == 'i' || fields[field - 1].kind == 'e');
    }
    // Stricter than the check above: a subtype has to be an integer field, not merely a numeric
    // one.
    if (d.subtype_field != 0) {
      EXPECT_EQ(fields[d.subtype_field - 1].kind, 'i');
    }
    // Entries past the last field must be empty. A leading ID moves them up by one: with 5 fields
    // and leading_id 1, the first entry checked is 7.
    for (int e = n + d.leading_id + 1; e <= kMaxRecordFields; ++e) ASSERT_EQ(d.id_kinds[e], 0) << "entry " << e;
    // Only the last line of a record may repeat.
    if (d.repeat_line > 0) {
      EXPECT_EQ(d.repeat_line, fields.back().line);
    }
    for (const RecordField& f : fields) EXPECT_LE(f.width, kLineLength);
  }
  // Every code from 1 to 170 but the unused ones.
  const std::set<int> unused = {15, 16, 17, 18, 19, 48, 63, 99, 107};
  // Works in both directions: a code in use that no row decodes to fails, and so does a row that
  // takes one of the unused codes. A new command on such a code must also be removed from the set
  // above.
  for (int code = 1; code <= 170; ++code) EXPECT_EQ(codes.count(code), unused.count(code) ? 0u : 1u) << code;
}

// Expected result of looking up one command line; the subtype is compared only when the code is
// positive.
struct MatchCase {
  const char* line;
  int code;  // 0: no row; negative: obsolete with that message
  int subtype;
};

// Many entries come in pairs where one word begins another, so a change in row order or matching
// shows up here: *SPRINGBACK must give 40 and not be taken for a spring, and *PBLAST_DETONATION is
// a valid command although *PBLAST is obsolete. An extra letter is refused in *NODEX, yet *MATXJC
// still matches as code 9, subtype 2.
const MatchCase kMatchCases[] = {
    {"*ELEMENT_SOLID_ORTHO", 3, 0},
    {"*CONTACT_SUPERX", 0, 0},
    {"*CONTACT_SUPER", 110, 0},
    {"*NODE X", 1, 0},
    {"*NODEX", 0, 0},
    {"*MATXJC", 9, 2},
    {"*MAT_JC_FIELD", 9, 29},
    {"*MAT_HJC_CONCRETE", 9, 21},
    {"*MAT_JHC_CONCRETE", 9, 21},
    {"*MAT_USER_1", 9, 10},
    {"*MAT_USER_1X", 0, 0},
    {"*MAT_USER_PYTHON_3", 9, 17},
    {"*MAT_UNKNOWN", 0, 0},
    {"*MAT", 0, 0},
    {"*SPRINGBACK", 40, 0},
    {"*SPRINGS", 64, 0},
    {"*INITIAL_CONTACT_LEGACY", 71, 0},
    {"*INITIAL_CONTACT", 116, 0},
    {"*GEOMETRY_PIPE", 54, 3},
    {"*GEOMETRY_CYLINDER", 54, 3},
    {"*COORDINATE_SYSTEM_VECTOR", 38, 0},
    {"*COORDINATE_SYSTEM_POINT", 38, 3},
    {"*COMPONENT_REBAR", 117, 0},
    {"*COMPONENT_BOX", 92, 1},
    {"*COMPONENT_BOX_IRREGULAR", 92, 6},
    {"*INITIAL_MATERIAL_DIRECTION", 96, 0},
    {"*INITIAL_MATERIAL_DIRECTION_WRAP", 111, 1},
    {"*INITIAL_MATERIAL_DIRECTION_SPIRAL", 111, 0},
    {"*FUNCTION", 76, 0},
    {"*FUNCTION_STATIC", 76, 1},
    {"*FUNCTION_ANYTHING", 76, 0},
    {"*DETONATION_POINT_NODE", 85, 1},
    {"*DETONATION_POINT", 85, 0},
    {"*PROP_DAMAGE_CL", 78, 2},
    {"*PROP_DAMAGE_CL_0_45_90", 78, 10},
    {"*PROP_DAMAGE_QNT_ISO", 78, 3},
    {"*PROP_DAMAGE_QNT", 78, 6},
    {"*MERGE_FAILURE_FUNCTION", 83, 3},
    {"*MERGE", 35, 0},
    {"*PARTICLE_AIR", 133, 1},
    {"*PARTICLE_DOMAIN", 132, 0},
    {"*PART", 10, 0},
    {"*PROP_THERMAL", 80, 1},
    {"*EOS_JWL", 61, 4},
    {"*TRANSFORM", 74, 0},
    {"*TRANSFORM_END", 142, 0},
    {"*TRANSFORM_MESH_CARTESIAN", 109, 0},
    {"*OUTPUT_SECTION", 157, 0},
    {"*OSKE_VARIN", 140, 0},
    {"*PBLAST", -241, 0},
    {"*PBLAST_AIR", -242, 0},
    {"*PSOIL_WET", -243, 0},
    {"*PBLAST_DETONATION", 57, 0},
    {"*SPH_FLUID", 0, 0},
    {"*KEYWORD", 0, 0},
};

TEST(KeywordTable, MatchingRulesAndPrecedence) {
  for (const MatchCase& c : kMatchCases) {
    SCOPED_TRACE(c.line);
    CommandDescription d;
    int message = 0;
    const LookupResult result = lookup_command(make_input_line(c.line), d, message);
    if (c.code == 0) {
      EXPECT_EQ(result, LookupResult::not_found);
    } else if (c.code < 0) {
      EXPECT_EQ(result, LookupResult::obsolete);
      // The table holds the message number negated, so -241 expects message 241.
      EXPECT_EQ(message, -c.code);
    } else {
      ASSERT_EQ(result, LookupResult::found);
      EXPECT_EQ(d.code, c.code);
      EXPECT_EQ(d.subtype, c.subtype);
    }
  }
}

// Families get a block of a thousand numbers plus the subtype, so code 9 with subtype 2 gives
// 1002; code 38 gives 4001 for subtype 0. Codes outside the families keep their number and drop
// the subtype: 76 with subtype 1 stays 76.
TEST(KeywordTable, MessageCommandIds) {
  EXPECT_EQ(message_command_id(9, 2), 1002);
  EXPECT_EQ(message_command_id(92, 3), 2003);
  EXPECT_EQ(message_command_id(54, 3), 3003);
  EXPECT_EQ(message_command_id(38, 0), 4001);
  EXPECT_EQ(message_command_id(111, 2), 5002);
  EXPECT_EQ(message_command_id(78, 1), 6001);
  EXPECT_EQ(message_command_id(133, 4), 7004);
  EXPECT_EQ(message_command_id(83, 1), 8001);
  EXPECT_EQ(message_command_id(61, 5), 9005);
  EXPECT_EQ(message_command_id(76, 1), 76);
  EXPECT_EQ(message_command_id(85, 2), 85);
}

// ------------------------------------------------------ the whole table

std::string fixture_text(const char* name) {
  // A file that cannot be opened yields an empty string, which the caller must check for.
  std::ifstream in(std::string(QUENTAR_SOURCE_DIR) + "/tests/decks/parser/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The expected values come from looking up each command line on its own; the counts and integers
// stored by the full pass are then compared with them.
TEST_F(Registry, DeckWithEveryCommandParsesToItsCodesSubtypesAndRecords) {
  const std::string deck = fixture_text("all_commands.k");
  ASSERT_FALSE(deck.empty());

  // What the table says about each command line of the deck, in deck order.
  std::vector<CommandDescription> commands;
  std::set<std::pair<int, int>> members_seen;
  std::istringstream lines(deck);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] != '*' || line == "*END") continue;
    CommandDescription d;
    int message = 0;
    ASSERT_EQ(lookup_command(make_input_line(line), d, message), LookupResult::found) << line;
    commands.push_back(d);
    members_seen.insert({d.code, d.subtype});
  }
  // The deck holds every (code, subtype) of the table.
  for (int k = 0; k < keyword_table_size(); ++k) {
    const KeywordTableRow row = keyword_table_row(k);
    if (row.obsolete_message == 0) {
      // A row added to the table therefore needs a command in all_commands.k too.
      EXPECT_TRUE(members_seen.count({row.code, row.subtype})) << row.word;
    }
  }

  parse_deck(deck);

  std::map<int, int> records;
  for (const CommandDescription& d : commands) records[d.code] += 1;
  for (const auto& [code, count] : records) EXPECT_EQ(keyword_record_counts[code], count) << "code " << code;
  EXPECT_EQ(keyword_record_counts[140], 1);  // OSKE_VARIN apart from OUTPUT_SECTION
  EXPECT_EQ(keyword_record_counts[157], 1);

  // Family members: the subtype field of each record holds the subtype.
  std::map<int, int> seen;
  for (const CommandDescription& d : commands) {
    // Zero-based index of this record among those of its code. It is counted before the skip
    // below, so that commands without a subtype field still move the index on.
    const int record = seen[d.code]++;
    if (d.subtype_field == 0) continue;
    const std::vector<RecordField> fields = decode_formats(d);
    int position = d.leading_id;  // integers before the subtype field
    // Only integers are stored in this array, so real fields do not move the position. With
    // leading_id 1 and fields i, e, i, a subtype in field 3 lies at position 2; in record 2 of 5
    // integers each that is index 12.
    for (int f = 0; f < d.subtype_field - 1; ++f) position += fields[f].kind == 'i' ? 1 : 0;
    const Ints stored = ikey(d.code);
    const std::size_t at = static_cast<std::size_t>(record * keyword_record_ints[d.code] + position);
    ASSERT_LT(at, stored.size()) << "code " << d.code;
    EXPECT_EQ(stored[at], d.subtype) << "code " << d.code << " record " << record + 1;
  }
}

// ----------------------------------------------------- lines without code

TEST_F(Registry, CommentsKeywordIncludeAndRepeatMarkersStoreNothing) {
  // The *NODE after *END must not be read, so code 1 also stays at zero. The repeat line stores no
  // record but sets counter 2 to 7.
  parse_deck("# comment\n$ comment\n\n*KEYWORD\n*INCLUDE other.k\n*REPEAT_CYCLE               2         7\n"
             "~CONVERT_FROM_SI\n~END_CONVERT\n*END\n*NODE\n       1");
  for (int code = 1; code <= 170; ++code) EXPECT_EQ(keyword_record_counts[code], 0) << code;
  EXPECT_EQ(repeat_cycle_counters[2], 7);
  double seed = 0.0;
  // Without a parameter command the seed is still defined, as 1.
  EXPECT_TRUE(lookup_parameter("seed", seed));
  EXPECT_EQ(seed, 1.0);
}

// A constant in place of the real clock makes the replaced seed predictable.
double fixed_clock() { return 4321.0; }

TEST_F(Registry, SeedOfZeroIsReplacedByTheClock) {
  ParserHooks hooks;
  hooks.clock_seconds = fixed_clock;
  install_parser_hooks(hooks);
  parse_deck("*PARAMETER_GLOBAL\nseed = 0\n*DEBUG\n1");
  double seed = 0.0;
  EXPECT_TRUE(lookup_parameter("seed", seed));
  EXPECT_EQ(seed, 4321.0);

  parser_test::fresh_pass_state();
  // With the clock hook in place again, a seed that stays -3 shows that negative values are kept
  // and only zero is replaced.
  install_parser_hooks(hooks);
  parse_deck("*PARAMETER_GLOBAL\nseed = -3\n");
  EXPECT_TRUE(lookup_parameter("seed", seed));
  EXPECT_EQ(seed, -3.0);
}

TEST_F(Registry, NestedTransformBlocksShiftNodeIds) {
  parse_deck("*TRANSFORM\nA\n       0.0       0.0       0.0      1000\n"
             "*TRANSFORM\nB\n       0.0       0.0       0.0       100\n"
             "*NODE\n       1\n*TRANSFORM_END\n         1\n*NODE\n       2\n*TRANSFORM_END\n         1\n"
             "*NODE\n       3\n");
  // Offsets of nested blocks add up, and each end command closes the innermost one: 1 + 1000 + 100
  // = 1101, then 2 + 1000 = 1002, then 3 unshifted.
  EXPECT_EQ(ikey(1), (Ints{1101, 1002, 3}));
  EXPECT_EQ(keyword_record_counts[74], 2);
  EXPECT_EQ(keyword_record_counts[142], 2);
}

TEST_F(Registry, RestartAcceptsOnlyCommandsItMayChange) {
  restart_run = 1;
  parse_deck("*TIME\n       1.0\n*TRANSFORM\n*TRANSFORM_END\n         1\n*GPU_ADVANCED\n         1");
  EXPECT_EQ(keyword_record_counts[21], 1);
  EXPECT_EQ(keyword_record_counts[150], 1);

  parser_test::fresh_pass_state();
  restart_run = 1;
  parser_test::store_deck("*TIME\n       1.0\n*NODE\n       1");
  // The expected text is a pattern: the star is escaped and {155} repeats the blank, so the five
  // characters of *NODE are padded to 160. The deck is only stored beforehand, because the pass
  // itself ends the run and has to do so inside the macro.
  EXPECT_CONSOLE_EXIT(parse_keywords(), " \\*NODE {155}\n Error: command not allowed during restart\n");
}

TEST_F(Registry, RejectedLinesEndTheRunNamingTheLine) {
  struct Case {
    const char* deck;
    const char* expected;
  };
  const Case cases[] = {
      {"*KEYWORD\n1, 2, 3", "Invalid command at line 2 in file deck.k\n \n"},
      {"*NODES_AND_MORE\n       1", "Invalid command at line 1 in file deck.k\n \n"},
      {"*SPH_FLUID", "Invalid command at line 1 in file deck.k\n \\*SPH_FLUID is obsolete, please use \\*SPH\n"},
      {"*PBLAST", "Invalid command at line 1 in file deck.k\n \\*PBLAST is obsolete, please use \\*PARTICLE_DOMAIN"},
      {"*PARAMETER\nx = 1\n\ny = 2", "Invalid command at line 4 in file deck.k"},
      {"*MAT_UNKNOWN\n1", "Invalid command at line 1 in file deck.k"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.deck);
    parser_test::fresh_pass_state();
    parser_test::store_deck(c.deck);
    EXPECT_CONSOLE_EXIT(parse_keywords(), c.expected);
  }
}

}  // namespace
