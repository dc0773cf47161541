#include "core/stages/thread_settings.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>

void prefer_passive_thread_wait(char** argv) {
  if (argv == nullptr || argv[0] == nullptr || std::getenv("OMP_WAIT_POLICY") != nullptr) return;
  // The program's own file (a tool that runs the program, such as a
  // debugger or profiler, reports the program here, not itself).
  char self[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
  if (length <= 0) return;
  self[length] = '\0';
  const bool spins_set = std::getenv("GOMP_SPINCOUNT") != nullptr;
  if (setenv("OMP_WAIT_POLICY", "passive", 1) != 0) return;
  if (!spins_set && setenv("GOMP_SPINCOUNT", kIdleSpins, 1) != 0) {
    unsetenv("OMP_WAIT_POLICY");
    return;
  }
  execv(self, argv);
  // The restart failed: go on with the runtime's default.
  unsetenv("OMP_WAIT_POLICY");
  if (!spins_set) unsetenv("GOMP_SPINCOUNT");
}
