/*
 * Solves A x = b on the device by conjugate gradients, with the masked degrees of freedom held at
 * zero. init creates the streams and arrays, upload_structure then fills the matrix and set_values
 * may refresh its values; solve can run after that, once per right-hand side. Inside solve the
 * work vectors stay on the device, and the host sees the sums that give alpha and beta and, at the
 * end, the solution. solve also raises the counters that print_timing reports.
 */
#include "ext/gpu/src/conjugate_gradient.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ext/gpu/cuda_src/cg_launch.h"
#include "ext/gpu/cuda_src/reductions.h"
#include "ext/gpu/src/gpu_api.h"

namespace {

template <class T>
T* device_array(std::int64_t count, int line) {
  return static_cast<T*>(gpu_malloc_device(count, static_cast<int>(sizeof(T)), __FILE__, line));
}

template <class T>
void release_array(T*& pointer) {
  if (pointer != nullptr) gpu_free_device(pointer, __FILE__, __LINE__);
  pointer = nullptr;
}

}  // namespace

// Negative counts become zero. The record is copied, its host arrays are not: they must stay valid
// until upload_structure has read them.
ConjugateGradient::ConjugateGradient(const ConjugateGradientInitParam& record, int flags, int peer_copy_switch,
                                     const std::string& info_path)
    : flags_(flags),
      peer_copy_switch_(peer_copy_switch),
      n_(record.row_count > 0 ? record.row_count : 0),
      nnz_(record.nonzero_count > 0 ? record.nonzero_count : 0),
      host_(record),
      info_path_(info_path) {
  module_timing_init(timing_, info_path);
}

const char* ConjugateGradient::source_file() { return __FILE__; }

// Twelve degrees of freedom, for example, give 4 rows and 5 row starts. The contact module uses
// estimate_mode too, so its earlier value is put back after the calls.
void ConjugateGradient::allocate(bool real) {
  const bool was = estimate_mode;
  if (!real) estimate_mode = true;
  // The matrix is over nodes: n / 3 rows, n / 3 + 1 row starts.
  const std::int64_t rows = n_ / 3;
  mask_ = device_array<std::int32_t>(n_, __LINE__);
  b_ = device_array<double>(n_, __LINE__);
  vals_ = device_array<float>(nnz_, __LINE__);
  cols_ = device_array<std::int32_t>(nnz_, __LINE__);
  row_ptr_ = device_array<std::int32_t>(rows + 1, __LINE__);
  p_ = device_array<double>(n_, __LINE__);
  r_ = device_array<double>(n_, __LINE__);
  x_ = device_array<double>(n_, __LINE__);
  ap_ = device_array<double>(n_, __LINE__);
  products_ = device_array<double>(n_, __LINE__);
  estimate_mode = was;
  // What the calls return in an estimate is no array to work with, so the pointers go back to null
  // and release skips them.
  if (!real) {
    mask_ = nullptr;
    b_ = p_ = r_ = x_ = ap_ = products_ = nullptr;
    vals_ = nullptr;
    cols_ = row_ptr_ = nullptr;
  }
}

int ConjugateGradient::init() {
  streams_ = static_cast<qgpu::Stream*>(gpu_malloc_paged(kStreamCount * sizeof(qgpu::Stream), __FILE__, __LINE__));
  for (int k = 0; k < kStreamCount; ++k) check_cuda_call(qgpu::stream_create(&streams_[k]), __FILE__, __LINE__);
  allocate(true);
  return qgpu::kSuccess;
}

int ConjugateGradient::plan(const DevicePlan& plan) {
  plan_ = plan;
  return qgpu::kSuccess;
}

// Copies from the arrays named in the constructor's record, so init must have run and those arrays
// must still exist. The row starts have one entry more than the rows: the end of the last row.
int ConjugateGradient::upload_structure() {
  module_timer_start(timing_.send_timer);
  const std::int64_t rows = n_ / 3;
  check_cuda_call(qgpu::memcpy(vals_, host_.values, nnz_ * sizeof(float), qgpu::CopyKind::HostToDevice), __FILE__,
                  __LINE__);
  check_cuda_call(qgpu::memcpy(cols_, host_.columns, nnz_ * sizeof(std::int32_t), qgpu::CopyKind::HostToDevice),
                  __FILE__, __LINE__);
  check_cuda_call(qgpu::memcpy(row_ptr_, host_.rows, (rows + 1) * sizeof(std::int32_t),
                               qgpu::CopyKind::HostToDevice),
                  __FILE__, __LINE__);
  timer_stop_record(*timing_.send_timer);
  return qgpu::kSuccess;
}

// Replaces the values alone: the new ones must follow the uploaded columns and row starts in
// number and order.
int ConjugateGradient::set_values(const float* values) {
  module_timer_start(timing_.send_timer);
  check_cuda_call(qgpu::memcpy(vals_, values, nnz_ * sizeof(float), qgpu::CopyKind::HostToDevice), __FILE__,
                  __LINE__);
  timer_stop_record(*timing_.send_timer);
  return qgpu::kSuccess;
}

