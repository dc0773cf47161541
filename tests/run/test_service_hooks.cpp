// The hooks that every run installs: all set after install_service_hooks, and
// a slot nulled afterwards is named by the check that runs before the time
// loop.
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "core/integration/integration_state.h"
#include "core/materials/material_curves.h"
#include "core/mesh/material_history.h"
#include "core/output/energy_history.h"
#include "core/run/service_hooks.h"
#include "core/stages/time_step.h"

namespace {

// Works through a table of slots in the shared hook globals: each case refills them all, nulls one
// and expects exactly that slot's name back.
TEST(ServiceHooks, InstallFillsEverySlotAndANulledSlotIsNamed) {
  install_service_hooks();
  EXPECT_TRUE(missing_service_hooks().empty());

  struct Case {
    std::string_view name;
    // A plain function pointer suffices because the lambdas capture nothing and reach the slots as
    // globals.
    void (*clear)();
  };
  const Case cases[] = {
      {"density_function_fn", [] { density_function_fn = nullptr; }},
      {"integration_hooks.sms_solve", [] { integration_hooks.sms_solve = nullptr; }},
      {"material_curve_hooks.value", [] { material_curve_hooks.value = nullptr; }},
      {"time_step_hooks.sms_add_nodal_mass", [] { time_step_hooks.sms_add_nodal_mass = nullptr; }},
      {"energy_history_hooks.spring_kinetic_energy", [] { energy_history_hooks.spring_kinetic_energy = nullptr; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    // Undoes the previous case's null; otherwise the second case would report density_function_fn
    // besides integration_hooks.sms_solve and fail the one-element comparison.
    install_service_hooks();
    c.clear();
    EXPECT_EQ(missing_service_hooks(), std::vector<std::string_view>{c.name});
#ifndef NDEBUG
    // The dying check runs in a child process, so the loop goes on here.
    EXPECT_DEATH(check_service_hooks_installed(), std::string("hook slot ") + std::string(c.name) + " is null");
#endif
  }
  // The last case left spring_kinetic_energy null, which would also reach later tests in this
  // process.
  install_service_hooks();
  check_service_hooks_installed();
}

}  // namespace
