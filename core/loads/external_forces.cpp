/*
 * Adds the external forces of a time step to the nodal force array, which the loads here add to
 * and do not clear. external_loads_step runs the loads in sequence; a load record that is inside
 * its time window has its curve evaluated, the value is screened for non-finite results, and the
 * force is spread over nodes. Curves may read shared expression variables, so these are set just
 * before a curve that needs them. Some results outlive the step: work in the output rows, the
 * gravity values that gravity_load_vector reads, and the contact indicator of pressure records,
 * which update_pressure_relaxation advances separately.
 */
#include "core/loads/external_forces.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstdint>
#include <string>

#include "core/database/file_units.h"
#include "core/database/fixed_format.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/run_state.h"
#include "core/database/timers.h"
#include "core/elements/damping.h"
#include "core/expressions/curve_queries.h"
#include "core/input/keyword_codes.h"
#include "core/integration/nonfinite_values.h"
#include "core/expressions/expression_state.h"
#include "core/integration/integration_state.h"
#include "core/loads/air_blast.h"
#include "core/loads/load_records.h"
#include "core/mesh/coordinate_systems.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/element_exports.h"
#include "core/mesh/element_types.h"
#include "core/mesh/faces.h"
#include "core/mesh/model_counts.h"
#include "core/mesh/shape_functions.h"
#include "core/mesh/tensor_math.h"
#include "core/output/energy_ledger.h"
#include "core/output/history_output.h"
#include "core/output/result_files.h"

