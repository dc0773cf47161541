#include "core/setup/given_stresses.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/input/keyword_codes.h"
#include "core/input/message_codes.h"
#include "core/input/messages.h"
#include "core/input/reader.h"
#include "core/input/command_rows.h"
#include "core/materials/elastic_energy.h"
#include "core/materials/eos.h"
#include "core/materials/material_dispatch.h"
#include "core/materials/material_record.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/element_exports.h"
#include "core/mesh/element_types.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/material_history.h"
#include "core/setup/initial_state_materials.h"

namespace {

namespace ea = element_arrays;

// Reals of a record: volume, F (9), then the six stresses.
constexpr int kFirstStressReal = 11;
// The strain fit: Newton steps with a difference Jacobian, each step cut
// back at most kStepCuts times while it does not lower the largest
// difference.
constexpr int kMaxIterations = 30;
constexpr int kStepCuts = 6;
constexpr double kStrainStep = 1e-6;
// Relative to the largest given stress component: the fit stops below
// kFitTolerance; a component farther off than kHeldTolerance is not held.
constexpr double kFitTolerance = 1e-11;
constexpr double kHeldTolerance = 1e-4;
constexpr int kPartInternalEnergy = 12;

const char* const kComponentNames[6] = {"XX", "YY", "ZZ", "XY", "YZ", "ZX"};

// The given stresses of one element: per point whether it has one, the
// command and record that gave it and the stress.
struct GivenElement {
  int type = 0;
  int e = 0;
  std::vector<int> record;     // 0: no given stress
  std::vector<int> code;       // command code of the record
  std::vector<int> line;       // line within the record
  std::vector<double> stress;  // 6 per point
};

using GivenElements = std::map<std::pair<int, int>, GivenElement>;

// The stresses the functions of position gave, kept until the fit.
GivenElements& function_given() {
  static GivenElements given;
  return given;
}

// Sets point `point` (from 1) of element e of the type to the stress s,
// given by record `record` of command `code`; a zero stress is no given
// stress.
void give(GivenElements& elements, int type, int e, int point, const double* s, int code, int record, int line) {
  const int np = kTypePoints[type - 1];
  GivenElement& g = elements[{type, e}];
  if (g.record.empty()) {
    g.type = type;
    g.e = e;
    g.record.assign(np, 0);
    g.code.assign(np, 0);
    g.line.assign(np, 0);
    g.stress.assign(6 * std::size_t(np), 0.0);
  }
  bool nonzero = false;
  for (int i = 0; i < 6; ++i) {
    g.stress[6 * (point - 1) + i] = s[i];
    nonzero |= s[i] != 0.0;
  }
  g.record[point - 1] = nonzero ? record : 0;
  g.code[point - 1] = code;
  g.line[point - 1] = line;
}

double pressure_of(const double* s) { return -(s[0] + s[1] + s[2]) / 3.0; }

// The model's first-update stresses for the strains, starting from the
// stresses `from` (the points' initial volumes as they stand); false when
// the element has no model here or a value is not finite.
bool probe(const GivenElement& g, const std::vector<double>& strain, const std::vector<double>& from,
           std::vector<double>& out) {
  out = from;
  if (!probe_element_stress(g.type, g.e, strain.data(), out.data())) return false;
  return std::all_of(out.begin(), out.end(), [](double v) { return std::isfinite(v); });
}

// Largest |out - target| over the points with a given stress.
double largest_difference(const GivenElement& g, const std::vector<double>& out, const std::vector<double>& target) {
  double worst = 0.0;
  for (std::size_t q = 0; q < g.record.size(); ++q) {
    if (g.record[q] == 0) continue;
    for (int i = 0; i < 6; ++i) worst = std::max(worst, std::fabs(out[6 * q + i] - target[6 * q + i]));
  }
  return worst;
}

// Solves the symmetric 6x6 system A x = b by elimination with partial
// pivoting; a pivot that vanishes leaves its unknown 0.
void solve6(double A[6][6], double b[6], double x[6]) {
  double largest = 0.0;
  for (int i = 0; i < 6; ++i) largest = std::max(largest, std::fabs(A[i][i]));
  for (int c = 0; c < 6; ++c) {
    int p = c;
    for (int r = c + 1; r < 6; ++r)
      if (std::fabs(A[r][c]) > std::fabs(A[p][c])) p = r;
    std::swap(A[c], A[p]);
    std::swap(b[c], b[p]);
    if (!(std::fabs(A[c][c]) > 1e-14 * largest)) continue;
    for (int r = c + 1; r < 6; ++r) {
      const double f = A[r][c] / A[c][c];
      for (int k = c; k < 6; ++k) A[r][k] -= f * A[c][k];
      b[r] -= f * b[c];
    }
  }
  for (int c = 5; c >= 0; --c) {
    double v = b[c];
    for (int k = c + 1; k < 6; ++k) v -= A[c][k] * x[k];
    x[c] = std::fabs(A[c][c]) > 1e-14 * largest ? v / A[c][c] : 0.0;
  }
}

// One damped Newton step of every given point: the strain change that
// brings the model's stresses `out` nearest to `target` by the Jacobian of
// the stresses in the strains (columns of differences), components the
// stresses do not depend on left alone.
std::vector<double> newton_step(const GivenElement& g, const std::vector<double>& strain,
                                const std::vector<double>& out, const std::vector<double>& target,
                                const std::vector<std::vector<double>>& columns) {
  std::vector<double> step(strain.size(), 0.0);
  for (std::size_t q = 0; q < g.record.size(); ++q) {
    if (g.record[q] == 0) continue;
    double J[6][6];
    for (int i = 0; i < 6; ++i)
      for (int j = 0; j < 6; ++j) J[i][j] = (columns[j][6 * q + i] - out[6 * q + i]) / kStrainStep;
    double A[6][6] = {}, b[6] = {}, x[6] = {};
    double diagonal = 0.0;
    for (int j = 0; j < 6; ++j) {
      for (int k = 0; k < 6; ++k)
        for (int i = 0; i < 6; ++i) A[j][k] += J[i][j] * J[i][k];
      for (int i = 0; i < 6; ++i) b[j] -= J[i][j] * (out[6 * q + i] - target[6 * q + i]);
      diagonal = std::max(diagonal, A[j][j]);
    }
    if (!(diagonal > 0.0)) continue;
    for (int j = 0; j < 6; ++j) A[j][j] += 1e-12 * diagonal;
    solve6(A, b, x);
    for (int j = 0; j < 6; ++j) step[6 * q + j] = std::isfinite(x[j]) ? x[j] : 0.0;
  }
  return step;
}

// Sets the trace of point q's strain to `trace`, each normal component
// moved by the same amount.
void set_strain_trace(std::vector<double>& strain, int q, double trace) {
  const double d = (trace - (strain[6 * q] + strain[6 * q + 1] + strain[6 * q + 2])) / 3.0;
  for (int i = 0; i < 3; ++i) strain[6 * q + i] += d;
}

// "part P, material M (name)" of the element.
std::string part_and_material(const GivenElement& g) {
  const int material = element_mat(g.e, g.type);
  const int part = element_part(g.e, g.type);
  std::string text = "part " + std::to_string(part >= 1 ? part_i2u(part) : 0) + ", material " +
                     std::to_string(material >= 1 ? mat_i2u(material) : 0);
  if (material >= 1) text += " (" + std::string(material_display_name(pool_i[ip_mat_type + material - 1])) + ")";
  return text;
}

// The first point of the element whose stress "*INITIAL_STRESS_NODE" gave,
// or -1.
int first_nodal_point(const GivenElement& g) {
  for (std::size_t q = 0; q < g.record.size(); ++q)
    if (g.record[q] != 0 && g.code[q] == kCodeStressNode) return int(q);
  return -1;
}

// The input error of a nodal stress the element can not hold; the run ends.
void refuse_nodal_stress(const GivenElement& g, int q, const std::string& detail) {
  std::string value = part_and_material(g);
  if (!detail.empty()) value += ": " + detail;
  input_error_text_value(kCodeStressNode, g.record[q], g.line[q], 1, kMessageInitialStressNotHeld, 1, value);
}

struct MaterialNote {
  int code = 0;
  int record = 0;
  int points = 0;
  std::string first;
};

// Fits the element's strains; notes a point whose stress is not held, and
// (in `returned`) a point whose model carries the stress but returns it to
// its yield surface in the first update.
void hold_element(const GivenElement& g, std::map<int, MaterialNote>& notes, std::map<int, MaterialNote>& returned) {
  const int np = kTypePoints[g.type - 1];
  std::vector<double> strain(6 * np), stored(6 * np);
  for (int k = 1; k <= np; ++k) {
    get_ip_strain(g.e, g.type, k, strain.data() + 6 * (k - 1));
    get_ip_stress(g.e, g.type, k, stored.data() + 6 * (k - 1));
  }
  std::vector<double> target = stored;
  double scale = 0.0;
  for (int q = 0; q < np; ++q) {
    if (g.record[q] == 0) continue;
    for (int i = 0; i < 6; ++i) {
      target[6 * q + i] = g.stress[6 * q + i];
      scale = std::max(scale, std::fabs(target[6 * q + i]));
    }
  }
  if (!(scale > 0.0)) return;
  const bool has_eos = !ea::eosdata.empty(POOL_R, g.type) && element_eos(g.e, g.type) != 0;
  double* inivol = pool_r + ea::inivol.base(g.type) + std::int64_t{g.e - 1} * np;
  const double* volume = pool_r + ea::volume.base(g.type) + std::int64_t{g.e - 1} * np;

  std::vector<double> out;
  if (!probe(g, strain, target, out)) {
    // No model that keeps a stress (a rigid material): only the command
    // that gives stresses at nodes names it; the others leave it as it is.
    if (const int q = first_nodal_point(g); q >= 0) refuse_nodal_stress(g, q, "");
    return;
  }

  // The elastic energy the set-up booked was that of the given stresses.
  for (int k = 1; k <= np; ++k) set_ip_stress(g.e, g.type, k, target.data() + 6 * (k - 1));
  const double booked = element_energies(g.e, g.type);

  // The strains whose first update gives the given stresses. A probe that
  // fails on the way (a value that is not finite) ends the fit with the
  // state reached, reported below.
  bool usable = true;
  double worst = largest_difference(g, out, target);
  for (int it = 0; it < kMaxIterations && worst > kFitTolerance * scale; ++it) {
    std::vector<std::vector<double>> columns(6);
    bool probed = true;
    for (int j = 0; j < 6 && probed; ++j) {
      std::vector<double> moved = strain;
      for (int q = 0; q < np; ++q) moved[6 * q + j] += kStrainStep;
      probed = probe(g, moved, target, columns[j]);
    }
    if (!probed) break;
    const std::vector<double> step = newton_step(g, strain, out, target, columns);
    bool better = false;
    double cut = 1.0;
    for (int c = 0; c <= kStepCuts && !better; ++c, cut *= 0.5) {
      std::vector<double> moved = strain, moved_out;
      for (std::size_t k = 0; k < moved.size(); ++k) moved[k] += cut * step[k];
      if (!probe(g, moved, target, moved_out)) continue;
      const double w = largest_difference(g, moved_out, target);
      if (w < worst) {
        strain = moved;
        out = moved_out;
        worst = w;
        better = true;
      }
    }
    if (!better) break;
  }

  // Linear hexahedra and prisms take the trace of their strain from the
  // element's volume ratio in every step: the element's volume-weighted
  // trace becomes a change of its points' initial volumes.
  if (g.type == ELEMENT_HEXL || g.type == ELEMENT_PRIL) {
    double v = 0.0, v0 = 0.0, weighted = 0.0;
    for (int q = 0; q < np; ++q) {
      v += volume[q];
      v0 += inivol[q];
      weighted += volume[q] * (strain[6 * q] + strain[6 * q + 1] + strain[6 * q + 2]);
    }
    const double trace = weighted / v;
    const double factor = v * std::exp(-trace) / v0;
    // A state whose strains already follow its volumes stays as it is.
    const bool follows = std::fabs(trace - std::log(v / v0)) <= 1e-14;
    if (!follows && std::isfinite(trace) && std::isfinite(factor) && factor > 0.0) {
      for (int q = 0; q < np; ++q) {
        set_strain_trace(strain, q, trace);
        inivol[q] *= factor;
      }
      usable = probe(g, strain, target, out);
    }
  }

  // A pressure from the equation of state follows the volume ratio of the
  // point: its initial volume is moved until the pressure is the given one.
  if (has_eos && usable) {
    std::vector<double> moved_out;
    auto pressure_difference = [&](const std::vector<double>& o, int q) {
      return pressure_of(&o[6 * q]) - pressure_of(&target[6 * q]);
    };
    auto largest = [&](const std::vector<double>& o) {
      double w = 0.0;
      for (int q = 0; q < np; ++q)
        if (g.record[q] != 0) w = std::max(w, std::fabs(pressure_difference(o, q)));
      return w;
    };
    double worst_p = largest(out);
    for (int it = 0; it < kMaxIterations && worst_p > kFitTolerance * scale; ++it) {
      const std::vector<double> start(inivol, inivol + np);
      for (int q = 0; q < np; ++q) inivol[q] = start[q] * (1.0 + kStrainStep);
      const bool probed = probe(g, strain, target, moved_out);
      std::copy(start.begin(), start.end(), inivol);
      if (!probed) break;
      std::vector<double> step(np, 0.0);
      for (int q = 0; q < np; ++q) {
        const double slope = (pressure_of(&moved_out[6 * q]) - pressure_of(&out[6 * q])) / std::log1p(kStrainStep);
        if (g.record[q] != 0 && std::fabs(slope) > 0.0) step[q] = -pressure_difference(out, q) / slope;
      }
      bool better = false;
      double cut = 1.0;
      for (int c = 0; c <= kStepCuts && !better; ++c, cut *= 0.5) {
        for (int q = 0; q < np; ++q) inivol[q] = start[q] * std::exp(cut * step[q]);
        if (probe(g, strain, target, moved_out) && largest(moved_out) < worst_p) {
          out = moved_out;
          worst_p = largest(out);
          better = true;
        }
      }
      if (!better) {
        std::copy(start.begin(), start.end(), inivol);
        break;
      }
    }
    // The strains of hexahedra and prisms follow the new volumes.
    if (g.type == ELEMENT_HEXL || g.type == ELEMENT_PRIL) {
      double v = 0.0, v0 = 0.0;
      for (int q = 0; q < np; ++q) {
        v += volume[q];
        v0 += inivol[q];
      }
      const double trace = std::log(v / v0);
      for (int q = 0; q < np && std::isfinite(trace); ++q) set_strain_trace(strain, q, trace);
      usable = usable && probe(g, strain, target, out);
    }
  }

  // What is left over: a component the model neither reaches through the
  // strain nor carries over from the stress it is given.
  std::vector<double> unloaded = target, unloaded_out;
  for (int q = 0; q < np; ++q)
    if (g.record[q] != 0) std::fill_n(unloaded.begin() + 6 * q, 6, 0.0);
  const bool compared = usable && probe(g, strain, unloaded, unloaded_out);
  for (int q = 0; q < np; ++q) {
    if (g.record[q] == 0) continue;
    for (int i = 0; i < 6; ++i) {
      const double off = std::fabs(out[6 * q + i] - target[6 * q + i]);
      const bool carried = compared && std::fabs(out[6 * q + i] - unloaded_out[6 * q + i]) > kHeldTolerance * scale;
      if (off <= kHeldTolerance * scale) continue;
      const int material = element_mat(g.e, g.type);
      if (carried) {
        // The model takes the given stress and changes it: a stress outside
        // its yield surface, returned to the surface.
        MaterialNote& note = returned[material];
        if (note.points++ == 0) {
          char text[240];
          std::snprintf(text, sizeof text,
                        "stress %s %.5E given to point %d of element %d becomes %.5E at time 0", kComponentNames[i],
                        target[6 * q + i], q + 1, solid_element_i2u(g.e, g.type), out[6 * q + i]);
          note.code = g.code[q];
          note.record = g.record[q];
          note.first = text;
        }
        break;
      }
      char text[200];
      std::snprintf(text, sizeof text, "stress %s %.5E given to point %d of element %d, %.5E at time 0",
                    kComponentNames[i], target[6 * q + i], q + 1, solid_element_i2u(g.e, g.type), out[6 * q + i]);
      if (g.code[q] == kCodeStressNode) refuse_nodal_stress(g, q, text);
      MaterialNote& note = notes[material];
      if (note.points++ == 0) {
        note.code = g.code[q];
        note.record = g.record[q];
        note.first = text;
      }
      break;
    }
  }

  // The fitted state: the strains beside the given stresses and the
  // initial volumes set above.
  for (int q = 0; q < np; ++q) set_ip_strain(g.e, g.type, q + 1, strain.data() + 6 * q);
  // A given state (its points' internal energies given with it) had the
  // elastic energy of the stresses taken off the part's accumulated internal
  // energy: that share follows the fitted state, whose points start with at
  // least the energy it stores. A stress from functions alone has booked
  // nothing: its elastic energy is that of the first output row.
  if (ea::restart.empty(POOL_I, g.type) || element_restart_flag(g.e, g.type) == 0) return;
  const double added = raise_given_point_energies(g.e, g.type);
  const double change = added - (element_energies(g.e, g.type) - booked);
  const int part = element_part(g.e, g.type);
  if (part >= 1 && std::isfinite(change))
    pool_r[ip_part_rdata + 100 * std::int64_t{part - 1} + kPartInternalEnergy - 1] += change;
}

}  // namespace

