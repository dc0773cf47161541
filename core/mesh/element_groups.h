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

// Identity start values of the per-point tensors: diagonal entries 1, 5, 9
// of the 3x3 rmat and ini_fmat, components 1-3 of the six-component umat.
// Set-up reads none of them, and at a million hexahedra they are about
// 1.5 GB: so set-up only marks them pending, and they are written when first
// needed, by the team of the element stages at the start of the time loop
// (each thread the elements it steps), or on one thread by any earlier
// reader or writer (the accessors, the kernels' arrays, the result database
// and the restart dump ask for them first).
//
// A point whose tensor holds a value other than zero keeps it; an all-zero
// tensor becomes the identity. Pages never written are written without
// being read (a read would give them memory of their own before the write).
void defer_identity_tensors();
bool identity_tensors_pending();
// Writes the identity tensors of elements [first, end) (from 0) of a type;
// any number of threads may write disjoint ranges at once.
void write_identity_tensors(int type, std::int64_t first, std::int64_t end);
// Marks the pending identity tensors written (after every range was; a
// new model has none pending either).
void identity_tensors_written();
// Writes the pending identity tensors of every element on this thread, once;
// safe to call from several threads.
void complete_identity_tensors();
inline void require_identity_tensors() {
  if (identity_tensors_pending()) complete_identity_tensors();
}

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

// Lowers the size factor of every hexahedron to thin_hexahedron_size_factor
// of its mean_inverse_corner_sharing (its square for the cubic hexahedron,
// whose size grows with the square root of the factor). Runs after the
// symmetry planes are set up, which count as mirrored elements.
void lower_thin_hexahedron_size_factors();
// The same for one element (nothing for other types); node splitting calls
// it for the elements at the copies of a group that split, whose corners
// then hold fewer elements.
void lower_thin_hexahedron_size_factor(int e, int type);

// Size factor of a hexahedron from the mean s of 1 / (elements at each
// corner). The lumped corner masses of a bar or plate one element thick are
// small against the element's stiffness, so its highest frequency lies above
// what the element size alone gives: with the default step factor 0.9 the
// step of a free 6 x 1 x 1 bar of linear cubes was 1.09 times the stability
// limit, that of a 4 x 4 x 1 plate 0.99 times, and such bars of quadratic
// and cubic hexahedra grew unstable between the step factors 0.85 and 0.9.
// The factor is 1 up to s = 0.1875 (the surface elements of a block), 0.95
// at 0.25 (inside a plate one element thick), 0.93 at 0.42 (the corner of a
// block), 0.82 from 0.5 to 0.75 (a bar one element thick, its ends
// included, so that all of its elements have one step) and 0.75 at 1 (an
// element alone), linear between, which puts the step of linear cubes,
// bars, plates and blocks between 0.8 and 0.92 of the limit.
double thin_hexahedron_size_factor(double s);

// Merge-face records: for every merge group g = 1 .. group_count + 1 the
// flagged links of the group (per node four slots of ten integers: corners
// 1-4, group, flag, ...) become record 4001 (g, node user IDs) and record
// 4002 (g, face numbers) in "quentar.bnfo"; groups without flagged links
// write nothing. The lists are sized by the flagged links, not by the node
// count, so any number of links fits.
void bnfo_write_merge_faces(const std::int32_t* links, int group_count);
