#include "core/sph/sph_particles.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/sph_settings.h"
#include "core/input/keyword_codes.h"
#include "core/input/message_codes.h"
#include "core/input/messages.h"
#include "core/mesh/element_exports.h"
#include "core/mesh/element_types.h"
#include "core/mesh/model_counts.h"
#include "core/records/entity_selection.h"
#include "core/sph/sph_common.h"
#include "core/sph/sph_inside.h"

namespace sph {

namespace {


// 0.01 in single precision, added before a count is truncated.
constexpr double kCountMargin = static_cast<double>(0.01f);
// Most particles of one run: every column of the history must stay
// addressable with 32-bit particle numbers.
constexpr std::int64_t kMaxParticles = 200'000'000;

bool solid_formulation(int f) { return f == 1000 || f == 1006; }

// Smoothing length over spacing of a line filled in three dimensions: 1.6
// in the stress-tensor formulations, whose solid particles take the wider
// neighbourhood, 1.3 in the fluid formulations and in a default-formulation
// model of fluids alone. Under pressure the cubic lattice of still water is
// unstable at 1.6: lattice modes in which neighbours close into pairs or
// layers slide have a negative stiffness growing with the pressure, and the
// particles drift into pairs and onto the walls within seconds.
double volume_factor(const LineContext& line) {
  return solid_formulation(line.formulation) && !(line.formulation == 1006 && line.fluid_model) ? 1.6 : 1.3;
}

// Cells of length d along a length L.
std::int64_t axis_count(double length, double d) {
  const double n = std::trunc(length / d + kCountMargin);
  if (!(n > 0.0)) return 0;
  if (n > 1e9) sph_input_error(kCodeSph, 1, "a part line of *SPH asks for more than 10^9 particles along one axis");
  return static_cast<std::int64_t>(n);
}
std::int64_t even(std::int64_t n) { return 2 * (n / 2); }

// Rejects a lattice of more candidate points than a run may hold before any
// point is walked: candidates dropped by trimming or by the shape never
// reach the particle count, so the count alone would not bound the loops.
void check_candidates(double candidates) {
  if (!(candidates <= static_cast<double>(kMaxParticles)))
    sph_input_error(kCodeSph, 1, "a part line of *SPH asks for more than 2*10^8 particles");
}
double product(const std::int64_t* n) {
  return static_cast<double>(n[0]) * static_cast<double>(n[1]) * static_cast<double>(n[2]);
}

// Appends particles: pass 1 counts, pass 2 writes the record at the next
// particle number.
class ParticleSink {
 public:
  ParticleSink(const LineContext& line, CreationState& state) : line_(line), state_(state) {}

  // Drops a candidate closer than t to an active symmetry plane.
  bool trimmed(const double* p, double t) const {
    for (int j = 0; j < 3; ++j)
      if (line_.symmetry[j] == 1 && p[j] < t) return true;
    return false;
  }

  void add(const double* p, float h, double mass, int status) {
    const std::int64_t n = sph_settings.particle_count;
    if (n + 1 > kMaxParticles) sph_input_error(kCodeSph, 1, "*SPH creates more than 2*10^8 particles");
    sph_settings.particle_count = static_cast<std::int32_t>(n + 1);
    if (line_.pass != 2) return;
    float* coord = pool_s + ip_sph_coord + 4 * n;
    coord[0] = static_cast<float>(p[0]);
    coord[1] = static_cast<float>(p[1]);
    coord[2] = static_cast<float>(p[2]);
    coord[3] = h;
    pool_s[ip_sph_velo + 4 * n + 3] = static_cast<float>(mass);
    pool_s[ip_sph_density + n] = static_cast<float>(line_.material.density);
    pool_s[ip_sph_eint + n] = static_cast<float>(line_.material.energy);
    pool_s[ip_sph_pres + n] = 0.0f;
    pool_i[ip_sph_part + n] = line_.part_index;
    pool_i[ip_sph_geo + n] = line_.line;
    pool_i[ip_sph_id + n] = static_cast<std::int32_t>(n + 1);
    pool_i[ip_sph_ghost + n] = 0;
    if (status != 0) pool_i[ip_sph_fail + n] = status;
    const std::int64_t stride = line_.stride;
    for (int c = 0; c < 2; ++c) {
      const int column = line_.material.history_column[c];
      if (column >= 1 && column <= sph_settings.history_count)
        pool_s[ip_sph_history + (column - 1) * stride + n] = static_cast<float>(line_.material.history_value[c]);
    }
  }

