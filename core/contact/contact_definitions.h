// Set-up of the "*CONTACT" definitions: the contact records, the automatic
// penalty stiffness of the parts, the part-pair table, the selection of the
// boundary faces each definition covers, their split into contact triangles,
// the contact node list and the reports ("[ CONTACT DEFINITIONS ]",
// "[ AUTOMATIC CONTACT STIFFNESS ]" and the title table of contact.out).
//
// Contact record of definition k (1..NC): 100 integers in ip_csup_idat and
// 100 doubles in ip_csup_rdat (word p at (k - 1) * 100 + p). The set-up fills
// int 1 (contact ID), 2 and 3 (wear functions of side 1 and 2), 4 (thermal
// function), 13 (20, the cells-per-face factor of the face grid), 14
// (friction function), 15 (merged-faces flag), 16 (one-way flag) and real 1
// (|penalty stiffness|, 0 automatic), 2 (friction coefficient), 5 (edge
// angle), 6 (cos(90 - edge angle)), 24 (largest initial penetration), 25
// (initial penetration offset), 26 (damping coefficient), 28 and 29
// (activation and deactivation time), 33 (largest penetration offset) and 37
// (tensile pressure); the other words belong to the per-step stages.
#pragma once

#include <cstdint>
#include <vector>

// Real words of the contact record (1-based word numbers).
inline constexpr int kContactPenaltyWord = 1;
inline constexpr int kContactStepWord = 3;
inline constexpr int kContactActivationWord = 28;
inline constexpr int kContactDeactivationWord = 29;
inline constexpr int kContactPenaltyStepWord = 34;
// Integer words.
inline constexpr int kContactMergedFacesWord = 15;

// Int 1 of every contact record from the first integer of its command.
void copy_contact_ids();

// Pass 1 reads and checks the definitions, writes the records, the automatic
// stiffness (ip_csup_pstiff) and the part-pair table (ip_csup_p2p_cid),
// selects the boundary faces and counts the contact faces and nodes into
// contact_run_state; pass 2 repeats the reading and selection, fills the
// face-pair exclusion, the contact face arrays and ip_csup_node, and prints
// the reports. face_level holds two integers per boundary face (largest
// accuracy level and edge-point flag of the definitions that select it),
// zeroed by the caller before pass 1 and kept for the contact points.
void setup_contact_definitions(std::int32_t* face_level, int pass);

// The contact IDs must differ: " Multiply defined contact ID" for the first
// definition whose ID an earlier one has.
void check_contact_ids();

// Opens "contact.out" (created or replaced) and writes its title table:
// the first `count` definitions, then the embedded-rebar coupling when rebar
// contact is on and the model has rebar, then the closing "#".
void open_contact_history(int count);

// 1 when the elements of the part can be eroded, else 0.
int part_may_erode(int part);

// Sets marks[n - 1] = 1 for every node a contact of either family sees by its
// own index. "*CONTACT" reads a copy of a split group held as one node at
// its group's node and marks none, except with contact mass scaling (a
// smallest time step: the listed nodes and the nodes of the listed faces
// that lie on the surface now; its stages skip the others until their faces
// reach the surface) or analytic bodies (every node on the surface).
// "*CONTACT_LEGACY" marks every slave and master node and every node of the
// slave and master faces. These lists are fixed at set-up (an eroding
// contact lists the inner faces of its parts from the start), so a node left
// unmarked is seen by contact only once a face of it reaches the surface.
// marks holds one entry per node.
void mark_contact_nodes(std::vector<char>& marks);
