// Conditional blocks of the command file: "~if ", "~else_if", "~else" and
// "~end_if" (matched in lower case at the start of the line).
//
// Each open level remembers whether one of its branches is being kept, none
// has been kept yet, or one was kept already; a line is skipped while any
// level is not keeping its branch. A level opened inside skipped lines skips
// all its branches, and its conditions are not evaluated. Used by the reader
// for the lines it reads and by the repeat expansion for every cycle.
#pragma once

#include <cstdint>

#include "core/input/input_line.h"

inline constexpr int kMaxConditionalLevels = 100;

enum class ConditionalDirective { none, if_block, else_if, else_block, end_if };

// The directive a (lower-cased) line begins with: "~if " (with the blank),
// "~else_if", any other "~else", "~end_if".
ConditionalDirective conditional_directive(const InputLine& line);

// States of one level.
inline constexpr int kBranchKept = 0;     // the current branch is kept
inline constexpr int kBranchSeeking = 1;  // no branch kept yet: lines skipped
inline constexpr int kBranchDone = 2;     // a branch was kept (or the level is skipped): lines skipped

struct ConditionalLevel {
  int state = kBranchKept;
  std::int32_t file_number = 0;  // the "~if " line, for the message of a block left open
  std::int32_t line_number = 0;
  int owner = 0;                 // who opened it (the reader: its file level)
};

struct ConditionalStack {
  int depth = 0;
  ConditionalLevel levels[kMaxConditionalLevels + 1];  // levels 1 .. depth

  bool skipping() const {
    for (int k = 1; k <= depth; ++k) {
      if (levels[k].state != kBranchKept) return true;
    }
    return false;
  }
};

// Applies a directive read at file_number / line_number. "~if " evaluates
// its condition (from column 4) and "~else_if" its own (from column 9) only
// when that decides which lines are kept. A directive without an open "~if "
// and a 101st nested level are input errors naming the line.
void apply_conditional(ConditionalStack& stack, ConditionalDirective directive, const InputLine& line,
                       std::int32_t file_number, std::int32_t line_number, int owner);
