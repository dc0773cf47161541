// The replaceable expression calls of the data-line parser and their small
// default evaluator.
#include "core/input/parser_hooks.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <string>
#include <vector>

#include "core/database/fixed_format.h"
#include "core/input/expression_hooks.h"
#include "core/input/messages.h"
#include "core/input/repeats.h"

// Evaluates the arithmetic written inside data lines and sends the parser's expression calls
// through a table of replaceable functions. The wrappers at the end preset outputs where needed
// and then call the table entry, which is a default until another one is installed. The default
// line, list and expansion functions cut their text into items and give each to a
// recursive-descent evaluator that works straight from the characters without building a tree.
// Text the evaluator rejects ends the run there, while default_expression_value, which bypasses
// the table, just returns false. Parameter values and repeat counters are read at the moment of
// evaluation, so the same text can give different results later.
std::int32_t bracket_expansion_enabled = 0;

namespace {

constexpr int kInvalidExpression = 49;  // " Invalid expression"

// Reports an invalid expression under the caller's message context.
[[noreturn]] void invalid_expression() {
  input_error(-1, -1, -1, -1, kInvalidExpression, 1);
  end_run_after_input_error();  // not reached: severity 1 ends the run
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_name_char(char c) { return is_letter(c) || is_digit(c) || c == '_'; }

// Recursive-descent evaluation of one expression without commas. Every
// routine returns false when the text is not an expression it knows.
class Evaluator {
 public:
  // Keeps a view and not a copy, so the text must outlive the evaluator. The position only moves
  // forward, so one object evaluates one text once.
  explicit Evaluator(std::string_view text) : text_(text) {}

  bool evaluate(double& value) {
    if (!sum(value)) return false;
    skip_blanks();
    // Leftover text makes the whole expression invalid: "1 2" stops after the 1 with the position
    // short of the end.
    return pos_ == text_.size();
  }

 private:
  void skip_blanks() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
  }
  // Skips blanks even when the answer is false. A caller that gets true can therefore use
  // text_[pos_] directly as the matched character.
  bool peek(char c) {
    skip_blanks();
    return pos_ < text_.size() && text_[pos_] == c;
  }

  // Loops instead of recursing on the right side, which groups from the left: 10-3-2 is (10-3)-2 =
  // 5. On failure the value may hold a partial result, so callers must test the return first.
  bool sum(double& value) {
    if (!product(value)) return false;
    for (;;) {
      if (peek('+') || peek('-')) {
        const char op = text_[pos_++];
        double right = 0.0;
        if (!product(right)) return false;
        value = op == '+' ? value + right : value - right;
      } else {
        return true;
      }
    }
  }

  bool product(double& value) {
    if (!unary(value)) return false;
    for (;;) {
      if (peek('*') || peek('/')) {
        const char op = text_[pos_++];
        double right = 0.0;
        // The right operand is read as a unary, so a sign may follow the operator: 6*-2 gives -12.
        if (!unary(right)) return false;
        // A zero divisor counts as an invalid expression, so no infinity or NaN arises from it.
        if (op == '/' && right == 0.0) return false;
        value = op == '*' ? value * right : value / right;
      } else {
        return true;
      }
    }
  }

  // A sign binds less tightly than a power: -2^2 is -4.
  bool power(double& value) {
    if (!primary(value)) return false;
    if (peek('^')) {
      ++pos_;
      double exponent = 0.0;
      // Reading the exponent through unary allows 2^-1 = 0.5 and groups powers from the right:
      // 2^3^2 is 2^9 = 512.
      if (!unary(exponent)) return false;
      value = std::pow(value, exponent);
      // Checked here as well as on the final result, because an infinite power used as a divisor
      // would otherwise vanish into a finite zero, as in 1/10^400.
      if (!std::isfinite(value)) return false;
    }
    return true;
  }

  bool unary(double& value) {
    if (peek('-') || peek('+')) {
      const char sign = text_[pos_++];
      if (!unary(value)) return false;
      if (sign == '-') value = -value;
      return true;
    }
    return power(value);
  }

  bool primary(double& value) {
    skip_blanks();
    if (pos_ >= text_.size()) return false;
    const char c = text_[pos_];
    // Square brackets group just like parentheses, but each must be closed by its own kind:
    // "(1+2]" is rejected.
    if (c == '(' || c == '[') {
      const char close = c == '(' ? ')' : ']';
      ++pos_;
      if (!sum(value)) return false;
      if (!peek(close)) return false;
      ++pos_;
      return true;
    }
    if (c == '%') {
      ++pos_;
      const std::size_t start = pos_;
      while (pos_ < text_.size() && is_name_char(text_[pos_])) ++pos_;
      if (pos_ == start) return false;
      // The name is passed without its percent sign. A failed lookup fails the whole expression
      // instead of counting as zero.
      return lookup_parameter(text_.substr(start, pos_ - start), value);
    }
    if (is_letter(c)) {
      const std::size_t start = pos_;
      while (pos_ < text_.size() && is_name_char(text_[pos_])) ++pos_;
      const std::string_view name = text_.substr(start, pos_ - start);
      // The repeat-cycle counters r1 to r6.
      if (name.size() == 2 && (name[0] == 'r' || name[0] == 'R') && name[1] >= '1' &&
          name[1] <= '0' + kMaxRepeatNesting) {
        // The digit is used directly as the index, so r2 reads element 2 and element 0 is not
        // reached from here.
        value = repeat_cycle_counters[name[1] - '0'];
        return true;
      }
      // Any other bare word is rejected, so these defaults know no functions such as sin.
      return false;
    }
    return number(value);
  }

  // Collects digits and points without checking their arrangement; parse_real_token decides
  // whether the token is a number. Signs in front are handled by unary.
  bool number(double& value) {
    const std::size_t start = pos_;
    while (pos_ < text_.size() && (is_digit(text_[pos_]) || text_[pos_] == '.')) ++pos_;
    if (pos_ == start) return false;
    if (pos_ < text_.size() && std::string_view("EeDd").find(text_[pos_]) != std::string_view::npos) {
      std::size_t p = pos_ + 1;
      if (p < text_.size() && (text_[p] == '+' || text_[p] == '-')) ++p;
      // The exponent is taken only when a digit follows the letter and optional sign. For "2e+"
      // the position stays at the "e", and evaluation then fails on the leftover text.
      if (p < text_.size() && is_digit(text_[p])) {
        while (p < text_.size() && is_digit(text_[p])) ++p;
        pos_ = p;
      }
    }
    return parse_real_token(text_.substr(start, pos_ - start), value);
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

// The text without one pair of brackets that encloses all of it.
std::string_view strip_enclosing_brackets(std::string_view text) {
  text = trim_blanks(text);
  if (text.size() < 2 || text.front() != '[' || text.back() != ']') return text;
  int depth = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '[') ++depth;
    // The first bracket closes before the end, so the outer pair does not belong together:
    // "[1]+[2]" comes back unchanged, while "[1+2]" becomes "1+2".
    if (text[i] == ']' && --depth == 0 && i + 1 < text.size()) return text;
  }
  return trim_blanks(text.substr(1, text.size() - 2));
}

// The items of a text separated by commas outside brackets.
std::vector<std::string_view> split_items(std::string_view text) {
  std::vector<std::string_view> items;
  int depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    // A comma is imagined just past the end so that the last item is closed by the same branch. An
    // empty text therefore yields one empty item, which the evaluator rejects.
    const char c = i < text.size() ? text[i] : ',';
    if (c == '[' || c == '(') ++depth;
    if (c == ']' || c == ')') --depth;
    if (c == ',' && depth <= 0) {
      items.push_back(trim_blanks(text.substr(start, i - start)));
      start = i + 1;
    }
  }
  return items;
}

