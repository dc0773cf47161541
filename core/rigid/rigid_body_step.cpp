// The rigid-body stage of the time step: resultant force and moment on every
// body, prescribed motion and symmetry constraints, the new velocity, spin,
// centre and inertia, the velocities of the body nodes, the energies, the
// history rows of "rigid.out" / "connector_rigid.out" and the static flags
// of nodes and faces.
#include <algorithm>
#include <cmath>
#include <string>

#include "core/contact/analytic_bodies.h"
#include "core/database/file_units.h"
#include "core/database/fixed_format.h"
#include "core/database/timers.h"
#include "core/expressions/curve_queries.h"
#include "core/expressions/expression_state.h"
#include "core/input/keyword_codes.h"
#include "core/integration/bc_motion_setup.h"
#include "core/integration/boundary_conditions.h"
#include "core/integration/integration_state.h"
#include "core/integration/nonfinite_values.h"
#include "core/mesh/coordinate_systems.h"
#include "core/mesh/faces.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/model_counts.h"
#include "core/mesh/tensor_math.h"
#include "core/output/energy_ledger.h"
#include "core/rigid/rigid_bodies.h"
#include "core/records/part_table.h"
#include "core/records/run_settings.h"

namespace {

using namespace rigid;

// Stride of both the integer and the real table of analytic contact bodies, so entry e starts at
// 100 * (e - 1) in either one.
constexpr int kEfcValues = 100;
// The load tables have a fixed number of slots, found by arithmetic instead of pointers: body 2,
// direction 3, entry 4 starts at 100 * (6 + 2) + 10 * 3 = 830.
constexpr int kLoadEntries = 10;  // per body and direction
constexpr int kLoadValues = 10;   // per entry

struct Vec {
  double x[3] = {0.0, 0.0, 0.0};
  double& operator[](int i) { return x[i]; }
  double operator[](int i) const { return x[i]; }
};

Vec vec(const double* p) { return Vec{{p[0], p[1], p[2]}}; }
double dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec cross(const Vec& a, const Vec& b) {
  return Vec{{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}};
}
Vec operator+(const Vec& a, const Vec& b) { return Vec{{a[0] + b[0], a[1] + b[1], a[2] + b[2]}}; }
Vec operator-(const Vec& a, const Vec& b) { return Vec{{a[0] - b[0], a[1] - b[1], a[2] - b[2]}}; }
Vec operator*(double s, const Vec& a) { return Vec{{s * a[0], s * a[1], s * a[2]}}; }
bool is_zero(const Vec& a) { return a[0] == 0.0 && a[1] == 0.0 && a[2] == 0.0; }

// 3x3 matrix by columns: m[i + 3 j] is row i, column j.
struct Mat {
  // The default is the identity, and csys_frame, rotation and the frames in step_body rely on it
  // for the case in which nothing turns.
  double m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
};
Vec mul(const Mat& a, const Vec& v) {
  Vec r;
  for (int i = 0; i < 3; ++i) r[i] = a.m[i] * v[0] + a.m[i + 3] * v[1] + a.m[i + 6] * v[2];
  return r;
}
// Multiplies by the transpose. For a frame whose rows are orthonormal axes this undoes mul: mul
// takes global components to local ones and mul_t brings them back.
Vec mul_t(const Mat& a, const Vec& v) {
  Vec r;
  for (int i = 0; i < 3; ++i) r[i] = a.m[3 * i] * v[0] + a.m[3 * i + 1] * v[1] + a.m[3 * i + 2] * v[2];
  return r;
}
Mat mat(const double* p) {
  Mat a;
  std::copy_n(p, 9, a.m);
  return a;
}

// Frame whose rows are the axes of coordinate system `csys` (the global axes
// for 0).
Mat csys_frame(int csys) {
  Mat t;
  if (csys <= 0 || csys > model_counts.csys_count) return t;
  // A system's record holds three origin values and then the axes one after another, while Mat is
  // stored by columns, so the copy has to go element by element.
  const double* r = pool_r + ip_csys_rdat + std::int64_t{kCsysReals} * (csys - 1);
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) t.m[row + 3 * col] = r[3 + 3 * row + col];
  return t;
}
Vec csys_origin(int csys) {
  if (csys <= 0 || csys > model_counts.csys_count) return Vec{};
  return vec(pool_r + ip_csys_rdat + std::int64_t{kCsysReals} * (csys - 1));
}
// Axis `axis` (0-2) of a coordinate system in global components.
Vec csys_axis(int csys, int axis) {
  // An id outside the table falls back to the global axes without a message, in line with
  // csys_frame and csys_origin.
  if (csys <= 0 || csys > model_counts.csys_count) {
    Vec e;
    e[axis] = 1.0;
    return e;
  }
  return vec(pool_r + ip_csys_rdat + std::int64_t{kCsysReals} * (csys - 1) + 3 + 3 * axis);
}

