// Connects the subsystems that reach each other through hooks (curves for
// materials and densities, curve intrinsics of the expression language).
#pragma once

void install_service_hooks();
