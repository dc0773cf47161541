// Fatal reports of the expression engine. Every one ends the run with status
// 1 after the console (and, while report output is on, the report file) got
// its lines, so a faulty deck never runs on with a made-up value.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

// Two empty lines, then each line with one leading blank, to the console and
// (when to_report) identically to the report file; then the run ends.
[[noreturn]] void expression_console_error(std::initializer_list<std::string_view> lines, bool to_report = true);

// Catalogue message `message` under the current message context (command,
// line and file), with `text` up to `length` characters shown and a caret
// under column `column` (1-based).
[[noreturn]] void expression_caret_error(int message, std::string_view text, int column, int length);

// Catalogue message under the current message context, without a caret.
[[noreturn]] void expression_input_error(int message);
// The same with " (value)" appended to the message text.
[[noreturn]] void expression_input_error_value(int message, int value);

// " near line N in file F" for the current message context when it has a
// location, else empty.
std::string expression_error_location();
