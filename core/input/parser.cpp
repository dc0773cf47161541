// The data-line parser and its small helpers.
#include "core/input/parser.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <string>
#include <vector>

#include "core/database/allocation.h"
#include "core/database/fixed_format.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/progress.h"
#include "core/input/field_rules.h"
#include "core/input/keyword_codes.h"
#include "core/input/keyword_store.h"
#include "core/input/messages.h"
#include "core/input/normalise.h"
#include "core/input/parser_hooks.h"
#include "core/input/pending_values.h"
#include "core/input/quantity_tables.h"
#include "core/input/reader.h"
#include "core/input/message_texts.h"
#include "core/input/repeats.h"
#include "core/input/transforms.h"
#include "core/input/units.h"

std::int64_t keyword_record_ints[kKeywordSubSlots + 1] = {};
std::int64_t keyword_record_reals[kKeywordSubSlots + 1] = {};
std::int64_t keyword_record_chars[kKeywordSubSlots + 1] = {};

namespace {

// Per command code, the name and ID lines before the data of each record.
std::vector<std::vector<std::int8_t>> record_lines_before_data;

void note_lines_before_data(int code, int record, int lines) {
  if (code < 0 || record < 1) return;
  if (record_lines_before_data.size() <= static_cast<std::size_t>(code)) record_lines_before_data.resize(code + 1);
  std::vector<std::int8_t>& of_code = record_lines_before_data[static_cast<std::size_t>(code)];
  if (of_code.size() < static_cast<std::size_t>(record)) of_code.resize(static_cast<std::size_t>(record), -1);
  of_code[static_cast<std::size_t>(record - 1)] = static_cast<std::int8_t>(lines);
}

}  // namespace

int lines_before_data(int code, int k) {
  if (code < 0 || k < 1 || static_cast<std::size_t>(code) >= record_lines_before_data.size()) return -1;
  const std::vector<std::int8_t>& of_code = record_lines_before_data[static_cast<std::size_t>(code)];
  return static_cast<std::size_t>(k) <= of_code.size() ? of_code[static_cast<std::size_t>(k - 1)] : -1;
}

void forget_lines_before_data() { record_lines_before_data.clear(); }

