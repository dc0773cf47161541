#include "core/database/exit.h"

#include <cstdlib>

void exit_program(int code) { std::exit(code); }

void empty_routine() {}

void register_exit_cleanup() { std::atexit(empty_routine); }
