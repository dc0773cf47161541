// The damage list: at each global output, a plain-text point cloud of the
// nodal damage, "damage_list<n>.txt" in the output folder (n the number of
// the global output). Every node whose averaged damage is positive is listed
// with its initial position and the damage.
#pragma once

// Writes the list of the current global output: the damage of each element's
// integration points is given to its corner nodes (corner k takes point k,
// or the element's last point when it has fewer points than corners) and
// averaged per node. A file that cannot be written ends the run with an
// input/output error.
void write_damage_list();
