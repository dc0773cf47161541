/*
 * Identifies a flow curve during the run by comparing a measured force with the simulated one. The
 * curve is a table of stress over plastic strain that specimen_flow_stress reads, noting in si(6)
 * the highest entry used. When that mark passes the one of the last sample, specimen_test_step
 * records the strain distribution of the elements and refits the table, which later stress queries
 * then see. setup_specimen_test has to run before setup_specimen_elements, which needs the part
 * and the table length it stores.
 */
#include "core/output/specimen_test.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/database/file_units.h"
#include "core/database/fixed_format.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/run_paths.h"
#include "core/database/run_state.h"
#include "core/expressions/curve_queries.h"
#include "core/input/keyword_codes.h"
#include "core/input/message_codes.h"
#include "core/input/messages.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/element_exports.h"
#include "core/mesh/element_types.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/material_history.h"
#include "core/mesh/model_counts.h"
#include "core/output/result_files.h"
#include "core/records/setup_records.h"

namespace {

constexpr int kTraceUnit = 331;
constexpr int kTableUnit = 334;
constexpr int kSlopeUnit = 335;
constexpr int kVoceUnit = 336;
constexpr const char* kTraceFile = "specimen_trace.out";
constexpr const char* kTableFile = "specimen_test.out";
constexpr const char* kSlopeFile = "specimen_slope.out";
constexpr const char* kVoceFile = "specimen_voce.out";
constexpr int kPartReals = 100;
constexpr double kWidth = 0.01;

// Fields count from 1. Integers: 2 the part, 3 to 5 the curves, 6 the highest table entry read, 7
// its value at the last sample, 8 the table length, 9 the elements listed, 10 the samples taken.
// Reals: 1 the initial stress, 7 and 8 the force difference integrated over time and that time, 10
// the adapted slope, 11 the mean difference at the last sample.
std::int32_t& si(int j) { return pool_i[ip_specimen_idata + j - 1]; }
double& sr(int j) { return pool_r[ip_specimen_rdata + j - 1]; }
double& table(int i) { return pool_r[ip_specimen_val + i - 1]; }

// The emptiness test has to come first, since si(8) may be read only when the array exists.
bool specimen_exists() { return !named_array_empty(POOL_I, named_slot::ip_specimen_idata) && si(8) > 0; }

// Index 0 stands for a curve that was not given and reads as 0 everywhere.
double curve_at(int k, double x) {
  if (k <= 0) return 0.0;
  double y = 0.0;
  load_curve_(&k, &x, &y);
  return y;
}

// Opens a file of the test in the output folder; appended to when `append`
// (a restarted run continues its files). A file that cannot be opened ends
// the run naming it.
void open_test_file(int unit, const char* name, bool append) {
  const std::string path = output_path(name);
  UnitOptions options;
  if (append) options.position = UnitPosition::append;
  require_finite_rows(unit, unit);
  std::string error;
  if (!open_unit(unit, path, options, &error)) result_file_io_error(unit, path, error);
}

void put_line(int unit, const std::string& line) {
  if (!write_line(unit, line)) result_file_io_error(unit, unit_path(unit), "write failed");
}

// The files that stay open for the run; reopened for appending when a
// restarted run finds them closed.
void ensure_open(int unit, const char* name) {
  if (!unit_is_open(unit)) open_test_file(unit, name, true);
}

// Engineering strain t stretches the gauge length by l0 t, and the factor 1 + t accounts for the
// shrinking area. With a force of 1000, an area of 10 and t = 0.1 the result is 110.
double true_stress(int measured, double l0, double a0, double t) { return (1.0 + t) * curve_at(measured, l0 * t) / a0; }

}  // namespace