// The values of a comma-separated expression text; reports an invalid
// expression for anything the default evaluator does not know.
std::vector<double> evaluate_items(std::string_view text) {
  std::vector<double> values;
  // The enclosing brackets must go before splitting: in "[1,2]" the comma sits at depth 1 and
  // would not separate anything, while "1,2" gives two items.
  for (const std::string_view item : split_items(strip_enclosing_brackets(text))) {
    double value = 0.0;
    if (!default_expression_value(item, value)) invalid_expression();
    values.push_back(value);
  }
  return values;
}

std::int32_t rounded(double value) {
  // Written as a negated less-than so that NaN, for which every comparison is false, is refused
  // along with values too large for 32 bits.
  if (!(std::fabs(value) < 2.147483647e9)) invalid_expression();
  // Rounds to the nearest integer with halves away from zero: 2.5 gives 3 and -2.5 gives -3.
  return static_cast<std::int32_t>(std::lround(value));
}

void default_eval_inline(const InputLine& line, int first, int last, bool integer_result, std::int32_t,
                         InlineEvaluation& result) {
  first = std::max(first, 1);
  last = std::min(last, kLineLength);
  if (last < first) invalid_expression();
  // Columns are 1-based and inclusive: first 3 and last 5 become offset 2 and length 3. The
  // clamping above keeps the range within the line.
  const std::string_view text = line_view(line).substr(first - 1, last - first + 1);
  const std::vector<double> values = evaluate_items(text);
  result = InlineEvaluation{};
  result.value_count = static_cast<std::int32_t>(values.size());
  result.value_terms = result.value_count;
  result.value = values.empty() ? 0.0 : values.front();
  if (integer_result) result.integer = values.empty() ? 0 : rounded(values.front());
}

