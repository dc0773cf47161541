// Node-to-face contact of the "*CONTACT_LEGACY" definitions: the record of
// each definition, its slave and master lists, the neighbours of its master
// faces, the per-step worker that finds slave nodes on master faces and turns
// the pairs into penalty, damping and friction forces, the edge-to-edge pass
// and the report of the penetrations found at time 0.
//
// Record of definition c (1-based): 50 integers at ip_cont_idata + 50 (c - 1)
// and 50 doubles at ip_cont_rdata + 50 (c - 1); word w is element w - 1 of
// that block. Lists: the pointer arrays ip_cont_ptr_sn/mn/sf/mf/se/me (n + 1
// entries, 1-based ranges) into ip_cont_snode/mnode/sface/mface/sedge/medge.
#pragma once

#include <cstdint>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/mesh/element_types.h"

inline constexpr int kLegacyRecordInts = 50;
inline constexpr int kLegacyRecordReals = 50;

inline std::int32_t& legacy_int(int c, int word) {
  return pool_i[ip_cont_idata + std::int64_t{c - 1} * kLegacyRecordInts + word - 1];
}
inline double& legacy_real(int c, int word) {
  return pool_r[ip_cont_rdata + std::int64_t{c - 1} * kLegacyRecordReals + word - 1];
}

// ---------------------------------------------------------------- set-up
// Integer 1 of each stored command into word 1 of its record.
void copy_legacy_contact_ids();
// Totals of the lists over all definitions, counted by pass 1.
struct LegacyListCounts {
  std::int64_t slave_nodes = 0, master_nodes = 0, slave_faces = 0, master_faces = 0, slave_edges = 0,
               master_edges = 0;
};
// One pass of the definitions: pass 1 checks and counts, pass 2 fills the
// lists and writes the reports.
void setup_legacy_contact(int pass, LegacyListCounts& counts);
// The whole family at model set-up: the arrays, both passes and the master
// face neighbours. Does nothing without "*CONTACT_LEGACY" commands.
void setup_legacy_contact_family();
// The region record of the single "*CONTACT_PARTICLE" command.
void contact_region_box();

// Neighbour table of the master faces; at time 0 also the orientation check
// with its warning in quentar.att.
void check_contact_face_orientation();

// ------------------------------------------------------- projection
// Results of projecting one slave position onto one face.
struct FaceProjection {
  double local[3] = {0.0, 0.0, 0.0};  // xi, eta, 0 or z1, z2, z3
  double gap = 0.0;                   // signed distance, 1e10 when failed
  double normal[3] = {0.0, 0.0, 0.0};
  double weights[16] = {};
  double size1 = 0.0, size2 = 0.0, size3 = 0.0;  // s_xi, s_eta or h1, h2, h3
  int projected = 0;
  double cos_factor = 0.0;
  double nodal_normal[3] = {0.0, 0.0, 0.0};  // quadrilaterals only
};
// Newton projection on a 4, 9 or 16 node quadrilateral; p.local and p.gap
// are the start values.
void project_to_quad_face(const double* coord, const double* xs, const double* node_norm, const double* face_normal,
                          double face_area, const std::int32_t* nodes, int face_type, int slave, int attached,
                          FaceProjection& p);
// Projection on a 3, 6 or 10 node triangle.
void project_to_tri_face(const double* coord, const double* xs, const double* node_norm, const std::int32_t* nodes,
                         int face_type, int slave, int attached, FaceProjection& p);

// Values of the contact decision for one slave and one face.
struct SlaveFaceTest {
  double tolerance = 0.0;     // in: base tolerance; out: full tolerance
  double speed = 0.0;         // relative speed bound
  double dt = 0.0;
  double time = 0.0;
  double max_initial = 0.0;   // real 8
  double offset = 0.0;        // real 6
  double offset_used = 0.0;   // out
  double outside_distance = 0.0;
  double outside_measure = 0.0;
  int contact = 0;            // in/out: 1 contact, -1 released
  double* pfac = nullptr;     // slave's penalty scale factor (in/out)
  double* inipmag = nullptr;  // slave's initial-penetration record (3)
};
// Projection by face type, offset, tolerance and contact decision.
void check_slave_on_face(const double* coord, const double* xs, const double* node_norm, const std::int32_t* nodes,
                         int face_type, int slave, int attached, const double* face_normal, double face_area,
                         FaceProjection& p, SlaveFaceTest& t);
// The same for a face found by the search: node list reversed for faces used
// from their back, start values cleared, the nearest bound lowered and the
// time-zero initial-penetration record kept.
void check_slave_on_candidate_face(int face, std::int32_t* nodes, int slave, int attached, const double* xs,
                                   double& nearest, std::int32_t* inipflg, FaceProjection& p, SlaveFaceTest& t,
                                   int& face_type);
