// Input-error reporting: context, console and report text, error-file
// records, the message catalogue and texts, and how a report ends the run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/database/file_units.h"
#include "core/database/named_arrays.h"
#include "core/input/message_catalogue.h"
#include "core/input/message_texts.h"
#include "core/mesh/material_codes.h"
#include "keyword_test_support.h"

namespace {

using input_test::error_file_text;

// Stores the file and line of the first line of each data record of a
// command slot.
void store_record_positions(int code, const std::vector<std::pair<int, int>>& positions) {
  // Each record appends a file and line pair to the slot, so the order of the list gives the
  // record numbers, counted from 1.
  for (const auto& [file, line] : positions) {
    const std::int32_t values[2] = {file, line};
    db_resize("ip_ipos", code, values, 2, "i");
  }
}

// Every test starts with no messages and two input files, first.k as number 1 and deck.k as number
// 2. The tests rely on those numbers, both in stored positions and in contexts that name a file
// directly. Files registered by a test itself start at 3.
class Messages : public ::testing::Test {
 protected:
  void SetUp() override {
    input_test::fresh_pools();
    input_test::fresh_messages();
    register_input_file("first.k");
    register_input_file("deck.k");
    // Data record 2 of *FUNCTION (code 76) begins at line 40 of deck.k.
    store_record_positions(76, {{2, 10}, {2, 40}});
  }
  // Switches, context and error state are global and would otherwise carry over into the next
  // test.
  void TearDown() override { reset_message_layer(); }