  void smoothing(float h) {
    state_.hmax = std::max(state_.hmax, h);
    state_.line_h = h;
  }

 private:
  const LineContext& line_;
  CreationState& state_;
};

// A point of the generator's frame in global coordinates.
void to_global(int csys, const double* a, double* p) {
  if (csys <= 0 || csys > model_counts.csys_count) {
    p[0] = a[0], p[1] = a[1], p[2] = a[2];
    return;
  }
  const double* r = pool_r + ip_csys_rdat + 20 * std::int64_t{csys - 1};
  for (int j = 0; j < 3; ++j) p[j] = r[j] + a[0] * r[3 + j] + a[1] * r[6 + j] + a[2] * r[9 + j];
}

// A box of the part line u whose lattice would hold no particle, or only
// particles without volume, is an input error: at the box's second corner
// value of the axis when the box is flat along it, at the part line's
// spacing of the axis when the three-dimensional lattice gets no cell.
[[noreturn]] void flat_box(int geometry_id, int axis) {
  input_error(geometry_message_code(GEOMETRY_BOX), geometry_ordinal(geometry_id), 2, 4 + axis, kMessageBoxHasNoExtentAlongThis, 1);
  end_run_after_input_error();
}
[[noreturn]] void box_without_cells(const LineContext& line, int axis, std::int64_t spacings) {
  sph_field_error(line.line + 1, 3 + axis, kMessageBoxUnderTwoSpacingsDeepOn, static_cast<int>(spacings));
}

void create_box(const LineContext& line, int geometry_id, const GeometryParams& g, ParticleSink& sink) {
  const double* lo = g.value;
  const double* hi = g.value + 3;
  const double length[3] = {hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]};
  // The corners are sorted: a length is negative only when it is no number.
  for (int j = 0; j < 3; ++j)
    if (!(length[j] > 0.0)) flat_box(geometry_id, j);
  std::int64_t n[3];
  for (int j = 0; j < 3; ++j) n[j] = axis_count(length[j], line.spacing[j]);
  double s[3];
  float h = 0.0f;
  if (n[2] < 2 && n[1] < 2) {
    sph_settings.smoothing_factor = 2.0;
    sph_settings.dimension = 1;
    n[0] = std::max<std::int64_t>(1, n[0]);
    n[1] = n[2] = 1;
    s[0] = length[0] / static_cast<double>(n[0]);
    s[1] = length[1];
    s[2] = length[2];
    h = static_cast<float>(2.0 * s[0]);
  } else if (n[2] < 2) {
    sph_settings.smoothing_factor = 1.6;
    sph_settings.dimension = 2;
    n[0] = std::max<std::int64_t>(1, n[0]);
    n[1] = even(n[1]);
    n[2] = 1;
    s[0] = length[0] / static_cast<double>(n[0]);
    s[1] = length[1] / static_cast<double>(n[1]);
    s[2] = length[2];
    h = static_cast<float>(1.6 * std::max(s[0], s[1]));
  } else {
    sph_settings.smoothing_factor = volume_factor(line);
    sph_settings.dimension = 3;
    // Even counts: an axis of fewer than two spacings gets no cell, and the
    // line no particle (a layer one spacing thick is laid across z).
    for (int j = 0; j < 3; ++j)
      if (even(n[j]) == 0) box_without_cells(line, j, n[j]);
    for (std::int64_t& c : n) c = even(c);
    for (int j = 0; j < 3; ++j) s[j] = length[j] / static_cast<double>(n[j]);
    h = static_cast<float>(sph_settings.smoothing_factor * std::max({s[0], s[1], s[2]}));
  }
  check_candidates(product(n));
  sink.smoothing(h);
  const int reversed = line.emitter && line.emitter_side <= 3 ? line.emitter_side - 1 : -1;
  const int status = line.emitter ? 2 : 0;
  const double mass = line.material.density * s[0] * s[1] * s[2];
  const double t = static_cast<double>(0.1f * h);
  const int csys = round_id(g.value[15]);
  std::int64_t idx[3];
  for (idx[0] = 1; idx[0] <= n[0]; ++idx[0])
    for (idx[1] = 1; idx[1] <= n[1]; ++idx[1])
      for (idx[2] = 1; idx[2] <= n[2]; ++idx[2]) {
        double a[3];
        for (int j = 0; j < 3; ++j) {
          const double i = j == reversed ? static_cast<double>(n[j] - idx[j] + 1) : static_cast<double>(idx[j]);
          a[j] = lo[j] + (i - 0.5) * s[j];
        }
        double p[3];
        to_global(csys, a, p);
        if (sink.trimmed(p, t)) continue;
        sink.add(p, h, mass, status);
      }
}

void create_sphere(const LineContext& line, int geometry_id, const GeometryParams& g, ParticleSink& sink) {
  const double* c = g.value;
  const double outer = g.value[3], inner = g.value[4];
  const double r = std::max(outer, inner), d = 2.0 * r;
  std::int64_t n[3];
  for (int j = 0; j < 3; ++j) n[j] = even(std::max<std::int64_t>(1, axis_count(d, line.spacing[j])));
  if (n[0] < 2 || n[1] < 2 || n[2] < 2) sph_catalogue_error(kCodeSph, 1, kMessageInvalidNodeSpacingInGeometryWith, geometry_id);
  check_candidates(product(n));
  sph_settings.smoothing_factor = volume_factor(line);
  sph_settings.dimension = 3;
  double s[3], start[3];
  for (int j = 0; j < 3; ++j) {
    s[j] = d / static_cast<double>(n[j]);
    start[j] = line.symmetry[j] == 1 ? std::max(c[j] - r, 0.0) : c[j] - r;
  }
  const float h = static_cast<float>(sph_settings.smoothing_factor * std::max({s[0], s[1], s[2]}));
  const double mass = line.material.density * s[0] * s[1] * s[2];
  const double t = static_cast<double>(0.1f * h);
  std::int64_t idx[3];
  for (idx[0] = 1; idx[0] <= n[0]; ++idx[0])
    for (idx[1] = 1; idx[1] <= n[1]; ++idx[1])
      for (idx[2] = 1; idx[2] <= n[2]; ++idx[2]) {
        double p[3], dist2 = 0.0;
        for (int j = 0; j < 3; ++j) {
          p[j] = start[j] + (static_cast<double>(idx[j]) - 0.5) * s[j];
          dist2 += (p[j] - c[j]) * (p[j] - c[j]);
        }
        const double dist = std::sqrt(dist2);
        if (!(dist >= inner * 0.999999 && dist < outer * 1.000001)) continue;
        sink.smoothing(h);
        if (sink.trimmed(p, t)) continue;
        sink.add(p, h, mass, 0);
      }
}

void cross(const double* a, const double* b, double* c) {
  c[0] = a[1] * b[2] - a[2] * b[1];
  c[1] = a[2] * b[0] - a[0] * b[2];
  c[2] = a[0] * b[1] - a[1] * b[0];
}

void create_pipe(const LineContext& line, int geometry_id, const GeometryParams& g, ParticleSink& sink) {
  const double* p1 = g.value;
  const double* p2 = g.value + 3;
  const double g7 = g.value[6], g8 = g.value[7];
  const double g9 = g.value[8] == 0.0 ? g7 : g.value[8];
  const double g10 = g.value[9] == 0.0 ? g8 : g.value[9];
  const double r_min = std::min({g7, g8, g9, g10}), r_max = std::max({g7, g8, g9, g10});
  const double a[3] = {p2[0] - p1[0], p2[1] - p1[1], p2[2] - p1[2]};
  const double length = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
  if (!(length > 0.0) || !(r_max > 0.0) || r_min < 0.0) sph_catalogue_error(kCodeSph, 1, kMessageInvalidNodeSpacingInGeometryWith, geometry_id);
  const double u[3] = {a[0] / length, a[1] / length, a[2] / length};
  double frame_a[3], frame_b[3];
  if (a[0] == 0.0 || a[1] == 0.0 || a[2] == 0.0) {
    double w[3] = {0.0, 0.0, 0.0};
    w[a[0] == 0.0 ? 0 : (a[1] == 0.0 ? 1 : 2)] = 1.0;
    for (int j = 0; j < 3; ++j) frame_a[j] = w[j];
    cross(w, u, frame_b);
  } else {
    double nv[3] = {a[1] + a[2], -(a[2] + a[0]), a[1] - a[0]};
    const double norm = std::sqrt(nv[0] * nv[0] + nv[1] * nv[1] + nv[2] * nv[2]);
    for (double& v : nv) v /= norm;
    for (int j = 0; j < 3; ++j) frame_b[j] = nv[j];
    cross(u, nv, frame_a);
  }
  const double dx = line.spacing[0], dy = line.spacing[1];
  const double nd_real = std::trunc(2.0 * r_max / dy);
  if (nd_real > 1e6) sph_input_error(kCodeSph, 1, "a pipe of *SPH asks for more than 10^6 particles across");
  const std::int64_t n_d = static_cast<std::int64_t>(nd_real);
  sph_settings.smoothing_factor = n_d == 1 ? 2.0 : volume_factor(line);
  const double factor = sph_settings.smoothing_factor;
  const std::int64_t n_g = even(n_d);
  const double s = n_g > 0 ? 2.0 * r_max / static_cast<double>(n_g) : 0.0;
  const int csys = round_id(g.value[15]);
  const double t_trim_factor = 0.1;
  bool rings = line.no_symmetry;
  const double two_pi = 2.0 * std::numbers::pi;
  // Radial rings of the cross-section.
  std::int64_t n_r = 0;
  double d_r = 0.0;
  if (rings) {
    n_r = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::min(std::trunc((r_max - r_min) / dy), 1e6)));
    d_r = (r_max - r_min) / static_cast<double>(n_r);
    if (!(d_r > 0.0)) sph_catalogue_error(kCodeSph, 1, kMessageInvalidNodeSpacingInGeometryWith, geometry_id);
  }
  auto ring_points = [&](std::int64_t j) {
    const double rj = r_min + (static_cast<double>(j) - 0.5) * d_r;
    return std::max<std::int64_t>(1, static_cast<std::int64_t>(std::min(std::trunc(two_pi * rj / d_r), 1e7)));
  };
  // Every point of the rings, ring by ring from the inside: at(b, c, d_t)
  // with the point's in-plane coordinates and its ring spacing.
  auto each_ring_point = [&](auto&& at) {
    for (std::int64_t j = 1; j <= n_r; ++j) {
      const double rj = r_min + (static_cast<double>(j) - 0.5) * d_r;
      const std::int64_t n_t = ring_points(j);
      const float dtheta = static_cast<float>(two_pi / static_cast<double>(n_t));
      const double d_t = two_pi * rj / static_cast<double>(n_t);
      for (std::int64_t k = 1; k <= n_t; ++k) {
        const double theta = static_cast<double>(k - 1) * static_cast<double>(dtheta);
        at(rj * std::cos(theta), rj * std::sin(theta), d_t);
      }
    }
  };
  // Points of one cross-section: the rings, whose outermost ring has the
  // most points, or the square grid.
  const double section = rings ? static_cast<double>(n_r) * static_cast<double>(ring_points(n_r))
                               : static_cast<double>(n_g) * static_cast<double>(std::max(n_g, n_d));
  auto emit = [&](const double* local, float h, double mass, int status) {
    sink.smoothing(h);
    double p[3];
    to_global(csys, local, p);
    if (sink.trimmed(p, static_cast<double>(static_cast<float>(t_trim_factor) * h))) return;
    sink.add(p, h, mass, status);
  };

  if (std::trunc(length / dx) == 1.0) {
    // One layer: the cross-section in the plane of P1 along the global x and y axes.
    sph_settings.dimension = 2;
    check_candidates(section);
    auto keep = [&](double pp, double qq) {
      const double ta = u[0] * pp + u[1] * qq;
      if (!(ta >= -1e-5 * length && ta < length * (1.0 + 1e-5))) return false;
      const double r = std::sqrt(std::max(0.0, pp * pp + qq * qq - ta * ta));
      const double f = ta / length;
      const double ro = (1.0 - f) * g7 + f * g9, ri = (1.0 - f) * g8 + f * g10;
      return r <= ro + 1e-5 * ro && r >= ri - 1e-5 * ro;
    };
    auto point = [&](double pp, double qq, double d1, double d2) {
      if (!keep(pp, qq)) return;
      const float h = static_cast<float>(factor * std::max(d1, d2));
      const double local[3] = {p1[0] + pp, p1[1] + qq, 0.0};
      emit(local, h, line.material.density * d1 * d2, 0);
    };
    if (rings) {
      each_ring_point([&](double b, double c, double d_t) { point(b, c, d_r, d_t); });
    } else {
      for (std::int64_t j = 1; j <= n_g; ++j)
        for (std::int64_t k = 1; k <= n_d; ++k)
          point(static_cast<double>(j - 1) * s - r_max, static_cast<double>(k - 1) * s - r_max, s, s);
    }
    return;
  }

  sph_settings.dimension = 3;
  const std::int64_t n_a = even(static_cast<std::int64_t>(std::min(std::trunc(length / dx), 1e9)));
  if (n_a < 1) return;
  check_candidates(section * static_cast<double>(n_a));
  if (line.emitter && line.emitter_side != 1) rings = false;
  const double d_a = length / static_cast<double>(n_a);
  const int status = line.emitter ? 2 : 0;
  const bool shifted_grid = line.emitter && line.emitter_side >= 2;
  auto place = [&](double axial, double b, double c, double d_r_here, double d_t_here) {
    const double r = std::sqrt(b * b + c * c);
    if (!(r >= r_min - 1e-5 * r_max && r <= r_max * (1.0 + 1e-5))) return;
    const float h = static_cast<float>(factor * std::max({d_a, d_r_here, d_t_here}));
    double local[3];
    for (int j = 0; j < 3; ++j) local[j] = p1[j] + axial * u[j] + b * frame_b[j] + c * frame_a[j];
    emit(local, h, line.material.density * d_a * d_r_here * d_t_here, status);
  };
  for (std::int64_t m = 1; m <= n_a; ++m) {
    const double axial = line.emitter && line.emitter_side == 1
                             ? (static_cast<double>(n_a - m) + 0.5) * d_a
                             : (static_cast<double>(m) - 0.5) * d_a;
    if (rings) {
      each_ring_point([&](double b, double c, double d_t) { place(axial, b, c, d_r, d_t); });
    } else {
      for (std::int64_t j = 1; j <= n_g; ++j)
        for (std::int64_t k = 1; k <= n_g; ++k) {
          double b = (static_cast<double>(j) - 0.5) * s - r_max;
          double c = (static_cast<double>(k) - 0.5) * s - r_max;
          if (shifted_grid) {
            b = static_cast<double>(line.emitter_side == 2 ? n_g - j : j - 1) * s - r_max;
            c = static_cast<double>(line.emitter_side == 3 ? n_g - k : k - 1) * s - r_max;
          }
          place(axial, b, c, s, s);
        }
    }
  }
}

