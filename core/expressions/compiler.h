// The expression compiler: a character range of a line becomes one slot of
// the compiled function store (function_store.h).
//
// The tokens stay in the positions where the tokeniser put them (parameter
// references are written out as references to single parameter values), and
// the generator emits operation records whose operands are positions: powers
// first, then signs, functions, products, sums and list functions, one
// bracket group at a time from the innermost outwards.
//
// Every compile error stops the run with the line, a caret under the fault
// and the command, line and file of the current message context.
#pragma once

#include <cstdint>

#include "core/expressions/tokenizer.h"
#include "core/input/input_line.h"

// Compiles columns start..end of text into slot k (the store grows to hold
// it). level is the caller's starting context level, raised by the tokens;
// needs is filled by the tokeniser (and cleared again, with the level raised
// to 3, when the expression reads plastic strain, strain rate or temperature
// together with model data). transformation is the active *TRANSFORM block
// (0: none); rewrite_ids 1 shifts entity IDs in the text by its offsets.
void compile_expression(std::int32_t k, InputLine& text, std::int32_t start, std::int32_t end, std::int32_t& level,
                        std::int32_t needs[kExpressionNeeds], std::int32_t curve_exempt, std::int32_t transformation,
                        std::int32_t rewrite_ids);

// The same without a *TRANSFORM context (all ID offsets zero).
void compile_expression_plain(std::int32_t k, InputLine& text, std::int32_t start, std::int32_t end,
                              std::int32_t& level, std::int32_t needs[kExpressionNeeds], std::int32_t curve_exempt,
                              std::int32_t rewrite_ids);