  // Runs an error report in set-up-only mode (which returns) and gives the
  // console text.
  template <typename Report>
  std::string console_of(Report report) {
    // In normal mode the error would end the test process before the captured text could be read.
    set_message_switches(1, 0);
    ::testing::internal::CaptureStdout();
    report();
    return ::testing::internal::GetCapturedStdout();
  }
};

TEST_F(Messages, ErrorWithContextPrintsHeaderTextAndRecord) {
  const std::string console = console_of([] { input_error(76, 2, 1, 3, 16, 0); });
  EXPECT_EQ(console, "\n\n Error in command *FUNCTION at line 40,3 in file deck.k\n Invalid node ID\n\n");
  EXPECT_EQ(error_file_text(), "#E#FUNCTION#deck.k#40,3#Invalid node ID#\n");
  EXPECT_EQ(message_error_state(), 1);
}

TEST_F(Messages, LocationFollowsLineAndFieldOfTheContext) {
  struct Case {
    int record, line, field;
    const char* header;
    const char* record_text;
  };
  const Case cases[] = {
      {2, 2, 3, " Error in command *FUNCTION at line 41,3 in file deck.k",
       "#E#FUNCTION#deck.k#41,3#Invalid node ID#"},
      {2, 2, 0, " Error in command *FUNCTION at line 41 in file deck.k",
       "#E#FUNCTION#deck.k#41#Invalid node ID#"},
      {1, 0, 0, " Error in command *FUNCTION at line 10 in file deck.k",
       "#E#FUNCTION#deck.k#10#Invalid node ID#"},
      // No record: no location at all.
      {0, 0, 0, " Error in command *FUNCTION", "#E#FUNCTION# # #Invalid node ID#"},
      // A record that was never stored has no known location either.
      {7, 0, 0, " Error in command *FUNCTION", "#E#FUNCTION# # #Invalid node ID#"},
  };
  for (const Case& c : cases) {
    // Each case needs an empty error file, as records are appended and the whole file is compared.
    input_test::fresh_messages();
    const std::string console = console_of([&] { input_error(76, c.record, c.line, c.field, 16, 0); });
    EXPECT_EQ(console, "\n\n" + std::string(c.header) + "\n Invalid node ID\n\n") << c.record << c.line;
    EXPECT_EQ(error_file_text(), std::string(c.record_text) + "\n") << c.record << c.line;
  }
}

TEST_F(Messages, RecordsAccumulateOnePerMessageAndWarningsUseW) {
  set_message_switches(1, 0);
  ::testing::internal::CaptureStdout();
  // The value is shown in parentheses after the text, on the console and in the error file alike.
  input_error_value(76, 2, 1, 3, 16, 0, -3);
  input_warning_log(76, 1, 1, 1, 16);
  input_warning_log(96, 3, 1, 1, 16);
  const std::string console = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(console, "\n\n Error in command *FUNCTION at line 40,3 in file deck.k\n Invalid node ID (-3)\n\n");
  // The value belonged to its own report only; a record of a command slot
  // without stored positions has no location.
  EXPECT_EQ(error_file_text(),
            "#E#FUNCTION#deck.k#40,3#Invalid node ID (-3)#\n"
            "#W#FUNCTION#deck.k#10,1#Invalid node ID#\n"
            "#W#INITIAL_STATE_TEXTURE# # #Invalid node ID#\n");
}

TEST_F(Messages, WarningPrintsNothingKeepsErrorStateAndTheRunGoesOn) {
  ::testing::internal::CaptureStdout();
  input_warning_log(76, 2, 1, 1, 16);  // normal mode: a warning still returns
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  // A warning is recorded in the error file but does not raise the error state.
  EXPECT_EQ(message_error_state(), 0);
  EXPECT_EQ(error_file_text(), "#W#FUNCTION#deck.k#40,1#Invalid node ID#\n");
}

TEST_F(Messages, CaretShowsTheExpressionAndMarksTheColumn) {
  // The four -1 arguments of the report keep the command, record, line and field set here.
  set_message_context(76, 2, 1, 3);
  const std::string console = console_of([] { input_error_caret(-1, -1, -1, -1, 49, 0, "a+*b", 4, 4); });
  // The expression is printed after one blank, so its column 4, the b, stands in printed column 5
  // and the caret follows four blanks.
  EXPECT_EQ(console,
            "\n\n Error in command *FUNCTION at line 40,3 in file deck.k\n Invalid expression\n\n"
            " a+*b\n    ^\n");
  // The caret store belonged to that report.
  const std::string next = console_of([] { input_error(76, 2, 1, 3, 49, 0); });
  EXPECT_EQ(next, "\n\n Error in command *FUNCTION at line 40,3 in file deck.k\n Invalid expression\n\n");
}

TEST_F(Messages, LowestModeBitDropsTheLeadingBlankLines) {
  // The second switch is a set of bits. With its lowest bit on, the two line feeds before the
  // header are left out, while those after the text stay.
  set_message_switches(1, 1);
  ::testing::internal::CaptureStdout();
  input_error(76, 2, 1, 3, 16, 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            " Error in command *FUNCTION at line 40,3 in file deck.k\n Invalid node ID\n\n");
}

TEST_F(Messages, ParameterLineNamesFileAndLineFromTheContext) {
  register_input_file("a.k");
  register_input_file("params.k");
  // For command 10000 the line argument is a file number and the field argument a line number:
  // file 4 is params.k, as two files were registered before these two, and 17 is the line.
  const std::string console = console_of([] { input_error(10000, 0, 4, 17, 49, 0); });
  EXPECT_EQ(console, "\n\n Error in command *PARAMETER at line 17 in file params.k\n Invalid expression\n\n");
  EXPECT_EQ(error_file_text(), "#E#PARAMETER#params.k#17#Invalid expression#\n");
  // The report was given record 0 but leaves 1 in the context.
  EXPECT_EQ(message_context().record, 1);
}

TEST_F(Messages, RejectedLineIsNamedByTheWordTheRegistryHandsIn) {
  const std::string console = console_of([] { input_error(30000, 1, 2, 12, 251, 0); });
  EXPECT_EQ(console,
            "\n\n Invalid command at line 12 in file deck.k\n *SPH_FLUID is obsolete, please use *SPH\n\n");
  EXPECT_EQ(error_file_text(), "#E##deck.k#12#*SPH_FLUID is obsolete, please use *SPH#\n");
  // The registry hands in the word of the line it rejects: the record names it.
  set_rejected_line_word("SPH_FLUID");
  console_of([] { input_error(30000, 1, 2, 12, 251, 0); });
  // Emptied again, so that the word covers only the report it was set for.
  set_rejected_line_word("");
  EXPECT_EQ(error_file_text(), "#E##deck.k#12#*SPH_FLUID is obsolete, please use *SPH#\n"
                               "#E#SPH_FLUID#deck.k#12#*SPH_FLUID is obsolete, please use *SPH#\n");
}

TEST_F(Messages, MessagesWithoutCommandUseTheSecondSet) {
  // Command 0 selects the texts that belong to no command; message 100 is a different text there
  // than in the main set.
  set_message_context(0, 0, 0, 0);
  const std::string console = console_of([] { message_catalogue(0, 100, 4711, 0); });
  // Set-up-only mode with the lowest bit off records them without printing.
  EXPECT_EQ(console, "");
  set_message_switches(0, 0);
  set_message_switches(1, 1);
  ::testing::internal::CaptureStdout();
  message_catalogue(0, 104, 0, 0);
  // Number 7 has no text in this set. It still prints its blank lines and adds a record with an
  // empty text.
  message_catalogue(0, 7, 0, 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "\n Error: Can not find quentar.qnt\n\n\n \n\n");
  // Three records, although only two messages were printed: the first was recorded silently.
  EXPECT_EQ(error_file_text(),
            "#E# # # #Error: Badly shaped element with ID = 4711#\n"
            "#E# # # #Error: Can not find quentar.qnt#\n"
            "#E# # # ##\n");
  EXPECT_EQ(message_error_state(), 1);
}

TEST_F(Messages, OldErrorFileIsDeletedAtStart) {
  input_warning_log(76, 2, 1, 1, 16);
  ASSERT_TRUE(std::filesystem::exists(output_path(kErrorFileName)));
  delete_old_error_file();
  EXPECT_FALSE(std::filesystem::exists(output_path(kErrorFileName)));
  input_warning_log(76, 2, 1, 1, 16);  // a later message creates it anew
  EXPECT_EQ(error_file_text(), "#W#FUNCTION#deck.k#40,1#Invalid node ID#\n");
}

TEST_F(Messages, SetMessageContextKeepsFieldsGivenNegative) {
  set_message_context(76, 2, 3, 4);
  // Only the record is given, so command, line and field keep their earlier values.
  set_message_context(-1, 5, -1, -1);
  const MessageContext& c = message_context();
  EXPECT_EQ(c.command, 76);
  EXPECT_EQ(c.record, 5);
  EXPECT_EQ(c.line, 3);
  EXPECT_EQ(c.field, 4);
}

TEST_F(Messages, LocationTextIsAppendedToAText) {
  register_input_file("a.k");
  store_record_positions(12, {{3, 9}});
  set_message_context(12, 1, 0, 0);
  std::string text = "Some text";
  EXPECT_EQ(message_location(text, 0), 33);
  EXPECT_EQ(text, "Some text near line 9 in file a.k");
  set_message_context(12, 0, 0, 0);
  std::string unchanged = "Some text   ";
  // Record 0 has no location, so nothing is added, and the length returned leaves out the three
  // trailing blanks.
  EXPECT_EQ(message_location(unchanged, 0), 9);
}

// ------------------------------------------------------------ the catalogue

TEST_F(Messages, CatalogueComposesNamesAndLocations) {
  // Slots 92 and 9 are the parent commands of the 2000 and 1000 families, whose members have their
  // positions looked up there.
  store_record_positions(92, {{1, 5}, {1, 6}, {1, 7}, {2, 8}});
  store_record_positions(9, {{2, 30}});
  struct Case {
    int command, record, line, field, message;
    const char* header;
    const char* text;
  };
  const Case cases[] = {
      {1025, 0, 0, 0, 3, "Error in command *MAT_OTHOTROPIC_2", "Invalid material ID"},
      {2003, 4, 0, 0, 1, "Error in command *COMPONENT_BOLT at line 8 in file deck.k", "Invalid part ID"},
      {6011, 0, 0, 0, 1, "Error in command *PROP_DAMAGE_ADIABATIC_SHEAR_BAND", "Invalid part ID"},
      {116, 0, 0, 0, 1, "Error in command *", "Invalid part ID"},
      {114, 0, 0, 0, 10, "Error in command *INITIAL_DAMAGE_FUNCTION", "Invalid curve/function ID"},
      {151, 0, 0, 0, 1, "Error in command *REMAP", "Invalid part ID"},
      {1051, 1, 0, 0, 2, "Error in command *MAT_CONCRETE_2018 at line 30 in file deck.k", "Invalid part set ID"},
      {25, 0, 0, 0, 266, "Error in command *CONTACT_LEGACY", ""},
      {25, 0, 0, 0, 0, "Error in command *CONTACT_LEGACY", ""},
      {25, 0, 0, 0, -14378, "Error in command *CONTACT_LEGACY", ""},
      {25, 0, 0, 0, 133, "Error in command *CONTACT_LEGACY", ""},
      {25, 0, 0, 0, 235, "Error in command *CONTACT_LEGACY", ""},
      {4001, 0, 0, 0, 90, "Error in command *COORDINATE_SYSTEM_FIXED", "Invalid coordinate system ID"},
      {40001, 0, 2, 5, 176, "Error in command *MAT_LIBRARY at line 5 in file deck.k", "Critical error in MATLIB"},
      {30000, 0, 1, 7, 133, "Invalid command at line 7 in file first.k", ""},
  };
  for (const Case& c : cases) {
    set_message_context(c.command, c.record, c.line, c.field);
    // Composing only returns the parts, so this works in normal mode, where reporting an error
    // would end the run.
    const ComposedMessage m = compose_message(0, c.message, 0, 0);
    EXPECT_TRUE(m.with_command) << c.command;
    EXPECT_EQ(m.header, c.header) << c.command << " " << c.message;
    EXPECT_EQ(m.text, c.text) << c.command << " " << c.message;
  }
}

TEST_F(Messages, SecondSetShowsIdsForMessages100And102Only) {
  set_message_context(0, 0, 0, 0);
  EXPECT_EQ(compose_message(0, 100, 4711, 0).text, "Error: Badly shaped element with ID = 4711");
  EXPECT_EQ(compose_message(0, 102, -12, 0).text, "Error: Badly shaped element face connected to node with ID = -12");
  // The id 4711 is handed in here too, but message 101 does not show it.
  EXPECT_EQ(compose_message(0, 101, 4711, 0).text,
            "Error: Automatic termination of simulation due to infinite internal energy");
  // A command id of 100 picks the main set instead.
  EXPECT_EQ(compose_message(1, 100, 4711, 0).text, "Too few data points in curve");
  EXPECT_FALSE(compose_message(0, 100, 1, 0).with_command);
}

TEST_F(Messages, EveryMessageNumberPrintsItsText) {
  int with_text = 0;
  for (int n = 1; n <= kLastMessageNumber; ++n) {
    // Any command other than 0 would not do for every code, so a plain one is set; it makes the
    // numbers refer to the main set.
    set_message_context(21, 0, 0, 0);
    const ComposedMessage m = compose_message(0, n, 0, 0);
    EXPECT_EQ(m.text, trim_blanks(message_text(n))) << n;
    // Counts the texts that are not empty: 305 numbers less the empty 133 and the 26 without a
    // text leaves 278.
    with_text += message_text(n).empty() ? 0 : 1;
  }
  // 305 numbers, of which 133 is empty and 183, 235, 266 to 277, 281 to 285,
  // 288, 289, 292 to 295 and 300 have no text.
  EXPECT_EQ(with_text, 278);
  // An empty text still counts as a text: 133 has one, while 183 has none.
  EXPECT_TRUE(message_has_text(133));
  EXPECT_FALSE(message_has_text(183));
  EXPECT_FALSE(message_has_text(235));
  for (int n = 100; n <= 109; ++n) EXPECT_EQ(general_message_text(n).substr(0, 8), " Error: ") << n;
  // 99 and 110 are the numbers just outside the range of the second set, and both give an empty
  // text.
  EXPECT_TRUE(general_message_text(99).empty());
  EXPECT_TRUE(general_message_text(110).empty());
}

TEST_F(Messages, MessageTextsSpotChecks) {
  struct Case {
    int n;
    const char* text;
  };
  // Some texts are shared by two numbers, such as 11 and 123, so a text does not identify its
  // number. The leading blank is part of the stored text; composing a message trims it.
  const Case cases[] = {
      {1, " Invalid part ID"},
      {11, " Invalid entity type"},
      {123, " Invalid entity type"},
      {45, " Invalid soil type"},
      {129, " Invalid soil type"},
      {216, " Invalid table ID"},
      {221, " Invalid table ID"},
      {49, " Invalid expression"},
      {64, " Maximum one unit system command is allowed"},
      {76, " Combination of kinematical hardening and an analytical stress-strain curve is not allowed"},
      {182, " Invalid material command in MATLIB"},
      {184, " MATLIB DLL not found"},
      {195, " Unit system conversion requires data type information"},
      {257, " High explosive gamma must be larger than 1"},
      {258, " Time step scale factor must not be larger than 1"},
      {259, " Too many fields on the data line; fields it takes:"},
      {262, " Value must be 0 or 1"},
      {264, " Invalid condition: compare two values with = == != <> < <= > >=, join comparisons with & or |"},
      {265, " Text beyond the end of its field; the field ends at column"},
      {278, " The selection holds no node with mass to carry the force"},
      {279, " Temperature of the TRIP material is not above 0 (its flow stress divides by it) in element"},
      {280, " iemitter side is undefined (1 to 6: +x, +y, +z, -x, -y, -z)"},
      {286, " Rebar cage lies outside every solid element"},
      {290, " Box has no extent along this axis, so particles filling it would have no volume"},
      {296, " Node given more than once; node"},
      {299, " Value is not a finite number"},
      {301, " No device of this number on the machine (devices are numbered from 0)"},
      {302, " Invalid element geometry of element"},
  };
  for (const Case& c : cases) EXPECT_EQ(message_text(c.n), c.text) << c.n;
  EXPECT_EQ(general_message_text(107),
            " Error: *UNIT_SYSTEM command required when using built in material library");
}

TEST(KeywordNames, FamiliesAndReaderCommands) {
  EXPECT_EQ(keyword_name(1), "NODE");
  EXPECT_EQ(keyword_name(33), "LOAD_SURFACE_THERMAL");
  EXPECT_EQ(keyword_name(170), "INITIAL_STATE_REBAR");
  // A code without a name gives an empty string, both between named codes and just past the end of
  // a family, as with 1054.
  EXPECT_EQ(keyword_name(15), "");
  EXPECT_EQ(keyword_name(1026), "MAT_MULTILAYER_OTHOTROPIC");
  EXPECT_EQ(keyword_name(1049), "MAT_MCC");
  EXPECT_EQ(keyword_name(1054), "");
  EXPECT_EQ(keyword_name(3003), "GEOMETRY_PIPE");
  EXPECT_EQ(keyword_name(6015), "PROP_DAMAGE_GOLDTHORPE");
  EXPECT_EQ(keyword_name(8003), "MERGE_FAILURE_FUNCTION");
  EXPECT_EQ(keyword_name(10000), "PARAMETER");
  EXPECT_EQ(keyword_name(30000), "");
  EXPECT_EQ(keyword_name(40002), "ELEMENT_SOLID");
  struct Case {
    int code, parent;
  };
  // Codes 1001 to 1999 map to 9, but 1000 itself is no member and maps to itself. So do the plain
  // codes and those from 10000 up.
  const Case cases[] = {{1001, 9}, {1999, 9}, {2003, 92}, {3010, 54}, {4002, 38}, {5001, 111},
                        {6011, 78}, {7004, 133}, {8001, 83}, {9001, 61}, {76, 76}, {1000, 1000},
                        {10000, 10000}, {40003, 40003}, {0, 0}};
  for (const Case& c : cases) EXPECT_EQ(parent_command(c.code), c.parent) << c.code;
}

// --------------------------------------------------------- the end of a run

using MessagesDeathTest = Messages;

TEST_F(MessagesDeathTest, FatalErrorEndsWithStatus1AfterWritingEverything) {
  const std::string report = output_path("quentar.info");
  // The statement runs in a child process, so the test goes on after the exit. Only standard error
  // is matched, which is why the child sends its standard output there. What the child wrote to
  // files can be read afterwards.
  EXPECT_EXIT(
      {
        dup2(2, 1);  // the console lines become visible to the matcher
        open_unit(kReportUnit, report);
        write_line(kReportUnit, "earlier report line");
        input_error(76, 2, 1, 3, 16, 1);
      },
      ::testing::ExitedWithCode(1),
      "\n\n Error in command \\*FUNCTION at line 40,3 in file deck.k\n Invalid node ID\n\n$");
  EXPECT_EQ(error_file_text(), "#E#FUNCTION#deck.k#40,3#Invalid node ID#\n");
  // The report file kept what was written before and received the message.
  EXPECT_EQ(input_test::read_file(report),
            "earlier report line\n\n\n Error in command *FUNCTION at line 40,3 in file deck.k\n"
            " Invalid node ID\n\n");
}

TEST_F(MessagesDeathTest, AnErrorEndsANormalRunWhateverItsSeverity) {
  // Severity 0 is enough in normal mode, for messages with a command and for those without one.
  EXPECT_EXIT(input_error(76, 2, 1, 3, 16, 0), ::testing::ExitedWithCode(1), "");
  set_message_context(76, 2, 1, 3);
  EXPECT_EXIT(message_catalogue(0, 16, 0, 0), ::testing::ExitedWithCode(1), "");
  set_message_context(0, 0, 0, 0);
  EXPECT_EXIT(message_catalogue(0, 104, 0, 0), ::testing::ExitedWithCode(1), "");
}

TEST_F(MessagesDeathTest, SetupOnlyRunEndsOnlyOnSeverity1) {
  // Set in the parent before the child starts, so the child begins with this switch already on.
  set_message_switches(1, 0);
  EXPECT_EXIT(
      {
        input_error(76, 2, 1, 3, 16, 0);  // recorded, the run goes on
        input_error(76, 2, 1, 3, 16, 1);
      },
      ::testing::ExitedWithCode(1), "");
  // Two records show that the first report returned and only the second ended the run.
  EXPECT_EQ(error_file_text(),
            "#E#FUNCTION#deck.k#40,3#Invalid node ID#\n#E#FUNCTION#deck.k#40,3#Invalid node ID#\n");
}

TEST_F(MessagesDeathTest, SuppressedMessagesWriteNothingButSeverity1StillEnds) {
  ::testing::internal::CaptureStdout();
  // Command 20000 silences a report completely. With severity 0 it even returns in normal mode,
  // where other errors end the run.
  input_error(20000, 1, 1, 1, 16, 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_FALSE(std::filesystem::exists(output_path(kErrorFileName)));
  // Severity 1 ends the run without leaving any message, on the console or in the error file.
  EXPECT_EXIT(input_error(20000, 1, 1, 1, 16, 1), ::testing::ExitedWithCode(1), "");
  EXPECT_FALSE(std::filesystem::exists(output_path(kErrorFileName)));
}

TEST_F(MessagesDeathTest, ErrorFileThatCannotBeOpenedEndsTheRun) {
  // The folder does not exist, so the error file can't be created in it.
  set_output_folder((input_test::test_folder() / "no_such_folder").string());
  set_message_switches(1, 0);
  // A warning would return in either mode, so the exit can come only from the file that failed to
  // open.
  EXPECT_EXIT(
      {
        dup2(2, 1);
        input_warning_log(76, 2, 1, 1, 16);
      },
      ::testing::ExitedWithCode(1), "Error: can not open the error file .*no_such_folder/quentar.err");
}

TEST_F(MessagesDeathTest, ErrorFileThatCannotBeWrittenEndsTheRun) {
  // On Linux this device can be opened, but each write to it fails as if the disk were full.
  // Systems without it skip the test.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  // The link leads the error file's own path to the device. create_symlink throws if the name is
  // taken, so no error file may exist yet.
  std::filesystem::create_symlink("/dev/full", output_path(kErrorFileName));
  // Opening succeeds this time and the write fails, which gives a different message from the test
  // before.
  EXPECT_EXIT(
      {
        dup2(2, 1);
        input_warning_log(76, 2, 1, 1, 16);
      },
      ::testing::ExitedWithCode(1), "Error: can not write the error file");
}

TEST_F(MessagesDeathTest, ReportFileThatCannotBeWrittenEndsTheRun) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  // With set-up-only mode and severity 0 the report would return, so status 1 here stems from the
  // failed write.
  set_message_switches(1, 0);
  EXPECT_EXIT(
      {
        dup2(2, 1);
        if (!open_unit(kReportUnit, "/dev/full")) std::exit(3);
        input_error(76, 2, 1, 3, 16, 0);
      },
      ::testing::ExitedWithCode(1), "Error: can not write the report file");
}

}  // namespace
