/*
 * Checks the "*SPH" input, has the particles of its part lines created, and writes the property
 * record of each line and the report. check_and_create_sph_particles drives this and is run with
 * pass 1 and then pass 2: both passes repeat the checks and the creation calls, while property
 * records, prescribed-motion codes and the report belong to pass 2. Along the way it settles the
 * number of history columns, starting from what the materials need and appending columns for
 * optional features. Results are shared through sph_settings and the pools, so the order of the
 * steps matters.
 */
#include "core/input/message_codes.h"
#include "core/input/keyword_codes.h"
#include "core/integration/integration_state.h"
#include "core/mesh/material_codes.h"
#include "core/sph/sph_checks.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <fmt/format.h>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/progress.h"
#include "core/database/sph_settings.h"
#include "core/database/file_units.h"
#include "core/input/report_writers.h"
#include "core/materials/material_record.h"
#include "core/mesh/geometry.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/model_counts.h"
#include "core/records/entity_selection.h"
#include "core/records/run_settings.h"
#include "core/sph/sph_common.h"
#include "core/sph/sph_inside.h"
#include "core/sph/sph_particles.h"
#include "core/sph/sph_state_files.h"

namespace sph {

namespace {

constexpr int kEosStride = 50;
// Floor value written to word 4 of a property record when neither the material nor the equation of
// state supplies one.
constexpr double kNoFloor = -1e15;
constexpr int kStoredTypeWithoutKeyword = 200;

// The parts in runs have their particles in state files; their lines are checked but create no
// particles.
bool included_line(std::int32_t part_id, const std::vector<std::int32_t>& runs) {
  return std::find(runs.begin(), runs.end(), part_id) != runs.end();
}

// Formulation numbers and their groups; -1 for a number not accepted.
int formulation_group(int f) {
  for (int v : {1, 4, 6, 101, 1000, 1006})
    if (f == v) return 0;
  for (int v : {1007, 1010, 1012, 1107, 2006, 2012})
    if (f == v) return 1;
  for (int v : {2013, 2016, 2018, 3012, 3018})
    if (f == v) return 2;
  return -1;
}

// History columns a material needs at least.
int material_history(int type) {
  switch (type) {
    case MAT_JC:
    case MAT_JH_CERAMIC:
    case MAT_HJC_CONCRETE: return 6;
    case MAT_GRANULAR_CAP:
    case MAT_ZA: return 7;
    case MAT_CONCRETE: return 24;
    default: return 0;
  }
}

// Material checks of a part line.
void check_material(int type, int material, int formulation, bool generated) {
  switch (type) {
    case MAT_ELASTIC:
    case MAT_FLUID:
    case MAT_JH_CERAMIC:
    case MAT_HJC_CONCRETE:
    case MAT_CONCRETE: return;
    case MAT_JC:
    case MAT_ZA: {
      const double d = mat_parm(material, 80);
      // The range is tested before the conversion, because converting a double that does not fit
      // into an int is undefined. Such values become -1 and are rejected below; fractions are cut,
      // so 1.7 counts as 1.
      const int damage = std::isfinite(d) && std::fabs(d) < 1e9 ? static_cast<int>(d) : -1;
      if (damage != 0 && damage != 1 && damage != 2 && damage != 12) {
        sph_input_error(kCodeSph, 1, "damage type not supported by SPH\n Only JC CL and HC supported");
      }
      return;
    }
    case MAT_GRANULAR_CAP:
      // The formulation limit applies to lines that create particles; lines whose particles come
      // from state files pass with any accepted formulation.
      if (generated && formulation != 1000 && formulation != 1006) {
        sph_input_error(kCodeSph, 1, "Error: SPH Solid material only handled by formulation 1000 or 1006");
      }
      return;
    default: sph_catalogue_error(kCodeSph, 1, kMessageInvalidMaterialType, type);
  }
}

}  // namespace

// Both the record number and the parameter number count from 1: parameter 1 of record 2 is at
// offset 50.
double eos_parm(int eos, int k) { return pool_r[ip_eos_parm + std::int64_t{eos - 1} * kEosStride + k - 1]; }

// Follows a part ID to the part index, its material and its equation of state. An
// equation-of-state index of 0 means none and gives type 0.
PartMaterial part_material(std::int32_t part_id) {
  PartMaterial m;
  m.part = part_u2i(part_id, 0);
  if (m.part == 0) {
    // Named at the first part line (line 2 on) that holds the ID, field 1.
    const int lines = sph_command().line_count;
    // The loop stops at the last line even without a match, so the error names an existing line.
    int u = 1;
    while (u < lines && sph_part_line(u).part_id != part_id) ++u;
    sph_field_error(1 + u, 1, kMessageInvalidPartId, part_id);
  }
  m.material = pool_i[ip_part_matid + m.part - 1];
  // The index is checked before it is used to read the material type below.
  if (m.material < 1 || m.material > model_counts.material_count) {
    sph_input_error(kCodeSph, 1, "part " + std::to_string(part_id) + " of *SPH has no material");
  }
  m.type = pool_i[ip_mat_type + m.material - 1];
  m.eos = pool_i[ip_part_eosid + m.part - 1];
  m.eos_type = m.eos > 0 ? pool_i[ip_eos_type + m.eos - 1] : 0;
  return m;
}

namespace {

// Density, bulk modulus and start energy of the line's material; values
// whose sign matters are checked here.
LineMaterial line_material(const PartMaterial& m, std::int32_t part_id) {
  LineMaterial out;
  const int mat = m.material;
  out.density = mat_parm(mat, 1);
  switch (m.type) {
    case MAT_FLUID: out.bulk_modulus = mat_parm(mat, 2); break;
    case MAT_JH_CERAMIC: out.bulk_modulus = mat_parm(mat, 20); break;
    case MAT_HJC_CONCRETE: out.bulk_modulus = mat_parm(mat, 22); break;
    case MAT_CONCRETE: out.bulk_modulus = mat_parm(mat, 7); break;
    default: {
      // Bulk modulus from Young's modulus and Poisson's ratio: 210e9 and 0.3 give 210e9 / 1.2 =
      // 175e9. A ratio of 0.5 makes the divisor zero, and the check below rejects the infinite
      // result.
      const double e = mat_parm(mat, 2), nu = mat_parm(mat, 3);
      out.bulk_modulus = e / (3.0 * (1.0 - 2.0 * nu));
      break;
    }
  }
  if (m.type == MAT_FLUID) out.energy = mat_parm(mat, 5);
  // The negated comparisons also catch values that are not numbers, which would pass a plain test
  // for <= 0.
  if (!(out.density > 0.0) || !std::isfinite(out.density) || !(out.bulk_modulus > 0.0) ||
      !std::isfinite(out.bulk_modulus)) {
    sph_input_error(kCodeSph, 1,
                    "the material of part " + std::to_string(part_id) +
                        " needs a positive density and a positive, finite bulk modulus for SPH");
  }
  // Start values for history columns, numbered from 1. The columns exist because material_history
  // asks for at least 6 for MAT_JC and 7 for MAT_ZA.
  if (m.type == MAT_JC) {
    out.history_column[0] = 4;
    out.history_value[0] = mat_parm(mat, 12);
  } else if (m.type == MAT_ZA) {
    const double t0 = mat_parm(mat, 75);
    // A missing or negative parameter 9 becomes 1, so that the division by its root below is
    // defined. write_property_record stores the same replacement in word 37; the two must agree.
    const double p9 = mat_parm(mat, 9) > 0.0 ? mat_parm(mat, 9) : 1.0;
    out.history_column[0] = 4;
    out.history_value[0] = t0;
    out.history_column[1] = 7;
    // Sum of parameter 7, parameter 8 over the root of p9, and parameter 12 times an exponential
    // that decays with the start value t0.
    out.history_value[1] = mat_parm(mat, 7) + mat_parm(mat, 8) / std::sqrt(p9) + mat_parm(mat, 12) * std::exp(-mat_parm(mat, 17) * t0);
  }
  return out;
}

// The part property record of part line u (words 1 .. 60).
struct PropertyInput {
  int line = 0;
  std::int32_t geometry_id = 0;
  const SphPartLine* part_line = nullptr;
  PartMaterial material;
  LineMaterial values;
  int formulation = 1006;     // compared with 1006 for the shifting word
  bool generated = true;
  double r2 = 1e15;
  bool emitter = false;
  int emitter_side = 0;
  double emitter_real = 0.0;
  // Set for lines that create particles. The emitter words read it without a null test and are
  // therefore limited to generated lines.
  const GeometryParams* geometry = nullptr;
};

// Fills one record in three steps: the material's own words from 32 up, then the common words and
// the equation of state, then the words that depend on detonation points, emitter, shifting and
// activation. Word 8, the smoothing length, is not written here; the caller adds it for generated
// lines. Words that a material does not use are left untouched.
void write_property_record(const PropertyInput& in) {
  // The pointer is moved back by one so that w[k] is word k, counted from 1. Values are stored in
  // single precision.
  float* w = pool_s + ip_sph_prop + std::int64_t{kPropStride} * (in.line - 1) - 1;  // w[1] .. w[60]
  auto put = [w](int k, double v) { w[k] = static_cast<float>(v); };
  const int mat = in.material.material, type = in.material.type;
  const double k_bulk = in.values.bulk_modulus;
  const double* s = in.part_line->s;
  // Material words.
  auto elastic_words = [&](double e, double nu) {
    put(32, e);
    put(33, nu);
    put(34, e / (2.0 * (1.0 + nu)));
  };
  auto from_k_and_g = [&]() {
    const double g = mat_parm(mat, 43);
    // Poisson's ratio from bulk and shear modulus. K = 175 and G = 80.77 give 363.46 / 1211.54 =
    // 0.3, and the next line then gives E = 2 x 80.77 x 1.3 = 210.
    const double nu = (3.0 * k_bulk - 2.0 * g) / (6.0 * k_bulk + 2.0 * g);
    put(32, 2.0 * g * (1.0 + nu));
    put(33, nu);
    put(34, g);
    // Copies parameters 7 to 22 to words 35 to 50; the concrete materials add words 51 and 52
    // afterwards.
    for (int j = 0; j < 16; ++j) put(35 + j, mat_parm(mat, 7 + j));
  };
  auto damage_words = [&]() {
    const int d = static_cast<int>(mat_parm(mat, 80));
    put(47, d);
    put(48, std::trunc(mat_parm(mat, 81)));
    // Without damage just words 47 and 48 are written, and the rest of the damage block is left
    // alone.
    if (d == 0) return;
    put(49, mat_parm(mat, 82));
    put(50, d == 2 ? 0.0 : mat_parm(mat, 83));
    for (int j = 0; j < 3; ++j) put(51 + j, mat_parm(mat, 84 + j));
    // For damage type 1 a zero parameter 87 means 1. The lines below cut negative values to 0, for
    // parameters 88 and 89 only with damage type 2.
    put(54, d == 1 && mat_parm(mat, 87) == 0.0 ? 1.0 : mat_parm(mat, 87));
    put(55, d == 2 ? std::max(0.0, mat_parm(mat, 88)) : mat_parm(mat, 88));
    put(56, d == 2 ? std::max(0.0, mat_parm(mat, 89)) : mat_parm(mat, 89));
    put(57, std::max(0.0, mat_parm(mat, 90)));
  };
  switch (type) {
    case MAT_ELASTIC:
    case MAT_GRANULAR_CAP:
      elastic_words(mat_parm(mat, 2), mat_parm(mat, 3));
      if (type == MAT_GRANULAR_CAP)
        for (int j = 0; j < 8; ++j) put(35 + j, mat_parm(mat, 7 + j));
      break;
    case MAT_JC:
      elastic_words(mat_parm(mat, 2), mat_parm(mat, 3));
      for (int j = 0; j < 7; ++j) put(35 + j, mat_parm(mat, 7 + j));
      // A zero parameter means the default, 1 here and 0.9 for word 44, so an explicit zero cannot
      // be given for either.
      put(42, mat_parm(mat, 14) == 0.0 ? 1.0 : mat_parm(mat, 14));
      put(43, mat_parm(mat, 15));
      put(44, mat_parm(mat, 16) == 0.0 ? 0.9 : mat_parm(mat, 16));
      damage_words();
      break;
    case MAT_ZA:
      elastic_words(mat_parm(mat, 2), mat_parm(mat, 3));
      put(35, mat_parm(mat, 7));
      put(36, mat_parm(mat, 8));
      put(37, mat_parm(mat, 9) > 0.0 ? mat_parm(mat, 9) : 1.0);
      for (int j = 0; j < 4; ++j) put(38 + j, mat_parm(mat, 10 + j));
      put(42, mat_parm(mat, 19) == 0.0 ? 1.0 : mat_parm(mat, 19));
      for (int j = 0; j < 4; ++j) put(43 + j, mat_parm(mat, 15 + j));
      damage_words();
      put(59, mat_parm(mat, 72));
      put(60, mat_parm(mat, 74));
      break;
    case MAT_JH_CERAMIC: from_k_and_g(); break;
    case MAT_HJC_CONCRETE:
      from_k_and_g();
      put(51, mat_parm(mat, 23));
      put(52, mat_parm(mat, 24));
      break;
    case MAT_CONCRETE:
      from_k_and_g();
      put(51, mat_parm(mat, 31));
      put(52, mat_parm(mat, 32));
      break;
    default: break;
  }
  // Common words; the equation of state is read from a copy, so structural
  // elements sharing the record see it unchanged.
  double q[kEosStride + 1] = {};
  const int eos = in.material.eos, eos_type = in.material.eos_type;
  if (eos > 0)
    for (int j = 1; j <= kEosStride; ++j) q[j] = eos_parm(eos, j);
  // The floor comes from parameter 4 of a fluid, or for MAT_JC and MAT_ZA from the equation of
  // state: its parameter 4 for type 1 or parameter 12 for type 5. A zero counts as not given.
  double floor = kNoFloor;
  if (type == MAT_FLUID && mat_parm(mat, 4) != 0.0) floor = mat_parm(mat, 4);
  if ((type == MAT_JC || type == MAT_ZA) && eos_type == 1) {
    // The replacement is made in the copy, so it also reaches word 14 when the parameters are
    // written below.
    if (q[4] == 0.0) q[4] = kNoFloor;
    floor = q[4];
  }
  if ((type == MAT_JC || type == MAT_ZA) && eos_type == 5 && q[12] != 0.0) floor = q[12];
  put(1, in.values.density);
  put(2, k_bulk);
  put(3, type == MAT_FLUID ? mat_parm(mat, 3) : 0.0);
  put(4, floor);
  // Coefficients that are zero or negative become 0.5. The time step estimate in
  // check_and_create_sph_particles uses the same default for s[3], so change them together.
  put(5, in.values.energy);
  put(6, s[3] > 0.0 ? s[3] : 0.5);
  put(7, s[4] > 0.0 ? s[4] : 0.5);
  put(9, in.r2);
  int code = eos_type;
  // For these materials the code follows from the material and replaces the equation-of-state
  // type. It can therefore be non-zero without an equation of state, which is why the copy below
  // also tests eos.
  if (type == MAT_JH_CERAMIC || type == MAT_GRANULAR_CAP) code = 123;
  if (type == MAT_HJC_CONCRETE || type == MAT_CONCRETE) code = 12327;
  put(10, code);
  if (code != 0 && eos > 0) {
    if (eos_type == 1) {
      // Parameters 5 and 6 are put in ascending order. For generated particles they move to places
      // 10 and 11 and leave zeros behind: 3 and 1 give word 20 = 1, word 21 = 3 and words 15 and
      // 16 = 0. For included particles they stay in words 15 and 16 as 1 and 3.
      if (in.generated) {
        q[10] = std::min(q[5], q[6]);
        q[11] = std::max(q[5], q[6]);
        q[5] = q[6] = 0.0;
      } else {
        const double lo = std::min(q[5], q[6]), hi = std::max(q[5], q[6]);
        q[5] = lo, q[6] = hi;
      }
    }
    // Writes words 11 to 22. The detonation block has to come after this, because it overwrites
    // words 17, 18 and 22.
    for (int j = 1; j <= 12; ++j) put(10 + j, q[j]);
  }
  if (eos_type == 4) {
    // The detonation point of an explosive: the first point record inside
    // the line's geometry, else the last point record, after a warning.
    const std::int64_t si = 1;
    const std::int64_t sr = 7;
    int chosen = 0;
    bool inside = false;
    GeometryParams g;
    const int gtype = get_geometry(in.geometry_id, kCodeSph, g);
    // The loop ends at the first point inside the geometry. If none is inside, chosen is left at
    // the last point record, or at 0 when there is none.
    for (int k = 1; k <= record_count(kCodeDetonationPoint) && !inside; ++k) {
      const int kind = record_int(kCodeDetonationPoint, si, k, 1);
      if (kind == 1) sph_input_error(kCodeDetonationPoint, k, "*DETONATION_POINT_NODE not allowed for SPH");
      if (kind != 2) continue;
      chosen = k;
      const double p[3] = {record_real(kCodeDetonationPoint, sr, k, 1),
                           record_real(kCodeDetonationPoint, sr, k, 2),
                           record_real(kCodeDetonationPoint, sr, k, 3)};
      inside = point_in_geometry(p, g, gtype, 0.0);
    }
    if (!inside) console_line(" Warning, detonation point is outside the High Explosive geometry");
    if (chosen > 0) {
      auto d = [&](int j) { return record_real(kCodeDetonationPoint, sr, chosen, j); };
      put(22, d(1));
      put(23, d(2));
      put(24, d(3));
      put(18, d(4));
      put(17, d(5));
      // A zero sixth value means no limit and is stored as 1e15.
      put(25, d(6) == 0.0 ? 1e15 : d(6));
    } else {
      for (int j : {17, 18, 22, 23, 24, 25}) put(j, 0.0);
    }
  }
  if (in.emitter && in.generated) {
    put(28, in.emitter_side);
    put(29, in.emitter_real);
    // The box holds its lower corner in values 0 to 2 and its upper corner in 3 to 5. Side 2 (+y)
    // reads value 4 and side 5 (-y) reads value 1.
    const double* gv = in.geometry->value;
    // The coordinate of the emitting face of the box: its upper face for
    // sides 1, 2, 3 (+x, +y, +z), its lower face for sides 4, 5, 6.
    if (in.emitter_side >= 1 && in.emitter_side <= 6)
      put(30, gv[in.emitter_side <= 3 ? in.emitter_side + 2 : in.emitter_side - 4]);
  }
  put(31, type);
  // Shifting coefficient.
  double shift = type == MAT_FLUID ? 0.0 : s[5];
  if (in.formulation == 1006) {
    if (eos_type == 4 && s[5] != 0.0) {
      shift = 0.0;
    } else if (s[5] < 0.0) {
      console_line(" Warning : Shifting disabled for geometry " + std::to_string(in.geometry_id));
      shift = 0.0;
    } else if (s[5] == 0.0) {
      // A zero coefficient gets a default of one tenth of the sound speed: a bulk modulus of
      // 2.25e9 and a density of 1000 give 1500 for the root and 150 for the coefficient.
      shift = static_cast<double>(0.1f * std::sqrt(static_cast<float>(k_bulk) / static_cast<float>(in.values.density)));
    } else {
      shift = s[5];
    }
  }
  put(58, shift);
  // Activation window.
  put(26, 0.0);
  // Without a matching record the particles are active from 0 to 1e15.
  put(27, 1e15);
  const std::int64_t si = 3;
  const std::int64_t sr = 3;
  // Records are matched by geometry ID, and the search does not stop at a match, so the last
  // matching record decides.
  for (int k = 1; k <= record_count(kCodeActivateElement); ++k) {
    if (record_int(kCodeActivateElement, si, k, 2) != ENTITY_GEOMETRY) continue;
    if (record_int(kCodeActivateElement, si, k, 3) != in.geometry_id) continue;
    put(26, record_real(kCodeActivateElement, sr, k, 1));
    put(27, record_real(kCodeActivateElement, sr, k, 2));
  }
}

}  // namespace

// Sums over the finished particles, so it has to run after creation and after the final history
// and dimension settings. Besides printing, it stores the particle count in the first entry of
// ip_sph_idata and the number of ghosts in sph_settings.
void write_sph_report(float hmax) {
  const std::int64_t n = sph_settings.particle_count;
  clear_progress_line();
  pool_i[ip_sph_idata] = static_cast<std::int32_t>(n);
  double mass = 0.0, mv[3] = {0.0, 0.0, 0.0};
  std::int32_t ghosts = 0;
  for (std::int64_t k = 0; k < n; ++k) {
    if (pool_i[ip_sph_ghost + k] != 0) ++ghosts;
    const float* v = pool_s + ip_sph_velo + 4 * k;
    // The fourth component of a velocity entry is the particle mass.
    const double m = v[3];
    mass += m;
    for (int j = 0; j < 3; ++j) mv[j] += m * static_cast<double>(v[j]);
  }
  sph_settings.ghost_count = ghosts;
  double mean[3] = {0.0, 0.0, 0.0};
  // Momentum over mass gives the mean velocity: masses 1 and 3 with x-velocities 4 and 0 give 1.
  // Without mass the mean stays 0 instead of dividing by zero.
  if (mass > 0.0)
    for (int j = 0; j < 3; ++j) mean[j] = mv[j] / mass;
  echo_int("[ SMOOTHED PARTICLE HYDRODYNAMICS (SPH) ]", 0, 41, 0);
  echo_blank_line();
  echo_int(" number of particles created  ", static_cast<std::int32_t>(n), 30, 1);
  echo_int(" number of ghosts particles   ", ghosts, 30, 1);
  echo_real(" maximum smoothing length     ", static_cast<double>(hmax), 30);
  echo_real(" total mass                   ", mass, 30);
  echo_real(" initial critical time step   ", sph_settings.critical_time_step, 30);
  echo_real(" velocity in x-direction      ", mean[0], 30);
  echo_real(" velocity in y-direction      ", mean[1], 30);
  echo_real(" velocity in z-direction      ", mean[2], 30);
  // The tank the walls close: its faces and the boundary flag of each.
  if (record_count(kCodeDomain) > 0) {
    static constexpr const char* kFaces[6][2] = {
        {" domain x-min                 ", " boundary flag at x-min       "},
        {" domain y-min                 ", " boundary flag at y-min       "},
        {" domain z-min                 ", " boundary flag at z-min       "},
        {" domain x-max                 ", " boundary flag at x-max       "},
        {" domain y-max                 ", " boundary flag at y-max       "},
        {" domain z-max                 ", " boundary flag at z-max       "}};
    // Reals and integers of the domain record use the same order of faces: the three lower ones,
    // then the three upper ones.
    for (int j = 1; j <= 6; ++j) {
      echo_real(kFaces[j - 1][0], record_real(kCodeDomain, 6, 1, j), 30);
      echo_int(kFaces[j - 1][1], record_int(kCodeDomain, 6, 1, j), 30, 1);
    }
  }
  if (unit_is_open(kReportUnit)) {
    write_line(kReportUnit, "");
    flush_unit(kReportUnit);
  }
}

// Whether an entity (part, part set or geometry) selects SPH particles: a
// part of a "*SPH" part line, a part set holding one, or a geometry.
bool selects_sph(int type, int id) {
  auto sph_part = [](std::int32_t part_id) {
    // Relies on sph_settings.part_count, which check_and_create_sph_particles sets at its start.
    for (int u = 1; u <= sph_settings.part_count; ++u)
      if (sph_line_part_id(u) == part_id) return true;
    return false;
  };
  // A geometry is accepted without testing whether particles lie in it.
  if (type == ENTITY_GEOMETRY) return true;
  if (type == ENTITY_PART) return sph_part(id);
  if (type == ENTITY_PART_SET) {
    const int size = part_set_size(id);
    // An empty set, or one reported with a negative size, selects nothing here;
    // mark_entity_particles turns a negative size into an error.
    if (size <= 0) return false;
    std::vector<std::int32_t> members(static_cast<std::size_t>(size));
    int count = 0, set_id = id;
    part_set_members(members.data(), count, set_id, 0, size);
    for (int i = 0; i < count; ++i)
      if (sph_part(members[i])) return true;
  }
  return false;
}

// Flags the particles of a part, part set or geometry entity.
void mark_entity_particles(int type, int id, int command, std::int32_t* flags) {
  if (type == ENTITY_PART) {
    part_u2i(id, command);
    mark_part_particles(id, flags);
  } else if (type == ENTITY_PART_SET) {
    const int size = part_set_size(id);
    if (size < 0) sph_catalogue_error(command, 0, 2, id);
    // Room for at least one member, so that the call below gets a usable pointer for an empty set.
    std::vector<std::int32_t> members(static_cast<std::size_t>(std::max(size, 1)));
    int count = 0, set_id = id;
    part_set_members(members.data(), count, set_id, command, size);
    for (int i = 0; i < count; ++i) {
      part_u2i(members[i], command);
      mark_part_particles(members[i], flags);
    }
  } else if (type == ENTITY_GEOMETRY) {
    mark_particles_in_geometry(id, flags, command);
  }
}

namespace {

// Shortest general form of a number for the messages: 0.5 prints as 0.5 and 1e20 as 1e+20.
std::string fmt_g(double v) { return fmt::format("{:g}", v); }

// The walls of "*SPH_DOMAIN" (types 1 and 3 mirror the particles; all six
// positions 0 switch the domain off): each position finite, a lower wall
// below the upper one of its axis, and, once the particles exist (pass 2),
// no particle behind a wall, where the mirror would throw it across.
void check_sph_domain(int pass) {
  if (record_count(kCodeDomain) == 0) return;
  static constexpr const char* kFace[6] = {"x-min", "y-min", "z-min", "x-max", "y-max", "z-max"};
  double pos[6];
  bool wall[6], any_real = false;
  for (int j = 0; j < 6; ++j) {
    pos[j] = record_real(kCodeDomain, 6, 1, j + 1);
    const std::int32_t type = record_int(kCodeDomain, 6, 1, j + 1);
    wall[j] = type == 1 || type == 3;
    any_real = any_real || pos[j] != 0.0;
    if (!std::isfinite(pos[j]))
      sph_input_error(kCodeDomain, 1, std::string("*SPH_DOMAIN: the ") + kFace[j] + " position is not a finite value");
  }
  // The positions are tested for finite values before this exit, so a domain that is switched off
  // has six true zeros.
  if (!any_real) return;
  for (int k = 0; k < 3; ++k) {
    // An axis is compared only if both of its ends are walls. Equal positions are rejected too,
    // since they leave no room between the walls.
    if (wall[k] && wall[k + 3] && !(pos[k] < pos[k + 3]))
      sph_input_error(kCodeDomain, 1,
                      std::string("*SPH_DOMAIN: the ") + kFace[k] + " wall (" + fmt_g(pos[k]) + ") is not below the " +
                          kFace[k + 3] + " wall (" + fmt_g(pos[k + 3]) + ")");
  }
  if (pass != 2) return;
  const std::int64_t n = sph_settings.particle_count;
  for (int j = 0; j < 6; ++j) {
    if (!wall[j]) continue;
    // Faces 0 to 2 are the lower ones and 3 to 5 the upper ones, so face 4 (y-max) checks
    // coordinate 1.
    const int k = j % 3;
    // The wall is rounded to single precision like the coordinates. Otherwise a particle exactly
    // on an upper wall at 0.1 would count as behind it, because 0.1 in single precision is
    // slightly larger than in double precision.
    const float w = static_cast<float>(pos[j]);
    std::int64_t behind = 0, first = -1;
    for (std::int64_t p = 0; p < n; ++p) {
      const float x = pool_s[ip_sph_coord + 4 * p + k];
      if (j < 3 ? x < w : x > w) {
        if (behind++ == 0) first = p;
      }
    }
    if (behind > 0) {
      const float* c = pool_s + ip_sph_coord + 4 * first;
      sph_input_error(kCodeDomain, 1,
                      "*SPH_DOMAIN: " + std::to_string(behind) + " SPH particles lie behind the " + kFace[j] +
                          " wall at " + fmt_g(pos[j]) + ", the first at (" + fmt_g(c[0]) + ", " + fmt_g(c[1]) + ", " +
                          fmt_g(c[2]) + "): create the particles inside the domain");
    }
  }
}

}  // namespace

// Handles the particles of state files first and those of the part lines second, since the largest
// smoothing length and the history columns of the former are the starting point for the latter.
// runs lists the part IDs found in the state files, and stride is the distance between two history
// columns in ip_sph_history.
CheckResult check_and_create_sph_particles(int pass, const std::vector<std::int32_t>& runs, std::int64_t stride) {
  CheckResult result;
  const SphCommand command = sph_command();
  const int raw = command.formulation_field == 0 ? 1006 : command.formulation_field;
  result.formulation = raw;
  // The counters are reset in each pass, so pass 2 builds them up again rather than adding to pass
  // 1. A dimension of 0 means that no line has created particles yet.
  sph_settings.binary_particle_count = 0;
  sph_settings.particle_count = 0;
  sph_settings.dimension = 0;
  sph_settings.part_count = command.line_count;
  int h = 4;
  // A value below 1e-10 counts as not given and becomes 1e15; other values are rounded to single
  // precision first.
  const double r2 = command.r[1] < 1e-10 ? 1e15 : static_cast<double>(static_cast<float>(command.r[1]));
  std::int32_t planes[3];
  sph_symmetry_planes(planes);
  const bool no_symmetry = planes[0] == 0 && planes[1] == 0 && planes[2] == 0;

  // Formulation: one of the accepted numbers, reduced to its base number.
  const int group = formulation_group(raw);
  if (group < 0) {
    sph_settings.part_count = 0;
    sph_input_error(kCodeSph, 1, "SPH formulation type not correctly defined");
  }
  sph_settings.formulation_group = group;
  // Examples: 1012 is in group 1 and gives 6, 2012 is in group 1 and gives 1006, and 3018 is in
  // group 2 and also gives 1006.
  const int f = group == 0 ? raw : raw - 1006 * group;
  result.formulation = f;
  sph_settings.formulation = f;

  for (int u = 1; u <= command.line_count; ++u) check_sph_part_line_reals(u, sph_part_line(u));

  // Part lines of the state files' particles: their data must be given.
  for (const std::int32_t id : runs) {
    int u = 1;
    while (u <= command.line_count && sph_part_line(u).part_id != id) ++u;
    // The search ran past the last line, so no part line supplies material and coefficients for
    // these particles. The property loop of pass 2 relies on this check, as its own search has no
    // end limit.
    if (u > command.line_count) {
      sph_input_error(kCodeSph, 1,
                      "Part data of the sph particles included missing in the input file for part: " +
                          std::to_string(id));
    }
  }
  for (int u = 1; u <= command.line_count; ++u) {
    const SphPartLine line = sph_part_line(u);
    if (!included_line(line.part_id, runs)) continue;
    const PartMaterial m = part_material(line.part_id);
    check_material(m.type, m.material, f, false);
    h = std::max(h, material_history(m.type));
  }
  // Called in both passes and before any line creates particles.
  const IncludedParticles included = read_included_particles(pass, stride);
  result.hmax = included.hmax;
  if (pass == 2 && !runs.empty()) {
    // Property records of the included part lines: the first line of each part id.
    for (const std::int32_t id : runs) {
      int u = 1;
      while (sph_part_line(u).part_id != id) ++u;
      const SphPartLine line = sph_part_line(u);
      PropertyInput in;
      in.line = u;
      in.geometry_id = line.geometry_id;
      in.part_line = &line;
      in.material = part_material(line.part_id);
      in.values = line_material(in.material, line.part_id);
      in.formulation = raw;
      in.generated = false;
      in.r2 = r2;
      write_property_record(in);
    }
  }

  // "*SPH_DOMAIN" boundary code.
  check_sph_domain(1);
  sph_settings.domain_boundary_code = 0;
  if (record_count(kCodeDomain) > 0) {
    bool any_real = false, flag_two = false;
    for (int j = 1; j <= 6; ++j) any_real = any_real || record_real(kCodeDomain, 6, 1, j) != 0.0;
    for (int j = 1; j <= 6; ++j) flag_two = flag_two || record_int(kCodeDomain, 6, 1, j) == 2;
    // Both conditions are needed: a flag of 2 has no effect while all six positions are 0.
    sph_settings.domain_boundary_code = any_real && flag_two ? 2 : 0;
  }
  h = std::max(h, included.any ? included.history_count : 0);

  // Fill box of the part-surface fills: every generated part line with a
  // part geometry.
  double fill_box[6] = {1e20, 1e20, 1e20, -1e20, -1e20, -1e20};
  for (int u = 1; u <= command.line_count; ++u) {
    const SphPartLine line = sph_part_line(u);
    if (included_line(line.part_id, runs)) continue;
    GeometryParams g;
    if (get_geometry(line.geometry_id, kCodeSph, g) == GEOMETRY_PART) {
      sph_surface_bounds(geometry_face_range(round_id(g.value[1])), fill_box);
    }
  }

  const int emitters = record_count(kCodeEmitter);
  const std::int32_t emitter_part = emitters > 0 ? record_int(kCodeEmitter, 6, 1, 1) : 0;
  // Whether every part line is a fluid: the default formulation then fills
  // its lines at the fluid smoothing length.
  bool fluid_model = true;
  // Lines with included particles count here too, and a fluid with an equation of state makes the
  // model a mixed one.
  for (int u = 1; u <= command.line_count; ++u) {
    const PartMaterial m = part_material(sph_part_line(u).part_id);
    fluid_model = fluid_model && m.type == MAT_FLUID && m.eos == 0;
  }
  // Shared by the lines of the loop below: hmax carries the largest smoothing length on, starting
  // from that of the included particles, and line_h gives the length of the line just created.
  CreationState state;
  state.hmax = result.hmax;
  for (int u = 1; u <= command.line_count; ++u) {
    const SphPartLine line = sph_part_line(u);
    if (included_line(line.part_id, runs)) continue;
    LineContext ctx;
    ctx.pass = pass;
    ctx.line = u;
    ctx.formulation = f;
    ctx.fluid_model = fluid_model;
    ctx.stride = stride;
    ctx.spacing[0] = line.s[0];
    // The spacings are fields 3-5 of the part line, line 1 + u of the record.
    if (!(line.s[0] > 0.0) || !std::isfinite(line.s[0])) {
      sph_field_error(1 + u, 3, kMessageInvalidNodeSpacingInGeometryWith, line.geometry_id);
    }
    // The second and third spacings are optional and fall back to the first, so 0.01, 0, 0 gives a
    // cubic spacing of 0.01.
    ctx.spacing[1] = line.s[1] > 0.0 ? line.s[1] : line.s[0];
    ctx.spacing[2] = line.s[2] > 0.0 ? line.s[2] : line.s[0];
    if (!std::isfinite(ctx.spacing[1]) || !std::isfinite(ctx.spacing[2])) {
      // Field 4 is the second spacing and field 5 the third; if both are infinite, field 4 is
      // named.
      sph_field_error(1 + u, std::isfinite(ctx.spacing[1]) ? 5 : 4, kMessageInvalidNodeSpacingInGeometryWith, line.geometry_id);
    }
    GeometryParams g;
    const int type = get_geometry(line.geometry_id, kCodeSph, g);
    const PartMaterial m = part_material(line.part_id);
    ctx.part_index = m.part;
    sph_settings.contact_friction = command.r[0];
    check_material(m.type, m.material, f, true);
    h = std::max(h, material_history(m.type));
    sph_settings.history_count = h;
    ctx.material = line_material(m, line.part_id);
    // Only the first emitter record is read, and it applies to each generated line of its part.
    ctx.emitter = emitters > 0 && emitter_part == line.part_id;
    ctx.emitter_side = ctx.emitter ? record_int(kCodeEmitter, 6, 1, 2) : 0;
    for (int j = 0; j < 3; ++j) ctx.symmetry[j] = planes[j];
    ctx.no_symmetry = no_symmetry;
    ctx.fill_box = fill_box;
    if (sph_settings.dimension == 0) sph_settings.dimension = 3;
    create_line_particles(ctx, line.geometry_id, type, g, state);
    // Set-up estimate of the critical time step from the line's smoothing length.
    if (state.line_h > 0.0f) {
      const double alpha = line.s[3] > 0.0 ? line.s[3] : 0.5;
      const double c = std::sqrt(ctx.material.bulk_modulus / ctx.material.density);
      // Estimate 0.3 h / (c (1 + 1.2 alpha)): h = 0.01, c = 1500 and alpha = 0.5 give 0.003 / 2400
      // = 1.25e-6. The smallest value over the lines is kept. The stored step is only lowered
      // here, so it needs a larger start value from before.
      const double dt = static_cast<double>(0.3f * state.line_h) / (c * (1.0 + static_cast<double>(1.2f) * alpha));
      sph_settings.critical_time_step = std::min(sph_settings.critical_time_step, dt);
    }
    if (pass == 2) {
      PropertyInput in;
      in.line = u;
      in.geometry_id = line.geometry_id;
      in.part_line = &line;
      in.material = m;
      in.values = ctx.material;
      in.formulation = f;
      in.generated = true;
      in.r2 = r2;
      in.emitter = ctx.emitter;
      in.emitter_side = ctx.emitter_side;
      in.emitter_real = ctx.emitter ? record_real(kCodeEmitter, 6, 1, 1) : 0.0;
      // Points to a local of this loop turn, which is enough because the record is written at
      // once.
      in.geometry = &g;
      write_property_record(in);
      // Offset 7 is word 8, the smoothing length, known only after the line's particles were
      // created.
      pool_s[ip_sph_prop + std::int64_t{kPropStride} * (u - 1) + 7] = state.line_h;
    }
  }
  result.hmax = state.hmax;

  // Solid formulations: the state column and, for prescribed motion of SPH
  // particles, the motion column.
  sph_settings.state_slot = 0;
  sph_settings.bc_motion_slot = 0;
  if (f == 1000 || f == 1006) {
    // The extra columns follow those of the materials, so h must be final for the part lines by
    // now. With h = 7 the state column is 8 and h becomes 9; prescribed motion then takes column
    // 10.
    sph_settings.state_slot = h + 1;
    h += 2;
    const std::int64_t si = 4;
    int on_sph = 0;
    for (int k = 1; k <= record_count(kCodeBcMotion); ++k) {
      const int type = record_int(kCodeBcMotion, si, k, 2);
      const int id = record_int(kCodeBcMotion, si, k, 3);
      if (!selects_sph(type, id)) continue;
      ++on_sph;
      // As an unsigned number a negative code becomes very large, so one comparison accepts
      // exactly 0 to 7.
      const std::uint32_t code = static_cast<std::uint32_t>(record_int(kCodeBcMotion, si, k, 4));
      if (code > 7) sph_input_error(kCodeBcMotion, k, "BC_MOTION error for SPH, unknown translational constraint");
    }
    if (on_sph > 0) {
      sph_settings.bc_motion_slot = h + 1;
      h += 1;
    }
    sph_settings.history_count = h;
    if (pass == 2 && on_sph > 0) {
      // The scratch array serves as one flag per particle and needs room for particle_count
      // integers.
      std::int32_t* flags = pool_i + ip_scratch_1;
      const std::int64_t n = sph_settings.particle_count;
      for (int k = 1; k <= record_count(kCodeBcMotion); ++k) {
        const int type = record_int(kCodeBcMotion, si, k, 2);
        const int id = record_int(kCodeBcMotion, si, k, 3);
        if (!selects_sph(type, id)) continue;
        // Cleared for each command, so that particles of the previous entity do not receive this
        // code. A particle selected by several commands keeps the code of the last one.
        std::fill(flags, flags + n, 0);
        mark_entity_particles(type, id, kCodeBcMotion, flags);
        const float code = static_cast<float>(record_int(kCodeBcMotion, si, k, 4));
        for (std::int64_t p = 0; p < n; ++p)
          if (flags[p] == 1) pool_s[ip_sph_history + (sph_settings.bc_motion_slot - 1) * stride + p] = code;
      }
    }
  }
  // Activation of SPH parts only through geometries.
  {
    const std::int64_t si = 3;
    for (int k = 1; k <= record_count(kCodeActivateElement); ++k) {
      const int type = record_int(kCodeActivateElement, si, k, 2);
      if (type == ENTITY_GEOMETRY) continue;
      if ((type == ENTITY_PART || type == ENTITY_PART_SET) &&
          selects_sph(type, record_int(kCodeActivateElement, si, k, 3))) {
        sph_input_error(kCodeActivateElement, k, "*ACTIVATE_ELEMENTS only G entity type supported for SPH");
      }
    }
  }
  // Appended after the slots were assigned, so the state and motion columns keep their positions.
  if (run_settings.fragment_list_output != 0) h += 6;
  sph_settings.history_count = h;

  if (included.any) {
    // If no line created particles, the included ones set the dimension; otherwise the two must
    // agree.
    if (sph_settings.dimension == 0) sph_settings.dimension = included.dimension;
    if (sph_settings.dimension != included.dimension) {
      sph_input_error(kCodeSph, 1, "SPH, dimension disagrees between included bynaries and created particles");
    }
  }
  // Runs before the report, since it needs the coordinates of the included and the created
  // particles together.
  if (pass == 2) check_sph_domain(2);
  if (pass == 2) write_sph_report(result.hmax);
  return result;
}

}  // namespace sph