void give_initial_stress(int type, int e, int point, const double* s, int code, int record, int line) {
  if (!is_solid_type(type) || e < 1 || point < 1 || point > kTypePoints[type - 1]) return;
  give(function_given(), type, e, point, s, code, record, line);
}

void set_given_point_stress(int type, int e, int point, const double* s, int code, int record, int line) {
  using namespace initial_state;
  set_ip_stress(e, type, point, s);
  // The model's set-up may replace a part of it (Johnson-Cook its
  // pressure): the stress is fitted to the model afterwards.
  give_initial_stress(type, e, point, s, code, record, line);
  const int material = element_mat(e, type);
  const int material_type = element_mat_type(e, type);
  const double pressure = pressure_of(s);
  if (material_type == kMatMetal) {
    const double bulk = material_parameter(material, kBulkModulus);
    if (bulk != 0.0) set_ip_history(e, type, point, 6, -pressure / bulk);
  } else if (material_type == kMatElastic) {
    const double g = material_parameter(material, kShearModulus), bulk = material_parameter(material, kBulkModulus);
    if (g == 0.0 || bulk == 0.0) return;
    double strain[6];
    for (int j = 0; j < 3; ++j) strain[j] = (s[j] + pressure) / (2.0 * g) - pressure / (3.0 * bulk);
    for (int j = 3; j < 6; ++j) strain[j] = s[j] / g;
    set_ip_strain(e, type, point, strain);
    const double volume = ip_volume_(&e, &type, &point);
    set_ip_initial_volume(e, type, point, volume / std::exp(strain[0] + strain[1] + strain[2]));
    // The point's internal energy, which the elastic model books as its
    // elastic energy: that of the whole stress and strain.
    double work = 0.0;
    for (int j = 0; j < 6; ++j) work += 0.5 * s[j] * strain[j];
    double eint[kMaxElementPoints];
    get_element_eint(e, type, eint);
    eint[point - 1] = work * volume;
    set_element_eint(e, type, eint);
  }
}

