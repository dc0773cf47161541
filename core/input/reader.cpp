// The command-file reader: the line loop, physical lines, scopes, tables and
// the input-file report.
#include "core/input/reader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>

#include "core/database/allocation.h"
#include "core/database/file_units.h"
#include "core/database/fixed_format.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/run_paths.h"
#include "core/input/element_blocks.h"
#include "core/input/expression_hooks.h"
#include "core/input/includes.h"
#include "core/input/keyword_codes.h"
#include "core/input/keyword_store.h"
#include "core/input/message_catalogue.h"
#include "core/input/message_codes.h"
#include "core/input/messages.h"
#include "core/input/normalise.h"
#include "core/input/python_hooks.h"
#include "core/input/quantity_tables.h"
#include "core/input/parser.h"
#include "core/input/reader_state.h"
#include "core/input/report_writers.h"
#include "core/input/transforms.h"

// Reads the command files line by line and stores what the keyword pass needs. read_input_deck
// opens a file as a channel and loops until the channel stack is empty; read_input_line delivers a
// line, treat_line deals with braces, sections, conditions, repeats and scopes, and the rest goes
// to command_line or data_line, which mostly end in reader_store. They share reader_state: open
// channels, line counters, open blocks and the mode set by the last command. start_reading has to
// reset it before a file is opened. Errors go through reader_error, and the callers rely on it not
// returning.
ReaderState reader_state;

namespace {

// Null members mean that no material library is installed; material_card then reports an input
// error.
MaterialCardHooks material_card_hooks;

// Characters read from a file at a time.
constexpr std::size_t kReadChunk = 65536;

constexpr int kMatlibNotAvailable = 10;
// Table ID, number of columns, first row and end row. Rows count from 0 over all tables together,
// and the end row is not included.
constexpr int kTableRecordInts = 4;
constexpr int kInvalidDataColumns = 215;  // " Invalid number of data columns"

// A text shorter than the word gives false, because substr stops at the end of the text.
bool begins(std::string_view text, std::string_view word) { return text.substr(0, word.size()) == word; }

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The length of an array's slot and the number of entries appended to it.
SlotExtent extent_of(std::string_view name, std::string_view letter, int sub_slot = 1) {
  return named_slot_extent(name, letter, sub_slot);
}

// Lengthens an array to at least n entries (nothing when it is that long).
void ensure_length(std::string_view name, std::string_view letter, std::int64_t n, int sub_slot = 1) {
  const SlotExtent extent = extent_of(name, letter, sub_slot);
  // Only the difference is added, so the call sets a minimum length and does not shorten a longer
  // array.
  if (extent.length < n) db_extend_long(name, sub_slot, n - extent.length, letter);
}

// The arrays the keyword pass and set-up expect once the input is read.
void create_input_arrays() {
  db_extend("ip_object_idata", 1, 10000, "i");
  db_extend("ip_object_cdata", 1, 100000, "c");
  ensure_length("ip_ikey", "i", 200, kCodeTransform);
  ensure_length("ip_rkey", "r", 200, kCodeTransform);
  ensure_length("ip_transform_idat", "i", 300000);
  ensure_length("ip_transform_rdat", "r", 300000);
  ensure_length("ip_function_ival", "i", 100);
  ensure_length("ip_function_type", "i", 100);
  ensure_length("ip_function_length", "i", 1);
  ensure_length("ip_function_oper", "i", 400);
  ensure_length("ip_function_rval", "r", 100);
  ensure_length("ip_parameter_name", "c", 100000);
  // Also creates the quantity tables at their full size before writing to them.
  fill_quantity_tables();
  ensure_length("ip_table_idata", "i", 1000);
  ensure_length("ip_table_val", "r", 100000);
}

// Called for each command line, so a mode lasts up to the next command. Directive lines pass
// keep_python = true, which lets a Python block go on after them. The section flag and the brace
// depth are not touched here.
void clear_modes(bool keep_python) {
  ReaderState& s = reader_state;
  s.table_mode = kTableModeOff;
  s.element_mode = false;
  s.element_shape = 0;
  s.shell_thickness_mode = false;
  s.parameter_mode = false;
  s.parameter_kind = 0;
  if (!keep_python) s.python_mode = kPythonModeOff;
  s.data_line_counter = 0;
}

// Lets paths written with backslashes be opened; messages still show the name as it was given.
std::string slashes(std::string_view path) {
  std::string out(path);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

void report_line(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  std::fputc('\n', stdout);
  // The report file gets the line only while echo is on and its unit is open; the screen gets it
  // in every case.
  if (echo_enabled == 1 && unit_is_open(kReportUnit)) write_line(kReportUnit, text);
}

[[noreturn]] void missing_input_file(std::string_view name) {
  report_line(" Error: can not find input file " + std::string(trim_left(name)));
  end_run_after_input_error();
}

// Appends one pair of parent file and parent line. A main file has no parent and is entered as 0,
// 0.
void register_file_tree(std::int32_t parent_file, std::int32_t parent_line) {
  const std::int32_t entry[2] = {parent_file, parent_line};
  db_resize("ip_file_tree", 1, entry, 2, "i");
}

}  // namespace

// Returns the message to show, or an empty string when the file can be read. An empty name and a
// directory are both reported as not found; stat follows links, so a link is judged by its target.
std::string input_file_problem(std::string_view name) {
  const std::string given(trim_blanks(name));
  const std::string path = slashes(given);
  struct stat info {};
  const bool exists = !path.empty() && ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
  // A device or a pipe may never end: only regular files are read.
  if (exists && !S_ISREG(info.st_mode)) return " Error: input file is not a regular file " + std::string(trim_left(given));
  if (!exists || ::access(path.c_str(), R_OK) != 0) return " Error: can not find input file " + std::string(trim_left(given));
  return "";
}

namespace {

void open_main_file(std::string_view name) {
  const std::string given(trim_blanks(name));
  const std::string path = slashes(given);
  struct stat info {};
  // Checked before the open because opening a pipe for reading can block until something writes to
  // it.
  const std::string problem = input_file_problem(given);
  if (!problem.empty()) {
    report_line(problem);
    end_run_after_input_error();
  }
  ::stat(path.c_str(), &info);
  std::FILE* file = std::fopen(path.c_str(), "rb");
  // A successful check does not guarantee the open, so its result is tested on its own.
  if (file == nullptr) missing_input_file(given);
  // Tested before the file is registered, so the file that goes past the limit gets no number.
  if (input_file_count() >= kMaxInputFiles) {
    std::fclose(file);
    reader_error(0, 0, "More than " + std::to_string(kMaxInputFiles) + " input files");
  }
  InputChannel channel;
  channel.file = file;
  channel.path = path;
  channel.directory = directory_part(path);
  // Device and inode identify the file whatever path was used to name it.
  channel.device = info.st_dev;
  channel.inode = info.st_ino;
  channel.file_number = register_input_file(given);
  register_file_tree(0, 0);
  // Comes last, since push_channel needs the file number to make room for the line counter.
  push_channel(std::move(channel));
}

// Cuts a "#" note: the first "#" after column 1 outside double quotes ends
// the useful text. Returns the useful length.
std::size_t useful_length(std::string_view raw) {
  // Most lines hold no "#" at all.
  if (raw.empty() || std::memchr(raw.data(), '#', raw.size()) == nullptr) return raw.size();
  // An odd count means the position is inside quotes. In 1,"a#b" # x the "#" at index 4 is kept
  // (one quote so far) and the one at index 8 ends the text. After an unclosed quote no "#"
  // counts.
  int quotes = 0;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '"') {
      ++quotes;
    } else if (raw[i] == '#' && i > 0 && quotes % 2 == 0) {
      return i;
    }
  }
  return raw.size();
}

