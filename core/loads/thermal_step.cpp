// The thermal stage of the time loop: sub-cycling on the accumulated time,
// the thermal body and surface loads, conduction inside and between the
// heat-flux elements, the prescribed temperatures and the history rows of
// the thermal loads.
#include <algorithm>
#include <cmath>
#include <string>

#include "core/database/file_units.h"
#include "core/database/fixed_format.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/run_state.h"
#include "core/database/timers.h"
#include "core/expressions/curve_queries.h"
#include "core/expressions/curves.h"
#include "core/expressions/expression_state.h"
#include "core/input/keyword_codes.h"
#include "core/integration/nonfinite_values.h"
#include "core/loads/thermal.h"
#include "core/mesh/eigen_polar.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/element_exports.h"
#include "core/mesh/element_types.h"
#include "core/mesh/faces.h"
#include "core/mesh/integration_points.h"
#include "core/mesh/material_codes.h"
#include "core/mesh/material_history.h"
#include "core/mesh/model_counts.h"
#include "core/mesh/point_location.h"
#include "core/mesh/tensor_math.h"
#include "core/materials/material_variables.h"
#include "core/materials/material_record.h"
#include "core/output/energy_ledger.h"
#include "core/output/history_output.h"
#include "core/output/result_files.h"
#include "core/loads/thermal_step.h"
#include "core/stages/time_step.h"
#include "core/records/run_settings.h"

