// Material cards of the outside libraries: reading "*MAT_LIBRARY" and
// "*MAT_OBJECT" commands, injecting the card lines, the material-object store,
// the library status texts and the input errors.
#include <cstring>
#include <string>
#include <vector>

#include "core/input/matlib_hooks.h"
#include "core/input/message_catalogue.h"
#include "core/mesh/material_codes.h"
#include "parser_test_support.h"

namespace {

using Lines = std::vector<std::string>;

// The command's lines as the reader would hand them out.
Lines source_lines;
// Index of the next line to hand out. source_read advances it, source_peek leaves it alone and
// use_lines sets it back to 0.
std::size_t source_next = 0;

// Returns false at the end of the lines and then leaves the caller's buffer as it was.
bool source_read(InputLine& line) {
  if (source_next >= source_lines.size()) return false;
  line = make_input_line(source_lines[source_next++]);
  return true;
}
bool source_peek(InputLine& line) {
  if (source_next >= source_lines.size()) return false;
  line = make_input_line(source_lines[source_next]);
  return true;
}
std::int32_t source_line_number() { return static_cast<std::int32_t>(source_next) + 1; }

// Needed before each command, because the command before it has used up its lines.
void use_lines(Lines lines) {
  source_lines = std::move(lines);
  source_next = 0;
  CardLineSource source;
  source.read = source_read;
  source.peek = source_peek;
  source.line_number = source_line_number;
  set_card_line_source(source);
}

// A material library that answers every command with `library_text`.
std::string library_text;
std::int32_t library_mark = 1;
std::int32_t library_unit = 2;
std::int32_t library_status = 0;
// The id base handed in at each call, in call order, to show how far it moves between commands.
std::vector<std::int32_t> bases_seen;
std::string name_seen;

// The length of the text goes back through capacity, since the copy carries no terminating null.
void fake_library(const char* name, std::int32_t, std::int32_t* id_base, std::int32_t* capacity, char* text,
                  std::int32_t* mark, std::int32_t* unit_system, std::int32_t* status) {
  name_seen = name;
  bases_seen.push_back(*id_base);
  std::memcpy(text, library_text.data(), library_text.size());
  *capacity = static_cast<std::int32_t>(library_text.size());
  *mark = library_mark;
  *unit_system = library_unit;
  *status = library_status;
}

// A material-object library.
std::string object_text;
// Start values that no test hands in, so a library that was never called would be noticed.
std::int32_t object_calibration_seen = -99;
std::int32_t object_revision_seen = -99;

void fake_objects(const char*, std::int32_t calibration, std::int32_t revision, std::int32_t, std::int32_t*,
                  std::int32_t* capacity, char* text, std::int32_t* mark, char unit_system_name[10], std::int32_t,
                  const char (*)[kCardSlotLength], std::int32_t* status) {
  object_calibration_seen = calibration;
  object_revision_seen = revision;
  std::memcpy(text, object_text.data(), object_text.size());
  *capacity = static_cast<std::int32_t>(object_text.size());
  *mark = 0;
  // Four bytes are the name with its null. This library gives its unit system as a name, where the
  // material library gives a number.
  std::memcpy(unit_system_name, "IPS\0", 4);
  *status = 0;
}

// The lines of the line list, without trailing blanks.
Lines stored_lines() {
  Lines lines;
  for (std::int32_t n = 1; n <= keyword_store.line_count; ++n) lines.push_back(line_text(stored_line_text(kLineListSlot, n)));
  return lines;
}

// Runs the card commands against fakes: use_lines supplies the command's lines, the fake library
// supplies the card text, and stored_lines shows what was injected into the keyword store. The
// fakes talk through globals, so SetUp puts the library values back before each test.
class MaterialCards : public ::testing::Test {
 protected:
  void SetUp() override {
    // Comes first, since the file name and the two object arrays are set up on the state it
    // leaves.
    parser_test::fresh_pass_state();
    register_input_file("deck.k");
    db_extend("ip_object_idata", 1, 10000, "i");
    db_extend("ip_object_cdata", 1, 100000, "c");
    library_text.clear();
    library_mark = 1;
    library_unit = 2;
    library_status = 0;
    bases_seen.clear();
    matlib_install_library(fake_library);
    matlib_load();
  }
  void TearDown() override {
    // The fake is taken out and the load repeated, so that later tests don't call it.
    matlib_install_library(nullptr);
    matlib_load();
    material_cards_reset();
  }
};

TEST_F(MaterialCards, LibraryCardIsWrappedInAConversionBlock) {
  // Holds three special cases: an empty line, a carriage return before a line feed, and a last
  // line without a line feed.
  library_text = "*MAT_JC\n         1       7.8\n\n*CURVE\r\n         5\n       0.0       1.0";
  use_lines({"\"steel\", 12"});
  std::int32_t base = 1000000;
  insert_library_material(1, 1, base);
  // The blank line is dropped; the last line without a line feed is kept.
  EXPECT_EQ(stored_lines(), (Lines{"~CONVERT_FROM_MMTONS", "*MAT_JC", "\"steel\"", "         1       7.8", "*CURVE",
                                   "         5", "       0.0       1.0", "~END_CONVERT"}));
  const StoredLineInfo info = stored_line_info(kLineListSlot, 2);
  EXPECT_EQ(info.file_number, 1);
  // The command had one line, so the source stands at 1 + 1 = 2 when the card is stored.
  EXPECT_EQ(info.line_number, 2);
  EXPECT_EQ(info.extra_records, 1);
  EXPECT_EQ(name_seen, "steel");
  // Entries count from 1 in command order: the first command fills [1], the second [2].
  EXPECT_EQ(library_material_ids[1], 12);

  use_lines({"\"steel\", 13"});
  library_unit = 6;  // a system the card wrapper does not know: treated as SI
  insert_library_material(1, 1, base);
  // Each command moves the base on by 2000, so two commands take it from 1000000 to 1004000.
  EXPECT_EQ(bases_seen, (std::vector<std::int32_t>{1000000, 1002000}));
  EXPECT_EQ(base, 1004000);
  // The first block filled entries 0 to 7, so entry 8 opens the second.
  EXPECT_EQ(stored_lines()[8], "~CONVERT_FROM_SI");
  EXPECT_EQ(library_material_ids[2], 13);
}

TEST_F(MaterialCards, CommandValuesAndParameterLines) {
  define_input_parameter("mid", 7.0);
  struct Case {
    const char* name_line;
    std::int32_t id;
  };
  // Halves round away from zero (11.5 to 12, -11.5 to -12), %mid takes the parameter's value, and
  // a missing value gives 0. Without a quoted name the 4 is not taken as the first value.
  for (const Case c : {Case{"\"m\", 11.5", 12}, Case{"\"m\", -11.5", -12}, Case{"\"m\" , %mid", 7},
                       Case{"\"m\",", 0}, Case{", 4", 0}}) {
    SCOPED_TRACE(c.name_line);
    use_lines({c.name_line});
    CardCommand card;
    read_card_command(kMatLibraryCommand, 1, card);
    EXPECT_EQ(card.values[0], c.id);
  }

  // The second title is laid over the first: "title" replaces the first five characters of "first
  // title", which leaves "title title". The line without quotes changes nothing.
  use_lines({"\"first title\"", "no quotes here", "\"title\"", "\"OBJ\", 5, 2, 3", "E = 2*100", "$ nu = 0.5, free text",
             "*NEXT"});
  CardCommand card;
  read_card_command(kMatObjectCommand, 1, card);
  EXPECT_EQ(card.title, parser_test::padded("title title", kCardSlotLength));
  EXPECT_EQ(card.name, "OBJ");
  EXPECT_EQ((std::vector<std::int32_t>(card.values, card.values + 3)), (std::vector<std::int32_t>{5, 2, 3}));
  ASSERT_EQ(card.parameter_count, 2);
  // What follows the equals sign is evaluated and written with 17 significant digits, while text
  // from the comma on is kept. A leading dollar sign does not make the line a comment here.
  EXPECT_STREQ(card.parameters[0], "E =200.00000000000000");
  EXPECT_STREQ(card.parameters[1], "$ nu =0.50000000000000000, free text");
  InputLine next;
  // The line that ends the parameter lines is left unread for whoever reads next.
  ASSERT_TRUE(source_read(next));
  EXPECT_EQ(line_text(next), "*NEXT");
}

TEST_F(MaterialCards, MaterialObjectIsRecordedAndItsCardKeepsEveryLine) {
  set_object_library(fake_objects, nullptr);
  // Unlike in a library card, the empty line in the middle is stored.
  object_text = "*MAT_JC\n1\n\n2";
  use_lines({"\"Plate steel\"", "\"OBJ-7\", 5, 0, -2"});
  std::int32_t base = 1000000;
  insert_material_object(1, 2, base);
  EXPECT_EQ(stored_lines(), (Lines{"~CONVERT_FROM_IPS", "*MAT_JC", "\"Plate steel\"", "1", "", "2", "~END_CONVERT"}));
  EXPECT_EQ(base, 1002000);
  // Calibration 0 and revision -2 are stored as 1 but handed on as given.
  EXPECT_EQ(object_calibration_seen, 0);
  EXPECT_EQ(object_revision_seen, -2);

  use_lines({"\"OBJ-8\", 5, 4, 6"});
  object_text = "*MAT_JC\n1\n";
  insert_material_object(1, 4, base);
  EXPECT_EQ(stored_lines().size(), 7u + 4u);  // no title line without a title, no empty last line

  std::int32_t calibration = 0, revision = 0;
  std::string object_id, title;
  // Both objects were given id 5, and the lookup returns the first one recorded.
  EXPECT_EQ(find_material_object(1, 5, calibration, revision, object_id, title), 1);
  EXPECT_EQ(calibration, 1);
  EXPECT_EQ(revision, 1);
  EXPECT_EQ(object_id, parser_test::padded("OBJ-7", 80));
  EXPECT_EQ(title, parser_test::padded("Plate steel", 80));
  // 6 was only a revision, never an id, so nothing is found and the result is 0.
  EXPECT_EQ(find_material_object(1, 6, calibration, revision, object_id, title), 0);
  EXPECT_EQ(material_object_count, 2);
}

TEST(MatlibHooks, LoadStatusAndTexts) {
  matlib_install_library(nullptr);
  matlib_load();
  EXPECT_EQ(matlib_load_status, 9);
  EXPECT_EQ(matlib_status_text(matlib_load_status), "DLL not found");
  char text[8];
  // With room for 8 characters the text is cut to 7 and a null.
  matlib_status_text(10, 8, text);
  EXPECT_STREQ(text, "Materia");
  std::int32_t base = 0, capacity = 10, mark = 0, unit = 0, status = 0;
  char buffer[10];
  // With no library installed the call still returns and reports status 1.
  matlib_run_command("x", 1, 1, base, capacity, buffer, mark, unit, status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(object_status_text(4), "Material not found");
}

TEST_F(MaterialCards, InputErrorsOfCardCommands) {
  struct Case {
    Lines lines;
    bool object;
    const char* expected;
  };
  const std::string long_line(161, 'x');
  // The expected texts are regular expressions, hence the escaped asterisks. An empty name and an
  // id of 0 both count as missing input, while a sixth value is a format error.
  const Case cases[] = {
      {{"\"\", 12"}, false, "Error in command \\*MAT_LIBRARY at line 2 in file deck.k\n Missing input"},
      {{"\"steel\", 0"}, false, "\\*MAT_LIBRARY at line 2 in file deck.k\n Missing input"},
      {{"\"steel\", 1, 2, 3, 4, 5, 6"}, false, "\\*MAT_LIBRARY at line 2 in file deck.k\n Invalid input format"},
      {{"no name"}, true, "\\*MAT_OBJECT at line 2 in file deck.k\n Missing input"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    use_lines(c.lines);
    std::int32_t base = 1000000;
    if (c.object) {
      EXPECT_CONSOLE_EXIT(insert_material_object(1, 1, base), c.expected);
    } else {
      EXPECT_CONSOLE_EXIT(insert_library_material(1, 1, base), c.expected);
    }
  }

  Lines many{"\"steel\", 1"};
  // Runs kCardParameters + 1 times, one line more than a card can hold.
  for (int k = 0; k <= kCardParameters; ++k) many.push_back("p = 1");
  use_lines(many);
  std::int32_t base = 1000000;
  EXPECT_CONSOLE_EXIT(insert_library_material(1, 1, base), "Invalid input format");

  // A stored line has 160 columns, so a card line of 161 characters is refused.
  library_text = "*MAT_JC\n" + long_line + "\n";
  use_lines({"\"steel\", 1"});
  EXPECT_CONSOLE_EXIT(insert_library_material(1, 1, base), "MAT_LIBRARY at line 2 in file deck.k\n Invalid input format");

  // The overlong line is still in library_text. The status is reported instead, so it is looked at
  // before the lines are.
  library_status = 4;
  use_lines({"\"steel\", 1"});
  EXPECT_CONSOLE_EXIT(insert_library_material(1, 1, base),
                      "MAT_LIBRARY at line 2 in file deck.k\n Material not found in MATLIB \"steel\"");

  use_lines({"\"OBJ\", 1"});
  EXPECT_CONSOLE_EXIT(insert_material_object(1, 1, base), " Material not found\n");
}

TEST_F(MaterialCards, ObjectStoreBeyondItsRoomIsAnInputError) {
  // Starts again because SetUp made the object arrays large. Here they get room for exactly one
  // record, so the second object is one too many.
  parser_test::fresh_pass_state();
  set_object_library(fake_objects, nullptr);
  object_text = "*MAT_JC\n1\n";
  register_input_file("deck.k");
  db_extend("ip_object_idata", 1, kObjectRecordInts, "i");
  db_extend("ip_object_cdata", 1, kObjectRecordChars, "c");
  std::int32_t base = 1000000;
  use_lines({"\"A\", 1"});
  insert_material_object(1, 1, base);
  use_lines({"\"B\", 2"});
  EXPECT_CONSOLE_EXIT(insert_material_object(1, 1, base),
                      "MAT_OBJECT at line 2 in file deck.k\n Not enough memory allocated");
}

}  // namespace
