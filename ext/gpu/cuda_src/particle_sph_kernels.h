// Bodies of the SPH kernels of the material particles (kind 4): density,
// velocity gradient, volume change and smoothing shift of one material
// group from its neighbour lists; the Jaumann rotation of the deviatoric
// stress and the deviatoric strain increment; the coordinate smoothing.
// Both back ends run them through launch_items (particle_launch.cpp).
#pragma once

#include <cmath>
#include <cstdint>

#include "ext/gpu/cuda_src/particle_kernels.h"

namespace particles {

// Per-launch values of one material group.
struct ParticlesMatParams {
  std::uint64_t count;        // particles of the group
  std::uint64_t group_count;  // material groups
  std::uint64_t particles;    // N, stride of the neighbour lists
  std::uint64_t n_mat;        // stride of the per-material-particle arrays
  std::uint64_t first;        // group's first particle, from the start of kind 4
  std::uint64_t capacity;     // neighbour capacity per particle
  float dt;                   // current time step
  float time;
};

// The arrays of one material group, offset as noted.
struct ParticlesMatArray {
  const double* material;              // group's material record (100 doubles, host memory)
  const std::int32_t* curve_records;   // 10 ints per curve
  const double* curve_values;          // (x, y) pairs
  const std::int32_t* neighbours;      // + start of kind 4 + first
  std::uint32_t* state;                // + start of kind 4 + first
  float* velocity_gradient;            // not offset (the kernels add first)
  const Float4* pos;                   // + start of kind 4
  const Float4* vel;                   // + start of kind 4
  Float4* shift;                       // + first
  float* density_change;               // + first
  std::int32_t* mat_state;             // + first
  float* density;                      // + first
  float* pressure;                     // + first
  float* strain_increment;             // + first
  float* deviatoric_stress;            // + first
  float* history;                      // + first
  std::int64_t curve_count;            // curve records present (0: none)
};

// The device images of the SPH tables: kind starts and group records.
struct SphTables {
  std::uint64_t kind_start[4];
  ParticleMaterialGroup groups[kMaxMaterialGroups];
};

struct VelgradParams {
  ParticlesMatParams mp;
  ParticlesMatArray a;
  SphTables t;
};

// The velocity gradient of a material particle k (from the start of kind
// 4): nine halves G_ab = 0.5 dv_a/dx_b, as two float4 and one float.
QGPU_HD inline void store_gradient(float* L, std::int64_t n, std::int64_t k, const float g[9]) {
  reinterpret_cast<Float4*>(L)[k] = Float4{g[0], g[3], g[6], g[2]};
  reinterpret_cast<Float4*>(L)[n + k] = Float4{g[1], g[4], g[7], g[5]};
  L[8 * n + k] = g[8];
}
QGPU_HD inline void load_gradient(const float* L, std::int64_t n, std::int64_t k, float g[9]) {
  const Float4 a = reinterpret_cast<const Float4*>(L)[k];
  const Float4 b = reinterpret_cast<const Float4*>(L)[n + k];
  g[0] = a.x;
  g[3] = a.y;
  g[6] = a.z;
  g[2] = a.w;
  g[1] = b.x;
  g[4] = b.y;
  g[7] = b.z;
  g[5] = b.w;
  g[8] = L[8 * n + k];
}

// Density, velocity gradient, volume change of the step and smoothing
// shift of group particle i.
QGPU_HD inline void sph_velgrad(const VelgradParams& p, std::int64_t i) {
  const ParticlesMatArray& A = p.a;
  if (A.state[i] != 0) return;
  const std::int64_t first = static_cast<std::int64_t>(p.mp.first);
  const std::int64_t k = first + i;
  const std::int64_t N = static_cast<std::int64_t>(p.mp.particles);
  const std::int64_t nm = static_cast<std::int64_t>(p.mp.n_mat);
  const std::uint64_t k4 = p.t.kind_start[3];
  const ParticleMaterialGroup* groups = p.t.groups;
  const Float4 pi = A.pos[k], vi = A.vel[k];
  const int gi = group_of(groups, p.mp.group_count, k);
  const ParticleMaterialGroup& Gi = groups[gi];
  const float hi = Gi.smoothing_length;
  const float self = hi > 0.0f ? vi.w * 8.0f / (3.14159265358979f * hi * hi * hi) : 0.0f;
  float rho = self, rho_back = self;
  float S[9] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  int count = 0;
  float Mx = 0.0f, My = 0.0f, Mz = 0.0f, Sx = 0.0f, Sy = 0.0f, Sz = 0.0f;
  const std::int64_t capacity = static_cast<std::int64_t>(p.mp.capacity);
  for (std::int64_t slot = 0; slot < capacity; ++slot) {
    const std::int32_t q = A.neighbours[slot * N + i];
    if (q < 0) break;
    if (static_cast<std::uint64_t>(q) < k4 || q >= N) continue;
    const std::int64_t kq = static_cast<std::int64_t>(static_cast<std::uint64_t>(q) - k4);
    if (kq >= nm) continue;
    const ParticleMaterialGroup& Gq = groups[group_of(groups, p.mp.group_count, kq)];
    const float h = 0.5f * (hi + Gq.smoothing_length);
    const Float4 pq = A.pos[kq], vq = A.vel[kq];
    const float dx[3] = {pq.x - pi.x, pq.y - pi.y, pq.z - pi.z};
    const float dv[3] = {vq.x - vi.x, vq.y - vi.y, vq.z - vi.z};
    const float d = sqrtf(dx[0] * dx[0] + dx[1] * dx[1] + dx[2] * dx[2]);
    const float dd = fmaxf(d, 1e-20f);
    const float e[3] = {dx[0] / dd, dx[1] / dd, dx[2] / dd};
    rho += vq.w * spline_w(d, h);
    const float dW = spline_dw(d, h);
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b) S[3 * a + b] -= vq.w * dv[a] * dW * e[b];
    const float bx = dx[0] - dv[0] * p.mp.dt, by = dx[1] - dv[1] * p.mp.dt, bz = dx[2] - dv[2] * p.mp.dt;
    rho_back += vq.w * spline_w(sqrtf(bx * bx + by * by + bz * bz), h);
    if (Gq.first == Gi.first && Gq.material == Gi.material && Gi.smooth == 1 && Gq.smooth == 1) {
      ++count;
      Mx += dx[0];
      My += dx[1];
      Mz += dx[2];
      if (d < 0.5f * h && d > 0.0f) {
        const float w = (0.5f * h - d) / d;
        Sx += dx[0] * w;
        Sy += dx[1] * w;
        Sz += dx[2] * w;
      }
    }
  }
  A.density[i] = rho;
  A.density_change[i] = rho > 0.0f ? rho_back / rho - 1.0f : 0.0f;
  float g[9];
  for (int c = 0; c < 9; ++c) g[c] = rho > 0.0f ? S[c] / (2.0f * rho) : 0.0f;
  store_gradient(A.velocity_gradient, nm, k, g);
  if (count >= 1 && hi > 0.0f) {
    const float c = static_cast<float>(count);
    const float mx = Mx / c, my = My / c, mz = Mz / c;
    const float m2 = mx * mx + my * my + mz * mz;
    const float ratio = sqrtf(m2) / hi;
    if (ratio < 0.25f) {
      A.shift[i] = Float4{0.1f * Sx, 0.1f * Sy, 0.1f * Sz, 0.0f};
    } else if (ratio < 0.3f) {
      const float along = (Sx * mx + Sy * my + Sz * mz) / m2;
      A.shift[i] = Float4{0.1f * (Sx - along * mx), 0.1f * (Sy - along * my), 0.1f * (Sz - along * mz), 0.0f};
    }
  }
}