namespace {

// Advances the temperatures at the integration points of the solid elements by one thermal step,
// which may span several time steps. heat_conduction_step gathers elapsed time in thermal_time_acc
// and, when an update is due, runs body loads, surface loads, conduction and prescribed
// temperatures in that order. The first three read the accumulated time as their step length, so
// it is cleared only after them. Conduction works on one mean temperature per element, kept in the
// heat-flux records, and carries the changes back to the points. Load heat is also booked in the
// energy totals, and the rows written at the end report running sums.
constexpr int kPartReals = 100;
constexpr int kPartInternalEnergy = 12;
constexpr int kPartThermalEnergy = 42;
constexpr int kParmDensity = 1, kParmBulk = 44, kParmAlpha = 71, kParmHeatCapacity = 72;
constexpr int kParmExpansionCurve = 77;
constexpr int kMaxPoints = 64;

// Expression variables of a point (index = code - 3000).
constexpr int kVarVelocity = 155, kVarNormalVelocity = 158, kVarNormal = 159;
constexpr int kVarTemperature = 168, kVarTime = 165;

// View of one heat-flux record; writes through the pointers change the pool even when the view is
// const. In ii: element, type, temperature slot, conductivity curve, capacity curve, then from 9
// the face count, from 10 the face numbers and from 16 the matching local faces. In rr:
// conductivity, heat capacity of the whole element, mean temperature at the start of the pass,
// updated temperature, predicted change.
struct HfluxElement {
  std::int32_t* ii;
  double* rr;
};
HfluxElement hflux_element(int i) {
  return {pool_i + ip_hflux_ielement + std::int64_t{i - 1} * kHfluxElementInts,
          pool_r + ip_hflux_relement + std::int64_t{i - 1} * kHfluxRecordSize};
}

// Keyword codes of the thermal loads, for the message of a curve or
// function value that is not finite.

double* part_record(int part) { return pool_r + ip_part_rdata + std::int64_t{part - 1} * kPartReals; }

// Volume-weighted (weight = volume) mean temperature of an element.
double mean_by_volume(int e, int type, int position, double* t, double* v) {
  double sum_tv = 0.0, sum_v = 0.0;
  const int points = kTypePoints[type - 1];
  for (int p = 1; p <= points; ++p) {
    t[p - 1] = get_ip_history(e, type, p, position);
    v[p - 1] = ip_volume_(&e, &type, &p);
    sum_tv += t[p - 1] * v[p - 1];
    sum_v += v[p - 1];
  }
  return sum_v > 0.0 ? sum_tv / sum_v : (points > 0 ? t[0] : 0.0);
}

// Thermal strain of the heat expansion curve (its running integral) at t.
double thermal_strain(int integral_curve, double t) { return load_curve(integral_curve, t); }

// Face centres of the element's local faces.
int element_face_centres(int e, int type, double (*x)[3]) {
  int faces[8] = {};
  const int n = element_faces(e, type, faces);
  for (int f = 0; f < n; ++f)
    for (int d = 0; d < 3; ++d) x[f][d] = faces[f] > 0 ? pool_r[ip_face_center + 3 * std::int64_t{faces[f] - 1} + d] : 0.0;
  return n;
}

bool is_hexahedron(int type) { return type == ELEMENT_HEXL || type == ELEMENT_HEXQ || type == ELEMENT_HEXC; }

// One walk of the face fluxes (mode 0 single pass, 1 predictor, 2 corrector).
void face_flux_walk(double dt, int mode) {
  const int n = thermal_state.n_hflux_elements;
  for (int i = 1; i <= n; ++i) {
    const HfluxElement el = hflux_element(i);
    const int e = el.ii[0], type = el.ii[1];
    if (element_fail_flag(e, type) == 1) continue;
    // 1. Least-squares gradient from the face temperatures.
    double x[6][3] = {};
    const int nf = element_face_centres(e, type, x);
    if (nf == 0) continue;
    double r[6][3] = {};
    // Opposite faces of a hexahedron are paired, so each arm is measured from the midpoint of its
    // own pair; other shapes use the mean of all face centres.
    if (is_hexahedron(type)) {
      for (int a = 0; a < 6; a += 2)
        for (int d = 0; d < 3; ++d) {
          const double m = (x[a][d] + x[a + 1][d]) / 2.0;
          r[a][d] = x[a][d] - m;
          r[a + 1][d] = x[a + 1][d] - m;
        }
    } else {
      double c[3] = {0.0, 0.0, 0.0};
      for (int f = 0; f < nf; ++f)
        for (int d = 0; d < 3; ++d) c[d] += x[f][d] / nf;
      for (int f = 0; f < nf; ++f)
        for (int d = 0; d < 3; ++d) r[f][d] = x[f][d] - c[d];
    }
    // Faces without a flux record keep a difference of 0, so they enter the fit as if no heat
    // crossed them.
    double b[6] = {};
    const double ti = el.rr[2];
    const int flux_faces = std::clamp(el.ii[9], 0, 6);
    for (int s = 0; s < flux_faces; ++s) {
      const int face = el.ii[10 + s], local = el.ii[16 + s];
      if (face < 1 || local < 1 || local > nf) continue;
      b[local - 1] = pool_r[ip_hflux_rface + std::int64_t{face - 1} * kHfluxRecordSize + 1] - ti;
    }
    double g[3] = {0.0, 0.0, 0.0};
    least_squares_3d(&r[0][0], g, b, nf, 1);
    const double gabs = std::sqrt(g[0] * g[0] + g[1] * g[1] + g[2] * g[2]);
    double u[3];
    // The floor avoids dividing by zero in a uniform field; the direction is then the zero vector.
    for (int d = 0; d < 3; ++d) u[d] = g[d] / std::max(gabs, 1e-20);

    // 2. The faces of the element.
    for (int s = 0; s < flux_faces; ++s) {
      const int face = el.ii[10 + s], local = el.ii[16 + s];
      if (face < 1 || local < 1 || local > nf) continue;
      const std::int32_t* fi = pool_i + ip_hflux_iface + std::int64_t{face - 1} * kHfluxRecordSize;
      const double* fr = pool_r + ip_hflux_rface + std::int64_t{face - 1} * kHfluxRecordSize;
      const HfluxElement a = hflux_element(fi[1]), bb = hflux_element(fi[2]);
      const double t1 = a.rr[2], t2 = bb.rr[2];
      double k1 = fi[3] != 0 ? load_curve(fi[3], (t1 + t2) / 2.0) : fr[0];
      double k2 = fi[4] != 0 ? load_curve(fi[4], (t1 + t2) / 2.0) : fr[0];
      // Harmonic mean, so the poorer conductor governs: 10 and 40 give 800 / 50 = 16, and one zero
      // closes the face. Without curves both values are fr[0], and the mean returns it unchanged.
      const double kc = (k1 > 0.0 || k2 > 0.0) ? 2.0 * k1 * k2 / (k1 + k2) : 0.0;
      double h1 = a.rr[1], h2 = bb.rr[1];
      // Here the curve is a multiplier on the stored heat capacity, evaluated at each element's
      // own temperature.
      if (a.ii[4] != 0) h1 *= load_curve(a.ii[4], t1);
      if (bb.ii[4] != 0) h2 *= load_curve(bb.ii[4], t2);
      if (element_fail_flag(a.ii[0], a.ii[1]) == 1 || element_fail_flag(bb.ii[0], bb.ii[1]) == 1) continue;
      // A capacity curve that gives no heat capacity leaves the face closed.
      if (!(h1 > 0.0) || !(h2 > 0.0)) continue;
      const bool i_is_a = fi[1] == i;
      // A shared face is met from both of its elements, but only the visit from the hotter one
      // passes, so its heat moves once. Equal temperatures move nothing, which also keeps the
      // division by t1 - t2 below from meeting zero.
      if (!((i_is_a && t1 > t2) || (!i_is_a && t2 > t1))) continue;
      const double* rp = r[local - 1];
      const double rpu = std::fabs(rp[0] * u[0] + rp[1] * u[1] + rp[2] * u[2]);
      // Steepest gradient that accounts for half the temperature difference between centre and
      // face. With a difference of 20 and rpu = 0.5, est is 20; a fitted gradient of 40 is then
      // scaled by lambda = 0.5. A gradient parallel to the face makes est huge and leaves lambda
      // at 1.
      const double est = 0.5 * std::fabs(t2 - t1) / std::max(rpu, 1e-20);
      const double lambda = gabs > est ? est / gabs : 1.0;
      const double grp = g[0] * rp[0] + g[1] * rp[1] + g[2] * rp[2];
      // The fitted temperature must fall from the hot element's centre towards this face;
      // otherwise the face passes nothing in this walk.
      if (!(grp < 0.0)) continue;
      // Face geometry from its corners.
      const std::int32_t* corners = pool_i + ip_face_1 + 6 * std::int64_t{fi[0] - 1};
      // A triangle has 0 as its fourth corner and repeats the third. Half the cross product of the
      // diagonals then gives the area of either shape: a unit square has diagonals (1,1,0) and
      // (-1,1,0), cross product length 2 and area 1.
      const int c4 = corners[3] != 0 ? corners[3] : corners[2];
      const double* x1 = pool_r + ip_node_coord + 3 * std::int64_t{corners[0] - 1};
      const double* x2 = pool_r + ip_node_coord + 3 * std::int64_t{corners[1] - 1};
      const double* x3 = pool_r + ip_node_coord + 3 * std::int64_t{corners[2] - 1};
      const double* xc4 = pool_r + ip_node_coord + 3 * std::int64_t{c4 - 1};
      double av[3], bv[3], nv[3];
      for (int d = 0; d < 3; ++d) {
        av[d] = x3[d] - x1[d];
        bv[d] = xc4[d] - x2[d];
      }
      cross_product(av, bv, nv);
      double len = 0.0;
      normalize_vector(nv, len);
      const double area = len / 2.0;
      const double rlen = std::sqrt(rp[0] * rp[0] + rp[1] * rp[1] + rp[2] * rp[2]);
      if (!(rlen > 0.0)) continue;
      const double gn = std::fabs(g[0] * nv[0] + g[1] * nv[1] + g[2] * nv[2]);
      // Heat, not a rate, since dt is included. The first term makes up for a fitted drop that is
      // smaller than half the temperature difference: grp = -8, difference 20 and rlen = 0.5 give
      // (-8 + 10) / 1 = 2. If the fitted drop is larger, the term is 0 and only the limited normal
      // gradient counts.
      double q = area * dt * kc * (std::max(0.0, grp + std::fabs(t1 - t2) / 2.0) / (2.0 * rlen) + lambda * gn);
      const HfluxElement& hot = i_is_a ? a : bb;
      const HfluxElement& cold = i_is_a ? bb : a;
      const double h_hot = i_is_a ? h1 : h2, h_cold = i_is_a ? h2 : h1;
      // The predictor only gathers the temperature changes each element would see from all its
      // faces; rr[3] stays as it was.
      if (mode == 1) {
        hot.rr[4] -= q / h_hot;
        cold.rr[4] += q / h_cold;
        continue;
      }
      if (mode == 2) {
        // Predicted change of the gap between the two elements per unit time, relative to the
        // present gap. The factor below turns a constant flux into the mean of an exponentially
        // decaying one: xr = 2 gives 0.865 / 2 = 0.432 of q.
        const double rate = std::fabs(a.rr[4] / dt - bb.rr[4] / dt) / std::fabs(t1 - t2);
        if (rate > 1.0) {
          const double xr = rate * dt;
          q *= (1.0 - std::exp(-xr)) / xr;
        }
      }
      // Both sides use the same q, each divided by its own heat capacity, so what the hot element
      // loses the cold one gains.
      hot.rr[3] -= q / h_hot;
      cold.rr[3] += q / h_cold;
    }
  }
}

bool thermal_rows_due(int unit) { return unit_is_open(unit) && history_output_on() && history_output_step_due(); }

// A failed write goes to the result file error handler together with the path of the unit.
void write_row_or_stop(int unit, const std::string& line) {
  if (!write_line(unit, line)) result_file_io_error(unit, unit_path(unit), "a history row cannot be written");
}

}  // namespace