// Rotation by |w| dt about w (Rodrigues' formula).
Mat rotation(const Vec& w, double dt) {
  Mat q;
  const double len = std::sqrt(dot(w, w));
  // A zero spin has no axis to normalise; the identity is returned before the division by its
  // length.
  if (len == 0.0) return q;
  const Vec k = (1.0 / len) * w;
  const double c = std::cos(len * dt), s = std::sin(len * dt);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) q.m[i + 3 * j] = (i == j ? c : 0.0) + (1.0 - c) * k[i] * k[j];
  q.m[1] += s * k[2];  // (2,1)
  q.m[3] -= s * k[2];  // (1,2)
  q.m[2] -= s * k[1];  // (3,1)
  q.m[6] += s * k[1];  // (1,3)
  q.m[5] += s * k[0];  // (3,2)
  q.m[7] -= s * k[0];  // (2,3)
  return q;
}

// The symmetry constraint of code s on the velocity and spin.
void apply_symmetry(int s, Vec& v, Vec& w) {
  if (s <= 0 || s > 7 || named_array_empty(POOL_R, named_slot::ip_symm_plane_dir)) return;
  const double* dir = pool_r + ip_symm_plane_dir;
  auto vector = [&](int k) { return vec(dir + 3 * (k - 1)); };
  if (s <= 3) {
    const Vec n = vector(s);
    // With one plane the velocity loses its normal part and the spin keeps nothing but that part.
    // For n = (1, 0, 0), v = (2, 3, 4) becomes (0, 3, 4) and w = (5, 6, 7) becomes (5, 0, 0). The
    // projection does not divide by the length of n, so the stored vectors have to be unit
    // vectors.
    v = v - dot(v, n) * n;
    w = dot(w, n) * n;
  } else if (s <= 6) {
    const Vec d = vector(s);
    // With two planes the body can slide along one direction and cannot turn.
    v = dot(v, d) * d;
    w = Vec{};
  } else {
    const Vec d4 = vector(4);
    // Code 7 adds a third plane. Motion along direction 4 survives when that direction is
    // practically perpendicular to the third normal, that is, lies in the third plane; otherwise
    // the body is fixed.
    v = std::fabs(dot(d4, vector(3))) >= 1e-4 ? Vec{} : dot(v, d4) * d4;
    w = Vec{};
  }
}

// Keyword code of *LOAD_FORCE, whose loads on rigid parts the body table
// holds (for the message of a value that is not finite).

double curve_value(int curve, double t) { return load_curve(curve, t); }

// A function of time evaluated afresh at t (the shared time moved and
// restored).
double curve_value_uncached(int curve, double t) {
  double r = 0.0;
  // The function time is shared state, so it must be put back before returning, or later
  // evaluations in this step would run at the wrong time.
  const double saved = expression_run_state.time;
  set_function_time(t);
  load_curve_uncached(curve, t, r);
  set_function_time(saved);
  return r;
}

// Prescribed-motion entries of body b and direction d (1-6): positions
// first .. end - 1 (1-based) of ip_rigid_ipresc / ip_rigid_rpresc.
struct EntryRange {
  // The default range is empty, so the loops over entries do nothing when the tables are absent.
  int first = 0, end = 0;
};
EntryRange entries(int b, int d) {
  if (named_array_empty(POOL_I, named_slot::ip_rigid_ptr_pre) || named_array_empty(POOL_I, named_slot::ip_rigid_ipresc))
    return {};
  const std::int32_t* ptr = pool_i + ip_rigid_ptr_pre;
  // The range ends where the same direction of body b + 1 begins, so the table needs six more
  // pointers after the last body. For b = 2 and d = 3 the values at 8 and 14 are read.
  return {ptr[6 * std::int64_t{b - 1} + d - 1], ptr[6 * std::int64_t{b} + d - 1]};
}
const std::int32_t* entry_ints(int k) { return pool_i + ip_rigid_ipresc + std::int64_t{kPrescEntryInts} * (k - 1); }
double* entry_reals(int k) { return pool_r + ip_rigid_rpresc + std::int64_t{kPrescEntryReals} * (k - 1); }

bool in_window(const double* rr, double t, double dt) {
  // An entry whose end equals its start would act at a single instant that a step could jump over,
  // so it is stretched by one step: with both at 0.5 and dt = 0.1 it acts from 0.5 to 0.6. Both
  // ends are inclusive.
  const double death = rr[2] == rr[1] ? rr[2] + dt : rr[2];
  return rr[1] <= t && t <= death;
}
bool entry_active(const std::int32_t* ii, const double* rr, double t, double dt) {
  // A nonzero ii[5] names a curve that switches the entry on while its value is positive. The
  // comparison is negated so that a value that is not a number switches the entry off.
  if (ii[5] != 0 && !(curve_value(ii[5], t) > 0.0)) return false;
  return in_window(rr, t, dt);
}

// Values shared by the bodies of one step. rigid_body_step fills them before the loop; step_body
// writes back nothing but any_static, which then decides whether the faces are examined.
struct StepContext {
  double t = 0.0, dt = 0.0, dt_mid = 0.0;
  int start = 0, mode = 0;
  const double* added = nullptr;  // added mass per node (with tied nodes)
  int damping_count = 0;
  int efc_count = 0;
  bool any_static = false;
};

