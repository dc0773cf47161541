// A command-file line as the input layer handles it: 160 columns, blank-padded.
#pragma once

#include <algorithm>
#include <array>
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

inline std::string_view line_view(const InputLine& line) { return {line.data(), line.size()}; }

// The line's text without trailing blanks.
inline std::string line_text(const InputLine& line) { return std::string(trim_right(line_view(line))); }
