// Initial contact state of the "*CONTACT" family: "*INITIAL_CONTACT" lines
// name a contact point by its number within a slave face (three node IDs),
// the master face it touches (three node IDs), the penetration and the
// contact force vector. The state-0 export writes them for the points in
// contact; model set-up seeds the contact points with them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>


// Seeds ip_csup_master, ip_csup_pene and ip_csup_fvec of the points the
// records name. A contact face is matched by its first node and its other
// two; on a four-node face the records name any triangle of either
// diagonal and number its points as a fixed cut has them (see the .cpp),
// and a master triangle of the face's other cut stands for the current
// triangle that the slave point lies over. An unknown node ID or a point number beyond the points
// of the slave face ends the run with an input error.
void setup_initial_contact();

// The "*INITIAL_CONTACT" block of the points in contact whose six nodes are
// all flagged (a point of a four-node face named in the fixed cut's terms) (node_flags: one per node, non-zero = exported); empty when no
// point qualifies.
std::vector<std::string> initial_contact_lines(const std::vector<std::int32_t>& node_flags);
