// The reader's evaluation calls: the installed routines of the expression
// language, or the STAND-IN evaluator below (plain numbers, parameter
// references and one comparison).
#include "core/input/expression_hooks.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/database/exit.h"
#include "core/database/fixed_format.h"
#include "core/input/keyword_store.h"
#include "core/input/message_catalogue.h"
#include "core/input/messages.h"
#include "core/input/repeats.h"

namespace {

constexpr int kInvalidExpression = 49;  // " Invalid expression"
constexpr int kGlobalScope = 0;
constexpr std::size_t kNameLength = 40;

struct Parameter {
  std::string name;
  double value = 0.0;
  std::int32_t scope = kGlobalScope;
};

std::vector<Parameter> parameters;

[[noreturn]] void invalid_expression() {
  input_error(-1, -1, -1, -1, kInvalidExpression, 1);
  end_run_after_input_error();  // not reached: severity 1 ends the run
}

// The parameter of that name and scope; nullptr when there is none.
Parameter* find_in_scope(std::string_view name, std::int32_t scope) {
  for (Parameter& p : parameters) {
    if (p.scope == scope && p.name == name) return &p;
  }
  return nullptr;
}

std::int32_t parent_scope(std::int32_t scope) {
  if (scope < 1 || scope > kScopeTableSize) return kGlobalScope;
  return keyword_store.scope_parent[scope];
}

// Resolution from the current scope outwards to the global scope.
Parameter* resolve(std::string_view name) {
  std::int32_t scope = keyword_store.current_scope;
  for (int guard = 0; guard <= kScopeTableSize + 1; ++guard) {
    if (Parameter* p = find_in_scope(name, scope)) return p;
    if (scope == kGlobalScope) return nullptr;
    scope = parent_scope(scope);
  }
  return nullptr;
}

bool is_name_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_'; }
bool is_name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

bool is_name(std::string_view text) {
  if (text.empty() || !is_name_start(text[0])) return false;
  for (const char c : text) {
    if (!is_name_char(c)) return false;
  }
  return true;
}

double parameter_reference(std::string_view name) {
  if (name.size() > kNameLength) invalid_expression();
  Parameter* p = resolve(name);
  if (p == nullptr) invalid_expression();
  return p->value;
}

double evaluate_term(std::string_view text) {
  text = trim_blanks(text);
  while (text.size() >= 2 && ((text.front() == '[' && text.back() == ']') ||
                              (text.front() == '(' && text.back() == ')'))) {
    text = trim_blanks(text.substr(1, text.size() - 2));
  }
  if (text.empty()) invalid_expression();
  if (text[0] == '-' || text[0] == '+') {
    const std::string_view rest = text.substr(1);
    // A signed number is read whole below; a sign before a reference here.
    if (!rest.empty() && (rest[0] == '%' || is_name_start(rest[0]) || rest[0] == '[' || rest[0] == '(')) {
      const double v = evaluate_term(rest);
      return text[0] == '-' ? -v : v;
    }
  }
  if (text[0] == '%') {
    const std::string_view name = text.substr(1);
    if (!is_name(name)) invalid_expression();
    return parameter_reference(name);
  }
  if (text.size() == 2 && (text[0] == 'r' || text[0] == 'R') && text[1] >= '1' && text[1] <= '6') {
    return repeat_cycle_counters[text[1] - '0'];
  }
  if (is_name(text)) return parameter_reference(text);
  const std::string copy(text);
  char* end = nullptr;
  const double value = std::strtod(copy.c_str(), &end);
  if (end == copy.c_str() || *end != '\0') invalid_expression();
  return value;
}

// A term, or two terms joined by one comparison (1.0 for true, 0.0 false).
double evaluate_text(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '=' && c != '!' && c != '<' && c != '>') continue;
    const bool two = i + 1 < text.size() && text[i + 1] == '=';
    if ((c == '=' || c == '!') && !two) invalid_expression();
    const double a = evaluate_term(text.substr(0, i));
    const double b = evaluate_term(text.substr(i + (two ? 2 : 1)));
    bool result = false;
    if (c == '=') result = a == b;
    if (c == '!') result = a != b;
    if (c == '<') result = two ? a <= b : a < b;
    if (c == '>') result = two ? a >= b : a > b;
    return result ? 1.0 : 0.0;
  }
  return evaluate_term(text);
}

[[noreturn]] void unreadable_parameter_line(const InputLine& line) {
  std::printf(" Error in command *PARAMETER\n %s\n", std::string(trim_right(line_view(line).substr(0, 80))).c_str());
  std::fflush(stdout);
  exit_program(1);
}

Parameter& create(std::string_view name, std::int32_t scope) {
  parameters.push_back(Parameter{std::string(name), 0.0, scope});
  return parameters.back();
}

