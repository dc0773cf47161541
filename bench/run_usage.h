// Runs the quentar executable (QUENTAR_BINARY) on one thread in a child
// process and reports the CPU time and peak memory it used, for the
// benchmarks that time whole set-ups through the executable.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/build_paths.h"

namespace bench_support {

struct RunUsage {
  double cpu_seconds = 0.0;
  double peak_bytes = 0.0;
  int status = -1;
};

// `setup_only` runs the set-up alone (m=4).
inline RunUsage run_quentar(const std::filesystem::path& deck, const std::filesystem::path& folder,
                            bool setup_only = false) {
  RunUsage usage;
  const pid_t child = fork();
  if (child == 0) {
    setenv("OMP_NUM_THREADS", "1", 1);
    if (std::freopen("/dev/null", "w", stdout) == nullptr) _exit(127);
    const std::string input = "i=" + deck.string();
    const std::string output = "o=" + folder.string() + "/";
    if (setup_only) {
      execl(QUENTAR_BINARY, QUENTAR_BINARY, input.c_str(), output.c_str(), "m=4", static_cast<char*>(nullptr));
    } else {
      execl(QUENTAR_BINARY, QUENTAR_BINARY, input.c_str(), output.c_str(), static_cast<char*>(nullptr));
    }
    _exit(127);
  }
  int status = 0;
  rusage used{};
  if (child < 0 || wait4(child, &status, 0, &used) != child) return usage;
  usage.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  usage.cpu_seconds = used.ru_utime.tv_sec + 1e-6 * used.ru_utime.tv_usec + used.ru_stime.tv_sec +
                      1e-6 * used.ru_stime.tv_usec;
  usage.peak_bytes = 1024.0 * static_cast<double>(used.ru_maxrss);
  return usage;
}

}  // namespace bench_support
