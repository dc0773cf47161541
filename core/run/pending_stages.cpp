#include "core/run/pending_stages.h"

void rebar_contact() {}
void contact_setup_gpu() {}

void fragment_output_step() {}

void rebar_truss_forces() {}

void powder_burn_step(int) {}
void particle_blast_step() {}
void sph_step() {}
void setup_sph() {}
void sph_fluid_destroy() {}
void write_blast_export() {}

void clear_free_node_velocities() {}
void sync_element_state_gpu(int) {}

