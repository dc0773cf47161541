// The reader's field rules come from the keyword texts that the keyword
// reference is written from: the reference marks exactly the fields the
// reader requires, with the same range, and the reader refuses every
// required field left blank.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "core/input/field_rules.h"
#include "core/input/messages.h"
#include "parser_test_support.h"
#include "tests/support/build_paths.h"

namespace {

// The cells of the field rows of the generated reference:
// {command, field number} -> {default cell, range cell}.
using ReferenceCells = std::map<std::pair<std::string, int>, std::pair<std::string, std::string>>;

std::vector<std::string> split_cells(const std::string& row) {
  std::vector<std::string> cells;
  std::string cell;
  for (std::size_t i = 1; i < row.size(); ++i) {
    if (row[i] == '\\' && i + 1 < row.size() && row[i + 1] == '|') {
      cell += '|';
      ++i;
    } else if (row[i] == '|') {
      const std::size_t a = cell.find_first_not_of(' '), b = cell.find_last_not_of(' ');
      cells.push_back(a == std::string::npos ? "" : cell.substr(a, b - a + 1));
      cell.clear();
    } else {
      cell += row[i];
    }
  }
  return cells;
}

ReferenceCells reference_cells() {
  ReferenceCells cells;
  const std::filesystem::path pages = std::filesystem::path(QUENTAR_SOURCE_DIR) / "docs" / "keywords";
  for (const auto& page : std::filesystem::directory_iterator(pages)) {
    std::ifstream in(page.path());
    std::string line, command;
    while (std::getline(in, line)) {
      if (line.rfind("## *", 0) == 0) {
        command = line.substr(4);
        continue;
      }
      // | line | field | no. | columns | name | kind | meaning | unit | default | range |
      if (command.empty() || line.rfind("| ", 0) != 0) continue;
      const std::vector<std::string> c = split_cells(line);
      if (c.size() != 10 || c[2].empty() || c[2][0] < '0' || c[2][0] > '9' ||
          c[2].find_first_not_of("0123456789-") != std::string::npos)
        continue;
      const std::size_t dash = c[2].find('-');
      const int first = std::stoi(c[2].substr(0, dash));
      const int last = dash == std::string::npos ? first : std::stoi(c[2].substr(dash + 1));
      for (int f = first; f <= last; ++f) cells[{command, f}] = {c[8], c[9]};
    }
  }
  return cells;
}

TEST(FieldRules, TheReferenceMarksExactlyTheFieldsTheReaderRequires) {
  const ReferenceCells cells = reference_cells();
  ASSERT_GT(cells.size(), 1000u);
  std::set<std::pair<std::string, int>> required;
  for (const FieldRule& rule : all_field_rules()) {
    const auto at = cells.find({rule.command, rule.field});
    ASSERT_NE(at, cells.end()) << rule.command << " field " << rule.field;
    EXPECT_EQ(at->second.first == "required", rule.required) << rule.command << " field " << rule.field;
    EXPECT_EQ(at->second.second, rule.range) << rule.command << " field " << rule.field;
    if (rule.required) required.insert({rule.command, rule.field});
  }
  // Every field the reference calls required has a rule.
  for (const auto& [key, value] : cells) {
    if (value.first == "required") EXPECT_EQ(required.count(key), 1u) << key.first << " field " << key.second;
  }
  EXPECT_GT(required.size(), 500u);
}

// The table row of a command word.
bool description_of(const std::string& command, CommandDescription& description) {
  for (int k = 0; k < keyword_table_size(); ++k) {
    const KeywordTableRow row = keyword_table_row(k);
    std::string name(row.word);
    if (!row.family.empty()) {
      name = std::string(row.family);
      if (!row.word.empty()) name += (name.back() == '_' ? "" : "_") + std::string(row.word);
    }
    if (name == command && row.obsolete_message == 0) {
      description = keyword_table_description(k);
      return true;
    }
  }
  return false;
}

// A number inside the rule's range, as a field of the kind is written.
std::string inside(const FieldRule* rule, char kind) {
  double v = 1.0;
  if (rule != nullptr && rule->checked) {
    if (rule->value_count > 0) {
      v = rule->values[0];
    } else if (rule->low > -1e300 && rule->high < 1e300) {
      v = rule->low_open || rule->high_open ? 0.5 * (rule->low + rule->high) : rule->low;
      if (kind == 'i' && rule->low_open) v = std::floor(rule->low) + 1.0;
    } else if (rule->low > -1e300) {
      v = rule->low_open ? rule->low + 1.0 : rule->low;
      if (kind == 'i' && rule->low_open) v = std::floor(rule->low) + 1.0;
    } else if (rule->high < 1e300) {
      v = rule->high_open ? rule->high - 1.0 : rule->high;
    }
  }
  std::ostringstream text;
  if (kind == 'i') {
    text << static_cast<long long>(v);
    return text.str();
  }
  text << v;
  std::string out = text.str();
  if (out.find_first_of(".e") == std::string::npos) out += ".0";
  return out;
}

// One record of the command in fixed columns, every field given (a number
// in its range, "x" for a text) but the blank one: its lines and the
// position of the blank field.
struct BlankRecord {
  std::vector<std::string> lines;
  int line = 0;      // line of the blank field within the record, from 1
  int position = 0;  // its position on that line
};

BlankRecord record_with_value(const CommandDescription& d, int blank_field, const std::string& written);

BlankRecord record_with_blank(const CommandDescription& d, int blank_field) {
  return record_with_value(d, blank_field, "");
}

// The same record with `written` in that field instead of a blank.
BlankRecord record_with_value(const CommandDescription& d, int blank_field, const std::string& written) {
  const std::vector<RecordField> fields = decode_formats(d);
  const std::vector<const FieldRule*> rules = command_field_rules(d.code, d.subtype, fields.size());
  BlankRecord record;
  if (d.leading_id == 1) record.lines.push_back("         5");
  int last_line = fields.empty() ? 0 : fields.back().line;
  if (d.repeat_line > 0) last_line = d.repeat_line;
  for (int line = 1; line <= last_line; ++line) {
    std::string text;
    int position = 0;
    bool only_blank = true;
    for (std::size_t k = 0; k < fields.size(); ++k) {
      const RecordField& f = fields[k];
      if (f.line != line) continue;
      ++position;
      std::string value = f.kind == 'i' || f.kind == 'e' ? inside(rules[k], f.kind) : f.kind == 'a' ? "x" : "1";
      if (static_cast<int>(k) + 1 == blank_field) {
        value = written;
        record.line = static_cast<int>(record.lines.size()) + 1;
        record.position = position;
      }
      if (!value.empty()) only_blank = false;
      const std::size_t width = static_cast<std::size_t>(f.width);
      if (value.size() > width) value.resize(width);
      text += f.kind == 'a' ? value + std::string(width - value.size(), ' ')
                            : std::string(width - value.size(), ' ') + value;
    }
    // A line of blanks where a record begins holds no value: a comma keeps
    // it a line of one empty field.
    if (only_blank) text = ",";
    record.lines.push_back(text);
  }
  return record;
}

// A deck of one command per case, each with its record, and the error
// records the cases expect ("L,F#text#").
struct CaseDeck {
  std::string text;
  int lines = 0;
  std::vector<std::string> expected;

