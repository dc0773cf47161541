// Message context, the four reporters, and the writing of messages to the
// console, the report file and the error file.
#include "core/input/messages.h"

#include <algorithm>
#include <set>
#include <string>
#include <tuple>
#include <cstdio>
#include <thread>
#include <vector>

#include "core/database/exit.h"
#include "core/database/file_units.h"
#include "core/database/pools.h"
#include "core/database/fixed_format.h"
#include "core/database/run_paths.h"
#include "core/input/keyword_store.h"
#include "core/input/message_catalogue.h"
#include "core/input/message_codes.h"
#include "core/input/report_writers.h"

namespace {

// Upper limit for both the caret column and the length of the line shown above the caret;
// input_error_caret clamps to it.
constexpr int kCaretWidth = 160;

// The value, the word and the reader field serve one message: message_catalogue clears them after
// composing it. The context, the counts and the open error file last until reset_message_layer.
struct MessageState {
  MessageContext context;
  int value = kNoMessageValue;
  std::string text_value;  // a word shown after the next message text
  std::string caret_text;
  int caret_column = 1;
  int caret_length = 0;
  int error_state = 0;
  int error_count = 0;  // errors (not warnings) reported
  int setup_only_mode = 0;
  int lowest_bit = 0;
  int pass_depth = 0;  // open PassInputErrors scopes
  int reader_field = 0;  // the field of the next message of a reader command
  std::FILE* error_file = nullptr;
};

MessageState state;
// The positions (file, line, field) of the errors listed so far: a later
// check of the same value does not list it a second time.
std::set<std::tuple<std::string, int, int>> listed_positions;
bool (*parallel_region_query)() = nullptr;


// Clearing the pointer makes a second call harmless. The next record would reopen the file with
// "w" and empty it, so a close in mid-run loses the records written before.
void close_error_file() {
  if (state.error_file != nullptr) std::fclose(state.error_file);
  state.error_file = nullptr;
}

// Does not ask input_errors_passable, so a caller that comes here directly ends the run even
// inside a PassInputErrors scope.
[[noreturn]] void exit_after_input_error() {
  std::fflush(stdout);
  close_error_file();
  close_all_units();
  run_early_exit_cleanup();
  exit_program(1);
}

// Failures of the message layer's own files end the run: a run whose errors
// cannot be recorded must not go on as if they were.
[[noreturn]] void file_failure(std::string_view what, const std::string& path) {
  // Written straight to the console instead of through write_lines: the report file may be the one
  // that failed, and write_lines would call back into this function.
  std::string line = " Error: ";
  line += what;
  line += " ";
  line += path;
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  exit_after_input_error();
}

// The console comes first and is flushed, so the message is visible even when writing the report
// file fails and ends the run.
void write_lines(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
  }
  std::fflush(stdout);
  if (echo_enabled == 1 && unit_is_open(kReportUnit)) {
    for (const std::string& line : lines) {
      if (!write_line(kReportUnit, line)) file_failure("can not write the report file", unit_path(kReportUnit));
    }
    if (!flush_unit(kReportUnit)) file_failure("can not write the report file", unit_path(kReportUnit));
  }
}

void write_error_record(const std::string& record) {
  const std::string path = output_path(kErrorFileName);
  // Opened at the first record and kept open: "w" drops older content once, and later records
  // follow one another through the same handle.
  if (state.error_file == nullptr) {
    state.error_file = std::fopen(path.c_str(), "w");
    if (state.error_file == nullptr) file_failure("can not open the error file", path);
  }
  std::fputs(record.c_str(), state.error_file);
  std::fputc('\n', state.error_file);
  // Flushing after each record brings a write failure to light here, while the run can still be
  // stopped, and keeps the record if the program later dies abruptly.
  if (std::fflush(state.error_file) != 0 || std::ferror(state.error_file) != 0) {
    close_error_file();
    file_failure("can not write the error file", path);
  }
}

// One printed line: a blank column, then the text without trailing blanks.
std::string printed(std::string_view text) { return " " + std::string(trim_right(text)); }

}  // namespace

MessageContext& message_context() { return state.context; }
int message_value_slot() { return state.value; }

const std::string& message_text_value_slot() { return state.text_value; }
int message_error_state() { return state.error_state; }
int input_error_count() { return state.error_count; }

