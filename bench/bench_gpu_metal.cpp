// The stress update of a block of 16,000 linear hexahedra (40 x 40 x 10,
// 1 mm cells of *MAT_METAL steel with a tabulated flow stress of low
// initial yield, 30 % kinematic hardening and the rate factor, stretched and
// sheared by its initial velocity so that every point yields), as a user
// runs it: once by the quentar executable on the CPU, once by quentar_host
// with its stresses updated on one emulated device ("*GPU 0, 1"; the device
// is the host back end, so the figure measures the device metal kernel and
// its transfers emulated on this CPU, not a GPU). Both on one thread. The
// counters are milliseconds per step of the stress stage ("stress update")
// from each run's timing report, and the load average of the machine at
// the start.
//
//   ./bench/bench_gpu_metal
#include <benchmark/benchmark.h>

#include "bench/device_block.h"
#include "core/mesh/material_codes.h"
#include "tests/support/build_paths.h"

namespace {

// Steel with a tabulated flow stress of low initial yield, 30 % kinematic
// hardening and the rate factor.
constexpr const char* kMetal =
    "*MAT_METAL\n\"steel\"\n"
    "1, 7850.0, 2.1e11, 0.3\n2, 0.3, 0, 0.02, 1.0, 0.0, 0.0, 0.0\n0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0\n"
    "*CURVE\n\"flow stress\"\n2\n0.0, 1.0e7\n0.001, 2.0e7\n0.01, 5.0e7\n1.0, 6.0e8\n";

void MetalStresses(benchmark::State& state) {
  bench_support::run_device_block(state, QUENTAR_BINARY, QUENTAR_HOST_BINARY, "quentar_bench_gpu_metal_", "block.k",
                                  kMetal, {{"stress update", "stresses_ms_per_step"}});
}
BENCHMARK(MetalStresses)->Arg(0)->Arg(1)->ArgName("emulated_device")->UseManualTime()->Iterations(1)->Unit(
    benchmark::kMillisecond);

}  // namespace
