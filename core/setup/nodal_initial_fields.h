// Initial states given at nodes and carried to the integration points of the
// solid elements whose corner nodes all carry a value: the state left by a
// welding simulation ("*INITIAL_STATE_VADADIZ"), nodal stresses
// ("*INITIAL_STRESS_NODE") and nodal material directions
// ("*INITIAL_STATE_TEXTURE"). Values are interpolated linearly from the corner
// nodes, for higher-order elements too.
#pragma once

// The three commands in this order, each when it has commands.
void setup_nodal_initial_fields();

void setup_initial_state_vadadiz();
void setup_initial_stress_node();
void setup_initial_material_texture();

// Weld-state writer of one point: the damage-like value D becomes
// D + (1 - D) f2 and the bounding value min(f1, value) (a stored 0 counts as
// f1), for "*MAT_JC", "*MAT_METAL" and "*MAT_FORMING_R"; others unchanged.
void apply_vadadiz_state(int e, int type, int k, double f1, double f2);

// Nine orientation values (vectors e1, e2, e3) at the orientation position
// of the element's material; nothing for a material without one.
void set_point_orientation(int e, int type, int k, const double* values);

// Weights of the corner nodes of the element type at integration point k
// (linear interpolation over the corners: 4, 8 or 6 weights).
void corner_weights(int type, int k, double* weights);
