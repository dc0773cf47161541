// Embedding of the rebar nodes in the solid elements and the bending links
// of bending-enabled bar lines; run once at set-up after the external surface.
#pragma once

// Host element and natural coordinates of every rebar node, found through a
// uniform bucket grid of the solid elements (the candidates of a cell tried
// in reverse entry order). A node in no element stays unembedded.
void couple_rebar_to_solids();

// Links every node that joins exactly two bending-enabled bars to the far
// ends of both, with the initial turn angle and the bending values of a bar.
void init_rebar_nodes();

// Whether natural coordinates lie in the element for the rebar: hexahedra
// max(|xi|, |eta|, |zeta|) <= 1.00001, other types every coordinate >= -1e-5.
bool rebar_point_inside(int type, const double* xi);

// The first intact solid element around the corner node that holds point x
// by rebar_point_inside (prisms included); false when none does.
bool locate_rebar_point(const double* x, int corner, double* xi, int& element, int& type);

// Turn angle at node n between the lines to nodes a and b (node indices):
// 0 for a straight line, pi/2 for a right angle, towards pi folded back.
// The unit vectors to a and b are returned when the pointers are not null.
double rebar_turn_angle(int n, int a, int b, double* pa, double* pb);
