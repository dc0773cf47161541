// The table of field rules (generated from the keyword texts) and its look-ups.
#include "core/input/field_rules.h"

#include <algorithm>
#include <array>
#include <utility>

#include "core/input/message_catalogue.h"
#include "core/input/messages.h"

namespace {

constexpr double kNoBound = 1.0e300;

std::vector<RangeError> range_errors;

constexpr FieldRule kRules[] = {
#define QF_RULE(command, code, subtype, field, name, required, range, checked, low, low_open, high, high_open, known, \
                default_value, count, ...)                                                                              \
  {command, code, subtype, field, name, required != 0, range, checked != 0, low, low_open != 0, high, high_open != 0, \
   known != 0, default_value, count, __VA_ARGS__},
#include "core/input/field_rules.inc"
#undef QF_RULE
};

bool before(const FieldRule& a, std::int32_t code, std::int32_t subtype) {
  return a.code < code || (a.code == code && a.subtype < subtype);
}

}  // namespace

std::span<const FieldRule> all_field_rules() { return {kRules, std::size(kRules)}; }

std::vector<const FieldRule*> command_field_rules(std::int32_t code, std::int32_t subtype, std::size_t field_count) {
  std::vector<const FieldRule*> rules(field_count, nullptr);
  const FieldRule* first = std::lower_bound(std::begin(kRules), std::end(kRules), 0,
                                            [&](const FieldRule& r, int) { return before(r, code, subtype); });
  for (const FieldRule* r = first; r != std::end(kRules) && r->code == code && r->subtype == subtype; ++r) {
    if (r->field >= 1 && static_cast<std::size_t>(r->field) <= field_count) rules[r->field - 1] = r;
  }
  return rules;
}

bool value_in_field_range(const FieldRule& rule, double value) {
  if (!rule.checked) return true;
  if (rule.value_count > 0) {
    return std::any_of(rule.values, rule.values + rule.value_count, [&](double v) { return v == value; });
  }
  if (!(value == value)) return false;  // NaN lies in no range
  if (rule.low > -kNoBound && (rule.low_open ? value <= rule.low : value < rule.low)) return false;
  if (rule.high < kNoBound && (rule.high_open ? value >= rule.high : value > rule.high)) return false;
  return true;
}

// One error per record: the first field out of range.
void note_range_error(RangeError error) {
  for (const RangeError& e : range_errors) {
    if (e.command == error.command && e.record == error.record) return;
  }
  range_errors.push_back(std::move(error));
}

void forget_range_errors() { range_errors.clear(); }

void report_range_errors() {
  const std::vector<RangeError> errors = std::move(range_errors);
  range_errors.clear();
  // Set-up-only mode lists every one; a run ends with the first.
  const PassInputErrors pass;
  for (const RangeError& e : errors) {
    // A record the reader refused for another error is no longer stored.
    set_message_context(e.command, e.record, e.line, e.field);
    std::string file;
    int line = 0, field = 0;
    if (!message_source_line(parent_command(e.command), file, line, field)) continue;
    // A value that a check of the set-up has refused already is listed once.
    if (input_error_listed_at(file, line, field)) continue;
    try {
      input_error_text(e.command, e.record, e.line, e.field, e.text);
      end_run_after_input_error();
    } catch (const InputErrorPassed&) {
    }
  }
}
