// Device kernels of the conjugate-gradient solve of selective mass scaling:
// the element-wise vector steps (namespace vec_ops) and the product of the
// nodal compressed-row matrix with a vector of nodal 3-vectors (namespace
// spmv). Each kernel is a QGPU_HD body of one item and a parameter record;
// cg_launch.h runs them on either back end.
#pragma once

#include <cstdint>

#include "core/database/host_device.h"

namespace vec_ops {

struct VectorParams {
  double* x = nullptr;
  double* y = nullptr;
  double* out = nullptr;
  const std::int32_t* mask = nullptr;
  double a = 0.0;
};

// out[i] = x[i] y[i] (the products; the sum is taken by gpu_sum_double).
QGPU_HD inline void blas_dot(const VectorParams& p, std::int64_t i) { p.out[i] = p.x[i] * p.y[i]; }
// y[i] = x[i] a + y[i].
QGPU_HD inline void blas_axpy(const VectorParams& p, std::int64_t i) { p.y[i] = p.x[i] * p.a + p.y[i]; }
// x[i] = x[i] a.
QGPU_HD inline void blas_scal(const VectorParams& p, std::int64_t i) { p.x[i] = p.x[i] * p.a; }
// x[i] = x[i] mask[i].
QGPU_HD inline void vector_mult(const VectorParams& p, std::int64_t i) {
  p.x[i] = p.x[i] * static_cast<double>(p.mask[i]);
}

}  // namespace vec_ops

namespace spmv {

// A matrix over nodes, 0-based: row r holds entries row_ptr[r] ..
// row_ptr[r + 1] - 1 with node columns `cols`; every single-precision entry
// multiplies the three components of its column node.
struct CsrParams {
  const float* vals = nullptr;
  const std::int32_t* row_ptr = nullptr;
  const std::int32_t* cols = nullptr;
  const double* x = nullptr;
  double* y = nullptr;
  std::int64_t rows = 0;
};

inline constexpr int kLanes = 32;

// One row as a warp of 32 lanes sums it: lane l takes the entries start + l,
// start + l + 32, ...; the lane sums fold to lane 0 over the offsets 16, 8,
// 4, 2, 1. The order of the sums is that of the warp kernel, so both back
// ends add the same terms in the same order.
QGPU_HD inline void csr_vector_row(const CsrParams& p, std::int64_t r) {
  const std::int32_t start = p.row_ptr[r], end = p.row_ptr[r + 1];
  double sx[kLanes], sy[kLanes], sz[kLanes];
  for (int lane = 0; lane < kLanes; ++lane) {
    double ax = 0.0, ay = 0.0, az = 0.0;
    for (std::int32_t k = start + lane; k < end; k += kLanes) {
      const double v = static_cast<double>(p.vals[k]);
      const double* xc = p.x + 3 * std::int64_t{p.cols[k]};
      ax += v * xc[0];
      ay += v * xc[1];
      az += v * xc[2];
    }
    sx[lane] = ax;
    sy[lane] = ay;
    sz[lane] = az;
  }
  for (int offset = kLanes / 2; offset >= 1; offset /= 2)
    for (int lane = 0; lane < offset; ++lane) {
      sx[lane] += sx[lane + offset];
      sy[lane] += sy[lane + offset];
      sz[lane] += sz[lane + offset];
    }
  double* yr = p.y + 3 * r;
  yr[0] = sx[0];
  yr[1] = sy[0];
  yr[2] = sz[0];
}

// One row by one thread: its entries in storage order. Items beyond the
// last row find none and do nothing (the launcher starts three per row).
QGPU_HD inline void csr_scalar_row(const CsrParams& p, std::int64_t r) {
  if (r >= p.rows) return;
  double ax = 0.0, ay = 0.0, az = 0.0;
  for (std::int32_t k = p.row_ptr[r]; k < p.row_ptr[r + 1]; ++k) {
    const double v = static_cast<double>(p.vals[k]);
    const double* xc = p.x + 3 * std::int64_t{p.cols[k]};
    ax += v * xc[0];
    ay += v * xc[1];
    az += v * xc[2];
  }
  double* yr = p.y + 3 * r;
  yr[0] = ax;
  yr[1] = ay;
  yr[2] = az;
}

}  // namespace spmv