// Columns count from 1 and both ends belong to the range; an empty range is blank. A tab stops the
// fast loop, and the slow one takes over from there.
bool columns_blank(const InputLine& line, int first, int last) {
  int c = first;
  // Eight blanks at a time where the columns hold only blanks (the padding).
  while (c + 7 <= last && eight_blanks_at(line, static_cast<std::size_t>(c - 1))) c += 8;
  for (; c <= last; ++c) {
    if (!is_blank(line[c - 1])) return false;
  }
  return true;
}

// Takes the next line of a text file, without its line feed, from the
// channel's buffer, reading the file in chunks as needed; false at the end of
// the file. A line longer than the limit ends the run when the limit is
// reached, so neither memory nor time grows with an endless line.
bool next_physical_line(InputChannel& channel, std::int32_t line_number, std::string& raw) {
  for (;;) {
    const char* begin = channel.buffer.data() + channel.buffer_start;
    const std::size_t held = channel.buffer.size() - channel.buffer_start;
    const void* end = std::memchr(begin, '\n', held);
    // Without a line feed this is the length of the part read so far, so the limit below applies
    // to unfinished lines too.
    const std::size_t length = end != nullptr ? static_cast<std::size_t>(static_cast<const char*>(end) - begin) : held;
    if (length > static_cast<std::size_t>(kMaxPhysicalLineLength)) {
      line_too_long(channel.file_number, line_number, kMaxPhysicalLineLength);
    }
    // A last line without a line feed is still delivered. A file that ends in a line feed gives no
    // extra empty line, because nothing is held then.
    if (end != nullptr || (channel.file_done && held > 0)) {
      raw.assign(begin, length);
      channel.buffer_start += end != nullptr ? length + 1 : length;
      return true;
    }
    if (channel.file_done) return false;
    // The used part is dropped only when more text is needed. The unfinished line moves to the
    // front and the next chunk is added behind it, so a line may span several chunks.
    channel.buffer.erase(0, channel.buffer_start);
    channel.buffer_start = 0;
    const std::size_t kept = channel.buffer.size();
    channel.buffer.resize(kept + kReadChunk);
    const std::size_t got = std::fread(channel.buffer.data() + kept, 1, kReadChunk, channel.file);
    channel.buffer.resize(kept + got);
    // fread gives fewer bytes than asked for at the end of the file or on an error; ferror tells
    // the two apart.
    if (got < kReadChunk) {
      if (std::ferror(channel.file) != 0) reader_error(channel.file_number, line_number, "Can not read the file");
      channel.file_done = true;
    }
  }
}

// ------------------------------------------------------------- the loop