namespace {

constexpr int kFunctionOfPoint = 3;  // curve kind evaluated afresh at every point

// Triangle rule: area coordinates and weights (the Jacobian carries 0.5).
constexpr double kTriPoints[6][3] = {{0.108104, 0.445948, 0.445948}, {0.445948, 0.108104, 0.445948},
                                     {0.445948, 0.445948, 0.108104}, {0.816848, 0.091576, 0.091576},
                                     {0.091576, 0.816848, 0.091576}, {0.091576, 0.091576, 0.816848}};
// The weights sum to 1 (3 x 0.2233815 + 3 x 0.1099517 = 0.9999996), so the triangle's area enters
// through the Jacobian alone.
constexpr double kTriWeights[6] = {0.2233815, 0.2233815, 0.2233815, 0.1099517, 0.1099517, 0.1099517};
// Quadrilateral 4 x 4 rule, single-precision values.
constexpr double kQuadAbscissa[4] = {-static_cast<double>(0.8611f), -static_cast<double>(0.34f),
                                     static_cast<double>(0.34f), static_cast<double>(0.8611f)};
// Products of two one-dimensional weights. Four outer, four inner and eight mixed points sum to
// 3.99996, the area 4 of the reference square within rounding.
constexpr double kQuadOuter = static_cast<double>(0.12069f);
constexpr double kQuadInner = static_cast<double>(0.42598f);
constexpr double kQuadMixed = static_cast<double>(0.22666f);

inline double quad_weight(int i, int j) {
  const bool outer_i = i == 0 || i == 3;
  const bool outer_j = j == 0 || j == 3;
  if (outer_i && outer_j) return kQuadOuter;
  if (!outer_i && !outer_j) return kQuadInner;
  return kQuadMixed;
}

inline double dot3(const double* a, const double* b) { return dot_product(a, b); }
inline double vector_length3(const double* a) { return std::sqrt(dot_product(a, a)); }
inline void cross3(const double* a, const double* b, double* c) { cross_product(a, b, c); }
inline double normalise3(double* v) {
  double l;
  normalize_vector(v, l);
  return l;
}

// Entries of the point variables that function-defined load curves read:
// velocity "vx".."vz", normal velocity "vnorm", unit normal "xnorm".."znorm",
// the record value "dist" and the sliding speed "vtang".
constexpr int kVarVelocity = 155, kVarNormalVelocity = 158, kVarNormal = 159, kVarRecordValue = 167,
              kVarSlidingSpeed = 169;

// Must come before the load_curve call that reads them. For shear loads v is the velocity relative
// to the reference, not the nodal one.
void set_velocity_variables(const double* v, double vn) {
  for (int d = 0; d < 3; ++d) expression_variables[kVarVelocity + d] = v[d];
  expression_variables[kVarNormalVelocity] = vn;
}

// Rows of a history file at this step: the file was opened by the set-up
// (report output on) and the step is a history output step.
bool rows_due(int unit) { return unit_is_open(unit) && history_output_on() && history_output_step_due(); }

void write_row_or_stop(int unit, const std::string& line) {
  if (!write_line(unit, line)) result_file_io_error(unit, unit_path(unit), "a history row cannot be written");
}

// One output row: t, command ID, |F|, Fx, Fy, Fz and the further reals.
void write_load_row(int unit, const std::int32_t* ii, const double* rr, int further) {
  // Entries 0 to 2 of rr are the force. Point-force rows add one further entry, the work; pressure
  // rows add two, the loaded area and the work.
  std::string line;
  put_e(line, run_clock.time, 13, 6);
  put_i(line, ii[0], 10);
  put_e(line, std::sqrt(rr[0] * rr[0] + rr[1] * rr[1] + rr[2] * rr[2]), 13, 5);
  for (int j = 0; j < 3 + further; ++j) put_e(line, rr[j], 13, 5);
  write_row_or_stop(unit, line);
}

// The axis `axis` (1-3) of coordinate system `csys`.
void csys_axis(int csys, int axis, double* a) {
  // The record starts with the origin in entries 0 to 2, followed by the three axes, so axis 1
  // begins at entry 3 and axis 3 at entry 9.
  const double* r = pool_r + ip_csys_rdat + std::int64_t{kCsysReals} * (csys - 1);
  for (int d = 0; d < 3; ++d) a[d] = r[3 * axis + d];
}

// Shape values and tangents of a face at one rule point.
struct FacePoint {
  double n[kMaxFaceNodes];
  double normal[3];  // unit normal (zero for a degenerate point)
  double jacobian;   // |g1 x g2| (times 0.5 for a triangle)
  double weight;
};

// Fills fp for rule point p, which runs from 0 to 5 on a triangle and 0 to 15 on a quadrilateral.
// x holds the face's node coordinates, three per node in the order of the shape functions.
void face_point(int type, int p, int node_count, const double* x, FacePoint& fp) {
  double derivs[2 * kQuadDerivLead] = {};
  const bool triangle = type == 1 || type == 3 || type == 5;
  int lead;
  if (triangle) {
    double point[3] = {kTriPoints[p][0], kTriPoints[p][1], kTriPoints[p][2]};
    face_shape_and_derivs_tri(fp.n, derivs, point, type);
    fp.weight = kTriWeights[p];
    lead = kTriDerivLead;
  } else {
    // p counts along the first direction fastest: p = 6 is abscissa 2 in the first and 1 in the
    // second. quad_weight below needs the same split.
    const double point[2] = {kQuadAbscissa[p % 4], kQuadAbscissa[p / 4]};
    face_shape_and_derivs_quad(fp.n, derivs, point, type);
    fp.weight = quad_weight(p % 4, p / 4);
    lead = kQuadDerivLead;
  }
  // The tangents are the coordinate sums over the two blocks of derivs, which lie lead entries
  // apart. lead differs between triangles and quadrilaterals and must go with the shape routine
  // called.
  double g1[3] = {}, g2[3] = {};
  for (int i = 0; i < node_count; ++i)
    for (int d = 0; d < 3; ++d) {
      g1[d] += derivs[i] * x[3 * i + d];
      g2[d] += derivs[lead + i] * x[3 * i + d];
    }
  cross3(g1, g2, fp.normal);
  if (triangle)
    for (double& v : fp.normal) v *= 0.5;
  // normalise3 returns the length before scaling, so halving a triangle's vector first puts the
  // 0.5 into the Jacobian and leaves the unit normal unchanged.
  fp.jacobian = normalise3(fp.normal);
}

}  // namespace

// -------------------------------------------------------------- face loads

