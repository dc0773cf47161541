// Spring connectors: axial springs with damping and a failure force between
// two groups of nodes (user springs and the springs that hold merged nodes).
#pragma once

// Computes and applies the spring forces of the step.
void springs_step();
