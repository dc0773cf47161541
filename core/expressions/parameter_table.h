// The command-file parameters: named scalars, vectors and small matrices
// (at most 20 values) written as "%name" in expressions.
//
// The table lives in pool arrays indexed by the parameter number k = 1, 2,
// ... in order of creation (parameters are never removed):
//   ip_parm_name   40 ints per parameter, one character code each, 0-padded
//   ip_parm_value  20 doubles (a matrix row by row)
//   ip_parm_size   values in use (0: never evaluated)
//   ip_parm_nrow   rows of a matrix value (0 or 1: scalar or vector)
//   ip_parm_unit   unit kind (quantity code) and unit system of the definition
//   ip_parm_scope  0 global, 1 main input, higher: scopes opened by the reader
//   ip_parm_file   defining input file; 0 from code; -1 reading pass only
//   ip_parm_used   1 once referenced
//   ip_parameter_name  80-character descriptions
// Value e of parameter k is the value slot 20 (k - 1) + e.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/expressions/expression_state.h"

inline constexpr int kParameterNameLength = 40;
inline constexpr int kMaxParameters = 100000;
inline constexpr int kParameterDescriptionLength = 80;

// A parameter name as stored: one character code per int, 0-padded.
using ParameterName = std::array<std::int32_t, kParameterNameLength>;

// Number of parameters in the table.
extern std::int32_t parameter_count;

// Registers the table arrays with their fixed capacities (100,000
// parameters), empties the table and defines the intrinsic "seed" (value 1,
// size 1, one row, global, file 0) as parameter 1. Called once at the start
// of a fresh run.
void register_parameter_table();

// The stored form of a name (at most 40 characters; longer texts are cut).
ParameterName make_parameter_name(std::string_view name);
// The name as text (without the 0 padding).
std::string parameter_name_text(std::int32_t k);

// Direct access to the fields of parameter k (1-based, k <= parameter_count).
double& parameter_value_slot(std::int32_t k, std::int32_t e);  // value e = 1..20
std::int32_t& parameter_size(std::int32_t k);
std::int32_t& parameter_rows(std::int32_t k);
std::int32_t& parameter_unit_kind_of(std::int32_t k);
std::int32_t& parameter_unit_system_of(std::int32_t k);
std::int32_t& parameter_scope(std::int32_t k);
std::int32_t& parameter_file(std::int32_t k);
std::int32_t& parameter_used(std::int32_t k);
bool parameter_name_equals(std::int32_t k, const ParameterName& name);

// Marks parameter k referenced (safe from several threads at once).
void mark_parameter_used(std::int32_t k);

// Appends a new parameter of the name in `scope` (used flag 0; the other
// fields keep what the table holds there) and returns its number. A full
// table is an input error.
std::int32_t create_parameter(const ParameterName& name, std::int32_t scope);

// First parameter of the name in exactly this scope; 0 when none.
std::int32_t find_parameter_in_scope(const ParameterName& name, std::int32_t scope);

// The parameter a reference "%name" denotes from `scope`: the scope itself,
// then each enclosing scope (the reader's scope parent table) out to the
// global scope 0; 0 when the name is not defined along that chain.
std::int32_t resolve_parameter(const ParameterName& name, std::int32_t scope);

// Defines or overwrites a parameter from code: leading "%" and blanks of the
// text are skipped, the name ends at the first blank (within the first 40
// characters). The first parameter of that name in any scope gets value 1;
// otherwise a new global parameter is appended with that value 1.
void define_parameter(std::string_view name_text, double value);

// Value 1 of the global parameter whose name follows position `pos` (1-based,
// normally the "%") in text, up to text_end; marks it referenced. On return
// pos is the position of the name's last character. An undefined name stops
// the run in mode 1 (name in an expression) and mode 2 (name alone); other
// modes give 0. A name of more than 40 characters stops the run.
double parameter_value(std::string_view text, std::int32_t& pos, std::int32_t expr_start, std::int32_t text_end,
                       double& value_out, std::int32_t mode);

// Seconds since local midnight (hour 3600 + minute 60 + second).
double clock_seconds(double& value_out);

// Looks the intrinsic seed up (marking it referenced) and, when it is 0,
// replaces it by the wall clock. Called when the command file is parsed.
void replace_zero_seed();

// Description record of parameter k (80 characters; blanks when none).
std::string get_parameter_description(std::int32_t k);
// Copies the characters of line strictly between positions first and last
// (1-based) into the start of parameter k's description record (at most 80).
void store_parameter_description(std::int32_t k, std::string_view line, std::int32_t first, std::int32_t last);
