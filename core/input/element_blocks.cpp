// Solid element blocks: one generated block command per run of elements of
// one shape, one comma-separated line per element.
#include "core/input/element_blocks.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/database/fixed_format.h"
#include "core/input/field_rules.h"
#include "core/input/keyword_store.h"
#include "core/input/message_catalogue.h"
#include "core/input/messages.h"
#include "core/input/reader.h"
#include "core/input/reader_state.h"

namespace {

constexpr int kCanNotReadInput = 212;  // " Can not read input"
constexpr int kTooManyFields = 259;    // " Too many fields on the data line; fields it takes:"
constexpr int kFieldWidth = 8;
constexpr int kSolidCode = 3;  // the keyword code of the stored element lines

[[noreturn]] void unreadable_line() {
  input_error(kElementSolidCommand, 1, current_file_number(), current_line_number(), kCanNotReadInput, 1);
  end_run_after_input_error();  // not reached: severity 1 ends the run
}

// A line with more values than the fields it takes: the values past the last
// field would be lost. Named at the first field too many.
[[noreturn]] void too_many_fields(int count) {
  set_reader_field(count + 1);
  input_error_text_value(kElementSolidCommand, 1, current_file_number(), current_line_number(), kTooManyFields, 1,
                         "(" + std::to_string(count) + ")");
  end_run_after_input_error();  // not reached: severity 1 ends the run
}

// An error of a field of the line being read, named at its line and field.
[[noreturn]] void field_error(int field, const std::string& text) {
  set_reader_field(field);
  input_error_text(kElementSolidCommand, 1, current_file_number(), current_line_number(), text);
  end_run_after_input_error();  // not reached: the error ends the run
}

// A field of 8 columns holding blanks between two values.
[[noreturn]] void several_values(int field) {
  field_error(field, "Several values in one field of width 8; separate them with commas");
}

// A value whose last column touches the first column of the next field.
[[noreturn]] void value_runs_on(int field) {
  field_error(field, "The value of field " + std::to_string(field) + " runs on into field " +
                         std::to_string(field + 1) + " (column " + std::to_string(field * kFieldWidth + 1) +
                         ") without a blank between them; separate the values with commas");
}

// A required field left blank, by the name its row in the keyword texts
// gives (fields of the element line: 1 ID, 2 part, 3 to 10 nodes).
[[noreturn]] void missing_value(int element_field, int field) {
  const std::vector<const FieldRule*> rules = command_field_rules(kSolidCode, 0, 10);
  const FieldRule* rule = rules[static_cast<std::size_t>(element_field - 1)];
  field_error(field, "Missing value: " + std::string(rule != nullptr ? rule->name : "nodes"));
}

// The fields of a line that must be given: the ID and the part on an element
// line, and the nodes of a line that holds any: four (a tetrahedron), six (a
// prism) or eight, all before the last one given. `given` has an entry per
// field of the line; `first_node` is the field of the first node (3 on an
// element line, 1 on a line of nodes alone).
void check_required(const bool* given, int count, int first_node) {
  for (int f = 1; f < first_node; ++f)
    if (!given[f - 1]) missing_value(f, f);
  int last = 0;
  for (int f = first_node; f <= count; ++f)
    if (given[f - 1]) last = f;
  if (last == 0) return;
  const int nodes = last - first_node + 1;
  const int needed = nodes <= 4 ? 4 : nodes + nodes % 2;
  for (int f = first_node; f < first_node + needed && f <= count; ++f)
    if (!given[f - 1]) missing_value(f - first_node + 3, f);
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Position of the first character at or after `from` that is neither a blank
// nor one of `also` (npos: none). A plain scan: the search of a set of
// characters looks each character up in the set.
std::size_t first_not_blank(std::string_view text, std::size_t from = 0, char also = ' ') {
  for (; from < text.size(); ++from) {
    if (!is_blank(text[from]) && text[from] != also) return from;
  }
  return std::string_view::npos;
}

// Position of the last character that is not a blank (npos: none).
std::size_t last_not_blank(std::string_view text) {
  for (std::size_t i = text.size(); i > 0; --i) {
    if (!is_blank(text[i - 1])) return i - 1;
  }
  return std::string_view::npos;
}

// An optional sign and digits, within the range of a 32-bit integer. The
// digits are summed as they are checked; a value past the range is refused
// at once (it would be refused after the remaining digits too).
bool parse_integer(std::string_view text, std::int32_t& value) {
  if (text.empty()) return false;
  const bool negative = text[0] == '-';
  std::size_t i = (text[0] == '+' || negative) ? 1 : 0;
  if (i == text.size()) return false;
  constexpr std::int64_t kLimit = std::int64_t{INT32_MAX} + 1;
  std::int64_t v = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
    if (v > kLimit) return false;
  }
  if (negative) v = -v;
  if (v < INT32_MIN || v > INT32_MAX) return false;
  value = static_cast<std::int32_t>(v);
  return true;
}

// `count` integer fields of 8 columns; blank fields are 0 (`given` false).
bool read_fixed(const InputLine& line, int count, std::int32_t* values, bool* given) {
  const std::string_view text = line_view(line);
  for (int k = 0; k < count; ++k) {
    given[k] = false;
    values[k] = 0;
    if (static_cast<std::size_t>(k) * kFieldWidth >= text.size()) continue;
    std::string_view field = text.substr(static_cast<std::size_t>(k) * kFieldWidth, kFieldWidth);
    const std::size_t first = first_not_blank(field);
    if (first == std::string_view::npos) continue;
    given[k] = true;
    const std::size_t last = last_not_blank(field);
    const std::string_view value = field.substr(first, last - first + 1);
    if (std::find_if(value.begin(), value.end(), is_blank) != value.end()) several_values(k + 1);
    const std::size_t next = static_cast<std::size_t>(k + 1) * kFieldWidth;
    // Digits on both sides of the border are one number cut in two; a sign
    // after a digit begins the next value.
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (last + 1 == field.size() && next < text.size() && digit(field[last]) && digit(text[next])) {
      value_runs_on(k + 1);
    }
    if (!parse_integer(value, values[k])) return false;
  }
  // Values past the last field would be lost.
  const std::size_t end = static_cast<std::size_t>(count) * kFieldWidth;
  if (end < text.size() && first_not_blank(text, end, ',') != std::string_view::npos) too_many_fields(count);
  return true;
}

// Up to `count` integers in free form: separated by commas or blanks, an
// empty value between two commas leaves its entry 0 (`given` false).
bool read_free(const InputLine& line, int count, std::int32_t* values, bool* given) {
  // The trailing blanks of the line hold no value: they are left out.
  const std::string_view text = line_view(line).substr(0, static_cast<std::size_t>(text_end(line)));
  std::size_t i = 0;
  int k = 0;
  for (int j = 0; j < count; ++j) given[j] = false;
  while (k < count) {
    while (i < text.size() && is_blank(text[i])) ++i;
    if (i >= text.size()) break;
    if (text[i] == ',') {
      values[k++] = 0;
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (i < text.size() && !is_blank(text[i]) && text[i] != ',') ++i;
    given[k] = true;
    if (!parse_integer(text.substr(start, i - start), values[k++])) return false;
    while (i < text.size() && is_blank(text[i])) ++i;
    if (i < text.size() && text[i] == ',') ++i;
  }
  if (i < text.size() && first_not_blank(text, i, ',') != std::string_view::npos) too_many_fields(count);
  for (; k < count; ++k) values[k] = 0;
  return true;
}

// The integers of a line, with its required fields checked (see
// check_required).
bool read_integers(const InputLine& line, int kind, int count, std::int32_t* values, int first_node) {
  bool given[10] = {};
  const bool read = kind == 1 ? read_fixed(line, count, values, given) : read_free(line, count, values, given);
  if (read) check_required(given, count, first_node);
  return read;
}

// The value right-aligned in `width` columns (wider when it does not fit),
// written into the blank line `out` from column `at` (0-based); returns the
// column after it. Ten values of at most eleven characters and their commas
// fit in a line.
std::size_t put_value(InputLine& out, std::size_t at, std::int32_t value, std::size_t width) {
  char digits[16];
  const std::size_t size = static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, value).ptr - digits);
  if (size < width) at += width - size;
  std::copy_n(digits, size, out.data() + at);
  return at + size;
}

}  // namespace

