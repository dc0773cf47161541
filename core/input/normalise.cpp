// Data-line normalisation: protection, upper-casing and word replacements.
#include "core/input/normalise.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <cctype>
#include <iterator>

#include "core/input/units.h"

namespace {

BracketExpander bracket_expander = nullptr;

bool is_lower(char c) { return c >= 'a' && c <= 'z'; }

// True when columns i .. i + n - 1 (0-based) exist and none is protected.
bool unprotected(const ProtectionMask& mask, std::size_t i, std::size_t n) {
  if (i + n > mask.size()) return false;
  return std::none_of(mask.begin() + i, mask.begin() + i + n, [](std::uint8_t m) { return m != 0; });
}

bool word_separator(char c) { return c == ' ' || c == ','; }

// The n columns at i stand alone: bounded by the line's ends, blanks or commas.
bool standalone(const InputLine& line, std::size_t i, std::size_t n) {
  if (i + n > line.size()) return false;
  if (i > 0 && !word_separator(line[i - 1])) return false;
  if (i + n < line.size() && !word_separator(line[i + n])) return false;
  return true;
}

// The word stands at column i. Compared character by character: the scans
// below ask at every column of every data line, and almost every call ends
// at the first character.
bool matches(const InputLine& line, std::size_t i, std::string_view word) {
  if (i + word.size() > line.size()) return false;
  for (std::size_t k = 0; k < word.size(); ++k)
    if (line[i + k] != word[k]) return false;
  return true;
}

void overwrite(InputLine& line, std::size_t i, std::string_view text) {
  std::copy(text.begin(), text.end(), line.begin() + i);
}

bool is_direction(char c) { return c == 'X' || c == 'Y' || c == 'Z'; }

struct Replacement {
  std::string_view word;
  std::string_view text;
};

// Analysis presets: the preset number right-aligned in three columns.
constexpr Replacement kPresets[] = {
    {"GENERAL", "  0"}, {"FORMING", "901"}, {"BALLISTIC", "902"}, {"BLAST", "903"},
    {"CRASH", "904"},   {"CONTACT", "905"}, {"FAST", "906"},      {"TEST", "907"},
};

// Entity and target words: 0 node, 1 node set, 3 face set, 4 element, 5 element
// set, 6 part, 7 part set, 8 geometry set, 10 selection, 41 curve, -7, -8 and
// -9 special targets, 100 all; rotations 4 to 6.
constexpr Replacement kTwoLetterWords[] = {
    {"RB", "-8"}, {"RX", "4 "}, {"RY", "5 "}, {"RZ", "6 "}, {"NS", "1 "}, {"FS", "3 "},
    {"ES", "5 "}, {"PS", "7 "}, {"GS", "8 "}, {"CR", "41"}, {"LE", "10"}, {"DP", "-7"},
};

// One-letter words: motion kinds A, V, D; directions X, Y, Z; entities N, M, E,
// P, G.
constexpr Replacement kOneLetterWords[] = {
    {"A", "0"}, {"V", "1"}, {"D", "2"}, {"X", "1"}, {"Y", "2"}, {"Z", "3"},
    {"N", "0"}, {"M", "2"}, {"E", "4"}, {"P", "6"}, {"G", "9"},
};

// The capitals that start a word substitute_data_words replaces (E needs a
// separator after it).
bool starts_substituted_word(char c) {
  switch (c) {
    case 'A': case 'D': case 'F': case 'G': case 'M': case 'N': case 'P':
    case 'R': case 'S': case 'V': case 'X': case 'Y': case 'Z': return true;
    default: return false;
  }
}

bool needs_substitution(const InputLine& line) {
  const std::size_t n = line.size();
  for (std::size_t i = 0; i + 1 < n;) {
    // Eight blanks at a time through the padding of the line.
    if (i + 8 < n && eight_blanks_at(line, i)) {
      i += 8;
      continue;
    }
    const char c = line[i];
    if (starts_substituted_word(c)) return true;
    if (c == 'E' && word_separator(line[i + 1])) return true;
    ++i;
  }
  return false;
}

}  // namespace

void set_bracket_expander(BracketExpander expander) { bracket_expander = expander; }

