/*
 * Reads the stored "*SPH" record and other keyword records out of the shared integer and real
 * pools, and gives the SPH code its error, symmetry and console helpers. A command's data start at
 * its offset in ip_ikey or ip_rkey, and records, lines and fields count from 1. The "*SPH" record
 * is a header of three integers and four reals, then two integers and six reals for each part
 * line. sph_command counts those lines, and sph_part_line relies on that count because it checks
 * no bounds itself.
 */
#include "core/sph/sph_common.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/database/allocation.h"
#include "core/database/file_units.h"
#include "core/database/run_state.h"
#include "core/input/keyword_codes.h"
#include "core/input/message_codes.h"
#include "core/input/report_writers.h"
#include "core/integration/integration_state.h"
#include "core/integration/symmetry_setup.h"
#include "core/input/keyword_store.h"
#include "core/input/messages.h"
#include "core/input/parser.h"
#include "core/input/reader.h"

namespace sph {

namespace {

constexpr int kHeaderInts = 3;
constexpr int kHeaderReals = 4;
constexpr int kLineReals = 6;

}  // namespace

SphCommand sph_command() {
  SphCommand c;
  if (keyword_record_counts[kCodeSph] < 1) return c;
  const std::int64_t ints = named_slot_extent("ip_ikey", "i", kCodeSph).filled;
  const std::int64_t reals = named_slot_extent("ip_rkey", "r", kCodeSph).filled;
  const std::int32_t* iv = pool_i + ip_ikey[kCodeSph];
  const double* rv = pool_r + ip_rkey[kCodeSph];
  // A record too short for its header gives the same defaults as an absent command.
  if (ints < kHeaderInts || reals < kHeaderReals) return c;
  c.contact_type = iv[0];
  c.contact_id = iv[1];
  c.formulation_field = iv[2];
  for (int j = 0; j < kHeaderReals; ++j) c.r[j] = rv[j];
  // Part lines up to the separator; every line has its two integers and six reals.
  std::int64_t i = kHeaderInts;
  // Both pools must hold the whole line, so a truncated one is not counted. With 8 integers, the
  // last a separator, and 16 reals, the count ends at 2.
  while (i + 1 < ints && iv[i] != kRecordSeparatorInt &&
         kHeaderReals + kLineReals * (c.line_count + 1) <= reals) {
    ++c.line_count;
    i += 2;
  }
  return c;
}

SphPartLine sph_part_line(int u) {
  SphPartLine line{};
  const std::int32_t* iv = pool_i + ip_ikey[kCodeSph] + kHeaderInts + 2 * std::int64_t{u - 1};
  const double* rv = pool_r + ip_rkey[kCodeSph] + kHeaderReals + kLineReals * std::int64_t{u - 1};
  line.part_id = iv[0];
  line.geometry_id = iv[1];
  for (int j = 0; j < kLineReals; ++j) line.s[j] = rv[j];
  return line;
}

std::int32_t sph_line_part_id(int u) {
  if (u < 1 || u > sph_settings.part_count) return 0;
  return pool_i[ip_ikey[kCodeSph] + kHeaderInts + 2 * std::int64_t{u - 1}];
}

void sph_input_error(int command, int record, std::string_view text) { record_error(command, record, text); }

bool sph_state_due_now() {
  const RunClock& c = run_clock;
  // The 1 percent margin on dt keeps rounding from missing the last step: time 0.9 with dt 0.1
  // gives 1.001, which reaches an end time of 1.0.
  return c.time + 1.01 * c.dt >= c.t_end || run_requests.output == 1 || run_requests.stop == 1;
}

void sph_symmetry_planes(std::int32_t planes[3]) {
  const std::int32_t* defined = integration_state.plane_defined;
  for (int k = 0; k < 3; ++k) {
    planes[k] = 0;
    if (defined[k] == 0) continue;
    const double* n = pool_r + ip_symm_plane_dir + 3 * k;
    const double* x = pool_r + ip_symm_plane_coord + 3 * k;
    bool grid = x[0] == 0.0 && x[1] == 0.0 && x[2] == 0.0;
    // The match is exact, so a normal of (-1, 0, 0) is rejected for plane x = 0 too.
    for (int d = 0; d < 3; ++d) grid = grid && n[d] == (d == k ? 1.0 : 0.0);
    if (!grid)
      sph_input_error(kCodeBcSymmetry, 1,
                      "SPH particles need symmetry planes x = 0, y = 0 or z = 0 given by the constraint code");
    planes[k] = 1;
  }
}

void sph_catalogue_error(int command, int record, int message, int value) {
  input_error_value(command, record, -1, -1, message, 1, value);
  end_run_after_input_error();
}

void sph_field_error(int line, int field, int message, int value) {
  input_error_value(kCodeSph, 1, line, field, message, 1, value);
  end_run_after_input_error();
}

void check_sph_part_line_reals(int u, const SphPartLine& line) {
  // Starts at 1, so s[0] is not checked here. NaN fails the comparison and infinity fails
  // isfinite.
  for (int j = 1; j < kLineReals; ++j) {
    if (line.s[j] >= 0.0 && std::isfinite(line.s[j])) continue;
    input_error(kCodeSph, 1, u + 1, 3 + j, kMessageInvalidValue, 1);
    end_run_after_input_error();
  }
}

int record_count(int code) { return keyword_record_counts[code]; }

std::int32_t record_int(int code, std::int64_t fallback_ints, int k, int j) {
  // The stored record length is the stride between records, with the caller's fallback used when
  // it is not positive. At stride 8, record 2, field 3 is at offset 8 + 2 = 10.
  const std::int64_t si = keyword_record_ints[code] > 0 ? keyword_record_ints[code] : fallback_ints;
  return pool_i[ip_ikey[code] + (k - 1) * si + (j - 1)];
}

double record_real(int code, std::int64_t fallback_reals, int k, int j) {
  const std::int64_t sr = keyword_record_reals[code] > 0 ? keyword_record_reals[code] : fallback_reals;
  return pool_r[ip_rkey[code] + (k - 1) * sr + (j - 1)];
}

// Function ids are kept as reals in a block of their own, laid out with the stride of record_real,
// and are rounded back to integers.
std::int32_t record_function(int code, std::int64_t fallback_reals, int k, int j) {
  const std::int64_t sr = keyword_record_reals[code] > 0 ? keyword_record_reals[code] : fallback_reals;
  return round_id(pool_r[ip_rfcn[code] + (k - 1) * sr + (j - 1)]);
}

std::int32_t round_id(double x) {
  // The negated test also catches NaN, which like an out-of-range value becomes 0 before lround
  // could overflow.
  if (!(std::fabs(x) < 2147483647.0)) return 0;
  return static_cast<std::int32_t>(std::lround(x));
}

void console_line(std::string_view text) {
  // The explicit length is needed because a string_view need not end in a null.
  std::printf("%.*s\n", static_cast<int>(text.size()), text.data());
  std::fflush(stdout);
  if (echo_enabled == 1 && unit_is_open(kReportUnit)) write_line(kReportUnit, text);
}

void set_history_column_name(int column, std::string_view name) {
  if (column < 1 || column > kSphHistoryColumns) return;
  sph_settings.history_named[column - 1] = 1;
  char* slot = sph_settings.history_names[column - 1];
  std::memset(slot, ' ', kSphHistoryNameLength);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  // Two bytes stay reserved for the null and the blank after it, so longer names are cut.
  const std::size_t n = std::min<std::size_t>(name.size(), kSphHistoryNameLength - 2);
  std::memcpy(slot, name.data(), n);
  slot[n] = '\0';
  slot[n + 1] = ' ';
}

}  // namespace sph