void setup_specimen_test() {
  const int code = kCodeSpecimenTest;
  const std::int64_t ni = setup_records::int_stride(code, 5);
  const std::int64_t nr = setup_records::real_stride(code, 12);
  const int identifier = setup_records::int_at(code, ni, 1, 1);
  const int part_id = setup_records::int_at(code, ni, 1, 2);
  const int curve_ids[3] = {setup_records::int_at(code, ni, 1, 3), setup_records::int_at(code, ni, 1, 4),
                            setup_records::int_at(code, ni, 1, 5)};
  const double sigma0 = setup_records::real_at(code, nr, 1, 1);
  double slope = setup_records::real_at(code, nr, 1, 2);
  const double l0 = setup_records::real_at(code, nr, 1, 3);
  const double a0 = setup_records::real_at(code, nr, 1, 4);
  const double strain_step = setup_records::real_at(code, nr, 1, 5);
  const double sixth = setup_records::real_at(code, nr, 1, 6);
  // A gauge length asks for the true stress F (1 + t) / A0, so the area must
  // be positive; a negative gauge length is no length.
  if (l0 < 0.0 || !std::isfinite(l0)) input_error(code, 1, 2, 7, kMessageInvalidValue, 1);
  if (l0 != 0.0 && !(a0 > 0.0 && std::isfinite(a0))) input_error(code, 1, 2, 8, kMessageInvalidValue, 1);

  open_test_file(kSlopeUnit, kSlopeFile, false);
  open_test_file(kVoceUnit, kVoceFile, false);
  open_test_file(kTraceUnit, kTraceFile, false);
  put_line(kSlopeUnit, "#.time");
  put_line(kSlopeUnit, "#!slope");
  for (const char* h : {"#.time", "#!sigy", "#!Q1", "#!Q2", "#!C1", "#!C2", "#!H"}) put_line(kVoceUnit, h);

  const int part = part_u2i(part_id, 0);
  int curves[3];
  for (int c = 0; c < 3; ++c) {
    const std::int32_t none = 0;
    curves[c] = curve_ids[c] == 0 ? 0 : curve_u2i_(&curve_ids[c], &none);
  }
  double strain0 = 0.0, force0 = 0.0;
  // Without a gauge length no strain can be formed, so the slope from the input stays and the
  // reference force is the peak of the measured curve.
  if (l0 == 0.0) {
    force0 = curves[0] > 0 ? curve_max_ordinate(curves[0]) : 0.0;
  } else {
    bool found = false;
    // Looks for the first strain, in steps of 0.01 up to 0.99, whose true stress exceeds sigma0.
    // The slope is then a secant behind it: a hit at 0.05 with a strain step of 0.02 uses 0.06 and
    // 0.07. A strain step of 0 keeps the input slope and avoids a division by zero.
    for (int i = 0; i < 100 && !found; ++i) {
      const double t = 0.01 * i;
      if (true_stress(curves[0], l0, a0, t) > sigma0) {
        const double t1 = t + strain_step / 2.0, t2 = t1 + strain_step / 2.0;
        strain0 = t1;
        force0 = curve_at(curves[0], l0 * t1);
        if (t2 != t1) slope = (true_stress(curves[0], l0, a0, t2) - true_stress(curves[0], l0, a0, t1)) / (t2 - t1);
        found = true;
      }
    }
    if (!found) {
      strain0 = 0.99;
      force0 = curve_at(curves[0], l0 * 0.99);
    }
  }
  si(1) = identifier;
  si(2) = part;
  si(3) = curves[0];
  si(4) = curves[1];
  si(5) = curves[2];
  si(6) = 1;
  // Starting at 2 delays the first sample until entry 3 is read, that is until a plastic strain
  // goes beyond 0.01.
  si(7) = 2;
  si(8) = kSpecimenTableLength;
  si(10) = 0;
  sr(1) = sigma0;
  sr(2) = kWidth;
  sr(3) = sigma0;
  sr(5) = strain0;
  sr(6) = force0;
  sr(9) = slope;
  sr(10) = slope;
  sr(13) = sixth == 0.0 ? 10.0 : sixth;
  sr(14) = force0;
  // The starting curve is a straight line: sigma0 = 300 and a slope of 1000 make entry 3, at
  // strain 0.02, equal to 320.
  for (int i = 1; i <= kSpecimenTableLength; ++i) table(i) = sigma0 + (i - 1) * kWidth * slope;
}

