// A command-file line as the input layer handles it: 160 columns, blank-padded.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "core/database/fixed_format.h"

inline constexpr int kLineLength = 160;

// Column c (1-based) of a line is element c - 1.
using InputLine = std::array<char, kLineLength>;

// The text cut to 160 columns and padded with blanks.
inline InputLine make_input_line(std::string_view text) {
  InputLine line;
  const std::size_t n = std::min<std::size_t>(text.size(), kLineLength);
  std::copy_n(text.data(), n, line.data());
  std::fill(line.data() + n, line.data() + kLineLength, ' ');
  return line;
}

// The eight elements from i (0-based, i + 8 <= kLineLength) are all blanks:
// one 64-bit compare, the fast path through the padding of a line.
inline bool eight_blanks_at(const InputLine& line, std::size_t i) {
  constexpr std::uint64_t kEightBlanks = 0x2020202020202020ull;
  std::uint64_t eight;
  std::memcpy(&eight, line.data() + i, sizeof eight);
  return eight == kEightBlanks;
}

inline std::string_view line_view(const InputLine& line) { return {line.data(), line.size()}; }

// Length of the line without its trailing blanks: eight at a time through the
// padding, then one at a time.
inline int text_end(const InputLine& line) {
  int end = kLineLength;
  while (end >= 8 && eight_blanks_at(line, static_cast<std::size_t>(end - 8))) end -= 8;
  while (end > 0 && line[static_cast<std::size_t>(end - 1)] == ' ') --end;
  return end;
}

// The line's text without trailing blanks.
inline std::string line_text(const InputLine& line) { return std::string(trim_right(line_view(line))); }