void default_evaluate_list(std::string_view text, std::int32_t, std::int32_t* values, int capacity) {
  const std::vector<double> items = evaluate_items(text);
  // Values beyond the capacity are dropped, though they have already been evaluated, so an invalid
  // one still ends the run.
  const int n = std::min<int>(capacity, static_cast<int>(items.size()));
  for (int k = 0; k < n; ++k) values[k] = rounded(items[k]);
}

void default_capture(std::string_view, std::int32_t, double captured[kCapturedFunctionValues]) {
  std::fill(captured, captured + kCapturedFunctionValues, 0.0);
}

// Text of a value inside an expanded text: an integer when the value is one
// (to single precision), else the exponent form 0.ddd E+xx.
std::string value_text(double v) {
  std::string out;
  // Zero needs its own exit because the relative tolerance below would be 0 and the strict
  // comparison could never hold.
  if (v == 0.0) return "0";
  const double m = std::floor(v);
  if (std::fabs(m) < 2.147483647e9) {
    const auto whole = static_cast<std::int32_t>(m);
    // The integer goes through float, so one that single precision cannot hold takes the exponent
    // form: 16777217 becomes 16777216, off by 1 where the tolerance is about 0.17.
    if (std::fabs(static_cast<double>(static_cast<float>(whole)) - v) < 1e-8 * std::fabs(v)) {
      put_i(out, whole, 10);
      return std::string(trim_blanks(out));
    }
  }
  put_e(out, v, 10, 3);
  return std::string(trim_blanks(out));
}

std::string default_expand(std::string_view input) {
  std::string text(trim_right(input.substr(0, std::min<std::size_t>(input.size(), kLineLength))));
  struct Found {
    std::size_t start, end;
    double value;
  };
  std::vector<Found> found;
  const std::size_t n = text.size();
  for (std::size_t j = 0; j < n; ++j) {
    if (text[j] != '[') continue;
    // Brackets are overwritten by blanks and not removed, so the text keeps its length and the
    // recorded offsets stay valid.
    text[j] = ' ';
    int depth = 1;
    for (std::size_t b = j + 1; b < n; ++b) {
      if (text[b] == '[') {
        text[b] = ' ';
        ++depth;
      } else if (text[b] == ']') {
        text[b] = ' ';
        if (--depth == 0) {
          double value = 0.0;
          if (!default_expression_value(std::string_view(text).substr(j + 1, b - j - 1), value)) {
            invalid_expression();
          }
          found.push_back({j, b, value});
          // Resumes after the closing bracket, so the recorded ranges are in order and never
          // overlap.
          j = b;
          break;
        }
      }
    }
  }
  if (found.empty()) return text;
  const auto piece = [&](std::size_t from, std::size_t to) {
    if (to <= from) return std::string();
    return std::string(trim_blanks(std::string_view(text).substr(from, to - from)));
  };
  std::string out = piece(0, found.front().start);
  for (std::size_t k = 0; k < found.size(); ++k) {
    const std::size_t next = k + 1 < found.size() ? found[k + 1].start : n;
    // Sets each value off with single blanks so that it cannot merge with its neighbours:
    // "A[1+2],[7]" becomes "A 3 , 7".
    out = std::string(trim_right(out)) + " " + value_text(found[k].value) + " " + piece(found[k].end + 1, next);
  }
  out = std::string(trim_blanks(out));
  if (out.size() > static_cast<std::size_t>(kLineLength)) out.resize(kLineLength);
  return out;
}

