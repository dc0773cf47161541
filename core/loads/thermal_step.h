// The thermal stage of the time loop: heat conduction with its sub-cycling,
// the thermal loads and prescribed temperatures (thermal_step.cpp).
#pragma once

void heat_conduction_step();
