#include "core/database/progress.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include <fmt/format.h>

namespace {
bool progress_on = true;

bool is_trailing_space(char c) {
  return c == ' ' || c == '\t' || c == '\f' || c == '\v' || c == '\n' || c == '\r';
}
}  // namespace

void set_progress_output(int flag) { progress_on = (flag == 1); }

bool progress_output_enabled() { return progress_on; }

void print_progress_bar(int percent, std::string_view label) {
  if (!progress_on) return;
  std::string line = fmt::format(" {:>3}% |", percent);
  const int filled = percent / 3;
  for (int i = 0; i < 33; ++i) line.push_back(i < filled ? '=' : ' ');
  line += "| ";
  std::string_view shown = label.substr(0, std::min<std::size_t>(label.size(), 24));
  if (auto nul = shown.find('\0'); nul != std::string_view::npos) shown = shown.substr(0, nul);
  while (!shown.empty() && is_trailing_space(shown.back())) shown.remove_suffix(1);
  line += shown;
  line.push_back('\r');
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

void clear_progress_line() {
  std::fputs(std::string(70, ' ').append("\r\n").c_str(), stdout);
  std::fflush(stdout);
}

void print_time_estimate(int seconds) {
  std::fputs(fmt::format(" Estimated time to complete: {}h:{}m:{}s \r", seconds / 3600,
                         (seconds % 3600) / 60, seconds % 60)
                 .c_str(),
             stdout);
  std::fflush(stdout);
}
