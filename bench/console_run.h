// Runs the quentar executable on one thread in a folder and keeps its
// console output, from which the benchmarks read rows of the timing report
// and the first step size.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace bench_support {

struct ConsoleRun {
  int status = -1;
  std::string text;

  // The seconds of the timing-report row `label` (0 when absent).
  double seconds(const std::string& label) const {
    const std::size_t at = text.rfind("\n " + label + " ");
    return at == std::string::npos ? 0.0 : std::atof(text.c_str() + at + 2 + label.size());
  }

  // The step size of the first "Time, dt:" line (0 when absent).
  double first_step() const {
    double t = 0.0, dt = 0.0;
    const std::size_t at = text.find("Time, dt:");
    if (at != std::string::npos) {
      std::istringstream fields(text.substr(at + 9, 80));
      fields >> t >> dt;
    }
    return dt;
  }
};

// `environment` holds extra "NAME=value" (or "-u NAME") words for env.
inline ConsoleRun run_on_one_thread(const std::string& binary, const std::string& environment,
                                    const std::filesystem::path& deck, const std::filesystem::path& folder) {
  const std::filesystem::path log = folder / "console.txt";
  const std::string command = "cd '" + folder.string() + "' && env " + environment + " OMP_NUM_THREADS=1 '" + binary +
                              "' i='" + deck.string() + "' > '" + log.string() + "' 2>&1";
  ConsoleRun run;
  const int raw = std::system(command.c_str());
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  std::ifstream in(log);
  run.text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return run;
}

}  // namespace bench_support
