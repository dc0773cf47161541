// Shared parts of the contact force kernel (see contact_forces.h): the
// record words and sizes it uses, the arrays of one step (Kernel), the chunk
// logs of the shared writes, what the loop knows of a pair, and the force
// law at one pair (contact_pair_forces.cpp) as the point loop of
// contact_forces.cpp calls it.
#pragma once

#include <cstdint>
#include <vector>

#include "core/contact/contact_function_variables.h"
#include "core/contact/contact_state.h"
#include "core/mesh/faces.h"
#include "core/mesh/shape_functions.h"

namespace contact_force_detail {

inline constexpr int kPartReals = 100;
inline constexpr int kPartContactWord = 60;
inline constexpr int kFaceBuffer = 48;
inline constexpr int kShellType = 100;
inline constexpr int kRigidMaterialType = 4;
inline constexpr int kFormingAnalysis = 901;
inline constexpr int kBallisticAnalysis = 902;
inline constexpr int kMassPerAreaAnalysis = 907;
inline constexpr float kFar = 1e20f;
// The step the time loop starts with before the first critical step.
inline constexpr double kFirstStep = 1e-20;
inline constexpr int kTravelWord = 99;
inline constexpr int kCandidatesWord = 31;
// Device path: widening of the acceptance bound, contact area of the step,
// tensile pressure of held contacts, and the switch that keeps the whole
// area (0 halves it).
inline constexpr int kWideningWord = 33;
inline constexpr int kAreaWord = 36;
inline constexpr int kTensionWord = 37;
inline constexpr int kFullAreaWord = 16;
// Values per candidate slot of the device search: the local coordinates of
// the projection on the candidate's boundary face, its gap, and the distance
// the grazing test compares with.
inline constexpr int kSlotValues = 4;
// Per contact face: the stiffness sum k A w of the step, the contact that
// acted last, and the sum of the damping coefficients.
inline constexpr int kFaceStepValues = 3;
// Per contact point: the normal elastic and damping forces of the last step
// on the slave side (along the master normal, positive pushing out), the
// closing of that step, the contact that set them, the work of the elastic
// force since the point came into contact and 1 when it has a force this
// step.
inline constexpr int kPointForceValues = 6;

// Writes of the force kernel that points of several faces share (record
// words of a contact, stiffness sums of a face, nodal sums and maxima).
// The points of a chunk of faces run on one thread and note these writes in
// the chunk's log in the order the points make them; the logs are played
// back chunk by chunk, so every shared value receives its terms in point
// order, whichever thread ran a chunk.
struct WordAdd {
  std::int32_t c = 0, word = 0;  // contact (from 1) and real word
  double value = 0.0;
};
struct FaceStepAdd {
  std::int64_t face = 0;  // contact face (from 0)
  std::int32_t c = 0;
  float stiffness = 0.0f, damping = 0.0f;
  bool largest = false;  // keep the largest stiffness instead of the sum
};
// One accepted force: the nodal penetration history, the record maxima,
// the part flags and the mass scaling of the two faces.
struct PointForce {
  std::int64_t f = 0, m = 0;  // slave and master contact faces (from 0)
  std::int32_t c = 0, slave_part = 0, master_part = 0, node = 0;
  bool scale_slave = false, scale_master = false;
  float pen = 0.0f, off = 0.0f;
  double g = 0.0, n[3] = {0, 0, 0};
  double slave_scale = 0.0, master_scale = 0.0;
};
// The share of one node in an accepted force (force, pressure, friction,
// wear and friction work, as the nodal sums add them).
struct NodeShare {
  static constexpr std::uint8_t kWear = 1, kWork = 2;
  std::int32_t node = 0;  // from 1
  std::uint8_t flags = 0;
  float force[3] = {0, 0, 0};
  float pressure = 0.0f, friction = 0.0f, wear = 0.0f, work = 0.0f;
};
struct ChunkLog {
  double largest_travel = 0.0;  // largest node travel of the chunk's active faces
  std::vector<WordAdd> words;
  std::vector<FaceStepAdd> steps;
  std::vector<PointForce> forces;
  std::vector<NodeShare> shares;
};

// Most candidate slots a point reads (the search keeps at most 50).
inline constexpr int kMaxCandidateSlots = 64;
// Contact faces per chunk of the point loop.
inline constexpr std::int64_t kFaceChunk = 64;

// The arrays and run values of one step of the force kernel, read once.
struct Kernel {
  std::int64_t nf = 0, np = 0;
  int nn = 0, nb = 0, nc = 0, ns = 0, npart = 0, slots = 0, analysis = 0;
  // dt moved the nodes to the present positions, dt_prev to the last ones.
  double time = 0.0, dt = 0.0, dt_prev = 0.0, travel = 0.0, largest_tdisp = 0.0, min_step = 0.0;
  const std::int32_t *face, *conn, *active, *part, *element, *ptr, *edge;
  const float *norm, *h1, *h2, *h3, *parloc, *dens, *crv, *wtri;
  float *tdisp, *fdt;
  std::int32_t* master;
  float *pene, *offset, *fvec, *dmin, *dist, *fnormal;
  const double *xi, *qw, *xc, *xc0, *xf, *xf0;
  const std::int32_t *p2e, *coll;
  const std::int32_t *exclude, *face_ext, *face1;
  float* mscale;
  const double *face_area, *face_norm;
  float *npene, *force, *pressure, *friction, *wear;
  float* fricenrg;  // friction work per node since the start (null when absent)
  const float* ndisp;
  const double *x, *x_ini, *node_norm, *node_mass;
  const int* held;  // split_held_nodes(): copies of held split groups read their group's node
  const std::int32_t *merge, *n2f;
  float* addmass;
  const float* pstiff;
  const std::int32_t* p2p;
  std::int32_t* idat;
  double *rdat, *part_rdata;
  const double* edge_sharp;
  const std::int32_t* edge1;
  // Device path: the candidate slots, distances and projections come from
  // the device search (slot data `gauss`, kSlotValues per slot, slot-major);
  // `slide` is the size measure of a face; per point the face of the last
  // accepted contact (mtri) and the face it is held to in tension with the
  // projection kept for it (iclad, sclad).
  bool gpu = false;
  const float* gauss = nullptr;
  const float* slide = nullptr;
  std::int32_t* mtri = nullptr;
  std::int32_t* iclad = nullptr;
  float* sclad = nullptr;
  // The variable table of friction and wear curves (null or inactive
  // without them).
  const ContactVariableScope* variables = nullptr;
  // The log of the chunk this copy of the kernel runs.
  ChunkLog* log = nullptr;
  // One thread runs all chunks in order: the sums take their terms at once,
  // in the order the log would give them. The accepted forces are logged
  // either way, so that a point reads the nodal penetration history of the
  // last step whatever the team.
  bool direct = false;
};

// Parameters of the contact that governs one pair of parts.
struct PairParams {
  int c = 0;  // contact number (from 1)
  double k = 0.0, kt = 0.0, beta = 0.0, mu0 = 0.0, r24 = 0.0, r25 = 0.0, r6 = 0.0;
  int friction_curve = 0, wear_slave = 0, wear_master = 0;
  bool sharp = false;
  double widening = 0.0, tension = 0.0;  // device path: real 33 and the tensile limit -real 37 / k
};

// What the device path adds to a pair: the projection data of the slot
// (or of the held contact), whether the candidate is the face of the last
// accepted contact, the tensile limit and widening in force, and for the
// mass-per-area analysis the element masses per face area of both sides.
struct DeviceSlot {
  const float* data = nullptr;
  bool previous = false;
  double tension = 0.0, widening = 0.0;
  double slave_mass_area = 0.0, master_mass_area = 0.0;
};

// What the loop knows of the slave side of a pair.
struct Slave {
  std::int64_t f = 0;  // contact face (from 0)
  std::int64_t p = 0;  // contact point (from 0)
  int b = 0, btype = 0, part = 0, npts = 0;
  double n[3] = {0, 0, 0};
  double area = 0.0, weight = 0.0, size = 0.0;
  std::int32_t edge_nodes[4] = {0, 0, 0, 0};
  std::int32_t nodes[16] = {};
};

// Results of one projection.
struct Projection {
  double n[3] = {0, 0, 0};
  double lam[3] = {0, 0, 0};
  double shape[16] = {};
  double g = 0.0, delta = 0.0, z[3] = {0, 0, 0}, allowance = 0.0, bound = 0.0, q = 0.0;
  int contact = 0, found = 0, master = 0;
  bool moved = false;  // z holds the relative motion of the step
};

inline double dot3(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline double dot3f(const float* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

inline double& real_word(const Kernel& k, int c, int word) {
  return k.rdat[std::int64_t{c - 1} * kContactRecordReals + word - 1];
}
inline std::int32_t& int_word(const Kernel& k, int c, int word) {
  return k.idat[std::int64_t{c - 1} * kContactRecordInts + word - 1];
}

inline int face_type_of(const Kernel& k, int b) { return k.face1[std::int64_t{b - 1} * kFaceRecord + 4]; }
inline int corner_count(int type) { return type % 2 == 1 ? 3 : 4; }

inline void face_shape(int type, double* point, double* values) {
  if (type % 2 == 1) {
    face_shape_values_tri(values, point, type);
  } else {
    face_shape_values_quad(values, point, type);
  }
}

inline bool merged(const Kernel& k, std::int32_t n) {
  return k.merge != nullptr && k.merge[n - 1] != 0 && k.n2f[n - 1] >= 0;
}

// The force law at one pair and the shared writes of the kernel
// (contact_pair_forces.cpp).
bool governing_contact(const Kernel& k, int a, int b, double sigma, PairParams& pp);
double element_mass_factor(int e, int type);
double face_mass_factor_of(const Kernel& k, std::int64_t f);
double contact_face_step(const Kernel& k, std::int64_t f, double e, const float* fs);
void add_word(const Kernel& k, int c, int word, double value);
void add_face_step(const Kernel& k, const FaceStepAdd& a);
void add_node_share(const Kernel& k, const NodeShare& a);
void raise_mass_scale(const Kernel& k, int b, double value, int c);
void settle_normal_work(const Kernel& k, std::int64_t p, double dn);
void close_normal_work(const Kernel& k, std::int64_t p);
void add_near_pair_face_steps(const Kernel& k, PairParams pp, const Slave& s, std::int64_t m, const DeviceSlot* dev);
bool near_over_face(const Kernel& k, std::int64_t p, std::int64_t m);
int contact_point_force_cpu(const Kernel& k, const PairParams& pp, const Slave& s, std::int64_t m, int mpart,
                            double e0, double& q);
int contact_point_force_gpu(const Kernel& k, const PairParams& pp, const Slave& s, std::int64_t m, int mpart,
                            double e0, const DeviceSlot& dev, double& q);

}  // namespace contact_force_detail
