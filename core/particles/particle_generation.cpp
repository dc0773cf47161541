// The particle-domain set-up: the domain and sub-domain report tables, the
// generation of the particles of every sub-domain (packings of spheres for
// gas, explosive and soil, a regular lattice for SPH-coupled particles), the
// sub-domain list of particle_sub_domain.out, the detonation times and the
// time-step limit of the particles.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/mesh/bucket_grid.h"
#include "core/database/file_units.h"
#include "core/input/keyword_codes.h"
#include "core/input/message_codes.h"
#include "core/input/messages.h"
#include "core/input/report_writers.h"
#include "core/input/units.h"
#include "core/integration/integration_state.h"
#include "core/materials/geo_models.h"
#include "core/mesh/element_exports.h"
#include "core/mesh/geometry.h"
#include "core/mesh/geometry_queries.h"
#include "core/mesh/id_lookup.h"
#include "core/output/result_files.h"
#include "core/output/sensor_files.h"
#include "core/expressions/curve_queries.h"
#include "core/particles/element_particles.h"
#include "core/particles/particle_packing.h"
#include "core/particles/particle_routines.h"
#include "core/particles/particle_setup.h"
#include "core/particles/powder_burn.h"
#include "core/records/random_draws.h"
#include "core/records/setup_records.h"

namespace {

constexpr int kLabelWidth = 30;

// Factors that turn SI values into model units, so multiplying converts from SI and dividing
// converts back. With mass 0.001, length 1000 and time 1 (tonne, mm, s), density() is 1e-12 and
// energy_density() is 1e-6, which takes Pa to MPa.
struct Units {
  double mass, length, time;
  double velocity() const { return length / time; }
  double density() const { return mass / (length * length * length); }
  double energy() const { return mass * length * length / (time * time); }
  double energy_density() const { return mass / (length * time * time); }
};

// Material data of one sub-domain in model units.
struct SubDomainMaterial {
  // 1 gas, 2 explosive, 3 soil, 4 SPH-coupled; the fields that do not belong to the kind keep
  // their defaults.
  int kind = 0;
  double gamma = 0.0, temperature = 0.0, density = 0.0, covolume = 0.0, energy = 0.0, xi = 0.0;
  double detonation_velocity = 0.0;  // or minus the internal curve index
  int burn_curve = 0;
  double ignition = 0.0;  // ignition temperature of explosive particles
  double stiffness = 0.0, friction = 0.0, damping = 0.0, fill = 0.0, shear_cap = 1.0;
  double shear = 0.0, bulk = 0.0;
  int material = 0;
};

// The values shared by the slots of one sub-domain during a pass.
struct Placement {
  // Slot numbers count from 1, so the pool arrays are addressed with slot - 1. A placement owns
  // the slots first to first + n - 1, whether or not the packing manages to fill them.
  int kind;
  std::int32_t first, n;  // first global slot, slot count
  std::int32_t first_local;  // local number of the first slot in its kind block
  double mass;
  // Both are set by pack_spheres before the first slot is filled. For an explosive, radius_factor
  // gives the radius after burning and burnt_radius_factor the one the particle starts with.
  double radius_factor, burnt_radius_factor;  // a, a0 (packings)
  double molar_mass, gas_constant;
  const SubDomainMaterial* mat;
  int sub_id;
};

std::string title_of(int record) {
  return std::string(setup_records::text_at(kCodeParticleSubDomain, sub_text_width(), record).substr(0, 80));
}

void label_int(const char* label, std::int32_t v) { echo_int(report_label(label), v, kLabelWidth, 1); }
void label_real(const char* label, double v) { echo_real(report_label(label), v, kLabelWidth, 1); }
void label_text(const char* label, std::string_view v) { echo_text(report_label(label), v, kLabelWidth); }

// The label of the internal energy of gas and explosive particles, which is
// an energy per unit volume (a pressure), with its unit in the model's unit
// system.
std::string energy_density_label() {
  // SI, MMTONS, CMGUS, IPS, MMKGMS, CMGS, MMGMS
  static constexpr const char* kUnits[7] = {"[J/m^3]", "[mJ/mm^3]", "[Mbar]", "[psi]", "[J/mm^3]", "[dPa]", "[mJ/mm^3]"};
  // Systems 0 and 1 both read as SI. A number above 7 has no entry in the table and gets the label
  // without a unit.
  const int system = model_unit_system < 2 ? 1 : model_unit_system;
  return system <= 7 ? std::string("Energy per volume ") + kUnits[system - 1] : "Energy per volume";
}

// Three components of a random thermal velocity.
void random_thermal_velocity(double molar_mass, double gas_constant, double temperature, double* v) {
  const double scale = std::sqrt(gas_constant * temperature / molar_mass) * 1.4494;
  for (int d = 0; d < 3; ++d) {
    const float u = random_uniform();
    const double dd = 1.0 - 2.0 * u;
    // A dd near zero would give k = 0 and read before the table; the clamp moves it to the first
    // quantile.
    const int k = std::clamp(static_cast<int>(100.0 * std::abs(dd)), 1, 100);
    v[d] = scale * kThermalQuantiles[k - 1] * (dd < 0.0 ? -1.0 : 1.0);
  }
}

// Acceptance of a candidate point for command sub-domain k.
struct Acceptance {
  const SubDomainSetupTables& t;
  const double* box;
  const std::vector<GeometryParams>& params;
  const std::vector<int>& types;

