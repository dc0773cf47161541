#include "core/extensions/user_library.h"

#include <dlfcn.h>

#include <cstdio>

#include <fmt/format.h>

#include "core/database/exit.h"
#include "core/database/trusted_files.h"
#include "core/extensions/user_helpers.h"
#include "core/mesh/material_codes.h"
#include "core/mesh/material_history.h"

namespace {

// The opened library and the routines bound from it.
struct UserMaterialLibrary {
  void* handle = nullptr;
  UserInitRoutine init[kUserLibraryMaterials] = {};
  UserStressRoutine stress[kUserLibraryMaterials] = {};
};

UserMaterialLibrary library;

// Material type code of user material number t (1-10) in the layout table.

[[noreturn]] void user_library_error(const std::string& text) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
  exit_program(1);
}

// The address of an exported routine; the run ends when there is no library
// or the library lacks the routine. Each routine is looked up once, at its
// binding.
void* routine(const std::string& name) {
  if (library.handle == nullptr) user_library_error(" Error, couldn't find user material file!");
  void* address = ::dlsym(library.handle, name.c_str());
  if (address == nullptr) user_library_error(" Error, couldn't find subroutine: " + name);
  return address;
}

// The table slot of library material number (1-5); other numbers end the
// run.
int material_slot(int number) {
  if (number < 1 || number > kUserLibraryMaterials)
    user_library_error(fmt::format(" Error, user material number {} outside 1 to {}", number, kUserLibraryMaterials));
  return number - 1;
}

}  // namespace

void user_dll_open(const std::string& path) {
  std::string absolute, reason;
  if (!trusted_code_file(path, absolute, reason)) {
    std::printf(" Error loading %s (%s)\n", path.c_str(), reason.c_str());
    std::fflush(stdout);
    exit_program(1);
  }
  void* handle = ::dlopen(absolute.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* detail = ::dlerror();
    std::printf(" Error loading %s (%s)\n", path.c_str(), detail != nullptr ? detail : "not a library");
    std::fflush(stdout);
    exit_program(1);
  }
  library = UserMaterialLibrary{};
  library.handle = handle;
}

bool user_dll_loaded() { return library.handle != nullptr; }

void user_dll_bind_material(int number) {
  const int slot = material_slot(number);
  library.init[slot] = reinterpret_cast<UserInitRoutine>(routine(fmt::format("init_mat_user_{}", number)));
  library.stress[slot] = reinterpret_cast<UserStressRoutine>(routine(fmt::format("mat_user_{}", number)));
}

void user_dll_set_state_variables() {
  const auto call = reinterpret_cast<UserStateRoutine>(routine("mat_user_set_state_variables"));
  std::int32_t counts[kUserLibraryMaterials], orientation[kUserLibraryMaterials];
  for (int t = 0; t < kUserLibraryMaterials; ++t) {
    const MaterialHistoryRow& row = material_history_layout.row[MAT_USER_1 - 1 + t];
    counts[t] = row.hist_count;
    orientation[t] = row.pos_orientation;
  }
  call(counts, orientation, &user_material_outputs.active[0][0], user_material_damage,
       &user_material_declarations.curve_slots[0][0], &user_material_outputs.name[0][0][0]);
  for (auto& names : user_material_outputs.name) {
    for (auto& name : names) name[kUserOutputNameLength - 1] = '\0';
  }
  for (int t = 0; t < kUserLibraryMaterials; ++t) {
    MaterialHistoryRow& row = material_history_layout.row[MAT_USER_1 - 1 + t];
    // The damage variable is the one declared through mat_user_set_damage_.
    check_user_declarations(t + 1, counts[t]);
    // The nine direction variables lie inside the point's history.
    if (orientation[t] != 0) check_user_declared(t + 1, "the direction position", orientation[t], 1, counts[t] - 8);
    row.hist_count = counts[t];
    row.pos_orientation = orientation[t];
  }
}

void user_dll_mat_user(int number, double* strain, double* deps, double* stress, double* fmat, double* umat,
                       std::int32_t* fail, double* history, double* parm, double* s1, double* s2, double* s4,
                       std::int32_t* element, std::int32_t* point, std::int32_t* type, double* dt, double* time) {
  UserStressRoutine call = library.stress[material_slot(number)];
  if (call == nullptr) {
    // A run continued from a dump binds its routines at their first use.
    user_dll_bind_material(number);
    call = library.stress[number - 1];
  }
  call(strain, deps, stress, fmat, umat, fail, history, parm, s1, s2, s4, element, point, type, dt, time);
}

void user_dll_init_mat_user(int number, double* history, double* parm, double* stiffness1, double* stiffness2,
                            const double* coordinates, int element, int point, int type) {
  UserInitRoutine call = library.init[material_slot(number)];
  if (call == nullptr) {
    user_dll_bind_material(number);
    call = library.init[number - 1];
  }
  std::int32_t e = element, p = point, t = type;
  call(history, parm, stiffness1, stiffness2, coordinates, &e, &p, &t);
}
