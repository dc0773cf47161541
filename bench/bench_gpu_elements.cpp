// The element stages of a block of 16,000 linear hexahedra (40 x 40 x 10,
// 1 mm cells of elastic steel, stretched and sheared by its initial
// velocity), as a user runs it: once by the quentar executable on the CPU,
// once by quentar_host with element processing on one emulated device
// ("*GPU 0, 1"; the device is the host back end, so the figure measures the
// emulation of the device kernels, transfers and assembly on this CPU, not
// a GPU). Both on one thread. The counters are milliseconds per step of the
// strain stage ("strains and rotations"), of the stress stage ("stress
// update": on the device with the emulated device) and of the force stage
// ("internal forces") from each run's timing report, and the load average
// of the machine at the start.
//
//   ./bench/bench_gpu_elements
#include <benchmark/benchmark.h>

#include "bench/device_block.h"
#include "core/mesh/material_codes.h"
#include "tests/support/build_paths.h"

namespace {

// The block's material: elastic steel, or a Mooney-Rivlin rubber with two
// Prony terms (wave speed about 1000 m/s: the same end time gives more
// steps).
constexpr const char* kSteel = "*MAT_ELASTIC\n\"steel\"\n         1    7850.0    2.1e11       0.3\n";
constexpr const char* kRubber = "*MAT_MOONEY_RIVLIN\n\"rubber\"\n1, 1000, 1e9, 0, 0, 0, 0\n5e5, 1e5, 2e5, 1e-5, 1e5, 1e-4\n";

void ElementStages(benchmark::State& state) {
  bench_support::run_device_block(state, QUENTAR_BINARY, QUENTAR_HOST_BINARY, "quentar_bench_gpu_elements_",
                                  "block.k", kSteel,
                                  {{"strains and rotations", "strains_ms_per_step"},
                                   {"stress update", "stresses_ms_per_step"},
                                   {"internal forces", "forces_ms_per_step"}});
}
BENCHMARK(ElementStages)->Arg(0)->Arg(1)->ArgName("emulated_device")->UseManualTime()->Iterations(1)->Unit(
    benchmark::kMillisecond);

// The stress stage of the same block of Mooney-Rivlin rubber, on the CPU
// and on one emulated device (the device kernel runs the host model's point
// routine): milliseconds per step of "stress update" (on the device path:
// the uploads, the material kernel, the per-element stiffness and failure
// kernels and the downloads).
void MaterialStage(benchmark::State& state) {
  bench_support::run_device_block(state, QUENTAR_BINARY, QUENTAR_HOST_BINARY, "quentar_bench_gpu_material_",
                                  "rubber.k", kRubber, {{"stress update", "stress_ms_per_step"}});
}
BENCHMARK(MaterialStage)->Arg(0)->Arg(1)->ArgName("emulated_device")->UseManualTime()->Iterations(1)->Unit(
    benchmark::kMillisecond);

}  // namespace
