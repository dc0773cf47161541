#include "core/records/part_table.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/database/allocation.h"
#include "core/database/file_units.h"
#include "core/database/fixed_format.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/run_paths.h"
#include "core/input/keyword_codes.h"
#include "core/input/message_codes.h"
#include "core/input/messages.h"
#include "core/input/report_writers.h"
#include "core/input/transforms.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/element_types.h"
#include "core/mesh/model_counts.h"
#include "core/records/setup_records.h"

namespace {

constexpr int kPartReals = 6;
constexpr int kMaterialParameters = 100;
constexpr int kSelectionLimit = 1000000000;  // IDs from here on are never chosen

constexpr int kVolumetricLimitField = 8;  // field of the volumetric erosion strain on the data line

// One "*PART" command: where its integers start in the slot (from 0) and how
// many IDs it lists.
struct PartCommand {
  std::int64_t start;
  int listed;
};

std::vector<PartCommand> part_commands() {
  std::vector<PartCommand> commands;
  std::int64_t at = 0;
  for (int j = 1; j <= setup_records::count(kCodePart); ++j) {
    const int n = std::max(pool_i[ip_ikey[kCodePart] + at], 0);
    commands.push_back({at, n});
    at += n + 5;
  }
  return commands;
}

// Integer j (from 1) of the record of a command.
std::int32_t part_int(const PartCommand& c, int j) { return pool_i[ip_ikey[kCodePart] + c.start + j - 1]; }

// One listed part ID with the command that lists it (from 1) and its ID with
// the command's part-ID offset.
struct PartEntry {
  int command;
  std::int32_t id;
};

std::vector<PartEntry> part_entries(const std::vector<PartCommand>& commands) {
  std::vector<PartEntry> entries;
  for (std::size_t j = 0; j < commands.size(); ++j) {
    const PartCommand& c = commands[j];
    std::int32_t node_offset = 0, element_offset = 0, part_offset = 0;
    transform_id_offsets(node_offset, element_offset, part_offset, part_int(c, c.listed + 5));
    for (int k = 1; k <= c.listed; ++k) {
      entries.push_back({static_cast<int>(j) + 1, part_int(c, k + 1) + part_offset});
    }
  }
  return entries;
}

// The entries in part order: ascending ID, the first listed on ties; IDs below
// 1 or from 10^9 on are never chosen and are left out.
std::vector<int> ascending_selection(const std::vector<PartEntry>& entries, std::int32_t& largest) {
  largest = 0;
  std::vector<int> order;
  for (std::size_t e = 0; e < entries.size(); ++e) {
    largest = std::max(largest, entries[e].id);
    if (entries[e].id > 0 && entries[e].id < kSelectionLimit) order.push_back(static_cast<int>(e));
  }
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return entries[a].id < entries[b].id; });
  return order;
}

// The first entry that the selection left out (its command is named by the
// " Invalid part ID" report).
int first_unchosen(const std::vector<PartEntry>& entries, const std::vector<int>& order) {
  std::vector<char> chosen(entries.size(), 0);
  for (const int e : order) chosen[e] = 1;
  for (std::size_t e = 0; e < entries.size(); ++e)
    if (chosen[e] == 0) return static_cast<int>(e);
  return 0;
}

std::string part_out_rule() {
  std::string line = "#";
  line.append(92, '-');
  line += '|';
  line.append(8, '-');
  line += '|';
  return line;
}

std::string part_out_row(std::string_view text, std::int32_t id) {
  std::string line = "#%";
  put_left(line, text, 90);
  put_i(line, id, 10);
  return line;
}

}  // namespace

int part_data_line(int j) {
  std::string title(kPartTitleLength, ' ');
  int titled = 0;
  copy_title(setup_records::text_at(kCodePart, kPartTitleLength, j), title, titled);
  return titled == 1 ? 2 : 1;
}

void count_parts() {
  int parts = 0;
  for (const PartCommand& c : part_commands()) parts += c.listed;
  model_counts.part_count = parts;
}

void sort_part_ids() {
  const std::vector<PartEntry> entries = part_entries(part_commands());
  std::int32_t largest = 0;
  const std::vector<int> order = ascending_selection(entries, largest);
  for (std::size_t i = 0; i < order.size(); ++i) {
    pool_i[ip_part_i2u + i] = entries[order[i]].id;
    pool_i[ip_scratch_1 + order[i]] = 1;
  }
  model_counts.max_part_id = largest;
}