void convert_element_line(const InputLine& line) {
  ReaderState& s = reader_state;
  const int kind = line_format_kind(line);
  if (kind == -1) {
    reader_store(make_input_line("*ELEMENT_SOLID"), 0);
    std::int32_t extra = 0;
    for (int c = kRecordLength; c < kLineLength; ++c) {
      if (!is_blank(line[c])) extra = 1;
    }
    reader_store(line, extra);
    s.element_shape = kShapeNone;
    return;
  }
  // A blank line holds no element.
  if (blank_text(line_view(line))) return;

  std::int32_t values[10] = {};
  if (!read_integers(line, kind, 10, values, 3)) unreadable_line();
  std::int32_t* n = values + 1;  // n[1] .. n[8]: the nodes
  if (n[1] == 0 && n[2] == 0 && n[3] == 0 && n[4] == 0) {
    InputLine nodes;
    const ReadResult read = read_input_line(nodes);
    if (read.end_of_file) unreadable_line();
    if (read.overlong) {
      line_too_long(current_file_number(), current_line_number(), kLineLength);
    }
    if (!read_integers(nodes, line_format_kind(nodes), 8, n + 1, 1)) unreadable_line();
  }

  // A prism given by its two triangles (six nodes: triangle 1 2 3, then the
  // nodes 4 5 6 opposite them; or eight in the wedge form 1 2 3 3 4 5 6 6)
  // takes the prism's corner order: the side face 2 1 4 5, then node 3
  // beside nodes 2 and 1 and node 6 beside nodes 4 and 5, collapsed as
  // 2 1 4 5 3 3 6 6.
  const bool six_nodes = n[5] != 0 && n[7] == 0;
  const bool wedge = n[3] == n[4] && n[7] == n[8] && n[4] != n[8] && n[5] != n[6] && n[6] != n[7] && n[5] != n[7];
  if (n[5] == 0) {
    n[5] = n[6] = n[7] = n[8] = n[4];
  } else if (six_nodes || wedge) {
    const std::int32_t t[7] = {0, n[1], n[2], n[3], six_nodes ? n[4] : n[5], six_nodes ? n[5] : n[6],
                               six_nodes ? n[6] : n[7]};
    const std::int32_t order[9] = {0, t[2], t[1], t[4], t[5], t[3], t[3], t[6], t[6]};
    for (int k = 1; k <= 8; ++k) n[k] = order[k];
  }
  int shape = kShapeHexahedron;
  if (n[4] == n[8]) {
    shape = kShapeTetrahedron;
  } else if (n[5] == n[6] && n[7] == n[8]) {
    shape = kShapePrism;
  }

  if (shape != s.element_shape) {
    const char* command = shape == kShapeTetrahedron ? "*ELEMENT_LTET"
                          : shape == kShapePrism     ? "*ELEMENT_LPRISM"
                                                     : "*ELEMENT_LHEX";
    reader_store(make_input_line(command), 0);
    s.element_shape = shape;
  }

  std::int32_t fields[10] = {values[0], n[0], n[1], n[2], n[3], n[4]};
  std::size_t field_count = 6;
  std::size_t width = 9;
  if (shape == kShapeTetrahedron) {
    width = 8;
  } else if (shape == kShapePrism) {
    fields[field_count++] = n[5];
    fields[field_count++] = n[7];
  } else {
    for (int k = 5; k <= 8; ++k) fields[field_count++] = n[k];
  }
  InputLine text;
  text.fill(' ');
  std::size_t size = 0;
  for (std::size_t k = 0; k < field_count; ++k) {
    const bool last = k + 1 == field_count;
    size = put_value(text, size, fields[k], last ? 9 : width);
    if (!last) text[size++] = ',';
  }
  const std::int32_t extra = shape == kShapeHexahedron || size > static_cast<std::size_t>(kRecordLength) ? 1 : 0;
  reader_store(text, extra);
}