  // Zero-based number of the grid cell that holds p, with x running fastest, then y, then z. The
  // products are formed in 64 bits because the cell count of a fine grid can exceed 32 bits.
  std::int64_t cell(const double* p) const {
    std::int64_t index[3];
    for (int d = 0; d < 3; ++d) {
      const double q = (p[d] - box[d]) / (box[d + 3] - box[d]) * t.cells[d];
      index[d] = bucket_cell_index(q, t.cells[d]) - 1;
    }
    return index[0] + t.cells[0] * (index[1] + std::int64_t{t.cells[1]} * index[2]);
  }
  // Goes from the cheap tests to the costly ones: domain box, occupancy of the grid cell, then the
  // exact geometry test. It holds no state of its own, so the same object serves the packings of
  // all command sub-domains.
  bool operator()(const double* p, int k) const {
    // Must come before cell(), whose index is meant for points inside the box. Written as a
    // negated condition so that a NaN coordinate is rejected too.
    for (int d = 0; d < 3; ++d)
      if (!(p[d] >= box[d] && p[d] <= box[d + 3])) return false;
    const std::int64_t c = cell(p);
    const std::int64_t cells = t.cell_count();
    // The occupancy table holds one block of cell_count() entries per sub-domain. A zero entry
    // settles the answer for the whole cell without a geometry test, here as a rejection and in
    // the loop below as "sub-domain j is not here".
    if (t.occupancy[static_cast<std::size_t>(k * cells + c)] == 0) return false;
    if (!point_in_geometry(p, params[k], types[k], 0.0)) return false;
    // Where regions overlap, the later sub-domain in the table wins: a point inside both
    // sub-domain 0 and sub-domain 1 is refused for 0 and left to 1. Reordering the table therefore
    // changes which material fills an overlap.
    for (int j = k + 1; j < t.count; ++j) {
      if (t.occupancy[static_cast<std::size_t>(j * cells + c)] == 0) continue;
      if (point_in_geometry(p, params[j], types[j], 0.0)) return false;
    }
    return true;
  }
};

// Address of component j of entry i in a pool array with c components per entry, both counted from
// 1. Entry 3, component 2 of a 4-component array lies at offset 2 * 4 + 1 = 9.
float* s_at(std::int64_t array, std::int64_t i, int c, int j) { return pool_s + array + (i - 1) * c + (j - 1); }

// Values of an accepted slot.
void fill_slot(const Placement& pl, std::int32_t slot, const double* p, double radius, double tile,
               bool clamp) {
  const SubDomainMaterial& m = *pl.mat;
  for (int d = 0; d < 3; ++d) {
    *s_at(ip_pdomain_coord, slot, 4, d + 1) = static_cast<float>(p[d]);
    *s_at(ip_pdomain_ini_coord, slot, 3, d + 1) = static_cast<float>(p[d]);
  }
  // The mass is kept twice, here and as the fourth component of the velocity, just as the radius
  // is kept in its own array and as the fourth component of the coordinates. Code that changes one
  // has to change the other.
  pool_s[ip_pdomain_mass + slot - 1] = static_cast<float>(pl.mass);
  *s_at(ip_pdomain_velo, slot, 4, 4) = static_cast<float>(pl.mass);
  // Takes back the mark that clear_placement set, which puts the slot in play.
  pool_i[ip_pdomain_leak + slot - 1] = 0;
  // Holds the user's sub-domain ID only for now; setup_particle_domains replaces it with a running
  // number once all slots are placed.
  pool_i[ip_pdomain_type + slot - 1] = pl.sub_id;
  double r = radius;
  double v[3] = {0.0, 0.0, 0.0};
  float* edet = s_at(ip_pdomain_edet, slot, 5, 1);
  // Number of the slot within the block of its kind, counted from 1. The soil constants are stored
  // per soil particle and not per particle of the whole domain, so they need this number instead
  // of the global slot.
  const std::int32_t local = pl.first_local + (slot - pl.first);
  switch (pl.kind) {
    case 1: {
      random_thermal_velocity(pl.molar_mass, pl.gas_constant, m.temperature, v);
      const double v2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
      // The internal energy is xi times the particle's own kinetic energy, so a fast particle also
      // starts with more internal energy. The sum of both is what the set-up adds to the initial
      // energy.
      pool_s[ip_pdomain_eint + slot - 1] = static_cast<float>(pl.mass / 2.0 * m.xi * v2);
      pool_s[ip_pdomain_xi + slot - 1] = static_cast<float>(m.xi);
      for (int j = 0; j < 4; ++j) edet[j] = 0.0f;
      pool_i[ip_pdomain_active + slot - 1] = 1;
      break;
    }
    // An explosive particle starts at rest: its thermal velocity and internal energy are parked in
    // edet, and velocity and internal energy proper stay zero until it detonates. The active flag
    // is not written here; the detonation pass at the end of setup_particle_domains sets it for
    // particles that have already gone off.
    case 2: {
      double vd[3];
      random_thermal_velocity(pl.molar_mass, pl.gas_constant, m.temperature, vd);
      const double v2 = vd[0] * vd[0] + vd[1] * vd[1] + vd[2] * vd[2];
      // The given radius already contains the factor a, so dividing by it and multiplying by a0
      // leaves a0 times tile edge times library radius. This is the radius the particle starts
      // with; the given one is kept in cinit[4] and takes over after burning.
      r = radius * pl.burnt_radius_factor / pl.radius_factor;  // a0 L r_lib
      pool_s[ip_pdomain_xi + slot - 1] = static_cast<float>(m.xi);
      for (int d = 0; d < 3; ++d) edet[d] = static_cast<float>(vd[d]);
      edet[3] = static_cast<float>(pl.mass / 2.0 * m.xi * v2);
      pool_s[ip_pdomain_eint + slot - 1] = 0.0f;
      float* cinit = s_at(ip_pdomain_cinit, slot, 5, 1);
      cinit[0] = static_cast<float>(m.ignition);
      cinit[1] = static_cast<float>(m.burn_curve);
      // The unburnt share, which starts at 1 and is set to 0 on detonation.
      cinit[2] = 1.0f;
      cinit[3] = static_cast<float>(r);
      cinit[4] = static_cast<float>(radius);
      pool_s[ip_pdomain_vdet + slot - 1] = static_cast<float>(m.detonation_velocity);
      break;
    }
    case 3: {
      pool_s[ip_pdomain_eint + slot - 1] = 0.0f;
      pool_s[ip_pdomain_xi + slot - 1] = 0.0f;
      for (int j = 0; j < 4; ++j) edet[j] = 0.0f;
      // The soil constants lie in four consecutive blocks of n3 values: contact stiffness,
      // friction, damping and shear cap. The stride is the number of soil particles in the whole
      // domain, not in this sub-domain.
      const std::int64_t n3 = particle_run_state.kind_counts[2];
      // Stiffness per length times the tile edge gives the spring constant of a contact, and the
      // damping below is 2 * ratio * sqrt(mass * spring constant). With mass 1, spring constant 4
      // and ratio 0.1 the stored damping is 0.4. Since the tile edge changes from pass to pass,
      // these values are rewritten each time the slot is filled.
      pool_s[ip_pdomain_cmat_soil + local - 1] = static_cast<float>(tile * m.stiffness);
      pool_s[ip_pdomain_cmat_soil + n3 + local - 1] = static_cast<float>(m.friction);
      pool_s[ip_pdomain_cmat_soil + 2 * n3 + local - 1] =
          static_cast<float>(2.0 * m.damping * std::sqrt(pl.mass * tile * m.stiffness));
      pool_s[ip_pdomain_cmat_soil + 3 * n3 + local - 1] = static_cast<float>(m.shear_cap);
      pool_i[ip_pdomain_active + slot - 1] = 1;
      break;
    }
    default: {
      pool_i[ip_pdomain_active + slot - 1] = 1;
      pool_i[ip_pdomain_clamp + slot - 1] = clamp ? 1 : 0;
      break;
    }
  }
  // Still zero for explosive, soil and SPH-coupled particles; only gas leaves the switch with a
  // velocity.
  for (int d = 0; d < 3; ++d) *s_at(ip_pdomain_velo, slot, 4, d + 1) = static_cast<float>(v[d]);
  pool_s[ip_pdomain_rad + slot - 1] = static_cast<float>(r);
  *s_at(ip_pdomain_coord, slot, 4, 4) = static_cast<float>(r);
}

// Bounding box of a sub-domain's region, clipped to the domain box.
void region_box(const GeometryParams& params, int type, const double* box, double* lo, double* hi) {
  // Starts from the domain box, which is the result when no geometry is given (type 0).
  float glo[3] = {static_cast<float>(box[0]), static_cast<float>(box[1]), static_cast<float>(box[2])};
  float ghi[3] = {static_cast<float>(box[3]), static_cast<float>(box[4]), static_cast<float>(box[5])};
  if (type != 0) geometry_bounding_box(params, type, glo, ghi);
  for (int d = 0; d < 3; ++d) {
    // The geometry box is in single precision and may round to just outside the domain, so it is
    // clipped again in double precision.
    lo[d] = std::max(double{glo[d]}, box[d]);
    hi[d] = std::min(double{ghi[d]}, box[d + 3]);
    // A region that misses the domain, or a NaN, collapses to zero extent instead of a negative
    // one. The packings then still make one layer in that direction.
    if (!(hi[d] >= lo[d])) hi[d] = lo[d];
  }
}

// Largest number of candidate points of one pass. A sub-domain whose
// geometry box is that much larger than its share of the volume cannot be
// filled: its command ends the run with an input error.
constexpr double kMaxCandidates = 4.0e9;
constexpr std::string_view kTooManyCandidates =
    "The sub-domain needs more than 4*10^9 candidate positions for its particles: its geometry box is too large "
    "for its volume";
// The sphere packing tiles the geometry box with cubes that hold 10^4
// candidate spheres each, sized by the sub-domain's volume per particle: a
// box much thinner than such a cube in one or two directions wastes nearly
// every candidate, and up to 20 passes of them did not end. A pass may try
// at most 10^6 candidates plus 1000 per particle.
constexpr double kCandidateAllowance = 1.0e6, kCandidatesPerParticle = 1000.0;
constexpr std::string_view kTooElongated =
    "The sub-domain's geometry box is too thin or too elongated for its particle count: its packing needs more "
    "than 1000 candidate positions per particle (raise the particle count or make the box less elongated)";

// The material of sub-domain k of the table: the gas, explosive or soil of
// its library entry (or the values its command gives), or the material of
// its SPH-coupled particles, checked.
SubDomainMaterial subdomain_material(const SubDomainSetupTables& t, int k, int command, int record, const Units& u) {
  // The code joins kind and library number: 2003 means kind 2, entry 3. For kind 4 the second part
  // is the internal material number. Library numbers count from 1, hence the index - 1 in the
  // table lookups below.
  const int kind = t.code[k] / 1000;
  const int index = t.code[k] % 1000;
  SubDomainMaterial m;
  m.kind = kind;
  if (kind == 1) {
    const double* g = kGasData[index - 1];
    m.gamma = g[0], m.temperature = g[1], m.covolume = g[3];
    m.density = g[2] * u.density();
    // Ideal-gas energy per volume, density * R * T / ((gamma - 1) * M), worked out in SI and then
    // converted. The molar mass of air serves for every gas of the library, in step with the
    // thermal velocities.
    m.energy = g[2] * kGasConstant * g[1] / ((g[0] - 1.0) * kAirMolarMass) * u.energy_density();
  } else if (kind == 2) {
    if (index == kUserExplosive) {
      // Values from the command are taken as model units, while library values are SI and go
      // through the Units factors.
      m.gamma = t.real(k, 9), m.energy = t.real(k, 8), m.density = t.real(k, 7), m.covolume = t.real(k, 10);
      m.detonation_velocity = t.real(k, 11);
      // A gamma of 1 would divide by zero in xi at the end of the function, and a smaller one
      // would give a negative temperature.
      if (m.gamma <= 1.0) input_error(command, record, 4, 3, kMessageHighExplosiveGammaMustBeLarger, 1);
      if (m.covolume >= 0.74) input_error(command, record, 4, 4, kMessageHighExplosiveCoVolumeMustBe, 1);
      if (!(m.density > 0.0)) input_error(command, record, 4, 1, kMessageInvalidValue, 1);
      if (!(m.energy > 0.0)) input_error(command, record, 4, 2, kMessageInvalidValue, 1);
      if (!(m.covolume > 0.0)) input_error(command, record, 4, 4, kMessageInvalidValue, 1);
      // A negative entry is minus the user ID of a curve. It is replaced by minus the internal
      // index and keeps its sign, because the report tells a curve from a constant velocity by
      // that sign. An entry of -12 whose curve has internal index 3 becomes -3.
      if (m.detonation_velocity < 0.0) {
        const int id = static_cast<int>(std::lround(-m.detonation_velocity));
        const int curve = curve_u2i(id, 0);
        if (curve == 0) input_error_value(command, record, 4, 5, kMessageInvalidCurveId, 1, id);
        m.detonation_velocity = -curve;
      } else if (m.detonation_velocity == 0.0) {
        input_error(command, record, 4, 5, kMessageInvalidValue, 1);
      }
    } else {
      const double* e = kExplosiveData[index - 1];
      m.gamma = e[0], m.energy = e[1] * u.energy_density(), m.density = e[2] * u.density(), m.covolume = e[3];
      m.detonation_velocity = e[5] * u.velocity();
      if (m.gamma <= 1.0) input_error(command, record, 4, 3, kMessageHighExplosiveGammaMustBeLarger, 1);
    }
    // The gas relation solved for temperature: T = e * M * (gamma - 1) / (density * R). Energy and
    // density go back to SI first because the two constants are SI values, and dividing by the
    // factors works for library and command values alike.
    const double e_si = m.energy / u.energy_density();
    const double rho_si = m.density / u.density();
    m.temperature = e_si * kAirMolarMass * (m.gamma - 1.0) / (rho_si * kGasConstant);
    m.ignition = t.real(k, 1);
    // Zero means that no burn curve is given and leaves burn_curve at 0; a nonzero ID has to
    // exist.
    const int burn = nint(t.real(k, 2));
    if (burn != 0) {
      m.burn_curve = curve_u2i(burn, 0);
      if (m.burn_curve == 0) input_error(command, record, 3, 4, kMessageInvalidCurveId, 1);
    }
  } else if (kind == 3) {
    const bool user = index == kUserSoil;
    const double* so = kSoilData[index - 1];
    // Only density and stiffness carry units and are converted; the remaining four library values
    // are plain ratios.
    m.density = user ? t.real(k, 7) : so[0] * u.density();
    m.stiffness = user ? t.real(k, 8) : so[1] * u.energy_density();
    m.friction = user ? t.real(k, 9) : so[2];
    m.damping = user ? t.real(k, 10) : so[3];
    m.fill = user ? t.real(k, 11) : so[4];
    m.shear_cap = user ? t.real(k, 12) : so[5];
    // The defaults are filled in before the checks, so a fill of 0 on the command becomes 0.6 and
    // passes, while a negative one is still refused. The shear cap default applies to library
    // soils as well.
    if (user && m.fill == 0.0) m.fill = 0.6;
    if (m.shear_cap == 0.0) m.shear_cap = 1.0;
    if (user) {
      if (m.fill >= 0.74) input_error(command, record, 4, 5, kMessageHighExplosiveCoVolumeMustBe, 1);
      if (!(m.density > 0.0)) input_error(command, record, 4, 1, kMessageInvalidValue, 1);
      if (!(m.stiffness > 0.0)) input_error(command, record, 4, 2, kMessageInvalidValue, 1);
      if (m.friction < 0.0) input_error(command, record, 4, 3, kMessageInvalidValue, 1);
      if (m.damping < 0.0) input_error(command, record, 4, 4, kMessageInvalidValue, 1);
      if (!(m.fill > 0.0)) input_error(command, record, 4, 5, kMessageInvalidValue, 1);
      if (m.shear_cap < 0.0) input_error(command, record, 4, 6, kMessageInvalidValue, 1);
    }
  } else {
    m.material = index;
    m.density = material_parameter(index, 1);
    m.shear = material_parameter(index, 43);
    // The material type decides which parameter holds the bulk modulus. A type without one here
    // gets 0, which makes place_lattice store a smoothing length of 0 and take the wave speed from
    // the shear modulus alone.
    const int stored = pool_i[ip_mat_type + index - 1];
    // The concrete's derived constants (the compacted branch of a pressure
    // curve) as the elements' set-up gives them: a material that only
    // particles use meets no element set-up. Giving them twice changes
    // nothing.
    if (stored == 21) init_mat_hjc_concrete(pool_r + ip_mat_parm + std::int64_t{index - 1} * 100);
    // The JH ceramic's bulk modulus (its K1) gives it a smoothing length too.
    m.bulk = (stored == 3 || stored == 8 || stored == 20) ? material_parameter(index, 44) : stored == 21 ? material_parameter(index, 22) : 0.0;
    if (!(m.density > 0.0)) input_error(command, record, 3, 1, kMessageInvalidValue, 1);
  }
  // Ratio of internal to translational kinetic energy of a particle. A gamma of 1.4 gives 0.2667 /
  // 0.4 = 0.667, and 5/3 gives 0, a gas with translation only.
  if (kind <= 2) m.xi = (5.0 / 3.0 - m.gamma) / (m.gamma - 1.0);
  return m;
}

// What a packing pass leaves for the report and the time-step candidates.
struct PackResult {
  // Counts every accepted candidate, also those beyond the particle count, so it can exceed the
  // number of slots filled.
  std::int64_t accepted = 0;
  double largest_radius = 0.0;
  double tile = 0.0;  // edge of a packing tile (spheres)
  double smoothing = 0.0, wave_speed = 0.0;  // SPH-coupled particles
};

// Marks the slots of a placement free (left out of play, unclamped)
// before a packing pass fills them.
void clear_placement(const Placement& pl) {
  // Repeated at the start of each pass because a pass can accept fewer candidates than the one
  // before; without it the surplus slots would keep the previous pass's particles in play.
  for (std::int32_t i = pl.first; i < pl.first + pl.n; ++i) {
    pool_i[ip_pdomain_leak + i - 1] = 1;
    pool_i[ip_pdomain_clamp + i - 1] = 0;
  }
}

// Sphere packing of a gas, explosive or soil sub-domain: tiles of the
// packing library over the region box, scaled pass by pass until the
// accepted candidates match the particle count (at most 20 passes).
void pack_spheres(Placement& pl, const Acceptance& accept, int k, const double* lo, const double* hi,
                  double volume, double vp, int command, int record, PackResult& out) {
  const SubDomainMaterial& m = *pl.mat;
  const int kind = pl.kind;
  const std::int32_t n = pl.n;
  std::int64_t& accepted = out.accepted;
  double& largest_radius = out.largest_radius;
  double& tile = out.tile;
  // Tile edge at which the sub-domain's volume holds one tile per 10^4 particles. With 50000
  // particles in a volume of 5 there are five tiles of volume 1, so l0 is 1.
  const double l0 = std::cbrt(volume / static_cast<float>(n / 10000.0));
  // Chosen so that factor^3 * vp equals the wanted fill fraction, the soil's fill or the
  // co-volume. With vp = 0.5 and a fraction of 0.0625 the factor is the cube root of 0.125, or
  // 0.5. The next line does the same for a fixed fraction of 0.45.
  pl.radius_factor = std::cbrt((kind == 3 ? m.fill : m.covolume) / vp);
  pl.burnt_radius_factor = std::cbrt(double{0.45f} / vp);
  // The search for the tile scale stays between lower and upper, which close in as passes turn out
  // too full or too sparse.
  double scale = 1.0, lower = 0.1, upper = 10.0;
  float q = 0.0f;
  bool overflow = false;
  int passes = 0;
  do {
    clear_placement(pl);
    tile = l0 * scale;
    std::int64_t tiles[3];
    double candidates = kPackingSpheres;
    for (int d = 0; d < 3; ++d) {
      const double c = (hi[d] - lo[d]) / tile;
      // Rounding down and adding one covers the whole box: an extent of 2.5 tiles takes 3, and a
      // zero extent still takes 1. A ratio that is not finite or too large is replaced before the
      // conversion, since converting it to an integer is undefined; the candidate limits then stop
      // the run.
      tiles[d] = std::isfinite(c) && c < 1.0e6 ? static_cast<std::int64_t>(c) + 1 : 1000000;
      candidates *= static_cast<double>(tiles[d]);
    }
    accepted = 0;
    overflow = false;
    largest_radius = 0.0;
    // Both limits are tested before the loops start, as the loops themselves would be what takes
    // too long. For 1000 particles the second limit is 10^6 + 10^6 = 2 * 10^6 candidates, or 200
    // tiles.
    if (!(candidates <= kMaxCandidates)) particle_input_error_text(command, record, kTooManyCandidates);
    if (!(candidates <= kCandidateAllowance + kCandidatesPerParticle * static_cast<double>(n)))
      particle_input_error_text(command, record, kTooElongated);
    // Slots are handed out in loop order, with x outermost. Once the slots run out, the candidates
    // left over lie towards the high x end, which would stay empty; this is why an overflow calls
    // for another pass with larger tiles.
    for (std::int64_t ix = 0; ix < tiles[0]; ++ix)
      for (std::int64_t iy = 0; iy < tiles[1]; ++iy)
        for (std::int64_t iz = 0; iz < tiles[2]; ++iz) {
          const double o[3] = {lo[0] + ix * tile, lo[1] + iy * tile, lo[2] + iz * tile};
          for (const PackingSphere& sphere : kPackingLibrary) {
            const double p[3] = {o[0] + tile * sphere.x, o[1] + tile * sphere.y, o[2] + tile * sphere.z};
            if (!accept(p, k)) continue;
            // Candidates beyond the last slot are still counted, because the ratio q below needs
            // the full number to correct the scale.
            if (accepted < n) {
              const double r = pl.radius_factor * tile * sphere.r;
              fill_slot(pl, pl.first + static_cast<std::int32_t>(accepted), p, r, tile, false);
              // Reads the radius back from the slot just filled, since fill_slot stores a
              // different one for explosives than the r passed in.
              largest_radius = std::max(largest_radius, double{pool_s[ip_pdomain_rad + pl.first + accepted - 1]});
            } else {
              overflow = true;
            }
            ++accepted;
          }
        }
    q = static_cast<float>(accepted) / static_cast<float>(n);
    // Larger tiles give fewer particles, so a sparse pass makes its scale the upper bound and a
    // too full pass the lower bound.
    if (q < 1.0f) upper = std::min(upper, scale);
    if (q > 1.0f) lower = std::max(lower, scale);
    // The count falls with the cube of the scale, so the cube root of q aims straight at the
    // wanted count: 800 accepted of 1000 gives q = 0.8 and a scale 0.928 times as large. A step
    // that leaves the bracket is replaced by its midpoint. The tile edge reported to the caller
    // remains that of the pass just made.
    double next = scale * std::cbrt(static_cast<double>(q));
    if (next < lower || next > upper) next = 0.5 * (lower + upper);
    scale = next;
    ++passes;
  } while ((q < 0.999f || overflow) && passes < 20);
}

// SPH-coupled particles on a regular lattice over the region box, its
// spacing adjusted pass by pass until the accepted points match the
// particle count.
void place_lattice(Placement& pl, const Acceptance& accept, int k, const double* lo, const double* hi,
                   double volume, int command, int record, PackResult& out) {
  ParticleRunState& s = particle_run_state;
  const SubDomainMaterial& m = *pl.mat;
  const std::int32_t n = pl.n;
  std::int64_t& accepted = out.accepted;
  double& largest_radius = out.largest_radius;
  double& smoothing = out.smoothing;
  double& wave_speed = out.wave_speed;
  // SPH-coupled particles on a regular lattice; the lattice layers on
  // the domain faces that are walls (flag 2) are clamped.
  bool wall_lo[3], wall_hi[3];
  // The wall flags are read from the command's record because the flags in the domain table have
  // been cut down to at most 1 by now, so the value 2 can no longer be told apart there.
  for (int d = 0; d < 3; ++d) {
    wall_lo[d] = setup_records::first_int(kCodeParticleDomainCommand, 3 + d) == 2;
    wall_hi[d] = setup_records::first_int(kCodeParticleDomainCommand, 6 + d) == 2;
  }
  const std::int64_t n4 = particle_run_state.kind_counts[3];
  // alpha scales the volume per particle, not a length as the scale of pack_spheres does; the
  // lattice spacing goes with its cube root.
  double alpha = 1.0, lower = 0.1, upper = 10.0;
  std::vector<float> history;
  int passes = 0;
  bool overflow = false;
  float q = 0.0f;
  const double ext[3] = {hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]};
  while (true) {
    clear_placement(pl);
    // Target spacing: a volume of 8 with 1000 particles and alpha = 1 gives 0.2.
    const double h = std::cbrt(alpha * volume / n);
    std::int64_t counts[3];
    double spacing = 1e300;
    double cells = 1.0;
    for (int d = 0; d < 3; ++d) {
      // Rounding up the layer count makes the true spacing at most h: an extent of 1 with h = 0.3
      // takes 4 layers, 0.25 apart. The smallest spacing of the three directions sets radius and
      // smoothing length.
      const double c = ext[d] / h;
      counts[d] = std::isfinite(c) && c < 1.0e6 ? static_cast<std::int64_t>(c) + 1 : 1000000;
      cells *= static_cast<double>(counts[d]);
      spacing = std::min(spacing, ext[d] / counts[d]);
    }
    // A region that is flat in one direction has spacing 0 there, which would give particles of
    // radius zero.
    if (!(spacing > 0.0)) spacing = h;
    const double r = static_cast<float>(1.4 * spacing);
    smoothing = m.bulk != 0.0 ? 2.5 * spacing : 0.0;
    // Kept in the shared run state and overwritten by each pass of each SPH-coupled sub-domain.
    s.smoothing_ratio = m.bulk != 0.0 ? 2.5 : 0.0;
    // Speed of a longitudinal elastic wave, sqrt((K + 4/3 G) / density). It is stored per particle
    // and also limits the time step.
    wave_speed = std::sqrt((4.0 / 3.0 * m.shear + m.bulk) / m.density);
    accepted = 0;
    overflow = false;
    largest_radius = r;
    if (!(cells <= kMaxCandidates)) particle_input_error_text(command, record, kTooManyCandidates);
    for (std::int64_t ix = 1; ix <= counts[0]; ++ix)
      for (std::int64_t iy = 1; iy <= counts[1]; ++iy)
        for (std::int64_t iz = 1; iz <= counts[2]; ++iz) {
          // Layers count from 1 and points sit at the middle of their cells: with 4 layers they
          // lie at 0.125, 0.375, 0.625 and 0.875 of the extent. No point falls on the region's
          // faces.
          const std::int64_t ii[3] = {ix, iy, iz};
          double p[3];
          for (int d = 0; d < 3; ++d)
            p[d] = lo[d] + static_cast<float>((ii[d] - 0.5) / counts[d]) * ext[d];
          if (!accept(p, k)) continue;
          if (accepted < n) {
            bool clamp = false;
            for (int d = 0; d < 3; ++d)
              clamp = clamp || (ii[d] == 1 && wall_lo[d]) || (ii[d] == counts[d] && wall_hi[d]);
            const std::int32_t slot = pl.first + static_cast<std::int32_t>(accepted);
            fill_slot(pl, slot, p, r, 0.0, clamp);
            const std::int32_t local = pl.first_local + static_cast<std::int32_t>(accepted);
            // Two consecutive blocks of n4 values, wave speed first and smoothing length second,
            // addressed by the particle's number within the SPH-coupled kind.
            pool_s[ip_pdomain_cmat_sph + local - 1] = static_cast<float>(wave_speed);
            pool_s[ip_pdomain_cmat_sph + n4 + local - 1] = static_cast<float>(smoothing);
          } else {
            overflow = true;
          }
          ++accepted;
        }
    q = static_cast<float>(accepted) / static_cast<float>(n);
    if (q < 1.0f) upper = std::min(upper, alpha);
    if (q > 1.0f) {
      // A too full pass is pushed one percent further, so that a small excess still changes alpha:
      // q = 1.02 is treated as 1.0302. The history holds the raised value.
      q = 1.01f * q;
      lower = std::max(lower, alpha);
    }
    // The count goes with 1 / alpha, so the cube root takes only part of the full correction: q =
    // 0.5 multiplies alpha by 0.794. Layer counts change in whole steps, and the bracket catches a
    // step that goes too far.
    double next = alpha * std::cbrt(static_cast<double>(q));
    if (next < lower || next > upper) next = 0.5 * (lower + upper);
    // After 50 passes a search that still overflows may be standing still; the small growth keeps
    // alpha moving towards a wider lattice.
    if (passes > 50 && overflow) next *= 1.001;
    alpha = next;
    ++passes;
    history.push_back(q);
    // The rules for stopping loosen as the passes add up. During the first six only a match ends
    // the search: at least 99.9 percent filled and no overflow.
    if (passes <= 6) {
      if (!(q < 0.999f || overflow)) break;
      continue;
    }
    // A sparse pass with the same q as two passes before means that the search is swinging between
    // two lattices, so it settles for the sparse one, which at least has no surplus points.
    if (q < 1.0f && history.size() >= 3 && q == history[history.size() - 3]) break;
    if (passes < 20) {
      if (!(q < 0.999f || overflow)) break;
      continue;
    }
    // From the 20th pass on a shortfall is accepted, while an overflow keeps the search going up
    // to the 100th pass.
    if (passes < 100 && overflow) continue;
    break;
  }
}

