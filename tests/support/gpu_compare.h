// Comparison of a deck's run on emulated devices (quentar_host, "*GPU" with
// element processing) with its CPU run (quentar): history files column by
// column, relative to each column's peak beyond one unit of the last
// printed digit.
#pragma once

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/build_paths.h"
#include "tests/support/history_file.h"
#include "tests/support/quentar_run.h"

namespace quentar_test {

// A printed number and one unit of its last printed digit.
struct Printed {
  double value = 0.0;
  double unit = 0.0;
};

// The numeric rows of a history file (comment lines skipped).
inline std::vector<std::vector<Printed>> numeric_rows(const std::filesystem::path& path) {
  std::vector<std::vector<Printed>> rows;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::vector<Printed> row;
    std::string token;
    while (fields >> token) {
      Printed p;
      p.value = history_number(token);
      const std::size_t dot = token.find('.');
      if (dot != std::string::npos && p.value != 0.0 && std::isfinite(p.value)) {
        std::size_t end = dot + 1;
        while (end < token.size() && std::isdigit(static_cast<unsigned char>(token[end]))) ++end;
        const int digits = static_cast<int>(end - dot - 1);
        p.unit = std::pow(10.0, std::floor(std::log10(std::fabs(p.value))) + 1 - digits);
      }
      row.push_back(p);
    }
    if (!row.empty()) rows.push_back(row);
  }
  return rows;
}

// Largest difference of two history files beyond one unit of the last
// printed digit, each column relative to its peak magnitude in `a`, and at
// least `noise` times the largest value of `a` (a column that stays 0 counts
// absolutely); HUGE_VAL when their shapes differ. For files whose columns
// share one unit (energy.out) a noise share marks the digits of a column
// that stays near 0 against the others (the balance of a model that keeps it
// to rounding) as rounding.
inline double largest_relative_difference(const std::filesystem::path& a, const std::filesystem::path& b,
                                          double noise = 0.0) {
  const auto ra = numeric_rows(a), rb = numeric_rows(b);
  if (ra.size() != rb.size() || ra.empty()) return HUGE_VAL;
  double worst = 0.0;
  double largest = 0.0;
  for (const auto& r : ra)
    for (std::size_t c = 1; c < r.size(); ++c) largest = std::max(largest, std::fabs(r[c].value));
  for (std::size_t c = 0; c < ra.front().size(); ++c) {
    double peak = 0.0;
    for (const auto& r : ra) peak = std::max(peak, std::fabs(r.at(c).value));
    peak = std::max(peak, noise * largest);
    if (peak == 0.0) peak = 1.0;
    for (std::size_t k = 0; k < ra.size(); ++k) {
      if (rb[k].size() != ra[k].size()) return HUGE_VAL;
      const double printing = 1.0001 * std::max(ra[k][c].unit, rb[k][c].unit);
      const double d = std::max(0.0, std::fabs(ra[k][c].value - rb[k][c].value) - printing) / peak;
      worst = std::max(worst, std::isnan(d) ? HUGE_VAL : d);
    }
  }
  return worst;
}

// What a device run of a deck gave against its CPU run.
struct DeviceComparison {
  int cpu_status = -1;
  int gpu_status = -1;
  std::string cpu_output;
  std::string gpu_output;
  double energy = HUGE_VAL;   // largest relative difference of energy.out
  double element = HUGE_VAL;  // of element.out (0 when the deck writes none)
  bool device_stresses = false;  // gpu.info has a device stress-stage row
  std::filesystem::path cpu_folder;  // the CPU run's outputs
  std::filesystem::path gpu_folder;  // the device run's outputs
};

// The device run of the deck file `deck` with the GPU fixture of
// tests/decks/gpu (`fixture`; "*GPU 0, 1": one emulated element device)
// through quentar_host in a fresh `folder`, with `threads` OpenMP threads.
inline RunResult device_run(const std::filesystem::path& folder, const std::string& deck, int threads = 1,
                            const std::string& emulation = "devices=1", const std::string& fixture = "elements_on.k") {
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return run_quentar("i='" + deck + "' i='" + deck_path("gpu", fixture) + "'", folder,
                     "env -u QUENTAR_GPU_EMULATION OMP_NUM_THREADS=" + std::to_string(threads) +
                         " QUENTAR_GPU_EMULATION=" + emulation,
                     QUENTAR_HOST_BINARY);
}

