// Words of a data line read outside the field parser: the leading ID of a
// record, a word from a list of names, an integer in parentheses, where a
// number runs on into the next field, and the node order of a record.
#include "core/input/parser.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "core/database/fixed_format.h"
#include "core/input/input_line.h"
#include "core/input/parser_hooks.h"

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Whether a number whose field ends with `last` goes on in the next field,
// which begins with `first`: digits or a point on both sides, or an exponent
// cut after its letter or its sign. A sign after a digit starts a new value
// (full-width fields such as "0.6E-01-0.2E-16"), and so does any character
// after a blank.
bool number_runs_on(char last, char first) {
  const auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
  const bool digit_first = is_digit(first) || first == '.';
  if (is_digit(last) || last == '.') return digit_first;
  if (last == 'e' || last == 'E') return digit_first || first == '+' || first == '-';
  if (last == '+' || last == '-') return digit_first;
  return false;
}

std::int32_t read_leading_id(const InputLine& line, std::int32_t transform_block) {
  const std::string_view text = line_view(line);
  const std::size_t i = text.find_first_not_of(' ');
  if (i == std::string_view::npos) return 0;
  if (text[i] == '[' || text[i] == '%') {
    const std::size_t close = text.find(']', i);
    for (std::size_t c = i + 1; c < text.size(); ++c) {
      if (text[c] != ',') continue;
      // A comma makes the line data, unless it stands inside the brackets of
      // an ID written as "[...]".
      if (!(text[i] == '[' && close != std::string_view::npos && c < close)) return 0;
    }
    // The expression ends at the last "]"; a parameter reference without one
    // at the last non-blank column.
    const std::size_t last_bracket = text.rfind(']');
    const std::size_t end = last_bracket != std::string_view::npos && last_bracket > i
                                ? last_bracket
                                : text.find_last_not_of(' ');
    InlineEvaluation result;
    eval_inline_expression(line, static_cast<int>(i) + 1, static_cast<int>(end) + 1, true, transform_block,
                           result);
    return result.integer;
  }
  std::size_t run_end = i + 1;  // one past the run of digits after column i
  while (run_end < text.size() && is_digit(text[run_end])) ++run_end;
  if (run_end >= text.size()) {
    std::int32_t id = 0;
    return read_list_int(text.substr(i), id) ? id : 0;
  }
  const char after = text[run_end];
  if (after != ',' && after != ' ') return 0;
  if (run_end + 1 < text.size() && !trim_blanks(text.substr(run_end + 1)).empty()) return 0;
  const std::size_t length = after == ',' ? run_end - i : std::min<std::size_t>(10, text.size() - i);
  std::int32_t id = 0;
  if (!read_list_int(text.substr(i, length), id)) return 0;
  return id;
}

void swap_node_halves(std::int32_t* nodes) {
  for (int k = 0; k < 4; ++k) std::swap(nodes[k], nodes[k + 4]);
}

void swap_node_halves(std::int32_t* nodes, int count) {
  if (count == 8) swap_node_halves(nodes);
}

int find_word_in_list(std::string_view text, int max_length, std::string_view list, int item_length,
                      int item_count) {
  const int length = max_length >= 10 ? max_length : static_cast<int>(trim_right(text).size());
  std::string word(text.substr(0, std::min<std::size_t>(text.size(), std::min(10, std::max(length, 0)))));
  for (const char stop : {' ', ',', '('}) word = word.substr(0, word.find(stop));
  if (item_length <= 0) return 0;
  for (int k = 0; k < item_count; ++k) {
    const std::size_t at = static_cast<std::size_t>(k) * item_length;
    if (at >= list.size()) break;
    const std::string_view item = trim_right(list.substr(at, item_length));
    if (item == word) return k + 1;
  }
  return 0;
}

std::int32_t read_parenthesized_integer(std::string_view text) {
  const std::size_t open = text.find('(');
  const std::size_t close = text.find(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return 0;
  std::int32_t value = 0;
  return read_list_int(text.substr(open + 1, close - open - 1), value) ? value : 0;
}