void end_current_file() {
  ReaderState& s = reader_state;
  const int level = current_level();
  // No include is read inside braces, so a brace block still open here was opened in this very
  // file.
  if (s.brace_depth > 0) reader_error(s.brace_file, s.brace_line, "{ block is not closed by }");
  // Runs from the innermost level outwards, so the error names the block opened last. Blocks owned
  // by an including file may stay open, since that file goes on after this one.
  for (int k = s.conditions.depth; k >= 1; --k) {
    const ConditionalLevel& open = s.conditions.levels[k];
    if (open.owner == level) reader_error(open.file_number, open.line_number, "~if block is not closed by ~end_if");
  }
  for (int k = s.repeat_entry_count - 1; k >= 0; --k) {
    const RepeatEntry& entry = s.repeat_entries[k];
    if (entry.open && entry.owner == level) {
      reader_error(entry.file_number, entry.line_number, "~repeat block is not closed by ~end_repeat");
    }
  }
  for (auto open = s.open_scopes.rbegin(); open != s.open_scopes.rend(); ++open) {
    if (open->owner == level) {
      reader_error(open->file_number, open->line_number, "~begin_scope block is not closed by ~end_scope");
    }
  }
  // Stored while the channel is still on the stack, because reader_store takes the file and line
  // number from it.
  reader_store(make_input_line("*TRANSFORM_END"), 0);
  reader_store(make_input_line("         1"), 0);
  clear_modes(false);
  s.section = false;
  // The reference is valid only up to pop_back, so the file is closed first.
  InputChannel& channel = current_channel();
  if (channel.file != nullptr) std::fclose(channel.file);
  s.channels.pop_back();
}

void open_repeat_block(const InputLine& line) {
  ReaderState& s = reader_state;
  const std::int32_t file = current_file_number();
  const std::int32_t number = current_line_number();
  if (s.repeat_depth >= kMaxRepeatNesting) {
    reader_error(file, number, "More than " + std::to_string(kMaxRepeatNesting) + " nested ~repeat blocks");
  }
  // Depth and number of entries are limited separately: closed inner blocks keep their entry until
  // the outermost one closes. One outer block with two inner blocks side by side has depth 2 but
  // uses three entries.
  if (s.repeat_entry_count >= kMaxRepeatEntries) {
    reader_error(file, number,
                 "More than " + std::to_string(kMaxRepeatEntries) + " ~repeat blocks in one outermost ~repeat block");
  }
  s.repeat_depth += 1;
  RepeatEntry& entry = s.repeat_entries[s.repeat_entry_count++];
  entry.open = true;
  // The block begins with the next line to be stored; the ~repeat line itself is not part of it.
  entry.first = keyword_store.repeat_line_count + 1;
  entry.last = 0;
  entry.depth = s.repeat_depth;
  // Skips the eight characters of "~repeat " and keeps the count as text.
  entry.count_text = std::string(trim_right(line_view(line).substr(8)));
  entry.file_number = file;
  entry.line_number = number;
  entry.owner = current_level();
}

void close_repeat_block() {
  ReaderState& s = reader_state;
  if (s.repeat_depth == 0) reader_error(current_file_number(), current_line_number(), "~end_repeat without ~repeat");
  // The last entry still open is the innermost block, the one this line closes.
  for (int k = s.repeat_entry_count - 1; k >= 0; --k) {
    if (s.repeat_entries[k].open) {
      s.repeat_entries[k].open = false;
      // For a block without lines the last line is one less than the first: with nothing stored
      // yet, first is 1 and last is 0.
      s.repeat_entries[k].last = keyword_store.repeat_line_count;
      break;
    }
  }
  s.repeat_depth -= 1;
  // Inner blocks wait for the outermost one. Then the whole nest is expanded at once, and entries
  // and collected lines are given up for the next block.
  if (s.repeat_depth == 0) {
    expand_repeat_blocks(s.repeat_entries, 0, s.repeat_entry_count);
    s.repeat_entry_count = 0;
    empty_repeat_list();
  }
}

// Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
std::int32_t rounded(double value) {
  // Written as a negated comparison so that NaN also gives 0. The bound lies below the largest
  // 32-bit integer, 2,147,483,647, so the cast can not overflow.
  if (!(std::fabs(value) < 2.0e9)) return 0;
  return static_cast<std::int32_t>(std::lround(value));
}

// A line of a "*TABLE" block in fixed columns (no comma) whose field of 10
// holds several values or runs on into the next, or a first line without
// the number of columns: the parser names the fault at its line and field
// when it reads the stored line, so the line gives no values here.
bool table_line_left_to_parser(std::string_view text, bool first_line) {
  constexpr std::size_t kWidth = 10;
  // With commas the fields are separate already, so only a first line such as "7," is left to the
  // parser.
  if (text.find(',') != std::string_view::npos) {
    if (!first_line) return false;
    const std::size_t comma = text.find(',');
    return trim_blanks(text.substr(comma + 1)).empty();
  }
  for (std::size_t at = 0; at < text.size(); at += kWidth) {
    const std::string_view field = text.substr(at, kWidth);
    const std::string_view value = trim_blanks(field);
    if (value.find_first_of(" \t") != std::string_view::npos) return true;
    // Looks across the border of two fields, but only when the left one is full to its tenth
    // column and text follows it.
    if (!value.empty() && field.size() == kWidth && at + kWidth < text.size() &&
        number_runs_on(field.back(), text[at + kWidth]))
      return true;
  }
  // A first line of ten columns or fewer, or with blank columns 11 to 20, has no number of
  // columns.
  return first_line && (text.size() <= kWidth || trim_blanks(text.substr(kWidth, kWidth)).empty());
}

