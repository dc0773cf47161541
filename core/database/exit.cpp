#include "core/database/exit.h"

#include <cstdlib>

#include "core/database/file_units.h"

void exit_program(int code) {
  // A run that ends well has everything it wrote on disk: the last lines of a
  // file that cannot take them make the end a failure (the failure handler of
  // the file units reports the file and ends the run with its own status).
  if (code == 0) flush_all_units();
  std::exit(code);
}

void empty_routine() {}

void register_exit_cleanup() { std::atexit(empty_routine); }
