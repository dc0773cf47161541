// Limits of the stored node records that the mesh generators share with
// the node tables of set-up.
#pragma once

// Largest size of a node coordinate: generators refuse nodes beyond it at
// their own command, the stored "*NODE" lines are checked against it.
inline constexpr double kLargestNodeCoordinate = 1.0e30;
