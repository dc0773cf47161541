// The material library: a library outside the solver that supplies ready-made
// material cards ("*MAT_LIBRARY") as command-file text.
//
// The main program loads it once at start-up with matlib_load; the reader
// checks matlib_load_status before each "*MAT_LIBRARY" command. Until a
// library is installed (matlib_install_library, used by the loader that opens
// the shared object and by tests) loading reports status 9, "DLL not found".
#pragma once

#include <cstdint>
#include <string>

// Status codes of the library.
inline constexpr std::int32_t kMatlibSuccess = 0;
inline constexpr std::int32_t kMatlibCriticalError = 1;
inline constexpr std::int32_t kMatlibMaterialNotFound = 4;
inline constexpr std::int32_t kMatlibDllNotFound = 9;
// Size of the zero-filled buffer the name is handed over in.
inline constexpr int kMatlibNameBuffer = 260;

// The library's command entry: the name (ended by a zero byte), the material
// ID, then the ID base (in/out), the text capacity (in: room, out: characters
// returned), the text buffer, the mark (1: record the material ID), the unit
// system of the card's values (1 to 5) and the status (0 success).
using MatlibCommand = void (*)(const char* name, std::int32_t material_id, std::int32_t* id_base,
                               std::int32_t* capacity, char* text, std::int32_t* mark, std::int32_t* unit_system,
                               std::int32_t* status);

// The status left by matlib_load: 0 loaded, otherwise a status code.
extern std::int32_t matlib_load_status;

// Makes `command` the library that matlib_load finds (nullptr: none).
void matlib_install_library(MatlibCommand command);

// Loads the library: the status is 1 during the attempt and then 0 when a
// library is there, 9 ("DLL not found") when none is.
void matlib_load();

// Runs one library command. The name (name_length characters) goes to the
// library in a zero-filled 260-byte buffer; without a loaded library the
// status is 1 and nothing is called.
void matlib_run_command(const char* name, std::int32_t name_length, std::int32_t material_id,
                        std::int32_t& id_base, std::int32_t& capacity, char* text, std::int32_t& mark,
                        std::int32_t& unit_system, std::int32_t& status);

// The text of a status: at most capacity - 1 characters and a zero byte.
void matlib_status_text(std::int32_t status, std::int32_t capacity, char* text);
// The same as a string.
std::string matlib_status_text(std::int32_t status);