void write_history_row(int unit, double t, int id, const double* values) {
  std::string line;
  put_e(line, t, 13, 6);
  put_i(line, id, 10);
  // The count of 22 has to match the array that write_body_history fills.
  for (int k = 0; k < 22; ++k) put_e(line, values[k], 13, 5);
  write_line(unit, line);
}

// The frames of the prescribed translation (tr) and rotation (rr) of body b
// at time t and the reference point c the rotation turns about.
void motion_frames(int b, double t, double dt, const Vec& g, Mat& tr, Mat& rr, Vec& c) {
  const double* rec = body_reals(b);
  std::int32_t* ints = body_ints(b);
  int last_csys = 0;
  for (int d = 1; d <= 6; ++d) {
    const EntryRange range = entries(b, d);
    for (int k = range.first; k < range.end; ++k) {
      const std::int32_t* ii = entry_ints(k);
      const double* re = entry_reals(k);
      last_csys = ii[3];
      // The coordinate system is noted before this test, so inactive entries count for it too.
      // Among active entries the last one decides the frame, which all three translations, or all
      // three rotations, share.
      if (!entry_active(ii, re, t, dt)) continue;
      if (d <= 3) {
        tr = csys_frame(ii[3]);
      } else {
        rr = csys_frame(ii[3]);
        if (ii[3] != 0) {
          if (ii[2] == 1) c = g;
          else if (ii[3] == ints[kLastCsys]) c = vec(rec + kReference);
          else c = csys_origin(ii[3]);
        }
      }
    }
  }
  // Stored after the loop, since the comparison inside it needs the value of the previous step. A
  // body without entries stores 0.
  ints[kLastCsys] = last_csys;
}

// The prescribed directions of body b: factor 0 and the target velocity of
// each driven direction (local frames), factor 1 for the free ones; a
// direction held at rest gets the acceleration that stops it. Whether any
// direction is driven.
bool prescribed_targets(int b, double t, double dt, double dt_mid, const Vec& v_loc, const Vec& w_loc, Vec& a_loc,
                        Vec& alpha_loc, double* factor, double* target) {
  bool driven = false;
  for (int d = 1; d <= 6; ++d) {
    factor[d - 1] = 1.0;
    target[d - 1] = 0.0;
    const int axis = (d - 1) % 3;
    const EntryRange range = entries(b, d);
    for (int k = range.first; k < range.end; ++k) {
      const std::int32_t* ii = entry_ints(k);
      double* re = entry_reals(k);
      if (!entry_active(ii, re, t, dt)) continue;
      factor[d - 1] = 0.0;
      driven = true;
      const int curve = ii[0], type = ii[1];
      const double scale = re[0];
      if (curve == 0) {
        target[d - 1] = 0.0;
        if (dt_mid != 0.0) {
          // Stopping within the velocity step takes minus the velocity over dt_mid: a velocity of
          // 2 with dt_mid = 0.1 needs -20.
          if (d <= 3) a_loc[axis] = -v_loc[axis] / dt_mid;
          else alpha_loc[axis] = -w_loc[axis] / dt_mid;
        }
        continue;
      }
      double value;
      const double current = d <= 3 ? v_loc[axis] : w_loc[axis];
      if (type == 0) {
        // Type 0 gives an acceleration, integrated onto the present velocity: a scaled curve value
        // of 10 with dt = 0.1 turns 2 into 3. Type 1 gives the velocity itself.
        value = scale * curve_value(curve, t) * dt + current;
      } else if (type == 1) {
        value = scale * curve_value(curve, t);
      } else if (d <= 3 && t == 0.0) {
        value = 0.0;
      } else {
        // The remaining types give a position, turned into the mean velocity over the step: 0.2 to
        // 0.5 in dt = 0.1 at scale 1 is 3. The end value is kept in re[3] as the start of the next
        // difference, so an entry must pass here once per step; a second pass would give a
        // difference of zero.
        const double previous = re[3];
        const double next = curve_value_uncached(curve, t + dt);
        re[3] = next;
        value = scale * (next - previous) / dt;
      }
      // A value that is not finite is replaced by the present velocity, so the direction coasts on
      // instead of spreading the bad value to the nodes.
      if (!finite_load_value(value, kCodeBcMotion, curve)) value = current;
      // Active translation entries of one direction add up, whereas for rotation the last one
      // replaces those before it.
      if (d <= 3) target[d - 1] += value;
      else target[d - 1] = value;
    }
  }
  return driven;
}

// The inertia turned with the body: Q I Q^T, column by column (column c of
// Q I is Q times column c of I; column c of the result is Q I times row c of
// Q).
Mat turned_inertia(const Mat& q, const Mat& inertia) {
  Mat qi, turned;
  for (int col = 0; col < 3; ++col) {
    const Vec c = mul(q, vec(inertia.m + 3 * col));
    std::copy_n(c.x, 3, qi.m + 3 * col);
  }
  for (int col = 0; col < 3; ++col) {
    const Vec c = mul(qi, Vec{{q.m[col], q.m[col + 3], q.m[col + 6]}});
    std::copy_n(c.x, 3, turned.m + 3 * col);
  }
  return turned;
}

