// Set-up of a particle domain as a user runs it: the quentar executable on
// one thread, run to a termination time of 0, on a 1 m box of air with a
// TNT sphere, a layer of dry soil and a steel plate of 70 x 70 x 1
// hexahedra (about 10,000 faces) in contact with the particles, for 10^5
// and 10^6 particles. Reports the CPU seconds of the run (user plus system
// of the finished process) and its peak resident memory, in total and per
// particle.
//
//   ./bench/bench_particle_setup --benchmark_filter=AirChargeSoilPlate/1000000
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/run_usage.h"
#include "core/mesh/material_codes.h"

namespace fs = std::filesystem;

namespace {

void write_deck(const fs::path& file, long particles) {
  std::ofstream out(file);
  constexpr int n = 70;
  auto id = [&](int i, int j, int k) { return 1 + i + (n + 1) * (j + (n + 1) * k); };
  out << "*UNIT_SYSTEM\nSI\n*NODE\n";
  char line[200];
  for (int k = 0; k <= 1; ++k)
    for (int j = 0; j <= n; ++j)
      for (int i = 0; i <= n; ++i) {
        std::snprintf(line, sizeof line, "%8d %15.6f %15.6f %15.6f\n", id(i, j, k), 0.15 + 0.01 * i,
                      0.15 + 0.01 * j, 0.7 + 0.01 * k);
        out << line;
      }
  out << "*ELEMENT_SOLID\n";
  int e = 0;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      std::snprintf(line, sizeof line, "%8d %7d %7d %7d %7d %7d %7d %7d %7d %7d\n", ++e, 1, id(i, j, 0),
                    id(i + 1, j, 0), id(i + 1, j + 1, 0), id(i, j + 1, 0), id(i, j, 1), id(i + 1, j, 1),
                    id(i + 1, j + 1, 1), id(i, j + 1, 1));
      out << line;
    }
  std::snprintf(line, sizeof line, "%10d%10d%10ld", 6, 1, particles);
  out << "*PART\n\"plate\"\n         1         1\n*MAT_ELASTIC\n\"steel\"\n"
         "         1    7850.0    2.1e11       0.3\n*PARTICLE_DOMAIN\n"
      << line
      << "\n       0.0       0.0       0.0       1.0       1.0       1.0\n"
         "         1         1         1         1         1         1\n         0       0.0         0\n"
         "*PARTICLE_AIR\n\"air\"\n         1\nAIR                0\n"
         "*PARTICLE_HE\n\"charge\"\n         2\nTNT                1\n"
         "*PARTICLE_SOIL\n\"ground\"\n         3\nDRY                2\n"
         "*GEOMETRY_SPHERE\n\"charge\"\n         1         0\n       0.5       0.5       0.4      0.05       0.0\n"
         "       0.0\n"
         "*GEOMETRY_BOX\n\"ground\"\n         2         0\n       0.0       0.0       0.0       1.0       1.0      0.02\n"
         "       0.0\n"
         "*PARTICLE_DETONATION\n\"centre\"\n         1         0\n       0.5       0.5       0.4\n"
         "*TIME\n       0.0\n*END\n";
}

using bench_support::RunUsage;
using bench_support::run_quentar;

void AirChargeSoilPlate(benchmark::State& state) {
  const long particles = static_cast<long>(state.range(0));
  const fs::path folder =
      fs::temp_directory_path() / ("quentar_bench_particles_" + std::to_string(getpid()) + "_" + std::to_string(particles));
  fs::create_directories(folder);
  const fs::path deck = folder / "particles.k";
  write_deck(deck, particles);
  RunUsage usage;
  for (auto _ : state) {
    usage = run_quentar(deck, folder);
    if (usage.status != 0) {
      state.SkipWithError("the run failed");
      break;
    }
    state.SetIterationTime(usage.cpu_seconds);
  }
  state.counters["particles"] = static_cast<double>(particles);
  state.counters["cpu_s"] = usage.cpu_seconds;
  state.counters["peak_MB"] = usage.peak_bytes / 1e6;
  state.counters["peak_KB_per_particle"] = usage.peak_bytes / 1e3 / static_cast<double>(particles);
  fs::remove_all(folder);
}
BENCHMARK(AirChargeSoilPlate)->Arg(100000)->Arg(1000000)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
