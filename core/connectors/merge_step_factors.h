// The time-step factors around tied nodes, after the selective-mass-scaling
// stage of set-up (merge_step_factors.cpp).
#pragma once

void tied_node_step_factors();
