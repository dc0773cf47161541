// The wording of every numbered message, built from message_texts.def.
#pragma once

#include <array>
#include <string_view>

inline constexpr int kLastMessageNumber = 305;

namespace message_texts_detail {

struct Entry {
  std::string_view text;
  bool present = false;
};

inline constexpr auto kMain = [] {
  std::array<Entry, kLastMessageNumber + 1> table{};
#define QM_TEXT(n, name, s) table[n] = Entry{s, true};
#define QM_GENERAL(n, name, s)
#include "core/input/message_texts.def"
#undef QM_TEXT
#undef QM_GENERAL
  return table;
}();

inline constexpr auto kGeneral = [] {
  std::array<Entry, 10> table{};
#define QM_TEXT(n, name, s)
#define QM_GENERAL(n, name, s) table[(n) - 100] = Entry{s, true};
#include "core/input/message_texts.def"
#undef QM_TEXT
#undef QM_GENERAL
  return table;
}();

}  // namespace message_texts_detail

// Text of message n of the main set (messages with a command), with its
// leading blank; empty for numbers without text (0, 183, 235, above 264).
constexpr std::string_view message_text(int n) {
  if (n < 1 || n > kLastMessageNumber) return {};
  return message_texts_detail::kMain[n].text;
}

// True when message n of the main set has a table row (133 has an empty one).
constexpr bool message_has_text(int n) {
  return n >= 1 && n <= kLastMessageNumber && message_texts_detail::kMain[n].present;
}

// Text of message n of the set without a command (100 to 109); empty for
// other numbers.
constexpr std::string_view general_message_text(int n) {
  if (n < 100 || n > 109) return {};
  return message_texts_detail::kGeneral[n - 100].text;
}
