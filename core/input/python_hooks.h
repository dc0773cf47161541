// Python script modules named by "*SCRIPT_PYTHON" blocks of the command file.
//
// The reader registers every module file as it reads it; the embedded
// interpreter (built later) loads the registered modules when it starts and
// again whenever it is restarted.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Registers a module file (the directory of the naming command file followed
// by the name written in the block). A name already registered is ignored;
// an empty name registers nothing.
void python_add_module(std::string_view module_file);

// The registered module files in registration order.
const std::vector<std::string>& python_modules();

// Forgets every registered module (start of the program and tests).
void python_modules_reset();
