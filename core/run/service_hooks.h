// Connects the subsystems that reach each other through hooks (curves for
// materials and densities, curve intrinsics of the expression language).
#pragma once

#include <string_view>
#include <vector>

void install_service_hooks();

// The hook slots that install_service_hooks fills in every run and that are
// null now (by "slot.member" name; empty when all are set).
std::vector<std::string_view> missing_service_hooks();

// Checking builds (NDEBUG not set): ends the program loudly, naming the slots,
// when a hook that install_service_hooks fills for every run is null once the
// set-up is done; the call sites of those hooks skip a null hook silently.
// Nothing in builds with NDEBUG.
void check_service_hooks_installed();
