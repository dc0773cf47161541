#include "core/extensions/user_helpers.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include <fmt/format.h>

#include "core/database/exit.h"
#include "core/mesh/material_history.h"

UserMaterialOutputs user_material_outputs = {};
std::int32_t user_material_damage[kUserMaterialNumbers] = {};
UserMaterialDeclarations user_material_declarations = {};

void reset_user_material_tables() {
  user_material_outputs = UserMaterialOutputs{};
  std::fill(std::begin(user_material_damage), std::end(user_material_damage), 0);
  user_material_declarations = UserMaterialDeclarations{};
}

namespace {

// The history layout row of user material number t (1-10): material type
// codes 10-14 for the library materials, 15-19 for the Python materials.
MaterialHistoryRow& user_material_row(int t) { return material_history_layout.row[t + 8]; }

}  // namespace

void check_user_declared(int t, std::string_view what, std::int32_t value, std::int32_t low, std::int32_t high) {
  if (value >= low && value <= high) return;
  // Numbers 1-5 are library materials, 6-10 Python materials.
  const std::string text =
      t <= kUserMaterialNumbers / 2
          ? fmt::format(" Error, mat_user_set_state_variables: {} of MAT_USER_{} is {} ({} to {} allowed)", what, t,
                        value, low, high)
          : fmt::format(" Error, set_mat_state_variables: {} of MAT_USER_PYTHON_{} is {} ({} to {} allowed)", what,
                        t - kUserMaterialNumbers / 2, value, low, high);
  std::fflush(stdout);
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
  exit_program(1);
}

void check_user_declarations(int t, std::int32_t history_count) {
  check_user_declared(t, "the history count", history_count, 0, kMaxUserHistory);
  check_user_declared(t, "the damage variable", user_material_row(t).pos_damage, 0, history_count);
}

extern "C" {

void vonmises_1_(const double* g, const double* sy, double* seq, const double* s, double* dep1, std::int32_t* flag) {
  vonmises_1(*g, *sy, *seq, s, *dep1, *flag);
}

void vonmises_2_(const double* sy0, const double* sy1, double* seq, double* s, const double* dep1, double* ep,
                 double* dep) {
  vonmises_2(*sy0, *sy1, *seq, s, *dep1, *ep, *dep);
}

void vonmises_2_rate_(const double* g, const double* sy0, const double* sy1, double* seq, double* s, double* ep,
                      double* dep, const double* q, const double* c, const double* dt, double* epdot) {
  vonmises_2_rate(*g, *sy0, *sy1, *seq, s, *ep, *dep, *q, *c, *dt, *epdot);
}

void tresca_1_(const std::int32_t* n, const double* g, const double* sy, double* seq, const double* s, double* pv,
               double* dep1, std::int32_t* flag) {
  tresca_1(*n, *g, *sy, *seq, s, pv, *dep1, *flag);
}

void tresca_2_(const std::int32_t* n, const double* g, const double* sy0, const double* h, double* seq, double* s,
               double* pv, double* ep, double* dep, std::int32_t* count) {
  tresca_2(*n, *g, *sy0, *h, *seq, s, pv, *ep, *dep, *count);
}

void tresca_2_rate_(const std::int32_t* n, const double* g, const double* sy0, const double* h, double* seq,
                    double* s, double* pv, const double* dep1, double* ep, double* dep, const double* q,
                    const double* c, const double* dt, double* epdot, std::int32_t* count) {
  tresca_2_rate(*n, *g, *sy0, *h, *seq, s, pv, *dep1, *ep, *dep, *q, *c, *dt, *epdot, *count);
}

void hosford_1_(const double* g, const std::int32_t* n, const double* sy, double* seq, double* phi, const double* s,
                double* pv, double* dep1, std::int32_t* flag) {
  hosford_1(*g, *n, *sy, *seq, *phi, s, pv, *dep1, *flag);
}

void hosford_2_(const double* g, const std::int32_t* n, const double* sy0, const double* sy1, double* seq,
                double* phi, double* s, double* pv, const double* dep1, double* ep, double* dep) {
  hosford_2(*g, *n, *sy0, *sy1, *seq, *phi, s, pv, *dep1, *ep, *dep);
}

// Slot i of user material t becomes active with the first `length` characters
// of the name (cut to the 39 that fit before the NUL). Numbers outside 1-10
// or slots outside 1-25 are ignored.
void mat_user_set_name_(const std::int32_t* t, const std::int32_t* slot, const char* name,
                        const std::int32_t* length) {
  if (*t < 1 || *t > kUserMaterialNumbers || *slot < 1 || *slot > kUserOutputSlots) return;
  char* field = user_material_outputs.name[*t - 1][*slot - 1];
  const int n = std::clamp(*length, 0, kUserOutputNameLength - 1);
  if (n > 0) std::memcpy(field, name, static_cast<std::size_t>(n));
  field[n] = '\0';
  user_material_outputs.active[*t - 1][*slot - 1] = 1;
}

// The damage variable of user material t is history variable k: both layout
// columns that name the damage of a material type (material type code t + 9,
// internal type t + 8) receive k; the user material's damage setting becomes
// -c when a curve c > 0 is given, else v. Numbers outside 1-10 are ignored.
void mat_user_set_damage_(const std::int32_t* t, const std::int32_t* k, const std::int32_t* v,
                          const std::int32_t* c) {
  if (*t < 1 || *t > kUserMaterialNumbers) return;
  MaterialHistoryRow& row = user_material_row(*t);
  row.pos_damage = *k;
  row.pos_var_b = *k;
  user_material_damage[*t - 1] = *c > 0 ? -*c : *v;
}

}  // extern "C"
