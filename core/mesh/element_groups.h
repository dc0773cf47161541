// Small set-up services that complete the element store:
//   - identity start values of the per-point rotation, stretch and initial
//     deformation tensors;
//   - solid groups: the runs of consecutive elements of one part within each
//     type, which the material stages loop over;
//   - the starting element size factor from the number of corners no other
//     element shares;
//   - the merge-face records of the binary information file.
//
// ip_solid_group is a table of 10 columns by (G + 1) rows, G the largest
// group count of any type: entry (t, g) at position (g - 1) * 10 + t. Row 1
// holds 1 in all ten columns; entry (t, g + 1) = 1 + the elements in groups
// 1..g of type t, so group g covers entry(t, g) .. entry(t, g + 1) - 1.
#pragma once

#include <cstdint>

// Groups per solid type (index type - 1), set by build_solid_groups.
struct SolidGroupCounts {
  std::int32_t groups[9];
};
extern SolidGroupCounts solid_group_counts;
void reset_solid_group_counts();

// Diagonal entries 1, 5, 9 of every point's 3x3 rmat (ini_fmat) set to 1.
void init_identity_rmat();
void init_identity_ini_fmat();
// Components 1-3 of every point's six-component umat (uinv) set to 1.
void init_identity_umat();
void init_identity_uinv();

// Mode 1 counts the groups of every type and returns the number of integers
// ip_solid_group needs ((largest G + 1) x 10); mode 2 fills the table, which
// the caller has allocated with that length.
std::int64_t build_solid_groups(int mode);

// Size scale factor of the element: the smaller of its current value (0
// read as 1) and value.
void lower_element_size_sf(int e, int type, double value);
double element_size_sf(int e, int type);

// Starting size factors of every element: 0.75 for a tetrahedron with at
// least 3, a hexahedron with at least 5, a prism with at least 4 corners that
// no other element shares, else 1.
void set_initial_size_factors();

// Merge-face records: for every merge group g = 1 .. group_count + 1 the
// flagged links of the group (per node four slots of ten integers: corners
// 1-4, group, flag, ...) become record 4001 (g, node user IDs) and record
// 4002 (g, face numbers) in "quentar.bnfo"; groups without flagged links
// write nothing. The lists are sized by the flagged links, not by the node
// count, so any number of links fits.
void bnfo_write_merge_faces(const std::int32_t* links, int group_count);
