// Crack detection in *MAT_MMC elements. Set-up lists, per node, the
// (element, corner point) pairs of the crack-capable elements around it
// (ip_crack_ptr / ip_crack_list, one set per node); each stress update cuts
// an element once, at the first of its points to reach damage 1, by the
// plane through the point normal to the largest principal stress (the
// points nearest the plane get their crack state), and flags the points of
// every set at a failed point once.
#pragma once

#include "core/records/two_pass.h"

// Pass 1 counts the sets (sizes[0]) and records (sizes[1]); pass 2 fills
// ip_crack_ptr, ip_crack_list and ip_crack_idata word 1.
void build_node_element_lists(int pass, PassCounts<2>& sizes);

// The per-step detection; returns at once without sets.
void detect_element_cracks();
// Whether the deck sets crack detection up (detect_element_cracks has work).
bool element_cracks_watched();
