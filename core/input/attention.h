// The attention summary: set-up routines raise numbered warning flags for
// input that is legal but suspicious; after set-up the console lists them
// under "Attention:".
#pragma once

#include <cstdint>
#include <string_view>

inline constexpr int kWarningFlagCount = 100;

// warning_flags[k] for k = 1 .. 100 (entry 0 belongs to another use). Only
// the value 1 counts as raised. Kept in the restart dump.
extern std::int32_t warning_flags[kWarningFlagCount + 1];

// Raises flag k (1 to 100; other numbers are ignored).
void raise_warning_flag(int k);

// Clears flags 1 to 100 (start of the program).
void clear_warning_flags();

// Text of flag k, with its leading blank; empty for flags without one.
std::string_view attention_text(int k);

// While echo_enabled: at the first raised flag " Attention:", then one line
// per raised flag with a text (in flag order), then an empty line. Console
// only; nothing when no flag is raised.
void print_attention_summary();

// The same for the single flag k, for a flag first raised during the time
// loop (after the summary was printed): "Attention:", its text and an empty
// line. Nothing while echo_enabled is 0 or for a flag without a text.
void print_attention_flag(int k);
