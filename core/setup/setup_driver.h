// Model set-up: turns the parsed keyword store into the model.
//
// setup_model runs the phases of set-up in one fixed order (global settings
// and tables; element connectivity 0-10 %; faces and edges 15-35 %; element
// properties 40-60 %; boundary conditions, contact, rigid bodies and loads
// 65-80 %; GPU and mass scaling 85-90 %; the final phase 95 %), allocating
// every model array by name and printing the report tables to
// "quentar.info". In set-up-only mode ("m=", run_settings.h) it may end the
// process itself: with status 2 after input errors, with status 0 after the
// model-only write of the mesh stage.
#pragma once

#include "core/records/model_reservations.h"

void setup_model();

// Start state of everything set-up owns: model counts, run settings,
// set-up-only state and the driver's work lists.
void reset_setup_state();
