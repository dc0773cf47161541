/*
 * Provides four stage functions with empty bodies, so calling them changes nothing.
 */
#include "core/run/pending_stages.h"

void fragment_output_step() {}

void powder_burn_step(int) {}
void write_blast_export() {}

void clear_free_node_velocities() {}

