// Set-up of SPH particles as a user runs it: the quentar executable on one
// thread, on a run that ends at time 0, for
//   Box/100   a water cube filled with 100^3 = 10^6 particles,
//   ShellFill a closed box of 6 x 91 x 91 rigid shells (99,372 triangles)
//             whose inside is filled on a 100^3 lattice (10^6 candidates,
//             three ray tests each).
// Each case writes its command file once, runs the executable once and
// reports the CPU seconds of the run (user plus system of the finished
// process, so other work on the machine does not count), its peak resident
// memory and the particle count.
//
//   ./bench/bench_sph_setup --benchmark_filter=Box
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

const char* kWater =
    "*UNIT_SYSTEM\nSI\n*MAT_FLUID\n\"water\"\n1, 1000, 2.2e9, 0, 0, 0, 0\n0\n*PART\n\"water\"\n1, 1\n";

void write_box_deck(const fs::path& file, int n) {
  std::ofstream out(file);
  out << kWater << "*GEOMETRY_BOX\n\"cube\"\n1, 0\n0.0, 0.0, 0.0, 1.0, 1.0, 1.0\n"
      << "*SPH\n0, 0, 0.0, 0.0, 0.0, 0.0, 0\n1, 1, " << 1.0 / n << "\n*END\n";
}

// Six faces of the unit cube, each m x m quadrilateral shells with their own
// nodes and outward normals.
void write_shell_box_deck(const fs::path& file, int m, int n) {
  std::ofstream out(file);
  out << kWater << "*MAT_RIGID\n\"rigid\"\n2, 7850, 210e9, 0.3\n*PART\n\"box\"\n2, 2\n*NODE\n";
  char line[160];
  int node = 0;
  const int per_face = (m + 1) * (m + 1);
  for (int face = 0; face < 6; ++face) {
    const int axis = face / 2, side = face % 2;
    for (int j = 0; j <= m; ++j)
      for (int i = 0; i <= m; ++i) {
        double p[3];
        p[axis] = side;
        p[(axis + 1) % 3] = static_cast<double>(i) / m;
        p[(axis + 2) % 3] = static_cast<double>(j) / m;
        std::snprintf(line, sizeof line, "%8d %15.8f %15.8f %15.8f\n", ++node, p[0], p[1], p[2]);
        out << line;
      }
  }
  out << "*ELEMENT_SHELL\n";
  int e = 0;
  for (int face = 0; face < 6; ++face) {
    const int base = face * per_face + 1;
    const bool outward_positive = face % 2 == 1;
    for (int j = 0; j < m; ++j)
      for (int i = 0; i < m; ++i) {
        const int a = base + i + (m + 1) * j, b = a + 1, c = a + m + 2, d = a + m + 1;
        if (outward_positive) {
          std::snprintf(line, sizeof line, "%8d %7d %7d %7d %7d %7d\n", ++e, 2, a, b, c, d);
        } else {
          std::snprintf(line, sizeof line, "%8d %7d %7d %7d %7d %7d\n", ++e, 2, a, d, c, b);
        }
        out << line;
      }
  }
  out << "*GEOMETRY_PART\n\"box volume\"\n1, 0\n2\n*SPH\n0, 0, 0.0, 0.0, 0.0, 0.0, 0\n1, 1, " << 1.0 / n
      << "\n*END\n";
}

using bench_support::RunUsage;
using bench_support::run_quentar;

template <typename Write>
void measure(benchmark::State& state, const std::string& name, Write&& write) {
  const fs::path folder = fs::temp_directory_path() / ("quentar_bench_sph_" + std::to_string(getpid()) + "_" + name);
  fs::create_directories(folder);
  const fs::path deck = folder / "sph.k";
  write(deck);
  RunUsage usage;
  for (auto _ : state) {
    usage = run_quentar(deck, folder);
    if (usage.status != 0) {
      state.SkipWithError("the run failed");
      break;
    }
    state.SetIterationTime(usage.cpu_seconds);
  }
  state.counters["cpu_s"] = usage.cpu_seconds;
  state.counters["peak_MB"] = usage.peak_bytes / 1e6;
  state.counters["state_file_MB"] =
      fs::exists(folder / "quentar_state_sph1.bin") ? fs::file_size(folder / "quentar_state_sph1.bin") / 1e6 : 0.0;
  fs::remove_all(folder);
}

void Box(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  measure(state, "box" + std::to_string(n), [n](const fs::path& deck) { write_box_deck(deck, n); });
}
BENCHMARK(Box)->Arg(50)->Arg(100)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

void ShellFill(benchmark::State& state) {
  measure(state, "shells", [](const fs::path& deck) { write_shell_box_deck(deck, 91, 100); });
}
BENCHMARK(ShellFill)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