// ------------------------------------------------------------- conduction

void conduction_pass() {
  const ThermalState& st = thermal_state;
  const double dt = st.thermal_time_acc;
  double t[kMaxPoints], v[kMaxPoints];
  for (int i = 1; i <= st.n_hflux_elements; ++i) {
    const HfluxElement el = hflux_element(i);
    int e = el.ii[0], type = el.ii[1];
    const int position = el.ii[2];
    if (element_fail_flag(e, type) == 1) continue;
    if (el.rr[0] == 0.0 && el.ii[3] == 0) continue;
    const double tm = mean_by_volume(e, type, position, t, v);
    const double ke = el.ii[3] != 0 ? load_curve(el.ii[3], tm) : el.rr[0];
    const double he = el.ii[4] != 0 ? el.rr[1] * load_curve(el.ii[4], tm) : el.rr[1];
    const double volume = element_volume_(&e, &type);
    // Heat capacity over conductivity times volume, which is the inverse of the thermal
    // diffusivity. A zero denominator or a value that is not finite is stored as 0.
    const double tstiff = ke * volume != 0.0 ? he / (ke * volume) : 0.0;
    set_element_tstiff(e, type, std::isfinite(tstiff) ? tstiff : 0.0);
    // Share of each point's deviation from the mean that survives the step; 1 leaves the points
    // alone, as happens when there is no positive heat capacity.
    double f = 1.0;
    if (he > 0.0) {
      if (is_hexahedron(type)) {
        double x[6][3] = {};
        element_face_centres(e, type, x);
        double h2 = 1e300;
        for (int a = 0; a < 6; a += 2) {
          double d2 = 0.0;
          for (int d = 0; d < 3; ++d) d2 += (x[a][d] - x[a + 1][d]) * (x[a][d] - x[a + 1][d]);
          h2 = std::min(h2, d2);
        }
        // The exponent is -12 * diffusivity * dt / h2, with h2 the smallest squared distance
        // between opposite face centres. Diffusivity times dt of 0.01 and h2 = 1 give f = 0.887. A
        // collapsed pair has h2 = 0 and skips the division.
        if (h2 > 0.0) f = std::exp(-12.0 * ke * dt * volume / (he * h2));
      } else {
        // The same law with the cube root of the volume as length, since volume / cbrt(volume)^2
        // is cbrt(volume).
        f = std::exp(-12.0 * ke * dt * std::cbrt(volume) / he);
      }
    }
    el.rr[2] = tm;
    // The walks add to this copy, while rr[2] keeps the start value they read.
    el.rr[3] = tm;
    const int points = kTypePoints[type - 1];
    // Scaling the deviations by one factor keeps the volume-weighted mean: with tm = 50 and f =
    // 0.5 a point at 60 moves to 55.
    for (int p = 1; p <= points; ++p) set_ip_history(e, type, p, position, tm + f * (t[p - 1] - tm));
  }
  for (int j = 1; j <= st.n_hflux_faces; ++j) {
    const std::int32_t* fi = pool_i + ip_hflux_iface + std::int64_t{j - 1} * kHfluxRecordSize;
    // Needs the means of both neighbours, hence a separate loop after the element loop. The walk
    // compares this value with the element mean to fit the gradient.
    pool_r[ip_hflux_rface + std::int64_t{j - 1} * kHfluxRecordSize + 1] =
        (hflux_element(fi[1]).rr[2] + hflux_element(fi[2]).rr[2]) / 2.0;
  }
  // A thermal step limit above the current time step allows the plain single pass; otherwise the
  // predictor and corrector pair damps fast exchanges.
  if (time_step_state.dt_thermal > run_clock.dt) {
    face_flux_walk(dt, 0);
  } else {
    // The predictor adds to these slots, so values of an earlier pass must be cleared.
    for (int i = 1; i <= st.n_hflux_elements; ++i) hflux_element(i).rr[4] = 0.0;
    face_flux_walk(dt, 1);
    face_flux_walk(dt, 2);
  }
  for (int i = 1; i <= st.n_hflux_elements; ++i) {
    const HfluxElement el = hflux_element(i);
    const int e = el.ii[0], type = el.ii[1];
    if (element_fail_flag(e, type) == 1) continue;
    const double change = el.rr[3] - el.rr[2];
    if (change == 0.0) continue;
    // The same shift at every point moves the element mean while keeping the temperature profile
    // inside the element.
    for (int p = 1; p <= kTypePoints[type - 1]; ++p)
      set_ip_history(e, type, p, el.ii[2], get_ip_history(e, type, p, el.ii[2]) + change);
  }
}

