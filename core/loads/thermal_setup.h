// The initial temperatures of the initial-state phase of set-up
// (thermal_setup.cpp).
#pragma once

void apply_initial_temperature();