void apply_face_loads() {
  // A record passes through its filters, is integrated over the rule points into per-node forces
  // of its face, and is then added to the global arrays. Holding the forces back until the face is
  // finished lets the last loop leave out merged nodes and record normal and tangential parts
  // separately.
  const int records = load_state.face_load_count;
  if (records <= 0) return;
  const int nodes = model_counts.node_count;
  const double t = run_clock.time;
  const double dt = run_clock.dt;
  const std::int32_t* iface = pool_i + ip_load_iface;
  double* rface = pool_r + ip_load_rface;
  // Arrays fetched with QN_ may be null here, and their uses below are guarded; the plain pool
  // offsets are used without a test.
  const std::int32_t* face_ext = QN_INT(ip_face_ext);
  const double* face_area = QN_REAL(ip_face_area);
  const double* face_norm = QN_REAL(ip_face_norm);
  float* face_pressure = QN_SINGLE(ip_face_pressure);
  const double* coord = pool_r + ip_node_coord;
  const double* initial = QN_REAL(ip_node_ini_coord);
  const double* velo = pool_r + ip_node_velo;
  double* eforce = pool_r + ip_node_eforce;
  const std::int32_t* node_merge = QN_INT(ip_node_merge);
  const std::int32_t* merge_n2f = QN_INT(ip_merge_n2f);
  // Nodal impulse of the loads whose curve evaluated the buried-charge load.
  double* pforce = QN_REAL(ip_node_pforce);
  // A reference, since evaluating a curve inside the loop can change the flag and a copy would
  // miss it.
  std::int32_t& impulse_mark = expression_request_flags.nodal_impulse;
  // The external-load column of the nodal contact results.
  const std::int64_t column = std::int64_t{model_counts.legacy_contact_count} * nodes;
  float* cont_pressure = QN_SINGLE(ip_cont_pressure);
  float* cont_friction = QN_SINGLE(ip_cont_friction);
  if (cont_pressure != nullptr) cont_pressure += column;
  if (cont_friction != nullptr) cont_friction += column;
  if (cont_pressure != nullptr)
    for (int m = 0; m < nodes; ++m) cont_pressure[m] = 0.0f;
  if (cont_friction != nullptr)
    for (int m = 0; m < nodes; ++m) cont_friction[m] = 0.0f;

  // Pressure output rows: force and area of the step (the work stays).
  const int force_rows = load_state.force_count;
  // The first force_count rows belong to apply_nodal_loads, so the pressure rows start behind them
  // and both functions can clear their own.
  double* routput = QN_REAL(ip_load_routput);
  if (routput != nullptr)
    for (int k = force_rows + 1; k <= force_rows + load_state.pressure_count; ++k)
      for (int j = 0; j < 4; ++j) routput[kLoadRecordSize * std::int64_t{k - 1} + j] = 0.0;

  // Remembered curve values of this pass: the pressure curve, and the three
  // reference-velocity curves of shear loads.
  int cached_curve = 0;
  double cached_time = 0.0, cached_value = 0.0;
  int cached_v_curve[3] = {0, 0, 0};
  double cached_v_time[3] = {0.0, 0.0, 0.0}, cached_v_value[3] = {0.0, 0.0, 0.0};
  const BlastUnits units = model_blast_units();

  int list[kMaxFaceNodes];
  double x[3 * kMaxFaceNodes];
  double force[kMaxFaceNodes][3];
  double fn[kMaxFaceNodes], ft[kMaxFaceNodes];
  FacePoint fp;

  for (int k = 1; k <= records; ++k) {
    const std::int32_t* ii = iface + kLoadRecordSize * std::int64_t{k - 1};
    double* rr = rface + kLoadRecordSize * std::int64_t{k - 1};
    const int face = ii[0];
    const int curve = ii[1];
    const int mode = ii[2];
    const int row = ii[7];
    if (face < 1 || face > model_counts.face_count) continue;
    // Added before the tests for external faces and time, so the area written out covers the faces
    // of the command even while they carry no load.
    if (row > 0 && routput != nullptr && face_area != nullptr)
      routput[kLoadRecordSize * std::int64_t{row - 1} + 3] += face_area[face - 1];
    const bool blast = curve == 0;
    if (face_ext == nullptr || face_ext[face - 1] == 0) continue;
    // Blast records use another layout: entries 1 and 2 are inputs of the blast pressure, and the
    // end time sits in entry 6.
    const double start = blast ? 0.0 : rr[1];
    const double end = blast ? rr[6] : rr[2];
    if (t < start || t > end) continue;
    // Curves are read in time since the start: with start 2.0 and t 2.5 the curve is taken at 0.5.
    // The blast pressure gets t itself.
    const double tl = t - start;
    const bool shear = !blast && mode == -1;
    const bool point_function = !blast && curve_kind(curve) == kFunctionOfPoint;

    double vr[3] = {0.0, 0.0, 0.0};
    if (shear) {
      for (int d = 0; d < 3; ++d) {
        // Entries 4 to 6 name the curves of the reference velocity's x, y and z components; 0
        // means that component is at rest.
        const int c = ii[4 + d];
        if (c == 0) continue;
        if (c != cached_v_curve[d] || tl != cached_v_time[d] || curve_kind(c) == kFunctionOfPoint) {
          cached_v_curve[d] = c;
          cached_v_time[d] = tl;
          cached_v_value[d] = load_curve(c, tl);
        }
        vr[d] = finite_load_value(cached_v_value[d], kCodeLoadShear, c) ? cached_v_value[d] : 0.0;
      }
    }

    face_nodes(face, list);
    const int type = face_type(face);
    const int node_count = face_type_node_count(type);
    if (node_count == 0) continue;
    for (int i = 0; i < node_count; ++i)
      for (int d = 0; d < 3; ++d) x[3 * i + d] = coord[3 * std::int64_t{list[i] - 1} + d];
    const bool triangle = type == 1 || type == 3 || type == 5;
    const int corners = triangle ? 3 : 4;
    // Mean velocity of the corners, used at all points unless the curve is evaluated afresh at
    // each point, where the interpolated velocity replaces it.
    double vm[3] = {0.0, 0.0, 0.0};
    for (int i = 0; i < corners; ++i)
      for (int d = 0; d < 3; ++d) vm[d] += velo[3 * std::int64_t{list[i] - 1} + d] / corners;
    for (int i = 0; i < node_count; ++i) {
      force[i][0] = force[i][1] = force[i][2] = 0.0;
      fn[i] = ft[i] = 0.0;
    }

    const int points = triangle ? 6 : 16;
    for (int p = 0; p < points; ++p) {
      face_point(type, p, node_count, x, fp);
      const double* n = fp.normal;
      double v[3] = {vm[0], vm[1], vm[2]};
      if (point_function) {
        // The rule point's current and initial position and its velocity are interpolated with the
        // shape functions. They have to be in the expression variables before the curve is
        // evaluated further down.
        double pos[3] = {}, pos0[3] = {};
        v[0] = v[1] = v[2] = 0.0;
        for (int i = 0; i < node_count; ++i)
          for (int d = 0; d < 3; ++d) {
            pos[d] += fp.n[i] * x[3 * i + d];
            if (initial != nullptr) pos0[d] += fp.n[i] * initial[3 * std::int64_t{list[i] - 1} + d];
            v[d] += fp.n[i] * velo[3 * std::int64_t{list[i] - 1} + d];
          }
        set_position_variables(pos, pos0);
        for (int d = 0; d < 3; ++d) expression_variables[kVarNormal + d] = n[d];
        expression_variables[kVarRecordValue] = blast || shear ? 0.0 : rr[4];
      }
      double D = 0.0, G = 0.0, tdir[3] = {0.0, 0.0, 0.0}, pressure = 0.0;
      if (shear) {
        double w[3] = {v[0] - vr[0], v[1] - vr[1], v[2] - vr[2]};
        const double wn_point = dot3(w, n);
        set_velocity_variables(w, wn_point);
        expression_variables[kVarSlidingSpeed] = std::sqrt(std::max(0.0, dot3(w, w) - wn_point * wn_point));
        double q = load_curve(curve, tl);
        if (!finite_load_value(q, kCodeLoadShear, curve)) q = 0.0;
        // The sliding direction is taken in the plane of the stored face normal, so a curved face
        // has one common plane for its points; the point normal is the substitute when no face
        // normals exist.
        const double* nf = face_norm != nullptr ? face_norm + 3 * std::int64_t{face - 1} : n;
        const double wn = dot3(w, nf);
        for (int d = 0; d < 3; ++d) tdir[d] = w[d] - wn * nf[d];
        normalise3(tdir);
        // With a positive curve value and scale the minus sign makes the traction oppose the
        // sliding.
        G = -q * fp.jacobian * rr[0];
      } else {
        double q;
        if (blast) {
          // The amplitude factor of the record scales the blast pressure
          // once (below).
          q = air_blast_pressure(rr[7], rr[8], rr[1], rr[9], rr[2], mode, t, units);
        } else {
          // A plain curve is evaluated once and reused over the points and over following records
          // with the same key. A function of the point is evaluated at each one, as its variables
          // have just changed.
          if (curve != cached_curve || tl != cached_time || point_function) {
            set_velocity_variables(v, dot3(v, n));
            cached_curve = curve;
            cached_time = tl;
            cached_value = load_curve(curve, tl);
          }
          q = cached_value;
        }
        if (!finite_load_value(q, blast ? kCodeLoadAirBlast : kCodeLoadPressure, curve)) q = 0.0;
        // Negative because a positive load pushes against the outward normal. The bolt set-up
        // gives its end faces a negative scale to obtain a pull.
        pressure = -q * rr[0];
        if (!blast && mode > 0 && face_norm != nullptr && mode <= model_counts.face_count) {
          // The load follows the normal of face number mode, split into a part along this face's
          // normal and a part in its plane. With c = 0.6 the parts are 0.6 and 0.8 of the
          // pressure, and together they restore a force of full size along dref. The split lets
          // the contact results show pressure and friction separately.
          const double* dref = face_norm + 3 * std::int64_t{mode - 1};
          const double c = dot3(dref, n);
          D = pressure * c * fp.jacobian;
          G = pressure * std::sqrt(std::max(0.0, 1.0 - c * c)) * fp.jacobian;
          for (int d = 0; d < 3; ++d) tdir[d] = dref[d] - c * n[d];
          normalise3(tdir);
        } else {
          D = pressure * fp.jacobian;
        }
      }
      // The first rule point stands for the whole face. Subtracting the negated value adds the
      // applied pressure, and several records on one face accumulate.
      if (p == 0 && face_pressure != nullptr && !shear) face_pressure[face - 1] -= static_cast<float>(pressure);
      for (int i = 0; i < node_count; ++i) {
        // Weighting with the shape functions gives each node its consistent share; the sum over
        // the nodes is the total load of the face.
        const double s = fp.weight * fp.n[i];
        for (int d = 0; d < 3; ++d) force[i][d] += s * (D * n[d] + G * tdir[d]);
        fn[i] += s * D;
        ft[i] += s * G;
      }
    }

    // Nodes merged with others are left out for blast records and for records flagged in entry 3.
    // Their share is dropped from the nodal forces, the contact results and the output row alike,
    // not passed to the remaining nodes.
    const bool skip_merged = blast || ii[3] == 1;
    double* out = row > 0 && routput != nullptr ? routput + kLoadRecordSize * std::int64_t{row - 1} : nullptr;
    for (int i = 0; i < node_count; ++i) {
      const int m = list[i];
      if (skip_merged && node_merge != nullptr && merge_n2f != nullptr && node_merge[m - 1] != 0 &&
          merge_n2f[m - 1] >= 0)
        continue;
      double* e = eforce + 3 * std::int64_t{m - 1};
      for (int d = 0; d < 3; ++d) e[d] += force[i][d];
      // fn is negative under a push, so subtracting makes compression positive.
      if (cont_pressure != nullptr) cont_pressure[m - 1] -= static_cast<float>(fn[i]);
      if (cont_friction != nullptr) cont_friction[m - 1] += static_cast<float>(std::abs(ft[i]));
      if (out != nullptr) {
        for (int d = 0; d < 3; ++d) out[d] += force[i][d];
        // Work of the step, force times velocity times dt. It is the one entry of the row that is
        // not cleared at the start of the pass.
        out[4] += dot3(force[i], velo + 3 * std::int64_t{m - 1}) * dt;
      }
      // The first component of the node's triple collects the magnitude of the force times dt, so
      // the impulse grows whatever the direction.
      if (impulse_mark == 2 && pforce != nullptr) pforce[3 * std::int64_t{m - 1}] += vector_length3(force[i]) * dt;
    }
    // Lowers the flag after the record, so that the next one counts towards the impulse only if
    // its own curve raises it again.
    if (impulse_mark == 2) impulse_mark = 1;
  }

  if (load_state.pressure_count > 0 && routput != nullptr && rows_due(kLoadPressureOutUnit)) {
    for (int k = force_rows + 1; k <= force_rows + load_state.pressure_count; ++k)
      write_load_row(kLoadPressureOutUnit, pool_i + ip_load_ioutput + kLoadRecordSize * std::int64_t{k - 1},
                     routput + kLoadRecordSize * std::int64_t{k - 1}, 2);
  }
}