// One definition line; false when it ends the block (blank, "*" or "~").
bool define_from_line(const InputLine& line, int kind) {
  const std::string_view text = line_view(line);
  if (trim_blanks(text).empty() || text[0] == '*' || text[0] == '~') return false;
  if (text[0] == '#' || text[0] == '$') return true;

  const std::size_t start = text.find_first_not_of(" %[");
  if (start == std::string_view::npos) unreadable_parameter_line(line);
  const std::size_t stop = text.find_first_of(" =\t", start);
  if (stop == std::string_view::npos || stop - start > kNameLength) unreadable_parameter_line(line);
  const std::string_view name = text.substr(start, stop - start);
  const std::size_t equals = text.find('=');
  if (equals == std::string_view::npos) unreadable_parameter_line(line);
  std::size_t end = text.find_first_of("#\"", equals + 1);
  if (end == std::string_view::npos) end = text.size();
  const std::string_view expression = text.substr(equals + 1, end - equals - 1);

  const std::int32_t scope = kind == kParameterGlobal ? kGlobalScope : keyword_store.current_scope;
  if (kind == kParameterDefault) {
    // A default yields to a definition in an enclosing scope.
    std::int32_t s = keyword_store.current_scope;
    for (int guard = 0; s != kGlobalScope && guard <= kScopeTableSize; ++guard) {
      s = parent_scope(s);
      if (const Parameter* outer = find_in_scope(name, s)) {
        const double value = outer->value;
        Parameter* target = find_in_scope(name, scope);
        (target != nullptr ? *target : create(name, scope)).value = value;
        return true;
      }
    }
  }
  const double value = evaluate_text(expression);
  Parameter* target = find_in_scope(name, scope);
  (target != nullptr ? *target : create(name, scope)).value = value;
  return true;
}

}  // namespace

namespace {

std::int32_t stand_in_condition(std::string_view text) { return evaluate_text(text) != 0.0 ? 1 : 0; }

std::int32_t stand_in_count(std::string_view text) {
  const double value = evaluate_text(text);
  if (!(std::fabs(value) < 2.0e9)) invalid_expression();
  return static_cast<std::int32_t>(std::lround(value));
}

// Values separated by commas, or by blanks when the text holds no comma.
int stand_in_table_row(std::string_view text, double values[kTableRowValues]) {
  for (int k = 0; k < kTableRowValues; ++k) values[k] = 0.0;
  text = trim_blanks(text);
  if (text.empty()) return 0;
  const bool commas = text.find(',') != std::string_view::npos;
  int n = 0;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t next = commas ? text.find(',', pos) : text.find_first_of(" \t", pos);
    if (next == std::string_view::npos) next = text.size();
    const std::string_view item = trim_blanks(text.substr(pos, next - pos));
    if (!item.empty() || commas) {
      if (n == kTableRowValues) invalid_expression();
      values[n++] = item.empty() ? 0.0 : evaluate_text(item);
    }
    pos = next + 1;
  }
  return n;
}

void stand_in_parameter_line(InputLine& line, int kind) { define_from_line(line, kind); }

void stand_in_parameter_block(InputLine& line, std::int32_t /*unit_system*/, int kind) {
  for (;;) {
    const StoredLinePosition position = next_stored_line(line);
    set_message_context(kParameterLineCommand, 1, position.file_number, position.line_number);
    if (!define_from_line(line, kind)) return;
  }
}

bool stand_in_lookup(std::string_view name, double& value) {
  const Parameter* p = resolve(name);
  if (p == nullptr) return false;
  value = p->value;
  return true;
}

void stand_in_define(std::string_view name, double value) {
  name = name.substr(0, std::min<std::size_t>(name.size(), kNameLength));
  const std::size_t start = name.find_first_not_of("% ");
  if (start == std::string_view::npos) return;
  name = name.substr(start);
  name = name.substr(0, name.find(' '));
  for (Parameter& p : parameters) {
    if (p.name == name) {
      p.value = value;
      return;
    }
  }
  create(name, kGlobalScope).value = value;
}

ExpressionHooks installed;

}  // namespace

std::int32_t evaluate_condition_text(std::string_view text) {
  return installed.evaluate_condition_text != nullptr ? installed.evaluate_condition_text(text)
                                                      : stand_in_condition(text);
}

std::int32_t evaluate_count_text(std::string_view text) {
  return installed.evaluate_count_text != nullptr ? installed.evaluate_count_text(text) : stand_in_count(text);
}

int evaluate_table_row(std::string_view text, double values[kTableRowValues]) {
  return installed.evaluate_table_row != nullptr ? installed.evaluate_table_row(text, values)
                                                 : stand_in_table_row(text, values);
}

void read_parameter_definition(InputLine& line, int kind) {
  if (installed.read_parameter_definition != nullptr) {
    installed.read_parameter_definition(line, kind);
  } else {
    stand_in_parameter_line(line, kind);
  }
}

void read_parameter_block(InputLine& line, std::int32_t unit_system, int kind) {
  if (installed.read_parameter_block != nullptr) {
    installed.read_parameter_block(line, unit_system, kind);
  } else {
    stand_in_parameter_block(line, unit_system, kind);
  }
}

bool lookup_parameter(std::string_view name, double& value) {
  return installed.lookup_parameter != nullptr ? installed.lookup_parameter(name, value)
                                               : stand_in_lookup(name, value);
}

void define_input_parameter(std::string_view name, double value) {
  if (installed.define_input_parameter != nullptr) {
    installed.define_input_parameter(name, value);
  } else {
    stand_in_define(name, value);
  }
}

void set_expression_hooks(const ExpressionHooks& hooks) { installed = hooks; }

void reset_stand_in_parameters() { parameters.clear(); }

int parameter_command_kind(std::string_view command_line) {
  if (command_line.size() < 2) return -1;
  const std::string_view word = trim_right(command_line.substr(1, 79));
  if (word == "PARAMETER") return kParameterScoped;
  if (word == "PARAMETER_GLOBAL") return kParameterGlobal;
  if (word == "PARAMETER_DEFAULT") return kParameterDefault;
  return -1;
}