struct JaumannParams {
  const std::uint32_t* state;             // + first
  const float* gradient;                  // not offset
  float* strain_increment;                // + first
  float* deviatoric_stress;               // + first
  float dt;
  std::int64_t first;
  std::int64_t n_mat;
  std::int64_t count;
};

// Variant 1: deviatoric strain increment; 2: half-step rotation of the
// deviatoric stress by the spin; 3: both; 0: nothing.
template <int V>
QGPU_HD inline void sph_jaumann_dstrain(const JaumannParams& p, std::int64_t i) {
  if (V == 0 || p.state[i] != 0) return;
  const std::int64_t n = p.n_mat;
  float g[9];
  load_gradient(p.gradient, n, p.first + i, g);
  float L[9];
  for (int c = 0; c < 9; ++c) L[c] = 2.0f * g[c];
  // L[3 a + b] = dv_a / dx_b.
  const float Lxx = L[0], Lxy = L[1], Lxz = L[2], Lyx = L[3], Lyy = L[4], Lyz = L[5], Lzx = L[6], Lzy = L[7],
              Lzz = L[8];
  if (V == 2 || V == 3) {
    float* s = p.deviatoric_stress;
    const float a = (Lyx - Lxy) * p.dt / 4.0f, b = (Lzy - Lyz) * p.dt / 4.0f, c = (Lxz - Lzx) * p.dt / 4.0f;
    const float xx = s[i], yy = s[n + i], zz = s[2 * n + i], xy = s[3 * n + i], yz = s[4 * n + i], zx = s[5 * n + i];
    s[i] = xx - 2.0f * a * xy + 2.0f * c * zx;
    s[n + i] = yy - 2.0f * b * yz + 2.0f * a * xy;
    s[2 * n + i] = zz - 2.0f * c * zx + 2.0f * b * yz;
    s[3 * n + i] = xy + a * (xx - yy) - b * zx + c * yz;
    s[4 * n + i] = yz + b * (yy - zz) - c * xy + a * zx;
    s[5 * n + i] = zx + c * (zz - xx) - a * yz + b * xy;
  }
  if (V == 1 || V == 3) {
    float* e = p.strain_increment;
    const float m = (Lxx + Lyy + Lzz) / 3.0f;
    e[i] = p.dt * (Lxx - m);
    e[n + i] = p.dt * (Lyy - m);
    e[2 * n + i] = p.dt * (Lzz - m);
    e[3 * n + i] = p.dt * (Lxy + Lyx) / 2.0f;
    e[4 * n + i] = p.dt * (Lyz + Lzy) / 2.0f;
    e[5 * n + i] = p.dt * (Lzx + Lxz) / 2.0f;
  }
}

struct SmoothParams {
  const std::uint32_t* state;  // + start of kind 4 + first
  Float4* positions;           // + start of kind 4 + first
  Float4* shift;               // + first
  std::int64_t count;
};

QGPU_HD inline void sph_smooth_coord(const SmoothParams& p, std::int64_t i) {
  if (p.state[i] != 0) return;
  const Float4 s = p.shift[i];
  Float4 x = p.positions[i];
  x.x -= s.x;
  x.y -= s.y;
  x.z -= s.z;
  x.w -= s.w;
  p.positions[i] = x;
  p.shift[i] = Float4{0.0f, 0.0f, 0.0f, 0.0f};
}

}  // namespace particles
