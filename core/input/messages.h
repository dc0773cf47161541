// Input-error reporting: every input check reports through these calls with
// the command code, data record, line within the record, field, message
// number and severity (1 ends the run).
//
// A message names the command and where its data lie (command file, line,
// field), is printed on the console and in the report file "quentar.info"
// (while echo_enabled), and leaves one record in the error file "quentar.err"
// in the output folder ("#E#keyword#file#line,field#text#", "#W#..." for a
// warning). An error ends the run with status 1 after the report files are
// flushed and closed and the GPU solver object is destroyed; in set-up-only
// mode only reports of severity 1 end it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The position the latest report or caller named. For command codes below
// 10000: command, data record (0: unknown), line within the record (0 and 1:
// its first line) and field (0: none). For codes 10000 and above, `line` is
// the file number and `field` the line number in that file.
struct MessageContext {
  int command = 0;
  int record = 0;
  int line = 0;
  int field = 0;
};

// Markers of the value slot: no value, and caret mode.
inline constexpr int kNoMessageValue = -12345;
inline constexpr int kCaretMode = -123456;

inline constexpr std::string_view kErrorFileName = "quentar.err";

void set_message_context(int command, int record, int line, int field);
void input_error(int command, int record, int line, int field, int message, int severity);
void input_error_value(int command, int record, int line, int field, int message, int severity,
                       int value);
// The same with a word (a command name) shown after the message text.
void input_error_text_value(int command, int record, int line, int field, int message, int severity,
                            std::string_view value);
// An error whose message is a text of its own: the line that names the
// command and its location, then the text, which is also the message field
// of the error-file record. Ends the run unless set-up-only mode is on.
void input_error_text(int command, int record, int line, int field, std::string_view text);
void input_error_caret(int command, int record, int line, int field, int message, int severity,
                       std::string_view text, int column, int length);
void input_warning_log(int command, int record, int line, int field, int message);
void message_catalogue(int command, int message, int id, int warning);
// The field of the next message of a command code from 10000 on (a line the
// reader handles itself, whose context holds only the file and the line):
// that message names the line and this field, and clears it (0: none).
void set_reader_field(int field);

// Records an error reported outside the catalogue: appends the line (made by
// error_file_record) to the error file and raises the error state.
// Whether an error at this position (the file, line and field a message
// names) has been listed already.
bool input_error_listed_at(const std::string& file, int line, int field);
void record_input_error(const std::string& record);
// The same for a warning: the line only, the error state stays.
void record_input_warning(const std::string& record);

// The stored context (reporters and set_message_context write it).
MessageContext& message_context();

// The value shown behind the next message text, or one of the markers.
int message_value_slot();
// The word shown behind the next message text (empty: none).
const std::string& message_text_value_slot();

// 0, or at least 1 once an error (not a warning) was recorded; a set-up-only
// run ends after set-up with status 2 when it is set.
int message_error_state();
// The number of errors reported so far.
int input_error_count();

// Switches from the command line: set-up-only mode ("m=" given) and the
// lowest bit of the "m=" value (no blank lines before a message header).
void set_message_switches(int setup_only_mode, int lowest_bit);

// Start state: context 0, no value, no caret, error state 0, switches off;
// closes the error file if it is open.
void reset_message_layer();

// Location of the context for a mapped command code: the file name (100
// characters), the line number and the field number. For codes from 10000 on
// they come from the context itself (and the context's record becomes 1);
// otherwise from the data record's file and line in ip_ipos. False when the
// record has no stored position (the location is then unknown).
bool message_source_line(int command, std::string& file_name, int& line_number, int& field_number);

// Appends " near line N in file F" to the text (trailing blanks cut first)
// when the context has a record; returns the new length.
int message_location(std::string& text, int command);

// Removes an error file left by an earlier run (start of the program), so the
// file exists after a run only when a message was recorded.
void delete_old_error_file();

// Set-up-only mode goes on after the input errors of one command: inside a
// PassInputErrors scope, an error that would end the run (once reported and
// recorded) throws InputErrorPassed, which the scope's owner catches to go on
// with the next command or phase; the run then ends with status 2 after the
// set-up. Outside set-up-only mode, outside a scope, inside a parallel region
// or on another thread than the one that opened the scope, and for failures
// of the message layer's own files the run ends at once.
struct InputErrorPassed {};
class PassInputErrors {
 public:
  PassInputErrors();
  ~PassInputErrors();
  PassInputErrors(const PassInputErrors&) = delete;
  PassInputErrors& operator=(const PassInputErrors&) = delete;
};
// Runs one piece of set-up work (one command record, one phase) inside a
// PassInputErrors scope: in set-up-only mode an input error that would end
// the run ends only this piece, and the result is false; otherwise the
// result is true (outside set-up-only mode an error ends the run as always).
template <class Work>
bool passing_input_errors(Work&& work) {
  const PassInputErrors pass;
  try {
    work();
    return true;
  } catch (const InputErrorPassed&) {
    return false;
  }
}
// Whether an error reported now would be passed (set-up-only mode, inside a
// scope, on its thread, not in a parallel region).
bool input_errors_passable();
// Tells the message layer whether the caller runs inside a parallel region
// (an error there cannot be passed; null: never).
void set_parallel_region_query(bool (*query)());

// Ends the run after a fatal message: flushes the console, closes the error
// file and every report file, destroys the GPU solver object and exits with
// status 1.
[[noreturn]] void end_run_after_input_error();
