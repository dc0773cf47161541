// The message catalogue: turns a command code and a message number into the
// keyword name, the header line, the text line and the error-file record of
// one message. Printing and the end of the run are in messages.cpp.
#pragma once

#include <string>
#include <string_view>

// Message command ids beyond the registry's command codes.
inline constexpr int kParameterLineCommand = 10000;  // a parameter line ("PARAMETER")
inline constexpr int kSuppressedCommand = 20000;     // messages suppressed
inline constexpr int kRejectedLineCommand = 30000;   // a line the registry rejects
// The word of the rejected line (without "*"), which names the command in its
// error-file record.
void set_rejected_line_word(std::string_view word);
// The command word of the command the parser reads, for the messages of its
// code while it reads it (two words may share a code: "*ELEMENT_LHEX" and
// "*ELEMENT_SOLID"); code 0 when none.
void set_typed_command(int code, std::string_view word);
inline constexpr int kIncludeCommand = 40000;        // commands handled by the reader:
inline constexpr int kMatLibraryCommand = 40001;     //   INCLUDE, MAT_LIBRARY,
inline constexpr int kElementSolidCommand = 40002;   //   ELEMENT_SOLID, MAT_OBJECT
inline constexpr int kMatObjectCommand = 40003;
inline constexpr int kTableRowCommand = 40004;       //   and the lines of TABLE

// Keyword name of a message command id, without trailing blanks; empty when
// the id has no name (and for 30000).
std::string_view keyword_name(int code);

// The command code whose data records hold a message command id: family
// members (1001-1999 materials, 2001-2999 components, 3001-3999 geometries,
// 4001-4999 coordinate systems, 5001-5999 material directions, 6001-6999
// damage properties, 7001-7999 particles, 8001-8999 merge failures, 9001-9999
// equations of state) map to their family's code; other ids are unchanged.
int parent_command(int code);

struct ComposedMessage {
  bool suppressed = false;      // id 20000: nothing is written
  bool with_command = true;     // false for the messages without a command
  bool location_known = false;  // the header and record name line and file
  std::string header;           // header line, without its leading blank column
  std::string text;             // text line, without leading and trailing blanks
  std::string record;           // the error-file line
  std::string file_name;        // where the message points, when location_known
  int line_number = 0;
  int field_number = 0;
};

// Composes one message from the stored context and value slot (messages.h).
// command 0 takes the context's command. Looking up the location of an id
// from 10000 on sets the context's record to 1.
ComposedMessage compose_message(int command, int message, int id, int warning);

// One line of the error file: the marker "#E#" ("#W#" for a warning), then
// keyword, file, location and text, each closed by "#" and written without
// blanks around them. The location is the line number right-aligned in 8
// columns, or "line,field" when a field number is given; an unknown location
// leaves the file and location fields a single blank each.
std::string error_file_record(bool warning, std::string_view keyword, bool location_known,
                              std::string_view file_name, int line_number, int field_number, std::string_view text);
