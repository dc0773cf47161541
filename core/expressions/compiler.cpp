/*
 * Turns one expression of an input line into a list of operation records and stores it in a
 * function slot. Tokens come from the tokenizer into a first list, where signs are folded and room
 * for rotation matrices is made; a second, working list then receives them with parameters spelled
 * out value by value. That list is saved to the slot before its references are replaced by
 * numbers, and bracket groups are then reduced from the innermost outwards. Each reduction emits a
 * record and empties the positions it consumed, so a position in the list doubles as a register
 * number. Two entry points differ only in the ID offsets they supply, and errors leave through the
 * fault helpers or the caret error directly.
 */
#include "core/expressions/compiler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "core/database/fixed_format.h"
#include "core/expressions/expression_errors.h"
#include "core/expressions/function_store.h"
#include "core/expressions/parameter_table.h"
#include "core/input/units.h"

namespace {

constexpr int N = kSlotPositions;
// This equals the stored code of the first value of parameter 1, so after substitution a working
// code no longer tells which parameter it came from. Whatever needs the original reference must
// use the codes saved by store_slot.
constexpr std::int32_t kValueKnown = kTokenLiteral + 1;  // a substituted parameter or variable

bool is_value_code(std::int32_t c) { return c == kTokenLiteral || c == kValueKnown; }
bool is_function_code(std::int32_t c) { return intrinsic_form(c) != IntrinsicForm::none; }
bool is_separator(std::int32_t c) { return c == kTokenComma || c == kTokenRowSeparator; }
bool is_operator(std::int32_t c) { return (c >= kTokenPlus && c <= kTokenPower) || c == kTokenTimesMinus || c == kTokenDivideMinus; }

double round_half_away(double x) { return x >= 0 ? std::trunc(x + 0.5) : std::trunc(x - 0.5); }

// ID offset that a record of the code carries: node IDs for the node
// intrinsics, part IDs for the part intrinsics, the "other" offset for
// contacts, prescribed motions, joints and sections.
std::int32_t record_offset(std::int32_t code, const std::int32_t offsets[5]) {
  // Codes outside these ranges get offset 0. Only the in-place form asks for this, since it writes
  // the offset into its record.
  if (code >= 203 && code <= 209) return offsets[0];
  if ((code >= 221 && code <= 225) || (code >= 244 && code <= 246) || (code >= 430 && code <= 435)) return offsets[2];
  if ((code >= 210 && code <= 213) || code == 226 || (code >= 231 && code <= 234) || code == 263 ||
      (code >= 421 && code <= 429) || (code >= 440 && code <= 453)) {
    return offsets[4];
  }
  return 0;
}

// Registers a "matmul" result of the value-count pair occupies; 0 when the
// pair is not a product the language defines.
int matmul_result_registers(int a, int b) {
  // The count includes the row separators between result rows: a 2 by 2 result takes 4 values and
  // 1 separator, so 5 registers, and a 3 by 3 result takes 9 values and 2 separators, so 11. Six
  // values are accepted as a 3 by 3 matrix just as nine are.
  const bool a_mat3 = a == 6 || a == 9, b_mat3 = b == 6 || b == 9;
  if ((a == 2 && b == 2) || (a == 4 && b == 4)) return 5;
  if ((a == 2 && b == 4) || (a == 4 && b == 2)) return 2;
  if ((a == 3 && b == 3) || (a_mat3 && b_mat3)) return 11;
  if ((a == 3 && b_mat3) || (a_mat3 && b == 3)) return 3;
  return 0;
}

// Positions are inclusive, and count is the number of values between them. Separators and empty
// positions lie inside the range too, so last - first + 1 can exceed count: "1,2,3" spans 5
// positions with count 3. A count of 0 means no operand was found and the positions are
// meaningless.
struct Extent {
  std::int32_t first = 0;
  std::int32_t last = 0;
  std::int32_t count = 0;
};

// The working list of one compilation, 1-based.
struct WorkingList {
  // Code 0 marks an empty position. Emptying one changes only the code, so value, id and column
  // may still hold old contents and must not be read as live.
  std::int32_t code[N + 2] = {};
  double value[N + 2] = {};
  std::int32_t id[N + 2] = {};
  std::int32_t indexed[N + 2] = {};
  std::int32_t column[N + 2] = {};
  std::int32_t count = 0;
};

// An object serves one run: neither the working list nor the record count is reset, so a second
// run would append to the first. The text, level and needs belong to the caller and must outlive
// the object.
class Compiler {
 public:
  Compiler(std::int32_t k, InputLine& text, std::int32_t start, std::int32_t end, std::int32_t& level,
           std::int32_t* needs, std::int32_t curve_exempt, const std::int32_t offsets[5], std::int32_t rewrite_ids)
      : k_(k), text_(text), start_(start), end_(end), level_(level), needs_(needs), curve_exempt_(curve_exempt),
        rewrite_(rewrite_ids) {
    std::copy(offsets, offsets + 5, offsets_);
  }

  void run();

 private:
  [[noreturn]] void fault(std::int32_t position, int message = 49) const {
    // Positions without a recorded column fall back to the start of the expression, so an error
    // always has a column of at least 1. The end passed on is cut to the line length but not to
    // less than that column.
    const std::int32_t column = position >= 1 && position <= N + 1 && w_.column[position] > 0 ? w_.column[position]
                                                                                                : std::max(start_, 1);
    expression_caret_error(message, line_view(text_), column, std::max(std::min(end_, kLineLength), column));
  }
  [[noreturn]] void console_fault(const std::string& first_line, std::int32_t column) const {
    // The echoed text reaches far enough to include the marked column, within the line length. The
    // caret line has column - 1 blanks, so column 1 gives a bare caret.
    const std::int32_t shown = std::clamp<std::int32_t>(std::max(end_, column), 0, kLineLength);
    expression_console_error({first_line + expression_error_location(),
                              std::string(text_.data(), static_cast<std::size_t>(shown)),
                              std::string(static_cast<std::size_t>(std::max(column - 1, 0)), ' ') + "^"});
  }