// Accepts the name with or without percent sign and ends it at the first blank. An unknown name
// gives 0.0 here, whereas inside an expression it is an error.
double default_parameter_value(std::string_view name) {
  const std::size_t start = name.find_first_not_of("% ");
  if (start == std::string_view::npos) return 0.0;
  name = name.substr(start);
  name = name.substr(0, name.find(' '));
  double value = 0.0;
  return lookup_parameter(name, value) ? value : 0.0;
}

// The reader's parameter table keeps its entries; a definition met again in
// the keyword pass finds its entry by name and scope.
void default_set_parameter_count(std::int32_t) {}

double default_clock_seconds() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // Whole seconds of a day stay below 2^24, so the passage through float loses nothing.
  const float seconds = static_cast<float>(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec);
  return static_cast<double>(seconds);
}

ParserHooks default_hooks() {
  ParserHooks hooks;
  hooks.eval_inline_expression = default_eval_inline;
  hooks.evaluate_list = default_evaluate_list;
  hooks.capture_function_parameters = default_capture;
  hooks.expand_bracket_expressions = default_expand;
  hooks.parameter_value = default_parameter_value;
  hooks.set_parameter_count = default_set_parameter_count;
  hooks.clock_seconds = default_clock_seconds;
  return hooks;
}

// Each slot is filled from the start and null entries are never installed, which is why the
// wrappers call through without a null test.
ParserHooks active = default_hooks();

}  // namespace

// Also refuses a result that overflowed, such as 1e308*10. The value is meaningful only when true
// is returned.
bool default_expression_value(std::string_view text, double& value) {
  text = trim_blanks(text);
  if (text.empty()) return false;
  Evaluator evaluator(text);
  return evaluator.evaluate(value) && std::isfinite(value);
}

// Replaces just the entries that are given; a null one keeps whatever is active, which may come
// from an earlier install and not be the default.
void install_parser_hooks(const ParserHooks& hooks) {
  if (hooks.eval_inline_expression != nullptr) active.eval_inline_expression = hooks.eval_inline_expression;
  if (hooks.evaluate_list != nullptr) active.evaluate_list = hooks.evaluate_list;
  if (hooks.capture_function_parameters != nullptr) {
    active.capture_function_parameters = hooks.capture_function_parameters;
  }
  if (hooks.expand_bracket_expressions != nullptr) {
    active.expand_bracket_expressions = hooks.expand_bracket_expressions;
  }
  if (hooks.parameter_value != nullptr) active.parameter_value = hooks.parameter_value;
  if (hooks.set_parameter_count != nullptr) active.set_parameter_count = hooks.set_parameter_count;
  if (hooks.clock_seconds != nullptr) active.clock_seconds = hooks.clock_seconds;
}

void reset_parser_hooks() { active = default_hooks(); }

void eval_inline_expression(const InputLine& line, int first, int last, bool integer_result,
                            std::int32_t transform_block, InlineEvaluation& result) {
  // Cleared first so that a replacement that sets only some members leaves no values from an
  // earlier call.
  result = InlineEvaluation{};
  active.eval_inline_expression(line, first, last, integer_result, transform_block, result);
}

int evaluate_list_expression(std::string_view text, std::int32_t transform_block, std::int32_t* values,
                             int capacity) {
  std::fill(values, values + capacity, 0);
  active.evaluate_list(text, transform_block, values, capacity);
  // The count is found from the values and not reported by the hook: the first zero ends the list,
  // so 3,0,5 counts as 1. The zero fill above is what marks the end of a shorter list.
  const std::int32_t* end = std::find(values, values + capacity, 0);
  return static_cast<int>(end - values);
}

void capture_function_parameters(std::string_view text, std::int32_t transform_block,
                                 double captured[kCapturedFunctionValues]) {
  std::fill(captured, captured + kCapturedFunctionValues, 0.0);
  active.capture_function_parameters(text, transform_block, captured);
}

std::string expand_bracket_expressions(std::string_view text) {
  // With expansion off the text comes back untouched, brackets and trailing blanks included.
  if (bracket_expansion_enabled == 0) return std::string(text);
  return active.expand_bracket_expressions(text);
}

double parameter_value(std::string_view name) { return active.parameter_value(name); }

void set_parameter_count(std::int32_t count) { active.set_parameter_count(count); }

double seconds_since_midnight() { return active.clock_seconds(); }
