// The command-file reader: turns the command files named on the command
// line, with everything they include, into the line list of the keyword
// store, and settles everything the keyword pass must find settled: comments
// and switched-off lines are dropped, conditional blocks decided, repeat
// blocks expanded, scopes numbered, include files framed by transformation
// blocks, "*ELEMENT_SOLID" blocks split by element shape, data lines
// normalised, parameter lines and table rows evaluated and Python script
// modules registered.
//
// Lines are read as records of 160 columns. Files written on Windows read
// the same: a carriage return before the line end and a byte-order mark at
// the start of a file are dropped, and "\" separates directories in include
// names as "/" does. A line whose text (after a "#" note is cut) goes beyond
// column 160 is an input error, and so is a physical line longer than
// kMaxPhysicalLineLength characters whatever it holds; so are a missing file,
// a name that is not a regular file (a folder, a device, a pipe), a recursive
// include and a block ("{", "~if", "~repeat", "~begin_scope") left open at the
// end of the file that opened it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/input/input_line.h"

// Limits of the reader; going beyond one is an input error naming the line.
inline constexpr int kMaxIncludeNesting = 79;  // include files open inside one another
inline constexpr int kMaxInputFiles = 1000;    // files of all readings of a run
// Characters of one physical line, its line end and any "#" note included:
// reading stops there, so a file of one endless line ends the run at once.
inline constexpr std::int64_t kMaxPhysicalLineLength = 100000;
// First ID handed to the objects of material-library cards.
inline constexpr std::int32_t kLibraryIdBase = 1000000;

// Reads the command files in order (each name as given on the command line;
// its directory part is where its include names start from), stores "*END"
// after the last one and writes the "[ INPUT FILES ]" report (and
// "[ OUTPUT FOLDER ]" when an output folder is set). The pools and the
// built-in parameters must exist.
void read_input_deck(const std::vector<std::string>& file_names);

// Why a command file named on the command line cannot be read (" Error: can
// not find input file F", " Error: input file is not a regular file F"), or
// an empty text when it can: checked before any output file is written.
std::string input_file_problem(std::string_view name);

// -1 when columns 1-80 hold a "]" (a line with an expression), 0 when they
// hold a comma outside double quotes or a "%" (free format), else 1 (fixed
// columns).
int line_format_kind(const InputLine& line);

// Moves a line whose first non-blank character is "#", "$", "*" or "~" to
// column 1.
void adjust_directive_line(InputLine& line);

// Lower-cases the letters A-Z from column 1 up to the first "%" (all 160
// columns when there is none); the second form looks at the first n columns.
void lowercase_directive(InputLine& line);
void lowercase_directive(InputLine& line, int n);

// Scope lines: "~begin_scope" opens a scope inside the current one,
// "~end_scope" returns to its parent. More scopes than the scope table holds
// and an "~end_scope" outside any opened scope are input errors naming the
// line.
void begin_scope(std::int32_t file_number, std::int32_t line_number);
void end_scope(std::int32_t file_number, std::int32_t line_number);

// Ends the run with an input error of the reader about a line of a command
// file: on the console and in the report file
//   "Error in command file at line N in file F"
//   the text
// and a record in the error file in the columns of every message record
// ("#E##F#       N#text#"). A message command id (such as INCLUDE, 40000)
// names the command instead: "Error in command *INCLUDE at line ...", with
// its keyword in the record.
[[noreturn]] void reader_error(std::int32_t file_number, std::int32_t line_number, std::string_view text,
                               int command = 0);

// The same error placed at the command line of stored record `record` (from
// 1) of command code `command`; without a place when there is no such record.
[[noreturn]] void record_error(int command, int record, std::string_view text);
// A warning placed the same way ("Warning in command *X at line N in file
// F"): on the console, in the report file and in the error file; the run
// goes on.
void record_warning(int command, int record, std::string_view text);

// The input error of a line longer than limit characters.
[[noreturn]] void line_too_long(std::int32_t file_number, std::int32_t line_number, std::int64_t limit);

// ---------------------------------------------------------------- hooks
// Material-library cards: "*MAT_LIBRARY" and "*MAT_OBJECT" are handed to
// these routines, which read the command's lines through reader_read_line /
// reader_peek_line and append the generated card to the line list. The
// library's load status (0 loaded) is checked before each "*MAT_LIBRARY".
// Until handlers are installed the library counts as not available.
struct MaterialCardHooks {
  std::int32_t (*library_load_status)() = nullptr;
  void (*insert_library_material)(std::int32_t file_number, std::int32_t line_number,
                                  std::int32_t& id_base) = nullptr;
  void (*insert_material_object)(std::int32_t file_number, std::int32_t line_number,
                                 std::int32_t& id_base) = nullptr;
};
void set_material_card_hooks(const MaterialCardHooks& hooks);

// Line access for the card routines while the reader is reading: the next
// line of the current file, counted, with a "#" note cut and a directive moved
// to column 1 (false at the end of the file), and the same line without
// consuming it.
bool reader_read_line(InputLine& line);
bool reader_peek_line(InputLine& line);
// The current file number and its line count.
std::int32_t reader_file_number();
std::int32_t reader_line_number();