// ------------------------------------------------ filtered contact indicator

double relaxed_contact_indicator(double s, double e, const int* nodes, int node_count, const std::int32_t* active,
                                 int points) {
  // One pass is s = e s + (1 - e) times the mean over the nodes of -1 for active contact and +1
  // otherwise, so s moves towards that mean and stays within -1 to 1 once there. With e = 0.9 and
  // four active nodes, s = 1 drops to 0.8 after one pass and to about 0.06 after six.
  const double share = (1.0 - e) / node_count;
  for (int p = 0; p < points; ++p) {
    s *= e;
    for (int i = 0; i < node_count; ++i) s += active[nodes[i] - 1] == 1 ? -share : share;
  }
  return s;
}

// Entry 5 is the relaxation time and entry 6 the indicator carried from step to step. In a blast
// record entry 6 is the end time instead, so records with curve 0 must stay excluded or their end
// time would be overwritten.
void update_pressure_relaxation() {
  if (load_state.pressure_relaxation_count <= 0) return;
  const std::int32_t* active = QN_INT(ip_cont_active);
  const std::int32_t* face_ext = QN_INT(ip_face_ext);
  if (active == nullptr || face_ext == nullptr) return;
  const double t = run_clock.time;
  const double dt = run_clock.dt;
  int list[kMaxFaceNodes];
  for (int k = 1; k <= load_state.face_load_count; ++k) {
    const std::int32_t* ii = pool_i + ip_load_iface + kLoadRecordSize * std::int64_t{k - 1};
    double* rr = pool_r + ip_load_rface + kLoadRecordSize * std::int64_t{k - 1};
    const int face = ii[0];
    // Pressure records with a relaxation time, active at this step.
    if (ii[1] == 0 || ii[2] != 0 || !(rr[5] != 0.0)) continue;
    if (face < 1 || face > model_counts.face_count || face_ext[face - 1] == 0) continue;
    if (t < rr[1] || t > rr[2]) continue;
    const int type = face_type(face);
    const int node_count = face_type_node_count(type);
    if (node_count == 0) continue;
    face_nodes(face, list);
    const int points = type == 1 || type == 3 || type == 5 ? 6 : 16;
    // The decay is applied once per rule point, so a step shrinks the old value by exp(-dt / time)
    // to the power of 6 or 16. points has to agree with the face type.
    rr[6] = relaxed_contact_indicator(rr[6], std::exp(-dt / rr[5]), list, node_count, active, points);
  }
}

