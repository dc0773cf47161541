// Glue lines ("*CONNECTOR_GLUE_LINE"). The glue-line stage of the time step
// also starts the step's glue energy totals, which the glue surfaces then
// add to.
#pragma once

// Clears energy_totals.glue_elastic_energy and glue_dissipated_energy for the
// step (the glue lines and glue surfaces add to them).
void glue_lines_step();
