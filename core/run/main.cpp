#include "core/run/main_program.h"

int main(int argc, char** argv) { return main_program(argc, argv); }