// ------------------------------------------------------------- point forces

void apply_nodal_loads() {
  const int rows = load_state.force_count;
  if (rows <= 0) return;
  double* routput = pool_r + ip_load_routput;
  // Clears the force but not entry 3, where the work adds up over the run.
  for (int k = 1; k <= rows; ++k)
    for (int j = 0; j < 3; ++j) routput[kLoadRecordSize * std::int64_t{k - 1} + j] = 0.0;
  const double t = run_clock.time;
  const double dt = run_clock.dt;
  const double* velo = pool_r + ip_node_velo;
  double* eforce = pool_r + ip_node_eforce;
  const int records = load_state.nodal_load_count;
  for (int k = 1; k <= records; ++k) {
    // Entries: node, curve, direction 1 to 3, coordinate system (0 for global) and, in entry 5,
    // the output row. Records naming the same row are summed there, and the row must be at least
    // 1.
    const std::int32_t* ii = pool_i + ip_node_iload + kLoadRecordSize * std::int64_t{k - 1};
    const double* rr = pool_r + ip_node_rload + kLoadRecordSize * std::int64_t{k - 1};
    if (t < rr[1] || t > rr[2]) continue;
    const double f = rr[0] * load_curve(ii[1], t - rr[1]);
    // A non-finite value drops this record for the step; the others still act.
    if (!finite_load_value(f, kCodeLoadForce, ii[1])) continue;
    const std::int64_t m = 3 * std::int64_t{ii[0] - 1};
    const int direction = ii[2];
    double* out = routput + kLoadRecordSize * std::int64_t{ii[5] - 1};
    if (ii[3] != 0) {
      double a[3];
      // A load in a local system acts along one of its axes and may therefore touch all three
      // global components, both in the force and in the work.
      csys_axis(ii[3], direction, a);
      const double F[3] = {f * a[0], f * a[1], f * a[2]};
      for (int d = 0; d < 3; ++d) {
        eforce[m + d] += F[d];
        out[d] += F[d];
      }
      out[3] += dot3(F, velo + m) * dt;
    } else {
      // For node 5 and direction 2, m is 12 and the force goes to entry 13, the node's y
      // component.
      eforce[m + direction - 1] += f;
      out[direction - 1] += f;
      out[3] += velo[m + direction - 1] * f * dt;
    }
  }
  if (rows_due(kLoadForceOutUnit))
    for (int k = 1; k <= rows; ++k)
      write_load_row(kLoadForceOutUnit, pool_i + ip_load_ioutput + kLoadRecordSize * std::int64_t{k - 1},
                     routput + kLoadRecordSize * std::int64_t{k - 1}, 1);
}

