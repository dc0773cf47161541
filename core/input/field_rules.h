// Rules of the data fields that the reader checks while it reads: which
// fields must be given (their row in the keyword texts gives no default) and
// the range of a number field where the texts state it as numbers ("above 0",
// "0 to below 0.5", "0 or 1"). The table is written at build time from
// core/input/keyword_texts/, the source of the keyword reference too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct FieldRule {
  const char* command;  // the command word without "*", as the reference names it
  std::int32_t code;
  std::int32_t subtype;
  std::int32_t field;  // field number in the record, from 1
  const char* name;
  bool required;      // a blank field is an input error
  const char* range;  // the range as the texts write it
  bool checked;       // the range is checked by the reader
  double low;
  bool low_open;
  double high;
  bool high_open;
  bool default_known;     // the default is a number, which may be written too
  double default_value;
  std::int32_t value_count;  // > 0: the allowed values instead of low .. high
  double values[8];
};

// Every rule, ordered by code, subtype and field.
std::span<const FieldRule> all_field_rules();

// The rules of one command: entry f - 1 is the rule of field f or null.
std::vector<const FieldRule*> command_field_rules(std::int32_t code, std::int32_t subtype, std::size_t field_count);

// Whether the value lies in the checked range of the rule.
bool value_in_field_range(const FieldRule& rule, double value);

// A value outside its range found by the reader. The set-up runs first, so
// that its own checks of a value name it with their reason; then the range
// errors it did not report end the run (report_range_errors: the first of
// them, or in set-up-only mode every one).
struct RangeError {
  int command;  // message id of the command
  int record;
  int line;  // line within the record, from 1
  int field;
  std::string text;
};
void note_range_error(RangeError error);
// Forgets the noted range errors (start of a parse).
void forget_range_errors();
// Reports the noted range errors and forgets them; nothing without one.
void report_range_errors();