// Compares the histories of the device run in c.gpu_folder with those of
// the CPU run in c.cpu_folder and reads whether gpu.info has the device
// stress stage.
inline void compare_histories(DeviceComparison& c) {
  c.energy = largest_relative_difference(c.cpu_folder / "energy.out", c.gpu_folder / "energy.out", 1e-9);
  c.element = std::filesystem::exists(c.cpu_folder / "element.out")
                  ? largest_relative_difference(c.cpu_folder / "element.out", c.gpu_folder / "element.out")
                  : 0.0;
  std::ifstream info(c.gpu_folder / "gpu.info");
  const std::string text((std::istreambuf_iterator<char>(info)), std::istreambuf_iterator<char>());
  c.device_stresses = text.find(" stresses ") != std::string::npos;
}

// Runs the deck file `deck` on the CPU (quentar) and with the GPU fixture
// of tests/decks/gpu ("*GPU 0, 1": one emulated element device) through
// quentar_host, each in a subfolder of `folder`, with `threads` OpenMP
// threads, and compares their histories.
inline DeviceComparison compare_device_run(const std::filesystem::path& folder, const std::string& deck, int threads = 1,
                                           const std::string& emulation = "devices=1",
                                           const std::string& fixture = "elements_on.k") {
  DeviceComparison c;
  c.cpu_folder = folder / "cpu";
  c.gpu_folder = folder / "gpu";
  std::filesystem::remove_all(c.cpu_folder);
  std::filesystem::create_directories(c.cpu_folder);
  const RunResult cpu = run_quentar("i='" + deck + "'", c.cpu_folder,
                                    "env -u QUENTAR_GPU_EMULATION OMP_NUM_THREADS=" + std::to_string(threads));
  const RunResult gpu = device_run(c.gpu_folder, deck, threads, emulation, fixture);
  c.cpu_status = cpu.status;
  c.gpu_status = gpu.status;
  c.cpu_output = cpu.output;
  c.gpu_output = gpu.output;
  compare_histories(c);
  return c;
}

// A further device run of the deck of `reference` (another thread count,
// emulation or fixture) in folder/gpu, compared with the CPU run that
// `reference` made, which is not repeated: the CPU run of a deck on one
// thread writes the same files every time.
inline DeviceComparison compare_with_cpu_run(const DeviceComparison& reference, const std::filesystem::path& folder,
                                             const std::string& deck, int threads,
                                             const std::string& emulation = "devices=1",
                                             const std::string& fixture = "elements_on.k") {
  DeviceComparison c;
  c.cpu_folder = reference.cpu_folder;
  c.gpu_folder = folder / "gpu";
  c.cpu_status = reference.cpu_status;
  c.cpu_output = reference.cpu_output;
  const RunResult gpu = device_run(c.gpu_folder, deck, threads, emulation, fixture);
  c.gpu_status = gpu.status;
  c.gpu_output = gpu.output;
  compare_histories(c);
  return c;
}

// The text of the deck file with the first place of each edit's first
// string replaced by its second (a missing place fails the test).
inline std::string edited_deck(const std::filesystem::path& deck,
                               const std::vector<std::pair<std::string, std::string>>& edits) {
  std::ifstream in(deck);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_FALSE(text.empty()) << deck;
  for (const auto& [from, to] : edits) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << deck << ": " << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
  }
  return text;
}

// The deck file to run: `deck` itself without edits, else its edited text
// written to a file of the same name in `folder`.
inline std::string edited_deck_file(const std::filesystem::path& folder, const std::string& deck,
                                    const std::vector<std::pair<std::string, std::string>>& edits) {
  if (edits.empty()) return deck;
  const std::string text = edited_deck(deck, edits);
  std::filesystem::create_directories(folder);
  const std::filesystem::path file = folder / std::filesystem::path(deck).filename();
  std::ofstream(file) << text;
  return file.string();
}

// Edits that move a Taylor impact deck from the rod of examples/taylor_mesh.k
// (525 hexahedra, included as `include`) to the coarse rod of
// tests/decks/metal/taylor_mesh_coarse.k (104 hexahedra of the same mass,
// 13 layers with the fine rod's share of the mass in the impact face): the
// include and the ids of the fine mesh's free-end centre node (751 there,
// 183 here) and axis element at the free end (505, 97) that the deck
// outputs.
inline std::vector<std::pair<std::string, std::string>> coarse_taylor_rod(const std::string& include,
                                                                          bool free_end_element = false) {
  const std::string mesh = deck_path("metal", "taylor_mesh_coarse.k");
  std::vector<std::pair<std::string, std::string>> edits = {{"*INCLUDE\n" + include + "\n", "*INCLUDE\n" + mesh + "\n"},
                                                            {"*OUTPUT_NODE\n0, 751\n", "*OUTPUT_NODE\n0, 183\n"}};
  if (free_end_element) edits.emplace_back("*OUTPUT_ELEMENT\n4, 505\n", "*OUTPUT_ELEMENT\n4, 97\n");
  return edits;
}

}  // namespace quentar_test