// ------------------------------------------------------------------ gravity

namespace {
// Unit vector of a gravity load's direction: a global axis, or the axis of
// its coordinate system.
void gravity_axis(const GravitySlot& slot, double* e) {
  e[0] = e[1] = e[2] = 0.0;
  if (slot.csys == 0)
    e[slot.direction - 1] = 1.0;
  else
    csys_axis(slot.csys, slot.direction, e);
}
}  // namespace

void apply_gravity() {
  const int n = model_counts.node_count;
  const double* mass = pool_r + ip_node_mass;
  const double* addmass = QN_REAL(ip_node_addmass);
  double* eforce = pool_r + ip_node_eforce;
  for (int k = 0; k < kGravitySlots; ++k) {
    GravitySlot& slot = load_state.gravity[k];
    // The slots are filled from the front, so the first one without a valid direction ends the
    // list.
    if (slot.direction < 1 || slot.direction > 3) break;
    const double g = load_curve(slot.curve, run_clock.time);
    // On a non-finite value the slot keeps its previous value, so gravity_load_vector is not
    // handed a NaN or infinity from this step.
    if (!finite_load_value(g, kCodeLoadGravity, slot.curve)) continue;
    slot.value = g;
    double e[3];
    gravity_axis(slot, e);
    const bool added = slot.on_added_mass == 1 && addmass != nullptr;
    for (int m = 0; m < n; ++m) {
      const double mm = mass[m] + (added ? addmass[m] : 0.0);
      // A positive curve value pushes against the axis: a mass of 2 with g = 9.81 along axis 3
      // receives -19.62 in z.
      for (int d = 0; d < 3; ++d) eforce[3 * std::int64_t{m} + d] -= mm * g * e[d];
    }
  }
}

