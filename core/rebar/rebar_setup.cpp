#include "core/rebar/rebar_setup.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "core/database/allocation.h"
#include "core/database/file_units.h"
#include "core/database/fixed_format.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/run_paths.h"
#include "core/input/keyword_codes.h"
#include "core/input/keyword_registry.h"
#include "core/input/message_codes.h"
#include "core/input/messages.h"
#include "core/input/reader.h"
#include "core/input/report_writers.h"
#include "core/input/transforms.h"
#include "core/mesh/coordinate_systems.h"
#include "core/mesh/element_types.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/model_counts.h"
#include "core/output/result_files.h"
#include "core/rebar/rebar_records.h"
#include "core/stages/time_step.h"
#include "core/records/node_limits.h"
#include "core/records/part_data.h"
#include "core/records/part_table.h"
#include "core/records/setup_records.h"

RebarSetupState rebar_setup_state;

namespace {

using setup_records::count;

constexpr int kPartDiameterField = 4;

constexpr int kCageInts = 8;
constexpr int kCageReals = 16;
constexpr int kCageTitle = 80;
constexpr int kLabelWidth = 30;
constexpr int kMaterialParameters = 100;
// A cage larger than this is a discretisation error, not a memory exhaustion.
constexpr double kMaxCageSize = 50.0e6;

// Area of a bar of diameter d: 0.785398 d^2 (this constant, as the records keep it).
constexpr double kAreaFactor = 0.785398;

// One "*COMPONENT_REBAR" command.
struct Cage {
  int record = 0;
  int line = 1;  // data line of the integers (2 after a title)
  bool titled = false;
  std::string_view title;
  std::int32_t id = 0, part_id = 0, csys_id = 0, transform = 0;
  std::int32_t n[3] = {0, 0, 0};
  double first[3] = {0, 0, 0};
  double extent[3] = {0, 0, 0};
  double h0 = 0.0;
  double origin[3] = {0, 0, 0};
  double axis[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  RebarCageCounts counts;
};

[[noreturn]] void cage_error(const Cage& c, int line, int field, int message) {
  input_error(kCodeComponentRebar, c.record, line, field, message, 1);
  end_run_after_input_error();
}

// Reads command r, checks its discretisation and its coordinate system, and
// computes its counts. The part is checked by the record set-up.
Cage read_cage(int r) {
  Cage c;
  c.record = r;
  const std::int64_t si = setup_records::int_stride(kCodeComponentRebar, kCageInts);
  const std::int64_t sr = setup_records::real_stride(kCodeComponentRebar, kCageReals);
  c.title = setup_records::text_at(kCodeComponentRebar, kCageTitle, r);
  c.titled = c.title.find_first_not_of(' ') != std::string_view::npos;
  c.line = c.titled ? 2 : 1;
  const auto ints = [&](int j) { return setup_records::int_at(kCodeComponentRebar, si, r, j); };
  const auto reals = [&](int j) { return setup_records::real_at(kCodeComponentRebar, sr, r, j); };
  c.id = ints(1);
  // The ID names the cage in the report and its messages.
  if (c.id < 0) {
    input_error_value(kCodeComponentRebar, r, c.line, 1, kMessageInvalidCommandId, 1, c.id);
    end_run_after_input_error();
  }
  c.part_id = ints(2);
  for (int i = 0; i < 3; ++i) c.n[i] = ints(3 + i);
  c.csys_id = ints(6);
  c.transform = ints(8);
  for (int i = 0; i < 6; ++i)
    if (!std::isfinite(reals(1 + i))) cage_error(c, c.line + 1, 1 + i, kMessageInvalidValue);
  for (int i = 0; i < 3; ++i) {
    c.first[i] = reals(1 + i);
    c.extent[i] = std::fabs(reals(4 + i) - reals(1 + i));
  }
  for (int i = 0; i < 3; ++i)
    if (c.extent[i] == 0.0 && c.n[i] != 0) cage_error(c, c.line, 3 + i, kMessageInvalidDiscretization);
  for (int i = 0; i < 3; ++i)
    if (c.extent[i] > 0.0 && c.n[i] == 0) cage_error(c, c.line, 3 + i, kMessageInvalidDiscretization);
  for (int i = 0; i < 3; ++i)
    if (c.n[i] == std::numeric_limits<std::int32_t>::min()) cage_error(c, c.line, 3 + i, kMessageInvalidDiscretization);
  const double h = reals(7);
  if (!std::isfinite(h) || h < 0.0) cage_error(c, c.line + 1, 7, kMessageInvalidValue);
  c.h0 = h != 0.0 ? h : std::max({c.extent[0], c.extent[1], c.extent[2]});
  c.counts = rebar_cage_counts(c.n, c.extent, c.h0);
  if (!(static_cast<double>(c.counts.nodes) <= kMaxCageSize) || !(static_cast<double>(c.counts.bars) <= kMaxCageSize))
    cage_error(c, c.line, 3, kMessageInvalidDiscretization);
  if (c.csys_id != 0) {
    const int k = csys_u2i(c.csys_id, 0);
    if (k == 0) {
      input_error_value(kCodeComponentRebar, r, c.line, 6, kMessageInvalidCoordinateSystemIdSpelled, 1, c.csys_id);
      end_run_after_input_error();
    }
    const double* rd = pool_r + ip_csys_rdat + std::int64_t{kCsysReals} * (k - 1);
    for (int d = 0; d < 3; ++d) {
      c.origin[d] = rd[d];
      for (int a = 0; a < 3; ++a) c.axis[a][d] = rd[3 + 3 * a + d];
    }
  }
  return c;
}

int abs_n(const Cage& c, int i) { return std::abs(c.n[i]); }

// Global position of the local point u of the cage.
void cage_point(const Cage& c, const double u[3], double x[3]) {
  for (int d = 0; d < 3; ++d) x[d] = c.origin[d] + u[0] * c.axis[0][d] + u[1] * c.axis[1][d] + u[2] * c.axis[2][d];
  transform_point(x, c.transform);
}

double grid_coordinate(const Cage& c, int i, int j) {
  return c.first[i] + static_cast<double>(j - 1) / std::max(1, abs_n(c, i)) * c.extent[i];
}

// Local number (from 1) of grid node (j1, j2, j3).
std::int64_t grid_number(const Cage& c, const int j[3]) {
  const std::int64_t p1 = abs_n(c, 0) + 1, p2 = abs_n(c, 1) + 1;
  return j[0] + p1 * ((j[1] - 1) + p2 * std::int64_t{j[2] - 1});
}

// Loop order of the lines of an axis, outer to inner: the two other axes,
// then the intervals along the axis.
constexpr int kLineLoops[3][2] = {{2, 1}, {0, 2}, {1, 0}};

// Calls fn(j, line) for every interval of the lines along `axis`, in the
// order of the interior nodes and bars: j the grid planes of its start,
// line its number (from 0) among the axis's intervals.
template <typename Fn>
void for_each_interval(const Cage& c, int axis, Fn&& fn) {
  const int outer = kLineLoops[axis][0], middle = kLineLoops[axis][1];
  std::int64_t line = 0;
  int j[3];
  for (j[outer] = 1; j[outer] <= abs_n(c, outer) + 1; ++j[outer])
    for (j[middle] = 1; j[middle] <= abs_n(c, middle) + 1; ++j[middle])
      for (j[axis] = 1; j[axis] <= abs_n(c, axis); ++j[axis]) fn(j, line++);
}

// Local number of the first interior node of the axis's lines, less one.
std::int64_t interior_base(const Cage& c, int axis) {
  std::int64_t base = c.counts.grid;
  for (int a = 0; a < axis; ++a) base += c.counts.lines[a] * c.counts.interior[a];
  return base;
}

// Calls fn(local number, position) for every node of the cage in order.
template <typename Fn>
void for_each_cage_node(const Cage& c, Fn&& fn) {
  std::int64_t local = 0;
  int j[3];
  for (j[2] = 1; j[2] <= abs_n(c, 2) + 1; ++j[2])
    for (j[1] = 1; j[1] <= abs_n(c, 1) + 1; ++j[1])
      for (j[0] = 1; j[0] <= abs_n(c, 0) + 1; ++j[0]) {
        const double u[3] = {grid_coordinate(c, 0, j[0]), grid_coordinate(c, 1, j[1]), grid_coordinate(c, 2, j[2])};
        double x[3];
        cage_point(c, u, x);
        fn(++local, x);
      }
  for (int axis = 0; axis < 3; ++axis) {
    const std::int64_t m = c.counts.interior[axis];
    if (c.counts.lines[axis] == 0 || m == 0) continue;
    for_each_interval(c, axis, [&](const int* jj, std::int64_t) {
      for (std::int64_t q = 1; q <= m; ++q) {
        double u[3] = {grid_coordinate(c, 0, jj[0]), grid_coordinate(c, 1, jj[1]), grid_coordinate(c, 2, jj[2])};
        const double n = abs_n(c, axis);
        u[axis] = c.first[axis] +
                  ((jj[axis] - 1) / n + static_cast<double>(q) / (static_cast<double>(m + 1) * n)) * c.extent[axis];
        double x[3];
        cage_point(c, u, x);
        fn(++local, x);
      }
    });
  }
}

// Calls fn(local node 1, local node 2) for every bar of the cage in order.
template <typename Fn>
void for_each_cage_bar(const Cage& c, Fn&& fn) {
  for (int axis = 0; axis < 3; ++axis) {
    if (c.counts.lines[axis] == 0) continue;
    const std::int64_t m = c.counts.interior[axis];
    const std::int64_t base = interior_base(c, axis);
    for_each_interval(c, axis, [&](const int* jj, std::int64_t line) {
      const int end[3] = {jj[0] + (axis == 0), jj[1] + (axis == 1), jj[2] + (axis == 2)};
      std::int64_t previous = grid_number(c, jj);
      for (std::int64_t q = 1; q <= m; ++q) {
        const std::int64_t next = base + line * m + q;
        fn(previous, next);
        previous = next;
      }
      fn(previous, grid_number(c, end));
    });
  }
}

// Material values of a rebar part.
struct BarMaterial {
  double density = 0, young = 0, rate_exponent = 0, reference_rate = 0, failure_work = 0, bond = 0;
  std::int32_t curve = 0, bending = 0;
  double diameter = 0;
};

// The part's material must be a rebar material with a positive density and
// modulus, and its "*PART" command must give a positive diameter. Errors name
// the command and field of the bar (material type) or the "*PART" line.
BarMaterial bar_material(int part, int command, int record, int line) {
  if (part_mat_type(part) != kMatTypeRebar) {
    input_error(command, record, line, 2, kMessageInvalidMaterialType, 1);
    end_run_after_input_error();
  }
  const int j = part_command_index(part_i2u(part));
  const std::string_view title = setup_records::text_at(kCodePart, kPartTitleLength, j);
  const int part_line = title.find_first_not_of(' ') != std::string_view::npos ? 2 : 1;
  BarMaterial m;
  m.diameter = j > 0 ? setup_records::real_at(kCodePart, setup_records::real_stride(kCodePart, 6), j, 1) : 0.0;
  // The diameter is the first real of the "*PART" line: its field 4.
  if (m.diameter == 0.0) {
    input_error(kCodePart, j, part_line, kPartDiameterField, kMessagePleaseSpecifyRebarDiameter, 1);
    end_run_after_input_error();
  }
  if (!(m.diameter > 0.0) || !std::isfinite(m.diameter)) {
    input_error(kCodePart, j, part_line, kPartDiameterField, kMessageInvalidValue, 1);
    end_run_after_input_error();
  }
  const double* p = pool_r + ip_mat_parm + std::int64_t{kMaterialParameters} * (part_mat(part) - 1);
  m.density = p[0];
  m.young = p[1];
  // A bar without mass or stiffness has no wave speed and no time step.
  if (!(m.density > 0.0) || !std::isfinite(m.density) || !(m.young > 0.0) || !std::isfinite(m.young)) {
    input_error(kCodePart, j, part_line, 2, kMessageInvalidValue, 1);
    end_run_after_input_error();
  }
  m.curve = nint(p[6]);
  m.rate_exponent = p[7];
  m.reference_rate = p[8];
  m.failure_work = p[9];
  m.bond = p[10];
  m.bending = nint(p[11]);
  return m;
}

// Lowers the rebar time step to the critical step of a bar of length L,
// inverse wave speed s and diameter d: the axial wave crossing, and the
// bending estimate when the bar bends.
void lower_rebar_time_step(double length, double s, double d, int bending) {
  const double dt_axial = length * s;
  double dt_bend = 1e20;
  if (bending == 1) {
    const double bb = 1.3 * length;
    dt_bend = (bb * bb / d) * std::sqrt((12 * d * d + 16 * bb * bb) / (48 * bb * bb + 9 * d * d)) * s;
  }
  rebar_state.rebar_time_step = std::min({rebar_state.rebar_time_step, dt_axial, dt_bend});
}

// Fills bar b from its end nodes (node indices) and material.
void init_rebar_bar(int b, int fe1, int fe2, const BarMaterial& m, std::int32_t id) {
  const double* x1 = pool_r + ip_node_coord + 3 * std::int64_t{fe1 - 1};
  const double* x2 = pool_r + ip_node_coord + 3 * std::int64_t{fe2 - 1};
  const double dx = x2[0] - x1[0], dy = x2[1] - x1[1], dz = x2[2] - x1[2];
  const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
  const double d = m.diameter;
  const double area = kAreaFactor * d * d;
  rebar_bar_int(b, rebar_bar_i::curve) = m.curve;
  rebar_bar_int(b, rebar_bar_i::bending) = m.bending;
  rebar_bar_int(b, rebar_bar_i::bar_id) = id;
  namespace r = rebar_bar_r;
  const double mass = area * m.density * length;
  rebar_bar_real(b, r::mass) = mass;
  rebar_bar_real(b, r::young_modulus) = m.young;
  rebar_bar_real(b, r::area) = area;
  rebar_bar_real(b, r::diameter) = d;
  rebar_bar_real(b, r::reference_length) = length;
  rebar_bar_real(b, r::length) = length;
  rebar_bar_real(b, r::failure_work) = m.failure_work;
  rebar_bar_real(b, r::bond_strength) = m.bond == 0.0 ? 1e20 : m.bond;
  rebar_bar_real(b, r::initial_diameter) = d;
  rebar_bar_real(b, r::rate_exponent) = m.rate_exponent;
  rebar_bar_real(b, r::reference_rate) = m.reference_rate;
  lower_rebar_time_step(length, std::sqrt(m.density / m.young), d, m.bending);
  pool_r[ip_node_mass + fe1 - 1] += 0.5 * mass;
  pool_r[ip_node_mass + fe2 - 1] += 0.5 * mass;
}

std::int64_t length_of(PoolLetter letter, int slot) {
  return pool_slots[letter][slot + 1].first - pool_slots[letter][slot].first;
}

void allocate_records(std::int64_t parts, std::int64_t nodes, std::int64_t bars) {
  const PoolMoveBatch batch;
  const auto grow = [](const char* name, PoolLetter letter, int slot, std::int64_t n) {
    const std::int64_t have = length_of(letter, slot);
    if (n > have) db_extend_long(name, 0, n - have, letter == POOL_I ? "i" : "r");
  };
  grow("ip_rebar_iglob", POOL_I, named_slot::ip_rebar_iglob, kRebarRecordSize * parts);
  grow("ip_rebar_rglob", POOL_R, named_slot::ip_rebar_rglob, kRebarRecordSize * parts);
  grow("ip_rebar_inode", POOL_I, named_slot::ip_rebar_inode, kRebarRecordSize * nodes);
  grow("ip_rebar_rnode", POOL_R, named_slot::ip_rebar_rnode, kRebarRecordSize * nodes);
  grow("ip_rebar_itruss", POOL_I, named_slot::ip_rebar_itruss, kRebarRecordSize * bars);
  grow("ip_rebar_rtruss", POOL_R, named_slot::ip_rebar_rtruss, kRebarRecordSize * bars);
}

// "rebar.out" title table: one row per rebar part in part-ID order.
void write_rebar_title_table(const std::vector<int>& rebar_part_of) {
  if (echo_enabled == 0) return;
  const std::string& stored = result_file_path(kRebarOutFile);
  const std::string path = stored.empty() ? output_path("rebar.out") : stored;
  std::string reason;
  if (!open_unit(kRebarOutUnit, path, UnitOptions{UnitStatus::unknown}, &reason))
    result_file_io_error(kRebarOutUnit, path, reason);
  static constexpr std::string_view kRule = "#------------------------------------------|--------|";
  bool ok = write_line(kRebarOutUnit, kRule);
  ok = write_line(kRebarOutUnit, "#                  title                   |   id   |") && ok;
  ok = write_line(kRebarOutUnit, kRule) && ok;
  std::vector<std::pair<std::int32_t, int>> by_id;
  for (int p = 1; p <= model_counts.part_count; ++p)
    if (rebar_part_of[p - 1] != 0) by_id.emplace_back(part_i2u(p), p);
  std::sort(by_id.begin(), by_id.end());
  for (const auto& [id, p] : by_id) {
    const std::string_view title(pool_c + ip_part_title + std::int64_t{p - 1} * kPartTitleLength, kPartTitleLength);
    std::string line = "#%";
    put_left(line, std::string_view(title_with_id(title, id)).substr(0, 40), 40);
    put_i(line, id, 10);
    ok = write_line(kRebarOutUnit, line) && ok;
  }
  ok = write_line(kRebarOutUnit, "#") && ok;
  if (!ok) result_file_io_error(kRebarOutUnit, path, "the title table cannot be written");
}

void report_cage(const Cage& c) {
  const auto label = [](std::string_view text) { return report_label(text); };
  echo_text(label("TITLE"), c.title, kLabelWidth);
  echo_int(label("Component ID"), c.id, kLabelWidth, 1);
  echo_int(label("Part ID"), c.part_id, kLabelWidth, 1);
  echo_int(label("Coordinate system ID"), c.csys_id, kLabelWidth, 1);
  echo_int(label("N1"), abs_n(c, 0), kLabelWidth, 1);
  echo_int(label("N2"), abs_n(c, 1), kLabelWidth, 1);
  echo_int(label("N3"), abs_n(c, 2), kLabelWidth, 1);
  const std::int64_t sr = setup_records::real_stride(kCodeComponentRebar, kCageReals);
  static constexpr std::string_view kCorner[6] = {"x1", "y1", "z1", "x2", "y2", "z2"};
  for (int i = 0; i < 6; ++i)
    echo_real(label(kCorner[i]), setup_records::real_at(kCodeComponentRebar, sr, c.record, 1 + i), kLabelWidth);
  echo_real(label("h"), c.h0, kLabelWidth);
  echo_blank_line();
}

}  // namespace

RebarCageCounts rebar_cage_counts(const std::int32_t n[3], const double extent[3], double h0) {
  RebarCageCounts c;
  double a[3];
  for (int i = 0; i < 3; ++i) a[i] = std::fabs(static_cast<double>(n[i]));
  c.grid = static_cast<std::int64_t>((a[0] + 1) * (a[1] + 1) * (a[2] + 1));
  for (int i = 0; i < 3; ++i) {
    const int j = (i + 1) % 3, k = (i + 2) % 3;
    c.lines[i] = n[i] >= 0 ? static_cast<std::int64_t>(a[i] * (a[j] + 1) * (a[k] + 1)) : 0;
    double m = 0.0;
    if (a[i] > 0 && h0 > 0) m = std::trunc(extent[i] / (a[i] * h0) - 1e-6);
    // A huge count is capped here; the size check of the caller refuses it.
    c.interior[i] = m > 0 ? static_cast<std::int64_t>(std::min(m, 1e12)) : 0;
  }
  const double nodes = static_cast<double>(c.grid) + static_cast<double>(c.interior[0]) * c.lines[0] +
                       static_cast<double>(c.interior[1]) * c.lines[1] + static_cast<double>(c.interior[2]) * c.lines[2];
  const double bars = static_cast<double>(c.lines[0]) * (c.interior[0] + 1) +
                      static_cast<double>(c.lines[1]) * (c.interior[1] + 1) +
                      static_cast<double>(c.lines[2]) * (c.interior[2] + 1);
  c.nodes = static_cast<std::int64_t>(std::min(nodes, 1e15));
  c.bars = static_cast<std::int64_t>(std::min(bars, 1e15));
  return c;
}

void generate_rebar_cage_nodes(int pass, PassCounts<1>& sizes) {
  sizes = PassCounts<1>{};
  const int commands = count(kCodeComponentRebar);
  if (commands <= 0) return;
  keyword_record_ints[kCodeNode] = static_cast<std::int32_t>(setup_records::int_stride(kCodeNode, 1));
  keyword_record_reals[kCodeNode] = static_cast<std::int32_t>(setup_records::real_stride(kCodeNode, 5));
  const std::int64_t si = keyword_record_ints[kCodeNode];
  const std::int64_t sr = keyword_record_reals[kCodeNode];
  std::int32_t largest = 0;
  for (int k = 1; k <= count(kCodeNode); ++k) largest = std::max(largest, setup_records::int_at(kCodeNode, si, k, 1));
  rebar_setup_state.cage_id_offset = largest;
  std::int64_t added = 0;
  for (int r = 1; r <= commands; ++r) {
    const Cage c = read_cage(r);
    if (static_cast<double>(largest) + static_cast<double>(added + c.counts.nodes) >
        std::numeric_limits<std::int32_t>::max())
      cage_error(c, c.line, 3, kMessageInvalidDiscretization);
    if (pass == 1) {
      added += c.counts.nodes;
      continue;
    }
    for_each_cage_node(c, [&](std::int64_t, const double* x) {
      ++added;
      // A node beyond the coordinate range: at the corner field beyond it
      // when one is (else the cage's system or transformation put it there).
      if (!(std::fabs(x[0]) <= kLargestNodeCoordinate) || !(std::fabs(x[1]) <= kLargestNodeCoordinate) ||
          !(std::fabs(x[2]) <= kLargestNodeCoordinate)) {
        const std::int64_t sr = setup_records::real_stride(kCodeComponentRebar, kCageReals);
        int field = 0;
        for (int j = 6; j >= 1; --j)
          if (!(std::fabs(setup_records::real_at(kCodeComponentRebar, sr, c.record, j)) <= kLargestNodeCoordinate))
            field = j;
        cage_error(c, c.line + 1, field, kMessageInvalidValue);
      }
      const int k = count(kCodeNode) + static_cast<int>(added);
      setup_records::int_at(kCodeNode, si, k, 1) = largest + static_cast<std::int32_t>(added);
      double* rr = &setup_records::real_at(kCodeNode, sr, k, 1);
      std::fill(rr, rr + sr, 0.0);
      std::copy_n(x, 3, rr);
    });
  }
  sizes[0] = added;
}

void setup_rebar_records() {
  RebarState& st = rebar_state;
  st.element_rebar_count = count(kCodeElementRebar);
  st.component_rebar_count = count(kCodeComponentRebar);
  st.rebar_bar_count = st.rebar_node_count = st.rebar_part_count = 0;
  st.rebar_time_step = 1e20;
  if (st.element_rebar_count == 0 && st.component_rebar_count == 0) return;

  const int parts = model_counts.part_count;
  const int nodes = model_counts.node_count;
  const std::int64_t si = setup_records::int_stride(kCodeElementRebar, 4);
  const auto line_int = [&](int k, int j) { return setup_records::int_at(kCodeElementRebar, si, k, j); };

  // Parts and nodes of the "*ELEMENT_REBAR" lines.
  std::vector<int> rebar_part_of(std::max(parts, 1), 0);  // marks, then rebar part numbers
  std::vector<int> uses(std::max(nodes, 1), 0);
  std::vector<int> node_part(std::max(nodes, 1), 0);
  std::vector<int> rebar_node_of(std::max(nodes, 1), 0);
  std::vector<int> line_part(st.element_rebar_count + 1, 0);
  std::vector<int> line_node(2 * (st.element_rebar_count + 1), 0);
  for (int k = 1; k <= st.element_rebar_count; ++k) {
    const std::int32_t part_id = line_int(k, 2);
    const int p = part_u2i(part_id, 0);
    if (p == 0) {
      input_error_value(kCodeElementRebar, k, 1, 2, kMessageInvalidPartId, 1, part_id);
      end_run_after_input_error();
    }
    int ends[2];
    for (int e = 0; e < 2; ++e) {
      const std::int32_t id = line_int(k, 3 + e);
      ends[e] = node_u2i(id, 0);
      if (ends[e] <= 0 || ends[e] > nodes) {
        input_error_value(kCodeElementRebar, k, 1, 3 + e, kMessageInvalidNodeId, 1, id);
        end_run_after_input_error();
      }
    }
    // A bar between two coincident nodes has no length, no direction and no time step.
    const double* x1 = pool_r + ip_node_coord + 3 * std::int64_t{ends[0] - 1};
    const double* x2 = pool_r + ip_node_coord + 3 * std::int64_t{ends[1] - 1};
    if (x1[0] == x2[0] && x1[1] == x2[1] && x1[2] == x2[2]) {
      input_error(kCodeElementRebar, k, 1, 4, kMessageInvalidValue, 1);
      end_run_after_input_error();
    }
    pool_r[ip_part_rdata + std::int64_t{kPartRecordReals} * (p - 1) + kPartKeepMin] = 1.0;
    rebar_part_of[p - 1] = 1;
    line_part[k] = p;
    for (int e = 0; e < 2; ++e) {
      ++uses[ends[e] - 1];
      node_part[ends[e] - 1] = p;
      line_node[2 * k + e] = ends[e];
    }
  }
  std::vector<Cage> cages;
  cages.reserve(st.component_rebar_count);
  std::vector<int> cage_part(st.component_rebar_count + 1, 0);
  std::int64_t cage_nodes = 0, cage_bars = 0;
  for (int r = 1; r <= st.component_rebar_count; ++r) {
    cages.push_back(read_cage(r));
    const Cage& c = cages.back();
    const int p = part_u2i(c.part_id, 0);
    if (p == 0) {
      input_error_value(kCodeComponentRebar, r, c.line, 2, kMessageInvalidPartId, 1, c.part_id);
      end_run_after_input_error();
    }
    cage_part[r] = p;
    rebar_part_of[p - 1] = 1;
    cage_nodes += c.counts.nodes;
    cage_bars += c.counts.bars;
  }
  std::int64_t element_nodes = 0;
  for (int i = 0; i < nodes; ++i)
    if (uses[i] > 0) ++element_nodes;
  int rebar_parts = 0;
  for (int p = 1; p <= parts; ++p)
    if (rebar_part_of[p - 1] != 0) rebar_part_of[p - 1] = ++rebar_parts;
  const std::int64_t total_nodes = element_nodes + cage_nodes;
  const std::int64_t total_bars = st.element_rebar_count + cage_bars;
  if (total_nodes > std::numeric_limits<std::int32_t>::max() / kRebarRecordSize ||
      total_bars > std::numeric_limits<std::int32_t>::max() / kRebarRecordSize) {
    input_error(kCodeComponentRebar, 1, 1, 3, kMessageInvalidDiscretization, 1);
    end_run_after_input_error();
  }
  allocate_records(rebar_parts, total_nodes, total_bars);
  st.rebar_part_count = rebar_parts;
  for (int p = 1; p <= parts; ++p) {
    const int r = rebar_part_of[p - 1];
    if (r == 0) continue;
    rebar_part_int(r, rebar_part_i::part_id) = part_i2u(p);
    rebar_part_int(r, rebar_part_i::part_index) = p;
  }
  write_rebar_title_table(rebar_part_of);

  // Rebar nodes of the "*ELEMENT_REBAR" bars, in node-index order.
  for (int i = 1; i <= nodes; ++i) {
    if (uses[i - 1] == 0) continue;
    const int n = ++st.rebar_node_count;
    rebar_node_of[i - 1] = n;
    rebar_node_int(n, rebar_node_i::fe_node) = i;
    rebar_node_int(n, rebar_node_i::rebar_part) = rebar_part_of[node_part[i - 1] - 1];
    rebar_node_int(n, rebar_node_i::junction) = uses[i - 1] > 2 ? 1 : 0;
  }
  std::int32_t largest_bar_id = 0;
  for (int k = 1; k <= st.element_rebar_count; ++k) {
    const int b = ++st.rebar_bar_count;
    const int p = line_part[k];
    const BarMaterial m = bar_material(p, kCodeElementRebar, k, 1);
    const int fe1 = line_node[2 * k], fe2 = line_node[2 * k + 1];
    using namespace rebar_bar_i;
    rebar_bar_int(b, node_1) = rebar_node_of[fe1 - 1];
    rebar_bar_int(b, node_2) = rebar_node_of[fe2 - 1];
    rebar_bar_int(b, rebar_part) = rebar_part_of[p - 1];
    rebar_bar_int(b, fe_node_1) = fe1;
    rebar_bar_int(b, fe_node_2) = fe2;
    rebar_bar_int(b, part_id) = line_int(k, 2);
    largest_bar_id = std::max(largest_bar_id, line_int(k, 1));
    init_rebar_bar(b, fe1, fe2, m, line_int(k, 1));
  }

  echo_int("[ COMPONENT REBAR ]", 0, 19, 0);
  echo_blank_line();
  std::int32_t next_node_id = rebar_setup_state.cage_id_offset;
  std::int32_t next_bar_id = largest_bar_id;
  for (int r = 1; r <= st.component_rebar_count; ++r) {
    const Cage& c = cages[r - 1];
    const int p = cage_part[r];
    const BarMaterial m = bar_material(p, kCodeComponentRebar, r, c.line);
    const int first = st.rebar_node_count;  // rebar node number before the cage
    const bool crossing = (c.n[0] != 0) + (c.n[1] != 0) + (c.n[2] != 0) >= 2;
    for (std::int64_t local = 1; local <= c.counts.nodes; ++local) {
      const int n = ++st.rebar_node_count;
      const int fe = node_u2i(++next_node_id, 0);
      // A generated node that the model no longer has (removed by an edit
      // of the mesh) leaves the cage without its node.
      if (fe <= 0 || fe > model_counts.node_count) cage_error(c, c.line, 0, kMessageInvalidValue);
      rebar_node_int(n, rebar_node_i::fe_node) = fe;
      rebar_node_int(n, rebar_node_i::rebar_part) = rebar_part_of[p - 1];
      rebar_node_int(n, rebar_node_i::junction) = local <= c.counts.grid && crossing ? 1 : 0;
    }
    for_each_cage_bar(c, [&](std::int64_t a, std::int64_t b_local) {
      const int b = ++st.rebar_bar_count;
      const int n1 = first + static_cast<int>(a), n2 = first + static_cast<int>(b_local);
      const int fe1 = rebar_node_int(n1, rebar_node_i::fe_node), fe2 = rebar_node_int(n2, rebar_node_i::fe_node);
      using namespace rebar_bar_i;
      rebar_bar_int(b, node_1) = n1;
      rebar_bar_int(b, node_2) = n2;
      rebar_bar_int(b, rebar_part) = rebar_part_of[p - 1];
      rebar_bar_int(b, fe_node_1) = fe1;
      rebar_bar_int(b, fe_node_2) = fe2;
      rebar_bar_int(b, part_id) = c.part_id;
      init_rebar_bar(b, fe1, fe2, m, ++next_bar_id);
    });
    report_cage(c);
  }

  for (int b = 1; b <= st.rebar_bar_count; ++b) {
    const int r = rebar_bar_int(b, rebar_bar_i::rebar_part);
    const double mass = rebar_bar_real(b, rebar_bar_r::mass);
    rebar_part_real(r, rebar_part_r::mass) += mass;
    const int p = rebar_part_int(r, rebar_part_i::part_index);
    pool_r[ip_part_rdata + std::int64_t{kPartRecordReals} * (p - 1) + kPartMass] += mass;
  }
  apply_initial_state_rebar();
  time_step_state.dt_rebar = st.rebar_time_step;
}

namespace {

bool rebar_node_embedded(int n) { return rebar_node_int(n, rebar_node_i::host_element) != 0; }

// The nodes of the "*ELEMENT_REBAR" bars (numbered first) in a model with
// solid elements: nodes there that no solid holds follow no material, so
// the bars they end carry only what the embedded rest pulls on them. One
// warning, against the first bar line with such a node. A model without
// solids has free bars by design and gets none.
void warn_element_bars_outside_solids(int element_nodes) {
  int solids = 0;
  for (int t = 1; t <= kSolidTypeCount; ++t) solids += model_counts.element_type_counts[t - 1];
  if (solids == 0 || element_nodes <= 0) return;
  int outside = 0;
  for (int n = 1; n <= element_nodes; ++n) outside += rebar_node_embedded(n) ? 0 : 1;
  if (outside == 0) return;
  for (int k = 1; k <= rebar_state.element_rebar_count; ++k) {
    if (rebar_node_embedded(rebar_bar_int(k, rebar_bar_i::node_1)) &&
        rebar_node_embedded(rebar_bar_int(k, rebar_bar_i::node_2)))
      continue;
    record_warning(kCodeElementRebar, k,
                   std::to_string(outside) + " of " + std::to_string(element_nodes) +
                       " bar nodes lie outside every solid element and are not embedded, the first of bar " +
                       std::to_string(rebar_bar_int(k, rebar_bar_i::bar_id)));
    return;
  }
}

}  // namespace

void check_rebar_outside_solids() {
  const int commands = rebar_state.component_rebar_count;
  // The cage nodes follow the nodes of the "*ELEMENT_REBAR" bars, cage after
  // cage, as setup_rebar_records numbered them.
  std::int64_t cage_nodes = 0;
  for (int r = 1; r <= commands; ++r) cage_nodes += read_cage(r).counts.nodes;
  int first = rebar_state.rebar_node_count - static_cast<int>(cage_nodes);
  warn_element_bars_outside_solids(first);
  for (int r = 1; r <= commands; ++r) {
    const Cage c = read_cage(r);
    std::int64_t embedded = 0;
    for (std::int64_t k = 1; k <= c.counts.nodes; ++k)
      embedded += rebar_node_embedded(first + static_cast<int>(k)) ? 1 : 0;
    // A cage in no solid would carry no load and tie nothing together.
    if (embedded == 0) cage_error(c, c.line + 1, 1, kMessageRebarCageLiesOutsideEverySolid);
    // A cage partly outside: its nodes there follow no solid, so the bars
    // they end carry only what the embedded rest pulls on them.
    if (embedded < c.counts.nodes)
      record_warning(kCodeComponentRebar, c.record,
                     "Component " + std::to_string(c.id) + ": " + std::to_string(c.counts.nodes - embedded) + " of " +
                         std::to_string(c.counts.nodes) +
                         " cage nodes lie outside every solid element and are not embedded");
    first += static_cast<int>(c.counts.nodes);
  }
}

void apply_initial_state_rebar() {
  const int lines = count(kCodeInitialStateRebar);
  if (lines <= 0 || rebar_state.rebar_bar_count == 0) return;
  const std::int64_t si = setup_records::int_stride(kCodeInitialStateRebar, 1);
  const std::int64_t sr = setup_records::real_stride(kCodeInitialStateRebar, 7);
  // Lines by bar ID, the later of two lines for one ID kept.
  std::vector<std::pair<std::int32_t, int>> by_id;
  by_id.reserve(lines);
  for (int k = 1; k <= lines; ++k) by_id.emplace_back(setup_records::int_at(kCodeInitialStateRebar, si, k, 1), k);
  std::stable_sort(by_id.begin(), by_id.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // Values whose sign or size matters: a diameter and a reference length
  // must be positive, damage and plastic strain non-negative, all finite.
  for (int k = 1; k <= lines; ++k) {
    const double* v = &setup_records::real_at(kCodeInitialStateRebar, sr, k, 1);
    for (int j = 0; j < 5; ++j) {
      const bool bad = !std::isfinite(v[j]) || (j < 2 && v[j] <= 0.0) || ((j == 2 || j == 3) && v[j] < 0.0);
      if (bad) {
        input_error(kCodeInitialStateRebar, k, 1, 2 + j, kMessageInvalidValue, 1);
        end_run_after_input_error();
      }
    }
  }
  namespace r = rebar_bar_r;
  for (int b = 1; b <= rebar_state.rebar_bar_count; ++b) {
    const std::int32_t id = rebar_bar_int(b, rebar_bar_i::bar_id);
    auto it = std::upper_bound(by_id.begin(), by_id.end(), id,
                               [](std::int32_t v, const auto& e) { return v < e.first; });
    if (it == by_id.begin() || (it - 1)->first != id) continue;
    const double* v = &setup_records::real_at(kCodeInitialStateRebar, sr, (it - 1)->second, 1);
    // The diameter and the reference length give the bar's section: the
    // section at the reference length is that of the diameter (the current
    // section is area x reference length / length, and the diameter is
    // recomputed from it every step). The mass stays that of the set-up.
    rebar_bar_real(b, r::diameter) = v[0];
    rebar_bar_real(b, r::area) = kAreaFactor * v[0] * v[0];
    rebar_bar_real(b, r::reference_length) = v[1];
    rebar_bar_real(b, r::damage) = v[2];
    rebar_bar_real(b, r::plastic_strain) = v[3];
    rebar_bar_real(b, r::stress) = v[4];
    // The new section changes the bar's wave speed: the first step must be
    // stable for it.
    const double length = rebar_bar_real(b, r::length);
    const double section = rebar_bar_real(b, r::area) * v[1] / length;
    const double slowness = std::sqrt(rebar_bar_real(b, r::mass) / (length * section) / rebar_bar_real(b, r::young_modulus));
    lower_rebar_time_step(length, slowness, std::sqrt(section / kAreaFactor), rebar_bar_int(b, rebar_bar_i::bending));
  }
}
