// Rebar subdivision in model set-up (rebar_refine.cpp).
#pragma once

#include "core/records/two_pass.h"

// One pass: sizes = new rebar nodes, new bars.
void subdivide_rebar_elements(int pass, PassCounts<2>& sizes);
