/*
 * Formats percentage bars and time estimates and hands both to one writer, which either overwrites
 * a terminal line or appends a log line. The last written line is shared state: it suppresses
 * repeats in the line form, and changing the form or ending the output forgets it.
 */
#include "core/database/progress.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include <fmt/format.h>

namespace {
bool progress_on = true;

// -1: follow standard output; 1: terminal form; 0: lines.
int progress_form = -1;
// The last update written in the line form.
std::string last_line;

bool is_trailing_space(char c) {
  return c == ' ' || c == '\t' || c == '\f' || c == '\v' || c == '\n' || c == '\r';
}

bool terminal_form() {
  if (progress_form < 0) return ::isatty(STDOUT_FILENO) == 1;
  return progress_form == 1;
}

// One update: overwritten in place on a terminal, else a new line when it
// differs from the last one.
void put_update(std::string line) {
  if (terminal_form()) {
    line.push_back('\r');
  } else {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    // Compared after the padding is cut and before the newline is added, the same state in which
    // last_line is stored.
    if (line == last_line) return;
    last_line = line;
    line.push_back('\n');
  }
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}
}  // namespace

void set_progress_output(int flag) { progress_on = (flag == 1); }

void set_progress_form(int form) {
  progress_form = form < 0 ? -1 : (form == 1 ? 1 : 0);
  last_line.clear();
}

bool progress_output_enabled() { return progress_on; }

void print_progress_bar(int percent, std::string_view label) {
  if (!progress_on) return;
  std::string line = fmt::format(" {:>3}% |", percent);
  // Integer division maps 0..100 onto 0..33 columns: 50 gives 16, and 99 or more fills the bar.
  const int filled = percent / 3;
  for (int i = 0; i < 33; ++i) line.push_back(i < filled ? '=' : ' ');
  line += "| ";
  std::string_view shown = label.substr(0, std::min<std::size_t>(label.size(), 24));
  if (auto nul = shown.find('\0'); nul != std::string_view::npos) shown = shown.substr(0, nul);
  while (!shown.empty() && is_trailing_space(shown.back())) shown.remove_suffix(1);
  line += shown;
  put_update(std::move(line));
}

void clear_progress_line() {
  last_line.clear();
  if (!terminal_form()) return;
  // The longest bar line takes 66 columns (42 plus a 24-character label), so 70 blanks cover it.
  std::fputs(std::string(70, ' ').append("\r\n").c_str(), stdout);
  std::fflush(stdout);
}

// 3725 seconds print as 1h:2m:5s. Unlike the bar, this ignores progress_on.
void print_time_estimate(int seconds) {
  put_update(fmt::format(" Estimated time to complete: {}h:{}m:{}s ", seconds / 3600, (seconds % 3600) / 60,
                         seconds % 60));
}