void create_part(const LineContext& line, const GeometryParams& g, ParticleSink& sink) {
  const double factor = volume_factor(line);
  sph_settings.smoothing_factor = factor;
  const int nodes = std::max(model_counts.node_count, 0);
  std::vector<std::int32_t> flags(static_cast<std::size_t>(nodes) + std::max(model_counts.face_count, 0) + 1, 0);
  int entity = ENTITY_PART, part_id = round_id(g.value[0]);
  mark_entity_nodes(flags.data(), entity, part_id, kCodeSph);
  const double dx = line.spacing[0];
  const double t = 0.1 * dx;
  auto flagged = [&](int node) { return node >= 1 && node <= nodes && flags[node - 1] == 1; };
  for (int type = 1; type <= kSolidTypeCount; ++type) {
    for (int e = 1; e <= model_counts.element_type_counts[type - 1]; ++e) {
      int en[kMaxElementNodes] = {};
      element_nodes_(&e, &type, en);
      bool all = true;
      for (int c = 0; c < kTypeCorners[type - 1] && all; ++c) all = flagged(en[c]);
      if (!all) continue;
      const double volume = element_volume_(&e, &type);
      if (!(volume > 0.0)) sph_input_error(kCodeSph, 1, "an element of a part geometry of *SPH has no positive volume");
      const float h = static_cast<float>(factor * std::cbrt(volume));
      sink.smoothing(h);
      double p[3];
      element_centroid(e, type, p);
      if (sink.trimmed(p, t)) continue;
      sink.add(p, h, line.material.density * volume, 0);
    }
  }
  int shell = ELEMENT_SHELL;
  for (int e = 1; e <= model_counts.shell_count; ++e) {
    int en[kMaxElementNodes] = {};
    element_nodes_(&e, &shell, en);
    if (!(flagged(en[0]) && flagged(en[1]) && flagged(en[2]) && flagged(en[3]))) continue;
    // The closed shell surface of the part is filled on the shared lattice.
    const FaceRange range = geometry_face_range(round_id(g.value[1]));
    const LatticeFill fill = sph_fill_lattice(range, dx, line.spacing[1], line.spacing[2], line.fill_box);
    if (fill.two_dimensional) sph_settings.dimension = 2;
    const float h = static_cast<float>(factor * dx);
    const double mass = sph_settings.dimension == 2 ? line.material.density * dx * line.spacing[1]
                                                    : line.material.density * dx * line.spacing[1] * line.spacing[2];
    sink.smoothing(h);
    for (std::size_t k = 0; k < fill.inside.size(); ++k) {
      if (fill.inside[k] != -1) continue;
      const double* p = fill.position.data() + 3 * k;
      if (sink.trimmed(p, t)) continue;
      sink.add(p, h, mass, 0);
    }
    break;
  }
}

}  // namespace

