// Repeat blocks of the command file: "~repeat <count>" .. "~end_repeat".
//
// While a block is open the reader collects its lines in the repeat list of
// the keyword store and records one entry per "~repeat" line. When the
// outermost block closes, expand_repeat_blocks writes the block into the line
// list once per cycle, each copy headed by a marker line "*REPEAT_CYCLE"
// that carries the block's nesting level and the cycle number. Conditional
// directives, scope lines and parameter definitions inside the block are
// treated anew in every cycle; nested blocks are expanded in place.
#pragma once

#include <cstdint>
#include <string>

#include "core/input/input_line.h"

// Blocks nest at most this deep (one counter per level).
inline constexpr int kMaxRepeatNesting = 6;
// Most "~repeat" lines inside one outermost block, itself included.
inline constexpr int kMaxRepeatEntries = 100;

// The cycle counters of the nesting levels 1 to 6 in entries 1 to 6 (entry 0
// unused), read by expressions as r1 to r6. Set by the expansion and, during
// the keyword pass, by the marker lines. Entries 1 to 100 are the block of 100
// integers the expression language binds (repeat_cycle_counters + 1); the
// entries after the sixth stay 0.
inline constexpr int kRepeatCounterBlock = 100;
extern std::int32_t repeat_cycle_counters[kRepeatCounterBlock + 1];

struct RepeatEntry {
  bool open = false;
  std::int32_t first = 0;   // first line of the block in the repeat list
  std::int32_t last = 0;    // last line of the block in the repeat list
  std::int32_t depth = 0;   // nesting depth, 1 for an outermost block
  std::string count_text;   // the text after "~repeat "
  std::int32_t file_number = 0;  // the "~repeat" line
  std::int32_t line_number = 0;
  int owner = 0;            // the reader's file level that opened it
};

// Expands entry `index` (0-based) of entries[0 .. count - 1] and, through
// recursion, the blocks nested in it into the line list. Errors (count,
// conditions, parameters, an "~if " left open inside a cycle, scopes beyond
// the scope table) end the run naming the line.
void expand_repeat_blocks(const RepeatEntry* entries, int index, int count);

// Empties the repeat list (its counters and the fill marks of its text and
// integers), keeping the storage.
void empty_repeat_list();

// The marker line of level d and cycle k: "*REPEAT_CYCLE", the level in
// columns 20-29 and the cycle in columns 30-39, right-aligned.
InputLine repeat_marker_line(std::int32_t level, std::int32_t cycle);

// Reads a marker line: true for a "*REPEAT_CYCLE" line, with its level and
// cycle.
bool read_repeat_marker(const InputLine& line, std::int32_t& level, std::int32_t& cycle);

// Sets the counter of a marker line's level to its cycle (the keyword pass
// calls it for every marker it meets); false for any other line and for a
// level outside 1 to 6.
bool apply_repeat_marker(const InputLine& line);