int ConjugateGradient::solve(const ConjugateRuntimeParam& record) {
  outcome_ = CgOutcome{};
  if (n_ == 0) return qgpu::kSuccess;
  const std::size_t bytes = static_cast<std::size_t>(n_) * sizeof(double);
  // Upload: right-hand side and mask on two streams, joined by the device
  // wait before the iteration.
  module_timer_start(timing_.send_timer);
  check_cuda_call(qgpu::memcpy_async(b_, record.rhs, bytes, qgpu::CopyKind::HostToDevice, streams_[0]), __FILE__,
                  __LINE__);
  if (check_after_copy) check_cuda_call(qgpu::stream_synchronize(streams_[0]), __FILE__, __LINE__);
  check_cuda_call(qgpu::memcpy_async(mask_, record.mask, static_cast<std::size_t>(n_) * sizeof(std::int32_t),
                                     qgpu::CopyKind::HostToDevice, streams_[1]),
                  __FILE__, __LINE__);
  if (check_after_copy) check_cuda_call(qgpu::stream_synchronize(streams_[1]), __FILE__, __LINE__);
  // With x at zero the first residual is the masked right-hand side itself, so r_ and p_ can start
  // as copies of b_ without a matrix product.
  check_cuda_call(qgpu::memset(x_, 0, bytes), __FILE__, __LINE__);
  check_cuda_call(qgpu::device_synchronize(), __FILE__, __LINE__);
  timer_stop_record(*timing_.send_timer);

  module_timer_start(timing_.compute_timer);
  launch_kernel_vector_mult(b_, mask_, n_);
  check_cuda_call(qgpu::memcpy(r_, b_, bytes, qgpu::CopyKind::DeviceToDevice), __FILE__, __LINE__);
  check_cuda_call(qgpu::memcpy(p_, b_, bytes, qgpu::CopyKind::DeviceToDevice), __FILE__, __LINE__);
  launch_kernel_blas_dot(products_, r_, r_, n_);
  rr_ = gpu_sum_double(products_, n_, allocator_, nullptr);
  const double rr0 = rr_;
  // A zero right-hand side is solved by x = 0; skipping the loop avoids 0 / 0 in the ratio.
  if (rr0 != 0.0) {
    int k = 0;
    double ratio = 1.0;
    while (true) {
      ++k;
      launch_kernel_spmv_csr(vals_, row_ptr_, cols_, p_, ap_, n_);
      // The product fills masked rows too; clearing them keeps r_, p_ and so x_ at zero there.
      launch_kernel_vector_mult(ap_, mask_, n_);
      launch_kernel_blas_dot(products_, p_, ap_, n_);
      const double curvature = gpu_sum_double(products_, n_, allocator_, nullptr);
      // A direction without curvature (an empty row under a free load, or a
      // right-hand side that is not a number) cannot reduce the residual:
      // the iterate so far is kept and the solve reported as unconverged,
      // rather than turned into NaN by a division by zero.
      if (!(curvature > 0.0) || !std::isfinite(curvature)) break;
      // One unknown with A = 2 and b = 4: rr is 16, A p is 8, the curvature 32 and alpha 0.5, so x
      // becomes 2, r becomes 0 and the loop ends after one pass.
      alpha_ = rr_ / curvature;
      launch_kernel_blas_axpy(alpha_, p_, x_, n_);
      launch_kernel_blas_axpy(-alpha_, ap_, r_, n_);
      launch_kernel_blas_dot(products_, r_, r_, n_);
      rr_new_ = gpu_sum_double(products_, n_, allocator_, nullptr);
      beta_ = rr_new_ / rr_;
      rr_ = rr_new_;
      // Scaling comes before adding r_, which gives p = r + beta p; the other order would scale
      // the new residual as well.
      launch_kernel_blas_scal(beta_, p_, n_);
      launch_kernel_blas_axpy(1.0, r_, p_, n_);
      ratio = rr_new_ / rr0;
      // The ratio is of squared norms, so the tolerance of 1e-8 means a residual 1e-4 times the
      // first one.
      if (k >= kCgMaxIterations || ratio <= kCgTolerance) break;
    }
    outcome_.iterations = k;
    outcome_.ratio = ratio;
    ++solves_;
    iterations_ += k;
    most_iterations_ = std::max(most_iterations_, k);
    if (!outcome_.converged()) ++unconverged_;
  }
  check_cuda_call(qgpu::device_synchronize(), __FILE__, __LINE__);
  timer_stop_record(*timing_.compute_timer);

  module_timer_start(timing_.receive_timer);
  check_cuda_call(qgpu::memcpy(record.solution, x_, bytes, qgpu::CopyKind::DeviceToHost), __FILE__, __LINE__);
  timer_stop_record(*timing_.receive_timer);
  return qgpu::kSuccess;
}

// The class has no destructor, so the streams and arrays live until this call; the flag makes a
// repeated call return at once.
int ConjugateGradient::release() {
  if (released_) return qgpu::kSuccess;
  released_ = true;
  if (streams_ != nullptr) {
    for (int k = 0; k < kStreamCount; ++k)
      if (streams_[k] != nullptr) qgpu::stream_destroy(streams_[k]);
    gpu_free_paged(streams_);
    streams_ = nullptr;
  }
  release_array(b_);
  release_array(mask_);
  release_array(vals_);
  release_array(cols_);
  release_array(row_ptr_);
  release_array(p_);
  release_array(r_);
  release_array(x_);
  release_array(ap_);
  release_array(products_);
  allocator_.free_all();
  return qgpu::kSuccess;
}

void ConjugateGradient::print_timing() const {
  module_timing_print(timing_, true, "sms");
  char line[200];
  std::snprintf(line, sizeof(line), "   sms iterations: %lld in %lld solves, at most %d per solve, %lld unconverged\n",
                static_cast<long long>(iterations_), static_cast<long long>(solves_), most_iterations_,
                static_cast<long long>(unconverged_));
  write_info_text(info_path_, line, "a");
}