// A line of a "*TABLE" block: the first opens the table (ID and number of
// columns), the others are its rows of eight values.
void table_line(const InputLine& line) {
  ReaderState& s = reader_state;
  if (table_line_left_to_parser(trim_right(line_view(line)), s.table_mode == kTableModeFirstLine)) {
    // The rows of a table without its number of columns are left to the
    // parser too.
    if (s.table_mode == kTableModeFirstLine) s.table_mode = kTableModeOff;
    return;
  }
  double values[kTableRowValues];
  // Errors of the line name the table, its line and the number of values.
  const std::int32_t file = current_file_number(), number = current_line_number();
  set_message_context(kTableRowCommand, 1, file, number);
  const int given = evaluate_table_row(line_view(line), values);
  // Counts the rows of all tables so far. It is taken before the new row is appended, which is why
  // the end row below is rows + 1.
  const std::int32_t rows = static_cast<std::int32_t>(extent_of("ip_table_val", "r").filled / kTableRowValues);
  // A value past the table's columns (past ID and column count on the first
  // line) would be lost.
  const int takes = s.table_mode == kTableModeFirstLine
                        ? 2
                        : pool_i[ip_table_idata + std::int64_t{kTableRecordInts} * (s.current_table - 1) + 1];
  // A negative number of columns is treated as 0, so any value in a row of such a table is an
  // error.
  if (given > std::max(takes, 0)) input_error_value(kTableRowCommand, 1, file, number, kInvalidDataColumns, 1, given);
  if (s.table_mode == kTableModeFirstLine) {
    // First and end row are equal while the table is empty. With 5 rows stored before it the
    // record starts as 5, 5, and after three rows it holds 5, 8.
    const std::int32_t record[kTableRecordInts] = {rounded(values[0]), rounded(values[1]), rows, rows};
    db_resize("ip_table_idata", 1, record, kTableRecordInts, "i");
    // The number of the record just appended, counted from 1.
    s.current_table = static_cast<std::int32_t>(extent_of("ip_table_idata", "i").filled / kTableRecordInts);
    s.table_mode = kTableModeRows;
    return;
  }
  // A row takes all eight places however few values the line gave, so that a row number can be
  // turned into a position.
  db_resize("ip_table_val", 1, values, kTableRowValues, "r");
  pool_i[ip_table_idata + std::int64_t{kTableRecordInts} * (s.current_table - 1) + 3] = rows + 1;
}

void material_card(bool library) {
  ReaderState& s = reader_state;
  const std::int32_t file = current_file_number();
  const std::int32_t number = current_line_number();
  if (library) {
    const std::int32_t status = material_card_hooks.library_load_status != nullptr
                                    ? material_card_hooks.library_load_status()
                                    : kMatlibNotAvailable;
    // Tests the insert routine as well as the status, because the library may report success while
    // no routine is installed.
    if (status != 0 || material_card_hooks.insert_library_material == nullptr) {
      // The status is added to a base message number. Status 0 with no insert routine counts as
      // 10, not available.
      input_error(kMatLibraryCommand, 1, file, number,
                  kMessageMassScalingTimeStepSizeCan + (status != 0 ? status : kMatlibNotAvailable), 1);
    }
    material_card_hooks.insert_library_material(file, number, s.library_id_base);
  } else {
    if (material_card_hooks.insert_material_object == nullptr) {
      input_error(kMatObjectCommand, 1, file, number, kMessageMassScalingTimeStepSizeCan + kMatlibNotAvailable, 1);
    }
    material_card_hooks.insert_material_object(file, number, s.library_id_base);
  }
}

// Sets the mode that decides how data_line treats the lines that follow. A branch that returns
// early keeps the command line itself out of the store; the others fall through to reader_store.
void command_line(InputLine& line) {
  ReaderState& s = reader_state;
  // Comes before the branches, so no mode of the previous command survives into this one.
  clear_modes(false);
  const ProtectionMask nothing_protected{};
  upcase_plain_fields(line, kLineLength, nothing_protected);
  const std::string_view text = line_view(line);

  // Compares the whole line, so longer command names that begin with "*TABLE" do not open a table
  // here.
  if (trim_right(text) == "*TABLE") {
    s.table_mode = kTableModeFirstLine;
  } else if (begins(text, "*ELEMENT_SOLID")) {
    // The command is not stored here; data_line passes the element lines to convert_element_line.
    s.element_mode = true;
    return;
  } else if (begins(text, "*ELEMENT_SHELL_THICKNESS")) {
    s.shell_thickness_mode = true;
    // Stored under the plain shell command, since data_line drops the thickness lines and leaves
    // ordinary element lines.
    reader_store(make_input_line("*ELEMENT_SHELL"), 0);
    return;
  } else if (begins(text, "*INCLUDE")) {
    // "*INCLUDE" has eight characters, so the seven after it tell whether the file is binary.
    read_include(line, text.substr(8, 7) == "_BINARY");
    return;
  } else if (begins(text, "*FUNCTION")) {
    // Starts the count of data lines: the first one raises it to 2 and is still normalised, the
    // next ones are not. For other commands the counter stays 0 and does not limit anything.
    s.data_line_counter = 1;
  } else if (const int kind = parameter_command_kind(text); kind >= 0) {
    s.parameter_mode = true;
    s.parameter_kind = kind;
  } else if (begins(text, "*END ")) {
    // The blank in the word keeps longer names that begin with "*END" out. A bare "*END" matches
    // because the line is padded with blanks.
    end_current_file();
    // Not stored: read_input_deck adds a single "*END" after the last file.
    return;
  } else if (begins(text, "*MAT_USER_PYTHON")) {
    s.python_mode = kPythonMaterial;
  } else if (begins(text, "*SCRIPT_PYTHON ")) {
    s.python_mode = kPythonScript;
  } else if (begins(text, "*MAT_LIBRARY")) {
    material_card(true);
    return;
  } else if (begins(text, "*MAT_OBJECT")) {
    material_card(false);
    return;
  }
  reader_store(line, 0);
}

