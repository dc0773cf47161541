// User-material libraries: the shared library named by "dll=" holds the
// models of "*MAT_USER_1" to "*MAT_USER_5" (user material numbers 1-5) as C
// routines exported by name:
//   "init_mat_user_N"  once per integration point at set-up (8 arguments),
//   "mat_user_N"       per integration point and step (16 arguments),
//   "mat_user_set_state_variables"  once at set-up (6 arguments).
// Every argument goes by pointer (reals 64-bit, integers 32-bit). The library
// calls back the routines the program exports (user_helpers.h and the other
// extern "C" services).
//
// The library is opened once from its resolved absolute path and never
// closed; its routines are looked up by name once, at set-up, into a table
// indexed by the material number, so the per-point calls do no name search.
// A missing library or routine ends the run with status 1.
#pragma once

#include <cstdint>
#include <string>

using UserInitRoutine = void (*)(double* history, double* parm, double* stiffness1, double* stiffness2,
                                 const double* coordinates, std::int32_t* element, std::int32_t* point,
                                 std::int32_t* type);
using UserStressRoutine = void (*)(double* strain, double* deps, double* stress, double* fmat, double* umat,
                                   std::int32_t* fail, double* history, double* parm, double* s1, double* s2,
                                   double* s4, std::int32_t* element, std::int32_t* point, std::int32_t* type,
                                   double* dt, double* time);
using UserStateRoutine = void (*)(std::int32_t* history_counts, std::int32_t* orientation_positions,
                                  std::int32_t* output_active, std::int32_t* damage, std::int32_t* curve_slots,
                                  char* output_names);

inline constexpr int kUserLibraryMaterials = 5;

// Opens the library: the path is resolved against the current folder and
// must name a regular file that only its owners can change (" Error loading
// <path>" and status 1 otherwise, also when the system loader refuses it).
// All symbols are bound at once, so a library with an unresolved symbol
// fails here and not in the middle of the run.
void user_dll_open(const std::string& path);

// Whether a library was opened.
bool user_dll_loaded();

// Looks up the routines "init_mat_user_N" and "mat_user_N" of material
// number N (1-5) once: " Error, couldn't find user material file!" without a
// library, " Error, couldn't find subroutine: <name>" for a routine the
// library does not export; both end the run with status 1.
void user_dll_bind_material(int number);

// Calls "mat_user_set_state_variables" with the history counts and the
// material-direction positions of the material type codes 10-14, the state
// output table, the damage settings and the curve slots of the user
// materials, then checks what the library declared (status 1 for a count or
// a position that does not fit the point's history).
void user_dll_set_state_variables();

// The material-stage entries (material number 1-5): the bound routine with
// the arguments in the library's order.
void user_dll_mat_user(int number, double* strain, double* deps, double* stress, double* fmat, double* umat,
                       std::int32_t* fail, double* history, double* parm, double* s1, double* s2, double* s4,
                       std::int32_t* element, std::int32_t* point, std::int32_t* type, double* dt, double* time);
void user_dll_init_mat_user(int number, double* history, double* parm, double* stiffness1, double* stiffness2,
                            const double* coordinates, int element, int point, int type);