// The report block of a sub-domain after its placement.
void report_subdomain(const SubDomainMaterial& m, int index, double volume, std::int32_t n, double mass,
                      double largest_radius, double smoothing) {
  const int kind = m.kind;
  if (kind <= 2) {
    label_text("Material type", kind == 1 ? kGasNames[index - 1] : kExplosiveNames[index - 1]);
    label_real("Density", m.density);
    label_real(energy_density_label().c_str(), m.energy);
    label_real("gamma", m.gamma);
    label_real("Co-volume", m.covolume);
    if (kind == 2) {
      // A negative velocity holds minus the internal curve index, so the number printed is that
      // index and not the user's curve ID.
      if (m.detonation_velocity < 0.0)
        label_int("Detonation velocity curve", static_cast<std::int32_t>(-m.detonation_velocity));
      else
        label_real("Detonation velocity", m.detonation_velocity);
    }
  } else if (kind == 3) {
    label_text("Material type", kSoilNames[index - 1]);
    label_real("Density", m.density);
    label_real("Grain contact stiffness", m.stiffness);
    label_real("Grain contact friction", m.friction);
    label_real("Grain contact damping", m.damping);
    label_real("Fill fraction", m.fill);
    label_real("Shear cap", m.shear_cap);
  } else {
    label_int("Material ID", mat_i2u(index));
  }
  label_real("Volume", volume);
  // Mass and energy are density times volume, the amounts asked for. They do not drop when the
  // packing has left some slots empty.
  label_real("Mass", m.density * volume);
  label_real("Internal energy", kind <= 2 ? m.energy * volume : 0.0);
  label_int("Number of particles", n);
  label_real("Particle mass", mass);
  if (kind == 4)
    label_real("Smoothing length", smoothing);
  else
    label_real("Particle radius", largest_radius);
  echo_blank_line();
}

}  // namespace