void create_line_particles(const LineContext& line, int geometry_id, int type, const GeometryParams& g,
                           CreationState& state) {
  // The emitting side names a face of the emitter's geometry: 1, 2, 3 emit
  // along +x, +y, +z, 4, 5, 6 along -x, -y, -z. Any other code is refused at
  // its field before a particle is laid.
  if (line.emitter && (line.emitter_side < 1 || line.emitter_side > 6)) {
    input_error(kCodeEmitter, 1, 1, 2, kMessageIemitterSideIsUndefined, 1);
  }
  ParticleSink sink(line, state);
  state.line_h = 0.0f;
  switch (type) {
    case GEOMETRY_BOX: create_box(line, geometry_id, g, sink); break;
    case GEOMETRY_SPHERE: create_sphere(line, geometry_id, g, sink); break;
    case GEOMETRY_PIPE: create_pipe(line, geometry_id, g, sink); break;
    case GEOMETRY_PART: create_part(line, g, sink); break;
    default: break;
  }
}

void mark_part_particles(int part_id, std::int32_t* flags) {
  const std::int64_t n = sph_settings.particle_count;
  for (std::int64_t k = 0; k < n; ++k) {
    const int part = pool_i[ip_sph_part + k];
    if (part >= 1 && part <= model_counts.part_count && pool_i[ip_part_i2u + part - 1] == part_id) flags[k] = 1;
  }
}

std::int64_t count_zero_entries(const std::int32_t* values) {
  std::int64_t zeros = 0;
  for (std::int64_t k = 0; k < sph_settings.particle_count; ++k) zeros += values[k] == 0 ? 1 : 0;
  return zeros;
}

}  // namespace sph
