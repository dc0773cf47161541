// Where this build put what the test and benchmark programs run or read: the
// solver executables, the source tree and the libraries the tests load.
// The build writes the values into a small source file of each program
// (quentar_build_paths in cmake/Quentar.cmake) and names them with macros
// (QUENTAR_BINARY is quentar_build::binary, and so on), so the compile
// commands of the programs' own sources carry no path of the checkout and a
// compiler cache serves a clone in another folder.
#pragma once

namespace quentar_build {
extern const char* const source_dir;
extern const char* const binary;
extern const char* const host_binary;
extern const char* const mesh_userlib;
extern const char* const umat_library;
extern const char* const umat_lacks_init_library;
extern const char* const umat_bad_count_library;
extern const char* const matlib_home;
}  // namespace quentar_build
