// Registration of Python script modules for the embedded interpreter.
#include "core/input/python_hooks.h"

#include <algorithm>
#include <filesystem>

#include "core/database/trusted_files.h"
#include "core/input/reader.h"
#include "core/input/reader_state.h"

namespace {

std::vector<PythonModuleFile> modules;
std::vector<std::string> builtin_names;
PythonModuleLoader loader = nullptr;

// Letters, digits and "_", not starting with a digit (ASCII identifiers; the
// module is imported under this name).
bool python_identifier(std::string_view name) {
  if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

}  // namespace

void python_module_error(const PythonModuleFile& module, std::string_view text) {
  reader_error(module.file_number, module.line_number, "*SCRIPT_PYTHON: " + std::string(text));
}

void python_add_module(std::string_view module_file) {
  if (module_file.empty()) return;
  PythonModuleFile m;
  m.file_number = current_file_number();
  m.line_number = current_line_number();
  m.path = std::string(module_file);
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(m.path, error);
  if (!error) m.path = absolute.lexically_normal().string();
  const std::filesystem::path file(m.path);
  const std::string leaf = file.filename().string();
  if (leaf.size() <= 3 || leaf.compare(leaf.size() - 3, 3, ".py") != 0)
    python_module_error(m, "the module file " + m.path + " does not end in .py");
  m.name = leaf.substr(0, leaf.size() - 3);
  if (!std::filesystem::is_regular_file(file, error)) python_module_error(m, "can not find the module file " + m.path);
  // The file that is run is the resolved one: a link's target and all its
  // folders must be safe from other users.
  std::string resolved, reason;
  if (!trusted_code_file(m.path, resolved, reason))
    python_module_error(m, "the module file " + m.path + " is not safe to run: " + reason);
  m.path = resolved;
  for (const PythonModuleFile& known : modules) {
    if (known.path == m.path) return;
  }
  if (!python_identifier(m.name))
    python_module_error(m, "the module name " + m.name + " is not a Python identifier");
  // The built-in names are "test" and the entries of the program's
  // "pymodules" folder as named there ("lib.py" does not block "lib").
  if (std::find(builtin_names.begin(), builtin_names.end(), m.name) != builtin_names.end()) {
    std::string list;
    for (const std::string& b : builtin_names) list += (list.empty() ? "" : "\n    - ") + b;
    python_module_error(m, "A built-in module with the same name already exist, please choose another name.\n"
                           " Built-in modules:\n    - " + list);
  }
  for (const PythonModuleFile& known : modules) {
    if (known.name == m.name)
      python_module_error(m, "the module name " + m.name + " is already taken by " + known.path);
  }
  modules.push_back(m);
  if (loader != nullptr) loader();
}

const std::vector<PythonModuleFile>& python_modules() { return modules; }

void set_python_builtin_names(std::vector<std::string> names) { builtin_names = std::move(names); }
const std::vector<std::string>& python_builtin_names() { return builtin_names; }

void set_python_module_loader(PythonModuleLoader l) { loader = l; }

void python_modules_reset() {
  modules.clear();
  builtin_names.clear();
  loader = nullptr;
}
