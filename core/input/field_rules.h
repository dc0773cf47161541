// Rules of the data fields that the reader checks while it reads: the
// fields that must be given, because their row in the keyword texts gives no
// default. The table is written at build time from core/input/keyword_texts/,
// the source of the keyword reference too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

struct FieldRule {
  const char* command;  // the command word without "*", as the reference names it
  std::int32_t code;
  std::int32_t subtype;
  std::int32_t field;  // field number in the record, from 1
  const char* name;
  bool required;      // a blank field is an input error
  const char* range;  // the range as the texts write it
};

// Every rule, ordered by code, subtype and field.
std::span<const FieldRule> all_field_rules();

// The rules of one command: entry f - 1 is the rule of field f or null.
std::vector<const FieldRule*> command_field_rules(std::int32_t code, std::int32_t subtype, std::size_t field_count);