// Analytic contact bodies of kind 5 of part pid move their axis end points
// with the body.
void move_analytic_bodies(int pid, int efc_count, const Vec& c, const Mat& q, const Vec& c_old) {
  for (int e = 1; e <= efc_count; ++e) {
    const std::int32_t* ie = pool_i + ip_efc_idata + std::int64_t{kEfcValues} * (e - 1);
    if (ie[1] != pid || ie[0] != 5) continue;
    double* re = pool_r + ip_efc_rdata + std::int64_t{kEfcValues} * (e - 1);
    for (int end_point = 0; end_point < 2; ++end_point) {
      // The same map as for the body nodes: subtract the old reference point, turn, add the new
      // one. Both points must be passed as they were before and after this step's move.
      const Vec pnt = c + mul(q, vec(re + 3 * end_point) - c_old);
      for (int d = 0; d < 3; ++d) re[3 * end_point + d] = pnt[d];
    }
    // Called once both end points are in place, as it works from the record just changed.
    place_analytic_body_centroid(re);
  }
}

// The history row of a body.
void write_body_history(int pid, double t, const double* rec, const Vec& v, const Vec& a, const Vec& w, const Vec& f,
                        const Vec& mo) {
  // The sign of pid selects the file: positive values are part indexes, written under their user
  // id, and the others are written to the connector file under -pid.
  const int unit = pid > 0 ? kRigidOutUnit : kConnectorRigidOutUnit;
  if (unit_is_open(unit)) {
    double values[22];
    for (int d = 0; d < 3; ++d) {
      values[d] = rec[kDisplacement + d];
      values[3 + d] = v[d];
      values[6 + d] = a[d];
      values[9 + d] = rec[kRotation + d];
      values[12 + d] = w[d];
      values[15 + d] = f[d];
      values[18 + d] = mo[d];
    }
    values[21] = rec[kWork];
    write_history_row(unit, t, pid > 0 ? part_i2u(pid) : -pid, values);
  }
}