namespace {

constexpr int kInvalidExpression = 49;        // " Invalid expression"
constexpr int kInvalidInputFormat = 119;      // " Invalid input format"
constexpr int kConversionNeedsQuantity = 195; // " Unit system conversion requires data type information"
constexpr int kMissingInput = 245;            // " Missing input"
constexpr int kContactCommas = 246;           // " Missing contact command ID or missing entity type"
constexpr int kTooManyFields = 259;           // " Too many fields on the data line; fields it takes:"
constexpr int kTextBeyondField = 265;         // " Text beyond the end of its field; the field ends at column"
constexpr int kNoDataLines = 260;             // " No data lines; the command reads"
constexpr int kMissingLine = 261;             // " Missing data line; the record also needs line"

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Fields are separated by commas when columns 1-80 hold a comma outside
// double quotes, a "%" or a "]"; otherwise the line is read in fixed columns.
bool free_field_line(const InputLine& line) {
  bool quoted = false;
  for (int c = 0; c < 80; ++c) {
    const char ch = line[c];
    if (ch == '"') quoted = !quoted;
    if (ch == ']' || ch == '%') return true;
    if (ch == ',' && !quoted) return true;
  }
  return false;
}

// Columns first .. last (1-based) of one field; empty when last < first.
struct FieldRange {
  int first = 1;
  int last = 0;
  bool expression = false;
  int next = 1;  // first column of the next field
  bool empty() const { return first > kLineLength || last < first; }
};

FieldRange fixed_range(int start, int width) {
  FieldRange r;
  r.first = start;
  r.last = std::min(start + width - 1, kLineLength);
  r.next = start + width;
  return r;
}

// A free field from column `start` up to the first comma outside brackets.
// It is an expression when it holds "%", "[", "/", "*" or "(", or a sign that
// is neither in column 1 nor after an exponent letter.
// `end` is the line's last column other than a blank (0 for a blank line):
// past it only the blanks that pad the line follow, which change nothing.
FieldRange free_range(const InputLine& line, int start, int end) {
  FieldRange r;
  r.first = start;
  if (start > kLineLength) {
    r.last = start - 1;
    r.next = start;
    return r;
  }
  // Digits, letters, points and blanks change nothing below: they are
  // passed over with one table look-up.
  static constexpr std::array<bool, 256> kMarks = [] {
    std::array<bool, 256> marks{};
    for (const char ch : std::string_view("[]()%,/*+-")) marks[static_cast<unsigned char>(ch)] = true;
    return marks;
  }();
  int depth = 0;
  int c = start;
  for (; c <= end; ++c) {
    const char ch = line[c - 1];
    if (!kMarks[static_cast<unsigned char>(ch)]) continue;
    if (ch == '[' || ch == '(') ++depth;
    if (ch == ']' || ch == ')') --depth;
    if (ch == ',' && depth <= 0) break;
    if (r.expression) continue;
    if (ch == '%' || ch == '[' || ch == '/' || ch == '*' || ch == '(') r.expression = true;
    if ((ch == '+' || ch == '-') && c > 1 && line[c - 2] != 'E' && line[c - 2] != 'e') r.expression = true;
  }
  if (c > end) {
    // The last field of a line ends at its last character: the blanks that
    // pad the line to its full width are no part of it.
    r.last = std::max(end, start - 1);
    r.next = kLineLength + 2;
    return r;
  }
  r.last = c - 1;
  r.next = c + 1;
  return r;
}

bool holds_function_word(std::string_view text) {
  // One pass over the field for the 'f' both words begin with (a number
  // holds none).
  for (std::size_t i = text.find('f'); i != std::string_view::npos && i + 2 < text.size(); i = text.find('f', i + 1)) {
    const char a = text[i + 1], b = text[i + 2];
    if ((a == 'c' && b == 'n') || (a == 'l' && b == 'd')) return true;
  }
  return false;
}

// The ID offset kind that an entity-type value names for a following field
// of kind -1.
std::int32_t offset_kind_of_entity(std::int32_t value) {
  switch (value) {
    case 0: return ID_NODE;
    case 2: return ID_MATERIAL;
    case 4: return ID_ELEMENT;
    case 6: return ID_PART;
    case 1: case 3: case 5: case 7: case 8: case 9: return ID_OTHER;
    default: return ID_NONE;
  }
}

// The data lines a record is read from, in words: "a name line in double
// quotes, then line 1: 2 integers, 5 reals; lines 2-3: 8 reals each".
std::string expected_lines(const std::vector<RecordField>& fields, int name_width) {
  static constexpr const char* kNames[4][2] = {
      {"integer", "integers"}, {"real", "reals"}, {"text", "texts"}, {"list", "lists"}};
  const auto kind_of = [](char k) { return k == 'i' ? 0 : k == 'e' ? 1 : k == 'a' ? 2 : 3; };
  // Per format line its runs of fields of one kind, in order.
  std::vector<std::string> lines;
  for (std::size_t k = 0; k < fields.size();) {
    const int line = fields[k].line;
    std::string words;
    while (k < fields.size() && fields[k].line == line) {
      const int kind = kind_of(fields[k].kind);
      int count = 0;
      while (k < fields.size() && fields[k].line == line && kind_of(fields[k].kind) == kind) ++count, ++k;
      if (!words.empty()) words += ", ";
      words += std::to_string(count) + " " + kNames[kind][count == 1 ? 0 : 1];
    }
    if (line >= 1 && static_cast<int>(lines.size()) < line) lines.resize(static_cast<std::size_t>(line), "blank");
    if (line >= 1) lines[static_cast<std::size_t>(line - 1)] = words;
  }
  std::string out = name_width > 0 ? "a name line in double quotes (optional), then " : "";
  for (std::size_t n = 0; n < lines.size();) {
    std::size_t last = n;
    while (last + 1 < lines.size() && lines[last + 1] == lines[n]) ++last;
    if (n > 0) out += "; ";
    out += last == n ? "line " + std::to_string(n + 1) + ": " + lines[n]
                     : "lines " + std::to_string(n + 1) + "-" + std::to_string(last + 1) + ": " + lines[n] + " each";
    n = last + 1;
  }
  return out;
}

using parser_detail::PendingValues;

// One command line and all its data lines.
class CommandParser {
 public:
  CommandParser(const CommandDescription& description, ParseState& state)
      : d_(description), s_(state), code_(description.code),
        message_id_(message_command_id(description.code, description.subtype)),
        fields_(decode_formats(description)),
        rules_(command_field_rules(description.code, description.subtype, fields_.size())) {}

  void run();
  // After an input error that set-up-only mode passes: the values of the
  // record being read are dropped, and the lines up to the next command or
  // directive line are passed over.
  void drop_failed_record();

 private:
  [[noreturn]] void error(int line, int field, int message) {
    out_.flush(code_);
    input_error(message_id_, record_number(), line, field, message, 1);
    end_run_after_input_error();  // not reached: severity 1 ends the run
  }
  int record_number() const { return keyword_record_counts[code_] + 1; }
  int line_in_record() const { return l_ + x_; }

  void write_record_shape();
  void take_transformation();
  void show_progress();
  bool fetch_data_line(bool first_of_record, bool skip_blank = false);
  void fetch_after_name_or_id();
  void take_name_lines();
  void check_contact_line();
  void take_leading_id();
  void parse_line();
  std::int32_t integer_field(const FieldRange& r, int field, int position);
  double real_field(const FieldRange& r, int field, int position);
  void text_field(const FieldRange& r, const RecordField& item);
  void list_field(const FieldRange& r);
  void append_function_ref_int(std::int32_t ref);
  void append_function_ref_real(std::int32_t ref);
  std::int32_t id_kind(int field) const;
  void complete_record();
  void fill_defaults(std::size_t from, std::size_t to);
  void end_command();
  void check_required_line(int missing_line);
  void check_fixed_field(const FieldRange& r, int position, int width, int next_width);
  [[noreturn]] void text_error(int line, int field, const std::string& text);
  void missing_value(int line, int position, int field);
  void check_range(int position, int field, double value);
  bool blank(const FieldRange& r) const;
  [[noreturn]] void unreadable_number(const FieldRange& r, int position, std::string_view allowed);
  void no_fields();

