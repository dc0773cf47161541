// Solid element blocks: "*ELEMENT_SOLID" gives linear solid elements of mixed
// shapes in one block, as eight-node lines in the degenerate-hexahedron
// convention or as shorter four- and six-node lines. The reader rewrites such
// a block while reading: each element is stored as a comma-separated line of
// "*ELEMENT_LTET", "*ELEMENT_LPRISM" or "*ELEMENT_LHEX", and a new generated
// block command opens whenever the shape changes. Lines holding an expression
// are stored unchanged under a generated "*ELEMENT_SOLID" line.
#pragma once

#include <cstdint>

#include "core/input/input_line.h"

inline constexpr int kShapeNone = 0;
inline constexpr int kShapeTetrahedron = 1;
inline constexpr int kShapeHexahedron = 2;
inline constexpr int kShapePrism = 7;

// Handles one data line of a "*ELEMENT_SOLID" block (the reader's element
// mode): element ID, part ID and up to eight node numbers, in fixed columns
// of 8 or free format; when the first four nodes are 0 the nodes stand on the
// next line. A line that cannot be read as integers, or an element whose node
// line is missing, is an input error naming the line.
void convert_element_line(const InputLine& line);