// Advances one body. Its record is copied to locals, advanced and stored near the end, so the old
// velocity, spin, centre and kinetic energy stay available for the energy terms. Velocity v
// belongs to the reference point c, which is the centre of mass unless a prescribed rotation names
// another point.
void step_body(int b, StepContext& cx) {
  double* rec = body_reals(b);
  std::int32_t* ints = body_ints(b);
  const double mass = rec[kMass];
  // The mass is a divisor below, so a body without mass leaves here with its record and nodes
  // unchanged.
  if (mass == 0.0) return;
  const double t = cx.t, dt = cx.dt, dt_mid = cx.dt_mid;
  const int pid = pool_i[ip_rigid_pid + b - 1];
  const int first = pool_i[ip_rigid_nptr + b - 1], end = pool_i[ip_rigid_nptr + b];
  const std::int32_t* list = pool_i + ip_rigid_node;
  const double* x = pool_r + ip_node_coord;
  const double* force = pool_r + ip_node_force;
  const double* node_mass = pool_r + ip_node_mass;
  double* velo = pool_r + ip_node_velo;
  double* acc = pool_r + ip_node_acc;

  // 1. Mass factor of the added mass.
  double mn = 0.0, an = 0.0;
  for (int p = first; p < end; ++p) {
    const int n = list[p - 1];
    mn += node_mass[n - 1];
    if (cx.added != nullptr) an += cx.added[n - 1];
  }
  for (int e = 1; e <= cx.efc_count; ++e)
    if (pid > 0 && pool_i[ip_efc_idata + std::int64_t{kEfcValues} * (e - 1) + 1] == pid)
      mn += pool_r[ip_efc_rdata + std::int64_t{kEfcValues} * (e - 1) + 20];
  // Ratio of total to physical mass, which slows translation and rotation alike. With mn = 4 and
  // an = 1 it is 1.25, so accelerations fall to 0.8 of their value. Without nodal or contact mass
  // it stays 1.
  const double phi = mn != 0.0 ? 1.0 + an / mn : 1.0;

  // 2. The record as it stands.
  const Vec g = vec(rec + kCentre);
  Vec v = vec(rec + kVelocity), w = vec(rec + kSpin);
  const Mat inertia = mat(rec + kInertia);
  const Vec dl = vec(rec + kMomentumDefect);
  const double k_prev = rec[kKinetic];
  const Vec v_start = v, w_start = w;
  bool part_flag = false;
  if (pid > 0) part_flag = std::lround(pool_r[ip_part_rdata + std::int64_t{kPartRecordReals} * (pid - 1) + 59]) != 0;
  Vec c = g;

  // 3. Frames of the prescribed motion and the reference point.
  Mat tr, rr;
  motion_frames(b, t, dt, g, tr, rr, c);

  // 4. Symmetry planes.
  const int symmetry = ints[kSymmetryCode];
  apply_symmetry(symmetry, v, w);
  // The rotation increment uses the spin from the start of the step, after the symmetry planes and
  // before the new acceleration.
  const Vec w_turn = w;

  // 5-6. Local velocities; inertia about the reference point.
  const Vec v_loc = mul(tr, v), w_loc = mul(rr, w);
  // Zero for a body that turns about its centre, in which case the shift of the inertia and the
  // coupling terms below vanish.
  const Vec r = g - c;
  Mat j = inertia;
  const double rr2 = dot(r, r);
  // Parallel-axis shift from the centre to the reference point: mass 2 and r = (3, 0, 0) add 18 to
  // the second and third diagonal terms and nothing to the first.
  for (int a = 0; a < 3; ++a)
    for (int bb = 0; bb < 3; ++bb) j.m[a + 3 * bb] += mass * ((a == bb ? rr2 : 0.0) - r[a] * r[bb]);
  Mat jinv;
  double det = 0.0;
  inv_3x3(j.m, jinv.m, det);

  // 7. Resultant force and moment about the reference point.
  Vec f, mo, fn, mnm;
  if (pid > 0)
    for (int e = 1; e <= cx.efc_count; ++e) {
      if (pool_i[ip_efc_idata + std::int64_t{kEfcValues} * (e - 1) + 1] != pid) continue;
      double* re = pool_r + ip_efc_rdata + std::int64_t{kEfcValues} * (e - 1);
      const Vec fe = vec(re + 50);
      f = f + fe;
      mo = mo + vec(re + 53) + cross(vec(re + 21) - c, fe);
      // Cleared once used, so that the same contact load is not applied again at the next step.
      std::fill_n(re + 50, 6, 0.0);
    }
  // The angular momentum left over when the inertia was last turned comes back as a moment spread
  // over this step.
  mo = mo + (1.0 / dt) * dl;
  for (int p = first; p < end; ++p) {
    const int n = list[p - 1];
    const Vec fnode = vec(force + 3 * std::int64_t{n - 1});
    const Vec arm = vec(x + 3 * std::int64_t{n - 1}) - c;
    fn = fn + fnode;
    mnm = mnm + cross(arm, fnode);
  }
  if (!named_array_empty(POOL_R, named_slot::ip_rigid_force)) {
    double* joint = pool_r + ip_rigid_force + 6 * std::int64_t{b - 1};
    fn = fn + vec(joint);
    mnm = mnm + vec(joint + 3);
    std::fill_n(joint, 6, 0.0);
  }
  for (int k = 1; k <= cx.damping_count; ++k) {
    const std::int32_t* di = pool_i + ip_rigid_idamp + std::int64_t{kDampingValues} * (k - 1);
    const Vec fd = vec(pool_r + ip_rigid_rdamp + std::int64_t{kDampingValues} * (k - 1) + 3);
    // Equal and opposite on the two bodies, so the damper adds no net force: velocities 5 and 2
    // with coefficient 10 store 30, which acts as -30 on the first and +30 on the second.
    if (di[0] == b) fn = fn - fd;
    else if (di[1] == b) fn = fn + fd;
  }
  f = f + fn;
  mo = mo + mnm;
  if (!named_array_empty(POOL_I, named_slot::ip_rigid_iload) && !named_array_empty(POOL_R, named_slot::ip_rigid_rload))
    for (int d = 1; d <= 6; ++d)
      for (int k = 1; k <= kLoadEntries; ++k) {
        const std::int64_t at =
            std::int64_t{kLoadEntries * kLoadValues} * (6 * std::int64_t{b - 1} + d - 1) + kLoadValues * (k - 1);
        const std::int32_t* li = pool_i + ip_rigid_iload + at;
        const double* lr = pool_r + ip_rigid_rload + at;
        // A zero curve marks an unused slot, which is passed over without ending the scan. Unlike
        // prescribed motion, this window is not stretched by dt.
        if (li[0] == 0 || !(lr[1] <= t && t <= lr[2])) continue;
        const double value = lr[0] * curve_value(li[0], t);
        if (!finite_load_value(value, kCodeLoadForce, li[0])) continue;
        const Vec axis = csys_axis(li[1], (d - 1) % 3);
        if (d <= 3) f = f + value * axis;
        else mo = mo + value * axis;
      }

  // 8-10. Accelerations; the rotation of a body turning about a point
  // other than its centre moves the centre.
  Vec a = (1.0 / (mass * phi)) * f;
  Vec alpha = (1.0 / phi) * mul(jinv, mo);
  // Marks the directions without an entry in its window, so that the coupling term below leaves
  // out rotations whose acceleration is about to be prescribed.
  double free_factor[6];
  for (int d = 1; d <= 6; ++d) {
    free_factor[d - 1] = 1.0;
    const EntryRange range = entries(b, d);
    for (int k = range.first; k < range.end; ++k)
      if (in_window(entry_reals(k), t, dt)) free_factor[d - 1] = 0.0;
  }
  // f over mass is the acceleration of the centre of mass, while v and c follow the reference
  // point. Adding r x alpha, which is -alpha x r, converts one into the other.
  if (!is_zero(r)) {
    Vec local = mul(rr, alpha);
    for (int i = 0; i < 3; ++i) local[i] *= free_factor[3 + i];
    a = a + cross(r, mul_t(rr, local));
  }
  Vec a_loc = mul(tr, a), alpha_loc = mul(rr, alpha);

  // 11. Prescribed directions.
  double factor[6], target[6];
  const bool driven = prescribed_targets(b, t, dt, dt_mid, v_loc, w_loc, a_loc, alpha_loc, factor, target);

  // 12-13. Blending with the prescribed targets.
  if (dt_mid != 0.0) {
    Vec blend;
    for (int i = 0; i < 3; ++i) {
      // Nonzero just in driven directions, where it is the acceleration that reaches the target in
      // one update: target 6 from velocity 2 with dt_mid = 0.1 gives 40, and 2 + 0.1 * 40 = 6.
      blend[i] = (1.0 - factor[i]) * (target[i] - v_loc[i]) / dt_mid;
      a_loc[i] = factor[i] * a_loc[i] + blend[i];
    }
    if (!is_zero(r)) {
      // Driving a point away from the centre of mass drags the mass behind it, which acts as a
      // moment mass * (da x r) and changes the free rotations. Driven rotations are overwritten in
      // the loop that follows, so this must come first.
      const Vec da = mul_t(tr, blend);
      const Vec alpha2 = alpha + mul(jinv, mass * cross(da, r));
      alpha_loc = mul(rr, alpha2);
    }
    for (int i = 0; i < 3; ++i)
      alpha_loc[i] = factor[3 + i] * alpha_loc[i] + (1.0 - factor[3 + i]) * (target[3 + i] - w_loc[i]) / dt_mid;
  }
  a = mul_t(tr, a_loc);
  alpha = mul_t(rr, alpha_loc);

  // 14-16. Rotation increment, new velocity and spin, new reference point.
  const Mat q = rotation(w_turn, dt);
  // Velocities live at mid-step and advance by dt_mid, whereas positions and the rotation advance
  // by the full dt.
  v = v + dt_mid * a;
  w = w + dt_mid * alpha;
  // Applied a second time because the resultants may have brought back components that the planes
  // forbid.
  apply_symmetry(symmetry, v, w);
  const Vec c_old = c;
  c = c + dt * v;

  // 17. Body nodes.
  const bool velocity_only = cx.start == 1 || pid < 0 || (ints[kCoupled] == 1 && cx.mode < 2) || (part_flag && cx.mode < 1);
  for (int p = first; p < end; ++p) {
    const int n = list[p - 1];
    const std::int64_t nk = 3 * std::int64_t{n - 1};
    const Vec xn = vec(x + nk);
    const Vec arm = xn - c_old;
    const Vec vn = velocity_only ? v + cross(w, arm) : (1.0 / dt) * (c + mul(q, arm) - xn);
    for (int d = 0; d < 3; ++d) {
      // Has to precede the store below, as it needs the old nodal velocity.
      acc[nk + d] = (vn[d] - velo[nk + d]) / dt;
      velo[nk + d] = vn[d];
    }
  }

  // 18. Static flags.
  if (t != 0.0 && !named_array_empty(POOL_I, named_slot::ip_node_static)) {
    // 2 means at rest, 1 translating without spin, 0 turning. The tests are for exact zeros, so
    // the smallest spin gives 0.
    const int flag = !is_zero(w) ? 0 : (is_zero(v) ? 2 : 1);
    for (int p = first; p < end; ++p) pool_i[ip_node_static + list[p - 1] - 1] = flag;
    if (flag != 0) cx.any_static = true;
  }

  // 19-22. Centre, kinetic energy, inertia turned with the body, energy
  // correction of a free body.
  const Vec g_new = c + mul(q, g - c_old);
  const Vec iw = mul(inertia, w);
  const double k_rot = 0.5 * dot(w, iw);
  // The kinetic energy needs the velocity of the centre of mass, not of the reference point.
  const Vec vg = v + cross(w, r);
  const double kinetic = k_rot + 0.5 * mass * dot(vg, vg);
  const Mat turned = turned_inertia(q, inertia);
  const Vec l_turned = mul(turned, w);
  // Rescales the spin of an undriven body to correct its rotational energy. With no defect and an
  // inertia that turning leaves unchanged, e equals k_rot and the factor is 1. A zero k_rot would
  // be a divisor, and a negative e is cut to 0 before the root. The nodal velocities and the
  // kinetic energy above keep the unscaled spin.
  if (!driven && k_rot != 0.0) {
    const double e = 2.0 * k_rot - 0.5 * (dot(w_start, dl) + dot(w, dl) + dot(w, l_turned));
    w = std::sqrt(std::max(e, 0.0) / k_rot) * w;
  }

  // 23. Analytic contact bodies of kind 5 move their axis end points.
  if (pid > 0) move_analytic_bodies(pid, cx.efc_count, c, q, c_old);

  // 24-25. The record, the energies and the work.
  const Vec defect = iw - l_turned;
  for (int d = 0; d < 3; ++d) {
    rec[kReference + d] = c[d];
    rec[kVelocity + d] = v[d];
    rec[kSpin + d] = w[d];
    rec[kCentre + d] = g_new[d];
    rec[kMomentumDefect + d] = defect[d];
    rec[kDisplacement + d] += dt * v[d];
    // A running sum of spin times dt, not a composed rotation.
    rec[kRotation + d] += dt * w[d];
  }
  std::copy_n(turned.m, 9, rec + kInertia);
  energy_totals.rigid_kinetic_energy += kinetic;
  // The gain in kinetic energy less the work of fn and mnm at the mean of the old and new
  // velocities; what remains is booked as external work. A rise from 10 to 16 with 4 from those
  // forces books 2.
  const double work = kinetic - k_prev - dt_mid * 0.5 * (dot(fn, v) + dot(mnm, w) + dot(fn, v_start) + dot(mnm, w_start));
  rec[kWork] += work;
  integration_state.external_work += work;
  rec[kKinetic] = kinetic;

  // 26. History row.
  const IntegrationState& st = integration_state;
  // Comes after the record is stored, since the row takes displacement, rotation and work from it.
  if (st.result_output_on != 0 && cx.start == 0 && st.history_due != 0) write_body_history(pid, t, rec, v, a, w, f, mo);

  // 27. Reactions of the prescribed motion of part bodies.
  if (pid > 0 && st.presc_command_count > 0 && !named_array_empty(POOL_R, named_slot::ip_presc_data)) {
    for (int d = 1; d <= 6; ++d) {
      const EntryRange range = entries(b, d);
      const Mat& frame = d <= 3 ? tr : rr;
      Vec e;
      // Row (d - 1) % 3 of the frame is the driven axis in global components.
      for (int i = 0; i < 3; ++i) e[i] = frame.m[(d - 1) % 3 + 3 * i];
      for (int k = range.first; k < range.end; ++k) {
        const int record = entry_ints(k)[4];
        if (record < 1 || record > st.presc_command_count) continue;
        double* pr = pool_r + ip_presc_data + std::int64_t{kPrescRecordReals} * (record - 1);
        const double* re = entry_reals(k);
        const bool window = re[1] <= t && t <= re[2];
        if (d <= 3) {
          // Slots 20 to 22 remember the body last counted for each translation, so several entries
          // that share a record, body and direction add the force once. rigid_body_step clears
          // these marks at the start of the step.
          if (std::lround(pr[19 + d]) == b) continue;
          pr[19 + d] = b;
          if (!window) continue;
          const double fe = dot(f, e), ve = dot(v, e);
          for (int i = 0; i < 3; ++i) pr[i] += e[i] * fe;
          pr[11 + d] += dt * ve;
          pr[14 + d] = ve;
        } else if (window) {
          const double me = dot(mo, e);
          for (int i = 0; i < 3; ++i) pr[3 + i] += e[i] * me;
        }
      }
    }
  }
}

}  // namespace