  // Steps of the compilation.
  void tokenize_source();
  void normalise_signs();
  void make_room_for_rotmat();
  void expand_parameters();
  void store_slot();
  void substitute_values();
  void generate_operations();

  // Parts of the code generation, on the group lo..hi.
  void powers(std::int32_t lo, std::int32_t hi, std::int32_t* chain);
  void leading_sign(std::int32_t lo, std::int32_t hi);
  void functions(std::int32_t lo, std::int32_t hi);
  void products(std::int32_t lo, std::int32_t hi);
  void sums(std::int32_t lo, std::int32_t hi);
  void list_function(std::int32_t lo, std::int32_t hi);
  void check_group(std::int32_t lo, std::int32_t hi);

  void apply_function(std::int32_t p, bool negated);
  void negate_group_head(std::int32_t open);
  void negate_value(std::int32_t p);
  Extent extent(std::int32_t from, int dir, std::int32_t lo, std::int32_t hi) const;
  std::int32_t matching_close(std::int32_t open) const;
  std::int32_t next_nonempty(std::int32_t p, std::int32_t hi) const;
  std::int32_t prev_nonempty(std::int32_t p, std::int32_t lo) const;
  std::int32_t count_values(std::int32_t lo, std::int32_t hi) const;
  void emit(const OperationRecord& record, std::int32_t position);
  void working_append(std::int32_t code, double value, std::int32_t id, std::int32_t indexed, std::int32_t column);
  double parameter_working_value(std::int32_t slot) const;

  std::int32_t k_;
  InputLine& text_;
  std::int32_t start_, end_;
  std::int32_t& level_;
  std::int32_t* needs_;
  std::int32_t curve_exempt_;
  std::int32_t rewrite_;
  std::int32_t offsets_[5] = {};

