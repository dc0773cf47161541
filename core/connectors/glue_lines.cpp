#include "core/connectors/glue_lines.h"

#include "core/output/energy_history.h"

void glue_lines_step() {
  energy_totals.glue_elastic_energy = 0.0;
  energy_totals.glue_dissipated_energy = 0.0;
}