// Clears allowed when the candidate face shares a corner with the face that
// the pair partner of slave entry s (positions counted from first) touches.
void partner_face_test(std::int64_t s, std::int64_t first, int candidate, int& allowed);

// ------------------------------------------------------------ per step
// Clears the per-node contact-active flags (when they exist).
void clear_contact_active();
// Whether definition c has a friction function or a wear curve (they read
// the pair's values through the expression variables).
bool legacy_definition_reads_functions(int c);
// Node-to-face contact and edge contact of definition c.
void contact_thread_worker(int c);
void legacy_contact_kernel(int c);
// Workers of all definitions on threads of their own; the join waits for
// them and returns the slowest worker's seconds.
void start_legacy_contact_workers();
float join_legacy_contact_workers();

// The force law of one slave-face pair. In: gap (negative when
// penetrating), contact normal, cos factor, penalty scale factor, stiffness,
// damping coefficient, friction coefficient, time step, relative velocity
// of the slave against the face. fdisp (3, in/out) is the slave's elastic
// tangential displacement. Out: contact 1 when the pair penetrates (else the
// tangential displacement is cleared and nothing else is done), the force on
// the face (the slave gets its negative), the normal gap, the tangential
// length, the slip ratio and the step's friction work, elastic energy and
// damping work.
struct PenaltyPair {
  double gap = 0.0, normal[3] = {0.0, 0.0, 0.0}, cos_factor = 1.0, pf = 1.0;
  double stiffness = 0.0, damping = 0.0, mu = 0.0, dt = 0.0, vr[3] = {0.0, 0.0, 0.0};
  int contact = 0;
  double force[3] = {0.0, 0.0, 0.0};
  double gn = 0.0, ut = 0.0, ratio = 1.0, friction_work = 0.0, elastic = 0.0, damping_work = 0.0;
};
void legacy_penalty_force(PenaltyPair& q, double* fdisp);
// Stiffness and damping of a pair of mass M: with a default penalty (p > 0,
// already divided by the step squared) 0.5 p M and z M; with a user penalty
// (p <= 0) sf times the slave's area times |p|, z sqrt(M k), and the
// contact time-step estimate sqrt(M / (area |p|)) (1e20 without area).
void legacy_pair_stiffness(double p, double z, double mass, double node_area, double sf, double& stiffness,
                           double& damping, double& estimate);
// Factor of a node's mass from its selective-mass-scaling factor.
double legacy_mass_factor(double sms_factor);

// Edge-to-edge contact of definition c.
void legacy_edge_contact(int c);
// Geometric test of one slave edge against one master edge.
struct EdgePairResult {
  double q = 0.0;
  double n[3] = {0.0, 0.0, 0.0};
  double ns_weights[4] = {0.0, 0.0, 0.0, 0.0};
  double nm_weights[4] = {0.0, 0.0, 0.0, 0.0};
  int has_distance = 0;
};
void edge_pair_penetration(const double* coord, const double* velo, const double* norm, const std::int32_t* master,
                           const std::int32_t* slave, double p0, double dt, EdgePairResult& r, int& contact);

// Summary and released-node list of the time-zero penetrations.
void report_initial_penetrations();


// Free-node (particle) contact of "*CONTACT_PARTICLE" over the free nodes
// inside the region record's box and time window, and the force of one
// overlapping pair: normal penalty beyond 0.999 of the pair's first overlap
// d0, and a tangential spring t (3 singles, in/out) limited by the friction
// factor; dtp is the previous step. The pass keeps its time-step estimate
// (1e20 when no pair is in contact).
struct FreeNodeContactState {
  double step_estimate = 1e20;
};
extern FreeNodeContactState free_node_contact_state;
void free_node_contact();
void free_node_pair_force(int i, int j, double ri, double rj, const double* n, const double* vr, double dist,
                          double k, double mu, double* forces, float* t, float d0, double dtp, int& in_contact);

// Length of a nodal vector (3 doubles per node) for the n nodes: 0 for nodes
// not selected; a dependent node (kind 2 or 3, not excluded) takes the length
// of the weighted sum of its source nodes' vectors (entries pointers(i) ..
// pointers(i + 1) - 1 of sources and weights, 1-based), any other node the
// length of its own vector.
void nodal_vector_magnitude(const double* vectors, double* lengths, const std::int32_t* pointers,
                            const std::int32_t* sources, const double* weights, const std::int32_t* kind,
                            const std::int32_t* excluded, const std::int32_t* selected, int n);
