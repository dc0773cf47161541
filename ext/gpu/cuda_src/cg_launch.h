// Launchers of the conjugate-gradient kernels (cg_kernels.h), defined once
// for the host back end (cg_launch.cpp) and once by nvcc (cg_launch.cu
// includes the same file). All run on the default stream of the caller's
// current device and return without waiting.
#pragma once

#include <cstdint>

// out[i] = x[i] y[i], i < n.
void launch_kernel_blas_dot(double* out, const double* x, const double* y, std::int64_t n);
// y[i] = x[i] a + y[i].
void launch_kernel_blas_axpy(double a, const double* x, double* y, std::int64_t n);
// x[i] = x[i] a.
void launch_kernel_blas_scal(double a, double* x, std::int64_t n);
// a[i] = a[i] mask[i].
void launch_kernel_vector_mult(double* a, const std::int32_t* mask, std::int64_t n);
// y = A x for the nodal matrix (vals, row_ptr, cols) of n / 3 rows and the
// vectors x, y of n doubles: the warp-per-row kernel while the rows fit ten
// per block in the device's grid, else the thread-per-row kernel.
void launch_kernel_spmv_csr(const float* vals, const std::int32_t* row_ptr, const std::int32_t* cols,
                            const double* x, double* y, std::int64_t n);
