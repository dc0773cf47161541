#include "core/run/thread_settings.h"

#include <unistd.h>

#include <cstdlib>

void prefer_passive_thread_wait(char** argv) {
  if (argv == nullptr || argv[0] == nullptr || std::getenv("OMP_WAIT_POLICY") != nullptr) return;
  if (setenv("OMP_WAIT_POLICY", "passive", 1) != 0) return;
  execv("/proc/self/exe", argv);
}