  WorkingList s_;                          // the token list after the sign steps
  WorkingList w_;                          // the working list
  // These are the codes before substitution and before source brackets are reduced. The transpose
  // step compares them with the working codes to tell where a bracket came from.
  std::int32_t stored_code_[N + 2] = {};   // codes as stored in the slot
  // Records collect here and reach the slot only at the end of run, after the whole expression has
  // been reduced.
  OperationRecord records_[kSlotOperations] = {};
  std::int32_t record_count_ = 0;
};

// ------------------------------------------------------------ helpers

std::int32_t Compiler::next_nonempty(std::int32_t p, std::int32_t hi) const {
  // The start position is exclusive, and 0 means nothing was found, which is unambiguous because
  // positions start at 1. Callers pass lo - 1 to include lo itself.
  for (std::int32_t q = p + 1; q <= hi; ++q) {
    if (w_.code[q] != 0) return q;
  }
  return 0;
}

std::int32_t Compiler::prev_nonempty(std::int32_t p, std::int32_t lo) const {
  for (std::int32_t q = p - 1; q >= lo; --q) {
    if (w_.code[q] != 0) return q;
  }
  return 0;
}

std::int32_t Compiler::count_values(std::int32_t lo, std::int32_t hi) const {
  std::int32_t n = 0;
  for (std::int32_t q = lo; q <= hi; ++q) n += is_value_code(w_.code[q]) ? 1 : 0;
  return n;
}

std::int32_t Compiler::matching_close(std::int32_t open) const {
  // The given position must hold a reduced opening bracket; otherwise the depth starts out wrong.
  // Unreduced source brackets are not counted, and 0 is returned when no partner exists.
  std::int32_t depth = 0;
  for (std::int32_t q = open; q <= N; ++q) {
    if (w_.code[q] == kTokenReducedOpen) ++depth;
    if (w_.code[q] == kTokenReducedClose && --depth == 0) return q;
  }
  return 0;
}

void Compiler::emit(const OperationRecord& record, std::int32_t position) {
  if (record_count_ >= kSlotOperations) fault(position);  // more operations than a slot holds
  records_[record_count_++] = record;
}

void Compiler::working_append(std::int32_t code, double value, std::int32_t id, std::int32_t indexed,
                              std::int32_t column) {
  if (w_.count >= N) {
    // The token has no position in the working list yet, so its own column is reported rather than
    // one looked up by fault.
    const std::int32_t c = column;
    expression_caret_error(49, line_view(text_), c, std::max(std::min(end_, kLineLength), c));
  }
  const std::int32_t p = ++w_.count;
  w_.code[p] = code;
  w_.value[p] = value;
  w_.id[p] = id;
  w_.indexed[p] = indexed;
  w_.column[p] = column;
}

// Scans from position `from` (exclusive) in direction dir for one operand,
// never past lo..hi: empty positions are skipped; reduced brackets change
// the depth; a separator ends the operand at depth 0 after a value; the
// bracket that closes the first one ends it after a value; any other
// non-value token ends it. Scanning right, an empty position right after
// the last value is taken into the range.
Extent Compiler::extent(std::int32_t from, int dir, std::int32_t lo, std::int32_t hi) const {
  Extent e;
  const std::int32_t opening = dir > 0 ? kTokenReducedOpen : kTokenReducedClose;
  const std::int32_t closing = dir > 0 ? kTokenReducedClose : kTokenReducedOpen;
  std::int32_t depth = 0;
  for (std::int32_t q = from + dir; q >= lo && q <= hi; q += dir) {
    const std::int32_t c = w_.code[q];
    if (c == 0) continue;
    if (c == opening) {
      ++depth;
      continue;
    }
    if (c == closing) {
      // The first test ends a bracketed operand at its own bracket once values were seen. The
      // second ends a scan that leaves the enclosing group before meeting a value, and the count
      // then stays 0.
      if (depth <= 1 && e.count > 0) break;
      if (--depth < 0) break;
      continue;
    }
    if (is_separator(c)) {
      if (depth == 0 && e.count > 0) break;
      continue;
    }
    if (!is_value_code(c)) break;
    if (e.count == 0) e.first = e.last = q;
    if (dir > 0) e.last = q; else e.first = q;
    ++e.count;
  }
  // The added position lengthens the range but not the count, so comparisons of ranges can differ
  // from comparisons of counts.
  if (dir > 0 && e.count > 0 && e.last < N && w_.code[e.last + 1] == 0) e.last += 1;
  return e;
}

double Compiler::parameter_working_value(std::int32_t slot) const {
  // This inverts the numbering kParameterValues * (k - 1) + e used by expand_parameters. Slot
  // kParameterValues is the last value of parameter 1, and the next slot is value 1 of parameter
  // 2.
  const std::int32_t k = (slot - 1) / kParameterValues + 1;
  const std::int32_t e = (slot - 1) % kParameterValues + 1;
  return parameter_value_slot(k, e);
}

// ------------------------------------------------------------ steps

void Compiler::tokenize_source() {
  TokenList tokens;
  tokenize_expression(start_, end_, tokens, text_, level_, needs_, curve_exempt_, offsets_, rewrite_);
  // The tokenizer's list starts at 0 and the lists here at 1, which leaves 0 free to mean "no
  // position".
  for (std::int32_t i = 0; i < tokens.count; ++i) {
    s_.code[i + 1] = tokens.code[i];
    s_.value[i + 1] = tokens.value[i];
    s_.id[i + 1] = tokens.id[i];
    s_.indexed[i + 1] = tokens.indexed[i];
    s_.column[i + 1] = tokens.column[i];
  }
  s_.count = tokens.count;
}

void Compiler::normalise_signs() {
  WorkingList& s = s_;
  auto empty = [&s](std::int32_t p) { s.code[p] = 0; };
  // The signed literal moves into the sign's position and the literal's old position is emptied,
  // so the order of tokens is kept. Both value and id change sign, and the column becomes that of
  // the literal.
  auto fold = [&s](std::int32_t sign, std::int32_t literal) {
    s.code[sign] = kTokenLiteral;
    s.value[sign] = -s.value[literal];
    s.id[sign] = -s.id[literal];
    s.column[sign] = s.column[literal];
    s.code[literal] = 0;
  };
  // A literal after a separator and "-" takes the sign, unless a power
  // follows: the sign then applies after the power, as it does at the start
  // of a group ("1,-2^2" and "-2^2" both give -4).
  for (std::int32_t i = 3; i <= s.count; ++i) {
    // This looks at direct neighbours, hence the start at 3. In "1,-2" the minus position becomes
    // the literal -2 and the position after it is emptied.
    if (s.code[i] == kTokenLiteral && s.code[i - 1] == kTokenMinus && is_separator(s.code[i - 2]) &&
        !(i < s.count && s.code[i + 1] == kTokenPower)) {
      fold(i - 1, i);
    }
  }
  while (s.count > 0 && s.code[s.count] == 0) --s.count;
  // Sign pairs of neighbouring tokens (empty positions between them skipped).
  auto next = [&s](std::int32_t p) {
    for (std::int32_t q = p + 1; q <= s.count; ++q) {
      if (s.code[q] != 0) return q;
    }
    return std::int32_t{0};
  };
  for (std::int32_t i = 1; i <= s.count; ++i) {
    if (s.code[i] != kTokenPlus && s.code[i] != kTokenMinus) continue;
    const std::int32_t j = next(i);
    if (j == 0 || (s.code[j] != kTokenPlus && s.code[j] != kTokenMinus)) continue;
    // Equal signs leave a plus and unequal signs leave the minus. For "a---b" the first pair
    // becomes a plus, which then pairs with the third sign and gives way to it, leaving "a-b".
    if (s.code[i] == kTokenPlus && s.code[j] == kTokenPlus) {
      empty(j);
    } else if (s.code[i] == kTokenPlus) {
      empty(i);
    } else if (s.code[j] == kTokenPlus) {
      empty(j);
    } else {
      s.code[i] = kTokenPlus;
      empty(j);
    }
    // Each pair removes one sign, so revisiting the same position ends. If position i itself was
    // emptied, the scan moves on to the surviving sign.
    --i;  // the sign left at i (or after it) may pair with the next one
    if (i < 0) i = 0;
  }
  // A sign right after "^": "+" is dropped, "-" folds into a literal exponent
  // (x^-2 is x^(-2)); before anything else it has no defined meaning.
  for (std::int32_t i = 1; i <= s.count; ++i) {
    if (s.code[i] != kTokenPower) continue;
    // Sign pairs are already collapsed here, so "x^--2" has become "x^+2" and loses its plus. A
    // power with nothing behind it is passed over and reported later by check_group.
    const std::int32_t j = next(i);
    if (j == 0) continue;
    if (s.code[j] == kTokenPlus) {
      empty(j);
    } else if (s.code[j] == kTokenMinus) {
      const std::int32_t m = next(j);
      // Only a literal can take the sign, so a negative exponent given as a parameter, a variable
      // or a bracket, such as "x^-(2)", is reported at its sign.
      if (m == 0 || s.code[m] != kTokenLiteral) {
        expression_caret_error(49, line_view(text_), s.column[j], std::max(std::min(end_, kLineLength), s.column[j]));
      }
      fold(j, m);
    }
  }
}

void Compiler::make_room_for_rotmat() {
  WorkingList& s = s_;
  for (std::int32_t m = 1; m <= s.count; ++m) {
    if (s.code[m] != kCodeRotmat) continue;
    // The bracket group gets four more positions, so that it spans the
    // eleven registers of the 3 by 3 result.
    for (std::int32_t q = N - 3; q <= N; ++q) {
      // The shift moves everything up by four, so the last four positions must be empty or tokens
      // would fall off the end.
      if (q <= s.count && s.code[q] != 0) {
        expression_caret_error(49, line_view(text_), s.column[m], std::max(std::min(end_, kLineLength), s.column[m]));
      }
    }
    // With the name at m and its bracket at m + 1, the arguments start at m + 2 and move to m + 6.
    // Going downwards reads each position before it is overwritten. Four plain arguments with
    // three commas take 7 positions, and the 4 added ones give the 11 required.
    for (std::int32_t q = N; q >= m + 6; --q) {
      s.code[q] = s.code[q - 4];
      s.value[q] = s.value[q - 4];
      s.id[q] = s.id[q - 4];
      s.indexed[q] = s.indexed[q - 4];
      s.column[q] = s.column[q - 4];
    }
    for (std::int32_t q = m + 2; q <= m + 5 && q <= N; ++q) {
      s.code[q] = 0;
      s.value[q] = 0;
      s.id[q] = 0;
      s.indexed[q] = 0;
      s.column[q] = s.column[m];
    }
    // The grown count lets the outer loop reach the shifted tokens, so a later rotation in the
    // same expression gets its own room.
    s.count = std::min(s.count + 4, N);
  }
}

void Compiler::expand_parameters() {
  // The level is read after tokenizing, which receives it by reference. It governs only the values
  // stored in the slot: below level 2 they stay unconverted, while substitute_values converts the
  // working copy at any level.
  const bool convert = level_ >= 2;
  auto stored_value = [convert](std::int32_t k, std::int32_t e) {
    const double v = parameter_value_slot(k, e);
    const std::int32_t kind = parameter_unit_kind_of(k);
    return convert && kind != 0 ? unit_convert(v, kind, parameter_unit_system_of(k)) : v;
  };
  auto next = [this](std::int32_t p) {
    for (std::int32_t q = p + 1; q <= s_.count; ++q) {
      if (s_.code[q] != 0) return q;
    }
    return std::int32_t{0};
  };

  for (std::int32_t i = 1; i <= s_.count; ++i) {
    const std::int32_t code = s_.code[i];
    const std::int32_t column = s_.column[i];
    // Codes up to the literal code, empty positions included, are copied unchanged. Anything above
    // it refers to a parameter, first by parameter number and, after this step, by value slot.
    if (code <= kTokenLiteral) {
      working_append(code, s_.value[i], s_.id[i], s_.indexed[i], column);
      continue;
    }
    const std::int32_t k = code - kTokenLiteral;
    const std::int32_t size = parameter_size(k);
    if (s_.indexed[i] == 1) {
      // An indexed reference must be followed by exactly an opening bracket, one token and a
      // closing bracket. That token is a literal or a parameter, whose first value is taken; an
      // expression as index is rejected.
      const std::int32_t a = next(i), b = a != 0 ? next(a) : 0, c = b != 0 ? next(b) : 0;
      double index = 0.0;
      bool valid = a != 0 && b != 0 && c != 0 && s_.code[a] == kTokenOpen && s_.code[c] == kTokenClose;
      if (valid && s_.code[b] == kTokenLiteral) {
        index = round_half_away(s_.value[b]);
      } else if (valid && s_.code[b] > kTokenLiteral) {
        const std::int32_t kb = s_.code[b] - kTokenLiteral;
        mark_parameter_used(kb);
        index = round_half_away(parameter_value_slot(kb, 1));
      } else {
        valid = false;
      }
      // An index must name one of the parameter's values: anything else would
      // read another parameter's value slots.
      if (!valid || index < 1 || index > std::min(std::max(size, 1), kParameterValues)) {
        console_fault("Invalid index", b != 0 ? s_.column[b] : column);
      }
      const std::int32_t e = static_cast<std::int32_t>(index);
      working_append(kTokenLiteral + kParameterValues * (k - 1) + e, stored_value(k, e), s_.id[i], 0, column);
      // Three empty positions stand in for the brackets and the index, and the scan resumes after
      // the closing bracket, so the reference acts as a single value.
      for (std::int32_t q = 0; q < 3; ++q) working_append(0, 0.0, 0, 0, column);
      i = c;
      continue;
    }
    if (size <= 1) {
      working_append(kTokenLiteral + kParameterValues * (k - 1) + 1, stored_value(k, 1), s_.id[i], 0, column);
      continue;
    }
    // Size 6 in 2 rows gives 3 columns: an opening bracket, v1 v2 v3, a row separator, v4 v5 v6,
    // an empty position and the closing bracket, 10 positions in all. No separator follows the
    // last row. Values within a row stand side by side without commas.
    const std::int32_t rows = std::max(parameter_rows(k), 1);
    const std::int32_t columns = std::max(size / rows, 1);
    // The brackets are written in reduced form, so generate_operations does not take the values
    // for a source group still to be worked on.
    working_append(kTokenReducedOpen, 0.0, 0, 0, column);
    for (std::int32_t e = 1; e <= std::min(size, kParameterValues); ++e) {
      working_append(kTokenLiteral + kParameterValues * (k - 1) + e, stored_value(k, e), 0, 0, column);
      if (e % columns == 0 && e < size) working_append(kTokenRowSeparator, 0.0, 0, 0, column);
    }
    working_append(0, 0.0, 0, 0, column);
    working_append(kTokenReducedClose, 0.0, 0, 0, column);
  }
}

void Compiler::store_slot() {
  // The slot is reserved before the pointers are taken; keep this order so that they refer to
  // storage that exists for this slot.
  reserve_function_slots(k_);
  std::int32_t* types = function_types(k_);
  double* values = function_values(k_);
  std::int32_t* ids = function_ids(k_);
  // All positions are written, including the empty ones past the count, so nothing from an earlier
  // use of the slot remains. This must precede substitute_values: the slot keeps references to
  // parameters and variables, not just the numbers they have now.
  for (std::int32_t p = 1; p <= N; ++p) {
    types[p - 1] = w_.code[p];
    values[p - 1] = w_.value[p];
    ids[p - 1] = w_.id[p];
    stored_code_[p] = w_.code[p];
  }
}

void Compiler::substitute_values() {
  const double* variables = evaluation_context().variables;
  for (std::int32_t p = 1; p <= w_.count; ++p) {
    const std::int32_t code = w_.code[p];
    // Parameter references are tested first because they lie above the literal code, while
    // variables have their own range and index the array from 3000. Literals are left as they are.
    if (code > kTokenLiteral) {
      const std::int32_t slot = code - kTokenLiteral;
      const std::int32_t k = (slot - 1) / kParameterValues + 1;
      const std::int32_t kind = parameter_unit_kind_of(k);
      const double v = parameter_working_value(slot);
      w_.value[p] = kind != 0 ? unit_convert(v, kind, parameter_unit_system_of(k)) : v;
      mark_parameter_used(k);
      w_.code[p] = kValueKnown;
    } else if (code >= kTokenVariableFirst && code <= kTokenVariableLast) {
      w_.value[p] = variables[code - 3000];
      w_.code[p] = kValueKnown;
    }
  }
  std::int32_t nonempty = 0;
  for (std::int32_t p = 1; p <= w_.count; ++p) nonempty += w_.code[p] != 0 ? 1 : 0;
  for (std::int32_t p = 1; p <= w_.count; ++p) {
    if (!is_value_code(w_.code[p])) continue;
    // A value right before a source bracket, as in "2(3)", gives error 196; a final value right
    // after one, as in "(3)2", gives 197. The check has to run before code generation, which turns
    // source brackets into reduced ones. Brackets from expanded parameters are already reduced and
    // do not trigger it.
    const std::int32_t after = next_nonempty(p, w_.count);
    if (after != 0 && w_.code[after] == kTokenOpen) fault(after, 196);
    const std::int32_t before = prev_nonempty(p, 1);
    if (after == 0 && nonempty > 1 && before != 0 && w_.code[before] == kTokenClose) fault(p, 197);
  }
}

// ------------------------------------------------------ code generation

void Compiler::negate_value(std::int32_t p) {
  // Source and target are the same register, so the operand stays where it is.
  emit({p, 0, p, kOpNegate, 0, 0, 0, 0, 0, 0}, p);
  w_.value[p] = -w_.value[p];
}

// Negates the values of a reduced bracket group up to its first separator
// (so of a list only its first element).
void Compiler::negate_group_head(std::int32_t open) {
  const std::int32_t close = matching_close(open);
  // Separators inside nested brackets do not end the walk, since only those at depth 0 count. In
  // "-(1,2)" just the 1 is negated.
  std::int32_t depth = 0;
  for (std::int32_t q = open + 1; q < close; ++q) {
    const std::int32_t c = w_.code[q];
    if (c == kTokenReducedOpen) ++depth;
    if (c == kTokenReducedClose) --depth;
    if (depth == 0 && is_separator(c)) break;
    if (is_value_code(c)) negate_value(q);
  }
}

void Compiler::powers(std::int32_t lo, std::int32_t hi, std::int32_t* chain) {
  // The walked tokens (reduced brackets skipped); a reduced power leaves its
  // base as the last walked token, so chained powers reduce left to right.
  std::int32_t walked[N + 2];
  // The array works as a stack whose top three entries are tested for value, power, value. "2^3^2"
  // first reduces 2^3 into the position of the 2, then squares it, giving 64 rather than 512.
  std::int32_t n = 0;
  for (std::int32_t p = lo; p <= hi; ++p) {
    const std::int32_t c = w_.code[p];
    if (c == 0 || c == kTokenReducedOpen || c == kTokenReducedClose) continue;
    walked[n++] = p;
    if (n < 3) continue;
    const std::int32_t base = walked[n - 3], power = walked[n - 2], exponent = walked[n - 1];
    if (!is_value_code(w_.code[base]) || w_.code[power] != kTokenPower || !is_value_code(w_.code[exponent])) continue;
    // A base inside the brackets of a function that is not applied yet is its
    // argument, not its result: the power waits for the second walk.
    if (n >= 4 && is_function_code(w_.code[walked[n - 4]])) continue;
    // Two chained powers at one level are reduced ((a^b)^c); a third has no
    // meaning the language defines.
    if (++chain[base] > 2) fault(power);
    emit({base, exponent, base, kTokenPower, 0, 0, 0, 0, 0, 0}, power);
    w_.value[base] = std::pow(w_.value[base], w_.value[exponent]);
    w_.code[power] = 0;
    w_.code[exponent] = 0;
    // Dropping the power and the exponent leaves the base on top, ready for another power.
    n -= 2;
  }
}

void Compiler::leading_sign(std::int32_t lo, std::int32_t hi) {
  const std::int32_t f = next_nonempty(lo - 1, hi);
  if (f == 0) return;
  if (w_.code[f] == kTokenPlus) {
    w_.code[f] = 0;
    return;
  }
  if (w_.code[f] != kTokenMinus) return;
  // Powers are reduced before this step, so "-2^2" negates 4. A minus before a function is left
  // for functions, which passes the sign to it, and a minus with nothing behind it is left for
  // check_group.
  const std::int32_t n = next_nonempty(f, hi);
  if (n == 0) return;
  if (is_value_code(w_.code[n])) {
    negate_value(n);
    w_.code[f] = 0;
  } else if (w_.code[n] == kTokenReducedOpen) {
    negate_group_head(n);
    w_.code[f] = 0;
  }
}

void Compiler::functions(std::int32_t lo, std::int32_t hi) {
  for (std::int32_t p = lo; p <= hi; ++p) {
    const std::int32_t c = w_.code[p];
    // A sign at the start of the group, or right after a separator, a range
    // or a logical or relational operator, is never an addition.
    if (c == kTokenMinus || c == kTokenPlus) {
      const std::int32_t before = prev_nonempty(p, lo);
      const std::int32_t b = before != 0 ? w_.code[before] : 0;
      // A sign with an operand before it is a real addition or subtraction and waits for sums.
      if (before != 0 && !is_separator(b) && b != kTokenRange && !(b >= kTokenAnd && b <= kTokenNotEqual)) continue;
      const std::int32_t n = next_nonempty(p, hi);
      if (n == 0) continue;
      if (c == kTokenPlus) {
        w_.code[p] = 0;
      } else if (is_value_code(w_.code[n])) {
        negate_value(n);
        w_.code[p] = 0;
      } else if (w_.code[n] == kTokenReducedOpen) {
        negate_group_head(n);
        w_.code[p] = 0;
      } else if (is_function_code(w_.code[n])) {
        // The function is applied here together with its sign, and the loop then jumps to its name
        // so that it is not applied twice.
        w_.code[p] = 0;
        apply_function(n, true);
        p = n;
      }
      continue;
    }
    if (is_function_code(c)) apply_function(p, false);
  }
}

void Compiler::apply_function(std::int32_t p, bool negated) {
  const std::int32_t code = w_.code[p];
  const IntrinsicForm form = intrinsic_form(code);
  // The sign travels in two ways: single-register forms get a separate negate record, while
  // gathering and matrix forms carry it in the last field of their own record.
  const std::int32_t neg = negated ? 1 : 0;

  if (form == IntrinsicForm::name_value) {
    // There are no arguments, so the position of the name itself becomes the result register. Its
    // value is unknown while compiling and is set to 0.
    emit({p, 0, p, code, 0, 0, 0, 0, 0, 0}, p);
    w_.code[p] = kTokenLiteral;
    w_.value[p] = 0.0;
    if (negated) negate_value(p);
    return;
  }
  // Every other form needs its reduced bracket group right after the name;
  // a name without one is left for the group check, which reports it.
  const std::int32_t open = p + 1;
  if (open > N || w_.code[open] != kTokenReducedOpen) return;
  const std::int32_t close = matching_close(open);
  if (form == IntrinsicForm::list) return;  // applied with its own group

  if (form == IntrinsicForm::in_place) {
    std::int32_t a = 0;
    // The group inside the brackets is already reduced, so its first value is the argument, and
    // the result replaces it in the same register. The name is emptied, but the brackets stay.
    for (std::int32_t q = open + 1; q < close && a == 0; ++q) a = is_value_code(w_.code[q]) ? q : 0;
    if (a == 0) fault(p);
    if (code == kCodeSqrt && w_.value[a] < 0) fault(p, 71);
    emit({a, 0, a, code, record_offset(code, offsets_), 0, 0, 0, 0, 0}, p);
    if (code == kCodeSqrt) w_.value[a] = std::sqrt(w_.value[a]);
    if (code == kCodeFloor) w_.value[a] = std::floor(w_.value[a]);
    if (code == kCodeRound) w_.value[a] = round_half_away(w_.value[a]);
    w_.code[p] = 0;
    if (negated) negate_value(a);
    return;
  }

  if (form == IntrinsicForm::gather) {
    const Extent e = extent(p, +1, p + 1, close);
    if (e.count == 0) fault(p);
    // A cross product takes two vectors of three components each, written as one run of six
    // values.
    if (code == kCodeCross && e.count != 6) fault(p, 238);
    // Gathered arguments pass through a buffer of 20 values.
    if (code != kCodeNormalize && e.count > kMaxArguments) fault(p);
    emit({e.first, 0, e.first, code, 0, e.last, 0, 0, 0, neg}, p);
    w_.code[p] = 0;
    if (code == kCodeNormalize) return;  // normalised in place
    // The result stays in the first register (three for "cross"); the other
    // arguments are consumed.
    const std::int32_t kept = code == kCodeCross ? 3 : 1;
    // Results are packed into consecutive registers even where commas stood. With six arguments at
    // positions 10 to 20, positions 10, 11 and 12 become values, although 11 held a comma, and 13
    // to 20 are emptied.
    for (std::int32_t q = e.first; q <= e.last; ++q) {
      if (q < e.first + kept) {
        w_.code[q] = kTokenLiteral;
      } else {
        w_.code[q] = 0;
      }
    }
    return;
  }

  // Matrix operations.
  w_.code[p] = 0;
  const std::int32_t s = open + 1, end = close - 1;
  if (code == kCodeInv) {
    // The codes inside the brackets stay as they are, so the inverse keeps the layout of its
    // argument.
    const std::int32_t n = count_values(s, end);
    if (n != 4 && n != 9) fault(p);  // a 2 by 2 or 3 by 3 matrix
    emit({s, s, end, code, 0, 0, 0, 0, 0, neg}, p);
    return;
  }
  if (code == kCodeTransp) {
    // A matrix-valued parameter directly inside the brackets loses its
    // opening bracket, so that a one-row parameter forms one run of values.
    if (stored_code_[s] == kTokenReducedOpen && w_.code[s] == kTokenReducedOpen) w_.code[s] = 0;
    std::int32_t a = 0;
    for (std::int32_t q = s; q <= end && a == 0; ++q) a = is_value_code(w_.code[q]) ? q : 0;
    if (a == 0) fault(p);
    std::int32_t run_end = a, n = 0, depth = 0;
    // The run stops at the first separator or closing bracket at depth 0. A one-row parameter of
    // four values ends at its own closing bracket with n = 4. A 2 by 2 parameter ends after its
    // first row with n = 2, and the count over the whole bracket below then finds 4.
    for (std::int32_t q = a; q <= close; ++q) {
      const std::int32_t c = w_.code[q];
      if (c == kTokenReducedOpen) ++depth;
      if (c == kTokenReducedClose && depth-- == 0) break;
      if (depth == 0 && is_separator(c)) break;
      if (q == close) break;
      n += is_value_code(c) ? 1 : 0;
      run_end = q;
    }
    if (n != 4 && n != 9) {
      // A matrix written with row separators: all values inside the brackets.
      n = count_values(s, end);
      run_end = end;
      if (n != 4 && n != 9) fault(p);
    }
    emit({a, a, run_end, code, 0, 0, 0, n, 0, neg}, p);
    return;
  }
  if (code == kCodeRotmat) {
    // Besides the four arguments, the group needs the 11 positions that make_room_for_rotmat
    // provides. The result is laid out as offsets 0 to 2, 4 to 6 and 8 to 10 for the rows, with
    // separators at 3 and 7.
    if (count_values(s, end) != 4 || end - s + 1 < 11) fault(p);
    emit({s, s, end, code, 0, 0, 0, 0, 0, neg}, p);
    for (std::int32_t q = s; q <= end; ++q) {
      const std::int32_t r = q - s;
      w_.code[q] = r >= 11 ? 0 : (r == 3 || r == 7) ? kTokenRowSeparator : kTokenLiteral;
      w_.value[q] = 0.0;
    }
    return;
  }
  if (code == kCodeMatmul) {
    const Extent a = extent(open, +1, s, end);
    std::int32_t separator = 0;
    // The first operand's closing bracket and empty positions may stand before the separator;
    // anything else ends the search, and the missing second operand then counts as 0 values.
    for (std::int32_t q = a.last + 1; q <= end && separator == 0; ++q) {
      if (w_.code[q] == kTokenComma || w_.code[q] == kTokenRowSeparator) separator = q;
      else if (w_.code[q] != 0 && w_.code[q] != kTokenReducedClose) break;
    }
    const Extent b = separator != 0 ? extent(separator, +1, s, end) : Extent{};
    const int registers = matmul_result_registers(a.count, b.count);
    if (registers == 0) {
      const std::string counts = list_directed(a.count, b.count);
      console_fault("Error: matmul" + counts, w_.column[p]);
    }
    // The result is written from the start of the first operand and must not run past the second.
    // Two bracketed 3-vectors with commas span 5 + 3 + 5 = 13 positions, enough for the 11 of
    // their product.
    if (b.last - a.first + 1 < registers) fault(p);
    emit({a.first, a.first, a.last, code, 0, b.first, b.last, a.count, b.count, neg}, p);
    // Everything between the operands is overwritten or emptied, including the brackets there. The
    // opening bracket of the first operand and the closing bracket of the second survive and form
    // a pair again.
    for (std::int32_t q = a.first; q <= b.last; ++q) {
      const std::int32_t r = q - a.first;
      const bool separator_at = (registers == 5 && r == 2) || (registers == 11 && (r == 3 || r == 7));
      w_.code[q] = r >= registers ? 0 : separator_at ? kTokenRowSeparator : kTokenLiteral;
    }
    return;
  }
}

void Compiler::products(std::int32_t lo, std::int32_t hi) {
  // Multiplication and division share one pass from left to right, so "8/2*4" is (8/2)*4 = 16.
  for (std::int32_t p = lo; p <= hi; ++p) {
    const std::int32_t op = w_.code[p];
    if (op != kTokenTimes && op != kTokenDivide && op != kTokenTimesMinus && op != kTokenDivideMinus) continue;
    const Extent l = extent(p, -1, lo, hi);
    const Extent r = extent(p, +1, lo, hi);
    if (l.count == 0 || r.count == 0) fault(p);
    const bool division = op == kTokenDivide || op == kTokenDivideMinus;
    // A divisor is one value, and a product scales a vector by one value:
    // the operations act on one operand with a single value of the other.
    if ((division && r.count > 1) || (l.count > 1 && r.count > 1)) fault(p);
    const std::int32_t span_l = l.last - l.first + 1, span_r = r.last - r.first + 1;
    // The record acts on the longer operand and reads the other as the factor, so in "2*(1,2,3)"
    // the result stays in the positions of the vector. A division has to stay on the left whatever
    // the lengths, as its operands cannot be swapped.
    if (span_l >= span_r || division) {
      emit({l.first, l.first, l.last, op, 0, r.first, r.last, 0, 0, 0}, p);
      for (std::int32_t q = r.first; q <= r.last; ++q) w_.code[q] = 0;
    } else {
      emit({l.first, r.first, r.last, op, 0, l.first, l.last, 0, 0, 0}, p);
      for (std::int32_t q = l.first; q <= l.last; ++q) w_.code[q] = 0;
    }
    w_.code[p] = 0;
  }
}

void Compiler::sums(std::int32_t lo, std::int32_t hi) {
  // A sign at the first non-empty position has been dealt with by the earlier steps, so the scan
  // starts behind it.
  const std::int32_t first = next_nonempty(lo - 1, hi);
  for (std::int32_t p = first + 1; first != 0 && p <= hi; ++p) {
    const std::int32_t op = w_.code[p];
    if (op != kTokenPlus && op != kTokenMinus) continue;
    const Extent l = extent(p, -1, lo, hi);
    const Extent r = extent(p, +1, lo, hi);
    if (l.count == 0 || r.count == 0) fault(p);
    // Vectors add element by element, and one value adds to every element;
    // a single value minus a vector has no such reading.
    if ((l.count > 1 && r.count > 1 && l.count != r.count) || (op == kTokenMinus && l.count == 1 && r.count > 1)) {
      fault(p, 239);
    }
    const std::int32_t span_l = l.last - l.first + 1, span_r = r.last - r.first + 1;
    // Operands swap only for a plus, where order does not matter; a subtraction keeps its result
    // on the left. The record carries both value counts because the ranges can also contain
    // separators and empty positions.
    if (span_l < span_r && op == kTokenPlus) {
      emit({l.first, r.first, r.last, op, 0, l.first, l.last, r.count, l.count, 0}, p);
      for (std::int32_t q = l.first; q <= l.last; ++q) w_.code[q] = 0;
    } else {
      emit({l.first, l.first, l.last, op, 0, r.first, r.last, l.count, r.count, 0}, p);
      for (std::int32_t q = r.first; q <= r.last; ++q) w_.code[q] = 0;
    }
    w_.code[p] = 0;
  }
}

void Compiler::list_function(std::int32_t lo, std::int32_t hi) {
  // The group starts one position after its bracket, so a function name directly before the
  // bracket sits at lo - 2. Plain groups and other forms return at once.
  const std::int32_t q = lo - 2;
  if (q < 1 || intrinsic_form(w_.code[q]) != IntrinsicForm::list) return;
  const std::int32_t code = w_.code[q];
  const bool any_contents = code == kCodeCurve || code == kCodeCurveSlope || code == kCodeFieldRef;
  std::int32_t values = 0;
  double low = 1e20, high = -1e20;
  for (std::int32_t p = lo; p <= hi; ++p) {
    const std::int32_t c = w_.code[p];
    if (is_value_code(c)) {
      ++values;
      low = std::min(low, w_.value[p]);
      high = std::max(high, w_.value[p]);
    } else if (!any_contents && c != 0 && c != kTokenComma && c != kTokenReducedOpen && c != kTokenReducedClose) {
      fault(p);
    }
  }
  const bool smooth = code == kCodeSmoothD || code == kCodeSmoothV || code == kCodeSmoothA;
  if ((smooth && values != 3) || values > kMaxArguments) fault(q);
  // The smoothing functions leave their result at the last position inside the brackets and the
  // others at the name. The group is cleared first, because the result may lie within it.
  const std::int32_t target = smooth ? hi : q;
  emit({lo, hi, target, code, 0, 0, 0, 0, 0, 0}, q);
  for (std::int32_t p = lo; p <= hi; ++p) w_.code[p] = 0;
  if (smooth) w_.code[q] = 0;
  w_.code[target] = kTokenLiteral;
  w_.value[target] = code == kCodeMin ? low : code == kCodeMax ? high : 0.0;
}

void Compiler::check_group(std::int32_t lo, std::int32_t hi) {
  // Every operator and function of the group should have been consumed by now. What is left, such
  // as a function without brackets or a power without exponent, is an error; values and separators
  // may remain.
  for (std::int32_t p = lo; p <= hi; ++p) {
    if (is_operator(w_.code[p]) || is_function_code(w_.code[p])) fault(p);
  }
}

void Compiler::generate_operations() {
  std::int32_t chain[N + 2];
  while (true) {
    std::int32_t open = 0;
    // The last opening bracket and the first closing one after it enclose an innermost group. In
    // "2*(3+(4-1))" the order is 4-1, then 3+..., then the whole list. Each round reduces one
    // pair, so the loop ends with a pass over the full list.
    for (std::int32_t p = w_.count; p >= 1 && open == 0; --p) open = w_.code[p] == kTokenOpen ? p : 0;
    std::int32_t lo = 1, hi = w_.count;
    if (open != 0) {
      std::int32_t close = 0;
      for (std::int32_t p = open + 1; p <= w_.count && close == 0; ++p) close = w_.code[p] == kTokenClose ? p : 0;
      if (close == 0) fault(open, 132);
      w_.code[open] = kTokenReducedOpen;
      w_.code[close] = kTokenReducedClose;
      lo = open + 1;
      hi = close - 1;
    } else {
      // With no opening bracket left, any remaining closing bracket has no partner.
      for (std::int32_t p = 1; p <= w_.count; ++p) {
        if (w_.code[p] == kTokenClose) fault(p, 132);
      }
    }
    // Clearing the counts limits chained powers per group, so "(2^3^2)^2" is accepted.
    std::fill(std::begin(chain), std::end(chain), 0);
    powers(lo, hi, chain);
    leading_sign(lo, hi);
    functions(lo, hi);
    // The second walk takes powers whose base is a function result. In "sqrt(4)^2" the first walk
    // sees the unapplied name before the 4 and waits; once functions has emptied the name, the
    // square is reduced. Both walks come before products and sums, which gives powers their
    // precedence.
    powers(lo, hi, chain);
    products(lo, hi);
    sums(lo, hi);
    if (open != 0) list_function(lo, hi);
    check_group(lo, hi);
    if (open == 0) break;
  }
}

void Compiler::run() {
  // The needs are cleared before the tokenizer receives them, and the entry points read them after
  // the run.
  for (int i = 0; i < kExpressionNeeds; ++i) needs_[i] = 0;
  tokenize_source();
  normalise_signs();
  make_room_for_rotmat();
  expand_parameters();
  store_slot();
  substitute_values();
  generate_operations();

  std::int32_t* operations = function_operations(k_);
  // The whole operation area is zeroed first, so records of a longer earlier expression do not
  // linger. The copy relies on a record being laid out as kOperationFields consecutive 32-bit
  // integers.
  std::fill(operations, operations + kSlotOperations * kOperationFields, 0);
  std::memcpy(operations, records_, sizeof(OperationRecord) * static_cast<std::size_t>(record_count_));
  function_length(k_) = record_count_;
  std::int32_t live = 0;
  // This counts the values still standing after reduction: "1,2+3" leaves two, the 1 and the sum.
  // It depends on codes of values starting at 3000 and other codes staying below.
  for (std::int32_t p = 1; p <= N; ++p) live += w_.code[p] >= 3000 ? 1 : 0;
  compiled_value_count = live;
}

}  // namespace