namespace {

// Constants of an equation of state whose sign the pressure needs: real r of
// type `type` at least 0, or at most 0 where `at_most_zero` is set (NaN fails
// either way). A negative shock slope or Gruneisen coefficient, Tait exponent
// or JWL exponent or coefficient turns the pressure over with the
// compression and creates energy, a negative length of the bulk viscosity
// makes it push energy in, and a positive pressure cut-off keeps a pressure
// that drives the material apart however far it has expanded.
struct EosConstraint {
  int type;
  int real;
  bool at_most_zero = false;
};
constexpr EosConstraint kEosConstraints[] = {
    {1, 1}, {1, 2}, {1, 3}, {1, 4, true},  // Gruneisen: S, gamma, viscosity length, pressure cut-off
    {3, 1},                                // Tait: gamma
    {4, 3}, {4, 4}, {4, 5},                // JWL: R1, R2, omega
};

// An input error at the real's field on the command's first line (field 1
// is the ID, reals 1 to 7 follow it).
void check_eos_constants(int j, int type, std::int64_t sr) {
  for (const EosConstraint& c : kEosConstraints) {
    if (c.type != type || c.real > sr) continue;
    const double v = setup_records::real_at(kCodeEquationOfState, sr, j, c.real);
    if (!(c.at_most_zero ? v <= 0.0 : v >= 0.0)) input_error(kCodeEquationOfState, j, 1, c.real + 1, kMessageInvalidValue, 1);
  }
}

}  // namespace

void setup_eos_table() {
  const int count = setup_records::count(kCodeEquationOfState);
  model_counts.eos_count = count;
  if (count == 0) return;
  const std::int64_t si = setup_records::int_stride(kCodeEquationOfState, 2);
  const std::int64_t sr = setup_records::real_stride(kCodeEquationOfState, 14);
  std::vector<int> order;
  for (int j = 1; j <= count; ++j) {
    if (setup_records::int_at(kCodeEquationOfState, si, j, 1) < 1) input_error(kCodeEquationOfState, j, 1, 1, kMessageInvalidEquationOfStateId, 1);
    order.push_back(j);
  }
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return setup_records::int_at(kCodeEquationOfState, si, a, 1) < setup_records::int_at(kCodeEquationOfState, si, b, 1);
  });
  const int copied = static_cast<int>(std::min<std::int64_t>(sr, kEosParameters));
  for (int j = 1; j <= count; ++j) check_eos_constants(j, setup_records::int_at(kCodeEquationOfState, si, j, 2), sr);
  for (int i = 1; i <= count; ++i) {
    const int j = order[i - 1];
    pool_i[ip_eos_i2u + i - 1] = setup_records::int_at(kCodeEquationOfState, si, j, 1);
    pool_i[ip_eos_type + i - 1] = setup_records::int_at(kCodeEquationOfState, si, j, 2);
    for (int r = 1; r <= copied; ++r)
      pool_r[ip_eos_parm + std::int64_t{i - 1} * kEosParameters + r - 1] = setup_records::real_at(kCodeEquationOfState, sr, j, r);
  }
}

void allocate_part_records() {
  const std::int32_t parts = std::max(model_counts.part_count, 1);
  db_extend("ip_part_matid", 0, parts, "i");
  db_extend("ip_part_eosid", 0, parts, "i");
  db_extend_long("ip_part_rdata", 0, std::int64_t{kPartRecordReals} * parts, "r");
  db_extend_long("ip_part_title", 0, std::int64_t{kPartTitleLength} * parts, "c");
}