// The line after an element of "*ELEMENT_SHELL_THICKNESS" holds its
// thicknesses and is dropped (comment lines before it are passed over). A
// command or directive line in its place is kept for the loop.
void drop_thickness_line() {
  InputLine next;
  for (;;) {
    const ReadResult result = read_input_line(next);
    // The main loop meets the end again on its next read and closes the file then.
    if (result.end_of_file) return;
    if (next[0] == '#' || next[0] == '$') continue;
    if (next[0] == '*' || next[0] == '~') unread_last_line();
    return;
  }
}

// Handles a line that belongs to the last command, by the mode that command set. The element modes
// return early; the other lines are stored, and a table row or a script name is also evaluated at
// once.
void data_line(InputLine& line, const ReadResult& read) {
  ReaderState& s = reader_state;
  // Lines that start with a quote, such as titles, do not count as data lines of a function.
  if (s.data_line_counter > 0 && line[0] != '"') s.data_line_counter += 1;
  if (s.element_mode) {
    // Set-up-only mode leaves out an element line it cannot read and goes on
    // with the next line, so that the errors after it are listed too.
    const PassInputErrors pass;
    try {
      convert_element_line(line);
    } catch (const InputErrorPassed&) {
    }
    return;
  }
  if (s.shell_thickness_mode) {
    reader_store(line, read.extra_records);
    drop_thickness_line();
    return;
  }
  // Inside a ~repeat block the line is stored without defining the parameter at this point.
  if (s.parameter_mode && s.repeat_depth == 0) {
    read_parameter_definition(line, s.parameter_kind);
  }
  // Parameter definitions, Python blocks and the later lines of a function keep their text as
  // written.
  if (!s.parameter_mode && s.data_line_counter <= 2 && s.python_mode == kPythonModeOff) normalise_data_line(line);
  if (s.python_mode == kPythonScript) {
    const std::string_view name = trim_blanks(line_view(line));
    // Resolved against the directory of the file being read, so it has to happen while that file
    // is the current channel.
    if (!name.empty()) python_add_module(include_path(name, current_channel().directory));
  }
  // Measured here and not taken from the read, because normalising may have changed which columns
  // are used.
  reader_store(line, columns_blank(line, 81, kLineLength) ? 0 : 1);
  if (s.table_mode != kTableModeOff && line[0] != '#' && line[0] != '"') table_line(line);
}

// The order of the tests matters: braces come first, then sections, then conditional directives,
// and only then is skipped text dropped. Moving a test changes which markers are still seen inside
// the other kinds of block.
void treat_line(InputLine& line, const ReadResult& read) {
  ReaderState& s = reader_state;
  const std::int32_t file = current_file_number();
  const std::int32_t number = current_line_number();
  const char first = line[0];

  // Brace blocks are dropped whole, nested braces included.
  if (first == '{') {
    // Only the outermost brace is remembered; end_current_file names its line when the block is
    // not closed.
    if (s.brace_depth == 0) {
      s.brace_file = file;
      s.brace_line = number;
    }
    s.brace_depth += 1;
    return;
  }
  if (first == '}') {
    if (s.brace_depth == 0) reader_error(file, number, "} without {");
    s.brace_depth -= 1;
    return;
  }
  if (s.brace_depth > 0) return;

  // "@" and "!" sections last up to the next command line.
  if (first == '@' || first == '!') {
    s.section = true;
    return;
  }
  // A command line ends the section and is then treated like any other command.
  if (first == '*') s.section = false;

  // Done before the directive is looked up, so "~IF" is recognised like "~if".
  if (first == '~') lowercase_directive(line);
  // Set before the condition is evaluated, since errors in its expression are reported under this
  // context.
  set_message_context(kParameterLineCommand, 1, file, number);

  const ConditionalDirective directive = conditional_directive(line);
  const bool skipping = s.conditions.skipping();
  // Skipped text may be too long, but a conditional directive inside it may not, because it
  // decides where the skipping ends.
  if (read.overlong && !s.section && (directive != ConditionalDirective::none || !skipping)) {
    line_too_long(file, number, kLineLength);
  }
  if (directive != ConditionalDirective::none) {
    if (s.repeat_depth > 0) {
      // Decided anew in every cycle of the expansion.
      reader_store(line, read.extra_records);
    } else {
      apply_conditional(s.conditions, directive, line, file, number, current_level());
    }
    return;
  }
  // Stands after the conditional directives, otherwise the "~end_if" of a skipped block would not
  // be seen.
  if (skipping || s.section) return;

  const std::string_view text = line_view(line);
  // Directive lines start with "~" (leading blanks are gone); the one-column
  // test keeps the word comparisons off every other line.
  if (first == '~') {
    if (begins(text, "~repeat ")) {
      open_repeat_block(line);
      return;
    }
    if (begins(text, "~end_repeat")) {
      close_repeat_block();
      return;
    }
  }
  // Scope directives are recognised after leading blanks too (a binary
  // record keeps them); only a line whose first non-blank is "~" is trimmed.
  const std::size_t lead = text.find_first_not_of(' ');
  const std::string_view trimmed = lead != std::string_view::npos && text[lead] == '~' ? trim_blanks(text) : std::string_view{};
  if (trimmed == "~begin_scope" || trimmed == "~end_scope") {
    if (trimmed == "~begin_scope") {
      begin_scope(file, number);
      // This list serves the check at the end of the file; the scope numbers themselves are kept
      // by begin_scope and end_scope.
      s.open_scopes.push_back({file, number, current_level()});
    } else {
      end_scope(file, number);
      if (!s.open_scopes.empty()) s.open_scopes.pop_back();
    }
    // The scope has already been opened or closed above; inside a ~repeat block the directive is
    // also kept among the lines to be repeated.
    if (s.repeat_depth > 0) reader_store(line, 0);
    return;
  }
  if (first == '#' || first == '$') return;
  if (first == '*') {
    command_line(line);
    return;
  }
  // The remaining directives are stored for the later passes. They end the mode of the current
  // command, except a Python block.
  if (first == '~') {
    clear_modes(true);
    normalise_data_line(line);
    reader_store(line, read.extra_records);
    return;
  }
  data_line(line, read);
}

