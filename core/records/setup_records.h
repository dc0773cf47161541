// Read access to the parsed commands of the keyword store for model set-up,
// and the few shared helpers of the set-up routines (report labels, the end
// of the run after a mesh error, rounding).
//
// Fixed-length commands keep one record after another under their command
// code: record k (from 1) holds integers (k - 1) * si + 1 .. k * si of the
// code's slot of ip_ikey and reals (k - 1) * sr + 1 .. k * sr of ip_rkey, the
// function references of the reals in the same places of ip_rfcn. Positions
// are read from the offset variables at each call, so they stay valid across
// allocations.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/database/allocation.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/input/parser.h"

namespace setup_records {

inline int count(int code) { return keyword_record_counts[code]; }

// Integers and reals per record of a fixed-length command: the shape the
// parser recorded, or the given value when the command was never parsed.
inline std::int64_t int_stride(int code, std::int64_t fallback) {
  return keyword_record_ints[code] > 0 ? keyword_record_ints[code] : fallback;
}
inline std::int64_t real_stride(int code, std::int64_t fallback) {
  return keyword_record_reals[code] > 0 ? keyword_record_reals[code] : fallback;
}

// Integer j (from 1) of record k of a code with si integers per record.
inline std::int32_t& int_at(int code, std::int64_t si, int k, int j) {
  return pool_i[ip_ikey[code] + (k - 1) * si + (j - 1)];
}
inline double& real_at(int code, std::int64_t sr, int k, int j) {
  return pool_r[ip_rkey[code] + (k - 1) * sr + (j - 1)];
}
// Function reference of real j of record k (0 when the field held a number).
inline double function_at(int code, std::int64_t sr, int k, int j) {
  return pool_r[ip_rfcn[code] + (k - 1) * sr + (j - 1)];
}
// Characters of record k of a code with `width` characters per record.
inline std::string_view text_at(int code, std::int64_t width, int k) {
  return {pool_c + ip_ckey[code] + (k - 1) * width, static_cast<std::size_t>(width)};
}

// The line of record k of a command with an optional name line (`width`
// characters) and an optional ID line that holds its first data line: the
// record starts at its name line when it has one (an empty name "" too) and
// at its ID line next, so errors in its data name line 2 or 3 then. Records
// the reader did not count lines of (made by the set-up) start with a title
// when their title is not blank.
inline int first_data_line(int code, std::int64_t width, int k) {
  const int before = lines_before_data(code, k);
  if (before >= 0) return 1 + before;
  return text_at(code, width, k).find_first_not_of(' ') == std::string_view::npos ? 1 : 2;
}

// Shorthands for a command with the parser's own record shape.
inline std::int32_t first_int(int code, int j) { return int_at(code, int_stride(code, 1), 1, j); }
inline double first_real(int code, int j) { return real_at(code, real_stride(code, 1), 1, j); }
inline std::int32_t last_int(int code, int j) { return int_at(code, int_stride(code, 1), count(code), j); }

}  // namespace setup_records

// Nearest integer, halves away from zero.
inline std::int32_t nint(double x) { return static_cast<std::int32_t>(std::lround(x)); }


// Ends the run after a mesh or consistency error that was reported already:
// flushes the console, closes every file and the GPU solver object, exits.
[[noreturn]] void stop_setup(int code);

// One free-format line ("" for an empty line) to the console and, when it is
// open, to the report file.
void console_and_report_line(std::string_view text);