void setup_specimen_elements() {
  if (!specimen_exists()) return;
  const int part = si(2);
  // The first pass counts and allocates, the second fills. Both must select the same elements, or
  // the list would overrun its (element, type) pairs. Without a part the list stays empty.
  for (int pass = 1; pass <= 2; ++pass) {
    std::int64_t count = 0;
    for (int type = 1; type <= kSolidTypeCount; ++type) {
      for (int e = 1; e <= model_counts.element_type_counts[type - 1]; ++e) {
        if (part == 0 || element_part(e, type) != part) continue;
        ++count;
        if (pass == 2) {
          pool_i[ip_specimen_element + 2 * (count - 1)] = e;
          pool_i[ip_specimen_element + 2 * (count - 1) + 1] = type;
        }
      }
    }
    si(9) = static_cast<std::int32_t>(count);
    if (pass == 1 && count > 0) db_extend_long("ip_specimen_element", 0, 2 * count, "i");
  }
}

// A query with a side effect: it raises si(6), which is what triggers the next sample. Strain
// 0.025 gives the mean of entries 3 and 4 and raises the mark to at least 4. A strain that is not
// finite returns 0 and leaves the mark alone.
double specimen_flow_stress(double plastic_strain) {
  if (!specimen_exists() || !std::isfinite(plastic_strain)) return 0.0;
  // The table covers plastic strains 0 to 4.99; beyond it the last interval
  // is extended, below zero the first.
  const double clamped = std::clamp(plastic_strain, 0.0, (kSpecimenTableLength - 1) * kWidth);
  int i = static_cast<int>(clamped / kWidth);
  // Capped so that entry i + 2 still lies in the table. The fraction below uses the unclamped
  // strain, which is what extends the end intervals: -0.005 gives 1.5 table(1) - 0.5 table(2).
  i = std::min(i, kSpecimenTableLength - 2);
  const double f = (plastic_strain - i * kWidth) / kWidth;
  si(6) = std::max(si(6), f != 0.0 ? std::min(i + 2, kSpecimenTableLength) : i + 1);
  return (1.0 - f) * table(i + 1) + f * table(i + 2);
}