// --------------------------------------------------------------- report

void write_input_report() {
  echo_int("[ INPUT FILES ]", 0, 15, 0);
  echo_blank_line();
  std::fputs(" Input files:\n", stdout);
  const std::int32_t count = input_file_count();
  // One place more than there are files, as file numbers start at 1.
  std::vector<bool> listed(static_cast<std::size_t>(count) + 1, false);
  for (std::int32_t f = 1; f <= count; ++f) {
    if (listed[f]) continue;
    const std::string name = input_file_name(f);
    int occurrences = 1;
    // Later files of the same name are marked and counted with the first, so a file read three
    // times appears once with "[3]" behind its name.
    for (std::int32_t g = f + 1; g <= count; ++g) {
      if (!listed[g] && input_file_name(g) == name) {
        listed[g] = true;
        ++occurrences;
      }
    }
    std::string shown(trim_right(name));
    if (occurrences > 1) shown += " [" + std::to_string(occurrences) + "]";
    // The screen line is cut to 96 characters; the report gets the full name.
    std::fputs(("  " + shown.substr(0, 96) + "\n").c_str(), stdout);
    echo_text("", shown, 2);
  }
  echo_blank_line();
  const std::string& folder = output_folder();
  // A folder that is blank prints nothing; the test also guarantees a last character to leave out
  // below.
  if (!trim_blanks(folder).empty()) {
    echo_int("[ OUTPUT FOLDER ]", 0, 17, 0);
    echo_blank_line();
    echo_text("", folder.substr(0, folder.size() - 1), 0);
    echo_blank_line();
  }
  std::fflush(stdout);
}

void start_reading() {
  // Scope 1 is the outermost scope and has parent 0; begin_scope numbers the others from 2.
  keyword_store.scope_counter = 1;
  keyword_store.current_scope = 1;
  keyword_store.enclosing_scope = 0;
  std::fill(std::begin(keyword_store.scope_parent), std::end(keyword_store.scope_parent), 0);
  // Must come before the fill counts below are read from the arrays.
  create_input_arrays();
  // The line list continues what it holds (nothing in a fresh run, nothing
  // after its release in a restart).
  keyword_store.char_count = extent_of("ip_ckey", "c", kLineListSlot).filled;
  // Each stored line has five integers, so 50 filled entries mean 10 lines.
  keyword_store.line_count = static_cast<std::int32_t>(extent_of("ip_ikey", "i", kLineListSlot).filled / 5);
  empty_repeat_list();
  // The values set below must follow this reset, which would clear them.
  reader_state = ReaderState{};
  reader_state.library_id_base = kLibraryIdBase;
  reader_state.line_counters.assign(static_cast<std::size_t>(input_file_count()) + 1, 0);
}

void finish_reading() {
  // After a normal run the stack is already empty and the loop does nothing.
  for (InputChannel& channel : reader_state.channels) {
    if (channel.file != nullptr) std::fclose(channel.file);
  }
  reader_state = ReaderState{};
}

}  // namespace

// ------------------------------------------------------------ channels

InputChannel& current_channel() { return reader_state.channels.back(); }

// 0 for a main file, 1 for a file it includes, and -1 when no channel is open. Blocks record this
// number as their owner.
int current_level() { return static_cast<int>(reader_state.channels.size()) - 1; }

std::int32_t current_file_number() {
  return reader_state.channels.empty() ? 0 : current_channel().file_number;
}

// The counter belongs to the file number, not to the channel. The result is 0 when no file is open
// or the file has no counter yet.
std::int32_t current_line_number() {
  const std::int32_t f = current_file_number();
  if (f < 1 || f >= static_cast<std::int32_t>(reader_state.line_counters.size())) return 0;
  return reader_state.line_counters[f];
}

void push_channel(InputChannel channel) {
  const std::size_t f = static_cast<std::size_t>(std::max(channel.file_number, 0));
  // read_raw_line uses the file number as an index without a check, so the counter must exist
  // before the channel is used.
  if (reader_state.line_counters.size() <= f) reader_state.line_counters.resize(f + 1, 0);
  reader_state.channels.push_back(std::move(channel));
}