// -------------------------------------------------------- thermal body loads

void apply_thermal_body_loads() {
  const ThermalState& st = thermal_state;
  const double dt = st.thermal_time_acc;
  const double time = run_clock.time;
  double eint[kMaxPoints];
  for (int k = 1; k <= st.n_thermal_body_loads; ++k) {
    const std::int32_t* record = pool_i + ip_load_therm_data + std::int64_t{kHfluxRecordSize} * (k - 1);
    const int first = record[0], last = record[1], power = record[2];
    const int walks = power != 0 ? 2 : 1;
    double m = 1.0;
    for (int walk = 1; walk <= walks; ++walk) {
      double sum = 0.0;
      const bool apply = walk == walks;
      for (int n = first; n <= last; ++n) {
        const std::int32_t* ii = pool_i + ip_load_itherm + std::int64_t{kThermalBodyEntrySize} * (n - 1);
        const double* rr = pool_r + ip_load_rtherm + std::int64_t{kThermalBodyEntrySize} * (n - 1);
        int e = ii[1], type = ii[2];
        const int function = ii[3], position = ii[4];
        // The same test holds in both walks, so the sum used for scaling covers the elements that
        // are later heated.
        if (element_fail_flag(e, type) == 1 || time < rr[1] || time > rr[2]) continue;
        const int points = kTypePoints[type - 1];
        double sw = 0.0, stw = 0.0;
        for (int p = 1; p <= points; ++p) {
          const double w = ip_weight(p, type);
          sw += w;
          stw += w * get_ip_history(e, type, p, position);
        }
        const double tm = sw > 0.0 ? stw / sw : 0.0;
        if (curve_kind(function) == kCurveField) {
          double x[3], x0[3];
          element_centroid(e, type, x);
          element_initial_centroid(e, type, x0);
          // The expression reads these shared variables, so they must be set for this element
          // before load_curve is called.
          set_position_variables(x, x0);
          expression_variables[kVarTime] = time;
          expression_variables[kVarTemperature] = tm;
        }
        const double q = load_curve(function, time);
        if (!finite_load_value(q, kCodeLoadThermalBody, function)) continue;
        const int mat = element_mat(e, type);
        const double rho = element_density(e, type);
        const double mass = element_mass(e, type);
        const double c = heat_capacity_at(mat, tm);
        double alpha = material_parameter(mat, kParmAlpha);
        const double bulk = material_parameter(mat, kParmBulk);
        // The first test rejects zero and the second rejects NaN and infinity, so the division
        // below has a usable divisor.
        if (!(rho * c != 0.0) || !std::isfinite(rho * c)) continue;
        // q is power per volume: 1e6 over dt = 0.01 with rho * c = 4e6, m = 1 and scale 1 raises
        // the temperature by 0.0025.
        const double rise = q * dt * m * rr[0] / (rho * c);
        const int expansion = curve_index_of(material_parameter(mat, kParmExpansionCurve));
        if (expansion != 0 && rise != 0.0)
          alpha = (thermal_strain(expansion, tm + rise) - thermal_strain(expansion, tm)) / rise;
        const double heat = mass * rise * c;
        sum += heat;
        if (!apply) continue;
        get_element_eint(e, type, eint);
        double* part = part_record(element_part(e, type));
        for (int p = 1; p <= points; ++p) {
          set_ip_history(e, type, p, position, get_ip_history(e, type, p, position) + rise);
          // Work of the thermal expansion against the mean pressure of the step. The pressure
          // grows linearly with the rise, hence half of bulk * alpha * rise on top of the current
          // value: volume 1, pressure 0, bulk 100 and alpha * rise = 0.02 give 0.02 * 1 = 0.02.
          const double w = ip_volume_(&e, &type, &p) * alpha * rise *
                           (ip_pressure(e, type, p) + bulk * alpha * rise / 2.0);
          eint[p - 1] += w;
          part[kPartInternalEnergy - 1] += w;
        }
        // eint is a local copy, so the changed energies must be written back to the element.
        set_element_eint(e, type, eint);
        energy_totals.thermal_work += heat;
      }
      if (walk == 1 && walks == 2) {
        // Energy wanted for this step: a power of 500 over dt = 0.1 is 50, and a first sum of 200
        // gives m = 0.25. A zero sum keeps m at 1 to avoid the division, and a power that is not
        // finite sets m to 0, so the second walk adds no heat.
        const double total = load_curve(power, time) * dt;
        m = sum != 0.0 ? total / sum : 1.0;
        if (!finite_load_value(total, kCodeLoadThermalBody, power)) m = 0.0;
      }
    }
  }
}