  // Values filed so far in the command's three value arrays and the line
  // list cursor.
  struct Filled {
    std::int64_t ints = 0, reals = 0, chars = 0;
    std::int32_t cursor = 0;
  };
  Filled filled() const;
  void reserve_room(const Filled& first_record);

  const CommandDescription& d_;
  ParseState& s_;
  const int code_;
  const int message_id_;
  const std::vector<RecordField> fields_;
  const std::vector<const FieldRule*> rules_;  // per field, from the keyword texts
  std::int32_t offsets_[kTransformIntsPerRecord] = {};
  std::string prefix_;
  std::int32_t entity_offset_kind_ = ID_NONE;
  std::int32_t curve_quantity_[2] = {0, 0};
  bool any_data_ = false;
  PendingValues out_;
  std::vector<std::int32_t> list_area_;

  // The record being read.
  std::size_t f_ = 0;  // index of the next field
  int l_ = 1;          // data-line ordinal within the record
  int x_ = 0;          // name and ID lines before the data
  bool record_started_ = false;
  std::string name_;
  bool room_reserved_ = false;
  // Fill marks at the start of the record being read (set-up-only mode).
  struct Marks {
    std::int64_t ints = -1, reals = -1, chars = -1, ifcn = -1, rfcn = -1, ipos = -1;
  };
  Marks record_marks_;
  // The six slots of the command whose fill marks each record notes, found
  // on the first record.
  SlotHandle mark_slots_[6];
  bool mark_slots_found_ = false;
  void mark_record_start();
};

void CommandParser::mark_record_start() {
  if (!input_errors_passable()) return;
  if (!mark_slots_found_) {
    mark_slots_[0] = named_slot_handle("ip_ikey", "i", code_);
    mark_slots_[1] = named_slot_handle("ip_rkey", "r", code_);
    mark_slots_[2] = named_slot_handle("ip_ckey", "c", code_);
    mark_slots_[3] = named_slot_handle("ip_ifcn", "i", code_);
    mark_slots_[4] = named_slot_handle("ip_rfcn", "r", code_);
    mark_slots_[5] = named_slot_handle("ip_ipos", "i", code_);
    mark_slots_found_ = true;
  }
  record_marks_ = {slot_extent(mark_slots_[0]).filled, slot_extent(mark_slots_[1]).filled,
                   slot_extent(mark_slots_[2]).filled, slot_extent(mark_slots_[3]).filled,
                   slot_extent(mark_slots_[4]).filled, slot_extent(mark_slots_[5]).filled};
}

void CommandParser::drop_failed_record() {
  out_ = PendingValues{};
  if (record_marks_.ints >= 0) {
    truncate_named_slot("ip_ikey", "i", code_, record_marks_.ints);
    truncate_named_slot("ip_rkey", "r", code_, record_marks_.reals);
    truncate_named_slot("ip_ckey", "c", code_, record_marks_.chars);
    truncate_named_slot("ip_ifcn", "i", code_, record_marks_.ifcn);
    truncate_named_slot("ip_rfcn", "r", code_, record_marks_.rfcn);
    truncate_named_slot("ip_ipos", "i", code_, record_marks_.ipos);
  }
  for (;;) {
    const char c = s_.line[0];
    if (c == '*' || c == '~') {
      std::int32_t level = 0, cycle = 0;
      if (!read_repeat_marker(s_.line, level, cycle)) return;
      apply_repeat_marker(s_.line);
    }
    s_.position = next_stored_line(s_.line);
  }
}

CommandParser::Filled CommandParser::filled() const {
  return {named_slot_extent("ip_ikey", "i", code_).filled, named_slot_extent("ip_rkey", "r", code_).filled,
          named_slot_extent("ip_ckey", "c", code_).filled, keyword_store.cursor};
}

// The bulky commands (nodes, elements, initial states: their values are
// released once set-up is over) get room for the records their remaining
// data lines hold, at the size of their first record, right after that
// record: their arrays then lengthen once instead of by a quarter at a time,
// and every lengthening moves all later arrays of the pool. Other commands
// keep the usual growth, so the lengths that stay after set-up are as before.
void CommandParser::reserve_room(const Filled& first_record) {
  room_reserved_ = true;
  if (std::find(std::begin(kReleasedKeywordCodes), std::end(kReleasedKeywordCodes), code_) ==
      std::end(kReleasedKeywordCodes))
    return;
  const Filled now = filled();
  const std::int64_t lines = now.cursor - first_record.cursor;
  if (lines <= 0) return;
  const std::int64_t records = data_lines_ahead() / lines;
  if (records <= 0) return;
  const PoolMoveBatch batch;
  const auto reserve = [&](const char* name, const char* letter, std::int64_t per_record) {
    const SlotExtent extent = named_slot_extent(name, letter, code_);
    const std::int64_t missing = per_record * records - (extent.length - extent.filled);
    if (per_record > 0 && missing > 0) db_extend_long(name, code_, missing, letter);
  };
  reserve("ip_ikey", "i", now.ints - first_record.ints);
  reserve("ip_rkey", "r", now.reals - first_record.reals);
  reserve("ip_ckey", "c", now.chars - first_record.chars);
  // The file and line of each record's first line (two integers).
  reserve("ip_ipos", "i", 2);
}

void CommandParser::write_record_shape() {
  std::int64_t ints = 0, reals = 0, chars = 0;
  for (const RecordField& f : fields_) {
    if (f.kind == 'i') ++ints;
    if (f.kind == 'e') ++reals;
    if (f.kind == 'a') chars += f.width;
  }
  const int separator = d_.repeat_line > 0 ? 1 : 0;
  keyword_record_ints[code_] = ints + d_.leading_id + separator;
  keyword_record_reals[code_] = reals + separator;
  keyword_record_chars[code_] = chars + separator;
}

void CommandParser::take_transformation() {
  if (code_ == kCodeTransform) return;  // a block's own data are never transformed
  build_transform_record(s_.transform_block);
  std::copy_n(transform_current_offsets(), kTransformIntsPerRecord, offsets_);
  prefix_ = std::string(trim_blanks(transform_name_prefix()));
}

void CommandParser::show_progress() {
  const std::int64_t stored = keyword_store.line_count;
  if (stored <= 0) return;
  if (s_.progress < 100.0 * keyword_store.cursor / static_cast<double>(stored)) {
    s_.progress += 2;
    print_progress_bar(s_.progress, "Reading input");
  }
}

// Takes stored lines up to the next data, command or directive line, passing
// over comment lines and setting the repeat counters of marker lines. True
// for a data line. The first line of a record leaves its position in ip_ipos
// ("*TRANSFORM" always does, so that its record of defaults has one).
// With skip_blank, lines of blanks are passed over too: where a record or a
// repeated line would begin, a blank line holds no value (a blank line inside
// a record is a line of defaults).
bool CommandParser::fetch_data_line(bool first_of_record, bool skip_blank) {
  for (;;) {
    s_.position = next_stored_line(s_.line);
    show_progress();
    const char c = s_.line[0];
    if (c == '$' || c == '#') continue;
    if (skip_blank && blank_text(line_view(s_.line))) continue;
    std::int32_t level = 0, cycle = 0;
    if (read_repeat_marker(s_.line, level, cycle)) {
      apply_repeat_marker(s_.line);
      continue;
    }
    break;
  }
  const bool command = s_.line[0] == '*' || s_.line[0] == '~';
  if (first_of_record && (!command || code_ == kCodeTransform)) {
    const std::int32_t pair[2] = {s_.position.file_number, s_.position.line_number};
    db_resize("ip_ipos", code_, pair, 2, "i");
  }
  return !command;
}

// The line after a record's name line or ID line must hold the record's data.
void CommandParser::fetch_after_name_or_id() {
  if (!fetch_data_line(false)) error(line_in_record() + 1, 1, kMissingInput);
}

void CommandParser::take_name_lines() {
  for (;;) {
    int quoted_line = 0;
    std::string quoted_text;
    ProtectionMask mask;
    protect_line_fields(s_.line, quoted_line, quoted_text, mask);
    if (quoted_line == 0) return;
    const std::string expanded = expand_bracket_expressions(quoted_text);
    name_ = prefix_ + std::string(trim_blanks(expanded));
    fetch_after_name_or_id();
    x_ = 1;
  }
}

void CommandParser::check_contact_line() {
  const std::string_view text = trim_right(line_view(s_.line));
  if (std::count(text.begin(), text.end(), ',') >= 3) error(x_ + 1, 1, kContactCommas);
}

void CommandParser::take_leading_id() {
  std::int32_t id = read_leading_id(s_.line, s_.transform_block);
  if (id != 0) {
    fetch_after_name_or_id();
    x_ += 1;
    const std::int32_t kind = d_.id_kinds[1];
    if (kind >= ID_NODE && kind <= ID_OTHER) id += offsets_[kind - 1];
  }
  out_.ints.push_back(id);
  if (d_.keeps_function_refs == 1) out_.ifcn.push_back(0);
}

std::int32_t CommandParser::id_kind(int field) const {
  const int entry = field + d_.leading_id;
  if (entry < 1 || entry > kMaxRecordFields) return ID_NONE;
  return d_.id_kinds[entry];
}

void CommandParser::append_function_ref_int(std::int32_t ref) {
  if (d_.keeps_function_refs != 1) return;
  if (ref > 0 && s_.transform_block != 0) ref += offsets_[ID_OTHER - 1];
  out_.ifcn.push_back(ref);
}

void CommandParser::append_function_ref_real(std::int32_t ref) {
  if (d_.keeps_function_refs != 1) return;
  if (ref > 0 && s_.transform_block != 0) ref += offsets_[ID_OTHER - 1];
  out_.rfcn.push_back(static_cast<double>(ref));
}

// A field that is no number: the error shows the line with a caret under
// the first character that no number holds (besides digits, blanks and
// `allowed`).
[[noreturn]] void CommandParser::unreadable_number(const FieldRange& r, int position, std::string_view allowed) {
  const std::string_view text = line_view(s_.line).substr(r.first - 1, r.last - r.first + 1);
  std::size_t bad = 0;
  while (bad < text.size() && (text[bad] == ' ' || is_digit(text[bad]) || allowed.find(text[bad]) != std::string_view::npos))
    ++bad;
  if (bad == text.size()) bad = text.find_first_not_of(' ');
  if (bad == std::string_view::npos) bad = 0;
  const std::string shown = line_text(s_.line);
  out_.flush(code_);
  input_error_caret(message_id_, record_number(), line_in_record(), position, kInvalidExpression, 1, shown,
                    r.first + static_cast<int>(bad), static_cast<int>(shown.size()));
  end_run_after_input_error();  // not reached: severity 1 ends the run
}

bool CommandParser::blank(const FieldRange& r) const {
  return r.empty() || blank_text(line_view(s_.line).substr(r.first - 1, r.last - r.first + 1));
}

[[noreturn]] void CommandParser::text_error(int line, int field, const std::string& text) {
  out_.flush(code_);
  input_error_text(message_id_, record_number(), line, field, text);
  end_run_after_input_error();  // not reached: the error ends the run
}

// A field whose row in the keyword texts gives no default must be given.
void CommandParser::missing_value(int line, int position, int field) {
  const FieldRule* rule = rules_[static_cast<std::size_t>(field - 1)];
  if (rule == nullptr || !rule->required) return;
  text_error(line, position, "Missing value: " + std::string(rule->name));
}


// A number written in a field whose row in the keyword texts states its
// range in numbers lies in that range; the default, where it is a number,
// may be written too.
void CommandParser::check_range(int position, int field, double value) {
  const FieldRule* rule = rules_[static_cast<std::size_t>(field - 1)];
  if (rule == nullptr || !rule->checked || value_in_field_range(*rule, value)) return;
  if (rule->default_known && value == rule->default_value) return;
  std::string text = "Value out of range: " + std::string(rule->name) + " must be " + std::string(rule->range);
  note_range_error({message_id_, record_number(), line_in_record(), position, std::move(text)});
}

// A field read in fixed columns holds one value: blanks inside it mean
// several values that would be cut to the first, and a value whose last
// column touches the next field's first one runs on into it. `next_width`
// is the width of the next field when it holds a number (0: none); when
// that field holds several values (values apart by blanks or tabs, the
// first touching this field's end), that is the fault named.
void CommandParser::check_fixed_field(const FieldRange& r, int position, int width, int next_width) {
  if (r.empty()) return;
  const std::string_view line = line_view(s_.line);
  const auto several = [&](std::size_t first, int w) {
    const std::string_view field = first < line.size() ? line.substr(first, static_cast<std::size_t>(w)) : "";
    return trim_blanks(field).find(' ') != std::string_view::npos;
  };
  const auto several_error = [&](int at, int w) {
    text_error(line_in_record(), at,
               "Several values in one field of width " + std::to_string(w) + "; separate them with commas");
  };
  const std::string_view text = line.substr(r.first - 1, r.last - r.first + 1);
  const std::string_view value = trim_blanks(text);
  if (value.find(' ') != std::string_view::npos) several_error(position, width);
  if (next_width > 0 && !value.empty() && r.last < kLineLength && number_runs_on(text.back(), s_.line[r.last])) {
    if (several(static_cast<std::size_t>(r.last), next_width)) several_error(position + 1, next_width);
    text_error(line_in_record(), position,
               "The value of field " + std::to_string(position) + " runs on into field " +
                   std::to_string(position + 1) + " (column " + std::to_string(r.last + 1) +
                   ") without a blank between them; separate the values with commas");
  }
}

std::int32_t CommandParser::integer_field(const FieldRange& r, int field, int position) {
  std::int32_t value = 0;
  std::int32_t ref = 0;
  if (blank(r)) missing_value(line_in_record(), position, field);
  if (!r.empty()) {
    const std::string_view text = line_view(s_.line).substr(r.first - 1, r.last - r.first + 1);
    if (r.expression || holds_function_word(text)) {
      set_message_context(message_id_, record_number(), line_in_record(), position);
      InlineEvaluation result;
      eval_inline_expression(s_.line, r.first, r.last, true, s_.transform_block, result);
      if (result.value_terms >= 2) error(line_in_record(), position, kInvalidInputFormat);
      value = result.integer;
      ref = result.function_ref;
    } else {
      for (const char c : text) {
        if (c != ' ' && c != '-' && !is_digit(c)) unreadable_number(r, position, "-");
      }
      if (!blank_text(text) && !read_list_int(text, value)) unreadable_number(r, position, "-");
    }
  }
  // A field that refers to a function takes its value at run time.
  if (ref == 0 && !blank(r)) check_range(position, field, value);
  if (field == d_.subtype_field) value = d_.subtype;
  if (field == d_.transform_field) value = s_.transform_block;
  if (s_.transform_block != 0 && value != 0) {
    std::int32_t kind = id_kind(field);
    if (kind == ID_BY_ENTITY_TYPE) kind = entity_offset_kind_;
    if (kind >= ID_NODE && kind <= ID_OTHER) value += offsets_[kind - 1];
  }
  if (code_ == kCodeCurveCommand && (field == 4 || field == 5)) curve_quantity_[field - 4] = value;
  if (code_ == kCodeFunction && field == 7) value = s_.unit_system;
  if (code_ == kCodeUnitSystemCommand && field == 1) model_unit_system = value;
  out_.ints.push_back(value);
  entity_offset_kind_ = offset_kind_of_entity(value);
  append_function_ref_int(ref);
  return value;
}

double CommandParser::real_field(const FieldRange& r, int field, int position) {
  double value = 0.0;
  std::int32_t ref = 0;
  if (blank(r)) missing_value(line_in_record(), position, field);
  if (!r.empty()) {
    const std::string_view text = line_view(s_.line).substr(r.first - 1, r.last - r.first + 1);
    if (r.expression || holds_function_word(text)) {
      set_message_context(message_id_, record_number(), line_in_record(), position);
      InlineEvaluation result;
      eval_inline_expression(s_.line, r.first, r.last, false, s_.transform_block, result);
      if (result.value_count >= 2) error(line_in_record(), position, kInvalidExpression);
      value = result.value;
      ref = result.function_ref;
    } else if (!blank_text(text) && !read_list_real(text, value)) {
      unreadable_number(r, position, "+-.eEdD");
    }
  }
  // A field that refers to a function takes its value at run time.
  if (ref == 0 && !blank(r)) check_range(position, field, value);
  const std::int32_t system = s_.unit_system;
  if (system != 0) {
    if (code_ == kCodeCurveCommand) {
      if (fields_[field - 1].line == 2) {
        const std::int32_t model = model_unit_system < 2 ? 1 : model_unit_system;
        if (system != model && curve_quantity_[0] == 0 && curve_quantity_[1] == 0) {
          error(x_ + 1, 5, kConversionNeedsQuantity);
        }
        const std::int32_t quantity = position == 1 ? curve_quantity_[0] : position == 2 ? curve_quantity_[1] : 0;
        if (quantity != 0) value = unit_convert(value, quantity, system);
      }
    } else {
      value = convert_field_value(message_id_, field, system, value);
    }
  }
  if (s_.transform_block != 0 && value != 0.0) {
    const std::int32_t kind = id_kind(field);
    if (kind >= ID_NODE && kind <= ID_OTHER) value += offsets_[kind - 1];
  }
  if (field == d_.transform_field) value = s_.transform_block;
  out_.reals.push_back(value);
  append_function_ref_real(ref);
  return value;
}

void CommandParser::text_field(const FieldRange& r, const RecordField& item) {
  std::string text;
  if (!r.empty()) text.assign(line_view(s_.line).substr(r.first - 1, r.last - r.first + 1));
  std::replace(text.begin(), text.end(), '"', ' ');
  text = std::string(trim_left(text));
  text.resize(item.width, ' ');
  if (code_ == kCodeFunction && (item.width == 80 || item.width == 160)) {
    // The function's expression: keep the values that the parameters it
    // names have at this point of the pass.
    set_message_context(message_id_, keyword_record_counts[kCodeFunction] + 1, line_in_record(), 1);
    double captured[kCapturedFunctionValues];
    capture_function_parameters(text, s_.transform_block, captured);
    out_.reals.insert(out_.reals.end(), captured, captured + kCapturedFunctionValues);
  }
  out_.chars += text;
}

void CommandParser::list_field(const FieldRange& r) {
  int n = 0;
  if (!r.empty()) {
    const std::string_view text = line_view(s_.line).substr(r.first - 1, r.last - r.first + 1);
    if (!blank_text(text)) {
      set_message_context(message_id_, record_number(), line_in_record(), 0);
      list_area_.resize(kListCapacity);
      n = evaluate_list_expression(text, s_.transform_block, list_area_.data(), kListCapacity);
    }
  }
  out_.ints.push_back(n);
  out_.ints.insert(out_.ints.end(), list_area_.begin(), list_area_.begin() + n);
}

// Parses every field of the current format line from the line in the buffer.
void CommandParser::parse_line() {
  const int format_line = fields_[f_].line;
  const RecordField& lead = fields_[f_];
  const bool whole_text = lead.kind == 'a' && (lead.width == 80 || lead.width == 160);
  const bool free = !whole_text && free_field_line(s_.line);
  const int end = free ? text_end(s_.line) : kLineLength;
  int start = 1;
  int position = 0;
  for (;;) {
    while (f_ < fields_.size() && fields_[f_].line == format_line) {
      const RecordField& item = fields_[f_];
      const int field = static_cast<int>(f_) + 1;
      ++position;
      const FieldRange r = free ? free_range(s_.line, start, end) : fixed_range(start, item.width);
      start = r.next;
      if (!free && (item.kind == 'i' || item.kind == 'e')) {
        // A text may start right after a number (an ID in columns 1-10, a
        // name from column 11); a number may not.
        const bool number_next = f_ + 1 < fields_.size() && fields_[f_ + 1].line == format_line &&
                                 (fields_[f_ + 1].kind == 'i' || fields_[f_ + 1].kind == 'e');
        check_fixed_field(r, position, item.width, number_next ? fields_[f_ + 1].width : 0);
      }
      switch (item.kind) {
        case 'i': integer_field(r, field, position); break;
        case 'e': real_field(r, field, position); break;
        case 'a': text_field(r, item); break;
        default: list_field(r); break;
      }
      ++f_;
    }
    // A line holding more values than its format line has fields would lose
    // them: blanks and commas after the last field are fine (empty fields,
    // or a comma past column 80 that leaves a line in fixed columns), and so
    // is a free line ending in a text (a comma ends a free text even between
    // quotes, so the rest of a quoted text is no value).
    const std::string_view whole = line_view(s_.line);
    if (start > kLineLength || static_cast<std::size_t>(start - 1) >= whole.size()) return;
    const std::string_view rest = whole.substr(static_cast<std::size_t>(start - 1));
    if (fields_[f_ - 1].kind == 'a') {
      // A text that fills a whole line (a list of IDs, an expression, a file
      // name) would be cut at the end of its field.
      if (free || rest.find_first_not_of(" ,\t") == std::string_view::npos) return;
      out_.flush(code_);
      input_error_value(message_id_, record_number(), line_in_record(), position, kTextBeyondField, 1, start - 1);
      end_run_after_input_error();
    }
    if (rest.find_first_not_of(" ,\t") == std::string_view::npos) return;
    // A repeated line of IDs only (the members of a set) goes on with its
    // next repetition: a long list may stand on one line, free or in fixed
    // columns past the last field.
    std::size_t first = f_;
    while (first > 0 && fields_[first - 1].line == format_line) --first;
    const bool ids_only = std::all_of(fields_.begin() + static_cast<std::ptrdiff_t>(first),
                                      fields_.begin() + static_cast<std::ptrdiff_t>(f_),
                                      [](const RecordField& item) { return item.kind == 'i'; });
    // The repeated line of "*SET_FACE" is one face of four corners: a
    // fifth value is no corner of a next face but one too many.
    if (d_.repeat_line == format_line && ids_only && code_ != kCodeSetFace) {
      f_ = first;
      continue;
    }
    out_.flush(code_);
    input_error_value(message_id_, record_number(), line_in_record(), position + 1, kTooManyFields, 1,
                      static_cast<int>(f_ - first));
    end_run_after_input_error();
  }
}

// Fields from .. to - 1 (0-based) of a record that its lines did not reach.
void CommandParser::fill_defaults(std::size_t from, std::size_t to) {
  for (std::size_t k = from; k < to && k < fields_.size(); ++k) {
    const RecordField& item = fields_[k];
    const int field = static_cast<int>(k) + 1;
    if (item.kind == 'i' || item.kind == 'e') {
      // A required field on a line the record left out: named at that line
      // and its position there.
      int position = 1;
      for (std::size_t j = k; j > 0 && fields_[j - 1].line == item.line; --j) ++position;
      missing_value(item.line - l_ + line_in_record(), position, field);
    }
    switch (item.kind) {
      case 'i': {
        std::int32_t value = 0;
        if (field == d_.transform_field) value = s_.transform_block;
        if (field == d_.subtype_field) value = d_.subtype;
        if (code_ == kCodeFunction && field == 7) value = s_.unit_system;
        out_.ints.push_back(value);
        if (d_.keeps_function_refs == 1) out_.ifcn.push_back(0);
        break;
      }
      case 'e':
        out_.reals.push_back(field == d_.transform_field ? static_cast<double>(s_.transform_block) : 0.0);
        if (d_.keeps_function_refs == 1) out_.rfcn.push_back(0.0);
        break;
      case 'a': out_.chars.append(static_cast<std::size_t>(item.width), ' '); break;
      default: out_.ints.push_back(0); break;
    }
  }
}

// The record is complete: count it; a hexahedron read inside a mirroring
// block gets its node halves exchanged so that it keeps a positive volume.
void CommandParser::complete_record() {
  out_.flush(code_);
  keyword_record_counts[code_] += 1;
  if (code_ == kCodeHex && offsets_[kTransformIntsPerRecord - 1] == 1) {
    const SlotExtent extent = named_slot_extent("ip_ikey", "i", code_);
    if (extent.filled >= 8) swap_node_halves(pool_i + extent.first + extent.filled - 8);
  }
}

void CommandParser::end_command() {
  if (!any_data_ && code_ != kCodeTransform) {
    const std::int32_t pair[2] = {s_.position.file_number, s_.position.line_number};
    db_resize("ip_ipos", code_, pair, 2, "i");
    out_.flush(code_);
    // Named at the line that ended it, with the data lines it reads.
    reader_error(s_.position.file_number, s_.position.line_number,
                 std::string(trim_blanks(message_text(kNoDataLines))) + " " + expected_lines(fields_, d_.name_width),
                 message_id_);
  }
  if (d_.repeat_line > 0) {
    if (!record_started_) return;
    // Fields ahead of the repeating line that the record never reached read
    // as defaults, so that the record keeps its header before the separator.
    std::size_t repeat_first = fields_.size();
    for (std::size_t k = 0; k < fields_.size(); ++k) {
      if (fields_[k].line == d_.repeat_line) {
        repeat_first = k;
        break;
      }
    }
    if (f_ < repeat_first) fill_defaults(f_, repeat_first);
    out_.ints.push_back(kRecordSeparatorInt);
    out_.reals.push_back(kRecordSeparatorReal);
    out_.chars.push_back(kRecordSeparatorChar);
    if (d_.keeps_function_refs == 1) {
      out_.ifcn.push_back(kRecordSeparatorInt);
      out_.rfcn.push_back(kRecordSeparatorReal);
    }
    out_.flush(code_);
    keyword_record_counts[code_] += 1;
    return;
  }
  if (record_started_ && f_ > 0 && f_ < fields_.size()) check_required_line(fields_[f_].line);
  if ((record_started_ && f_ > 0) || code_ == kCodeTransform) {
    fill_defaults(f_, fields_.size());
    complete_record();
  }
}

// Records whose later lines may be left out read them as defaults, but for
// some commands a default line is never what was meant: the corners of a box
// (a box of zeros selects everything) and the wall flags of the SPH domain
// (zeros build no walls).
struct RequiredLine {
  int code;
  int subtype;
  int line;  // the last format line the record must have
  const char* holds;
};
constexpr RequiredLine kRequiredLines[] = {
    {54, 1, 2, "the corners x1, y1, z1, x2, y2, z2"},                      // *GEOMETRY_BOX
    {156, 0, 2, "the six boundary flags of the domain's faces"},  // *SPH_DOMAIN
};

void CommandParser::check_required_line(int missing_line) {
  for (const RequiredLine& r : kRequiredLines) {
    if (r.code != code_ || r.subtype != d_.subtype || missing_line > r.line) continue;
    out_.flush(code_);
    std::vector<RecordField> line_fields;
    for (const RecordField& f : fields_) {
      if (f.line == missing_line) line_fields.push_back({f.kind, 1, f.width});
    }
    std::string wanted = expected_lines(line_fields, 0);  // "line 1: ..."
    wanted.replace(0, std::string_view("line 1").size(), std::to_string(missing_line));
    wanted += " (" + std::string(r.holds) + ")";
    reader_error(s_.position.file_number, s_.position.line_number,
                 std::string(trim_blanks(message_text(kMissingLine))) + " " + wanted, message_id_);
  }
}

// A description without fields cannot file any value: its data lines are an
// input error, and a command without data lines stores nothing.
void CommandParser::no_fields() {
  if (fetch_data_line(true)) error(1, 1, kInvalidInputFormat);
}

void CommandParser::run() {
  write_record_shape();
  take_transformation();
  if (fields_.empty()) {
    no_fields();
    return;
  }
  for (;;) {
    f_ = 0;
    x_ = 0;
    l_ = fields_[0].line;
    name_.clear();
    record_started_ = false;
    mark_record_start();
    const Filled before = room_reserved_ ? Filled{} : filled();
    if (!fetch_data_line(true, code_ != kCodeTransform)) {
      end_command();
      return;
    }
    record_started_ = true;
    any_data_ = true;
    bool first_line = true;
    for (;;) {
      if (first_line) {
        if (d_.name_width > 0) {
          take_name_lines();
          std::string name = name_;
          name.resize(d_.name_width == 2 ? 160 : 80, ' ');
          out_.chars += name;
        }
        if (code_ == kCodeContact) check_contact_line();
        if (d_.leading_id == 1) take_leading_id();
        if (d_.name_width > 0 || d_.leading_id == 1) note_lines_before_data(code_, record_number(), x_);
        first_line = false;
      }
      const int format_line = fields_[f_].line;
      parse_line();
      if (f_ < fields_.size()) {
        l_ = fields_[f_].line;
        out_.flush(code_);
        if (!fetch_data_line(false)) {
          end_command();
          return;
        }
        continue;
      }
      if (d_.repeat_line > 0 && format_line == d_.repeat_line) {
        while (f_ > 0 && fields_[f_ - 1].line == format_line) --f_;
        l_ += 1;
        out_.flush(code_);
        if (!fetch_data_line(false, true)) {
          end_command();
          return;
        }
        continue;
      }
      complete_record();
      if (!room_reserved_) reserve_room(before);
      break;
    }
    if (code_ == kCodeTransform) {
      // A block has exactly one record.
      s_.position = next_stored_line(s_.line);
      return;
    }
  }
}

}  // namespace

std::vector<RecordField> decode_formats(const CommandDescription& description) {
  std::vector<RecordField> fields;
  const auto& block = description.formats;
  const int n = static_cast<int>(block.size());
  for (int p = 0; p < n; ++p) {
    const char kind = block[p];
    if (kind != 'i' && kind != 'e' && kind != 'a' && kind != 'L') continue;
    int repeat = 0, scale = 1;
    for (int q = p - 1; q >= 0 && is_digit(block[q]); --q, scale *= 10) repeat += (block[q] - '0') * scale;
    if (repeat == 0) repeat = 1;
    int width = 0;
    for (int q = p + 1; q < n && is_digit(block[q]); ++q) width = width * 10 + (block[q] - '0');
    if (width == 0) width = 1;
    const std::int32_t line = p / kFormatLineLength + 1;
    for (int k = 0; k < repeat && static_cast<int>(fields.size()) < kMaxRecordFields; ++k) {
      fields.push_back({kind, line, width});
    }
  }
  return fields;
}

void parse_data_lines(const CommandDescription& description, ParseState& state) {
  CommandParser parser(description, state);
  const PassInputErrors pass;
  try {
    parser.run();
  } catch (const InputErrorPassed&) {
    parser.drop_failed_record();
  }
}