// Takes the line from one of three sources: a line put back, a record of a binary file, or the
// text file. The counter rises only when a line is delivered, so it names that line in messages.
bool read_raw_line(std::string& raw) {
  InputChannel& channel = current_channel();
  std::int32_t& counter = reader_state.line_counters[channel.file_number];
  if (channel.has_pushback) {
    raw = std::move(channel.pushback);
    channel.has_pushback = false;
  } else if (channel.binary) {
    if (channel.record_number >= channel.record_count) {
      channel.at_end = true;
      return false;
    }
    // The offset is fetched anew for each record, because storing lines can move the array within
    // the pool.
    const std::int64_t at = ip_ckey[kBinaryIncludeSlot] + channel.binary_first +
                            std::int64_t{kRecordLength} * channel.record_number;
    raw.assign(pool_c + at, kRecordLength);
    channel.record_number += 1;
  } else {
    if (channel.at_end || channel.file == nullptr) return false;
    // The counter has not been raised yet, so + 1 gives the number of the line being read.
    if (!next_physical_line(channel, counter + 1, raw)) {
      channel.at_end = true;
      return false;
    }
    // Removes the carriage return of files written with Windows line ends.
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    // The UTF-8 byte order mark is dropped from the first line only; left there it would hide a
    // command in column 1.
    if (channel.at_start && begins(raw, "\xEF\xBB\xBF")) raw.erase(0, 3);
    channel.at_start = false;
  }
  counter += 1;
  // Saved after the clean-up, so a line that is put back needs no second one.
  channel.last_raw = raw;
  return true;
}

// Must follow a successful read, and holds one line only. The counter goes back by one because
// reading the line again raises it again. A binary file keeps its record number, since the line
// comes from the pushback next time.
void unread_last_line() {
  InputChannel& channel = current_channel();
  channel.pushback = channel.last_raw;
  channel.has_pushback = true;
  reader_state.line_counters[channel.file_number] -= 1;
}

ReadResult read_input_line(InputLine& line) {
  ReadResult result;
  // One buffer for every line: no allocation per line.
  static std::string raw;
  raw.clear();
  if (!read_raw_line(raw)) {
    result.end_of_file = true;
    line = make_input_line("");
    return result;
  }
  if (current_channel().binary) {
    // Records of a binary file are neither moved nor cut.
    line = make_input_line(raw);
    return result;
  }
  const std::size_t lead = raw.find_first_not_of(" \t");
  // Leading blanks go only in front of a marker character; data lines keep theirs because columns
  // may matter.
  if (lead != std::string::npos && lead > 0 && std::strchr("#$*~", raw[lead]) != nullptr) raw.erase(0, lead);
  // A comment line is neither cut at a later "#" nor checked for its length.
  const bool comment = !raw.empty() && (raw[0] == '#' || raw[0] == '$');
  const std::string_view useful = comment ? std::string_view(raw) : std::string_view(raw).substr(0, useful_length(raw));
  // Trailing blanks past the limit are harmless; the line counts as too long only when something
  // else stands there.
  result.overlong = !comment && useful.size() > static_cast<std::size_t>(kLineLength) &&
                    useful.find_first_not_of(" \t", kLineLength) != std::string_view::npos;
  line = make_input_line(useful);
  // Columns 81 to 160 of a shorter line are the padding blanks.
  result.extra_records =
      !comment && useful.size() > static_cast<std::size_t>(kRecordLength) && !columns_blank(line, 81, kLineLength)
          ? 1
          : 0;
  return result;
}

// Attaches the current file, line and repeat depth, so it can be called only for text that belongs
// to the line just read.
void reader_store(const InputLine& line, std::int32_t extra_records) {
  store_input_line(line, current_file_number(), current_line_number(), extra_records, reader_state.repeat_depth);
}

// ------------------------------------------------------------- public

void read_input_deck(const std::vector<std::string>& file_names) {
  start_reading();
  for (const std::string& name : file_names) {
    open_main_file(name);
    // An include puts its channel on top, so its lines come next; once it ends, the loop goes on
    // in the file that named it.
    while (!reader_state.channels.empty()) {
      InputLine line;
      const ReadResult read = read_input_line(line);
      if (read.end_of_file) {
        end_current_file();
        continue;
      }
      treat_line(line, read);
    }
  }
  store_input_line(make_input_line("*END"), 0, 0, 0, 0);
  finish_reading();
  write_input_report();
}

// Looks at the first 80 columns: -1 when there is a "]", 0 for a comma or "%", else 1. A comma
// inside quotes does not count, but "%" and "]" do: "a,b" in quotes gives 1, while 1,2 gives 0.
int line_format_kind(const InputLine& line) {
  // Without quotes every comma counts: a search for each mark decides.
  const char* text = line.data();
  if (std::memchr(text, '"', 80) == nullptr) {
    if (std::memchr(text, ']', 80) != nullptr) return -1;
    return std::memchr(text, ',', 80) != nullptr || std::memchr(text, '%', 80) != nullptr ? 0 : 1;
  }
  int quotes = 0;
  int kind = 1;
  for (int c = 0; c < 80; ++c) {
    const char ch = line[c];
    if (ch == ']') return -1;
    if (ch == '"') ++quotes;
    if (ch == '%' || (ch == ',' && quotes % 2 == 0)) kind = 0;
  }
  return kind;
}

// Moves a command, directive or comment line to column 1. A blank line, a data line and a line
// already in place stay as they are.
void adjust_directive_line(InputLine& line) {
  const std::string_view text = line_view(line);
  const std::size_t lead = text.find_first_not_of(' ');
  if (lead == std::string_view::npos || lead == 0 || std::strchr("#$*~", text[lead]) == nullptr) return;
  line = make_input_line(text.substr(lead));
}

