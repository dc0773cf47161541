// Python script modules named by "*SCRIPT_PYTHON" blocks of the command file.
//
// The reader registers every module file as it reads it, with the command
// file and line that name it. Checks that need no interpreter are made here:
// the file must be a regular ".py" file that other users cannot write (nor
// its folder), its module name (the file name without ".py") a Python
// identifier that is not a built-in name, and no two files may share a
// module name. The same file named twice is kept once. The embedded
// interpreter's loader (installed by it) then imports the new module.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct PythonModuleFile {
  std::string path;  // as resolved against the naming command file
  std::string name;  // module name: the file name without ".py"
  std::int32_t file_number = 0;  // where the "*SCRIPT_PYTHON" line is
  std::int32_t line_number = 0;
};

// Registers a module file (the directory of the naming command file followed
// by the name written in the block) named at the reader's current line; an
// empty name registers nothing. Errors end the run as input errors.
void python_add_module(std::string_view module_file);

// The registered module files in registration order.
const std::vector<PythonModuleFile>& python_modules();

// Names no user module may take (the interpreter fills it at start-up).
void set_python_builtin_names(std::vector<std::string> names);
const std::vector<std::string>& python_builtin_names();

// Called after every newly registered module (the interpreter's import).
using PythonModuleLoader = void (*)();
void set_python_module_loader(PythonModuleLoader loader);

// An input error about the "*SCRIPT_PYTHON" line of a module file.
[[noreturn]] void python_module_error(const PythonModuleFile& module, std::string_view text);

// Forgets every registered module, the built-in names and the loader (start
// of the program and tests).
void python_modules_reset();