// Stored as exactly 0 or 1, because the tests elsewhere compare with == 1 and == 0; an argument of
// 4 becomes 1.
void set_message_switches(int setup_only_mode, int lowest_bit) {
  state.setup_only_mode = setup_only_mode != 0 ? 1 : 0;
  state.lowest_bit = lowest_bit != 0 ? 1 : 0;
}

void reset_message_layer() {
  close_error_file();
  // Each open PassInputErrors still decrements the depth when it is destroyed. With one scope
  // open, a depth reset to 0 would end at -1, and the next scope would neither record its thread
  // nor count as open.
  const int depth = state.pass_depth;  // the scopes open around the reset stay open
  state = MessageState{};
  listed_positions.clear();
  state.pass_depth = depth;
}

void delete_old_error_file() {
  // The handle is closed before the removal, since some platforms refuse to delete an open file.
  // The result of remove is ignored: having no old file is the normal case.
  close_error_file();
  std::remove(output_path(kErrorFileName).c_str());
}

namespace {
// The thread that opened the outermost scope: only there can an error be
// passed (a worker thread cannot unwind into its caller).
std::thread::id pass_thread;
}  // namespace

PassInputErrors::PassInputErrors() {
  // Nested scopes keep the thread of the outermost one; it is recorded again once the depth has
  // returned to 0.
  if (state.pass_depth++ == 0) pass_thread = std::this_thread::get_id();
}
PassInputErrors::~PassInputErrors() { --state.pass_depth; }

bool input_errors_passable() {
  return state.setup_only_mode == 1 && state.pass_depth > 0 && std::this_thread::get_id() == pass_thread &&
         (parallel_region_query == nullptr || !parallel_region_query());
}

void set_parallel_region_query(bool (*query)()) { parallel_region_query = query; }

void end_run_after_input_error() {
  // Throws only after an error has been recorded. Without one, the run would go on with nothing to
  // show that it failed, so it exits instead.
  if (state.error_state > 0 && input_errors_passable()) {
    std::fflush(stdout);
    throw InputErrorPassed{};
  }
  exit_after_input_error();
}

void set_message_context(int command, int record, int line, int field) {
  if (command >= 0) state.context.command = command;
  if (record >= 0) state.context.record = record;
  if (line >= 0) state.context.line = line;
  if (field >= 0) state.context.field = field;
}

bool message_source_line(int command, std::string& file_name, int& line_number, int& field_number) {
  MessageContext& context = state.context;
  int file_number = 0;
  if (command >= kParameterLineCommand) {
    file_number = context.line;
    line_number = context.field;
    field_number = state.reader_field;
    context.record = 1;
  } else {
    // Only command slots 1 to 1000 hold data records, and only records that
    // were stored have a position.
    const int r = context.record;
    if (command < 1 || command > 1000 || r < 1) return false;
    const SlotExtent extent = named_slot_extent("ip_ipos", "i", command);
    // Each record takes two integers, file number then line number. Record 3 needs at least 6
    // filled entries and is read at offsets 4 and 5. The 64-bit product keeps a huge record number
    // from overflowing.
    if (extent.filled < 2 * std::int64_t{r}) return false;
    file_number = pool_i[extent.first + 2 * (r - 1)];
    line_number = pool_i[extent.first + 2 * (r - 1) + 1];
    if (context.line > 0) line_number += context.line - 1;
    field_number = context.field;
  }
  file_name = input_file_name(file_number);
  return true;
}

int message_location(std::string& text, int command) {
  text = std::string(trim_right(text));
  // Family members are mapped first, because an id such as 1005 lies above the 1000 slots that
  // message_source_line accepts.
  const int code = parent_command(command != 0 ? command : state.context.command);
  if (code >= kParameterLineCommand || state.context.record != 0) {
    std::string file_name;
    int line_number = 0, field_number = 0;
    if (message_source_line(code, file_name, line_number, field_number)) {
      text += " near line " + std::to_string(line_number) + " in file " + std::string(trim_right(file_name));
    }
  }
  return static_cast<int>(text.size());
}

void set_reader_field(int field) { state.reader_field = std::max(field, 0); }

