#include "core/run/main_program.h"
#include "core/run/thread_settings.h"

int main(int argc, char** argv) {
  prefer_passive_thread_wait(argv);
  return main_program(argc, argv);
}
