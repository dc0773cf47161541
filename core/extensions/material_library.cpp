/*
 * Loads an optional material library at run time and connects its command routine to the input
 * reader. matlib_open finds the file with matlib_find, opens it, looks up its routines and
 * initializes it, leaving the outcome in matlib_load_status; matlib_unload undoes this in reverse.
 * Both share the single material_library record, whose handle tells whether a library is open.
 */
#include "core/extensions/material_library.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>

#include "core/database/trusted_files.h"
#include "core/input/matlib_hooks.h"

namespace {

using MatlibStatusRoutine = void (*)(std::int32_t* status);

// A handle with null routines is a valid state: the library was opened but lacks a needed routine,
// and still has to be closed.
struct MaterialLibrary {
  void* handle = nullptr;
  MatlibStatusRoutine initialize = nullptr;
  MatlibStatusRoutine uninitialize = nullptr;
  MatlibCommand command = nullptr;
};

MaterialLibrary material_library;

constexpr std::int32_t kMatlibNotAvailable = 10;
constexpr std::int32_t kMatlibInvalidOperation = 11;
constexpr std::int32_t kMatlibLoadFailed = 12;

bool regular_file(const std::filesystem::path& path) {
  std::error_code error;
  // The error_code form turns a missing path or a failed query into false instead of an exception.
  return std::filesystem::is_regular_file(path, error);
}

}  // namespace

// QUENTAR_HOME is tried before the program's folder, and unset or empty places are skipped. When
// nothing is found, `file` and `folder` keep their values.
bool matlib_find(std::string& file, std::string& folder) {
  std::string places[2];
  if (const char* home = std::getenv("QUENTAR_HOME"); home != nullptr && home[0] != '\0') places[0] = home;
  places[1] = program_folder();
  for (const std::string& place : places) {
    if (place.empty()) continue;
    const std::filesystem::path candidate = std::filesystem::path(place) / kMaterialLibraryFile;
    if (!regular_file(candidate)) continue;
    file = candidate.string();
    folder = place;
    return true;
  }
  return false;
}

void matlib_open() {
  // Set first, so this is the status that remains when no library file is found.
  matlib_load_status = kMatlibCriticalError;
  if (material_library.handle != nullptr) {
    matlib_load_status = kMatlibInvalidOperation;
    return;
  }
  // Without a library the reader refuses "*MAT_LIBRARY" with status 9.
  matlib_install_library(nullptr);
  matlib_load();
  std::string file, folder, absolute, reason;
  if (!matlib_find(file, folder)) return;
  // Must come before dlopen, which already runs the library's own start-up code.
  if (!trusted_code_file(file, absolute, reason)) {
    matlib_load_status = kMatlibLoadFailed;
    return;
  }
  // RTLD_NOW makes unresolved symbols fail here and not at a later call; RTLD_LOCAL keeps the
  // library's symbols from serving libraries loaded afterwards.
  void* handle = ::dlopen(absolute.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    matlib_load_status = kMatlibDllNotFound;
    return;
  }
  // Stored before the routines are checked, so that matlib_unload can close an incomplete library
  // too.
  material_library.handle = handle;
  material_library.initialize = reinterpret_cast<MatlibStatusRoutine>(::dlsym(handle, "matlib_initialize"));
  material_library.uninitialize = reinterpret_cast<MatlibStatusRoutine>(::dlsym(handle, "matlib_uninitialize"));
  material_library.command = reinterpret_cast<MatlibCommand>(::dlsym(handle, "matlib_command"));
  // matlib_get_unit_system is only required to exist; its address is not kept.
  const bool complete = material_library.initialize != nullptr && material_library.uninitialize != nullptr &&
                        material_library.command != nullptr &&
                        ::dlsym(handle, "matlib_get_unit_system") != nullptr;
  if (!complete) {
    // Loaded but not used.
    material_library.initialize = nullptr;
    material_library.uninitialize = nullptr;
    material_library.command = nullptr;
    matlib_load_status = kMatlibNotAvailable;
    return;
  }
  // Preset in case the routine leaves the status unwritten.
  std::int32_t status = kMatlibCriticalError;
  material_library.initialize(&status);
  matlib_install_library(material_library.command);
  matlib_load();
  matlib_load_status = status;
}

void matlib_unload(std::int32_t& status) {
  status = kMatlibCriticalError;
  // Has to run while the library is still loaded.
  if (material_library.uninitialize != nullptr) material_library.uninitialize(&status);
  if (material_library.handle == nullptr) {
    status = kMatlibInvalidOperation;
    return;
  }
  // The installed command points into the library, so it is withdrawn before dlclose can unmap
  // that code.
  matlib_install_library(nullptr);
  matlib_load();
  ::dlclose(material_library.handle);
  // Clearing the handle lets matlib_open load a library again.
  material_library = MaterialLibrary{};
}

void matlib_unload() {
  std::int32_t status = 0;
  matlib_unload(status);
}