// Stops at the first "%", so parameter names keep their case: "~IF %Abc" becomes "~if %Abc". The
// length is clamped to the line.
void lowercase_directive(InputLine& line, int n) {
  n = std::clamp(n, 0, kLineLength);
  for (int c = 0; c < n && line[c] != '%'; ++c) {
    if (line[c] >= 'A' && line[c] <= 'Z') line[c] = static_cast<char>(line[c] - 'A' + 'a');
  }
}

void lowercase_directive(InputLine& line) { lowercase_directive(line, kLineLength); }

// Scope numbers are not reused: after 2 is opened in 1 and closed, the next scope is 3, again with
// parent 1. The counter therefore limits how many scopes are opened in all, not how deep they
// nest.
void begin_scope(std::int32_t file_number, std::int32_t line_number) {
  KeywordStore& store = keyword_store;
  if (store.scope_counter >= kScopeTableSize) {
    reader_error(file_number, line_number, "More than " + std::to_string(kScopeTableSize) + " scopes");
  }
  store.scope_counter += 1;
  store.scope_parent[store.scope_counter] = store.current_scope;
  store.enclosing_scope = store.current_scope;
  store.current_scope = store.scope_counter;
}

void end_scope(std::int32_t file_number, std::int32_t line_number) {
  KeywordStore& store = keyword_store;
  // Scope 1 can not be closed, as no ~begin_scope opened it.
  if (store.current_scope <= 1 || store.current_scope > kScopeTableSize) {
    reader_error(file_number, line_number, "~end_scope without ~begin_scope");
  }
  store.current_scope = store.scope_parent[store.current_scope];
}

// Prints the error, records it and then ends the run. A command without a keyword gives the
// general header, and file number 0 or less leaves out the place.
void reader_error(std::int32_t file_number, std::int32_t line_number, std::string_view text, int command) {
  const std::string_view keyword = keyword_name(command);
  std::string header = keyword.empty() ? "Error in command file" : "Error in command *" + std::string(keyword);
  std::string file_name;
  if (file_number > 0) {
    file_name = std::string(trim_blanks(input_file_name(file_number)));
    header += " at line " + std::to_string(line_number) + " in file " + file_name;
  }
  for (const std::string& line : {std::string(), std::string(), " " + header, " " + std::string(text), std::string()}) {
    report_line(line);
  }
  // Flushed so that the message is on the screen before the run ends.
  std::fflush(stdout);
  record_input_error(error_file_record(false, keyword, file_number > 0, file_name, line_number, 0, text));
  end_run_after_input_error();
}

void line_too_long(std::int32_t file_number, std::int32_t line_number, std::int64_t limit) {
  reader_error(file_number, line_number, "Line longer than " + std::to_string(limit) + " characters");
}

void set_material_card_hooks(const MaterialCardHooks& hooks) { material_card_hooks = hooks; }

// For routines that read the lines of a block themselves. At the end of the file it returns false
// and leaves the channel open; closing it is left to the main loop.
bool reader_read_line(InputLine& line) {
  if (reader_state.channels.empty()) return false;
  const ReadResult result = read_input_line(line);
  if (result.end_of_file) return false;
  if (result.overlong) {
    line_too_long(current_file_number(), current_line_number(), kLineLength);
  }
  return true;
}

// Puts the line back after reading, so line numbers do not change. The length is not checked here;
// that happens when the line is really read.
bool reader_peek_line(InputLine& line) {
  if (reader_state.channels.empty()) return false;
  const ReadResult result = read_input_line(line);
  if (result.end_of_file) return false;
  unread_last_line();
  return true;
}

std::int32_t reader_file_number() { return current_file_number(); }

std::int32_t reader_line_number() { return current_line_number(); }

namespace {

// File number and line of the command line of stored record `record` of
// command code `command`; 0 and 0 when there is no such record.
void record_place(int command, int record, std::int32_t& file, std::int32_t& line) {
  file = 0;
  line = 0;
  // A record number out of range leaves 0 and 0, and the message is then printed without a place.
  if (record >= 1 && record <= keyword_record_counts[command]) {
    // File and line are stored as pairs: record 3 has them at places 4 and 5 after the start.
    file = pool_i[ip_ipos[command] + 2 * std::int64_t{record - 1}];
    line = pool_i[ip_ipos[command] + 2 * std::int64_t{record - 1} + 1];
  }
}

}  // namespace

void record_error(int command, int record, std::string_view text) {
  std::int32_t file = 0, line = 0;
  record_place(command, record, file, line);
  reader_error(file, line, text, command);
}

// Built like the error message, but it returns and the run goes on; the warning is also recorded.
void record_warning(int command, int record, std::string_view text) {
  std::int32_t file = 0, line = 0;
  record_place(command, record, file, line);
  const std::string_view keyword = keyword_name(command);
  std::string header = "Warning in command *" + std::string(keyword);
  std::string file_name;
  if (file > 0) {
    file_name = std::string(trim_blanks(input_file_name(file)));
    header += " at line " + std::to_string(line) + " in file " + file_name;
  }
  for (const std::string& l : {std::string(), " " + header, " " + std::string(text), std::string()}) report_line(l);
  std::fflush(stdout);
  record_input_warning(error_file_record(true, keyword, file > 0, file_name, line, 0, text));
}
