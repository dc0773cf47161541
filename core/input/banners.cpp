#include "core/input/banners.h"

#include <array>
#include <cstdio>

#include "core/database/file_units.h"
#include "core/database/fixed_format.h"
#include "core/input/report_writers.h"

namespace {

constexpr std::string_view kBuildDate = __DATE__;  // "Mmm dd yyyy"
constexpr std::string_view kBuildTime = __TIME__;  // "hh:mm:ss"

// Every option of the command line, one line each (a 21-column option field
// and a 33-column text). "x=1" and "--list-attr" are accepted without effect
// and not listed.
constexpr std::array<std::string_view, 16> kUsageLines = {
    "Usage: quentar [options]",
    "",
    "Options:",
    "  i=<input file>       Start an analysis with input file",
    "  d=<dump file>        Continue a run from its dump file",
    "  o=<folder>           Write results and reports there  ",
    "  m=<n>                Set up only; n selects what stays",
    "  bm=t<n>              Run built-in benchmark test n    ",
    "  bm=gt<n>             The same with GPU acceleration   ",
    "  bm=g<device>t<n>     The same on GPU device <device>  ",
    "  dll=<library>        Load a user-material library     ",
    "  --compress           Compress the result database     ",
    "  --list-out           Write list_out.txt before the run",
    "  --list-bm            List the benchmark tests and exit",
    "  --version, -v        Print version number and exit    ",
    "  --help, -h           Print this text and exit         ",
};
constexpr bool usage_lines_have_one_width() {
  for (std::size_t k = 3; k < kUsageLines.size(); ++k) {
    if (kUsageLines[k].size() != 56) return false;
  }
  return true;
}
static_assert(usage_lines_have_one_width());

// Where the documentation is, each line behind an 11-column label.
constexpr std::array<std::string_view, 3> kContactLines = {
    "Manual:    README.md and the docs folder of the sources",
    "Keywords:  docs/keywords.md, every command and its fields",
    "Options:   quentar --help",
};

constexpr std::string_view kAttTitle = " This is a log file that reports suspicious input parameters";
constexpr int kAttWidth = 70;

std::string padded(std::string_view text, int width) {
  std::string out;
  put_left(out, text, width);
  return out;
}

// A free-form line: one blank, then the text; an empty line carries nothing.
std::string free_form(std::string_view text) {
  if (text.empty()) return std::string();
  std::string line = " ";
  line += text;
  return line;
}

void console_line(std::string_view text) { write_line(kStdoutUnit, free_form(text)); }

}  // namespace

std::string run_version_text() {
  std::string text = "version ";
  text += kQuentarVersion;
  return padded(text, 25);
}

std::string run_build_date_text() {
  std::string text(kBuildDate);
  text += " at ";
  text += kBuildTime;
  return padded(text, 30);
}

std::string product_line(std::string_view version_text) {
  std::string line = "QUENTAR Ravo Solver (";
  line += trim_right(version_text);
  line += ')';
  return line;
}

void print_usage() {
  for (const std::string_view line : kUsageLines) console_line(line);
  flush_unit(kStdoutUnit);
}

void print_version(std::string_view version_text, std::string_view build_date_text) {
  std::string first = "QUENTAR Ravo Solver, ";
  first += version_text;
  console_line(first);
  std::string notice = "Copyright (C) ";
  notice += kBuildDate.substr(kBuildDate.size() - 4);
  notice += " The Quentar developers. All rights reserved.";
  console_line(notice);
  console_line("");
  for (const std::string_view line : kContactLines) console_line(line);
  console_line("");
  std::string built = "Built on ";
  built += build_date_text;
  console_line(built);
  flush_unit(kStdoutUnit);
}

void write_run_banner(std::string_view version_text) {
  if (echo_enabled == 0) return;
  const std::string product = product_line(version_text);

  // Header of the log: five label-only lines, each exactly 70 columns.
  const std::string blanks(kAttWidth, ' ');
  att_int(blanks, 0, kAttWidth, 0);
  att_int(padded(free_form(product), 100), 0, kAttWidth, 0);
  att_int(blanks, 0, kAttWidth, 0);
  att_int(padded(kAttTitle, kAttWidth), 0, kAttWidth, 0);
  att_int(std::string(kAttWidth, '-'), 0, kAttWidth, 0);

  for (const int unit : {kStdoutUnit, kReportUnit}) {
    write_line(unit, "");
    write_line(unit, free_form(product));
    write_line(unit, "");
    write_line(unit, "");
    for (const std::string_view line : kContactLines) write_line(unit, free_form(line));
    write_line(unit, "");
    flush_unit(unit);
  }
}
