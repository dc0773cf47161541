// Output of the particle domain: the discrete-particle and SPH sensors
// (particle_sensor.out, sph_sensor.out) and the per-particle result fields
// of the result database (output velocity, gas temperature, gas pressure,
// burn indicator).
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/mesh/bucket_grid.h"
#include "core/database/file_units.h"
#include "core/database/fixed_format.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/run_state.h"
#include "core/input/units.h"
#include "core/mesh/element_types.h"
#include "core/mesh/tensor_math.h"
#include "core/output/history_output.h"
#include "core/output/result_files.h"
#include "core/output/result_output_state.h"
#include "core/output/sensors.h"
#include "core/particles/particle_domain.h"
#include "core/particles/particle_routines.h"
#include "core/particles/particle_step.h"
#include "core/particles/structure_contact.h"

namespace {

constexpr int kQuantityStress = 5;
constexpr int kQuantityVelocity = 7;
// In pascals; the sensor writer converts it with the stress factor before comparing it with a
// pressure or taking it off one.
constexpr double kAtmosphere = 101300.0;  // Pa
constexpr double kFourPi = 12.566370614359172;
constexpr double kFourThirdsPi = 4.1887902047863905;

// Falls back to 1.0 when the table entry is zero, negative, infinite or NaN, in which case values
// pass through unscaled.
double model_factor(int quantity) {
  const double f = unit_system_table.model_unit_factors[quantity];
  return f > 0.0 && std::isfinite(f) ? f : 1.0;
}

// Each component is widened before it is multiplied, so the products and their sum are formed in
// double precision.
double squared(const float* v) { return double{v[0]} * v[0] + double{v[1]} * v[1] + double{v[2]} * v[2]; }

// Dense-gas factor of the packing fraction eta.
double dense_gas_factor(double eta) { return 1.0 + 2.4 * eta + 18.0 * eta * eta + 15.0 * eta * eta * eta; }

// The count follows from the length of the integer array, which holds kSensorInts entries per
// sensor; a length of 0 gives no sensors.
std::int64_t output_sensor_count() {
  return named_array_length(POOL_I, named_slot::ip_sensor_idata) / kSensorInts;
}

// Guard at the head of the sensor and field routines, which would otherwise form pointers into the
// arrays of a run without particles.
bool domain_exists() {
  const ParticleRunState& s = particle_run_state;
  return s.model_switch != 0 && s.domain_count > 0 && s.particle_count > 0;
}

// ---------------------------------------------------------------- sensors

void write_discrete_particle_sensors(int mode, std::int64_t sensors) {
  const std::int32_t* kinds = particle_run_state.kind_counts;
  const std::int32_t n = particle_run_state.particle_count;
  const float* coord = pool_s + ip_pdomain_coord;
  const float* velo = pool_s + ip_pdomain_velo;
  const float* mass = pool_s + ip_pdomain_mass;
  const std::int32_t* leak = pool_i + ip_pdomain_leak;
  const double atmosphere = kAtmosphere * model_factor(kQuantityStress);
  // Particles are stored kind by kind, so these are the last 1-based numbers of the kinds. With
  // counts 10, 5, 3 and 2 they are 10, 15, 18 and 20, and particle 11 moves kind from 0 to 1. The
  // walk below relies on i rising.
  const std::int32_t ends[4] = {kinds[0], kinds[0] + kinds[1], kinds[0] + kinds[1] + kinds[2], n};
  std::string line;
  for (std::int64_t k = 1; k <= sensors; ++k) {
    const std::int32_t* ints = pool_i + ip_sensor_idata + kSensorInts * (k - 1);
    double* reals = pool_r + ip_sensor_rdata + kSensorReals * (k - 1);
    // The array is shared by sensors of several types. Mode 2 takes just the moving ones and
    // advances their centres without writing a row.
    if (ints[19] != kSensorParticle || (mode == 2 && ints[18] != 1)) continue;
    const double R = reals[3];
    double V = kFourPi * R * R * R / 3.0;
    // Each domain plane nearer to the centre than a tenth of the radius halves the volume, as the
    // part beyond it lies outside the domain. A centre at the corner of three planes keeps V/8.
    // Domain reals 1 to 3 are the minimum x, y, z and 4 to 6 the maximum, hence d % 3.
    for (int d = 0; d < 6; ++d)
      if (std::abs(reals[d % 3] - double{domain_real(1 + d)}) < 0.1 * R) V /= 2.0;
    double m[4] = {}, p[4][3] = {}, e[4] = {}, soil_r3 = 0.0, other_r3 = 0.0;
    std::int32_t count = 0;
    int kind = 0;
    for (std::int32_t i = 1; i <= n; ++i) {
      while (kind < 3 && i > ends[kind]) ++kind;
      // Leak code 1 alone excludes a particle here, whereas the grid sums of the field routines
      // below skip every nonzero code.
      if (leak[i - 1] == 1) continue;
      const float* x = coord + 4 * std::int64_t{i - 1};
      const double r[3] = {x[0] - reals[0], x[1] - reals[1], x[2] - reals[2]};
      // The negated comparison also rejects a NaN coordinate. A particle centre exactly on the
      // surface counts as outside.
      if (!(r[0] * r[0] + r[1] * r[1] + r[2] * r[2] < R * R)) continue;
      ++count;
      const double mi = mass[i - 1];
      const float* v = velo + 4 * std::int64_t{i - 1};
      m[kind] += mi;
      for (int d = 0; d < 3; ++d) p[kind][d] += mi * v[d];
      e[kind] += 0.5 * mi * squared(v);
      // The fourth coordinate entry is the particle radius. The cubes are summed bare and get
      // their 4/3 pi below; kind 2, the soil, is kept apart because it reduces the gas volume.
      const double r3 = double{x[3]} * x[3] * x[3];
      (kind == 2 ? soil_r3 : other_r3) += r3;
    }
    const double total = m[0] + m[1] + m[2] + m[3];
    double mean[3] = {0.0, 0.0, 0.0};
    // An empty sphere has no mass, and its mean velocity stays zero instead of becoming 0/0.
    if (total > 0.0)
      for (int d = 0; d < 3; ++d) mean[d] = (p[0][d] + p[1][d] + p[2][d] + p[3][d]) / total;
    // A moving sensor drifts with the mean velocity of its particles and stays put when it holds
    // fewer than 10. Both modes take this step, so calling both for one time step would move the
    // centre twice. The row is built afterwards and shows the new centre.
    if (ints[18] == 1 && count >= 10)
      for (int d = 0; d < 3; ++d) reals[d] += mean[d] * run_clock.dt;
    if (mode == 2) continue;
    // Static gas pressure of the gas volume (soil grains taken off); a
    // sphere the soil fills has no gas and gives 0.
    const double gas_volume = V - kFourThirdsPi * soil_r3;
    double pressure = 0.0;
    if (gas_volume > 0.0) {
      // eta is the sphere volume of all kinds but soil over the gas volume. At eta = 0.1 the
      // factor is 1 + 0.24 + 0.18 + 0.015 = 1.435, so two atmospheres become 1 + 1.435 = 2.435
      // atmospheres.
      const double eta = kFourThirdsPi * other_r3 / gas_volume;
      const double u2 = mean[0] * mean[0] + mean[1] * mean[1] + mean[2] * mean[2];
      pressure = 2.0 / 3.0 * (e[0] + e[1] - (m[0] + m[1]) * u2 / 3.0) / gas_volume;
      // The dense-gas factor scales the part above the atmosphere, so the
      // reading passes through the atmosphere continuously: still air reads
      // its small fluctuations, not a jump by the factor at 101.3 kPa.
      if (pressure > atmosphere) pressure = atmosphere + (pressure - atmosphere) * dense_gas_factor(eta);
    }
    // kinds[0] counts the air particles. With air in the run the column is relative to the
    // atmosphere, otherwise it is the absolute value.
    if (kinds[0] > 0) pressure -= atmosphere;
    line.clear();
    put_e(line, run_clock.time, 13, 6);
    put_i(line, ints[0], 10);
    // A sphere too small for its volume to be a number (the cube of a tiny
    // radius underflows) holds no particle: its densities are 0.
    const auto density = [V](double mass_of_kind) {
      const double rho = V > 0.0 ? mass_of_kind / V : 0.0;
      return std::isfinite(rho) ? rho : 0.0;
    };
    // This order is the column order of the file: centre, mean velocity, density of each of the
    // four kinds, pressure. The particle count follows as an integer.
    const double row[11] = {reals[0], reals[1], reals[2], mean[0], mean[1], mean[2],
                            density(m[0]), density(m[1]), density(m[2]), density(m[3]), pressure};
    for (const double value : row) put_e(line, value, 13, 5);
    put_i(line, count, 10);
    write_line(kParticleSensorOutUnit, line);
  }
}

void write_sph_particle_sensors(std::int64_t sensors) {
  const std::int32_t* kinds = particle_run_state.kind_counts;
  const std::int32_t n_sph = kinds[3];
  // SPH particles are the last kind. Coordinates, velocities and leak codes sit in arrays shared
  // by all kinds and need this offset, while stress, pressure and the plastic value are indexed by
  // the SPH number s alone.
  const std::int32_t offset = kinds[0] + kinds[1] + kinds[2];
  if (n_sph <= 0) return;
  const float* coord = pool_s + ip_pdomain_coord;
  const float* velo = pool_s + ip_pdomain_velo;
  const std::int32_t* leak = pool_i + ip_pdomain_leak;
  const float* stress = pool_s + ip_pdomain_stress;
  const float* pres = pool_s + ip_pdomain_pres;
  const float* plastic = pool_s + ip_pdomain_hist;
  std::string line;
  for (std::int64_t k = 1; k <= sensors; ++k) {
    std::int32_t* ints = pool_i + ip_sensor_idata + kSensorInts * (k - 1);
    double* reals = pool_r + ip_sensor_rdata + kSensorReals * (k - 1);
    if (ints[19] != kSensorSph) continue;
    // Columns: position, displacement, velocity, von Mises stress, pressure, plastic value. Sphere
    // mode leaves the displacement at zero.
    double row[12] = {reals[0], reals[1], reals[2], 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    if (ints[18] == 1) {
      // A following sensor is bound to its particle in the call at time exactly zero. Later calls
      // depend on the number stored then in ints[2].
      if (run_clock.time == 0.0) {
        double best = 1e20;
        std::int32_t nearest = 0;
        for (std::int32_t s = 1; s <= n_sph; ++s) {
          const float* x = coord + 4 * std::int64_t{offset + s - 1};
          const double r[3] = {x[0] - reals[0], x[1] - reals[1], x[2] - reals[2]};
          const double d2 = r[0] * r[0] + r[1] * r[1] + r[2] * r[2];
          // The strict comparison keeps the lowest number among equally near particles. A squared
          // distance of 1e20 or more never matches and leaves nearest at 0.
          if (d2 < best) best = d2, nearest = s;
        }
        ints[2] = nearest;
        // The centre given for the sensor is replaced by the start position of the particle, which
        // is the reference for the displacement from now on.
        if (nearest != 0)
          for (int d = 0; d < 3; ++d) reals[d] = coord[4 * std::int64_t{offset + nearest - 1} + d];
      }
      // A sensor without its particle, or whose particle left, writes no row.
      const std::int32_t s = ints[2];
      if (s < 1 || s > n_sph || leak[offset + s - 1] != 0) continue;
      const float* x = coord + 4 * std::int64_t{offset + s - 1};
      const float* v = velo + 4 * std::int64_t{offset + s - 1};
      double sig[6];
      for (int j = 0; j < 6; ++j) sig[j] = stress[6 * std::int64_t{s - 1} + j];
      for (int d = 0; d < 3; ++d) {
        row[d] = x[d];
        row[3 + d] = double{x[d]} - reals[d];
        row[6 + d] = v[d];
      }
      row[9] = von_mises_deviator(sig);
      row[10] = pres[s - 1];
      row[11] = plastic[s - 1];
    } else {
      // Sphere mode: the means over the particles inside (zeros for an
      // empty sphere or a radius that is not positive).
      const double R = reals[3];
      // Holds velocity (3), stress (6) and pressure (1); the plastic value is summed straight into
      // row[11].
      double sum[10] = {};
      std::int32_t count = 0;
      for (std::int32_t s = 1; s <= n_sph && R > 0.0; ++s) {
        if (leak[offset + s - 1] == 1) continue;
        const float* x = coord + 4 * std::int64_t{offset + s - 1};
        const double r[3] = {x[0] - reals[0], x[1] - reals[1], x[2] - reals[2]};
        if (!(r[0] * r[0] + r[1] * r[1] + r[2] * r[2] < R * R)) continue;
        ++count;
        const float* v = velo + 4 * std::int64_t{offset + s - 1};
        for (int d = 0; d < 3; ++d) sum[d] += v[d];
        for (int j = 0; j < 6; ++j) sum[3 + j] += stress[6 * std::int64_t{s - 1} + j];
        sum[9] += pres[s - 1];
        row[11] += plastic[s - 1];
      }
      // A divisor of at least 1 turns the empty sums into zeros rather than NaN.
      const double c = std::max(count, 1);
      for (double& value : sum) value /= c;
      for (int d = 0; d < 3; ++d) row[6 + d] = sum[d];
      // This is the von Mises stress of the mean stress, not the mean of the particle values:
      // equal and opposite stresses inside the sphere cancel to 0.
      row[9] = von_mises_deviator(sum + 3);
      row[10] = sum[9];
      row[11] /= c;
    }
    line.clear();
    put_e(line, run_clock.time, 13, 6);
    put_i(line, ints[0], 10);
    for (const double value : row) put_e(line, value, 13, 5);
    write_line(kSphSensorOutUnit, line);
  }
}

// SPH sensors need no mode 2 pass, because they find their particle by its stored number instead
// of integrating a velocity.
void write_particle_sensors(int mode) {
  if (!domain_exists()) return;
  const std::int64_t sensors = output_sensor_count();
  if (sensors <= 0) return;
  write_discrete_particle_sensors(mode, sensors);
  if (mode == 1) write_sph_particle_sensors(sensors);
}

// ---------------------------------------------------------------- fields

// Linear weights between cell centres along one axis: the cell pair
// (0-based, second may equal the first) and the weight of the first.
struct AxisPair {
  std::int32_t first, second;
  double weight;
};
// a is the position in cell widths, with the centre of cell i (1-based) at i - 0.5. For a = 1.25,
// i is 2 and f is 0.75, so the point lies between the centres of cells 1 and 2 and the pair is {0,
// 1, 0.25}. For a = 1.75 it is {1, 2, 0.75}. Returns false, with pair untouched, outside (-1, n)
// or for NaN.
bool axis_pair(double a, std::int32_t n, AxisPair& pair) {
  if (!(a > -1.0 && a < static_cast<double>(n))) return false;
  const std::int32_t i = static_cast<std::int32_t>(a) + 1;
  const double f = i - a;
  std::int32_t lo = f > 0.5 ? i - 1 : i;
  double w = f > 0.5 ? f - 0.5 : f + 0.5;
  std::int32_t hi = lo + 1;
  // Within half a cell of either end there is no second centre. Both entries then name the end
  // cell and the first takes the full weight.
  if (lo < 1) lo = hi, w = 1.0;
  if (hi > n) hi = lo, w = 1.0;
  pair = {lo - 1, hi - 1, w};
  return true;
}

// What both field stages read: the gas particles are 1 .. gas.
struct FieldInput {
  std::int32_t gas, n;
  const float *coord, *velo, *mass;
  const std::int32_t* leak;
  // The pointers are taken from the pools at construction, so each field routine builds its own
  // object at the start of a call.
  FieldInput()
      : gas(particle_run_state.kind_counts[0] + particle_run_state.kind_counts[1]),
        n(particle_run_state.particle_count),
        coord(pool_s + ip_pdomain_coord),
        velo(pool_s + ip_pdomain_velo),
        mass(pool_s + ip_pdomain_mass),
        leak(pool_i + ip_pdomain_leak) {}
};

// A thousandth of the largest extent of the box of domain reals first ..
// first + 5 (minimum x, y, z, maximum x, y, z).
double box_margin(int first) {
  // A box of 2 by 1 by 0.5 gives 0.002. The same margin goes on every axis, which keeps a flat box
  // from having zero thickness along one of them.
  return 0.001 * std::max({double{domain_real(first + 3)} - domain_real(first),
                           double{domain_real(first + 4)} - domain_real(first + 1),
                           double{domain_real(first + 5)} - domain_real(first + 2)});
}

}  // namespace

// Smooths the gas velocity: mass and momentum are gathered in coarse cells, divided into a mean
// velocity per cell, and interpolated back to each gas particle from the up to eight nearest cell
// centres.
void particle_velocity_field() {
  if (!domain_exists()) return;
  const FieldInput in;
  const std::int32_t gas = in.gas, n = in.n;
  const float *coord = in.coord, *velo = in.velo, *mass = in.mass;
  const std::int32_t* leak = in.leak;
  float* vout = pool_s + ip_pdomain_vout;
  float* momentum = pool_s + ip_pdomain_bukvelo;
  float* cell_mass = pool_s + ip_pdomain_bukmass;
  std::int32_t c[3];
  double lo[3], h[3];
  const double margin = box_margin(1);
  for (int d = 0; d < 3; ++d) {
    // Half the domain's own cell counts, and at least one cell along an axis.
    c[d] = std::max(domain_int(10 + d) / 2, 1);
    lo[d] = domain_real(1 + d) - margin;
    h[d] = (double{domain_real(4 + d)} - domain_real(1 + d) + 2.0 * margin) / c[d];
  }
  // The scratch cells are the gas-cell arrays: never more cells than particles.
  lower_counts_to_target(c, std::max(n, 1));
  const std::int64_t cells = std::int64_t{c[0]} * c[1] * c[2];
  // The scratch arrays keep their contents between calls and must be cleared before the sums. Each
  // cell takes four floats of momentum, of which three are used.
  std::fill(momentum, momentum + 4 * cells, 0.0f);
  std::fill(cell_mass, cell_mass + cells, 0.0f);
  auto cell_index = [&](const float* x, std::int64_t& cell) {
    std::int64_t idx[3];
    for (int d = 0; d < 3; ++d) {
      const double a = (x[d] - lo[d]) / h[d];
      // The same range test as in axis_pair. A value between -1 and 0 is accepted and truncates to
      // cell 0; NaN fails the test.
      if (!(a > -1.0 && a < static_cast<double>(c[d]))) return false;
      idx[d] = static_cast<std::int64_t>(a);
    }
    cell = idx[0] + c[0] * (idx[1] + std::int64_t{c[1]} * idx[2]);
    return true;
  };
  for (std::int32_t i = 1; i <= gas; ++i) {
    std::int64_t cell = 0;
    if (leak[i - 1] != 0 || !cell_index(coord + 4 * std::int64_t{i - 1}, cell)) continue;
    const double m = mass[i - 1];
    const float* v = velo + 4 * std::int64_t{i - 1};
    for (int d = 0; d < 3; ++d) momentum[4 * cell + d] = static_cast<float>(momentum[4 * cell + d] + m * v[d]);
    cell_mass[cell] = static_cast<float>(cell_mass[cell] + m);
  }
  // A cell without gas keeps zero velocity, and the mass test avoids 0/0. From here on the
  // momentum array holds velocities.
  for (std::int64_t k = 0; k < cells; ++k)
    if (cell_mass[k] > 0.0f)
      for (int d = 0; d < 3; ++d) momentum[4 * k + d] /= cell_mass[k];
  for (std::int32_t i = 1; i <= gas; ++i) {
    if (leak[i - 1] != 0) continue;
    const float* x = coord + 4 * std::int64_t{i - 1};
    AxisPair pr[3];
    bool inside = true;
    for (int d = 0; d < 3 && inside; ++d) inside = axis_pair((x[d] - lo[d]) / h[d], c[d], pr[d]);
    // A particle that has left or lies off the grid keeps the output velocity it had before the
    // call, since out is cleared after this test.
    if (!inside) continue;
    float* out = vout + 4 * std::int64_t{i - 1};
    out[0] = out[1] = out[2] = 0.0f;
    for (int a = 0; a < 2; ++a)
      for (int b = 0; b < 2; ++b)
        for (int e = 0; e < 2; ++e) {
          // Product of the three axis weights; over the eight corners these add up to 1.
          const double w = (a == 0 ? pr[0].weight : 1.0 - pr[0].weight) * (b == 0 ? pr[1].weight : 1.0 - pr[1].weight) *
                           (e == 0 ? pr[2].weight : 1.0 - pr[2].weight);
          // At the grid edge the second cell of a pair repeats the first with weight 0, and is
          // skipped.
          if (w == 0.0) continue;
          const std::int64_t cell = (a == 0 ? pr[0].first : pr[0].second) +
                                    c[0] * ((b == 0 ? pr[1].first : pr[1].second) +
                                            std::int64_t{c[1]} * (e == 0 ? pr[2].first : pr[2].second));
          for (int d = 0; d < 3; ++d) out[d] = static_cast<float>(out[d] + w * momentum[4 * cell + d]);
        }
  }
  // Soil and SPH particles are not smoothed and pass on their own velocity, whatever their leak
  // code.
  for (std::int32_t i = gas + 1; i <= n; ++i)
    for (int d = 0; d < 3; ++d) vout[4 * std::int64_t{i - 1} + d] = velo[4 * std::int64_t{i - 1} + d];
}

// Pressure goes from particles to cells, from cells to their corner nodes, and from the nodes back
// to the particles. The grid is local to the call and spans the box in domain reals 71 to 76,
// which must be set beforehand.
void particle_output_fields() {
  if (!domain_exists()) return;
  const FieldInput in;
  const std::int32_t gas = in.gas, n = in.n;
  const float *coord = in.coord, *velo = in.velo, *mass = in.mass;
  const std::int32_t* leak = in.leak;
  // 1-based number of the first explosive particle; the explosive runs from here to gas.
  const std::int32_t first_he = particle_run_state.kind_counts[0] + 1;
  const float* cinit = pool_s + ip_pdomain_cinit;
  const float* vthermal = pool_s + ip_pdomain_vthermal;
  float* temp = pool_s + ip_pdomain_temp;
  float* pout = pool_s + ip_pdomain_pout;
  float* bout = pool_s + ip_pdomain_bout;

  // 1. Gas temperature from the thermal measure, in kelvin whatever the units.
  const double vfactor = model_factor(kQuantityVelocity);
  // A negative thermal measure is taken as 0. Particles past gas get no temperature.
  for (std::int32_t i = 1; i <= gas; ++i)
    temp[i - 1] = static_cast<float>(gas_temperature(std::max(double{vthermal[i - 1]}, 0.0), vfactor));

  // 2. Grid of about 50 particles a cell over the particle box.
  const std::int32_t target = static_cast<std::int32_t>(std::lround(n / 50.0));
  const double margin = box_margin(71);
  double lo[3], L[3], h[3];
  for (int d = 0; d < 3; ++d) {
    lo[d] = domain_real(71 + d) - margin;
    L[d] = double{domain_real(74 + d)} - domain_real(71 + d) + 2.0 * margin;
  }
  // Cells per unit length for nearly cubic cells. With 40000 particles in a box of 2 by 1 by 0.5
  // the target is 800, the scale 9.28 and the counts 19, 9 and 5, which makes 855 cells: rounding
  // may overshoot the target.
  const double scale = std::cbrt(target / (L[0] * L[1] * L[2]));
  std::int32_t c[3];
  for (int d = 0; d < 3; ++d) {
    const double q = L[d] * scale;
    // A box without volume makes q infinite or NaN. The test comes before the rounding so that
    // such a value is never converted to an integer.
    c[d] = std::isfinite(q) && q < 1.0e6 ? std::max(static_cast<std::int32_t>(std::lround(q)), 1) : 1;
  }
  lower_counts_to_target(c, std::max({target, n, 1}));
  // Taken from the final counts, so that the cells fill the box exactly.
  for (int d = 0; d < 3; ++d) h[d] = L[d] / c[d];
  const double Vc = h[0] * h[1] * h[2];
  const std::int64_t cells = std::int64_t{c[0]} * c[1] * c[2];
  const std::int64_t nodes = std::int64_t{c[0] + 1} * (c[1] + 1) * (c[2] + 1);
  // Per cell: gas mass, other mass, gas kinetic energy, gas r^3, other r^3,
  // momentum (3); then mean velocity (3) and pressure.
  std::vector<float> cell(static_cast<std::size_t>(cells) * 12, 0.0f);
  std::vector<float> node(static_cast<std::size_t>(nodes) * 2, 0.0f);  // pressure sum, count
  auto index = [&](const float* x, std::int32_t* ijk) {
    // The cell numbers are 1-based, so 1 comes off each when the array offset is formed.
    for (int d = 0; d < 3; ++d) ijk[d] = bucket_cell_index((x[d] - lo[d]) / h[d], c[d]);
    return (ijk[0] - 1) + c[0] * ((ijk[1] - 1) + std::int64_t{c[1]} * (ijk[2] - 1));
  };
  for (std::int32_t i = 1; i <= n; ++i) {
    if (leak[i - 1] != 0) continue;
    const float* x = coord + 4 * std::int64_t{i - 1};
    std::int32_t ijk[3];
    float* s = cell.data() + 12 * index(x, ijk);
    const float m = mass[i - 1];
    const float* v = velo + 4 * std::int64_t{i - 1};
    const float r3 = x[3] * x[3] * x[3];
    if (i <= gas) {
      s[0] += m;
      s[2] += static_cast<float>(0.5 * m * squared(v));
      s[3] += r3;
    } else {
      s[1] += m;
      s[4] += r3;
    }
    for (int d = 0; d < 3; ++d) s[5 + d] += m * v[d];
  }
  for (std::int64_t k = 0; k < cells; ++k) {
    float* s = cell.data() + 12 * k;
    // The tiny floor gives an empty cell zero velocity instead of 0/0.
    const double total = std::max(double{s[0]} + s[1], 1e-40);
    double u[3];
    for (int d = 0; d < 3; ++d) u[d] = s[8 + d] = static_cast<float>(s[5 + d] / total);
    const double gas_volume = Vc - kFourThirdsPi * s[4];
    double p = 0.0;
    // Two thirds of the random kinetic energy per volume left free by soil and SPH particles. Gas
    // energy 5, gas mass 2 and mean speed 1 in a free volume of 1 give 2/3 * (5 - 1) = 2.67. A
    // cell filled by the other particles keeps 0.
    if (gas_volume > 0.0) p = 2.0 / 3.0 * (s[2] - 0.5 * s[0] * (u[0] * u[0] + u[1] * u[1] + u[2] * u[2])) / gas_volume;
    s[11] = static_cast<float>(p * dense_gas_factor(kFourThirdsPi * s[3] / Vc));
  }
  const std::int64_t nx = c[0] + 1, nxy = nx * (c[1] + 1);
  for (std::int32_t k = 1; k <= c[2]; ++k)
    for (std::int32_t j = 1; j <= c[1]; ++j)
      for (std::int32_t i = 1; i <= c[0]; ++i) {
        const float* s = cell.data() + 12 * ((i - 1) + c[0] * ((j - 1) + std::int64_t{c[1]} * (k - 1)));
        for (int a = 0; a < 2; ++a)
          for (int b = 0; b < 2; ++b)
            for (int e = 0; e < 2; ++e) {
              // Each cell adds its pressure to its eight corner nodes. Neighbours share nodes, so
              // the second entry counts the contributions.
              float* q = node.data() + 2 * ((i - 1 + a) + nx * (j - 1 + b) + nxy * (k - 1 + e));
              q[0] += s[11];
              q[1] += 1.0f;
            }
      }
  // The count runs from 1 at a corner of the box to 8 inside it.
  for (std::int64_t q = 0; q < nodes; ++q) node[2 * q] /= std::max(node[2 * q + 1], 1.0f);
  for (std::int32_t i = 1; i <= n; ++i) {
    if (leak[i - 1] != 0) continue;
    const float* x = coord + 4 * std::int64_t{i - 1};
    std::int32_t ijk[3];
    index(x, ijk);
    double xi[3];
    // Distance to the upper cell face in cell widths, which is the weight of the lower node. At
    // 2.3 widths, in cell 3, the lower node gets 0.7 and the upper 0.3.
    for (int d = 0; d < 3; ++d) xi[d] = ijk[d] - (x[d] - lo[d]) / h[d];
    static constexpr int kCorner[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                          {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    float sum = 0.0f;
    for (const auto& corner : kCorner) {
      double w = 1.0;
      for (int d = 0; d < 3; ++d) w *= corner[d] == 0 ? xi[d] : 1.0 - xi[d];
      const std::int64_t q = (ijk[0] - 1 + corner[0]) + nx * (ijk[1] - 1 + corner[1]) + nxy * (ijk[2] - 1 + corner[2]);
      sum = static_cast<float>(sum + w * node[2 * q]);
    }
    // Unlike the temperature, the pressure is stored for every kind; a particle that has left
    // keeps its old value.
    pout[i - 1] = sum;
  }

  // Burn indicator: the burnt fraction of the explosive particles.
  std::fill(bout, bout + n, 0.0f);
  // The third of the five cinit values is the unburnt share: 0.25 there gives an indicator of
  // 0.75.
  for (std::int32_t i = first_he; i <= gas; ++i) bout[i - 1] = 1.0f - cinit[5 * std::int64_t{i - 1} + 2];
}

// Lets the history and result output call the particle routines through pointers. Repeating the
// call stores the same addresses again.
void install_particle_hooks() {
  history_output_hooks.write_particle_sensors = write_particle_sensors;
  history_output_hooks.write_particle_contact = write_particle_contact;
  result_output_hooks.particle_velocity_field = particle_velocity_field;
  result_output_hooks.particle_output_fields = particle_output_fields;
}
