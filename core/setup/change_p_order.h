#include "core/input/keyword_codes.h"
// "*CHANGE_P-ORDER" (keyword code 8): raises or lowers the polynomial order
// of the linear and quadratic tetrahedra, hexahedra and prisms of an element
// set, a part, a part set or all parts (optionally only those whose centroid
// lies in a geometry). Only field 3 of ip_element_u2i (the type the element
// is stored under) changes; recount_element_types then moves the counts and
// the element store stores each element under its new type with the first
// nodes of its input line (the nodes of a raised element beyond its input
// nodes stay 0 until the higher-order nodes are generated).
//
// Record of one command: entity type (5 element set, 6 part, 7 part set,
// 100 all parts), entity ID, polynomial order 1-3, geometry ID (0: none),
// and an 80-character title. Writes "[ CHANGE POLYNOMIAL ORDER ]". Every
// error is an input error of the command and ends the run.
#pragma once


void setup_change_p_order();

// Target type of a solid input type for a polynomial order 1-3: the type of
// the same family; cubic input types (5, 6, 9) keep their type.
int p_order_target_type(int input_type, int order);