// ----------------------------------------------------- thermal surface loads

void apply_thermal_surface_loads() {
  const ThermalState& st = thermal_state;
  const int n = st.n_thermal_surface_faces;
  if (n == 0) return;
  const double dt = st.thermal_time_acc;
  const double time = run_clock.time;
  double* scratch = pool_r + ip_scratch_2;
  std::fill_n(scratch, model_counts.face_count, 0.0);
  for (int k = 1; k <= st.n_thermal_surface_loads; ++k) {
    double* lr = pool_r + ip_load_rtsurf + std::int64_t{kHfluxRecordSize} * (k - 1);
    // Only the extreme fluxes restart here; lr[0] goes on summing heat over the run.
    lr[1] = 0.0;
    lr[2] = 0.0;
  }
  int points[16];
  // 1. Flux of every active face.
  for (int j = 1; j <= n; ++j) {
    const std::int32_t* ii = pool_i + ip_load_therm_iface + std::int64_t{kHfluxRecordSize} * (j - 1);
    double* rr = pool_r + ip_load_therm_rface + std::int64_t{kHfluxRecordSize} * (j - 1);
    const int face = ii[0], e = ii[1], type = ii[2], curve = ii[3], position = ii[4];
    if (element_fail_flag(e, type) == 1 || time < rr[1] || time > rr[2]) continue;
    const int count = face_sample_points(type, ii[5], points);
    const double shield = pool_r[ip_face_shield + face - 1];
    // Nearly covered faces take no heat at all; less covered ones are reduced by 1 - shield below.
    if (shield > 0.99) continue;
    double sw = 0.0, stw = 0.0;
    for (int s = 0; s < count; ++s) {
      const double w = ip_weight(points[s], type);
      sw += w;
      stw += w * get_ip_history(e, type, points[s], position);
    }
    const double tf = sw > 0.0 ? stw / sw : 0.0;
    const std::int32_t* corners = pool_i + ip_face_1 + 6 * std::int64_t{face - 1};
    // A zero fourth corner marks a triangle, whose velocity is the mean of three nodes.
    const int nc = corners[3] != 0 ? 4 : 3;
    double velocity[3] = {0.0, 0.0, 0.0};
    for (int c = 0; c < nc; ++c)
      for (int d = 0; d < 3; ++d) velocity[d] += pool_r[ip_node_velo + 3 * std::int64_t{corners[c] - 1} + d] / nc;
    if (curve_kind(curve) == kCurveField) {
      const double* normal = pool_r + ip_face_norm + 3 * std::int64_t{face - 1};
      double x0[3];
      face_initial_centroid(face, x0);
      set_position_variables(pool_r + ip_face_center + 3 * std::int64_t{face - 1}, x0);
      for (int d = 0; d < 3; ++d) {
        expression_variables[kVarVelocity + d] = velocity[d];
        expression_variables[kVarNormal + d] = normal[d];
      }
      expression_variables[kVarNormalVelocity] = dot_product(velocity, normal);
      expression_variables[kVarTemperature] = tf;
    }
    // Such a curve is read at the face temperature; any other curve is read at the current time.
    const bool by_temperature = curve_record(curve)[curve_int::free_variable] == 3;
    const double q = load_curve(curve, by_temperature ? tf : time);
    if (q == 0.0 || !finite_load_value(q, kCodeSurfaceThermalLoad, curve)) continue;
    const double scale = rr[0];
    // With dt = 0.1, scale 2, shield 0.25, area 4 and q = 10 the face receives 0.1 * 2 * 0.75 * 4
    // * 10 = 6.
    const double heat = dt * scale * (1.0 - shield) * pool_r[ip_face_area + face - 1] * q;
    scratch[face - 1] += heat;
    energy_totals.thermal_work += heat;
    part_record(element_part(e, type))[kPartThermalEnergy - 1] += heat;
    double* lr = pool_r + ip_load_rtsurf + std::int64_t{kHfluxRecordSize} * (ii[6] - 1);
    lr[0] += heat;
    // Kept for the second stage, which looks up the heat capacity at this temperature.
    rr[3] = tf;
    // Extremes of the scaled flux, without area or shielding. Both start at 0, so lr[1] is never
    // positive and lr[2] never negative.
    if (q < 0.0) lr[1] = std::min(lr[1], scale * q);
    if (q > 0.0) lr[2] = std::max(lr[2], scale * q);
  }
  // 2. Deposit into the points below each loaded face, once per face.
  double eint[kMaxPoints];
  for (int j = 1; j <= n; ++j) {
    const std::int32_t* ii = pool_i + ip_load_therm_iface + std::int64_t{kHfluxRecordSize} * (j - 1);
    const double* rr = pool_r + ip_load_therm_rface + std::int64_t{kHfluxRecordSize} * (j - 1);
    int e = ii[1], type = ii[2];
    const int face = ii[0], position = ii[4], local = ii[5];
    if (element_fail_flag(e, type) == 1) continue;
    const double heat = scratch[face - 1];
    if (heat == 0.0) continue;
    // Clearing the sum makes later records of the same face skip the deposit, as the first one has
    // already taken the heat of all of them.
    scratch[face - 1] = 0.0;
    const double mass = element_mass(e, type);
    const int mat = element_mat(e, type);
    const double bulk = material_parameter(mat, kParmBulk);
    const double alpha0 = material_parameter(mat, kParmAlpha);
    const int expansion = curve_index_of(material_parameter(mat, kParmExpansionCurve));
    const int points = kTypePoints[type - 1];
    double c;
    // This material carries its heat capacity as a history value at each point, so a volume mean
    // replaces the parameter or curve.
    if (element_mat_type(e, type) == MAT_TRIP) {
      double sv = 0.0, scv = 0.0;
      for (int p = 1; p <= points; ++p) {
        const double vp = ip_volume_(&e, &type, &p);
        sv += vp;
        scv += vp * get_ip_history(e, type, p, 9);
      }
      c = sv > 0.0 ? scv / sv : 0.0;
    } else {
      c = heat_capacity_at(mat, rr[3]);
    }
    if (!(mass * c != 0.0) || !std::isfinite(mass * c)) continue;
    const double rise = heat / (mass * c);
    double depth[kMaxPoints], vol[kMaxPoints];
    double jmin = 1e20, jmax = -1e20, sv = 0.0, svj = 0.0;
    for (int p = 1; p <= points; ++p) {
      depth[p - 1] = face_depth_weight(type, p, local);
      vol[p - 1] = ip_volume_(&e, &type, &p);
      jmin = std::min(jmin, depth[p - 1]);
      jmax = std::max(jmax, depth[p - 1]);
      sv += vol[p - 1];
      svj += vol[p - 1] * depth[p - 1];
    }
    const double jmean = sv > 0.0 ? svj / sv : 0.0;
    // Slope of a linear profile across the element. Two points of equal volume at depths 0.2 and
    // 0.8 with rise 3 give jmean = 0.5 and slope 6 / 0.6 = 10, so they warm by 6 and 0. Equal
    // depths, as with a single point, give slope 0 and an even rise.
    const double slope = jmax != jmin ? 2.0 * rise / (jmax - jmin) : 0.0;
    get_element_eint(e, type, eint);
    double* part = part_record(element_part(e, type));
    for (int p = 1; p <= points; ++p) {
      // Deviations are taken from the volume-weighted mean depth, so they cancel in the sum and
      // the mean rise, and with it the heat, is unchanged.
      const double x = (jmean - depth[p - 1]) * slope + rise;
      const double tp = get_ip_history(e, type, p, position);
      double alpha = alpha0;
      if (expansion != 0 && x != 0.0) alpha = 3.0 * (thermal_strain(expansion, tp + x) - thermal_strain(expansion, tp)) / x;
      set_ip_history(e, type, p, position, tp + x);
      const double w = vol[p - 1] * x * alpha * (x * (bulk / 2.0) * alpha + ip_pressure(e, type, p));
      eint[p - 1] += w;
      part[kPartInternalEnergy - 1] += w;
    }
    set_element_eint(e, type, eint);
  }
}