void message_catalogue(int command, int message, int id, int warning) {
  // Composing must come before the clearing below, since it reads the value slots; the caret flag
  // is saved for the same reason. The slots are cleared even for a suppressed message, so nothing
  // leaks into the next one.
  const ComposedMessage composed = compose_message(command, message, id, warning);
  const bool caret = state.value == kCaretMode;
  state.value = kNoMessageValue;
  state.reader_field = 0;
  state.text_value.clear();
  if (composed.suppressed) return;

  if (!composed.with_command) {
    // In set-up-only mode with the lowest bit clear, such a message skips the console and report
    // file, but it is still recorded and counted.
    if (!(state.setup_only_mode == 1 && state.lowest_bit == 0)) write_lines({"", printed(composed.text), ""});
    write_error_record(composed.record);
    state.error_state = std::max(state.error_state, 1);
    ++state.error_count;
    if (state.setup_only_mode == 1) return;
    end_run_after_input_error();
  }

  if (warning != 1) {
    if (composed.location_known)
      listed_positions.emplace(composed.file_name, composed.line_number, composed.field_number);
    std::vector<std::string> lines;
    if (state.lowest_bit == 0) lines = {"", ""};
    lines.push_back(printed(composed.header));
    lines.push_back(printed(composed.text));
    lines.emplace_back();
    if (caret) {
      const int length = std::clamp(state.caret_length, 0, static_cast<int>(state.caret_text.size()));
      lines.push_back(printed(std::string_view(state.caret_text).substr(0, length)));
      // The caret lines up because both lines start with one blank: column 5 gives that blank,
      // four more and "^", right under the fifth character of the text.
      lines.push_back(" " + std::string(state.caret_column - 1, ' ') + "^");
    }
    write_lines(lines);
    state.error_state = std::max(state.error_state, 1);
    ++state.error_count;
  }
  write_error_record(composed.record);
  // In set-up-only mode control returns to the reporter, which decides by severity whether to end;
  // otherwise an error ends the run here whatever its severity.
  if (state.setup_only_mode == 1 || warning == 1) return;
  end_run_after_input_error();
}

// The file name must match exactly. Warnings, messages without a command or a known location, and
// errors from record_input_error are not in the list.
bool input_error_listed_at(const std::string& file, int line, int field) {
  return listed_positions.count({file, line, field}) != 0;
}

// Prints nothing and does not end the run; a caller that wants to stop calls
// end_run_after_input_error afterwards.
void record_input_error(const std::string& record) {
  state.error_state = std::max(state.error_state, 1);
  ++state.error_count;
  write_error_record(record);
}

void record_input_warning(const std::string& record) { write_error_record(record); }

void input_error(int command, int record, int line, int field, int message, int severity) {
  set_message_context(command, record, line, field);
  // Command 0 makes the message use the context's command, set just above, or the earlier one if
  // the argument was negative.
  message_catalogue(0, message, 0, 0);
  if (severity == 1) end_run_after_input_error();
}

void input_error_value(int command, int record, int line, int field, int message, int severity,
                       int value) {
  state.value = value;
  input_error(command, record, line, field, message, severity);
}

void input_error_text_value(int command, int record, int line, int field, int message, int severity,
                            std::string_view value) {
  state.text_value.assign(value);
  input_error(command, record, line, field, message, severity);
}

void input_error_text(int command, int record, int line, int field, std::string_view text) {
  input_error_text_value(command, record, line, field, kMessageWithoutText, 1, text);
}

void input_error_caret(int command, int record, int line, int field, int message, int severity,
                       std::string_view text, int column, int length) {
  state.value = kCaretMode;
  state.caret_column = std::clamp(column, 1, kCaretWidth);
  state.caret_length = std::clamp(length, 0, kCaretWidth);
  // The text is copied, so the caller's buffer need not outlive the call. With 50 characters and a
  // length of 200, the length becomes 160 and all 50 are kept; message_catalogue then clamps the
  // length to 50.
  state.caret_text.assign(text.substr(0, std::min<std::size_t>(text.size(), state.caret_length)));
  input_error(command, record, line, field, message, severity);
}

void input_warning_log(int command, int record, int line, int field, int message) {
  set_message_context(command, record, line, field);
  // With the warning flag, a message that names a command goes to the error file alone: no console
  // line, no change to the error state, no end of the run.
  message_catalogue(0, message, 0, 1);
}
