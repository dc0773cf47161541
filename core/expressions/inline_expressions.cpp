#include "core/expressions/inline_expressions.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "core/database/fixed_format.h"
#include "core/expressions/compiler.h"
#include "core/expressions/evaluator.h"
#include "core/expressions/expression_errors.h"
#include "core/input/parser_hooks.h"

namespace {

constexpr std::int32_t kScratchSlot = 1;

constexpr int kInvalidExpression = 49;  // " Invalid expression"

[[noreturn]] void invalid_field(const InputLine& line, std::int32_t start, std::int32_t end) {
  const std::int32_t column = std::clamp<std::int32_t>(start, 1, kLineLength);
  expression_caret_error(kInvalidExpression, line_view(line), column,
                         std::clamp<std::int32_t>(end, column, kLineLength));
}

}  // namespace

// The value of a data line is evaluated once: a division by zero or the
// logarithm of a value <= 0 there (which the evaluator gives 0 by rule, so
// that functions of time or place stay defined) would stand for a number the
// expression does not have. A field that names a function is evaluated later
// at its own arguments, so only its parse-time value is undefined.
bool has_undefined_result() {
  return evaluation_context().undefined_results > 0 && expression_reference() == 0;
}

namespace {


void compile_field(InputLine& line, std::int32_t start, std::int32_t end, std::int32_t transformation) {
  std::int32_t level = 0;
  std::int32_t needs[kExpressionNeeds];
  compile_expression(kScratchSlot, line, start, end, level, needs, 1, transformation, 0);
  // A value that depends on the point where it is evaluated has no single
  // value in a data line.
  if (level >= 3) invalid_field(line, start, end);
}

// The value as a data-line text: an integer when it is one (tested in single
// precision), else 0.ddd with an exponent.
std::string value_text(double v) {
  if (v == 0.0) return "0";
  if (std::fabs(v) < 2147483647.0) {
    const double m = std::floor(v);
    const double m_single = static_cast<double>(static_cast<float>(m));
    if (std::fabs(m_single - v) < 1e-8 * std::fabs(v)) return std::to_string(static_cast<std::int64_t>(m));
  }
  std::string field;
  put_e(field, v, 10, 3);
  return std::string(trim_blanks(field));
}

}  // namespace

void eval_inline_expression(InputLine& line, std::int32_t start, std::int32_t end, double* result,
                            std::int32_t transformation) {
  compile_field(line, start, end, transformation);
  const std::int32_t count = function_evaluator(kScratchSlot, 0, 0, result, nullptr, 0);
  // Infinity or NaN is refused as it is when typed in ("1e309", "nan").
  for (std::int32_t i = 0; i < count; ++i) {
    if (!std::isfinite(result[i])) invalid_field(line, start, end);
  }
  if (has_undefined_result()) invalid_field(line, start, end);
}

std::int32_t eval_inline_selection(InputLine& line, std::int32_t start, std::int32_t end, std::int32_t* result,
                                   std::int32_t capacity, std::int32_t transformation) {
  compile_field(line, start, end, transformation);
  const std::int32_t count = function_evaluator(kScratchSlot, 1, 0, nullptr, result, capacity);
  for (std::int32_t i = 0; i < count; ++i) {
    if (beyond_integer_range(result[i])) invalid_field(line, start, end);
  }
  if (has_undefined_result()) invalid_field(line, start, end);
  return count;
}

void expand_bracket_expressions(InputLine& text) {
  if (bracket_expansion_enabled == 0) return;
  const std::int32_t n = static_cast<std::int32_t>(trim_right(line_view(text)).size());
  struct Found {
    std::int32_t start, end;
    double value;
  };
  Found found[kLineLength];
  std::int32_t count = 0;
  for (std::int32_t j = 1; j <= n; ++j) {
    if (text[j - 1] != '[') continue;
    text[j - 1] = ' ';
    std::int32_t depth = 1;
    for (std::int32_t b = j + 1; b <= n; ++b) {
      char& c = text[b - 1];
      if (c == '[') {
        c = ' ';
        ++depth;
      } else if (c == ']') {
        c = ' ';
        --depth;
      }
      if (depth == 0) {
        std::int32_t level = 0;
        std::int32_t needs[kExpressionNeeds];
        compile_expression_plain(kScratchSlot, text, j, b, level, needs, 1, 0);
        double result[kSlotPositions] = {};
        function_evaluator(kScratchSlot, 0, 0, result, nullptr, 0);
        if (!std::isfinite(result[0]) || has_undefined_result()) invalid_field(text, j, b);
        found[count++] = {j, b, result[0]};
        break;
      }
    }
  }
  if (count == 0) return;

  auto segment = [&text](std::int32_t from, std::int32_t to) {
    if (to < from) return std::string();
    return std::string(trim_blanks(std::string_view(text.data() + from - 1, static_cast<std::size_t>(to - from + 1))));
  };
  std::string built = segment(1, found[0].start - 1);
  for (std::int32_t k = 0; k < count; ++k) {
    const std::int32_t next_start = k + 1 < count ? found[k + 1].start : n + 1;
    built = std::string(trim_right(built));
    built += ' ';
    built += value_text(found[k].value);
    built += ' ';
    built += segment(found[k].end + 1, next_start - 1);
  }
  text = make_input_line(trim_blanks(built));
}

void squeeze_blanks(InputLine& line, std::int32_t pos) {
  if (pos < 1 || pos > kLineLength) return;
  std::int32_t to = pos;
  for (std::int32_t c = pos; c <= kLineLength; ++c) {
    if (line[c - 1] != ' ') line[to++ - 1] = line[c - 1];
  }
  for (; to <= kLineLength; ++to) line[to - 1] = ' ';
}
