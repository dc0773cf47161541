// Bodies of the discrete-particle kernels (gas, high explosive, soil and
// material particles): the grid hash and cell ranges of the neighbour
// search, the local gas flow, the neighbour and collision-partner search,
// the velocity update with binary collisions, the coordinate update against
// the domain walls and the momenta. One routine of the item index and a
// parameter record per kernel; both back ends run them through
// launch_items (particle_launch.cpp), so both do the same single-precision
// arithmetic.
#pragma once

#include <cmath>
#include <cstdint>

#include "core/database/host_device.h"
#include "core/mesh/segment_walls.h"
#include "ext/gpu/cuda_src/reductions.h"

namespace particles {

using Float4 = GpuFloat4;

// Material groups (kind-4 sub-domains) a device model may hold.
inline constexpr int kMaxMaterialGroups = 10;
// Cell index of inactive particles is the real cell count plus this.
inline constexpr std::uint32_t kParkingOffset = 1;
inline constexpr std::uint32_t kEmptyCell = 0xFFFFFFFFu;

// One kind-4 sub-domain, in ascending order of its first particle.
struct ParticleMaterialGroup {
  std::int32_t first;          // first particle, counted from the start of kind 4
  std::int32_t material;       // material index (0-based)
  std::int32_t material_type;  // 3, 8, 20 or 21
  std::int32_t smooth;         // nonzero: coordinates smoothed after each step
  float density;               // reference density (parameter 1)
  float fluid_param;           // parameter 3 for type 8, else 0
  float shear_modulus;         // parameter 43
  float bulk_modulus;          // parameter 44
  float sound_speed;           // of the group's first particle
  float smoothing_length;      // h of the group's first particle
  float h_ratio;               // smoothing_length / smoothing-length factor
};

// The grid, walls, kinds and groups of one particle step (the host image of
// the block every particle kernel reads).
struct DpParams {
  float grid_min[3];
  float grid_max[3];
  float domain_min[3];
  float domain_max[3];
  float cell_size[3];
  float grid_extent[3];
  std::uint32_t grid_dims[3];
  std::int32_t bc[6];  // lower x, y, z walls, then upper; 1 = reflecting, else open
  std::uint64_t kind_start[4];
  std::uint64_t kind_count[4];
  std::uint64_t group_count;
  float cell_volume;
  float soil_uniform[4];  // stiffness, friction, damping, shear cap
  std::int32_t soil_is_uniform;
  ParticleMaterialGroup groups[kMaxMaterialGroups];
};

struct Int3 {
  std::int32_t x, y, z;
};

// ------------------------------------------------------------------ helpers

enum Kind : int { kGas = 1, kExplosive = 2, kSoil = 3, kMaterial = 4 };

// The kind of particle i, by the kind starts.
QGPU_HD inline int particle_kind(const std::uint64_t* kind_start, std::uint64_t i) {
  if (i < kind_start[1]) return kGas;
  if (i < kind_start[2]) return kExplosive;
  if (i < kind_start[3]) return kSoil;
  return kMaterial;
}
QGPU_HD inline bool is_gas_kind(int k) { return k == kGas || k == kExplosive; }

// The group of the kind-4 particle with kind-4 offset k: the group before
// the first (from the second on) whose first particle lies beyond k, else
// the last group. The count is bounded by the table size.
QGPU_HD inline int group_of(const ParticleMaterialGroup* groups, std::uint64_t group_count, std::int64_t k) {
  const std::int64_t count = group_count > static_cast<std::uint64_t>(kMaxMaterialGroups)
                                 ? kMaxMaterialGroups
                                 : static_cast<std::int64_t>(group_count);
  if (count <= 1) return 0;
  for (std::int64_t g = 1; g < count; ++g)
    if (groups[g].first > k) return static_cast<int>(g - 1);
  return static_cast<int>(count - 1);
}

// floor(x) as a 32-bit cell coordinate; a value that is not a number or
// beyond the 32-bit range gives the nearest end (0 for NaN), so that a
// stray coordinate still lands in a real cell instead of undefined
// arithmetic.
QGPU_HD inline std::int32_t cell_coordinate(float x) {
  const float f = floorf(x);
  if (!(f == f)) return 0;
  if (f >= 2147483520.0f) return 2147483647;
  if (f <= -2147483648.0f) return -2147483647 - 1;
  return static_cast<std::int32_t>(f);
}

// The cell coordinates of a position (before any wrap).
QGPU_HD inline void cell_of(const DpParams& p, const Float4& x, std::int32_t c[3]) {
  c[0] = cell_coordinate((x.x - p.grid_min[0]) / p.cell_size[0]);
  c[1] = cell_coordinate((x.y - p.grid_min[1]) / p.cell_size[1]);
  c[2] = cell_coordinate((x.z - p.grid_min[2]) / p.cell_size[2]);
}

// The parking cell of inactive particles, beyond every real cell.
QGPU_HD inline std::uint32_t parking_cell(const DpParams& p) {
  return p.grid_dims[0] * p.grid_dims[1] * p.grid_dims[2] + kParkingOffset;
}

// Cubic spline of support h: W(r, h) and dW/dr.
QGPU_HD inline float spline_w(float r, float h) {
  if (!(h > 0.0f)) return 0.0f;
  const float q = r / h;
  const float c = 8.0f / (3.14159265358979f * h * h * h);
  if (q < 0.5f) return c * (1.0f - 6.0f * q * q + 6.0f * q * q * q);
  if (q < 1.0f) {
    const float a = 1.0f - q;
    return c * 2.0f * a * a * a;
  }
  return 0.0f;
}
QGPU_HD inline float spline_dw(float r, float h) {
  if (!(h > 0.0f)) return 0.0f;
  const float q = r / h;
  const float c = 8.0f / (3.14159265358979f * h * h * h * h);
  if (q < 0.5f) return c * (-12.0f * q + 18.0f * q * q);
  if (q < 1.0f) {
    const float a = 1.0f - q;
    return -c * 6.0f * a * a;
  }
  return 0.0f;
}

// Equivalent stress of a deviator given by its six components, the sum and
// root in double precision.
QGPU_HD inline double equivalent_stress(float xx, float yy, float zz, float xy, float yz, float zx) {
  const double s = 1.5 * (double{xx} * xx + double{yy} * yy + double{zz} * zz) +
                   3.0 * (double{xy} * xy + double{yz} * yz + double{zx} * zx);
  return sqrt(s);
}

// ----------------------------------------------------------- grid and sort

struct HashParams {
  std::uint32_t* hash;
  std::uint32_t* order;
  const Float4* pos;
  const std::uint32_t* state;
  DpParams dp;
  std::int64_t n;
};

// Cell of particle i (the parking cell when it is inactive), wrapped per
// axis through the unsigned remainder.
QGPU_HD inline void calculate_hash(const HashParams& p, std::int64_t i) {
  std::uint32_t cell;
  if (p.state[i] != 0) {
    cell = parking_cell(p.dp);
  } else {
    std::int32_t c[3];
    cell_of(p.dp, p.pos[i], c);
    std::uint32_t u[3];
    for (int a = 0; a < 3; ++a) {
      const std::uint32_t dim = p.dp.grid_dims[a] > 0 ? p.dp.grid_dims[a] : 1u;
      u[a] = static_cast<std::uint32_t>(c[a]) % dim;
    }
    cell = (u[2] * p.dp.grid_dims[1] + u[1]) * p.dp.grid_dims[0] + u[0];
  }
  p.hash[i] = cell;
  p.order[i] = static_cast<std::uint32_t>(i);
}

struct ReorderParams {
  std::uint32_t* cell_start;
  std::uint32_t* cell_end;
  Float4* sorted_pos;
  Float4* sorted_vel;
  const std::uint32_t* hash;
  const std::uint32_t* order;
  const Float4* pos;
  const Float4* vel;
  std::int64_t n;
};

// Slot i of the sorted keys: the first slot of a cell writes its start and
// the end of the cell before it; the last slot ends its cell at n; then the
// particle of the slot is gathered. The previous slot's key is read directly
// (on the device from the block's staging of the keys), so a cell run across
// a block boundary is marked once.
QGPU_HD inline void reorder_cell_start(const ReorderParams& p, std::int64_t i) {
  const std::uint32_t cell = p.hash[i];
  if (i == 0 || cell != p.hash[i - 1]) {
    p.cell_start[cell] = static_cast<std::uint32_t>(i);
    if (i > 0) p.cell_end[p.hash[i - 1]] = static_cast<std::uint32_t>(i);
  }
  if (i == p.n - 1) p.cell_end[cell] = static_cast<std::uint32_t>(p.n);
  const std::uint32_t o = p.order[i];
  p.sorted_pos[i] = p.pos[o];
  p.sorted_vel[i] = p.vel[o];
}

// -------------------------------------------------------------------- flow

struct FlowParams {
  const std::uint32_t* state;
  const std::uint32_t* cell_start;
  const std::uint32_t* cell_end;
  const Float4* sorted_pos;
  const Float4* sorted_vel;
  const std::uint32_t* order;
  Float4* flow_vel;
  float* thermal;
  DpParams dp;
  std::int64_t n;
};

// Mass-weighted mean velocity of the gas and explosive particles in the
// 5 x 5 x 5 cells around sorted slot i and the neighbours' mean square
// deviation from the mean.
QGPU_HD inline void flow(const FlowParams& p, std::int64_t i) {
  const std::uint32_t o = p.order[i];
  if (!is_gas_kind(particle_kind(p.dp.kind_start, o)) || p.state[o] != 0) return;
  std::int32_t c[3];
  cell_of(p.dp, p.sorted_pos[i], c);
  const std::int32_t nx = static_cast<std::int32_t>(p.dp.grid_dims[0]);
  const std::int32_t ny = static_cast<std::int32_t>(p.dp.grid_dims[1]);
  const std::int32_t nz = static_cast<std::int32_t>(p.dp.grid_dims[2]);
  float W = 0.0f, Px = 0.0f, Py = 0.0f, Pz = 0.0f, Sx = 0.0f, Sy = 0.0f, Sz = 0.0f, Q = 0.0f;
  int count = 0;
  for (std::int32_t dz = -2; dz <= 2; ++dz) {
    const std::int64_t z = std::int64_t{c[2]} + dz;
    if (z < 0 || z >= nz) continue;
    for (std::int32_t dy = -2; dy <= 2; ++dy) {
      const std::int64_t y = std::int64_t{c[1]} + dy;
      if (y < 0 || y >= ny) continue;
      for (std::int32_t dx = -2; dx <= 2; ++dx) {
        const std::int64_t x = std::int64_t{c[0]} + dx;
        if (x < 0 || x >= nx) continue;
        const std::int64_t cell = (z * ny + y) * nx + x;
        const std::uint32_t start = p.cell_start[cell];
        if (start == kEmptyCell) continue;
        std::int64_t end = p.cell_end[cell];
        if (end > p.n) end = p.n;
        for (std::int64_t j = start; j < end; ++j) {
          if (j == i) continue;
          const std::uint32_t q = p.order[j];
          if (!is_gas_kind(particle_kind(p.dp.kind_start, q)) || p.state[q] != 0) continue;
          const Float4 v = p.sorted_vel[j];
          W += v.w;
          Px += v.w * v.x;
          Py += v.w * v.y;
          Pz += v.w * v.z;
          Sx += v.x;
          Sy += v.y;
          Sz += v.z;
          Q += v.x * v.x + v.y * v.y + v.z * v.z;
          ++count;
        }
      }
    }
  }
  if (W > 0.0f) {
    const float ux = Px / W, uy = Py / W, uz = Pz / W;
    const float u2 = ux * ux + uy * uy + uz * uz;
    p.flow_vel[o] = Float4{ux, uy, uz, 0.0f};
    const float fc = static_cast<float>(count);
    p.thermal[o] = Q / fc + u2 - (2.0f / fc) * (Sx * ux + Sy * uy + Sz * uz);
  }
}

// ------------------------------------------------------------- collision

struct CollisionParams {
  const std::uint32_t* state;
  std::uint32_t* contact_count;
  std::int32_t* neighbours;
  std::int32_t* partner;
  const std::uint32_t* cell_start;
  const std::uint32_t* cell_end;
  const Float4* sorted_pos;
  const Float4* sorted_vel;
  const std::uint32_t* order;
  std::int64_t n;
  std::int64_t capacity;
  Int3 octant;
  DpParams dp;
  float dt_mean;
  SegmentWalls walls;  // the structure faces of the step, on the device
};

// Whether a structure face of `w` lies on the line between the centres of
// two particles.
QGPU_HD inline bool wall_between(const SegmentWalls& w, const Float4& a, const Float4& b) {
  const float x[3] = {a.x, a.y, a.z}, y[3] = {b.x, b.y, b.z};
  return segment_crosses_walls(w, x, y);
}

// Time of impact of two spheres of summed radius R: 0 when they overlap,
// -1 when they never touch, else the first touching time.
QGPU_HD inline float impact_time(float dx, float dy, float dz, float dvx, float dvy, float dvz, float d, float R) {
  if (d < R) return 0.0f;
  const float v2 = dvx * dvx + dvy * dvy + dvz * dvz;
  if (v2 == 0.0f) return -1.0f;
  const float b = (dx * dvx + dy * dvy + dz * dvz) / v2;
  const float c = (d * d - R * R) / v2;
  if (b * b > c) return -b - sqrtf(b * b - c);
  return -1.0f;
}

// The contact distance of a colliding pair, as the host's collision search
// takes it: an explosive particle (small before it burns, its products
// spread far) reaches into a particle of another kind by at most half that
// particle's radius and three of its own; other pairs touch at the sum of
// their radii. With the summed radii the products met the air a third less
// often than on the host and handed it too little of their momentum.
QGPU_HD inline float contact_distance(int ki, float ri, int kj, float rj) {
  const bool hi = ki == kExplosive, hj = kj == kExplosive;
  if (hi && !hj) return rj + fminf(0.5f * rj, 3.0f * ri);
  if (!hi && hj) return ri + fminf(0.5f * ri, 3.0f * rj);
  return ri + rj;
}

// Smoothing length of particle q (kind 4), else 0.
QGPU_HD inline float particle_h(const DpParams& dp, int kind, std::uint64_t q) {
  if (kind != kMaterial) return 0.0f;
  const int g = group_of(dp.groups, dp.group_count, static_cast<std::int64_t>(q - dp.kind_start[3]));
  return dp.groups[g].smoothing_length;
}

// Neighbours (soil with soil by touching, material with material within the
// mean smoothing length) and the collision partner of sorted slot i: the
// earliest approaching particle within the mean step of any pair with a gas
// or explosive particle, overruled by the nearest approaching particle of a
// soil-material pair. K fixes
// the kinds present (1 gas/explosive only, 2 soil only, 3 material only, 0
// mixed); F asks for the neighbour counts.
template <int K, int F>
QGPU_HD inline void collision(const CollisionParams& p, std::int64_t i) {
  const std::uint32_t o = p.order[i];
  if (p.state[o] != 0) return;
  const DpParams& dp = p.dp;
  const int ki = K == 1 ? particle_kind(dp.kind_start, o)
                        : (K == 2 ? int{kSoil} : (K == 3 ? int{kMaterial} : particle_kind(dp.kind_start, o)));
  const float hi = (K == 0 || K == 3) ? particle_h(dp, ki, o) : 0.0f;
  const Float4 pi = p.sorted_pos[i];
  const Float4 vi = p.sorted_vel[i];
  std::int32_t c[3];
  cell_of(dp, pi, c);
  std::int32_t u[3];
  for (int a = 0; a < 3; ++a) {
    const std::uint32_t dim = dp.grid_dims[a] > 0 ? dp.grid_dims[a] : 1u;
    u[a] = static_cast<std::int32_t>(static_cast<std::uint32_t>(c[a]) % dim);
  }
  const std::int32_t nx = static_cast<std::int32_t>(dp.grid_dims[0]);
  const std::int32_t ny = static_cast<std::int32_t>(dp.grid_dims[1]);
  const std::int32_t nz = static_cast<std::int32_t>(dp.grid_dims[2]);
  std::int64_t stored = 0;
  std::int64_t best = -1;
  float best_time = 1e20f, best_distance = 1e20f;
  bool other_kind = false;
  for (int a = -1; a <= 1 && stored < p.capacity; ++a) {
    const std::int32_t z = u[2] + a * p.octant.z;
    if (z < 0 || z >= nz) continue;
    for (int b = -1; b <= 1 && stored < p.capacity; ++b) {
      const std::int32_t y = u[1] + b * p.octant.y;
      if (y < 0 || y >= ny) continue;
      for (int cc = -1; cc <= 1 && stored < p.capacity; ++cc) {
        const std::int32_t x = u[0] + cc * p.octant.x;
        if (x < 0 || x >= nx) continue;
        const std::int64_t cell = (std::int64_t{z} * ny + y) * nx + x;
        const std::uint32_t start = p.cell_start[cell];
        if (start == kEmptyCell) continue;
        std::int64_t end = p.cell_end[cell];
        if (end > p.n) end = p.n;
        for (std::int64_t j = start; j < end; ++j) {
          if (j == i) continue;
          const std::uint32_t q = p.order[j];
          const int kj = K == 0 || K == 1 ? particle_kind(dp.kind_start, q) : ki;
          const Float4 pj = p.sorted_pos[j];
          const float dx = pj.x - pi.x, dy = pj.y - pi.y, dz = pj.z - pi.z;
          const float d = sqrtf(dx * dx + dy * dy + dz * dz);
          if (ki == kSoil && kj == kSoil) {
            if (d < pi.w + pj.w && stored < p.capacity) p.neighbours[stored++ * p.n + o] = static_cast<std::int32_t>(q);
            continue;
          }
          if (ki == kMaterial && kj == kMaterial) {
            const float hj = particle_h(dp, kj, q);
            if (d < 0.5f * (hi + hj) && stored < p.capacity)
              p.neighbours[stored++ * p.n + o] = static_cast<std::int32_t>(q);
            continue;
          }
          // The partner's velocity counts only when gas or explosive takes
          // part; otherwise it is taken as 0.
          float dvx = -vi.x, dvy = -vi.y, dvz = -vi.z;
          if (is_gas_kind(ki) || is_gas_kind(kj)) {
            const Float4 vj = p.sorted_vel[j];
            dvx += vj.x;
            dvy += vj.y;
            dvz += vj.z;
          }
          const float approach = dx * dvx + dy * dvy + dz * dvz;
          // Every pair with a gas or explosive particle is a candidate by
          // its time of impact, as on the host, whatever the kinds: taken
          // only once they overlap, and then before every gas partner, soil
          // grains met the explosive products twice as often as on the host
          // and rattled (half again the kinetic energy, a plate above them
          // loaded 50-70 % harder).
          if (is_gas_kind(ki) || is_gas_kind(kj)) {
            if (other_kind) continue;
            const float t = impact_time(dx, dy, dz, dvx, dvy, dvz, d, contact_distance(ki, pi.w, kj, pj.w));
            // Gas does not push gas through the structure: a partner on the
            // far side of a shell or a thin plate is out of reach.
            if (t >= 0.0f && t <= p.dt_mean && t <= best_time && approach < 0.0f &&
                !wall_between(p.walls, pi, pj)) {
              best = q;
              best_time = t;
            }
          } else {
            const float reach = contact_distance(ki, pi.w, kj, pj.w);
            if (d < reach && d < best_distance && approach < 0.0f && !wall_between(p.walls, pi, pj)) {
              best = q;
              best_distance = d;
              best_time = 0.0f;
              other_kind = true;
            }
          }
        }
      }
    }
  }
  if (best >= 0) p.partner[o] = static_cast<std::int32_t>(best);
  if (F == 1 && p.contact_count != nullptr)
    p.contact_count[i] = static_cast<std::uint32_t>(stored + (best >= 0 ? 1 : 0));
}

// ------------------------------------------------------------- velocity

struct VelArrays {
  std::uint32_t* processed;
  const std::uint32_t* state;
  std::uint32_t* collided;
  const std::int32_t* neighbours;
  const std::int32_t* partner;
  Float4* work_pos;  // working positions (list order)
  Float4* new_vel;   // new velocities (list order)
  const Float4* ext_force;
  const Float4* flow_vel;
};

struct SoilArrays {
  const float* stiffness;
  const float* shear_cap;
  const float* friction;
  const float* damping;
};

struct SphArrays {
  const std::int32_t* mat_state;
  const float* density;
  const float* pressure;
  const float* history;
};

struct EnergyArrays {
  float* elastic_energy;
  float* damping_energy;
  float* friction_energy;
  float* volumetric_energy;
  float* deviatoric_work;
  const float* energy_in;
  float* energy_out;
  float* gas_ke;
  float* kinetic_energy;
  const float* exchange_factor;
};

// The kinetic energy entry of particle i (gas and explosive particles in
// gas_ke, the others in kinetic_energy from the first soil particle) set to
// zero: a particle out of play, or leaving this step, carries no kinetic
// energy in the module's sums (the host books what a leaving particle
// takes with it as the energy flux across the boundary).
QGPU_HD inline void clear_kinetic_energy(float* gas_ke, float* kinetic_energy, const std::uint64_t* kind_start,
                                         std::int64_t i) {
  if (is_gas_kind(particle_kind(kind_start, static_cast<std::uint64_t>(i)))) {
    if (gas_ke != nullptr) gas_ke[i] = 0.0f;
  } else if (kinetic_energy != nullptr) {
    kinetic_energy[i - static_cast<std::int64_t>(kind_start[2])] = 0.0f;
  }
}

struct VelParams {
  VelArrays v;
  SoilArrays soil;
  SphArrays sph;
  EnergyArrays e;
  const Float4* pos;
  const Float4* vel;
  const float* velocity_gradient;  // 9 x n_mat (layout of the SPH kernels)
  const float* deviatoric_stress;  // 6 x n_mat, or null
  DpParams dp;
  float dt_prev;
  float dt_curr;
  std::int64_t capacity;
  std::int64_t n;
};

// Outcome of a binary collision for particle i.
struct PairOutcome {
  bool hit;
  float jx, jy, jz;  // impulse n J on i
  float t;           // time of impact
  float energy;      // internal energy after the collision
};

// The binary collision of i with its partner j as i sees it: impulse along
// the line of centres at impact, in the frame of the local flow, with the
// exchange between translational and internal energy that the exchange
// factors set. Both partners compute it with opposite normals, so the pair's
// momentum is kept.
QGPU_HD inline PairOutcome pair_collision(const VelParams& p, std::int64_t i, std::int64_t j) {
  PairOutcome out{false, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  const std::uint64_t* ks = p.dp.kind_start;
  const int ki = particle_kind(ks, static_cast<std::uint64_t>(i)), kj = particle_kind(ks, static_cast<std::uint64_t>(j));
  const Float4 pi = p.pos[i], pj = p.pos[j], vi = p.vel[i], vj = p.vel[j];
  const float R = contact_distance(ki, pi.w, kj, pj.w);
  const float dx = pj.x - pi.x, dy = pj.y - pi.y, dz = pj.z - pi.z;
  const float d = sqrtf(dx * dx + dy * dy + dz * dz);
  float t = impact_time(dx, dy, dz, vj.x - vi.x, vj.y - vi.y, vj.z - vi.z, d, R);
  if (t < 0.0f) t = 0.0f;  // no future contact: the normal at the current positions
  const float qx = (pi.x + vi.x * t) - (pj.x + vj.x * t);
  const float qy = (pi.y + vi.y * t) - (pj.y + vj.y * t);
  const float qz = (pi.z + vi.z * t) - (pj.z + vj.z * t);
  const float ql = sqrtf(qx * qx + qy * qy + qz * qz);
  if (!(ql > 0.0f)) return out;  // coincident centres: no normal
  const float nx = qx / ql, ny = qy / ql, nz = qz / ql;
  float ux = 0.0f, uy = 0.0f, uz = 0.0f;
  if (is_gas_kind(ki) || is_gas_kind(kj)) {
    const Float4 u = p.v.flow_vel[i < j ? i : j];
    ux = u.x;
    uy = u.y;
    uz = u.z;
  }
  const float wix = vi.x - ux, wiy = vi.y - uy, wiz = vi.z - uz;
  const float wjx = vj.x - ux, wjy = vj.y - uy, wjz = vj.z - uz;
  const float ai = nx * wix + ny * wiy + nz * wiz, aj = nx * wjx + ny * wjy + nz * wjz;
  const float kfi = p.e.exchange_factor[i], kfj = p.e.exchange_factor[j];
  const float mi = vi.w, mj = vj.w;
  if (!(mi > 0.0f) || !(mj > 0.0f)) return out;
  // Only gas and explosive particles hold internal energy in the balance: a
  // soil grain or a material particle takes part with none and keeps none,
  // its share of the collision's internal energy goes to its gas partner.
  // (A share left on the grain, negative when the exchange cannot be met,
  // J at the vertex below, is booked nowhere: the soil column's balance rose
  // by the grains' summed share, 0.7 kJ in 0.6 ms.)
  const bool holds_i = is_gas_kind(ki), holds_j = is_gas_kind(kj);
  const float ei = holds_i ? p.e.energy_in[i] : 0.0f, ej = holds_j ? p.e.energy_in[j] : 0.0f;
  const float E =
      0.5f * (kfi * mi * (wix * wix + wiy * wiy + wiz * wiz) + kfj * mj * (wjx * wjx + wjy * wjy + wjz * wjz)) - ei - ej;
  const float B = (kfj + 1.0f) * aj - (kfi + 1.0f) * ai;
  const float M = 0.5f * ((kfi + 1.0f) / mi + (kfj + 1.0f) / mj);
  const float X = E / M, Y = B / M;
  const float D = Y * Y / 4.0f - X;
  float J, r = 0.0f;
  if (X == 0.0f) {
    J = -Y;
  } else if (D < 0.0f) {
    J = -Y / 2.0f;
    r = 0.5f * M * D;
  } else {
    J = -Y / 2.0f - sqrtf(D);
  }
  if (!(J <= 0.0f)) return out;
  const float w2x = wix - nx * J / mi, w2y = wiy - ny * J / mi, w2z = wiz - nz * J / mi;
  out.hit = true;
  out.jx = nx * J;
  out.jy = ny * J;
  out.jz = nz * J;
  out.t = t;
  const float own = 0.5f * kfi * mi * (w2x * w2x + w2y * w2y + w2z * w2z) + r;
  float partner = 0.0f;
  if (holds_i && !holds_j) {
    const float v2x = wjx + nx * J / mj, v2y = wjy + ny * J / mj, v2z = wjz + nz * J / mj;
    partner = 0.5f * kfj * mj * (v2x * v2x + v2y * v2y + v2z * v2z) + r;
  }
  out.energy = holds_i ? own + partner : 0.0f;
  return out;
}

// Stores the velocity and the working position of i after a collision at
// time t with impulse c (the coordinate update then moves with the new
// velocity less the collision's change until the impact and with the new
// velocity after it). Only the collision's own change of velocity shifts the
// position: the step's forces (grain contact, structure contact) act over
// the whole step, and shifting by their change as well would move a loaded
// soil grain against its contact force, a work that no energy term books.
QGPU_HD inline void store_collided(const VelParams& p, std::int64_t i, const Float4& vi, const Float4& pi, float vx,
                                   float vy, float vz, const PairOutcome& c) {
  p.v.new_vel[i] = Float4{vx, vy, vz, vi.w};
  const float s = c.t / vi.w;
  p.v.work_pos[i] = Float4{pi.x + s * c.jx, pi.y + s * c.jy, pi.z + s * c.jz, pi.w};
}

// Velocity of particle i (list order): external force, soil grain contact
// (K bit 2), SPH forces of material particles (K bit 4), a binary collision
// with a partner of another kind (mixed K), with its energies. F = 1 takes
// the soil properties from the uniform values.
template <int K, int F>
QGPU_HD inline void vel_mix(const VelParams& p, std::int64_t i) {
  const VelArrays& V = p.v;
  const EnergyArrays& E = p.e;
  if (V.state[i] != 0) {
    E.energy_out[i] = E.energy_in[i];
    clear_kinetic_energy(E.gas_ke, E.kinetic_energy, p.dp.kind_start, i);
    return;
  }
  const DpParams& dp = p.dp;
  const std::uint64_t* ks = dp.kind_start;
  const int ki = particle_kind(ks, static_cast<std::uint64_t>(i));
  const Float4 f = V.ext_force[i];
  float fx = -f.x, fy = -f.y, fz = -f.z;
  const Float4 pi = p.pos[i], vi = p.vel[i];
  const float mi = vi.w;
  float ei = E.energy_in[i];
  double elastic = 0.0, damping = 0.0;
  float friction = 0.0f, volumetric = 0.0f, deviatoric = 0.0f, dev_work = 0.0f;
  // Sums of the deviatoric, pressure and artificial-viscosity pair forces on
  // a material particle (as they enter the accumulator), for their work.
  float grain_damping_force[3] = {0.0f, 0.0f, 0.0f}, grain_friction_force[3] = {0.0f, 0.0f, 0.0f};
  float dev_force[3] = {0.0f, 0.0f, 0.0f}, pres_force[3] = {0.0f, 0.0f, 0.0f}, visc_force[3] = {0.0f, 0.0f, 0.0f};
  const std::int64_t n = p.n;
  if ((K & 2) != 0 && ki == kSoil) {
    const std::int64_t s = i - static_cast<std::int64_t>(ks[2]);
    float kci, mui, ci, capi;
    if (F == 1) {
      kci = dp.soil_uniform[0];
      mui = dp.soil_uniform[1];
      ci = dp.soil_uniform[2];
      capi = dp.soil_uniform[3];
    } else {
      kci = p.soil.stiffness[s];
      mui = p.soil.friction[s];
      ci = p.soil.damping[s];
      capi = p.soil.shear_cap[s];
    }
    for (std::int64_t slot = 0; slot < p.capacity; ++slot) {
      const std::int32_t q = V.neighbours[slot * n + i];
      if (q < 0) break;
      if (q >= n || particle_kind(ks, static_cast<std::uint64_t>(q)) != kSoil) continue;
      const Float4 pq = p.pos[q], vq = p.vel[q];
      const float dx = pq.x - pi.x, dy = pq.y - pi.y, dz = pq.z - pi.z;
      const float d = sqrtf(dx * dx + dy * dy + dz * dz);
      if (!(d > 0.0f)) continue;
      float kc = kci, mu = mui, c = ci, cap = capi;
      if (F != 1) {
        const std::int64_t sq = q - static_cast<std::int64_t>(ks[2]);
        kc = fminf(kc, p.soil.stiffness[sq]);
        mu = fminf(mu, p.soil.friction[sq]);
        c = fminf(c, p.soil.damping[sq]);
        cap = fminf(cap, p.soil.shear_cap[sq]);
      }
      const float delta = pi.w + pq.w - d;
      const float kn = delta >= 0.0f ? kc : 0.0f;
      const float nx = dx / d, ny = dy / d, nz = dz / d;
      const float Fn = kn * delta;
      const float dvx = vq.x - vi.x, dvy = vq.y - vi.y, dvz = vq.z - vi.z;
      const float vn = dvx * nx + dvy * ny + dvz * nz;
      float tx = 0.0f, ty = 0.0f, tz = 0.0f, Ft = 0.0f;
      if (mu > 0.0f) {
        float vtx = dvx - vn * nx, vty = dvy - vn * ny, vtz = dvz - vn * nz;
        const float vt = sqrtf(vtx * vtx + vty * vty + vtz * vtz);
        if (vt > 0.0f) {
          tx = vtx / vt;
          ty = vty / vt;
          tz = vtz / vt;
        } else {
          tx = vtx;
          ty = vty;
          tz = vtz;
        }
        Ft = mu * fminf(Fn, kn * cap * (pi.w + pq.w));
        const float mmin = fminf(mi, vq.w);
        const float slide = 2.0f * Ft * p.dt_curr / mmin;
        const float limit = slide > 0.0f ? fminf(1.0f, 0.2f * vt / slide) : 1.0f;
        Ft *= limit;
      }
      elastic += 0.25 * double{delta} * double{Fn};
      for (int a = 0; a < 3; ++a) {
        const float na = a == 0 ? nx : (a == 1 ? ny : nz), ta = a == 0 ? tx : (a == 1 ? ty : tz);
        grain_damping_force[a] -= c * vn * na;
        grain_friction_force[a] -= Ft * ta;
      }
      fx += Fn * nx - c * vn * nx - Ft * tx;
      fy += Fn * ny - c * vn * ny - Ft * ty;
      fz += Fn * nz - c * vn * nz - Ft * tz;
    }
  }
  if ((K & 4) != 0 && ki == kMaterial) {
    const std::int64_t nm = static_cast<std::int64_t>(dp.kind_count[3]);
    const std::int64_t k = i - static_cast<std::int64_t>(ks[3]);
    const int gi = group_of(dp.groups, dp.group_count, k);
    const ParticleMaterialGroup& G = dp.groups[gi];
    const float rho_i = p.sph.density[k], pr_i = p.sph.pressure[k];
    const float V0 = G.density > 0.0f ? mi / G.density : 0.0f;
    volumetric = G.bulk_modulus > 0.0f ? 0.5f * V0 * pr_i * pr_i / G.bulk_modulus : 0.0f;
    float si[6] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    if (p.deviatoric_stress != nullptr)
      for (int c = 0; c < 6; ++c) si[c] = p.deviatoric_stress[c * nm + k];
    if (G.shear_modulus > 0.0f) {
      const float seq = static_cast<float>(equivalent_stress(si[0], si[1], si[2], si[3], si[4], si[5]));
      deviatoric = 0.5f * V0 * seq * seq / G.shear_modulus;
    }
    const float* L = p.velocity_gradient;
    for (std::int64_t slot = 0; slot < p.capacity; ++slot) {
      const std::int32_t q = V.neighbours[slot * n + i];
      if (q < 0) break;
      if (q >= n || particle_kind(ks, static_cast<std::uint64_t>(q)) != kMaterial) continue;
      const Float4 pq = p.pos[q], vq = p.vel[q];
      const float dx = pq.x - pi.x, dy = pq.y - pi.y, dz = pq.z - pi.z;
      const float d = sqrtf(dx * dx + dy * dy + dz * dz);
      if (!(d > 0.0f)) continue;
      const std::int64_t kq = q - static_cast<std::int64_t>(ks[3]);
      const ParticleMaterialGroup& Gq = dp.groups[group_of(dp.groups, dp.group_count, kq)];
      const float h = 0.5f * (G.smoothing_length + Gq.smoothing_length);
      const float dd = fmaxf(d, 1e-20f);
      const float ex = dx / dd, ey = dy / dd, ez = dz / dd;
      const float dvx = vq.x - vi.x, dvy = vq.y - vi.y, dvz = vq.z - vi.z;
      float vn = dvx * ex + dvy * ey + dvz * ez;
      const bool same_solid = G.shear_modulus > 0.0f && G.shear_modulus == Gq.shear_modulus;
      if (!same_solid && L != nullptr) {
        // Relative velocity less the part the mean velocity gradient explains.
        float g[2][9];
        const std::int64_t kk[2] = {k, kq};
        for (int s = 0; s < 2; ++s) {
          const Float4 a = reinterpret_cast<const Float4*>(L)[kk[s]];
          const Float4 b = reinterpret_cast<const Float4*>(L)[nm + kk[s]];
          const float zz = L[8 * nm + kk[s]];
          // G_ab, a the velocity component, b the direction.
          g[s][0] = a.x;  // xx
          g[s][3] = a.y;  // yx
          g[s][6] = a.z;  // zx
          g[s][2] = a.w;  // xz
          g[s][1] = b.x;  // xy
          g[s][4] = b.y;  // yy
          g[s][7] = b.z;  // zy
          g[s][5] = b.w;  // yz
          g[s][8] = zz;   // zz
        }
        const float cx = dvx - d * ((g[0][0] + g[1][0]) * ex + (g[0][1] + g[1][1]) * ey + (g[0][2] + g[1][2]) * ez);
        const float cy = dvy - d * ((g[0][3] + g[1][3]) * ex + (g[0][4] + g[1][4]) * ey + (g[0][5] + g[1][5]) * ez);
        const float cz = dvz - d * ((g[0][6] + g[1][6]) * ex + (g[0][7] + g[1][7]) * ey + (g[0][8] + g[1][8]) * ez);
        const float vnc = cx * ex + cy * ey + cz * ez;
        if (fabsf(vnc) < fabsf(vn)) vn = vnc;
      }
      const float dW = spline_dw(d, h);
      const float rho_q = p.sph.density[kq], pr_q = p.sph.pressure[kq];
      const float mm = mi * vq.w * dW;
      const float P = rho_i > 0.0f && rho_q > 0.0f ? mm * (pr_i / (rho_i * rho_i) + pr_q / (rho_q * rho_q)) : 0.0f;
      const float cmin = fminf(G.sound_speed, Gq.sound_speed);
      const float Pi = rho_i + rho_q > 0.0f ? mm * 0.1f * vn * (2.0f * cmin - 3.0f * vn) / (rho_i + rho_q) : 0.0f;
      float Tx = 0.0f, Ty = 0.0f, Tz = 0.0f;
      if (p.deviatoric_stress != nullptr && rho_i > 0.0f && rho_q > 0.0f &&
          (G.fluid_param > 0.0f || Gq.fluid_param > 0.0f || same_solid)) {
        float s[6];
        for (int c = 0; c < 6; ++c) s[c] = 0.5f * (si[c] + p.deviatoric_stress[c * nm + kq]);
        const float tx = s[0] * ex + s[3] * ey + s[5] * ez;
        const float ty = s[3] * ex + s[1] * ey + s[4] * ez;
        const float tz = s[5] * ex + s[4] * ey + s[2] * ez;
        const float w = mm * (1.0f / (rho_i * rho_i) + 1.0f / (rho_q * rho_q));
        Tx = w * tx;
        Ty = w * ty;
        Tz = w * tz;
      }
      fx += ex * (Pi - P) + Tx;
      fy += ey * (Pi - P) + Ty;
      fz += ez * (Pi - P) + Tz;
      dev_force[0] += Tx;
      dev_force[1] += Ty;
      dev_force[2] += Tz;
      visc_force[0] += ex * Pi;
      visc_force[1] += ey * Pi;
      visc_force[2] += ez * Pi;
      pres_force[0] -= ex * P;
      pres_force[1] -= ey * P;
      pres_force[2] -= ez * P;
    }
  }
  bool hit = false;
  PairOutcome collision{};
  if (K == 3 || K == 5 || K == 6 || K == 7) {
    const std::int32_t j = V.partner[i];
    if (j >= 0 && j < n && j != i && V.state[j] == 0 && V.partner[j] == i) {
      const int kj = particle_kind(ks, static_cast<std::uint64_t>(j));
      const bool other = is_gas_kind(ki) ? !is_gas_kind(kj) : kj != ki;
      if (other) {
        const PairOutcome c = pair_collision(p, i, j);
        if (c.hit && p.dt_prev > 0.0f) {
          fx += c.jx / p.dt_prev;
          fy += c.jy / p.dt_prev;
          fz += c.jz / p.dt_prev;
          ei = c.energy;
          hit = true;
          collision = c;
        }
      }
    }
  }
  const float vx = vi.x - p.dt_prev * fx / mi, vy = vi.y - p.dt_prev * fy / mi, vz = vi.z - p.dt_prev * fz / mi;
  if (hit) {
    store_collided(p, i, vi, pi, vx, vy, vz, collision);
    V.processed[i] = 1;
    V.collided[i] = 1;
  } else {
    V.new_vel[i] = Float4{vx, vy, vz, mi};
  }
  // The forces' work over the step is taken at the mean of the velocity
  // after the collision (the collision keeps the pair's energy on its own:
  // its impulse moves kinetic into internal energy) and the new velocity.
  // The mean of the old and the new velocity would leave the cross term of
  // the impulse and the forces, J.F dt / 2m a collision, unbooked.
  const float bx = hit ? vi.x - collision.jx / mi : vi.x, by = hit ? vi.y - collision.jy / mi : vi.y,
              bz = hit ? vi.z - collision.jz / mi : vi.z;
  if ((K & 2) != 0 && ki == kSoil) {
    // The contact damping and friction work at the step's mean velocity, as
    // the material particles' stress work below.
    const float mx = 0.5f * (bx + vx), my = 0.5f * (by + vy), mz = 0.5f * (bz + vz);
    damping = double{p.dt_prev} * (double{grain_damping_force[0]} * mx + double{grain_damping_force[1]} * my +
                                   double{grain_damping_force[2]} * mz);
    friction = p.dt_prev * (grain_friction_force[0] * mx + grain_friction_force[1] * my + grain_friction_force[2] * mz);
  }
  if ((K & 4) != 0 && ki == kMaterial) {
    // The work of the pair forces over the step, at the mean of the old and
    // the new velocity: the particle's kinetic energy changes by exactly the
    // work of the forces that move it, where the old velocity alone would
    // leave dt^2 |F|^2 / 2m a step unbooked (the balance would rise).
    // The pressure forces' work is booked with the deviatoric work: the
    // closed-form volumetric energy p^2 V0 / 2K holds the work of the
    // pressure forces only as far as the density follows p / K, which it
    // does not on impact (the module books the difference as plastic).
    const float mx = 0.5f * (bx + vx), my = 0.5f * (by + vy), mz = 0.5f * (bz + vz);
    const float pres_work = p.dt_prev * (pres_force[0] * mx + pres_force[1] * my + pres_force[2] * mz);
    const std::int64_t k = i - static_cast<std::int64_t>(ks[3]);
    const bool solid = dp.groups[group_of(dp.groups, dp.group_count, k)].shear_modulus > 0.0f;
    dev_work = (solid ? p.dt_prev * (dev_force[0] * mx + dev_force[1] * my + dev_force[2] * mz) : 0.0f) + pres_work;
    damping = double{p.dt_prev} * (double{visc_force[0]} * mx + double{visc_force[1]} * my + double{visc_force[2]} * mz);
  }
  const float ke = 0.5f * mi * (vx * vx + vy * vy + vz * vz);
  if (is_gas_kind(ki)) {
    E.gas_ke[i] = ke;
  } else {
    const std::int64_t s = i - static_cast<std::int64_t>(ks[2]);
    E.kinetic_energy[s] = ke;
    if (ki == kSoil) {
      E.elastic_energy[s] = static_cast<float>(elastic);
      E.damping_energy[s] = static_cast<float>(damping);
      E.friction_energy[s] = friction;
    } else {
      const std::int64_t k = i - static_cast<std::int64_t>(ks[3]);
      E.elastic_energy[s] = deviatoric;
      E.damping_energy[s] = static_cast<float>(damping);
      E.volumetric_energy[k] = volumetric;
      E.deviatoric_work[k] = dev_work;
    }
  }
  E.energy_out[i] = ei;
}

// Binary collision of mutual gas/explosive partners that the mixed update
// left alone; a pair that separates (J > 0) keeps the velocity written by
// vel_mix.
QGPU_HD inline void vel_gas(const VelParams& p, std::int64_t i) {
  const VelArrays& V = p.v;
  if (V.state[i] != 0) {
    p.e.energy_out[i] = p.e.energy_in[i];
    return;
  }
  if (V.processed[i] != 0) return;
  const std::uint64_t* ks = p.dp.kind_start;
  if (!is_gas_kind(particle_kind(ks, static_cast<std::uint64_t>(i)))) return;
  const std::int32_t j = V.partner[i];
  if (j < 0 || j >= p.n || j == i) return;
  if (!is_gas_kind(particle_kind(ks, static_cast<std::uint64_t>(j))) || V.state[j] != 0 || V.partner[j] != i) return;
  const PairOutcome c = pair_collision(p, i, j);
  if (!c.hit || !(p.dt_prev > 0.0f)) return;
  const Float4 f = V.ext_force[i];
  const Float4 pi = p.pos[i], vi = p.vel[i];
  const float mi = vi.w;
  const float fx = -f.x + c.jx / p.dt_prev, fy = -f.y + c.jy / p.dt_prev, fz = -f.z + c.jz / p.dt_prev;
  const float vx = vi.x - p.dt_prev * fx / mi, vy = vi.y - p.dt_prev * fy / mi, vz = vi.z - p.dt_prev * fz / mi;
  store_collided(p, i, vi, pi, vx, vy, vz, c);
  V.collided[i] = 1;
  p.e.energy_out[i] = c.energy;
  p.e.gas_ke[i] = 0.5f * mi * (vx * vx + vy * vy + vz * vz);
}

// ------------------------------------------------------ coordinates, momenta

struct CoordParams {
  std::uint32_t* state;
  Float4* positions;
  Float4* velocities;
  float* speed;
  float* gas_ke;          // or null
  float* kinetic_energy;  // or null
  DpParams dp;
  float dt_mean;
  std::int64_t n;
};

// Moves particle i with its new velocity; a reflecting wall mirrors it
// (material particles stop on the wall), an open wall marks it as leaving.
QGPU_HD inline void update_coord(const CoordParams& p, std::int64_t i) {
  // A particle out of play has no speed: the kind maxima read every entry.
  if (p.state[i] != 0) {
    p.speed[i] = 0.0f;
    return;
  }
  Float4 x = p.positions[i];
  Float4 v = p.velocities[i];
  float* xs[3] = {&x.x, &x.y, &x.z};
  float* vs[3] = {&v.x, &v.y, &v.z};
  for (int a = 0; a < 3; ++a) *xs[a] = *xs[a] + *vs[a] * p.dt_mean;
  const bool material = particle_kind(p.dp.kind_start, static_cast<std::uint64_t>(i)) == kMaterial;
  bool leaving = false;
  for (int a = 0; a < 3; ++a) {
    const float lo = p.dp.domain_min[a], hi = p.dp.domain_max[a];
    const bool below = *xs[a] < lo, above = *xs[a] > hi;
    if (!below && !above) continue;
    const float wall = below ? lo : hi;
    const int code = p.dp.bc[below ? a : a + 3];
    if (code == 1 && !leaving) {
      if (material) {
        *xs[a] = wall;
        *vs[a] = 0.0f;
      } else {
        *xs[a] = static_cast<float>(2.0 * double{wall} - double{*xs[a]});
        *vs[a] = -*vs[a];
      }
    } else {
      leaving = true;
    }
  }
  p.speed[i] = sqrtf(v.x * v.x + v.y * v.y + v.z * v.z);
  p.positions[i] = x;
  p.velocities[i] = v;
  p.state[i] = leaving ? 1u : 0u;
  if (leaving) clear_kinetic_energy(p.gas_ke, p.kinetic_energy, p.dp.kind_start, i);
}

struct MomentumParams {
  const std::uint32_t* state;
  const Float4* velocities;
  float* momentum;  // 3 n: x run, y run, z run
  std::int64_t n;
};

QGPU_HD inline void energy_momentum(const MomentumParams& p, std::int64_t i) {
  if (p.state[i] != 0) return;
  const Float4 v = p.velocities[i];
  p.momentum[i] = v.w * v.x;
  p.momentum[p.n + i] = v.w * v.y;
  p.momentum[2 * p.n + i] = v.w * v.z;
}

}  // namespace particles