void compile_expression(std::int32_t k, InputLine& text, std::int32_t start, std::int32_t end, std::int32_t& level,
                        std::int32_t needs[kExpressionNeeds], std::int32_t curve_exempt, std::int32_t transformation,
                        std::int32_t rewrite_ids) {
  std::int32_t offsets[5];
  transform_offsets(transformation, offsets);
  Compiler(k, text, start, end, level, needs, curve_exempt, offsets, rewrite_ids).run();
  // The level is tested after the run, which may have changed it. If one of the first three needs
  // is set at level 2 or higher, all needs are cleared and the level is raised to at least 3: 2
  // becomes 3 and 5 stays 5. Below level 2 the needs are handed to the caller as they are.
  if ((needs[0] != 0 || needs[1] != 0 || needs[2] != 0) && level >= 2) {
    for (int i = 0; i < kExpressionNeeds; ++i) needs[i] = 0;
    level = std::max(level, 3);
  }
}

void compile_expression_plain(std::int32_t k, InputLine& text, std::int32_t start, std::int32_t end,
                              std::int32_t& level, std::int32_t needs[kExpressionNeeds], std::int32_t curve_exempt,
                              std::int32_t rewrite_ids) {
  // With zero offsets no ID is shifted. The handling of needs and level afterwards matches
  // compile_expression, and the two must be changed together to stay alike.
  const std::int32_t offsets[5] = {0, 0, 0, 0, 0};
  Compiler(k, text, start, end, level, needs, curve_exempt, offsets, rewrite_ids).run();
  if ((needs[0] != 0 || needs[1] != 0 || needs[2] != 0) && level >= 2) {
    for (int i = 0; i < kExpressionNeeds; ++i) needs[i] = 0;
    level = std::max(level, 3);
  }
}
