// The data-line parser: fields in fixed columns and free form, defaults,
// separators, names, leading IDs, transformation offsets, unit conversion,
// expressions through the hooks, and the input errors it raises.
#include <cmath>
#include <string>
#include <vector>

#include "parser_test_support.h"
#include "core/mesh/material_codes.h"

namespace {

using parser_test::chars;
using parser_test::ikey;
using parser_test::padded;
using parser_test::parse_deck;
using parser_test::rkey;
using Ints = std::vector<std::int32_t>;
using Reals = std::vector<double>;

// Feeds small decks to the data-line parser and compares what it files per command code: integers,
// reals, characters, record counts and source positions. A typical test stores deck text, runs the
// keyword pass over it and reads the arrays back through the helpers of parser_test. Parse state
// and hooks are shared by the whole program, so the fixture renews the state before each test and
// resets the hooks afterwards. Tests that parse several decks in one body must renew the state
// themselves between decks. The helper tests at the end call single functions directly, without
// the fixture.
class Parser : public ::testing::Test {
 protected:
  void SetUp() override { parser_test::fresh_pass_state(); }
  // Hooks installed by a test outlive its local ParserHooks object, so they are taken out here,
  // which also happens when an ASSERT ends the test early. Without this the next test would still
  // evaluate its fields with a fake.
  void TearDown() override { reset_parser_hooks(); }
};

// ------------------------------------------------------------ field cases

struct FieldCase {
  const char* what;
  const char* deck;
  // Command code, which selects the slot in the value arrays and the entry in
  // keyword_record_counts.
  int code;
  // The complete integer slot of the command, with the defaults and separators the parser adds,
  // not just the numbers written in the deck.
  Ints ints;
  Reals reals;
  int records;
};

// Expected values follow the filing order. In the set of 20 nodes the third data line holds four
// of its eight fields, so four zeros complete it before the separator: 1 + 24 + 1 integers. In the
// list case, "[3, 8, 9]" is filed as its count 3 followed by 3, 8, 9, and then come the remaining
// fields. The subtype case writes 99 but expects 1, since the line's own value is ignored.
const FieldCase kFieldCases[] = {
    {"node in fixed columns; field 6 takes the block number",
     "*NODE\n       5             1.0             2.0             3.0       9.0       9.0", 1, {5},
     {1.0, 2.0, 3.0, 9.0, 0.0}, 1},
    {"ten integers in fixed columns",
     "*ELEMENT_SOLID\n       1       1       1       2       3       4       5       6       7       8", 3,
     {1, 1, 1, 2, 3, 4, 5, 6, 7, 8}, {}, 1},
    {"the same values as free fields", "*ELEMENT_SOLID\n1,1,1,2,3,4,5,6,7,8", 3, {1, 1, 1, 2, 3, 4, 5, 6, 7, 8},
     {}, 1},
    {"free line with an inline expression and defaults", "*INITIAL_MATERIAL_DIRECTION\n5, 2.5, [2*3]", 96, {5},
     {2.5, 6.0, 0.0, 0.0, 0.0, 0.0}, 1},
    {"free line cut after its first field", "*INITIAL_MATERIAL_DIRECTION\n5,", 96, {5},
     {0.0, 0.0, 0.0, 0.0, 0.0, 0.0}, 1},
    {"a fixed integer field holding a negative number, a blank field", "*DEBUG\n        -5", 42, {-5, 0}, {}, 1},
    {"a sign inside a free line marks an expression", "*DEBUG\n1, -5", 42, {1, -5}, {}, 1},
    {"an exponent sign keeps a real plain", "*SCALE_MASS\n2.5E-3, 1", 39, {}, {2.5e-3, 1.0}, 1},
    {"parameter reference in a free field", "*PARAMETER\nwidth = 4\n*DEBUG\n%width, [%width*2]", 42, {4, 8}, {},
     1},
    {"two records of a fixed-record command", "*DEBUG\n         1         2\n         3         4", 42,
     {1, 2, 3, 4}, {}, 2},
    {"a record whose fields with defaults are left out gets the defaults",
     "*ELEMENT_QTET\n       1       2\n       3       4       5       6", 4, {1, 2, 3, 4, 5, 6, 0, 0, 0, 0, 0, 0},
     {}, 1},
    {"ending exactly after a complete record adds nothing",
     "*ELEMENT_QTET\n       1       2\n       3       4       5       6       7       8       9      10      11      12",
     4, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {}, 1},
    {"curve: header, points, separator",
     "*CURVE\n        12       1.0       2.0\n                 0.0                 0.0\n"
     "                 1.0                10.0\n                 2.0                20.0",
     23, {12, 0, 0, kRecordSeparatorInt}, {1.0, 2.0, 0.0, 0.0, 1.0, 10.0, 2.0, 20.0, kRecordSeparatorReal}, 1},
    {"set of 20 nodes: one record, separator at the next command",
     "*SET_NODE\n         4\n1,2,3,4,5,6,7,8\n9,10,11,12,13,14,15,16\n17,18,19,20\n*DEBUG\n1", 12,
     {4, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 0, 0, 0, 0,
      kRecordSeparatorInt},
     {kRecordSeparatorReal}, 1},
    {"a command that ends before its repeating line holds its header and the separator",
     "*OUTPUT_USER\ntitle only\n         7", 141, {7, 0, 0, kRecordSeparatorInt}, {kRecordSeparatorReal}, 1},
    {"the subtype field takes the subtype whatever the line holds",
     "*PROP_THERMAL\n         3       1.0       2.0       3.0       4.0       5.0       6.0        99", 80,
     {3, 1}, {1.0, 2.0, 3.0, 4.0, 5.0, 6.0}, 1},
    {"leading ID line, then the data", "*LOAD_FORCE\n   17\n1,2,3,4,5.0,6,7.0,8.0,9", 32, {17, 1, 2, 3, 4, 6, 0},
     {5.0, 7.0, 8.0}, 1},
    {"a line with a comma is no ID line", "*LOAD_FORCE\n17, 3, 1, 2", 32, {0, 17, 3, 1, 2, 0, 0}, {0.0, 0.0, 0.0},
     1},
    {"list field from an expression", "*PART\n[3, 8, 9], 1, 2", 10, {3, 3, 8, 9, 1, 2, 0, 0}, {0, 0, 0, 0, 0, 0},
     1},
    {"repeat-cycle marker before a record: skipped, counter set",
     "*DEBUG\n*REPEAT_CYCLE               1         3\n[10*r1], 1", 42, {30, 1}, {}, 1},
    {"unit system field sets the model system", "*UNIT_SYSTEM\n         2", 82, {2}, {}, 1},
};

TEST_F(Parser, FieldCases) {
  for (const FieldCase& c : kFieldCases) {
    SCOPED_TRACE(c.what);
    // SetUp runs once for the whole table, so each case needs its own fresh state; otherwise
    // records of the same code, such as the many *DEBUG cases, would pile up in one slot.
    parser_test::fresh_pass_state();
    parse_deck(c.deck);
    // Records without a stored real or integer leave their slot empty.
    EXPECT_EQ(ikey(c.code), c.ints);
    const Reals stored = rkey(c.code);
    // The sizes must agree before the loop indexes both vectors. A mismatch leaves the whole test,
    // so the cases after it are not run.
    ASSERT_EQ(stored.size(), c.reals.size());
    for (std::size_t k = 0; k < stored.size(); ++k) EXPECT_DOUBLE_EQ(stored[k], c.reals[k]) << "real " << k;
    EXPECT_EQ(keyword_record_counts[c.code], c.records);
    // Each record files two integers in ip_ipos, so two records give four entries.
    EXPECT_EQ(parser_test::ints("ip_ipos", c.code).size(), 2u * c.records);
  }
  // Reads what the last table entry left behind, the *UNIT_SYSTEM deck with value 2. A case
  // appended after that entry would run before this check and could change the outcome, so keep it
  // last.
  EXPECT_EQ(model_unit_system, 2);
}

TEST_F(Parser, TextFieldsAndLineModes) {
  // A comma between quotes in columns 1-80 and one in column 81 or later keep
  // the line in fixed columns; in free fields a comma ends a text even
  // between quotes.
  const std::string beyond = padded("       3.5", 84) + ",";
  parse_deck("*PARAMETER_RANGE_DISCRETE\n         3\n       2.5\"a,b\"\n" + beyond + "\n4.5, \"c,d\"");
  EXPECT_EQ(ikey(136), (Ints{3, kRecordSeparatorInt}));
  EXPECT_EQ(rkey(136), (Reals{2.5, 3.5, 4.5, kRecordSeparatorReal}));
  // The layout is an 80-column name, blank because the deck gives none, then three texts of 40
  // columns and the separator: 80 + 3 * 40 + 1 = 201 characters. The line without a text still
  // takes its 40 blanks, which keeps the texts parallel to the reals above.
  EXPECT_EQ(chars(136), padded("", 80) + padded("a,b", 40) + padded("", 40) + padded("c", 40) + "*");

  parser_test::fresh_pass_state();
  parse_deck("*SCRIPT_PYTHON\n\"flange\"");
  // This command files just its 80 text columns; no "*" separator follows, unlike the repeating
  // records above.
  EXPECT_EQ(chars(159), padded("flange", 80));
}

TEST_F(Parser, RecordShapeFollowsTheFormats) {
  parse_deck("*CURVE\n1\n*BC_MOTION\n1,2\n*PART\n1, 1");
  // Three header integers plus one place for the separator. The reals below count two from the
  // header and two from one curve point, plus their separator. The sizes describe a record with a
  // single repeating line.
  EXPECT_EQ(keyword_record_ints[23], 3 + 1);
  EXPECT_EQ(keyword_record_reals[23], 4 + 1);
  EXPECT_EQ(keyword_record_chars[23], 1);
  EXPECT_EQ(keyword_record_ints[20], 1 + 6 + 5 * 4 + 5);  // leading ID and the integer fields
  EXPECT_EQ(keyword_record_reals[20], 2 + 5 + 1);
  EXPECT_EQ(keyword_record_ints[10], 4);                    // the list field is not counted
  // Repeat counts are unrolled into single fields: 1 + 3 + 2 = 6. Index 3 is therefore the last of
  // the three 16-column reals and index 5 the last 10-column one.
  const std::vector<RecordField> fields = decode_formats(keyword_table_description(0));
  ASSERT_EQ(fields.size(), 6u);  // "(i8,3e16.9,2e10.3)"
  EXPECT_EQ(fields[0].kind, 'i');
  EXPECT_EQ(fields[0].width, 8);
  EXPECT_EQ(fields[3].width, 16);
  EXPECT_EQ(fields[5].kind, 'e');
  EXPECT_EQ(fields[5].width, 10);
}

// ------------------------------------------------- names and transforms

constexpr const char* kWingBlock =
    "*TRANSFORM\nwing\n       0.0       0.0       0.0      1000       200        30         4         5\n";

TEST_F(Parser, RecordNamesTakeThePrefixOfTheOpenBlocks) {
  // The prefix is added to a name that is present: the unnamed second set stays blank instead of
  // becoming "wing/". After *TRANSFORM_END the name "rib" is stored as written.
  parse_deck(std::string(kWingBlock) +
             "*SET_PART\n\"left flange\"\n         1\n*SET_PART\n         2\n*TRANSFORM_END\n         1\n"
             "*SET_PART\n\"rib\"\n         3");
  const std::string names = chars(11);
  // Each record: name (80), then the separator "*" (no text field reached).
  EXPECT_EQ(names.substr(0, 80), padded("wing/left flange", 80));
  // Records are 81 characters apart, 80 for the name and one for the separator, so the second name
  // starts at 81 and the third at 162.
  EXPECT_EQ(names.substr(81, 80), padded("", 80));
  EXPECT_EQ(names.substr(162, 80), padded("rib", 80));
  // Set IDs take the offset of other IDs inside the block only; field 3 the
  // block number.
  EXPECT_EQ(ikey(11), (Ints{1 + 5, 0, 1, kRecordSeparatorInt, 2 + 5, 0, 1, kRecordSeparatorInt, 3, 0, 2,
                            kRecordSeparatorInt}));
}

TEST_F(Parser, TransformOffsetsByIdKind) {
  parse_deck(std::string(kWingBlock) +
             "*NODE\n       5\n       0\n"
             "*ELEMENT_SHELL\n       7       2      11      12      13      14\n"
             "*CHANGE_P-ORDER\n         0         9         0         8\n         6         9         0         8\n"
             "*LOAD_FORCE\n1,2,3,4,5.0,6,7.0,8.0,9");
  // The node offset of 1000 turns 5 into 1005, but an ID of 0 stays 0. Zero stands for an unset ID
  // here and must not become a reference to node 1000.
  EXPECT_EQ(ikey(1), (Ints{1005, 0}));
  EXPECT_EQ(rkey(1)[4], 1.0);  // the block number as a real
  // One line uses three offsets of the block: 200 for the element, 30 for the part and 1000 for
  // each node.
  EXPECT_EQ(ikey(26), (Ints{7 + 200, 2 + 30, 1011, 1012, 1013, 1014}));
  // Kind "t": the entity type read just before (0 node, 6 part).
  EXPECT_EQ(ikey(8), (Ints{0, 9 + 1000, 0, 8 + 5, 6, 9 + 30, 0, 8 + 5}));
  // The transformation-block number lands in the last field of the record.
  EXPECT_EQ(ikey(32), (Ints{0, 1, 2 + 5, 3, 4 + 5, 6 + 5, 1}));
}

TEST_F(Parser, MirroredHexahedronSwapsItsNodeHalves) {
  // The two empty lines hold the place of data lines, so that the 1 lands in the seventh field of
  // the third one. Removing them would move the mirror setting to another line of the command.
  parse_deck(
      "*TRANSFORM\nmirror\n\n\n       0.0       0.0       0.0       0.0       0.0       0.0         1\n"
      "*ELEMENT_SOLID\n       1       2      11      12      13      14      15      16      17      18\n"
      "*TRANSFORM_END\n         1\n"
      "*ELEMENT_SOLID\n       3       2      11      12      13      14      15      16      17      18");
  // A reflection turns a hexahedron inside out; exchanging its lower and upper four nodes restores
  // the positive orientation. Element 1 lies in the block and is swapped, element 3 follows
  // *TRANSFORM_END and keeps its order.
  EXPECT_EQ(ikey(3), (Ints{1, 2, 15, 16, 17, 18, 11, 12, 13, 14, 3, 2, 11, 12, 13, 14, 15, 16, 17, 18}));
}

TEST_F(Parser, TransformWithoutDataStoresOneRecordOfDefaults) {
  parse_deck("*TRANSFORM\n*NODE\n       1");
  EXPECT_EQ(keyword_record_counts[74], 1);
  EXPECT_EQ(ikey(74), (Ints{0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(rkey(74), Reals(15, 0.0));
  EXPECT_EQ(chars(74), padded("", 80));
  EXPECT_EQ(parser_test::ints("ip_ipos", 74), (Ints{1, 2}));
  EXPECT_EQ(ikey(1), (Ints{1}));
}

// Bulky commands (their values are released after set-up) get room for the
// records of their remaining data lines after their first record, so their
// arrays hold exactly what they file when every record has the same size;
// a command whose values stay grows as before. Comment lines and a second
// command of the same code are no trouble: the values are all there.
TEST_F(Parser, BulkyCommandsReserveRoomForTheirRemainingLines) {
  // Nodes and elements are written as free fields, with a comment line after every 7000th node,
  // which makes four comment lines that hold no record.
  std::string deck = "*NODE\n";
  for (int n = 1; n <= 30000; ++n) {
    deck += std::to_string(n) + ", " + std::to_string(0.5 * n) + ", 0, 1\n";
    if (n % 7000 == 0) deck += "$ a comment line\n";
  }
  deck += "*ELEMENT_SOLID\n";
  for (int e = 1; e <= 20000; ++e) deck += std::to_string(e) + ", 1, 1, 2, 3, 4, 5, 6, 7, 8\n";
  deck += "*ELEMENT_SOLID\n20001, 1, 8, 7, 6, 5, 4, 3, 2, 1\n*DEBUG\n";
  for (int k = 1; k <= 30000; ++k) deck += std::to_string(k) + ", 0\n";
  parse_deck(deck);
  const SlotExtent nodes = named_slot_extent("ip_rkey", "r", 1);
  EXPECT_EQ(keyword_record_counts[1], 30000);
  // Equal length and fill mean that the reservation was exact and left no unused tail.
  EXPECT_EQ(nodes.length, nodes.filled);
  // A node files five reals, so the last of 30000 records starts at 5 * 29999. Its first real is
  // 0.5 * 30000 = 15000, and two places further is the 1 that ends the deck line.
  EXPECT_EQ(pool_r[nodes.first + 5 * 29999], 15000.0);
  EXPECT_EQ(pool_r[nodes.first + 5 * 29999 + 2], 1.0);
  const SlotExtent elements = named_slot_extent("ip_ikey", "i", 3);
  EXPECT_EQ(keyword_record_counts[3], 20001);
  EXPECT_EQ(elements.filled, 10 * 20001);
  EXPECT_EQ(pool_i[elements.first + 10 * 19999], 20000);
  // The last element comes from the second command. Its record starts at 10 * 20000, and the first
  // node follows the element and part IDs; the reversed node list makes it 8.
  EXPECT_EQ(pool_i[elements.first + 10 * 20000 + 2], 8);
  const std::vector<std::int32_t> positions = parser_test::ints("ip_ipos", 3);
  ASSERT_EQ(positions.size(), 2u * 20001);
  // Comment and command lines count too: 1 + 30000 + 4 lines up to the last node, then a command,
  // 20000 elements, another command and the final element give 50008.
  EXPECT_EQ(positions.back(), 50008);  // the line of the last element
  // A command whose values stay after set-up keeps its quarter growth.
  const SlotExtent debug = named_slot_extent("ip_ikey", "i", 42);
  EXPECT_EQ(debug.filled, 2 * 30000);
  EXPECT_GT(debug.length, debug.filled);
}

// ------------------------------------------------------- unit conversion

TEST_F(Parser, ConversionBlockConvertsRealFieldsIntoTheModelSystem) {
  parse_deck("*UNIT_SYSTEM\n         2\n~CONVERT_FROM_SI\n*NODE\n       1             1.0             2.0\n"
             "~END_CONVERT\n*NODE\n       2             1.0");
  // Metres become millimetres, a factor of 1000. Index 5 below is the first real of the second
  // node, since each node files five.
  const Reals nodes = rkey(1);
  EXPECT_DOUBLE_EQ(nodes[0], 1000.0);
  EXPECT_DOUBLE_EQ(nodes[1], 2000.0);
  EXPECT_DOUBLE_EQ(nodes[5], 1.0);  // outside the block nothing is converted
}

TEST_F(Parser, CurvePointsConvertByTheirQuantities) {
  // The last two header fields name the quantities of the two columns: 3 for the abscissa, which
  // keeps its value, and 2 for the ordinate, which is scaled by 1000.
  parse_deck("*UNIT_SYSTEM\n         2\n~CONVERT_FROM_SI\n*CURVE\n         1       1.0       1.0         3         2\n"
             "                 2.0                 3.0\n~END_CONVERT");
  const Reals curve = rkey(23);
  EXPECT_DOUBLE_EQ(curve[0], 1.0);  // header reals are not converted
  EXPECT_DOUBLE_EQ(curve[2], 2.0);  // seconds in both systems
  EXPECT_DOUBLE_EQ(curve[3], 3000.0);
}

// ------------------------------------------------------ hooks and refs

// A stand-in of the expression language: "fcn(k)" calls function k, a field
// holding "pair" gives two values.
void fake_inline(const InputLine& line, int first, int last, bool integer_result, std::int32_t,
                 InlineEvaluation& result) {
  // Columns first and last are 1-based and both included, so columns 5 to 10 become offset 4 and
  // length 6.
  const std::string text(line_view(line).substr(first - 1, last - first + 1));
  result.value_count = result.value_terms = text.find("pair") != std::string::npos ? 2 : 1;
  const std::size_t f = text.find("fcn(");
  // Takes the one character after "fcn(" as the function number, so decks using this fake must
  // keep to single digits.
  if (f != std::string::npos) result.function_ref = text[f + 4] - '0';
  result.value = 2.5;
  result.integer = integer_result ? 7 : 0;
}

// Fills the list up to its capacity whatever the text says, so that no unused place follows the
// last value.
void full_list(std::string_view, std::int32_t, std::int32_t* values, int capacity) {
  for (int k = 0; k < capacity; ++k) values[k] = k + 1;
}

// Marks places 0 and 99 only, enough to tell whether the captured block is filed in order and at
// the right start.
void fake_capture(std::string_view, std::int32_t, double captured[kCapturedFunctionValues]) {
  captured[0] = 11.0;
  captured[99] = 12.0;
}

TEST_F(Parser, FunctionReferencesAreKeptParallelToTheFields) {
  ParserHooks hooks;
  hooks.eval_inline_expression = fake_inline;
  install_parser_hooks(hooks);
  parse_deck("*TIME\n1.0, fcn(3), 0.5, 0.5, 0.5, 4\n" + std::string(kWingBlock) + "*TIME\nfcn(4)");
  // One entry per real field, five for each record. The first record refers to function 3 in its
  // second field; the second lies in the wing block, so its reference 4 takes the offset 5. Fields
  // without a function hold 0.
  EXPECT_EQ(parser_test::reals("ip_rfcn", 21), (Reals{0, 3, 0, 0, 0, 4 + 5, 0, 0, 0, 0}));
  EXPECT_EQ(parser_test::ints("ip_ifcn", 21), (Ints{0, 0}));
  // The evaluated value is filed as well; the reference is kept beside it and does not replace it.
  EXPECT_DOUBLE_EQ(rkey(21)[1], 2.5);
}

TEST_F(Parser, FunctionTextKeepsCapturedParametersAndUnitSystem) {
  ParserHooks hooks;
  hooks.capture_function_parameters = fake_capture;
  install_parser_hooks(hooks);
  parse_deck("~CONVERT_FROM_MMTONS\n*FUNCTION\n         4         0       1.0       2.0         0         0         9\n"
             "sin(t)\n~END_CONVERT");
  const Reals values = rkey(76);
  // Two header reals come first, then the captured block, so captured place 0 is found at 2 and
  // place 99 at 101. The 9 written in the last header field is replaced by the unit system of the
  // block.
  ASSERT_EQ(values.size(), 2u + kCapturedFunctionValues);
  EXPECT_EQ(values[2], 11.0);
  EXPECT_EQ(values[101], 12.0);
  EXPECT_EQ(ikey(76), (Ints{4, 0, 0, 0, 2, 0, 0}));  // field 7: the block's system; field 8: subtype 0
}

TEST_F(Parser, ListFillingEveryPlaceKeepsItsValues) {
  ParserHooks hooks;
  hooks.evaluate_list = full_list;
  install_parser_hooks(hooks);
  parse_deck("*PART\n[1:10000], 1, 2");
  const Ints part = ikey(10);
  // One count, the full list, and four more integers: the given 1 and 2 and two defaults. As the
  // count sits at index 0, value k is found at index k.
  ASSERT_EQ(part.size(), 1u + kListCapacity + 4u);
  EXPECT_EQ(part[0], kListCapacity);
  EXPECT_EQ(part[kListCapacity], kListCapacity);
}

TEST_F(Parser, BracketExpressionsInNamesAreExpandedDuringThePass) {
  // The test sets no switch itself: expansion of bracketed text is active during the pass, while a
  // direct call depends on bracket_expansion_enabled.
  parse_deck("*SET_PART\n\"part [2*3] of [1+1]\"\n         1");
  EXPECT_EQ(chars(11).substr(0, 80), padded("part 6 of 2", 80));
}

// ----------------------------------------------------------- errors

TEST_F(Parser, InvalidIntegerFieldsEndTheRun) {
  // A decimal point, a plus sign and an exponent are each refused in a fixed integer field,
  // although a minus sign is accepted. The texts are ten columns wide and so fill exactly field 2,
  // which the message reports as "2,2".
  for (const char* field : {"       1.0", "        +5", "       1E3"}) {
    SCOPED_TRACE(field);
    parser_test::fresh_pass_state();
    parser_test::store_deck(std::string("*DEBUG\n         1") + field);
    EXPECT_CONSOLE_EXIT(parse_keywords(), "Error in command \\*DEBUG at line 2,2 in file deck.k\n Invalid expression");
  }
}

TEST_F(Parser, InputErrorsNameCommandLineFieldAndFile) {
  struct ErrorCase {
    const char* deck;
    const char* expected;
  };
  const ErrorCase cases[] = {
      {"*NODE\n*DEBUG\n1",
       "Error in command \\*NODE at line 2 in file deck.k\n No data lines; the command reads line 1: 1 integer, 5 reals\n"},
      {"*TIME\n\n*END", "Error in command \\*TIME at line 3 in file deck.k\n No data lines; the command reads line 1: 5 reals, 1 integer\n"},
      {"*DEBUG\n1, 2, 3", "\\*DEBUG at line 2,3 in file deck.k\n Too many fields on the data line; fields it takes: \\(2\\)"},
      {"*NODE\n       1             1.0             abc", "\\*NODE at line 2,3 in file deck.k\n Invalid expression"},
      {"*CONTACT\n1,2,3,4", "\\*CONTACT at line 2,1 in file deck.k\n Missing contact command ID or missing entity type"},
      {"*UNIT_SYSTEM\n         2\n~CONVERT_FROM_SI\n*CURVE\n         1\n1.0, 2.0",
       "\\*CURVE at line 5,5 in file deck.k\n Unit system conversion requires data type information"},
      {"*DEBUG\n[1, 2], 1", "\\*DEBUG at line 2,1 in file deck.k\n Invalid input format"},
      {"*SCALE_MASS\n[2*], 1", "\\*SCALE_MASS at line 2,1 in file deck.k\n Invalid expression"},
      {"*SET_PART\n\"name only\"\n*DEBUG\n1", "\\*SET_PART at line 3,1 in file deck.k\n Missing input"},
      {"*MAT_JC\n1, [%undefined]", "\\*MAT_JC at line 2,2 in file deck.k\n Invalid expression"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.deck);
    parser_test::fresh_pass_state();
    parser_test::store_deck(c.deck);
    EXPECT_CONSOLE_EXIT(parse_keywords(), c.expected);
  }
}

TEST_F(Parser, RealFieldWithTwoValuesEndsTheRun) {
  ParserHooks hooks;
  hooks.eval_inline_expression = fake_inline;
  install_parser_hooks(hooks);
  parser_test::store_deck("*SCALE_MASS\n1.0, [pair]");
  EXPECT_CONSOLE_EXIT(parse_keywords(), "\\*SCALE_MASS at line 2,2 in file deck.k\n Invalid expression");
}

TEST_F(Parser, DescriptionWithoutFieldsNeverLoops) {
  CommandDescription empty;
  empty.code = 42;
  parser_test::store_deck("*DEBUG\n*NODE\n       1");
  ParseState state;
  // Loads the command line itself, the state parse_data_lines starts from; it then advances to the
  // data lines.
  state.position = next_stored_line(state.line);
  parse_data_lines(empty, state);
  // With nothing to read, the parser must still move on to the next command and file no record.
  // Data lines under such a description, as in the second half, are an error.
  EXPECT_EQ(line_text(state.line), "*NODE");
  EXPECT_EQ(keyword_record_counts[42], 0);

  parser_test::fresh_pass_state();
  parser_test::store_deck("*DEBUG\n1\n2");
  ParseState with_data;
  with_data.position = next_stored_line(with_data.line);
  EXPECT_CONSOLE_EXIT(parse_data_lines(empty, with_data), "Invalid input format");
}

// ------------------------------------------------------------ helpers

TEST(ParserHelpers, LeadingIdLines) {
  struct Case {
    const char* line;
    std::int32_t id;
  };
  // A leading ID must stand alone on its line. One trailing comma is accepted, but a second field,
  // a decimal point or text gives 0, which means no ID. A bracket expression is evaluated first,
  // so "[2*3]" gives 6.
  const Case cases[] = {
      {"   17", 17},   {"17,", 17},   {"-4", -4},    {"17, 3", 0},     {"17 3", 0}, {"1.5", 0},
      {"", 0},        {"-", 0},      {"[2*3]", 6},  {"[2, 3], 4", 0}, {"abc", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(read_leading_id(make_input_line(c.line), 0), c.id);
  }
}

TEST(ParserHelpers, SwapFindAndParenthesis) {
  std::int32_t nodes[8] = {11, 12, 13, 14, 15, 16, 17, 18};
  swap_node_halves(nodes, 8);
  EXPECT_EQ(Ints(nodes, nodes + 8), (Ints{15, 16, 17, 18, 11, 12, 13, 14}));
  // A count of 6 changes nothing: the first node is still 15 from the swap above, whereas
  // exchanging halves of three would have put 18 there.
  swap_node_halves(nodes, 6);
  EXPECT_EQ(nodes[0], 15);

  const std::string list = "AIR  SOIL HE   ";
  // The list consists of three entries of five columns, and the result is the 1-based entry number
  // or 0. A word ends at a parenthesis or comma, and it must match the entire entry, so "SO" does
  // not find "SOIL".
  EXPECT_EQ(find_word_in_list("SOIL", 4, list, 5, 3), 2);
  EXPECT_EQ(find_word_in_list("HE(2)", 5, list, 5, 3), 3);
  EXPECT_EQ(find_word_in_list("AIR, 3", 10, list, 5, 3), 1);
  EXPECT_EQ(find_word_in_list("SO", 2, list, 5, 3), 0);

  EXPECT_EQ(read_parenthesized_integer("X(12)"), 12);
  EXPECT_EQ(read_parenthesized_integer("X)12("), 0);
  EXPECT_EQ(read_parenthesized_integer("X12"), 0);
}

TEST(ParserHelpers, DefaultEvaluatorAndBracketExpansion) {
  double value = 0.0;
  EXPECT_TRUE(default_expression_value("2*[3+4]", value));
  EXPECT_EQ(value, 14.0);
  // A power binds tighter than the leading minus and may have a signed exponent: -(2^2) + 2^-1 =
  // -4 + 0.5 = -3.5.
  EXPECT_TRUE(default_expression_value("-2^2 + 2^-1", value));
  EXPECT_EQ(value, -3.5);
  EXPECT_FALSE(default_expression_value("fcn(3)", value));
  EXPECT_FALSE(default_expression_value("2*", value));

  bracket_expansion_enabled = 0;
  EXPECT_EQ(expand_bracket_expressions("a[1+1]b"), "a[1+1]b");
  bracket_expansion_enabled = 1;
  // The result is set off by blanks, and the next check shows runs of blanks shrinking to one.
  // Fractions are written with three digits and an exponent, as are large whole numbers, so
  // 123456789 keeps only 0.123E+09.
  EXPECT_EQ(expand_bracket_expressions("a[1+1]b"), "a 2 b");
  EXPECT_EQ(expand_bracket_expressions("Run   [3]   times"), "Run 3 times");
  EXPECT_EQ(expand_bracket_expressions("[2*[3+4]]"), "10");
  EXPECT_EQ(expand_bracket_expressions("[0.5-1]"), "-0.500E+00");
  EXPECT_EQ(expand_bracket_expressions("[123456789]"), "0.123E+09");
  // The switch is global and this test has no fixture to restore it, so it is turned off again by
  // hand.
  bracket_expansion_enabled = 0;
}

}  // namespace
