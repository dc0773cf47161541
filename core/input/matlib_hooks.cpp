// The material-library calls and their status texts.
#include "core/input/matlib_hooks.h"

#include <algorithm>
#include <cstring>
#include <string_view>

// Keeps the outside library behind two pointers, one for what is installed and one for what is
// loaded, and passes commands only to the loaded one. An installed library therefore takes effect
// at the next matlib_load, which also sets the status the reader sees. Status numbers are turned
// into texts here as well.
std::int32_t matlib_load_status = 0;

namespace {

MatlibCommand installed_library = nullptr;
MatlibCommand loaded_library = nullptr;

}  // namespace

// Leaves the loaded library and the load status as they are until matlib_load runs again.
void matlib_install_library(MatlibCommand command) { installed_library = command; }

void matlib_load() {
  matlib_load_status = kMatlibCriticalError;
  loaded_library = installed_library;
  matlib_load_status = loaded_library != nullptr ? kMatlibSuccess : kMatlibDllNotFound;
}

void matlib_run_command(const char* name, std::int32_t name_length, std::int32_t material_id,
                        std::int32_t& id_base, std::int32_t& capacity, char* text, std::int32_t& mark,
                        std::int32_t& unit_system, std::int32_t& status) {
  if (loaded_library == nullptr) {
    status = kMatlibCriticalError;
    return;
  }
  char buffer[kMatlibNameBuffer] = {};
  // At most 259 characters are copied, so the zero-filled buffer always ends the name; a negative
  // length gives an empty name.
  const std::size_t n = static_cast<std::size_t>(std::clamp(name_length, 0, kMatlibNameBuffer - 1));
  std::memcpy(buffer, name, n);
  loaded_library(buffer, material_id, &id_base, &capacity, text, &mark, &unit_system, &status);
}

std::string matlib_status_text(std::int32_t status) {
  switch (status) {
    case 0: return "Success";
    case 1: return "Critical error";
    case 2: return "Usage error";
    case 3: return "Database error";
    case 4: return "Material not found";
    case 5: return "Buffer is too small";
    case 6: return "Unit system not found";
    case 7: return "Invalid material command";
    case 9: return "DLL not found";
    case 10: return "Material library is not available";
    case 11: return "Invalid operation";
    case 12: return "Load failed";
    default: return "Unknown status";
  }
}

void matlib_status_text(std::int32_t status, std::int32_t capacity, char* text) {
  if (capacity <= 0 || text == nullptr) return;
  const std::string message = matlib_status_text(status);
  // One character is reserved for the zero byte: with a capacity of 5, "Success" becomes "Succ".
  const std::size_t n = std::min<std::size_t>(message.size(), static_cast<std::size_t>(capacity - 1));
  std::memcpy(text, message.data(), n);
  text[n] = '\0';
}
