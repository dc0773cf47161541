// The tokeniser of the expression language: a character range of a
// 160-column line becomes at most 100 integer-coded tokens.
//
// Token codes: 0 empty; 6, 7, 9, 10, 11 entity references "P", "PS", "G",
// "N", "NS" with their ID; 100..109 operators and separators ("+" 100, "-"
// 101, "*" 102, "/" 103, "^" 104, ".." 105, "," 106, "*-" 107, "/-" 108, ";"
// 109); 200..486 intrinsic functions; 900..905 logical operators ("&", "|",
// "=", ">", "<", "!="); 1000/1001 opening and closing bracket (round and
// square alike); 2000 + n a registered Python function; 3151..3199 model
// variables; 4000 a number (value in the value array); 4000 + k a reference
// to command-file parameter k.
//
// Context level (only ever raised): 0 constant, 1 depends on its arguments,
// the time and run-wide quantities, 2 reads model state by entity ID or
// whole-model results, 3 a field quantity that depends on the evaluation
// point.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/expressions/expression_state.h"
#include "core/input/input_line.h"

// Token codes used by name in the compiler and the evaluator.
enum TokenCode : std::int32_t {
  kTokenEmpty = 0,
  kTokenPlus = 100,
  kTokenMinus = 101,
  kTokenTimes = 102,
  kTokenDivide = 103,
  kTokenPower = 104,
  kTokenRange = 105,
  kTokenComma = 106,
  kTokenTimesMinus = 107,
  kTokenDivideMinus = 108,
  kTokenRowSeparator = 109,
  kTokenAnd = 900,
  kTokenOr = 901,
  kTokenEqual = 902,
  kTokenGreater = 903,
  kTokenLess = 904,
  kTokenNotEqual = 905,
  kTokenReducedOpen = 998,
  kTokenReducedClose = 999,
  kTokenOpen = 1000,
  kTokenClose = 1001,
  kTokenPython = 2000,
  kTokenVariableFirst = 3001,
  kTokenVariableLast = 3999,
  kTokenLiteral = 4000,
};

// Intrinsic codes with a role of their own in the compiler or evaluator.
enum IntrinsicCode : std::int32_t {
  kOpNegate = 5,
  kCodeMin = 214,
  kCodeMax = 215,
  kCodeSqrt = 227,
  kCodeSmoothD = 228,
  kCodeSmoothV = 229,
  kCodeSmoothA = 230,
  kCodeCurve = 235,
  kCodeFieldRef = 243,
  kCodeFloor = 260,
  kCodeRound = 261,
  kCodeCurveSlope = 262,
  kCodeNormalize = 266,
  kCodeDot = 267,
  kCodeCross = 268,
  kCodeMatmul = 269,
  kCodeTransp = 270,
  kCodeRotmat = 271,
  kCodeInv = 272,
};

// The compiled form of an intrinsic: U (one argument, result in place), L
// (argument list), T (the name itself becomes the value), G (gathered
// argument list), A (matrix operation).
enum class IntrinsicForm : std::uint8_t { none, in_place, list, name_value, gather, array };

// Form of a function token (200..486 and Python calls); none for others.
IntrinsicForm intrinsic_form(std::int32_t code);

// Name of an intrinsic or model-variable code (the first one listed); empty
// when the code has none.
std::string_view expression_code_name(std::int32_t code);

// Value of the constant "pi".
inline constexpr double kExpressionPi = 3.14159265359;

struct TokenList {
  std::int32_t code[kSlotPositions];
  std::int32_t id[kSlotPositions];
  double value[kSlotPositions];
  std::int32_t indexed[kSlotPositions];  // 1: parameter reference directly followed by "("
  std::int32_t column[kSlotPositions];   // text column of the token's first character
  std::int32_t count;
};

// Expression needs: element 0 set when the expression reads the plastic
// strain, 1 the strain rate, 2 the temperature (elements 3..9 are not set here).
inline constexpr int kExpressionNeeds = 10;

// Tokenises columns start..end (1-based, inclusive) of text.
// - level is raised to the highest level of the tokens.
// - curve_exempt 0: "crv" and "fcn" raise the level to 2.
// - id_offsets: node, second, part, fourth and other ID offsets of the active
//   *TRANSFORM block (all 0 without one).
// - rewrite_ids 1: the entity IDs written as the first argument of intrinsics
//   with an offset are shifted in the text (which then grows to the right).
// Malformed input (unknown character or name, malformed number, unknown
// parameter, unbalanced brackets, more than 100 tokens) stops the run with
// the line and a caret under the fault.
void tokenize_expression(std::int32_t start, std::int32_t end, TokenList& tokens, InputLine& text, std::int32_t& level,
                         std::int32_t needs[kExpressionNeeds], std::int32_t curve_exempt,
                         const std::int32_t id_offsets[5], std::int32_t rewrite_ids);