// --------------------------------------------------- prescribed temperatures

void apply_prescribed_temperatures() {
  const double time = run_clock.time;
  const std::int32_t* ptr = pool_i + ip_pre_temp_ptr;
  if (thermal_state.n_prescribed_temperatures == 0) return;
  // Neighbouring points often share a curve of time, so its last value is reused. Field functions
  // depend on the point and are evaluated afresh each time.
  int cached_curve = 0;
  double cached_value = 0.0;
  const int field_count = std::min(model_counts.field_count, kExpressionVariableCount - material_variable::field_base - 1);
  for (int type = 1; type <= kSolidTypeCount; ++type) {
    // The pointers are running totals: with 0, 3, 5 the second type owns records 4 to 5, and equal
    // neighbours mean a type without records.
    for (int r = ptr[type - 1] + 1; r <= ptr[type]; ++r) {
      const std::int32_t* ii = pool_i + ip_pre_temp_idata + std::int64_t{kHfluxRecordSize} * (r - 1);
      const double* rr = pool_r + ip_pre_temp_rdata + std::int64_t{kHfluxRecordSize} * (r - 1);
      if (time < rr[0] || time > rr[1]) continue;
      int e = ii[0];
      int t = type;
      const int curve = ii[1], position = ii[2], command = ii[3];
      // A scale of 0 counts as not given and becomes 1.
      const double scale = rr[2] != 0.0 ? rr[2] : 1.0;
      // A nonzero ii[4] selects a single point; 0 means every point of the element.
      const int first = ii[4] != 0 ? ii[4] : 1;
      const int last = ii[4] != 0 ? ii[4] : kTypePoints[type - 1];
      const double mass = element_mass(e, t);
      const double c = material_parameter(element_mat(e, t), kParmHeatCapacity);
      for (int p = first; p <= last; ++p) {
        // If the fields do not all fit into the variable table, the clipped count differs from the
        // model's and none are loaded, which avoids writing past the end.
        if (field_count > 0 && field_count == model_counts.field_count) get_ip_fields(e, t, p, expression_variables + material_variable::field_base + 1);
        double value;
        if (curve_kind(curve) == kCurveField) {
          double x[3], x0[3];
          ip_coord_(&e, &t, &p, x);
          ip_initial_coord(e, t, p, x0);
          set_position_variables(x, x0);
          value = load_curve(curve, time);
          cached_curve = curve;
          cached_value = value;
        } else if (curve != cached_curve) {
          value = load_curve(curve, time);
          cached_curve = curve;
          cached_value = value;
        } else {
          value = cached_value;
        }
        if (!finite_load_value(value, kCodeBcTemperature, curve)) continue;
        const double target = value * scale;
        const double old = get_ip_history(e, t, p, position);
        // Heat for this point's share of the mass, negative when it is cooled: mass 2, weight
        // 0.125, c = 400 and 10 degrees give 1000.
        const double heat = mass * ip_weight(p, t) * c * (target - old);
        energy_totals.thermal_work += heat;
        // Two running sums per command: heat put in and heat taken out. They are kept apart so
        // that heating and cooling do not cancel in the output row.
        double* flux = pool_r + ip_bc_rtherm + 2 * std::int64_t{command - 1};
        if (heat > 0.0) {
          flux[0] += heat;
        } else {
          flux[1] += heat;
        }
        set_ip_history(e, t, p, position, target);
      }
    }
  }
}