void hold_given_initial_stresses() {
  const CommandRows rows = command_rows(kCodeInitialState);
  GivenElements elements;
  for (int r = 1; r <= rows.count; ++r) {
    int index = 0, type = 0;
    element_u2i(rows.int_at(r, 1), index, type);
    if (index <= 0 || !is_solid_type(type)) continue;
    const int point = rows.int_at(r, 3);
    if (point < 1 || point > kTypePoints[type - 1]) continue;
    double s[6];
    for (int i = 0; i < 6; ++i) s[i] = rows.real_at(r, kFirstStressReal + i);
    give(elements, type, index, point, s, kCodeInitialState, r, 0);
  }
  // The functions act on the stress the records gave: theirs holds.
  for (const auto& [key, f] : function_given())
    for (std::size_t q = 0; q < f.record.size(); ++q)
      if (f.code[q] != 0) give(elements, f.type, f.e, int(q) + 1, &f.stress[6 * q], f.code[q], f.record[q], f.line[q]);
  function_given().clear();
  std::map<int, MaterialNote> notes, returned;
  for (const auto& [key, g] : elements) hold_element(g, notes, returned);
  for (const auto& [material, note] : returned) {
    const int stored = pool_i[ip_mat_type + material - 1];
    std::string text = "The given stress lies outside the yield surface of material " +
                       std::to_string(mat_i2u(material)) + " (" + std::string(material_display_name(stored)) +
                       ") and was returned to it: " + note.first;
    if (note.points > 1) text += " (" + std::to_string(note.points) + " points alike)";
    record_warning(note.code, note.record, text);
  }
  for (const auto& [material, note] : notes) {
    const int stored = pool_i[ip_mat_type + material - 1];
    std::string text = "The given stress can not be held by material " + std::to_string(mat_i2u(material)) + " (" +
                       std::string(material_display_name(stored)) +
                       "): its model takes this stress from the deformation, not from the strain or the stress it "
                       "is given: " +
                       note.first;
    if (note.points > 1) text += " (" + std::to_string(note.points) + " points alike)";
    record_warning(note.code, note.record, text);
  }
}
