// Conditional blocks: the directives and the level states.
#include "core/input/conditionals.h"

#include <string>

#include "core/input/expression_hooks.h"
#include "core/input/reader.h"

namespace {

bool begins(const InputLine& line, std::string_view word) {
  return line_view(line).substr(0, word.size()) == word;
}

std::string_view condition_text(const InputLine& line, std::size_t first_column) {
  return line_view(line).substr(first_column - 1);
}

}  // namespace

ConditionalDirective conditional_directive(const InputLine& line) {
  if (line[0] != '~') return ConditionalDirective::none;  // most lines: data
  if (begins(line, "~if ")) return ConditionalDirective::if_block;
  if (begins(line, "~else_if")) return ConditionalDirective::else_if;
  if (begins(line, "~else")) return ConditionalDirective::else_block;
  if (begins(line, "~end_if")) return ConditionalDirective::end_if;
  return ConditionalDirective::none;
}

void apply_conditional(ConditionalStack& stack, ConditionalDirective directive, const InputLine& line,
                       std::int32_t file_number, std::int32_t line_number, int owner) {
  switch (directive) {
    case ConditionalDirective::none:
      return;
    case ConditionalDirective::if_block: {
      if (stack.depth >= kMaxConditionalLevels) {
        reader_error(file_number, line_number,
                     "More than " + std::to_string(kMaxConditionalLevels) + " nested ~if blocks");
      }
      int state = kBranchDone;
      if (!stack.skipping()) {
        state = evaluate_condition_text(condition_text(line, 4)) != 0 ? kBranchKept : kBranchSeeking;
      }
      stack.depth += 1;
      stack.levels[stack.depth] = ConditionalLevel{state, file_number, line_number, owner};
      return;
    }
    case ConditionalDirective::else_if: {
      if (stack.depth == 0) reader_error(file_number, line_number, "~else_if without ~if");
      int& state = stack.levels[stack.depth].state;
      if (state == kBranchKept) {
        state = kBranchDone;
      } else if (state == kBranchSeeking) {
        state = evaluate_condition_text(condition_text(line, 9)) != 0 ? kBranchKept : kBranchSeeking;
      }
      return;
    }
    case ConditionalDirective::else_block: {
      if (stack.depth == 0) reader_error(file_number, line_number, "~else without ~if");
      int& state = stack.levels[stack.depth].state;
      if (state == kBranchKept) {
        state = kBranchDone;
      } else if (state == kBranchSeeking) {
        state = kBranchKept;
      }
      return;
    }
    case ConditionalDirective::end_if:
      if (stack.depth == 0) reader_error(file_number, line_number, "~end_if without ~if");
      stack.depth -= 1;
      return;
  }
}