// ------------------------------------------------------------------- rows

void write_thermal_rows() {
  const ThermalState& st = thermal_state;
  const double time = run_clock.time;
  if (st.n_thermal_surface_loads > 0 && thermal_rows_due(kLoadThermalSurfaceOutUnit)) {
    for (int k = 1; k <= st.n_thermal_surface_loads; ++k) {
      const double* lr = pool_r + ip_load_rtsurf + std::int64_t{kHfluxRecordSize} * (k - 1);
      std::string line;
      put_e(line, time, 13, 6);
      put_i(line, pool_i[ip_load_itsurf + std::int64_t{kHfluxRecordSize} * (k - 1)], 10);
      // Accumulated heat, lowest flux and highest flux of the load, the last two from the latest
      // surface load update.
      for (int j = 0; j < 3; ++j) put_e(line, lr[j], 13, 5);
      write_row_or_stop(kLoadThermalSurfaceOutUnit, line);
    }
  }
  if (st.n_bc_temperatures > 0 && unit_is_open(kPrescribedThermalOutUnit) && history_output_on() &&
      run_clock.ascii_output_clock >= run_clock.ascii_output_interval) {
    for (int k = 1; k <= st.n_bc_temperatures; ++k) {
      const double* flux = pool_r + ip_bc_rtherm + 2 * std::int64_t{k - 1};
      std::string line;
      put_e(line, time, 13, 6);
      put_i(line, k, 10);
      put_e(line, flux[0], 13, 5);
      put_e(line, flux[1], 13, 5);
      write_row_or_stop(kPrescribedThermalOutUnit, line);
    }
  }
}

