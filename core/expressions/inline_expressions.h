// Expressions in data lines: a field written as an expression ("[2*%r+1]",
// "%span", "fcn(5)") is compiled into the scratch slot 1 and evaluated at
// once; bracketed expressions inside quoted texts are replaced by their
// values written as text.
#pragma once

#include <cstdint>

#include "core/input/input_line.h"

// 0 at program start; set to 1 when keyword parsing starts (kept in restart
// dumps). While it is 0, expand_bracket_expressions changes nothing. The
// switch belongs to the data-line parser (core/input/parser_hooks.h).
extern std::int32_t bracket_expansion_enabled;

// Value mode: compiles columns start..end of the line (1-based) with the
// *TRANSFORM block `transformation` and evaluates it into result (at least
// 100 doubles); result_count(), result_rows() and expression_reference()
// describe the result. An expression that depends on the evaluation point
// (a coordinate, a nodal or element field) is an input error, and so is a
// value that is infinite or not a number ("[2^1024]"), as "1e309" and "nan"
// are when typed in.
void eval_inline_expression(InputLine& line, std::int32_t start, std::int32_t end, double* result,
                            std::int32_t transformation);

// Selection mode (integer fields): the truth flag of a condition in
// result[0], or the integer list of an ID list ("1..4,7"); returns the number
// of integers written. A list longer than capacity is an input error, and so
// is a value that is not finite or lies beyond the 32-bit integers.
std::int32_t eval_inline_selection(InputLine& line, std::int32_t start, std::int32_t end, std::int32_t* result,
                                   std::int32_t capacity, std::int32_t transformation);

// Whether the value just evaluated in the scratch slot took a division by
// zero or a logarithm of a value <= 0 (given 0 by rule) outside a function
// reference: a data line, a count or a condition has no such value.
bool has_undefined_result();

// Whether an integer of selection mode stands for a value no integer field
// can hold: selection rounds infinity, NaN and values beyond the 32-bit
// integers to the extremes.
inline bool beyond_integer_range(std::int32_t value) { return value == INT32_MIN || value == INT32_MAX; }

// Replaces every bracketed expression of the text by its value ("a[1+1]b"
// becomes "a 2 b"): an integer when the value is one, else the form
// 0.250E+01. Brackets nested inside a bracketed expression only group as
// blanks. Does nothing while bracket_expansion_enabled is 0.
void expand_bracket_expressions(InputLine& text);

// Moves the non-blank characters of columns pos..160 together, starting at
// pos, and blanks the rest; nothing for pos above 160.
void squeeze_blanks(InputLine& line, std::int32_t pos);
