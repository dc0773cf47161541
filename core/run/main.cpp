#include <new>

#include "core/database/exit.h"
#include "core/threads/team_threads.h"
#include "core/run/main_program.h"
#include "core/stages/thread_settings.h"

int main(int argc, char** argv) {
  prefer_passive_thread_wait(argv);
  // The first sample of the CPUs' idle time: the set-up lies between it and
  // the first step, so the first team already knows the free CPUs.
  machine_free_cores();
  install_out_of_memory_handler();
  try {
    return main_program(argc, argv);
  } catch (const std::bad_alloc&) {
    out_of_memory();
  }
}