// Prepares what the bodies share, advances them one after another and then derives the face flags
// from the node flags they set. Damping forces and added mass must be ready before the loop,
// because the loop changes the velocities and reads both.
void rigid_body_step(int start) {
  IntegrationState& st = integration_state;
  StepContext cx;
  cx.t = st.time;
  cx.dt = st.dt;
  // The distance between the mid-points of two successive steps: dt_old = 0.1 and dt = 0.3 give
  // 0.2.
  cx.dt_mid = 0.5 * (st.dt_old + st.dt);
  cx.start = start;
  cx.mode = run_settings.rigid_body_update_mode;
  st.mid_step = cx.dt_mid;
  if (!named_array_empty(POOL_R, named_slot::ip_presc_data))
    for (int c = 1; c <= st.presc_command_count; ++c)
      std::fill_n(pool_r + ip_presc_data + std::int64_t{kPrescRecordReals} * (c - 1) + 20, 6, 0.0);
  // dt is a divisor in step_body. The mid-step value and the cleared marks above are already in
  // place when a zero step returns here.
  if (cx.dt == 0.0) return;
  const int bodies = model_counts.rigid_body_count;
  const int n = model_counts.node_count;

  // 2. Damping forces from the velocities before the step.
  if (!named_array_empty(POOL_I, named_slot::ip_rigid_idamp) && !named_array_empty(POOL_R, named_slot::ip_rigid_rdamp))
    cx.damping_count = static_cast<int>(std::min(array_length(POOL_I, named_slot::ip_rigid_idamp),
                                                 array_length(POOL_R, named_slot::ip_rigid_rdamp)) /
                                        kDampingValues);
  // Done for all dampers before a body moves; otherwise the second body of a pair would see the
  // first one's new velocity. An inactive damper, or one with a body number out of range, stores
  // zero so that no old force remains.
  for (int k = 1; k <= cx.damping_count; ++k) {
    const std::int32_t* di = pool_i + ip_rigid_idamp + std::int64_t{kDampingValues} * (k - 1);
    double* dr = pool_r + ip_rigid_rdamp + std::int64_t{kDampingValues} * (k - 1);
    const bool on = dr[1] <= cx.t && cx.t <= dr[2];
    const bool valid = di[0] >= 1 && di[0] <= bodies && di[1] >= 1 && di[1] <= bodies;
    for (int d = 0; d < 3; ++d)
      dr[3 + d] = on && valid ? dr[0] * (body_reals(di[0])[kVelocity + d] - body_reals(di[1])[kVelocity + d]) : 0.0;
  }

  // 3. Added mass at the nodes, with the added mass of tied nodes handed to
  // their masters.
  const double* addmass = named_array_empty(POOL_R, named_slot::ip_node_addmass) ? nullptr : pool_r + ip_node_addmass;
  // When the scratch array is missing or too short, cx.added stays null and the mass factor of the
  // bodies is 1.
  if (addmass != nullptr && !named_array_empty(POOL_R, named_slot::ip_scratch_2) &&
      array_length(POOL_R, named_slot::ip_scratch_2) >= n) {
    // The working copy lives in a shared scratch array, which must stay untouched until the body
    // loop is over; the nodal table itself is not changed.
    double* added = pool_r + ip_scratch_2;
    std::copy_n(addmass, n, added);
    const int levels = model_counts.constraint_level_count;
    if (levels > 0 && !named_array_empty(POOL_I, named_slot::ip_jcon_ptr_node)) {
      const std::int32_t* ptr = pool_i + ip_jcon_ptr_node;
      const std::int32_t* list = pool_i + ip_jcon_node;
      const std::int32_t* jcon1 = pool_i + ip_jcon1;
      const std::int32_t* jcon2 = pool_i + ip_jcon2;
      const double* scon2 = pool_r + ip_scon2;
      const std::int32_t* free_flag = named_array_empty(POOL_I, named_slot::ip_node_free) ? nullptr : pool_i + ip_node_free;
      const std::int32_t* n2f = named_array_empty(POOL_I, named_slot::ip_merge_n2f) ? nullptr : pool_i + ip_merge_n2f;
      for (int g = levels; g >= 1; --g)
        for (int k = ptr[g] - 1; k >= ptr[g - 1]; --k) {
          const int j = list[k - 1];
          if (j < 1 || j > n) continue;
          if ((free_flag != nullptr && free_flag[j - 1] == 1) || (n2f != nullptr && n2f[j - 1] < 0)) continue;
          for (int e = jcon1[2 * (j - 1)]; e < jcon1[2 * j]; ++e) {
            const int m = jcon2[e - 1];
            // The first of three values per link is the weight: an added mass of 2 with two
            // weights of 0.5 gives each master 1.
            if (m >= 1 && m <= n) added[m - 1] += scon2[3 * std::int64_t{e - 1}] * addmass[j - 1];
          }
        }
    }
    cx.added = added;
  }
  if (!named_array_empty(POOL_I, named_slot::ip_efc_idata) && !named_array_empty(POOL_R, named_slot::ip_efc_rdata))
    cx.efc_count = static_cast<int>(std::min(array_length(POOL_I, named_slot::ip_efc_idata),
                                             array_length(POOL_R, named_slot::ip_efc_rdata)) /
                                    kEfcValues);

  // 4-5. Every body.
  energy_totals.rigid_kinetic_energy = 0.0;
  for (int b = 1; b <= bodies; ++b) step_body(b, cx);

  // 6. Faces whose corners are all static.
  if (!named_array_empty(POOL_I, named_slot::ip_face_static)) {
    const int faces = static_cast<int>(std::min<std::int64_t>(model_counts.face_count,
                                                             array_length(POOL_I, named_slot::ip_face_static)));
    std::int32_t* face_static = pool_i + ip_face_static;
    // Cleared even when no body is static, so that flags of an earlier step do not linger.
    std::fill_n(face_static, faces, 0);
    if (cx.any_static && !named_array_empty(POOL_I, named_slot::ip_node_static)) {
      const std::int32_t* node_static = pool_i + ip_node_static;
      for (int f = 1; f <= faces; ++f) {
        const std::int32_t* rec = pool_i + ip_face_1 + std::int64_t{kFaceRecord} * (f - 1);
        // A zero fourth corner marks a triangle; repeating the third corner lets the same
        // four-corner test serve both shapes.
        const int corners[4] = {rec[0], rec[1], rec[2], rec[3] != 0 ? rec[3] : rec[2]};
        bool all1 = true, all2 = true;
        for (int corner : corners) {
          // A corner outside the node range counts as moving, which keeps the whole face from
          // being flagged.
          const int flag = corner >= 1 && corner <= n ? node_static[corner - 1] : 0;
          all1 = all1 && flag == 1;
          all2 = all2 && flag == 2;
        }
        // The corners must agree: a mix of 1 and 2 gives 0.
        face_static[f - 1] = all1 ? 1 : (all2 ? 2 : 0);
      }
    }
  }
}

// Entry point, which returns before the timer starts when there are no bodies. Phase 1 becomes
// start = 1, which makes step_body use the instantaneous nodal velocities and write no history
// row.
void rigid_body_update(int phase) {
  if (model_counts.rigid_body_count <= 0 || named_array_empty(POOL_R, named_slot::ip_rigid_rdata)) return;
  timer_start(kRigidBodyTimer);
  rigid_body_step(phase == 1 ? 1 : 0);
  timer_stop(kRigidBodyTimer);
}