void fit_specimen_flow_curve(const double* rows, double* flow, double elongation, const double* energies,
                             const double* forces, const double* elongations, int samples, int length,
                             double width, double sigma0) {
  // The work of sample j is linear in sigma0, H and Q once C is fixed:
  // dW_j = sigma0 A_j + H B_j + Q (A_j - E_j(C)), with A_j = sum dr w,
  // B_j = sum dr w eps_b, E_j(C) = sum dr w exp(-C eps_b).
  const int k = samples;
  std::vector<double> a(k + 1, 0.0), b(k + 1, 0.0), dx(k + 1, 0.0);
  std::vector<int> active(k + 1, 0);
  // Work comes from the change between two rows, so sample 1 serves only as a predecessor. The
  // sums run over the leading bins of the row up to the first one without volume.
  for (int j = 2; j <= k; ++j) {
    const double* row = rows + std::int64_t{j - 1} * length;
    const double* prev = rows + std::int64_t{j - 2} * length;
    int n = 0;
    while (n < length && row[n] > 0.0) ++n;
    active[j] = n;
    for (int bin = 0; bin < n; ++bin) {
      const double w = (row[bin] - prev[bin]) * width;
      a[j] += w;
      b[j] += w * bin * width;
    }
    dx[j] = elongations[j - 1] - elongations[j - 2];
  }
  // The exponential sums depend on C alone. Computing them once for C = 0.3 to 30 leaves the
  // search below, with its 1,010,000 combinations, only a short sum over the samples.
  std::vector<double> e(static_cast<std::size_t>(100) * (k + 1), 0.0);
  for (int c = 1; c <= 100; ++c) {
    const double cc = 0.3 * c;
    for (int j = 2; j <= k; ++j) {
      const double* row = rows + std::int64_t{j - 1} * length;
      const double* prev = rows + std::int64_t{j - 2} * length;
      double sum = 0.0;
      for (int bin = 0; bin < active[j]; ++bin) sum += (row[bin] - prev[bin]) * width * std::exp(-cc * bin * width);
      e[static_cast<std::size_t>(c - 1) * (k + 1) + j] = sum;
    }
  }
  double best = 1e20, q_best = 0.0, c_best = 0.0, h_best = 0.0;
  // Exhaustive search: Q from 0 to 2 sigma0 and H from -0.49 to 0.5 sigma0. For sigma0 = 300 the
  // steps are 6 in Q and 3 in H.
  for (int q = 0; q <= 100; ++q) {
    const double qq = (q / 100.0) * 2.0 * sigma0;
    for (int c = 1; c <= 100; ++c) {
      const double* ec = e.data() + static_cast<std::size_t>(c - 1) * (k + 1);
      for (int h = -49; h <= 50; ++h) {
        const double hh = (h / 100.0) * sigma0;
        double d = 0.0;
        // Work increment divided by elongation increment is the mean force the candidate predicts
        // over the interval; it is compared with the force recorded at the end of it.
        for (int j = 2; j <= k; ++j) d += std::fabs((sigma0 * a[j] + hh * b[j] + qq * (a[j] - ec[j])) / dx[j] - forces[j - 1]);
        // Equal errors keep the earlier candidate, so with Q = 0, where C has no influence, C
        // stays at 0.3. If no candidate gives a finite error, all three parameters stay 0 and the
        // curve is flat at sigma0.
        if (std::isfinite(d) && d < best) {
          best = d;
          q_best = qq;
          c_best = 0.3 * c;
          h_best = hh;
        }
      }
    }
  }
  // With sigma0 = 300, H = 30, Q = 60 and C = 3, a strain of 0.1 gives 300 + 3 + 15.6 = 318.6.
  for (int i = 1; i <= length; ++i) {
    const double eps = (i - 1) * width;
    flow[i - 1] = sigma0 + h_best * eps + q_best * (1.0 - std::exp(-c_best * eps));
  }
  double work = 0.0;
  if (k >= 2) {
    const double* ec = nullptr;
    // Rounding recovers the grid index from 0.3 c. Index 0 means nothing was found, and the Q term
    // then drops out.
    const int c_index = static_cast<int>(std::lround(c_best / 0.3));
    if (c_index >= 1) ec = e.data() + static_cast<std::size_t>(c_index - 1) * (k + 1);
    work = sigma0 * a[k] + h_best * b[k] + q_best * (a[k] - (ec != nullptr ? ec[k] : a[k]));
  }
  write_line(kStdoutUnit, list_directed(run_clock.time, elongation, q_best, c_best, h_best, work, energies[k - 1]));
}

bool specimen_test_active() { return specimen_exists(); }

