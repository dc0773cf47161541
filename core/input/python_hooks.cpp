// Registration of Python script modules for the embedded interpreter.
#include "core/input/python_hooks.h"

#include <algorithm>

namespace {

std::vector<std::string> modules;

}  // namespace

void python_add_module(std::string_view module_file) {
  if (module_file.empty()) return;
  if (std::find(modules.begin(), modules.end(), module_file) != modules.end()) return;
  modules.emplace_back(module_file);
}

const std::vector<std::string>& python_modules() { return modules; }

void python_modules_reset() { modules.clear(); }
