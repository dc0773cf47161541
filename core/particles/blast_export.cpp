/*
 * Turns the blast load that particles put on structure faces into a short list of pressure pulses,
 * written as an input file for a later run. Set-up selects external faces and allocates the pool
 * arrays the other functions share; while the face array is empty, recording and writing do
 * nothing. During the run each selected face sums its impulse, and at intervals its mean pressure
 * is compared with the highest so far. The writer then smooths the results over patches of faces,
 * sorts the faces into classes by specific impulse and peak time, and writes one pulse per class.
 * It overwrites the recorded data, so it must come after the last recording.
 */
#include "core/particles/blast_export.h"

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
#include "core/database/run_state.h"
#include "core/input/keyword_codes.h"
#include "core/input/message_catalogue.h"
#include "core/input/messages.h"
#include "core/mesh/element_types.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/model_counts.h"
#include "core/particles/particle_domain.h"
#include "core/particles/particle_setup.h"
#include "core/records/entity_selection.h"
#include "core/records/phase_states.h"
#include "core/records/phase_states.h"
#include "core/records/run_settings.h"
#include "core/records/setup_records.h"

namespace {

constexpr int kBlastExportUnit = 187;  // blast_export.inc
// Per selected face: slot 0 holds the impulse at the last sample, 1 the impulse summed so far, 2
// the time of the peak and 3 the peak mean pressure.
constexpr int kFaceReals = kBlastFaceReals;
// The limit bounds the writer's table of four reals per class pair: 1000 x 1000 classes already
// take 32 MB.
constexpr std::int32_t kMaxClassesPerAxis = 1000;
constexpr const char* kRuler =
    "#---5---10----5---20----5---30----5---40----5---50----5---60----5---70----5---80";

inline double dot3(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Text already longer than the width is returned whole, never cut.
std::string padded(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

// After the first failed write the later calls write nothing, so ok can be tested once at the end.
bool put_line(const std::string& text, bool& ok) {
  ok = ok && write_line(kBlastExportUnit, text);
  return ok;
}

// The first face element of face f (element index, element type).
void face_element(std::int32_t f, int& e, int& type) {
  // The entry is a position counted from 1 in a list of pairs: s = 3 reads offsets 4 and 5. Zero
  // or less means no element, and the caller gets e = 0.
  const std::int32_t s = pool_i[ip_face_2 + f - 1];
  e = type = 0;
  if (s <= 0) return;
  e = pool_i[ip_face_3 + 2 * std::int64_t{s - 1}];
  type = pool_i[ip_face_3 + 2 * std::int64_t{s - 1} + 1];
}

}  // namespace

// Sorts v into one of e equal classes between lo and hi, numbered from 1. With lo = 0, hi = 10, e
// = 4, v = 2.5 gives floor(1.0) + 1 = 2, while v = 10 would give 5 and is held at 4. An empty
// range, a value below lo and a NaN all give class 1.
std::int32_t blast_class_along(double v, double lo, double hi, std::int32_t e) {
  if (!(hi > lo)) return 1;
  const double q = std::floor((v - lo) * e / (hi - lo));
  if (!(q >= 0.0)) return 1;
  return static_cast<std::int32_t>(std::min(q + 1.0, static_cast<double>(e)));
}

void setup_blast_export() {
  const int commands = setup_records::count(kCodeExportPressure);
  if (commands == 0) return;
  if (commands > 1) {
    // Clearing the flag switches recording off, and returning before the allocation leaves the
    // face array without entries from this set-up.
    final_phase_state.blast_export = 0;
    console_and_report_line("");
    console_and_report_line(" Warning: more than one *EXPORT_PRESSURE command: no blast pressure is recorded or exported");
    console_and_report_line("");
    return;
  }
  using setup_records::first_int;
  using setup_records::first_real;
  const int entity_type = first_int(kCodeExportPressure, 1);
  int entity_id = first_int(kCodeExportPressure, 2);
  const int style = first_int(kCodeExportPressure, 3);
  const int classes = first_int(kCodeExportPressure, 4);
  const double interval = first_real(kCodeExportPressure, 1);
  const double radius = first_real(kCodeExportPressure, 2);
  // The domain count is tested first, so the face pointers are read only when a domain exists.
  if (particle_run_state.domain_count == 0 || pool_i[ip_pdomain_ptr_face + 1] - pool_i[ip_pdomain_ptr_face] <= 0)
    particle_input_error_text(kCodeExportPressure, 1,
                              "The blast-pressure export needs a *PARTICLE_DOMAIN that loads structure parts");
  if (classes < 0 || classes > kMaxClassesPerAxis)
    particle_input_error_text(kCodeExportPressure, 1,
                              "The number of classes per axis (field 4) must lie between 1 and 1000 (0: 100)");
  // Written as a negated comparison so that a NaN is rejected too; infinity needs its own test.
  if (!(interval >= 0.0) || !std::isfinite(interval))
    particle_input_error_text(kCodeExportPressure, 1, "The sampling interval (field 5) must not be negative");
  if (!(radius >= 0.0) || !std::isfinite(radius))
    particle_input_error_text(kCodeExportPressure, 1, "The patch radius (field 6) must not be negative");
  const std::int64_t nf = model_counts.face_count;
  {
    // Raw pointers into the pools are taken only after this block, since extending an array can
    // move what they point to. Lengths are at least 1 even for a model without faces.
    PoolMoveBatch batch;
    db_extend_long("ip_blastexp_idata", 1, 100, "i");
    db_extend_long("ip_blastexp_rdata", 1, 100, "r");
    db_extend_long("ip_blastexp_iface", 1, std::max<std::int64_t>(nf, 1), "i");
    db_extend_long("ip_blastexp_rface", 1, kFaceReals * std::max<std::int64_t>(nf, 1), "r");
  }
  std::int32_t* idata = pool_i + ip_blastexp_idata;
  double* rdata = pool_r + ip_blastexp_rdata;
  idata[1] = classes == 0 ? 100 : classes;
  idata[2] = style;
  // An interval of zero means a hundredth of the run: a termination time of 0.01 samples every
  // 0.0001.
  rdata[0] = interval == 0.0 ? run_settings.termination_time / 100.0 : interval;
  rdata[2] = radius;
  std::int32_t* iface = pool_i + ip_blastexp_iface;
  if (entity_type == 100)
    std::fill(iface, iface + nf, 1);
  else
    mark_entity_faces(iface, entity_type, entity_id, kCodeExportPressure);
  const std::int32_t* ext = pool_i + ip_face_ext;
  std::int64_t selected = 0;
  for (std::int64_t f = 0; f < nf; ++f) {
    // Only external faces stay selected; the value 1 is the mark that the recording functions
    // test.
    if (ext[f] == 0) iface[f] = 0;
    selected += iface[f] == 1 ? 1 : 0;
  }
  // An entity that does not exist (or holds no external face) would record
  // nothing.
  if (entity_id == -1 || selected == 0)
    particle_input_error_text(kCodeExportPressure, 1,
                              "The entity (fields 1 and 2) selects no external face of the structure");
}

bool blast_recording_on() {
  return final_phase_state.blast_export != 0 && !named_array_empty(POOL_I, named_slot::ip_blastexp_iface);
}

void record_blast_face_impulse(std::int32_t f, double impulse) {
  // The range is checked before the array is read; impulse on a face that is not selected is
  // dropped.
  if (f < 1 || f > model_counts.face_count || pool_i[ip_blastexp_iface + f - 1] != 1) return;
  pool_r[ip_blastexp_rface + kFaceReals * std::int64_t{f - 1} + 1] += impulse;
}

// Samples once at least one interval has passed since the last sample. The pressure is a mean over
// the time really elapsed: an impulse gain of 0.02 on an area of 0.01 in 0.001 gives 0.02 /
// 0.00001 = 2000.
void record_blast_peaks() {
  if (named_array_empty(POOL_I, named_slot::ip_blastexp_iface)) return;
  double* rdata = pool_r + ip_blastexp_rdata;
  const double t = run_clock.time;
  const double dt = t - rdata[1];
  if (rdata[0] > dt) return;
  rdata[1] = t;
  const std::int32_t* iface = pool_i + ip_blastexp_iface;
  const double* area = pool_r + ip_face_area;
  double* rface = pool_r + ip_blastexp_rface;
  for (std::int64_t f = 0; f < model_counts.face_count; ++f) {
    if (iface[f] != 1) continue;
    double* r = rface + kFaceReals * f;
    const double span = area[f] * dt;
    if (span > 0.0) {
      const double q = std::abs(r[1] - r[0]) / span;
      // The strict comparison keeps the earliest of equal peaks; the time stored is the end of the
      // sampled interval.
      if (q > r[3]) {
        r[2] = t;
        r[3] = q;
      }
    }
    // Moved forward even when no new peak is found, so that the next sample sees only the impulse
    // gained since this one.
    r[0] = r[1];
  }
}

void write_blast_export() {
  if (named_array_empty(POOL_I, named_slot::ip_blastexp_iface) || run_clock.time == 0.0) return;
  const std::string path = output_path("blast_export.inc");
  std::string error;
  UnitOptions options;
  options.status = UnitStatus::replace;
  options.action = UnitAction::write;
  bool ok = open_unit(kBlastExportUnit, path, options, &error);
  if (!ok) {
    console_and_report_line(" Error: the blast-pressure export cannot be written: " + error);
    record_input_error(error_file_record(false, "EXPORT_PRESSURE", false, "", 0, 0,
                                         "The blast-pressure export cannot be written: " + error));
    return;
  }
  const std::int64_t nf = model_counts.face_count;
  const std::int32_t E = pool_i[ip_blastexp_idata + 1];
  const std::int32_t style = pool_i[ip_blastexp_idata + 2];
  const double W = pool_r[ip_blastexp_rdata + 2];
  std::int32_t* iface = pool_i + ip_blastexp_iface;
  double* rface = pool_r + ip_blastexp_rface;
  const double* area = pool_r + ip_face_area;
  const double* norm = pool_r + ip_face_norm;
  const double* center = pool_r + ip_face_center;
  const std::int32_t* neigh = pool_i + ip_face_neigh;

  // Patches: every selected face averages over the selected faces reached
  // through neighbours that face the same way and lie within W.
  std::vector<double> patch(3 * static_cast<std::size_t>(nf), 0.0);
  // A mark holds the number of the face whose patch last took that face in. As i differs for each
  // patch and starts at 1, the array needs no clearing between patches.
  std::vector<std::int32_t> mark(static_cast<std::size_t>(nf), 0), front, next;
  for (std::int32_t i = 1; i <= nf; ++i) {
    if (iface[i - 1] != 1) continue;
    const double* ri = rface + kFaceReals * std::int64_t{i - 1};
    // Peak time and peak pressure are weighted by the size of the impulse, so faces that were
    // hardly loaded barely shift the mean.
    double sq = ri[1], sa = area[i - 1], sabs = std::abs(ri[1]), st = ri[2] * std::abs(ri[1]),
           sp = ri[3] * std::abs(ri[1]);
    mark[i - 1] = i;
    front.assign(1, i);
    const double* ni = norm + 3 * std::int64_t{i - 1};
    const double* ci = center + 3 * std::int64_t{i - 1};
    while (!front.empty()) {
      next.clear();
      for (const std::int32_t f : front)
        for (int k = 0; k < 4; ++k) {
          const std::int32_t g = neigh[4 * std::int64_t{f - 1} + k];
          if (g <= 0 || g > nf || iface[g - 1] != 1 || mark[g - 1] == i) continue;
          const double* cg = center + 3 * std::int64_t{g - 1};
          const double d[3] = {cg[0] - ci[0], cg[1] - ci[1], cg[2] - ci[2]};
          // Normal and distance are compared with the starting face i, not with the face just
          // left, so a patch cannot creep round a curved surface. For unit normals 0.8 allows
          // about 37 degrees.
          if (!(dot3(ni, norm + 3 * std::int64_t{g - 1}) >= 0.8) || !(std::sqrt(dot3(d, d)) <= W)) continue;
          mark[g - 1] = i;
          next.push_back(g);
          const double* rg = rface + kFaceReals * std::int64_t{g - 1};
          sq += rg[1], sa += area[g - 1], sabs += std::abs(rg[1]);
          st += rg[2] * std::abs(rg[1]), sp += rg[3] * std::abs(rg[1]);
        }
      front.swap(next);
    }
    double* out = patch.data() + 3 * std::int64_t{i - 1};
    // The patch impulse per area times the face's own area; a face alone in its patch keeps its
    // recorded impulse.
    out[0] = sa > 0.0 ? sq / sa * area[i - 1] : 0.0;
    out[1] = st / std::max(sabs, 1e-20);
    out[2] = sp / std::max(sabs, 1e-20);
  }
  // Specific impulse; faces without impulse belong to no class.
  double imin = 1e300, imax = -1e300, tmin = 1e300, tmax = -1e300;
  for (std::int64_t f = 0; f < nf; ++f) {
    if (iface[f] != 1) continue;
    double* r = rface + kFaceReals * f;
    // Copied back only after all patches are done, so every patch averages recorded values and not
    // smoothed ones.
    r[1] = patch[3 * f], r[2] = patch[3 * f + 1], r[3] = patch[3 * f + 2];
    if (r[1] == 0.0 || !(area[f] > 0.0)) {
      iface[f] = 0;
      continue;
    }
    r[1] /= area[f];
    imin = std::min(imin, r[1]), imax = std::max(imax, r[1]);
    tmin = std::min(tmin, r[2]), tmax = std::max(tmax, r[2]);
  }
  const std::int64_t n_class = std::int64_t{E} * E;
  std::vector<double> sums(4 * static_cast<std::size_t>(n_class), 0.0);
  for (std::int64_t f = 0; f < nf; ++f) {
    if (iface[f] != 1) continue;
    const double* r = rface + kFaceReals * f;
    // From here iface holds a class number instead of the selection mark. With E = 100, impulse
    // class 3 and time class 7 give 2 * 100 + 7 = 207.
    const std::int32_t c = (blast_class_along(r[1], imin, imax, E) - 1) * E + blast_class_along(r[2], tmin, tmax, E);
    iface[f] = c;
    double* s = sums.data() + 4 * std::int64_t{c - 1};
    // Sums are weighted by area, so each class mean below is a division by s[0].
    s[0] += area[f], s[1] += r[1] * area[f], s[2] += r[2] * area[f], s[3] += r[3] * area[f];
  }
  // Written classes, numbered from 1, and their pulses.
  struct Pulse {
    // The class number as stored in iface; the number written to the file is the pulse's position
    // in the list. If only classes 3 and 207 are written, they become 1 and 2.
    std::int64_t cls;
    double x[5], y[5];
    double sign;
  };
  std::vector<Pulse> pulses;
  std::vector<std::int32_t> number(static_cast<std::size_t>(n_class) + 1, 0);
  for (std::int64_t c = 1; c <= n_class; ++c) {
    const double* s = sums.data() + 4 * (c - 1);
    if (s[0] == 0.0 || s[3] == 0.0) continue;
    const double ibar = s[1] / s[0], tbar = s[2] / s[0], pbar = s[3] / s[0];
    // Shifts all pulses earlier by the same 0.99 tmin, which drops the idle time before the first
    // peak but keeps the delays between classes.
    const double t0 = tbar - 0.99 * tmin;
    // A triangle of height pbar needs a base of 2 |ibar| / pbar to carry the impulse. With tmin =
    // 0.001, tbar = 0.0015, ibar = 100 and pbar = 1e6, t0 is 0.00051, the base 0.0002 plus
    // 0.000001, and tend 0.000711.
    const double tend = t0 + 2.0 * std::abs(ibar) / std::max(pbar, 1e-20) + 0.001 * tmin;
    // The rise is centred on t0; limiting delta to t0 keeps its start at or above t0 / 2, after
    // the first point at zero.
    const double delta = std::min(t0, 0.01 * (tend - t0));
    Pulse p{c, {0.0, t0 - delta / 2.0, t0 + delta / 2.0, tend, std::max(1.0, 2.0 * tend)}, {0.0, 0.0, pbar, 0.0, 0.0},
            ibar <= 0.0 ? -1.0 : 1.0};
    pulses.push_back(p);
    number[c] = static_cast<std::int32_t>(pulses.size());
  }
  std::string line;
  if (style == 1) {
    for (std::size_t k = 0; k < pulses.size(); ++k) {
      const int n = static_cast<int>(k + 1);
      put_line("*LOAD_PRESSURE", ok);
      // Set and curve numbers in four columns; a number past 9999 takes
      // ten (the data line is read as comma-separated fields).
      const int width = n > 9999 ? 10 : 4;
      line = "FS,";
      put_i(line, n, width);
      line += ",";
      put_i(line, n, width);
      // Pulse pressures are magnitudes, so a negative impulse is expressed by this factor.
      if (pulses[k].sign < 0.0) line += ", -1.0";
      put_line(line, ok);
      put_line("*CURVE", ok);
      line.clear();
      put_i(line, n, 10);
      put_line(line, ok);
      for (int j = 0; j < 5; ++j) {
        line.clear();
        // Nine digits: the rise of a short pulse lasts a hundredth of its
        // duration, which three digits would merge into one abscissa.
        put_e(line, pulses[k].x[j], 16, 9);
        line += ",";
        put_e(line, pulses[k].y[j], 16, 9);
        put_line(line, ok);
      }
    }
    // Set n repeats the number used by load n and curve n above, which ties the three together.
    for (std::size_t k = 0; k < pulses.size(); ++k) {
      put_line("*SET_FACE", ok);
      line.clear();
      put_i(line, static_cast<std::int64_t>(k + 1), 10);
      put_line(line, ok);
      for (std::int64_t f = 0; f < nf; ++f) {
        // Faces whose class was not written match no pulse and appear in no set.
        if (iface[f] != pulses[k].cls) continue;
        line.clear();
        for (int j = 0; j < 4; ++j) {
          const std::int32_t node = pool_i[ip_face_1 + 6 * f + j];
          put_i(line, node > 0 ? node_i2u(node) : 0, 10);
        }
        put_line(line, ok);
      }
    }
    put_line("*END", ok);
  } else {
    // Style 0 differs from the other styles of this branch only in this opening ruler.
    if (style == 0) put_line(kRuler, ok);
    for (std::size_t k = 0; k < pulses.size(); ++k) {
      const int n = static_cast<int>(k + 1);
      const std::string name = padded("blast_load" + std::to_string(n), 15);
      put_line(padded("GROUP / '" + name + "'", 80), ok);
      line = "        ELE        ";
      int on_line = 0;
      for (std::int64_t f = 0; f < nf; ++f) {
        if (iface[f] != pulses[k].cls) continue;
        int e = 0, type = 0;
        face_element(static_cast<std::int32_t>(f + 1), e, type);
        put_i(line, e > 0 ? solid_element_i2u(e, type) : 0, 9);
        // Six elements fill a line; a remainder is written after the loop, and a count divisible
        // by six leaves no empty line.
        if (++on_line == 6) {
          put_line(line, ok);
          line = "        ELE        ";
          on_line = 0;
        }
      }
      if (on_line > 0) put_line(line, ok);
      put_line("        END", ok);
      line = "PREFA / ";
      put_i(line, n, 8);
      put_i(line, 0, 8);
      put_f(line, pulses[k].sign, 8, 1);
      put_line(line, ok);
      put_line("NAME" + name, ok);
      put_line(padded("        GRP  '" + name + "'", 80), ok);
      put_line(padded("        END", 80), ok);
      put_line("#          IDFUN    NPTS   SCALX   SCALY  SHIFTX  SHIFTY IFLMEAS   ICOMP        ", ok);
      line = "FUNCT / ";
      put_i(line, n, 8);
      put_line(line, ok);
      put_line(padded("NAME" + name, 80), ok);
      for (int j = 0; j < 5; ++j) {
        line.clear();
        put_f(line, pulses[k].x[j], 32, 9);
        put_f(line, pulses[k].y[j], 16, 9);
        put_line(line, ok);
      }
      put_line("                END", ok);
      put_line(kRuler, ok);
    }
  }
  // Flush and close stand before the && so that both run even after a failed write, and the unit
  // is not left open.
  ok = flush_unit(kBlastExportUnit) && ok;
  ok = close_unit(kBlastExportUnit) && ok;
  if (!ok) {
    console_and_report_line(" Error: writing " + path + " failed");
    record_input_error(
        error_file_record(false, "EXPORT_PRESSURE", false, "", 0, 0, "Writing " + path + " failed"));
  }
}