void specimen_test_step() {
  if (!specimen_exists()) return;
  const double t = run_clock.time, dt = run_clock.dt;
  // The curves are chained: time gives the elongation, and the elongation gives the measured
  // force. The simulated force is read over time directly.
  const double x = curve_at(si(5), t);
  const double force = curve_at(si(3), x);
  const double simulated = curve_at(si(4), t);
  // Integrates simulated minus measured force since the last sample, so the mean is weighted by
  // step size; before any time has passed it is 0.
  sr(7) += (simulated - force) * dt;
  sr(8) += dt;
  const double mean = sr(8) != 0.0 ? sr(7) / sr(8) : 0.0;
  // A sample is taken only when a higher table entry has come into use, and the maximum count
  // keeps the rows and sample lists within bounds.
  if (si(6) > si(7) && si(10) < kSpecimenMaxSamples) {
    const int k = ++si(10);
    double* row = pool_r + ip_specimen_dist + std::int64_t{k - 1} * kSpecimenTableLength;
    for (int n = 0; n < si(9); ++n) {
      int e = pool_i[ip_specimen_element + 2 * n];
      int type = pool_i[ip_specimen_element + 2 * n + 1];
      if (!is_solid_type(type)) continue;
      for (int p = 1; p <= kTypePoints[type - 1]; ++p) {
        const double eps = ip_plastic_strain(e, type, p);
        if (eps == 0.0 || !std::isfinite(eps)) continue;
        const double v = ip_volume_(&e, &type, &p);
        // Strains beyond the table fill every interval of the row.
        const double scaled = std::min(eps / kWidth, static_cast<double>(kSpecimenTableLength));
        // Each bin collects the volume strained beyond it, the last one in proportion. A volume of
        // 2 at strain 0.025 adds 2, 2 and 1 to the first three bins; their sum times 0.01 is 0.05,
        // the volume times its strain.
        const int whole = static_cast<int>(scaled);
        for (int b = 0; b < whole && b < kSpecimenTableLength; ++b) row[b] += v;
        if (whole < kSpecimenTableLength) row[whole] += v * (scaled - whole);
      }
    }
    const int part = si(2);
    // Real 24 of the part record is taken off the area under the measured curve up to x; without a
    // part nothing is deducted.
    const double elastic = part > 0 ? pool_r[ip_part_rdata + std::int64_t{part - 1} * kPartReals + 23] : 0.0;
    const double work = (si(3) > 0 ? curve_integral(si(3), 0.0, x) : 0.0) - elastic;
    pool_r[ip_specimen_elong + k - 1] = x;
    pool_r[ip_specimen_enrg + k - 1] = std::max(0.0, work);
    pool_r[ip_specimen_force + k - 1] = force;
    if (k >= 2)
      fit_specimen_flow_curve(pool_r + ip_specimen_dist, pool_r + ip_specimen_val, x, pool_r + ip_specimen_enrg,
                              pool_r + ip_specimen_force, pool_r + ip_specimen_elong, k, kSpecimenTableLength, kWidth,
                              sr(1));
    // A measured force above the simulated one raises the slope by a tenth, otherwise it is
    // halved: 1000 becomes 1100 or 500.
    const double adapted = force > simulated ? sr(10) * 1.1 : sr(10) * 0.5;
    ensure_open(kTraceUnit, kTraceFile);
    put_line(kTraceUnit, list_directed(t, si(6), mean - sr(11), mean, 0.0, adapted, (si(6) - 1) * kWidth,
                                       table(std::min(si(6), kSpecimenTableLength))));
    // Moving the mark and clearing the integrals starts the next interval. The old mean has to go
    // to sr(12) before sr(11) is overwritten, and the trace row above needs the old value as well.
    si(7) = si(6);
    sr(7) = 0.0;
    sr(8) = 0.0;
    sr(10) = adapted;
    sr(12) = sr(11);
    sr(11) = mean;
    sr(15) = x;
  }
  if (run_clock.global_output_clock >= run_clock.global_output_interval) {
    // Opened from its start each time, so the file holds just the latest curve, while the slope
    // and Voce files gain one row per output.
    open_test_file(kTableUnit, kTableFile, false);
    put_line(kTableUnit, "#.epsp");
    put_line(kTableUnit, "#!sig");
    // One entry beyond the highest used is written: a mark of 4 gives five rows, strains 0 to
    // 0.04.
    const int last = std::min(si(6) + 1, kSpecimenTableLength);
    for (int i = 1; i <= last; ++i) put_line(kTableUnit, list_directed((i - 1) * kWidth, table(i)));
    close_unit(kTableUnit);
    ensure_open(kSlopeUnit, kSlopeFile);
    ensure_open(kVoceUnit, kVoceFile);
    put_line(kSlopeUnit, list_directed(t, sr(4)));
    flush_unit(kSlopeUnit);
    put_line(kVoceUnit, list_directed(t, sr(1), sr(20), sr(21), sr(22), sr(23), sr(24)));
    flush_unit(kVoceUnit);
  }
}