void setup_part_records() {
  const std::vector<PartCommand> commands = part_commands();
  const std::vector<PartEntry> entries = part_entries(commands);
  std::int32_t largest = 0;
  const std::vector<int> order = ascending_selection(entries, largest);
  model_counts.max_part_id = largest;
  std::fill_n(pool_i + ip_scratch_1, entries.size(), 0);

  const bool report = echo_enabled != 0;
  if (report) {
    open_unit(kPartHistoryUnit, output_path("part.out"));
    write_line(kPartHistoryUnit, part_out_rule());
    std::string heading = "#";
    heading.append(43, ' ');
    heading += "title";
    heading.append(44, ' ');
    heading += "|   id   |";
    write_line(kPartHistoryUnit, heading);
    write_line(kPartHistoryUnit, part_out_rule());
  }

  const int parts = model_counts.part_count;
  const int materials = model_counts.material_count;
  std::vector<int> command_of(parts + 1, 0);
  bool any_eos = false;
  const std::int64_t sr = setup_records::real_stride(kCodePart, kPartReals);
  for (int i = 1; i <= parts; ++i) {
    if (i > static_cast<int>(order.size())) {
      const int j = entries.empty() ? 1 : entries[first_unchosen(entries, order)].command;
      input_error(kCodePart, j, part_data_line(j), 1, kMessageInvalidPartId, 1);
    }
    const int e = order[i - 1];
    pool_i[ip_scratch_1 + e] = 1;
    const int j = entries[e].command;
    command_of[i] = j;
    const PartCommand& c = commands[j - 1];
    const std::int32_t id = entries[e].id;

    std::string title(kPartTitleLength, ' ');
    int titled = 0;
    copy_title(setup_records::text_at(kCodePart, kPartTitleLength, j), title, titled);
    const int line = titled == 1 ? 2 : 1;

    const double* r = &setup_records::real_at(kCodePart, sr, j, 1);
    const double thickness = r[0] == 0.0 ? 1.0 : r[0];
    const double angle = r[1] * 0.017453292519943295;
    const std::int32_t mid = part_int(c, c.listed + 2);
    std::int32_t eos_id = part_int(c, c.listed + 3);
    const std::int32_t particles = part_int(c, c.listed + 4);

    for (int m = 1; m <= materials; ++m) {
      if (pool_i[ip_mat_i2u + m - 1] != mid) continue;
      const std::int32_t material_eos =
          nint(pool_r[ip_mat_parm + std::int64_t{m - 1} * kMaterialParameters + kMaterialParameters - 1]);
      if (material_eos != 0 && eos_id != 0) input_error(kCodePart, j, line, 2, kMessageEosAlreadyDefinedInMaterialCommand, 1);
      if (material_eos != 0) eos_id = material_eos;
    }

    if (report) {
      const std::string display =
          titled == 1 ? std::string(trim_blanks(title)) + " (" + std::to_string(id) + ")" : std::string();
      write_line(kPartHistoryUnit, part_out_row(display, id));
    }
    std::copy_n(title.data(), kPartTitleLength, pool_c + ip_part_title + std::int64_t{i - 1} * kPartTitleLength);
    pool_i[ip_part_i2u + i - 1] = id;

    int material = 0;
    for (int m = 1; m <= materials; ++m)
      if (pool_i[ip_mat_i2u + m - 1] == mid) material = m;
    if (material == 0) input_error(kCodePart, j, line, 2, kMessageInvalidMaterialId, 1);
    pool_i[ip_part_matid + i - 1] = material;

    if (eos_id != 0) {
      int eos = 0;
      for (int q = 1; q <= model_counts.eos_count; ++q)
        if (pool_i[ip_eos_i2u + q - 1] == eos_id) eos = q;
      if (eos == 0) input_error(kCodePart, j, line, 3, kMessageInvalidEquationOfStateId, 1);
      pool_i[ip_part_eosid + i - 1] = eos;
      any_eos = true;
    }

    double* rdata = pool_r + ip_part_rdata + std::int64_t{i - 1} * kPartRecordReals;
    rdata[1] = thickness;
    rdata[2] = angle;
    rdata[5] = r[2];
    rdata[6] = r[3];
    // The volumetric limit bounds |e11 + e22 + e33|: a negative value would
    // erode every element at its first step, so only 0 (off) or a positive
    // strain is accepted.
    if (!(r[4] >= 0.0)) input_error(kCodePart, j, line, kVolumetricLimitField, kMessageInvalidValue, 1);
    rdata[7] = r[4];
    rdata[43] = std::abs(particles);
    rdata[44] = r[5];
    if (particles < 0) rdata[48] = 1.0;
  }
  model_flags.eos_active = any_eos ? 1 : 0;

  for (int i = 1; i < parts; ++i) {
    if (pool_i[ip_part_i2u + i - 1] == pool_i[ip_part_i2u + i]) {
      const int j = command_of[i + 1];
      input_error(kCodePart, j, part_data_line(j), 1, kMessageConflictingPartDefinitions, 1);
    }
  }
  if (report) {
    write_line(kPartHistoryUnit, part_out_row("TOTAL", 0));
    write_line(kPartHistoryUnit, "#");
  }
}

void build_part_element_lists() {
  const int parts = model_counts.part_count;
  std::int32_t* eptr = pool_i + ip_part_eptr;  // entries 1 .. parts + 1 at eptr[0 .. parts]
  std::fill_n(eptr, parts + 1, 0);
  // Every stored element has a part index 1 .. parts; anything else is left out.
  auto part_of = [parts](int i, int t) {
    const int p = element_part(i, t);
    return p >= 1 && p <= parts ? p : 0;
  };
  for (int t = 1; t <= kSolidTypeCount; ++t)
    for (int i = 1; i <= model_counts.element_type_counts[t - 1]; ++i)
      if (const int p = part_of(i, t); p != 0) eptr[p - 1] += 1;
  for (int p = 1; p <= parts; ++p) eptr[p] += eptr[p - 1];
  for (int t = 1; t <= kSolidTypeCount; ++t) {
    for (int i = 1; i <= model_counts.element_type_counts[t - 1]; ++i) {
      const int p = part_of(i, t);
      if (p == 0) continue;
      std::int32_t& at = eptr[p - 1];
      std::int32_t* pair = pool_i + ip_part_elist + 2 * std::int64_t{at - 1};
      pair[0] = i;
      pair[1] = t;
      at -= 1;
    }
  }
  for (int p = 0; p <= parts; ++p) eptr[p] += 1;
}
