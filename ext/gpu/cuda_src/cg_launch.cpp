/*
 * Starts the conjugate-gradient kernels by packing raw pointers and a scalar into a parameter
 * record and handing it, with an item count and a block size, to launch_items. The vector steps
 * share one record type and use one item per double. The matrix product has its own record, uses
 * one item per nodal row, and picks between two row kernels by matrix size.
 */
#include "ext/gpu/cuda_src/cg_launch.h"

#include "ext/gpu/cuda_src/cg_kernels.h"
#include "ext/gpu/runtime/qgpu_launch.h"

namespace {
constexpr unsigned kBlasBlock = 256;
constexpr unsigned kMaskBlock = 512;
// Ten warps of 32 lanes per block of the row kernel.
constexpr unsigned kVectorBlock = 320;
constexpr unsigned kScalarBlock = 224;

// Fields a kernel does not use stay null or zero; mask is always left null here, so the masking
// launcher sets it afterwards.
vec_ops::VectorParams vectors(double* x, double* y, double* out, double a) {
  vec_ops::VectorParams p;
  p.x = x;
  p.y = y;
  p.out = out;
  p.a = a;
  return p;
}
}  // namespace

void launch_kernel_blas_dot(double* out, const double* x, const double* y, std::int64_t n) {
  // The casts only fit the shared record's non-const pointers: blas_dot reads x and y and writes
  // out alone, so x and y may be the same vector.
  const vec_ops::VectorParams p = vectors(const_cast<double*>(x), const_cast<double*>(y), out, 0.0);
  launch_items<vec_ops::VectorParams, vec_ops::blas_dot>("kernel_blas_dot", n, kBlasBlock, nullptr, p, __FILE__,
                                                         __LINE__);
}

void launch_kernel_blas_axpy(double a, const double* x, double* y, std::int64_t n) {
  const vec_ops::VectorParams p = vectors(const_cast<double*>(x), y, nullptr, a);
  launch_items<vec_ops::VectorParams, vec_ops::blas_axpy>("kernel_blas_axpy", n, kBlasBlock, nullptr, p, __FILE__,
                                                          __LINE__);
}

void launch_kernel_blas_scal(double a, double* x, std::int64_t n) {
  const vec_ops::VectorParams p = vectors(x, nullptr, nullptr, a);
  launch_items<vec_ops::VectorParams, vec_ops::blas_scal>("kernel_blas_scal", n, kBlasBlock, nullptr, p, __FILE__,
                                                          __LINE__);
}

// The vector travels in the record's x; a mask entry of 1 keeps a finite component and 0 clears
// it.
void launch_kernel_vector_mult(double* a, const std::int32_t* mask, std::int64_t n) {
  vec_ops::VectorParams p = vectors(a, nullptr, nullptr, 0.0);
  p.mask = mask;
  launch_items<vec_ops::VectorParams, vec_ops::vector_mult>("kernel_vector_mult", n, kMaskBlock, nullptr, p,
                                                            __FILE__, __LINE__);
}

// y must not overlap x, because rows are written while others still read x.
void launch_kernel_spmv_csr(const float* vals, const std::int32_t* row_ptr, const std::int32_t* cols,
                            const double* x, double* y, std::int64_t n) {
  spmv::CsrParams p;
  p.vals = vals;
  p.row_ptr = row_ptr;
  p.cols = cols;
  p.x = x;
  p.y = y;
  // n counts doubles, three per node, so n = 12 gives 4 rows.
  p.rows = n / 3;
  // A block of 320 threads holds ten 32-lane rows, so a grid limit of 65535 blocks sends up to
  // 655349 rows to the warp kernel. The two kernels add a row's terms in different orders, so last
  // bits can differ across this switch.
  if (p.rows < 10 * gpu_max_grid_size_x())
    launch_items<spmv::CsrParams, spmv::csr_vector_row>("kernel_csr_vector", p.rows, kVectorBlock, nullptr, p,
                                                        __FILE__, __LINE__);
  else
    launch_items<spmv::CsrParams, spmv::csr_scalar_row>("kernel_csr_scalar", p.rows, kScalarBlock, nullptr, p,
                                                        __FILE__, __LINE__);
}
