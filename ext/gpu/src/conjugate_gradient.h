// The device solve of selective mass scaling: plain conjugate gradients on
// the nodal compressed-row matrix the core hands over once (values again
// when they change), one right-hand side of three components per node and a
// mask of the free degrees of freedom per step. Every task runs on the
// worker of the module's device.
#pragma once

#include <cstdint>
#include <string>

#include "ext/gpu/runtime/qgpu.h"
#include "ext/gpu/src/bridge_records.h"
#include "ext/gpu/runtime/cached_allocator.h"
#include "ext/gpu/src/gpu_planner.h"
#include "ext/gpu/src/module_timing.h"

// Largest number of iterations of one solve and the relative squared
// residual that ends it.
inline constexpr int kCgMaxIterations = 200;
inline constexpr double kCgTolerance = 1e-8;

// How the last solve ended: its iterations and r.r / r0.r0 (0 when the
// masked right-hand side was zero; NaN when it was not a number).
struct CgOutcome {
  int iterations = 0;
  double ratio = 0.0;
  bool converged() const { return ratio <= kCgTolerance; }
};

class ConjugateGradient {
 public:
  ConjugateGradient(const ConjugateGradientInitParam& record, int flags, int peer_copy_switch,
                    const std::string& info_path);
  ConjugateGradient(const ConjugateGradient&) = delete;
  ConjugateGradient& operator=(const ConjugateGradient&) = delete;

  static const char* source_file();
  // Device arrays; with `real` false only their sizes are recorded (the
  // memory table's estimate).
  void allocate(bool real);
  int init();
  int plan(const DevicePlan& plan);
  // Matrix values, columns and row starts to the device.
  int upload_structure();
  int set_values(const float* values);
  int solve(const ConjugateRuntimeParam& record);
  int release();
  // The "sms" row of the timing table and the line of its iteration counts.
  void print_timing() const;
  float total_seconds() const { return timing_.total(); }
  // Read after the wait for the solve task.
  const CgOutcome& last_outcome() const { return outcome_; }

 private:
  DevicePlan plan_{};
  int flags_ = 0;
  int peer_copy_switch_ = 0;
  std::int64_t n_ = 0;
  std::int64_t nnz_ = 0;
  static constexpr int kStreamCount = 3;
  qgpu::Stream* streams_ = nullptr;
  ConjugateGradientInitParam host_{};
  double alpha_ = 0.0, beta_ = 0.0, rr_new_ = 0.0, rr_ = 0.0;
  std::string info_path_;
  std::int32_t* mask_ = nullptr;
  double* b_ = nullptr;
  float* vals_ = nullptr;
  std::int32_t* cols_ = nullptr;
  std::int32_t* row_ptr_ = nullptr;
  double* p_ = nullptr;
  double* r_ = nullptr;
  double* x_ = nullptr;
  double* ap_ = nullptr;
  double* products_ = nullptr;
  ModuleTiming timing_;
  CachedAllocator allocator_;
  CgOutcome outcome_;
  // Solves with iterations, their iterations, the most of one solve and the
  // solves that did not converge (reported under the timing row).
  std::int64_t solves_ = 0;
  std::int64_t iterations_ = 0;
  int most_iterations_ = 0;
  std::int64_t unconverged_ = 0;
  bool released_ = false;
};