// Sum of the gravity loads' values along their axes at the time of the
// last apply_gravity: the acceleration of gravity is the negative of it.
void gravity_load_vector(double* v) {
  // Reads what apply_gravity stored and evaluates no curve, so it must be called after it and
  // stops at the same slot.
  v[0] = v[1] = v[2] = 0.0;
  for (int k = 0; k < kGravitySlots; ++k) {
    const GravitySlot& slot = load_state.gravity[k];
    if (slot.direction < 1 || slot.direction > 3) break;
    double e[3];
    gravity_axis(slot, e);
    for (int d = 0; d < 3; ++d) v[d] += slot.value * e[d];
  }
}

// -------------------------------------------------------------- centrifugal

void apply_centrifugal_loads() {
  const int count = load_state.centrifugal_count;
  if (count <= 0) return;
  const double t = run_clock.time;
  const double* coord = pool_r + ip_node_coord;
  double* eforce = pool_r + ip_node_eforce;
  const std::int32_t* ptr = pool_i + ip_cent_ptr;
  int nodes[kMaxElementNodes];
  for (int k = 1; k <= count; ++k) {
    const std::int32_t* ii = pool_i + ip_cent_idata + kLoadRecordSize * std::int64_t{k - 1};
    const double* rr = pool_r + ip_cent_rdata + kLoadRecordSize * std::int64_t{k - 1};
    // These records have no scale factor: entries 0 and 1 are the start and end times.
    if (t < rr[0] || t > rr[1]) continue;
    const double omega = load_curve(ii[1], t - rr[0]);
    // The square is tested because it can overflow even when omega itself is finite.
    if (!finite_load_value(omega * omega, kCodeLoadCentrifugal, ii[1])) continue;
    // The value 1 in entry 2 reverses the force so that it points towards the axis.
    const double sign = ii[2] == 1 ? -1.0 : 1.0;
    const double* cs = pool_r + ip_csys_rdat + std::int64_t{kCsysReals} * (ii[0] - 1);
    const double* o = cs;
    const double* a = cs + 3;
    // ptr gives record k its 1-based range of element and type pairs.
    for (int j = ptr[k - 1]; j < ptr[k]; ++j) {
      int e = pool_i[ip_cent_node + 2 * std::int64_t{j - 1}];
      int type = pool_i[ip_cent_node + 2 * std::int64_t{j - 1} + 1];
      if (element_fail_flag(e, type) == 1) continue;
      const double me = element_mass(e, type);
      const int nn = kTypeNodes[type - 1];
      element_nodes_(&e, &type, nodes);
      for (int i = 0; i < nn; ++i) {
        const std::int64_t m = 3 * std::int64_t{nodes[i] - 1};
        const double r[3] = {coord[m] - o[0], coord[m + 1] - o[1], coord[m + 2] - o[2]};
        double rxa[3], u[3];
        cross3(r, a, rxa);
        // a x (r x a) removes the part of r along a unit axis and leaves the vector from the axis
        // to the node. For a = (0, 0, 1) and r = (3, 4, 5), rxa is (4, -3, 0) and u is (3, 4, 0).
        cross3(a, rxa, u);
        double w = 1.0 / nn;
        // Other elements split their mass evenly, but this type weights nodes by their place in
        // the numbering: 8 x 1 + 24 x 3 + 24 x 9 + 8 x 27 = 512, so the shares again sum to 1.
        if (type == ELEMENT_HEXC) w = (i < 8 ? 1.0 : i < 32 ? 3.0 : i < 56 ? 9.0 : 27.0) / 512.0;
        const double f = sign * me * w * omega * omega;
        for (int d = 0; d < 3; ++d) eforce[m + d] += f * u[d];
      }
    }
  }
}

// ------------------------------------------------------------------- stage

void external_loads_step() {
  timer_start(kExternalForcesTimer);
  apply_face_loads();
  apply_nodal_loads();
  apply_gravity();
  if (damping_state.command_count > 0) {
    // A non-zero return is the index of a curve. Passing a NaN on with it sends that case through
    // the same check as the other loads.
    if (const int curve = mass_damping_forces(run_clock.time); curve != 0)
      finite_load_value(std::numeric_limits<double>::quiet_NaN(), kCodeLoadDamping, curve);
  }
  apply_centrifugal_loads();
  // Cohesive forces between opened split faces; their dissipated energy,
  // and the elastic energy partly opened pairs still hold, join the fracture
  // energy of the energy balance.
  if (integration_hooks.split_face_cohesion_forces != nullptr)
    energy_totals.fracture_energy += integration_hooks.split_face_cohesion_forces();
  timer_stop(kExternalForcesTimer);
}