void protect_line_fields(const InputLine& line, int& quoted_line, std::string& quoted_text, ProtectionMask& mask) {
  mask.fill(0);
  quoted_line = 0;
  quoted_text.clear();
  const std::size_t n = line.size();

  // Each scan below visits only the columns holding its character, found
  // with memchr (most data lines hold none of them).
  auto next_of = [&](char wanted, std::size_t from) -> std::size_t {
    if (from >= n) return n;
    const void* at = std::memchr(line.data() + from, wanted, n - from);
    return at == nullptr ? n : static_cast<std::size_t>(static_cast<const char*>(at) - line.data());
  };

  bool closed_pair = false;
  std::size_t open = 0;
  bool inside = false;
  std::size_t last_open = 0, last_close = 0;
  for (std::size_t i = next_of('"', 0); i < n; i = next_of('"', i + 1)) {
    if (!inside) {
      inside = true;
      open = i;
    } else {
      inside = false;
      std::fill(mask.begin() + open, mask.begin() + i + 1, 1);
      closed_pair = true;
      last_open = open;
      last_close = i;
    }
  }
  if (inside) std::fill(mask.begin() + open, mask.end(), 1);

  if (closed_pair) {
    quoted_text.assign(line.begin() + last_open + 1, line.begin() + last_close);
    const std::size_t trimmed = trim_blanks(line_view(line)).size();
    if (trimmed == quoted_text.size() + 2) {
      quoted_line = 1;
      if (bracket_expander != nullptr) quoted_text = bracket_expander(quoted_text);
    }
  }

  for (std::size_t i = std::min(next_of('[', 0), next_of('%', 0)); i < n;
       i = std::min(next_of('[', i + 1), next_of('%', i + 1))) {
    std::size_t end = i;
    while (end < n && line[end] != ']') ++end;
    std::fill(mask.begin() + i, mask.begin() + std::min(end + 1, n), 1);
  }

  for (std::size_t i = next_of('f', 0); i + 3 <= n; i = next_of('f', i + 1)) {
    if (matches(line, i, "fcn") || matches(line, i, "fld")) std::fill(mask.begin() + i, mask.begin() + i + 3, 1);
  }
}

int upcase_plain_fields(InputLine& line, int length, const ProtectionMask& mask) {
  const int end = std::clamp(length, 0, kLineLength);
  int start = 0;
  int last_field = 0;
  bool plain = true;
  for (int c = 0; c < end; ++c) {
    const char ch = line[c];
    if (ch == '%' || ch == '(' || ch == '[') plain = false;
    if (c > 0) {
      if (ch == '*' || ch == '/') plain = false;
      if ((ch == '+' || ch == '-') && line[c - 1] != 'e' && line[c - 1] != 'E') plain = false;
    }
    if (ch == ',' || c == end - 1) {
      if (plain) {
        for (int k = start; k <= c; ++k) {
          if (mask[k] == 0 && is_lower(line[k])) line[k] = static_cast<char>(line[k] - 'a' + 'A');
        }
      }
      last_field = c - start + 1;
      start = c + 1;
      plain = true;
    }
  }
  return last_field;
}

void substitute_data_words(InputLine& line, const ProtectionMask& mask, int quoted_line) {
  if (quoted_line == 1 || !needs_substitution(line)) return;
  const std::size_t n = line.size();

  // Direction triples and pairs, whatever the field boundaries.
  for (std::size_t i = 0; i + 3 <= n; ++i) {
    const char a = line[i], b = line[i + 1], c = line[i + 2];
    if (is_direction(a) && is_direction(b) && is_direction(c) && a != b && b != c && a != c &&
        unprotected(mask, i, 3)) {
      overwrite(line, i, "  7");
    }
  }
  for (std::size_t i = 0; i + 2 <= n; ++i) {
    const char a = line[i], b = line[i + 1];
    if (!is_direction(a) || !is_direction(b) || a == b || !unprotected(mask, i, 2)) continue;
    const char other = static_cast<char>('X' + 'Y' + 'Z' - a - b);
    overwrite(line, i, other == 'Z' ? " 4" : other == 'Y' ? " 6" : " 5");
  }

  // Analysis presets, starting in one of the first four columns.
  for (std::size_t i = 0; i < 4; ++i) {
    for (const Replacement& preset : kPresets) {
      const std::size_t width = preset.word.size();
      if (!matches(line, i, preset.word) || !unprotected(mask, i, width)) continue;
      if (!standalone(line, i, width)) continue;
      if (preset.word == "CONTACT" && (i + width >= n || line[i + width] != ' ')) continue;
      std::string text(preset.text);
      text.resize(width, ' ');
      overwrite(line, i, text);
    }
  }

  if (!matches(line, 0, "~CONVERT")) unit_names_to_numbers(line, mask.data());

  // ALL and SPH, as whole words outside protected columns.
  for (std::size_t i = 0; i + 3 <= n; ++i) {
    if (!unprotected(mask, i, 3) || !standalone(line, i, 3)) continue;
    if (matches(line, i, "ALL")) overwrite(line, i, "100");
    else if (matches(line, i, "SPH")) overwrite(line, i, " -9");
  }

  for (std::size_t i = 0; i + 2 <= n; ++i) {
    if (!unprotected(mask, i, 2) || !standalone(line, i, 2)) continue;
    for (const Replacement& word : kTwoLetterWords) {
      if (matches(line, i, word.word)) {
        overwrite(line, i, word.text);
        break;
      }
    }
  }

  for (std::size_t i = 0; i < n; ++i) {
    if (!unprotected(mask, i, 1) || !standalone(line, i, 1)) continue;
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(line[i])));
    for (const Replacement& word : kOneLetterWords) {
      if (word.word[0] == upper) {
        line[i] = word.text[0];
        break;
      }
    }
  }
}

void normalise_data_line(InputLine& line) {
  ProtectionMask mask;
  int quoted_line = 0;
  std::string quoted_text;
  protect_line_fields(line, quoted_line, quoted_text, mask);
  // Most data lines hold only numbers: nothing to raise to capitals.
  if (std::any_of(line.begin(), line.end(), is_lower)) upcase_plain_fields(line, kLineLength, mask);
  substitute_data_words(line, mask, quoted_line);
}