// Runs in a fixed order: domain report and flags, table positions, placement of each sub-domain,
// part reserves, running numbers, detonation, time step. Each stage reads what the earlier ones
// left in the pool arrays. The particle counts per kind in the domain table must already be set,
// as the slot blocks and array strides rest on them.
void setup_particle_domains(const SubDomainSetupTables& t) {
  ParticleRunState& s = particle_run_state;
  s.initial_energy = 0.0;
  s.initial_energy_companion = 0.0;
  reset_random_draws();

  const std::int32_t n_kind[4] = {domain_int(1), domain_int(2), domain_int(3), domain_int(4)};
  const std::int32_t n_total = n_kind[0] + n_kind[1] + n_kind[2] + n_kind[3];
  int flags[6];
  for (int j = 0; j < 6; ++j) flags[j] = domain_int(20 + j);
  double box[6];
  for (int j = 0; j < 6; ++j) box[j] = domain_real(1 + j);

  // Box faces on a symmetry plane are walls.
  if (ip_symm_plane_dir != 0 && integration_state.symmetry_tolerance >= 0.0) {
    for (int k = 0; k < 3; ++k) {
      // A face becomes a wall when it lies within the tolerance of a plane whose normal is exactly
      // +1 along that axis; other normals leave the flags alone.
      if (integration_state.plane_defined[k] == 0) continue;
      const double* normal = pool_r + ip_symm_plane_dir + 3 * k;
      const double* point = pool_r + ip_symm_plane_coord + 3 * k;
      for (int d = 0; d < 3; ++d) {
        if (normal[d] != 1.0) continue;
        if (std::abs(box[d] - point[d]) <= integration_state.symmetry_tolerance) flags[d] = 1;
        if (std::abs(box[d + 3] - point[d]) <= integration_state.symmetry_tolerance) flags[d + 3] = 1;
      }
    }
  }
  // The table gets 0 or 1 only, while the local flags keep a 2 for the report below. The clamping
  // of SPH-coupled particles reads the 2 from the command record instead.
  for (int j = 0; j < 6; ++j) domain_int(20 + j) = std::min(flags[j], 1);

  if (model_unit_system == 0) input_error(kCodeParticleDomainCommand, 1, 0, 0, kMessageInvalidUnitSystem, 1);
  const double* f = unit_system_table.model_unit_factors;
  const Units u{f[1], f[2], f[3]};
  // Gas constant and molar mass in model units; temperatures need no factor. Their ratio times T
  // is a squared velocity in model units.
  const double gas_constant = kGasConstant * u.energy();
  const double molar_mass = kAirMolarMass * u.mass;

  // "[ PARTICLE DOMAIN ]"
  echo_int(report_label("[ PARTICLE DOMAIN ]").substr(2), 0, kLabelWidth, 0);
  echo_blank_line();
  {
    const int entity_type = setup_records::first_int(kCodeParticleDomainCommand, 1);
    const int entity_id = setup_records::first_int(kCodeParticleDomainCommand, 2);
    char name[21] = {};
    entity_type_name(entity_type, name);
    std::string type_text(name, 20);
    if (entity_type == 0 && entity_id == 0) type_text = "0";
    label_text("Entity type", type_text);
    label_int("Entity ID", entity_id == -100 ? 0 : entity_id);
    label_int("Total number of particles", n_total);
    label_real("Friction coefficient", domain_real(18));
    label_real("Penalty stiffness", std::abs(domain_real(19)));
    label_real("Temporal impulse smoothing", domain_real(27));
    label_text("Spatial impulse smoothing", domain_real(28) >= 1.0f ? "yes" : "no");
    const char* corners[6] = {"x0", "y0", "z0", "x1", "y1", "z1"};
    for (int j = 0; j < 6; ++j) label_real(corners[j], box[j]);
    const char* faces[6] = {"bcx0", "bcy0", "bcz0", "bcx1", "bcy1", "bcz1"};
    for (int j = 0; j < 6; ++j) label_int(faces[j], flags[j]);
    echo_blank_line();
  }

  // No binary include hands over particles (see the counting pass).
  domain_real(45) = domain_real(46) = 1.0e20f;
  // Neutral values for the minimum at the end, so they never set the step.
  const double include_steps[2] = {1.0e20, 1.0e20};

  const double vp = packing_library_volume();
  std::vector<GeometryParams> params(t.count);
  std::vector<int> types(t.count, 0);
  for (int k = 0; k < t.count; ++k)
    if (t.geometry[k] != 0) types[k] = get_geometry(t.geometry[k], 0, params[k]);
  const Acceptance accept{t, box, params, types};

  // Table positions: records grouped by kind, in sub-domain order.
  // The reserve records of parts follow the command records of their kind.
  int per_kind[4] = {0, 0, 0, 0};
  // The records are ordered gas, explosive, explosive reserves, soil, soil reserves, SPH-coupled.
  // With 1 gas, 2 explosives, 1 explosive reserve and 1 soil, the gas takes 1, the explosives 2
  // and 3, the reserve 4 and the soil 5.
  for (int k = 0; k < t.count; ++k) ++per_kind[t.code[k] / 1000 - 1];
  const int reserves = static_cast<int>(t.reserves.size());
  int reserve_kind[4] = {0, 0, 0, 0};
  for (const PartReserve& r : t.reserves) ++reserve_kind[r.code / 1000 - 1];
  int next_record[4] = {1, 1 + per_kind[0], 1 + per_kind[0] + per_kind[1] + reserve_kind[1],
                        1 + per_kind[0] + per_kind[1] + reserve_kind[1] + per_kind[2] + reserve_kind[2]};
  // The soil branch subtracts the number of explosive reserves from j, so t.reserves has to list
  // the explosive reserves ahead of the soil ones.
  std::vector<int> reserve_position(static_cast<std::size_t>(reserves), 0);
  for (int j = 0; j < reserves; ++j)
    reserve_position[j] = t.reserves[j].code / 1000 == 2 ? 1 + per_kind[0] + per_kind[1] + j
                                                        : 1 + per_kind[0] + per_kind[1] + reserve_kind[1] + per_kind[2] +
                                                              (j - reserve_kind[1]);
  std::int32_t first_slot[4], next_slot[4];
  for (int d = 0; d < 4; ++d) first_slot[d] = next_slot[d] = first_particle_of_kind(d + 1);
  // The first gas slots wait for the powder-burn grains.
  first_slot[0] = next_slot[0] = first_slot[0] + powder_burn_gas_slots();

  echo_int(report_label("[ PARTICLE SUB-DOMAINS ]").substr(2), 0, kLabelWidth, 0);
  echo_blank_line();
  s.subdomain_records = t.count;
  const bool list_file = unit_is_open(kParticleSubDomainOutUnit);
  if (echo_enabled != 0 && list_file) write_title_table_heading(kParticleSubDomainOutUnit, true);
  // Filled with blanks so that a sub-domain skipped for having no particles still has a title of
  // full width for the list and the copy to the pool.
  std::vector<std::string> titles(static_cast<std::size_t>(std::max(t.count + reserves, 1)),
                                  std::string(kSubDomainTitle, ' '));

  // 1e20 stands for no limit; a kind without particles leaves its value untouched and drops out of
  // the minimum.
  double step_gas = 1e20, step_short = 1e20, step_long = 1e20, step_soil = 1e20, step_sph = 1e20;
  for (int k = 0; k < t.count; ++k) {
    const int kind = t.code[k] / 1000;
    const int index = t.code[k] % 1000;
    const int record = t.record[k];
    const int command = particle_kind_command(kind);
    // Taken before the skip of an empty sub-domain, so that its record stays reserved and later
    // ones keep the positions worked out above.
    const int position = next_record[kind - 1]++;
    if (t.n[k] == 0) continue;
    const double volume = t.volume[k];
    if (!(volume > 0.0)) input_error(command, record, 0, 0, kMessageAirDomainHasNoVolume, 1);

    const SubDomainMaterial m = subdomain_material(t, k, command, record, u);

    const std::int32_t n = t.n[k];
    // Based on the particle count asked for, not on the number that finds a place, because it is
    // needed before the packing runs.
    const double mass = m.density * volume / n;
    subdomain_field(position, 1) = t.id[k];
    subdomain_field(position, 2) = t.code[k];
    subdomain_field(position, 3) = n;
    std::string title;
    int title_flag = 0;
    copy_title(title_of(record), title, title_flag);
    title.resize(kSubDomainTitle, ' ');
    titles[position - 1] = title;

    echo_text(report_label("Sub-domain type"), particle_kind_name(kind), kLabelWidth);
    label_int("Sub-domain ID", t.id[k]);
    label_text("TITLE", title);
    label_int("Geometry ID", t.geometry[k]);

    Placement pl{};
    pl.kind = kind;
    pl.first = next_slot[kind - 1];
    // The first sub-domain of a kind starts at local number 1.
    pl.first_local = pl.first - first_slot[kind - 1] + 1;
    pl.n = n;
    pl.mass = mass;
    pl.molar_mass = molar_mass;
    pl.gas_constant = gas_constant;
    pl.mat = &m;
    pl.sub_id = t.id[k];
    // Moves on by the full count even if the packing fills less, which keeps the block of each
    // sub-domain fixed whatever the packing achieves.
    next_slot[kind - 1] += n;

    double lo[3], hi[3];
    region_box(params[k], types[k], box, lo, hi);
    PackResult packed;
    if (kind <= 3)
      pack_spheres(pl, accept, k, lo, hi, volume, vp, command, record, packed);
    else
      place_lattice(pl, accept, k, lo, hi, volume, command, record, packed);
    const std::int64_t accepted = packed.accepted;
    const double largest_radius = packed.largest_radius, tile = packed.tile;
    const double smoothing = packed.smoothing, wave_speed = packed.wave_speed;

    // Slots the last pass did not fill stay out of play.
    const std::int32_t filled = static_cast<std::int32_t>(std::min<std::int64_t>(accepted, n));
    // A death time of 0 means none is given and becomes one that is never reached.
    double deathtime = t.real(k, 6);
    if (deathtime == 0.0) deathtime = 1.0e20;
    double energy = 0.0;
    for (std::int32_t i = pl.first; i < pl.first + n; ++i) {
      pool_s[ip_pdomain_tdeath + i - 1] = static_cast<float>(deathtime);
      if (i >= pl.first + filled) {
        // An unused slot carries nothing (values of an earlier pass are
        // cleared) and counts as already out of the energy balance.
        pool_i[ip_pdomain_leak + i - 1] = 1;
        // Slots can hold values of an earlier, fuller pass, and clear_placement resets only the
        // leak and clamp marks, so mass, energy and velocities are cleared here.
        pool_s[ip_pdomain_mass + i - 1] = 0.0f;
        pool_s[ip_pdomain_eint + i - 1] = -1.0f;
        for (int j = 1; j <= 4; ++j) *s_at(ip_pdomain_velo, i, 4, j) = 0.0f;
        for (int j = 1; j <= 5; ++j) *s_at(ip_pdomain_edet, i, 5, j) = 0.0f;
        continue;
      }
      const float* v = s_at(ip_pdomain_velo, i, 4, 1);
      const double mi = pool_s[ip_pdomain_mass + i - 1];
      if (kind == 1) energy += pool_s[ip_pdomain_eint + i - 1] + mi / 2.0 * (double{v[0]} * v[0] + double{v[1]} * v[1] + double{v[2]} * v[2]);
      if (kind == 2) {
        // The energy of an explosive particle is still parked in edet at this point; its velocity
        // and internal energy proper would give zero.
        const float* e = s_at(ip_pdomain_edet, i, 5, 1);
        energy += e[3] + mi / 2.0 * (double{e[0]} * e[0] + double{e[1]} * e[1] + double{e[2]} * e[2]);
      }
    }
    s.initial_energy += energy;
    // Particles of a part region that ride with the part's elements.
    if (kind <= 3 && nint(t.real(k, 4)) == 1 && types[k] == GEOMETRY_PART)
      bind_particles_to_part_elements(pl.first, filled, nint(params[k].value[0]));
    // SPH-coupled particles of a part region move with the part's material.
    if (kind == 4 && types[k] == GEOMETRY_PART && filled > 0)
      sph_velocity_from_part(pl.first, pl.first + filled - 1, nint(params[k].value[0]));
    // Soil and SPH-coupled particles bring the kinetic energy of the
    // velocities just given (their internal energy is the work of their
    // forces from here on).
    if (kind >= 3) s.initial_energy += particle_kinetic_energy(pl.first - 1, std::int64_t{pl.first} - 1 + filled);

    report_subdomain(m, index, volume, n, mass, largest_radius, smoothing);

    // Time-step candidates.
    // A sub-domain that placed no particle gives no candidate.
    const double r1 = filled > 0 ? pool_s[ip_pdomain_rad + pl.first - 1] : 0.0;
    // Root mean square thermal speed sqrt(3 R T / M). It is zero for soil and SPH-coupled
    // particles, whose temperature stays at its default.
    const double vt = std::sqrt(3.0 * gas_constant * m.temperature / molar_mass);
    if (kind == 1 && vt > 0.0 && r1 > 0.0) step_gas = std::min(step_gas, r1 / vt);
    if (kind == 2 && vt > 0.0 && r1 > 0.0) {
      // Explosives give two candidates from the same radius and speed. The short one enters the
      // first limit at the end of the function and the long one the second.
      step_short = std::min(step_short, 0.08 * r1 / vt);
      step_long = std::min(step_long, 3.5 * r1 / vt);
    }
    // The step follows the period of the contact spring, with tile * stiffness as its constant,
    // and shrinks with damping. The last factor is 1 without damping, and a ratio of 0.75 gives
    // 1.25 - 0.75 = 0.5.
    if (kind == 3 && m.stiffness > 0.0 && filled > 0)
      step_soil = std::min(step_soil, 0.45 * std::sqrt(mass / (tile * m.stiffness)) *
                                          (std::sqrt(m.damping * m.damping + 1.0) - m.damping));
    if (kind == 4 && wave_speed > 0.0 && filled > 0) step_sph = std::min(step_sph, 0.5 * largest_radius / wave_speed);
  }

  // Has to follow the loop, which has moved next_slot past the slots of the command sub-domains,
  // and to precede the list below, which also writes the reserve records.
  place_part_reserves(t, box, next_slot, reserve_position.data(), titles, step_soil);

  // The sub-domain list of particle_sub_domain.out and the titles.
  for (int k = 1; k <= t.count + reserves; ++k) {
    pool_i[ip_pdomain_subid + k - 1] = subdomain_field(k, 1);
    if (list_file) write_title_table_line(kParticleSubDomainOutUnit, titles[k - 1], subdomain_field(k, 1), true);
    std::copy(titles[k - 1].begin(), titles[k - 1].end(), pool_c + ip_pdomain_title + std::int64_t{k - 1} * kSubDomainTitle);
  }
  if (list_file) write_sensor_line(kParticleSubDomainOutUnit, "#");

  // Running sub-domain numbers.
  if (n_total > 0) {
    // Replaces sub-domain IDs by 1, 2, 3 and so on in slot order. The old ID of the previous slot
    // is saved before it is overwritten, as the comparison needs it. A slot with ID 0 takes the
    // number before it: 7, 7, 3, 0, 5 becomes 1, 1, 2, 2, 3.
    std::int32_t c = 1;
    std::int32_t* type = pool_i + ip_pdomain_type;
    for (std::int32_t i = 2; i <= n_total; ++i) {
      const std::int32_t previous = type[i - 2];
      type[i - 2] = c;
      if (type[i - 1] != previous && type[i - 1] != 0) ++c;
    }
    type[n_total - 1] = c;
  }

  // Detonation times.
  const std::int32_t first_he = n_kind[0] + 1;
  const std::int32_t last_he = n_kind[0] + n_kind[1];
  // Set before setup_particle_detonation, so that a particle it gives no time keeps one far in the
  // future.
  for (std::int32_t i = first_he; i <= last_he; ++i) pool_s[ip_pdomain_tdet + i - 1] = 1.0e10f;
  s.detonation_end[0] = s.detonation_end[1] = 0.0;
  if (last_he >= first_he) setup_particle_detonation(first_he, last_he, s.detonation_end[0], s.detonation_end[1]);
  for (std::int32_t i = first_he; i <= last_he; ++i) {
    // A negative time means that the particle has already detonated at the start, so it gets its
    // burnt state here. Empty slots are passed over.
    if (!(pool_s[ip_pdomain_tdet + i - 1] < 0.0f) || pool_i[ip_pdomain_leak + i - 1] != 0) continue;
    float* v = s_at(ip_pdomain_velo, i, 4, 1);
    float* e = s_at(ip_pdomain_edet, i, 5, 1);
    const double m = pool_s[ip_pdomain_mass + i - 1];
    double before = 0.0, after = 0.0, det = 0.0;
    for (int d = 0; d < 3; ++d) {
      before += double{v[d]} * v[d];
      det += double{e[d]} * e[d];
      // The parked thermal velocity is added to the current one. Kinetic energy is not additive,
      // so the internal energy takes up the difference and the total stays the same. With m = 2, v
      // = (1,0,0), e = (2,0,0), e[3] = 6 and eint = 0, the total is 6 + 1 + 4 = 11; afterwards the
      // kinetic energy is 9 and eint 2.
      const double w = double{v[d]} + e[d];
      after += w * w;
      v[d] = static_cast<float>(w);
    }
    float& eint = pool_s[ip_pdomain_eint + i - 1];
    eint = static_cast<float>(eint + e[3] + m / 2.0 * (before + det) - m / 2.0 * after);
    // The parked values are now part of the particle; leaving them would let them be counted a
    // second time.
    for (int j = 0; j < 5; ++j) e[j] = 0.0f;
    pool_i[ip_pdomain_active + i - 1] = 1;
    *s_at(ip_pdomain_cinit, i, 5, 3) = 0.0f;  // nothing left unburnt
    // The radius kept at placement for the time after burning; both copies of the radius are
    // updated.
    const float burnt = *s_at(ip_pdomain_cinit, i, 5, 5);
    pool_s[ip_pdomain_rad + i - 1] = burnt;
    *s_at(ip_pdomain_coord, i, 4, 4) = burnt;
  }

  // Time-step limit and the particle bucket grid.
  for (int j = 0; j < 6; ++j) domain_real(7 + j) = static_cast<float>(box[j]);
  // The two limits differ only in the explosive candidate, step_short or step_long. The first is
  // also the run's time-step limit.
  const double limit = std::min({step_gas, step_short, step_soil, step_sph, include_steps[0]});
  const double second = std::min({step_gas, step_long, step_soil, step_sph, include_steps[1]});
  domain_real(47) = static_cast<float>(limit);
  domain_real(48) = static_cast<float>(second);
  s.time_step_limit = static_cast<float>(limit);
  const double vbox = (box[3] - box[0]) * (box[4] - box[1]) * (box[5] - box[2]);
  // Edge of a cube that holds 100 particles on average: 800 particles in a unit box give the cube
  // root of 1/8, or 0.5, and so two cells in each direction. The max avoids a division by zero in
  // a domain without particles.
  const double edge = std::cbrt(100.0 * vbox / std::max(n_total, 1));
  for (int d = 0; d < 3; ++d) {
    const double c = (box[d + 3] - box[d]) / edge;
    // A box thinner than one edge still gets one cell, and a ratio that is not finite or too large
    // is capped before it is converted to an integer.
    domain_int(10 + d) = std::isfinite(c) && c < 1.0e6 ? std::max(1, static_cast<std::int32_t>(c)) : 1000000;
  }
}