  void add(const char* command, const BlankRecord& record, const std::string& message) {
    text += "*" + std::string(command) + "\n";
    ++lines;
    for (const std::string& line : record.lines) text += line + "\n";
    expected.push_back(std::to_string(lines + record.line) + "," + std::to_string(record.position) + "#" + message +
                       "#");
    lines += static_cast<int>(record.lines.size());
  }
};

// The records of the error file, as "L,F#text#" ("#E#COMMAND#deck.k#L,F#text#").
std::vector<std::string> error_records() {
  std::istringstream errors(input_test::error_file_text());
  std::vector<std::string> found;
  for (std::string record; std::getline(errors, record);) {
    const std::size_t at = record.find("#deck.k#");
    found.push_back(at == std::string::npos ? record : record.substr(at + 8));
  }
  return found;
}

// Set-up-only mode lists one error per command: a deck of one command per
// required field, with that field left blank, gives one "Missing value"
// record per command at the field's line and position.
TEST(FieldRules, EveryRequiredFieldLeftBlankIsAMissingValue) {
  parser_test::fresh_pass_state();
  set_message_switches(1, 1);
  CaseDeck deck;
  for (const FieldRule& rule : all_field_rules()) {
    if (!rule.required) continue;
    CommandDescription d;
    ASSERT_TRUE(description_of(rule.command, d)) << rule.command;
    const BlankRecord record = record_with_blank(d, rule.field);
    ASSERT_GT(record.line, 0) << rule.command << " field " << rule.field;
    deck.add(rule.command, record, "Missing value: " + std::string(rule.name));
  }
  parser_test::store_deck(deck.text);
  parse_keywords();
  EXPECT_GT(deck.expected.size(), 500u);
  EXPECT_EQ(error_records(), deck.expected);
  set_message_switches(0, 0);
}

// A number outside the rule's range, as the field is written: below its
// low bound, above its high one or next to its values; empty when every
// number of the field's kind lies in the range.
std::string outside(const FieldRule& rule, char kind) {
  double v = 0.0;
  if (rule.value_count > 0) {
    v = rule.values[0];
    for (int k = 0; k < rule.value_count; ++k) v = std::max(v, rule.values[k]);
    v += 1.0;
  } else if (rule.low > -1e300) {
    v = rule.low_open ? rule.low : rule.low - 1.0;
  } else if (rule.high < 1e300) {
    v = rule.high_open ? rule.high : rule.high + 1.0;
  } else {
    return "";
  }
  if (rule.default_known && v == rule.default_value) v += rule.value_count > 0 ? 1.0 : -1.0;
  if (kind == 'i') {
    if (v != std::floor(v)) return "";
    return std::to_string(static_cast<long long>(v));
  }
  std::ostringstream text;
  text << v;
  std::string out = text.str();
  if (out.find_first_of(".e") == std::string::npos) out += ".0";
  return out;
}

// Every number range of the texts is checked as the reader reads: a deck of
// one command per checked field, with a value outside its range, gives one
// "Value out of range" record per command at the field's line and position.
// Each kind of range is met: bounds open and closed, one side or two, a
// list of values.
TEST(FieldRules, EveryCheckedRangeRefusesAValueOutsideIt) {
  parser_test::fresh_pass_state();
  set_message_switches(1, 1);
  CaseDeck deck;
  for (const FieldRule& rule : all_field_rules()) {
    if (!rule.checked) continue;
    CommandDescription d;
    ASSERT_TRUE(description_of(rule.command, d)) << rule.command;
    const std::vector<RecordField> fields = decode_formats(d);
    const std::string value = outside(rule, fields[static_cast<std::size_t>(rule.field - 1)].kind);
    if (value.empty()) continue;
    const BlankRecord record = record_with_value(d, rule.field, value);
    ASSERT_GT(record.line, 0) << rule.command << " field " << rule.field;
    deck.add(rule.command, record, "Value out of range: " + std::string(rule.name) + " must be " + rule.range);
  }
  parser_test::store_deck(deck.text);
  parse_keywords();
  // The set-up reports them after its own checks; set-up-only mode lists all.
  report_range_errors();
  EXPECT_GT(deck.expected.size(), 500u);
  EXPECT_EQ(error_records(), deck.expected);
  set_message_switches(0, 0);
}

}  // namespace
