// The material library: a shared library "qntmat.so", installed beside the
// program (or in the folder that QUENTAR_HOME names), that turns a material
// name into ready-made command text for "*MAT_LIBRARY" (matlib_hooks.h keeps
// the reader's side). Without it the run goes on; only a "*MAT_LIBRARY"
// command then fails.
#pragma once

#include <cstdint>
#include <string>

inline constexpr const char* kMaterialLibraryFile = "qntmat.so";

// The library's path and folder: "$QUENTAR_HOME/qntmat.so" when that file
// exists, else the one in the program's folder; false when neither exists.
bool matlib_find(std::string& file, std::string& folder);

// Loads the library once at start-up and leaves the status in
// matlib_load_status: 9 when none is installed or the system loader refuses
// it, 12 when the file or a folder on its path can be written by every user,
// 10 when it lacks one of "matlib_initialize", "matlib_uninitialize",
// "matlib_command" and "matlib_get_unit_system", 11 when already loaded, else
// the status that "matlib_initialize" returns. The working folder is left as
// it is.
void matlib_open();

// Uninitialises and closes the library (status 11 when none is loaded).
void matlib_unload(std::int32_t& status);
// The same at the end of the run, the status not kept.
void matlib_unload();