// -------------------------------------------------------------- the stage

void heat_conduction_step() {
  ThermalState& st = thermal_state;
  if (st.thermal_analysis == 0) return;
  st.thermal_time_acc += run_clock.dt;
  st.thermal_step_count += 1;
  // A scale factor of 0 falls back to 0.9.
  const double s = run_settings.time_step_scale_factor != 0.0 ? run_settings.time_step_scale_factor : 0.9;
  // The last step of the run (the one the time loop ends on, as it ends when
  // less than 1.01 steps remain) always updates, so the heat reaches the
  // termination time instead of stopping at the last sub-cycle before it.
  const bool last_step = run_clock.t_end - run_clock.time < 1.01 * run_clock.dt;
  // The count is raised before this test, so at most ten steps in a row are skipped and the
  // eleventh updates. With dt = 1e-6, s = 0.9 and a thermal limit of 5e-6 the threshold is
  // 4.05e-6, so the fifth step runs. Time zero and the last step are never skipped.
  const bool skip = st.thermal_step_count <= 10 && run_clock.time > 0.0 && !last_step &&
                    st.thermal_time_acc < 0.9 * s * time_step_state.dt_thermal;
  if (!skip) {
    // These materials change conductivity and heat capacity with their history, so the records are
    // refreshed before conduction_pass reads them. Slot 11 gives a volume mean; slot 9 is summed
    // over volume and multiplied by density to give the capacity of the whole element.
    if (st.trip_materials == 1) {
      for (int i = 1; i <= st.n_hflux_elements; ++i) {
        const HfluxElement el = hflux_element(i);
        int e = el.ii[0], type = el.ii[1];
        if (element_mat_type(e, type) != MAT_TRIP) continue;
        double sv = 0.0, skv = 0.0, shv = 0.0;
        for (int p = 1; p <= kTypePoints[type - 1]; ++p) {
          const double vp = ip_volume_(&e, &type, &p);
          sv += vp;
          skv += get_ip_history(e, type, p, 11) * vp;
          shv += get_ip_history(e, type, p, 9) * vp;
        }
        if (sv > 0.0) el.rr[0] = skv / sv;
        el.rr[1] = material_parameter(element_mat(e, type), kParmDensity) * shv;
      }
      // Face conductivities are means of the two elements, so they are renewed only after every
      // element record is up to date.
      for (int j = 1; j <= st.n_hflux_faces; ++j) {
        const std::int32_t* fi = pool_i + ip_hflux_iface + std::int64_t{j - 1} * kHfluxRecordSize;
        pool_r[ip_hflux_rface + std::int64_t{j - 1} * kHfluxRecordSize] =
            (hflux_element(fi[1]).rr[0] + hflux_element(fi[2]).rr[0]) / 2.0;
      }
    }
    st.thermal_step_count = 0;
    timer_start(kThermalLoadsTimer);
    apply_thermal_body_loads();
    apply_thermal_surface_loads();
    timer_stop(kThermalLoadsTimer);
    timer_start(kHeatConductionTimer);
    conduction_pass();
    timer_stop(kHeatConductionTimer);
    // Loads and conduction have used the accumulated time by now; clearing it earlier would give
    // them a step of zero.
    st.thermal_time_acc = 0.0;
    // Comes last so that the prescribed values stand at the end of the step and are not altered by
    // loads or conduction.
    apply_prescribed_temperatures();
  }
  // Rows at every history output time, whether or not the thermal step
  // ran in this step: the values are those of the last thermal step.
  write_thermal_rows();
}
