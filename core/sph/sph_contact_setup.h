// The structure that SPH particles are pushed against: the external faces of
// the part or part set "*SPH" names, and every node of those faces.
#pragma once

namespace sph {

struct ContactCounts {
  int nodes = 0;
  int faces = 0;
};

// Pass 1 counts; pass 2 also fills ip_sph_cont_face and ip_sph_cont_node and
// widens the box (minimum x, y, z, maximum x, y, z) by the contact nodes.
// Words 2 and 3 of ip_sph_idata and word 45 of ip_sph_rdata are written when
// the settings records exist.
ContactCounts setup_sph_contact(int pass, double* box);

// The particles of the two-dimensional module stand in the plane z = 0: a
// contact structure named by "*SPH" must have a face that crosses the plane
// (its nodes on both sides of it, or on it, and not all in it), else the
// particles could never meet it and the run ends with an input error.
void check_plane_contact_structure();

}  // namespace sph
