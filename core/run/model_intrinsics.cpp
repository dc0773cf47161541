/*
 * Evaluates the expression functions that read the model: nodes, parts, rigid bodies, sensors,
 * joints, contacts, enclosed volumes, face distances and a few built-in loads. The evaluator calls
 * model_intrinsics through the hook set at the end; it offers each operation to curve_intrinsic
 * first, then switches on the opcode, takes arguments from the register file and writes the result
 * to register pos_c. Helpers turn user IDs into one-based record indices and read the shared pools
 * directly, so an ID must pass its look-up before a record is addressed. Most unknown IDs end the
 * run through unknown_entity. Part boxes and geometry volumes are cached inside the pool records
 * themselves.
 */
#include "core/run/model_intrinsics.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/contact/contact_state.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/expressions/curve_queries.h"
#include "core/expressions/curves.h"
#include "core/expressions/curves_intrinsics.h"
#include "core/expressions/expression_errors.h"
#include "core/expressions/tokenizer.h"
#include "core/database/file_units.h"
#include "core/database/fixed_format.h"
#include "core/input/keyword_codes.h"
#include "core/input/message_codes.h"
#include "core/input/messages.h"
#include "core/input/units.h"
#include "core/input/report_writers.h"
#include "core/input/parser_hooks.h"
#include "core/integration/boundary_conditions.h"
#include "core/integration/integration_state.h"
#include "core/mesh/eigen_polar.h"
#include "core/mesh/faces.h"
#include "core/mesh/geometry_queries.h"
#include "core/mesh/tensor_math.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/element_exports.h"
#include "core/mesh/element_types.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/material_history.h"
#include "core/mesh/model_counts.h"
#include "core/mesh/model_scans.h"
#include "core/output/sensors.h"
#include "core/output/specimen_test.h"
#include "core/records/entity_selection.h"
#include "core/records/part_table.h"
#include "core/records/sets.h"

namespace {

// Message numbers of the look-ups.
constexpr int kInvalidNode = 16;
constexpr int kInvalidPart = 1;
constexpr int kInvalidContact = 69;
constexpr int kInvalidMotion = 75;
constexpr int kRigidDisplacementOnly = 106;
constexpr int kInvalidSensor = 209;
constexpr int kInvalidJoint = 210;
constexpr int kRigidRotationOnly = 219;

// Reals or integers per record in the pools. Record k, counted from one, starts at stride * (k -
// 1), so these sizes must match the code that fills the arrays.
constexpr int kJointReals = 100;
constexpr int kRigidReals = 100;
constexpr int kLegacyContactInts = 50;
constexpr int kLegacyContactReals = 50;
constexpr int kContactInts = 100;

// Variables of the evaluation point (index = code - 3000).
constexpr int kVarElement = 101, kVarType = 102, kVarPoint = 103;
// X, Vx and Normal each mark the first of three consecutive entries: 152 to 154 hold the position,
// 155 to 157 the velocity and 159 to 161 the normal.
constexpr int kVarX = 152, kVarVx = 155, kVarNormal = 159, kVarT = 165, kVarDist = 167;

constexpr double kPi = 3.14159265358979323846;

// Phase 0 counts as running. The main program sets it at the start of a restart, while a fresh run
// goes to phase 1 once its keywords are parsed, and many functions below then give 0 without
// looking at their ID.
bool running() { return expression_run_state.model_phase == 0; }

// User ID of the function being evaluated, 0 for a one-off expression.
int function_id(const EvaluationCall& call) {
  // Slots count from one through the curves and then the functions; a slot outside that range is
  // not passed to the ID table.
  const int k = call.slot;
  if (call.curve_record == nullptr || k < 1 || k > model_counts.curve_count + model_counts.function_count) return 0;
  return curve_i2u(k);
}

// An ID that names no entity: the line that names the function and its
// expression, then an input error of *FUNCTION with the unknown ID appended;
// the run ends in every mode.
[[noreturn]] void unknown_entity(const EvaluationCall& call, int message, int id) {
  // Callers use the index straight after their check without a fallback, so this function must not
  // return.
  const int function = function_id(call);
  if (function != 0) {
    write_line(kStdoutUnit, "");
    // Expression texts lie in the character pool in slots of equal length: slot 3 starts 2 *
    // kCurveExpressionLength after the first. The padding at the right is trimmed before printing.
    const std::string text(pool_c + ip_lc_expression + std::int64_t{kCurveExpressionLength} * (call.slot - 1),
                           kCurveExpressionLength);
    const std::string line = " Function " + std::to_string(function) + ": " + std::string(trim_right(text));
    write_line(kStdoutUnit, line);
    if (echo_enabled == 1 && unit_is_open(kReportUnit)) write_line(kReportUnit, line);
  }
  // While running, the error is tied to the *FUNCTION keyword and the function's ID; otherwise -1
  // is passed in all four position arguments.
  if (running()) {
    input_error_value(kCodeFunction, function, 0, 0, message, 1, id);
  } else {
    input_error_value(-1, -1, -1, -1, message, 1, id);
  }
  end_run_after_input_error();
}

int node_index(const EvaluationCall& call, int id) {
  // The ID is compared with the largest node ID before the look-up, so a negative or too large one
  // becomes index 0 and is reported below.
  const int n = id >= 1 && id <= model_counts.max_node_id ? node_u2i(id, 0) : 0;
  if (n < 1 || n > model_counts.node_count) unknown_entity(call, kInvalidNode, id);
  return n;
}

int part_index(const EvaluationCall& call, int id) {
  const int p = part_u2i(id, 0);
  // The test for an empty array is part of the contract: whoever holds an index from here may use
  // part_reals without checking the array again.
  if (p < 1 || p > model_counts.part_count || named_array_empty(POOL_R, named_slot::ip_part_rdata))
    unknown_entity(call, kInvalidPart, id);
  return p;
}

// The pointer counts from zero while the comments count part reals from one, so part real 70 is
// rec[69]. The 64-bit factor keeps the offset from overflowing for large models.
const double* part_reals(int p) { return pool_r + ip_part_rdata + std::int64_t{kPartRecordReals} * (p - 1); }
double* part_reals_mut(int p) { return pool_r + ip_part_rdata + std::int64_t{kPartRecordReals} * (p - 1); }

// ------------------------------------------------------------ part scans

constexpr int kPointsOfType[9] = {1, 8, 4, 27, 10, 64, 6, 9, 28};

// Gives the largest plastic strain over all integration points of the part, or, with component 1
// to 3, the x, y or z coordinate of the point where it occurs.
double part_max_plastic_strain(const EvaluationCall& call, int part_id, int component) {
  const int p = part_index(call, part_id);
  // The pointers delimit a half-open range of (element, type) pairs, counted from one. Pointers 5
  // and 8 mean pairs 5, 6 and 7, which fill offsets 8 to 13 of ip_part_elist.
  const std::int32_t first = pool_i[ip_part_eptr + p - 1], last = pool_i[ip_part_eptr + p];
  if (last <= first) return 0.0;
  const std::int32_t* pair = pool_i + ip_part_elist + 2 * std::int64_t{first - 1};
  // The material of the first element decides where the plastic strain lies in the history, and
  // that position is used for every element of the part. Position 0 means the material keeps none.
  const int code = element_mat_type(pair[0], pair[1]);
  if (code < 1 || code > kMaterialTypeCodes) return 0.0;
  const int h = material_history_layout.row[code - 1].pos_plastic_strain;
  if (h == 0) return 0.0;
  double best = 0.0;
  int be = 0, bt = 0, bk = 0;
  for (std::int32_t j = first; j < last; ++j) {
    const std::int32_t* q = pool_i + ip_part_elist + 2 * std::int64_t{j - 1};
    // An element type outside 1 to 9 gets zero points and is skipped, which also keeps the table
    // index in range.
    const int points = q[1] >= 1 && q[1] <= 9 ? kPointsOfType[q[1] - 1] : 0;
    for (int k = 1; k <= points; ++k) {
      const double v = get_ip_history(q[0], q[1], k, h);
      // With >= instead of >, a part whose strains are all zero still records a point, so its
      // coordinates can be returned. Among equal values the last point scanned wins.
      if (v >= best) {
        best = v;
        be = q[0];
        bt = q[1];
        bk = k;
      }
    }
  }
  if (component < 1 || component > 3) return best;
  // No point was recorded, for example because every element type was unknown, so there is no
  // location to give.
  if (be == 0) return 0.0;
  double xyz[3];
  ip_coord_(&be, &bt, &bk, xyz);
  return xyz[component - 1];
}

// Node flags of a part in a scratch array kept per thread (sized once).
const std::int32_t* part_node_flags(int part_id) {
  // Each thread owns its flags, so parallel evaluations do not disturb each other. The next call
  // on the same thread overwrites them: finish with one part before asking for another.
  thread_local std::vector<std::int32_t> flags;
  const std::size_t n = 2 * static_cast<std::size_t>(std::max(model_counts.node_count, 0));
  if (flags.size() < n) flags.resize(n);
  std::fill(flags.begin(), flags.end(), 0);
  int type = 6, id = part_id;
  if (n > 0) mark_entity_nodes(flags.data(), type, id, 0);
  return flags.data();
}

// Largest dot product of a node position of the part with d. The direction is not normalised, so
// the result scales with it: a highest z of 3 with d = (0, 0, 2) gives 6. Without any flagged node
// the result is -1e20.
double part_max_projection(int part_id, const double* d) {
  const std::int32_t* flags = part_node_flags(part_id);
  const double* x = pool_r + ip_node_coord;
  double best = -1e20;
  for (int i = 0; i < model_counts.node_count; ++i) {
    if (flags[i] == 0) continue;
    const double* p = x + 3 * std::int64_t{i};
    best = std::max(best, p[0] * d[0] + p[1] * d[1] + p[2] * d[2]);
  }
  return best;
}

// The principal-axes box of a part: centre, lengths and the three unit axes.
struct PartBox {
  double centre[3];
  double length[3];
  // The axes are stored one after another: axis k, counted from zero, starts at axis + 3 * k.
  double axis[9];
};

// The box from its cache in part reals 70 to 85. The second axis is not read
// from reals 80 to 82, which the energy output rebuilds as the eroded
// momentum of the part: the axes are right-handed, so it is the third axis
// times the first.
PartBox cached_box(const double* rec) {
  PartBox b;
  std::copy(rec + 70, rec + 73, b.centre);
  std::copy(rec + 73, rec + 76, b.length);
  std::copy(rec + 76, rec + 79, b.axis);
  std::copy(rec + 82, rec + 85, b.axis + 6);
  const double* a1 = b.axis;
  const double* a3 = b.axis + 6;
  // Cross product of the third and first axis. With a1 = (1, 0, 0) and a3 = (0, 0, 1) it gives (0,
  // 1, 0).
  b.axis[3] = a3[1] * a1[2] - a3[2] * a1[1];
  b.axis[4] = a3[2] * a1[0] - a3[0] * a1[2];
  b.axis[5] = a3[0] * a1[1] - a3[1] * a1[0];
  return b;
}

// The box of a part, computed at most once per time value (stamp in part
// real 70).
PartBox part_box(const EvaluationCall& call, int part_id) {
  const int p = part_index(call, part_id);
  double* rec = part_reals_mut(p);
  const double now = expression_run_state.time;
  // A stamp of 0 means no box was computed yet. A stamp at or after the current time makes the
  // stored box valid, so repeated calls within one time value skip the node sweeps.
  if (rec[69] >= now && rec[69] != 0.0) return cached_box(rec);
  const std::int32_t* flags = part_node_flags(part_id);
  const double* x = pool_r + ip_node_coord;
  // The first centre is the plain mean of the node positions, without masses; it serves as origin
  // for the tensor and the extents.
  double c[3] = {0.0, 0.0, 0.0};
  int count = 0;
  for (int i = 0; i < model_counts.node_count; ++i) {
    if (flags[i] == 0) continue;
    for (int j = 0; j < 3; ++j) c[j] += x[3 * std::int64_t{i} + j];
    ++count;
  }
  // A part without nodes has no box: a zero box at the origin.
  if (count == 0) {
    // Two fills are needed because reals 80 to 82, between them, belong to the energy output and
    // must stay untouched. The stamp is set as well, so the empty part is not swept again at this
    // time.
    std::fill(rec + 69, rec + 79, 0.0);
    std::fill(rec + 82, rec + 85, 0.0);
    rec[69] = std::max(now, 1e-50);
    return cached_box(rec);
  }
  for (double& v : c) v /= count;
  // Inertia tensor of the nodes taken as unit masses, in the order xx, yy, zz, xy, yz, zx. Its
  // eigenvectors are the axes of the box.
  double s[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
  for (int i = 0; i < model_counts.node_count; ++i) {
    if (flags[i] == 0) continue;
    const double rx = x[3 * std::int64_t{i}] - c[0], ry = x[3 * std::int64_t{i} + 1] - c[1],
                 rz = x[3 * std::int64_t{i} + 2] - c[2];
    s[0] += ry * ry + rz * rz;
    s[1] += rz * rz + rx * rx;
    s[2] += ry * ry + rx * rx;
    s[3] -= ry * rx;
    s[4] -= ry * rz;
    s[5] -= rz * rx;
  }
  double lam[3], axes[9];
  eigval_3x3_symm_(s, lam);
  eigvec_3x3_symm_(s, lam, axes);
  // Extents of the nodes along each axis, measured from the node mean. The starting values are
  // reversed so that the first node replaces both.
  double lo[3] = {1e20, 1e20, 1e20}, hi[3] = {-1e20, -1e20, -1e20};
  for (int i = 0; i < model_counts.node_count; ++i) {
    if (flags[i] == 0) continue;
    const double r[3] = {x[3 * std::int64_t{i}] - c[0], x[3 * std::int64_t{i} + 1] - c[1],
                         x[3 * std::int64_t{i} + 2] - c[2]};
    for (int k = 0; k < 3; ++k) {
      const double pr = r[0] * axes[3 * k] + r[1] * axes[3 * k + 1] + r[2] * axes[3 * k + 2];
      lo[k] = std::min(lo[k], pr);
      hi[k] = std::max(hi[k], pr);
    }
  }
  // The node mean is moved to the middle of the extents along each axis. Extents from -1 to 3 give
  // a length of 4 and shift the centre by 1 along that axis.
  double centre[3] = {c[0], c[1], c[2]};
  for (int k = 0; k < 3; ++k) {
    for (int j = 0; j < 3; ++j) centre[j] += axes[3 * k + j] * (hi[k] + lo[k]) / 2.0;
    rec[73 + k] = hi[k] - lo[k];
  }
  // The lower limit keeps the stamp from being 0 at time 0, where it would read as not computed.
  // At time 0 the stamp 1e-50 is later than now, so the next call uses the cache.
  rec[69] = std::max(now, 1e-50);
  std::copy(centre, centre + 3, rec + 70);
  std::copy(axes, axes + 3, rec + 76);
  std::copy(axes + 6, axes + 9, rec + 82);
  // The new box is read back from the cache, so the call that computes it and the later ones get
  // the same second axis.
  return cached_box(rec);
}

// The centre of the box face that faces direction d, component `axis`.
double slab(const EvaluationCall& call, int part_id, const double* d, int axis) {
  // Finds the box axis most nearly parallel to d and goes half the box length along it, to the
  // side d points to.
  const PartBox box = part_box(call, part_id);
  int chosen = -1;
  double best = 0.0, sign = 1.0;
  for (int k = 0; k < 3; ++k) {
    const double* a = box.axis + 3 * k;
    const double proj = a[0] * d[0] + a[1] * d[1] + a[2] * d[2];
    // The strict comparison keeps the earlier axis on a tie. A zero direction passes for no axis,
    // and the function then gives 0.
    if (std::fabs(proj) > best) {
      best = std::fabs(proj);
      chosen = k;
      sign = proj < 0.0 ? -1.0 : 1.0;
    }
  }
  if (chosen < 0) return 0.0;
  // With centre x = 5, length 4, axis (1, 0, 0) and d = (-1, 0, 0), the sign is -1, v is -4 and
  // the x component of the face centre is 5 - 2 = 3.
  const double v = sign * box.length[chosen] * box.axis[3 * chosen + axis];
  return box.centre[axis] + v / 2.0;
}

// ------------------------------------------------------ enclosed volumes

constexpr int kGeometryInts = 10;
constexpr int kGeometryReals = 10;

// Start of the three reals of face f, counted from one, in a per-face array such as the normals or
// centres.
const double* face_real(std::int64_t slot_offset, int f) { return pool_r + slot_offset + 3 * std::int64_t{f - 1}; }

// The volume functions give 0 when one of these tables is absent, instead of reading another
// array's part of the pool.
bool face_data_present() {
  return model_counts.face_count > 0 && !named_array_empty(POOL_R, named_slot::ip_face_area) &&
         !named_array_empty(POOL_R, named_slot::ip_face_norm) &&
         !named_array_empty(POOL_R, named_slot::ip_face_center);
}

// The faces of the first bucket of geometry record i: entries first..last
// of ip_geo_list; false when the geometry has no face list.
bool geometry_faces(int i, std::int64_t& first, std::int64_t& last) {
  if (named_array_empty(POOL_I, named_slot::ip_geo_buk0) || named_array_empty(POOL_I, named_slot::ip_geo_list_ptr) ||
      named_array_empty(POOL_I, named_slot::ip_geo_list))
    return false;
  const std::int64_t g = pool_i[ip_geo_buk0 + i - 1];
  // The length of the pointer array is the distance to the start of the next named array, as no
  // count of its own is read here.
  const std::int64_t ptr_length = pool_slots[POOL_I][named_slot::ip_geo_list_ptr + 1].first -
                                  pool_slots[POOL_I][named_slot::ip_geo_list_ptr].first;
  // Entries g and g + 1 are both read below, so both must lie inside the array.
  if (g < 0 || g + 2 > ptr_length) return false;
  first = pool_i[ip_geo_list_ptr + g];
  // The next bucket's start closes this one: pointers 11 and 15 give entries 11 to 14. An empty
  // bucket gives last = first - 1 and still returns true; the callers' loops then do nothing.
  last = pool_i[ip_geo_list_ptr + g + 1] - 1;
  return first >= 1;
}

[[noreturn]] void open_surface(const char* what, int id) {
  expression_console_error({std::string("Error: The surface of ") + what + " " + std::to_string(id) +
                            " is not closed; its enclosed volume is not defined"});
}

// Enclosed volume of a geometry's external faces, cached in geometry real
// `cache` (1: for the whole run, 2: for the step).
double geometry_volume(int id, double tolerance, int cache) {
  // Uses the divergence theorem: over a closed surface, the sum of area times normal component
  // times centre coordinate gives the volume, once for each of the three directions. The direction
  // that closes best supplies the result.
  if (!face_data_present() || named_array_empty(POOL_I, named_slot::ip_geo_idata) ||
      named_array_empty(POOL_R, named_slot::ip_geo_rdata) || named_array_empty(POOL_I, named_slot::ip_face_ext))
    return 0.0;
  int i = 0;
  // The first record with the ID is taken; geometry_volume_rate, in contrast, adds up every record
  // that carries it.
  for (int g = 1; g <= model_counts.geometry_count && i == 0; ++g)
    if (pool_i[ip_geo_idata + std::int64_t{kGeometryInts} * (g - 1)] == id) i = g;
  if (i == 0) return 0.0;
  // The reference points into the pool record itself, so the assignment below fills the cache. A
  // stored 0 means no value, hence a volume of 0 is worked out again on the next call.
  double& cached = pool_r[ip_geo_rdata + std::int64_t{kGeometryReals} * (i - 1) + cache - 1];
  if (cached != 0.0) return std::fabs(cached);
  std::int64_t first = 0, last = -1;
  if (!geometry_faces(i, first, last)) return 0.0;
  double sa = 0.0, sn[3] = {}, sp[3] = {}, snp[3] = {};
  for (std::int64_t j = first; j <= last; ++j) {
    const int f = pool_i[ip_geo_list + j - 1];
    // Faces not marked as external are left out, since an inner face does not bound the volume.
    if (f < 1 || f > model_counts.face_count || pool_i[ip_face_ext + f - 1] != 1) continue;
    const double a = pool_r[ip_face_area + f - 1];
    const double* n = face_real(ip_face_norm, f);
    const double* p = face_real(ip_face_center, f);
    sa += a;
    for (int d = 0; d < 3; ++d) {
      sn[d] += a * n[d];
      sp[d] += a * p[d];
      snp[d] += a * n[d] * p[d];
    }
  }
  // Written as a negation so that an area sum that is not a number also ends here, before the
  // divisions.
  if (!(sa > 0.0)) return 0.0;
  double best_error = 0.0, largest_error = 0.0, v = 0.0;
  for (int d = 0; d < 3; ++d) {
    // The area-weighted normals of a closed surface add up to zero, so this quotient measures how
    // open the surface is in direction d: 0 when closed, at most about 1.
    const double error = std::fabs(sn[d]) / sa;
    // Subtracting the mean position makes the estimate independent of the origin even if the
    // normals do not cancel. For a unit cube from x = 2 to 3 the x sum is 3 - 2 = 1, and with sn =
    // 0 the correction vanishes.
    const double estimate = snp[d] - (sp[d] / sa) * sn[d];
    if (d == 0 || error < best_error) {
      best_error = error;
      v = std::fabs(estimate);
    }
    largest_error = std::max(largest_error, error);
  }
  // The tolerance looks at the worst direction, and exceeding it gives 0. A tolerance of 0 or less
  // turns this test off.
  if (tolerance > 0.0 && largest_error > tolerance) v = 0.0;
  cached = v;
  // Here the best direction counts, so the run stops when the error exceeds 0.1 in all three
  // directions. This holds even where the tolerance has already set the volume to 0.
  if (best_error > 0.1) open_surface("geometry", id);
  return v;
}

// Rate of change of the volume of every geometry record with this ID:
// minus the flux of the mean corner velocity through each listed face.
double geometry_volume_rate(int id) {
  if (!face_data_present() || named_array_empty(POOL_I, named_slot::ip_geo_idata)) return 0.0;
  double rate = 0.0;
  for (int g = 1; g <= model_counts.geometry_count; ++g) {
    if (pool_i[ip_geo_idata + std::int64_t{kGeometryInts} * (g - 1)] != id) continue;
    std::int64_t first = 0, last = -1;
    if (!geometry_faces(g, first, last)) continue;
    for (std::int64_t j = first; j <= last; ++j) {
      const int f = pool_i[ip_geo_list + j - 1];
      if (f < 1 || f > model_counts.face_count) continue;
      const std::int32_t* c = pool_i + ip_face_1 + kFaceRecord * std::int64_t{f - 1};
      // A fourth corner that is 0 or repeats the third marks a triangle. Without this test node 0
      // would be addressed, or the third corner counted twice in the mean.
      const int corners = c[3] != 0 && c[3] != c[2] ? 4 : 3;
      double v[3] = {};
      for (int a = 0; a < corners; ++a)
        for (int d = 0; d < 3; ++d) v[d] += pool_r[ip_node_velo + 3 * std::int64_t{c[a] - 1} + d] / corners;
      const double* n = face_real(ip_face_norm, f);
      // A face of area 2 with normal (1, 0, 0) and mean velocity 3 along x contributes -6.
      rate -= pool_r[ip_face_area + f - 1] * (v[0] * n[0] + v[1] * n[1] + v[2] * n[2]);
    }
  }
  return rate;
}

// Volume enclosed by face set i: the mean of the closest pair of the three
// directional estimates.
double face_set_volume(int i) {
  if (i < 1 || i > face_set_count() || !face_data_present() ||
      named_array_empty(POOL_I, named_slot::ip_face_set_ptr) || named_array_empty(POOL_I, named_slot::ip_face_set_list))
    return 0.0;
  // These sums take coordinates from the global origin, without the correction used for
  // geometries. On a closed surface the three results agree, and their spread is the test for an
  // open one.
  double s[3] = {};
  for (std::int64_t j = pool_i[ip_face_set_ptr + i - 1]; j < pool_i[ip_face_set_ptr + i]; ++j) {
    const int f = pool_i[ip_face_set_list + j - 1];
    if (f < 1 || f > model_counts.face_count) continue;
    const double a = pool_r[ip_face_area + f - 1];
    const double* n = face_real(ip_face_norm, f);
    const double* p = face_real(ip_face_center, f);
    for (int d = 0; d < 3; ++d) s[d] += a * n[d] * p[d];
  }
  const double v[3] = {std::fabs(s[0]), std::fabs(s[1]), std::fabs(s[2])};
  int best = 0;
  double difference = 0.0;
  for (int k = 0; k < 3; ++k) {
    // Compares the pairs (0, 1), (1, 2) and (2, 0). Estimates of 10, 10.2 and 13 differ by 0.2,
    // 2.8 and 3, so the first pair is kept and the result is 10.1.
    const double d = std::fabs(v[k] - v[(k + 1) % 3]);
    if (k == 0 || d < difference) {
      difference = d;
      best = k;
    }
  }
  const double a = v[best], b = v[(best + 1) % 3];
  // Even the closest pair may differ by at most a tenth of the larger value. Two zeros pass, so an
  // empty set gives 0.
  if (std::min(a, b) < 0.9 * std::max(a, b)) open_surface("face set", i);
  return 0.5 * (a + b);
}

// ------------------------------------------------- nearest external face

const double* node_xyz(int n) { return pool_r + ip_node_coord + 3 * std::int64_t{n - 1}; }

// Distance from the evaluation point to the nearest external face, searched
// ring by ring through the external-face bucket grid; with a direction only
// the faces behind the point that face it count. 1e20 when none is found.
double nearest_face_distance(const double* direction) {
  double result = 1e20;
  if (named_array_empty(POOL_R, named_slot::ip_face_ext_bound) ||
      named_array_empty(POOL_I, named_slot::ip_face_ext_nbuk) || named_array_empty(POOL_I, named_slot::ip_face_ext_ptr) ||
      named_array_empty(POOL_I, named_slot::ip_face_ext_buk))
    return result;
  const double* vars = evaluation_context().variables;
  const double p[3] = {vars[kVarX], vars[kVarX + 1], vars[kVarX + 2]};
  // Such a position cannot be converted to a bucket number below, so it counts as finding no face.
  if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) return result;
  const double* bound = pool_r + ip_face_ext_bound;
  const std::int32_t* nbuk = pool_i + ip_face_ext_nbuk;
  int n[3];
  double size[3], u[3];
  for (int d = 0; d < 3; ++d) {
    n[d] = std::max(nbuk[d], 1);
    size[d] = (bound[3 + d] - bound[d]) / n[d];
    // A grid without thickness in one direction would give a size of 0 and a division by zero on
    // the next line.
    if (!(size[d] > 0.0) || !std::isfinite(size[d])) size[d] = 1.0;
    // Position in bucket units from the lower bound: bucket b covers b - 1 to b and has its centre
    // at b - 0.5.
    u[d] = (p[d] - bound[d]) / size[d];
  }
  const double s_max = std::max({size[0], size[1], size[2]}), s_min = std::min({size[0], size[1], size[2]});
  int lo[3], hi[3];
  double reach = 0.0;  // distance from the point to the farthest bucket centre
  for (int d = 0; d < 3; ++d) {
    // The clamp comes before the conversion because a point far outside the grid could exceed the
    // range of int. With u = 2.3 in a grid of at least four buckets, b is 3 and the search starts
    // with buckets 2 to 4.
    const double bucket = std::clamp(1.0 + u[d], -1.0, static_cast<double>(n[d]) + 2.0);
    const int b = static_cast<int>(bucket);
    lo[d] = std::clamp(b - 1, 1, n[d]);
    hi[d] = std::clamp(b + 1, 1, n[d]);
    // Along each axis the farthest bucket centre is the first or the last one. Together the three
    // distances bound every centre, which lets the ring loop end when no face is found.
    const double far = std::max(std::fabs(u[d] - 0.5), std::fabs(u[d] - (n[d] - 0.5))) * size[d];
    reach += far * far;
  }
  reach = std::sqrt(reach);
  double r[3] = {0.0, 0.0, 0.0};
  const bool directed = direction != nullptr;
  // The direction is brought to unit length, so that its product with a face normal below is the
  // cosine of the angle between them.
  if (directed) {
    std::copy(direction, direction + 3, r);
    double length = 0.0;
    normalize_vector(r, length);
  }
  // The faces of the buckets of the box whose centre lies between near and
  // far from the point; true when one of them improved the result.
  auto scan = [&](double near, double far) {
    bool improved = false;
    for (int k = lo[2]; k <= hi[2]; ++k)
      for (int j = lo[1]; j <= hi[1]; ++j)
        for (int i = lo[0]; i <= hi[0]; ++i) {
          // Vector from the point to the bucket centre in model lengths; the buckets need not be
          // cubes.
          const double c[3] = {(i - 0.5 - u[0]) * size[0], (j - 0.5 - u[1]) * size[1], (k - 0.5 - u[2]) * size[2]};
          const double centre = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
          if (centre < near || centre > far) continue;
          // Buckets are numbered from one with x running fastest. In a grid of 4 by 3 buckets per
          // layer, bucket (2, 3, 2) has the number 2 + 4 * 2 + 12 = 22.
          const std::int64_t b = i + std::int64_t{n[0]} * (j - 1) + std::int64_t{n[0]} * n[1] * (k - 1);
          for (std::int32_t at = pool_i[ip_face_ext_ptr + b - 1]; at < pool_i[ip_face_ext_ptr + b]; ++at) {
            const int f = pool_i[ip_face_ext_buk + at - 1];
            if (f < 1 || f > model_counts.face_count) continue;
            const std::int32_t* corner = pool_i + ip_face_1 + kFaceRecord * std::int64_t{f - 1};
            const bool triangle = corner[3] == 0 || corner[3] == corner[2];
            const double* p1 = node_xyz(corner[0]);
            const double* p2 = node_xyz(corner[1]);
            const double* p3 = node_xyz(corner[2]);
            const double* p4 = triangle ? p3 : node_xyz(corner[3]);
            if (directed) {
              const int m = triangle ? 3 : 4;
              double q[3];
              for (int d = 0; d < 3; ++d) q[d] = (p1[d] + p2[d] + p3[d] + (triangle ? 0.0 : p4[d])) / m;
              // Skips a face whose centre lies on the side opposite to the direction. For a point
              // at the origin and r = (1, 0, 0), a centre at x = 2 gives -2 and is kept, one at x
              // = -2 gives 2 and is skipped.
              if ((p[0] - q[0]) * r[0] + (p[1] - q[1]) * r[1] + (p[2] - q[2]) * r[2] > 0.0) continue;
              double e1[3], e2[3], normal[3], length = 0.0;
              for (int d = 0; d < 3; ++d) {
                e1[d] = p3[d] - p1[d];
                e2[d] = triangle ? p3[d] - p2[d] : p4[d] - p2[d];
              }
              // The normal comes from the corner positions: the cross product of the diagonals of
              // a quadrilateral, or of two edges of a triangle, with the same winding in both
              // cases.
              cross_product(e1, e2, normal);
              normalize_vector(normal, length);
              // Keeps faces whose normal lies within about 72 degrees of the direction (cosine
              // 0.3).
              if (normal[0] * r[0] + normal[1] * r[1] + normal[2] * r[2] < 0.3) continue;
            }
            double distance = 1e10, height = 0.0;
            point_triangle_distance(p1, p2, p3, p, height, distance);
            // A quadrilateral is split along the diagonal from corner 1 to corner 3, and its
            // second half is measured with the same distance variable.
            if (!triangle) point_triangle_distance(p1, p3, p4, p, height, distance);
            if (distance < result) {
              result = distance;
              improved = true;
            }
          }
        }
    return improved;
  };
  // Pass g takes the bucket centres between h - s_max and h, with h growing by the smallest bucket
  // size. For sizes 1, 1 and 2 the bands are -1 to 1, 0 to 2 and 1 to 3; they overlap, and
  // scanning a bucket again does not change the minimum.
  for (int g = 1;; ++g) {
    const double h = s_min * g;
    // The search ends with the first band that yields a face, so bands farther out are not read.
    if (scan(h - s_max, h)) return result;
    // The band now starts beyond the farthest bucket centre, so no bucket is left.
    if (h - s_max > reach) return result;
    for (int d = 0; d < 3; ++d) {
      lo[d] = std::max(lo[d] - 1, 1);
      hi[d] = std::min(hi[d] + 1, n[d]);
    }
    // Once the box holds the whole grid, the rings left are taken in one
    // pass: a flat grid (tiny smallest bucket) would otherwise need
    // millions of rings to reach its far buckets.
    if (lo[0] == 1 && lo[1] == 1 && lo[2] == 1 && hi[0] == n[0] && hi[1] == n[1] && hi[2] == n[2]) {
      // The bands so far reached up to h, so this pass starts there and has in effect no upper
      // limit.
      scan(h, 1e300);
      return result;
    }
  }
}

// ---------------------------------------------------------- other records

double sensor_real(const EvaluationCall& call, int id, int word) {
  // The word counts from one within the sensor's record, as it does in rigid_real.
  const int s = sensor_u2i(id);
  if (s < 1 || s > model_counts.sensor_count || named_array_empty(POOL_R, named_slot::ip_sensor_rdata))
    unknown_entity(call, kInvalidSensor, id);
  return pool_r[ip_sensor_rdata + std::int64_t{kSensorReals} * (s - 1) + word - 1];
}

// The prescribed motion with this user ID (first match), 0 when none.
int motion_index(int id) {
  const int count = integration_state.presc_command_count;
  if (count <= 0 || named_array_empty(POOL_I, named_slot::ip_presc_id) ||
      named_array_empty(POOL_R, named_slot::ip_presc_data))
    return 0;
  for (int k = 1; k <= count; ++k) {
    if (pool_i[ip_presc_id + k - 1] == id) return k;
  }
  return 0;
}

// Contact force reals of the contact with this user ID (a *CONTACT match
// overrides a legacy one); nullptr when neither has it.
const double* contact_force(int id) {
  // The returned pointer addresses three consecutive force components: words 10 to 12 of a legacy
  // record, words 13 to 15 of a *CONTACT record.
  const double* found = nullptr;
  if (model_counts.legacy_contact_count > 0 && !named_array_empty(POOL_I, named_slot::ip_cont_idata) &&
      !named_array_empty(POOL_R, named_slot::ip_cont_rdata)) {
    for (int k = 1; k <= model_counts.legacy_contact_count; ++k) {
      if (pool_i[ip_cont_idata + std::int64_t{kLegacyContactInts} * (k - 1)] != id) continue;
      found = pool_r + ip_cont_rdata + std::int64_t{kLegacyContactReals} * (k - 1) + 9;
      break;
    }
  }
  if (model_counts.contact_count > 0 && !named_array_empty(POOL_I, named_slot::ip_csup_idat) &&
      !named_array_empty(POOL_R, named_slot::ip_csup_rdat)) {
    for (int k = 1; k <= model_counts.contact_count; ++k) {
      if (pool_i[ip_csup_idat + std::int64_t{kContactInts} * (k - 1)] != id) continue;
      found = pool_r + ip_csup_rdat + std::int64_t{kContactRecordReals} * (k - 1) + 12;
      break;
    }
  }
  return found;
}

// The ID is that of a part, which is then mapped to its rigid body. The caller supplies the
// message, so a part that is not rigid is reported for displacement or for rotation as fits.
double rigid_real(const EvaluationCall& call, int part_id, int word, int message) {
  const int p = part_index(call, part_id);
  const int b = rigid_body_of_part(p);
  if (b < 1 || b > model_counts.rigid_body_count || named_array_empty(POOL_R, named_slot::ip_rigid_rdata))
    unknown_entity(call, message, part_id);
  return pool_r[ip_rigid_rdata + std::int64_t{kRigidReals} * (b - 1) + word - 1];
}

// Material history variable v at the evaluation point; 0 when the point
// names no integration point of the model.
double history_at_point(int v) {
  const double* vars = evaluation_context().variables;
  // The evaluation variables are reals, so element, type and point are rounded to integers before
  // the range checks that protect the history look-up.
  const int e = round_to_id(vars[kVarElement]), type = round_to_id(vars[kVarType]),
            k = round_to_id(vars[kVarPoint]);
  if (type < 1 || type > 9 || e < 1 || e > model_counts.element_type_counts[type - 1]) return 0.0;
  if (k < 1 || k > model_counts.points_per_element[type - 1] || v < 1) return 0.0;
  return get_ip_history(e, type, k, v);
}

// Smooth ramps of amplitude a from t0 to t1.
double smooth_ramp(int code, const double* args) {
  const double a = args[0], t0 = args[1], t1 = args[2], span = t1 - t0;
  // The displacement form reads the time from the evaluation variables, the velocity and
  // acceleration forms from the expression state.
  const double t = code == kCodeSmoothD ? evaluation_context().variables[kVarT] : expression_run_state.time;
  if (t < t0) return 0.0;
  // After the ramp the displacement stays at its amplitude, while velocity and acceleration are 0.
  if (t > t1) return code == kCodeSmoothD ? a : 0.0;
  const double phase = kPi * (t - t0) / span;
  // The three forms are successive time derivatives. With a = 2 from 0 to 4, at t = 2 the phase is
  // pi / 2: displacement 1, velocity pi / 4 = 0.785 and acceleration 0.
  switch (code) {
    case kCodeSmoothD: return a / 2.0 * (1.0 - std::cos(phase));
    case kCodeSmoothV: return a * (kPi / 2.0) * std::sin(phase) / span;
    default: return a / 2.0 * (kPi / span) * (kPi / span) * std::cos(phase);
  }
}

// Linear water waves: length l, height h, gravity g at x (and depth z).
struct Wave {
  // Phase angle at the point and time of the evaluation, and angular frequency.
  double theta, omega;
};
Wave wave(double l, double x, double g) {
  // Deep-water relation: the squared frequency is gravity times the wave number 2 pi / l. A length
  // of 100 with g = 9.81 gives about 0.785 per unit of time.
  const double omega = std::sqrt(2.0 * kPi * g / l);
  return {2.0 * kPi * x / l - omega * evaluation_context().variables[kVarT], omega};
}
// Vertical water velocity below the surface; `above` tells when the point is dry.
double wave_vertical(const double* a, bool& above) {
  const Wave w = wave(a[0], a[2], a[4]);
  // The surface stands at half the height times the sine of the phase, with a[3] measured upward
  // from the mean level. A point above it is dry and gets 0.
  above = a[3] > a[1] / 2.0 * std::sin(w.theta);
  // The exponential lets the motion fade with depth: half a wave length below the mean level,
  // exp(-pi) leaves about 4 percent.
  return above ? 0.0 : a[1] / 2.0 * w.omega * std::exp(2.0 * kPi * a[3] / a[0]) * std::cos(w.theta);
}

// Pressure on the surface point of the evaluation from a charge of mass W
// at (x0, y0, z0) buried below the ground level zs in dry soil; k scales the
// arrival times and the decay. The empirical constants are in SI units.
double buried_charge_load(const double* a, int n) {
  // The request is raised on every call, before the checks, so it stands even when the load is 0.
  expression_request_flags.nodal_impulse = 2;
  // Without a known unit system the SI constants below cannot be converted, so the run ends here
  // instead of giving a wrong load.
  if (model_unit_system == 0) {
    input_error(kCodeFunction, 0, 0, 0, kMessageBuiltInFunctionMineDryRequires, 1);
    end_run_after_input_error();
  }
  const double* f = unit_system_table.model_unit_factors;
  const double f_l = f[2], f_t = f[3], f_p = f[5], f_v = f[7];
  // The sixth argument is optional; without it k is 1 and the times are not scaled.
  const double w = a[0], x0 = a[1], y0 = a[2], z0 = a[3], zs = a[4], k = n == 6 ? a[5] : 1.0;
  const double* vars = evaluation_context().variables;
  const double p[3] = {vars[kVarX], vars[kVarX + 1], vars[kVarX + 2]};
  const double normal[3] = {vars[kVarNormal], vars[kVarNormal + 1], vars[kVarNormal + 2]};
  const double d[3] = {p[0] - x0, p[1] - y0, p[2] - z0};
  const double l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  // A point at the charge itself has no direction, and the next line would divide by zero.
  if (!(l > 0.0)) return 0.0;
  const double u[3] = {d[0] / l, d[1] / l, d[2] / l};
  const double c = 2000.0 * f_v;
  // The larger of two decay rates is used: one falls with the cube root of the charge mass, the
  // other with the distance. Both are divided by k, so a larger k makes the pulse longer.
  const double alpha = std::max(60000.0 / (std::cbrt(4.5e6 * w) * f_t * k), 0.2 * c / (l * k));
  const double arrival = (l - vars[kVarDist]) * k / c;
  // The lengths are divided by the length factor to get metres for the empirical formulas.
  const double r_h = std::sqrt(d[0] * d[0] + d[1] * d[1]) / f_l;
  const double h = (p[2] - z0) / f_l;
  const double depth = (zs - z0) / f_l;
  const double facing = u[0] * normal[0] + u[1] * normal[1] + u[2] * normal[2];
  const double time = expression_run_state.time;
  // There is load only on a surface that points down, lies above the charge, does not face away
  // from it and has been reached by the wave. The test on h also protects the powers and divisions
  // below, and it makes u[2] positive.
  if (normal[2] >= 0.0 || h <= 0.0 || time <= arrival || facing > 0.0) return 0.0;
  const double b = std::pow(h, 1.25) * std::pow(kPi * std::pow(0.0002984199963975698 * w, 2.0 / 3.0), 0.375) *
                   std::tanh(std::pow(2.2 * depth / h, 1.5));
  // Limit of the formula below for a point straight above the charge: tanh(c q) / q tends to c as
  // q goes to 0, and 0.1352 * 0.9589^3.25 is about 0.118. Taking it directly avoids 0 / 0.
  double shape = 0.1179620003223419;
  if (r_h != 0.0) {
    const double q = r_h * depth / b;
    shape = 0.1352 * std::pow(std::tanh(0.958899974822998 * q) / q, 3.25);
  }
  const double impulse = std::sqrt(1600.0 * 4.5e6 * w / h) * (1.0 + 0.778 * depth / h) * shape;
  // Exponential pulse: as alpha times the decaying exponential integrates to 1, the area under the
  // curve is the impulse times the angle factor. The time and pressure factors convert it to model
  // units.
  return alpha * (facing * facing / (u[2] * u[2])) * std::exp(-alpha * (time - arrival)) * impulse * f_t * f_p;
}

}  // namespace

void model_intrinsics(const OperationRecord& op, RegisterFile& r, EvaluationCall& call) {
  // The curve functions get the operation first; true means it was handled and its result is in
  // place.
  if (curve_intrinsic(op, r, call)) return;
  const std::int32_t code = op.opcode;
  double& target = r.value[op.pos_c];
  const double x = r.value[op.pos_a];
  // Holds the ID for functions with one argument. Functions with several arguments read registers
  // pos_a to pos_b into args instead; args starts at zero, so a missing argument reads as 0.
  const int id = round_to_id(x);
  double args[kMaxArguments] = {};
  switch (code) {
    // Nodes: run only; before the run the register keeps its value.
    case 203: case 204: case 205: case 206: case 207: case 208: case 209: {
      if (!running()) return;
      const int n = node_index(call, id);
      const std::int64_t at = 3 * std::int64_t{n - 1};
      if (code <= 205) {
        // The opcode selects the component: 203, 204 and 205 give x, y and z, as 206 to 208 do for
        // the velocity.
        target = pool_r[ip_node_coord + at + (code - 203)];
      } else if (code <= 208) {
        target = pool_r[ip_node_velo + at + (code - 206)];
      } else {
        const double* v = pool_r + ip_node_velo + at;
        target = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
      }
      return;
    }
    // Parts. Until set-up has built the part data they give 0.
    case 433: case 434: case 221: case 222: case 223: case 224: case 225: case 253: {
      // Tested before the look-up, so that an expression evaluated early gives 0 instead of ending
      // the run over a part that is not ready.
      if (expression_run_state.setup_pending != 0) {
        target = 0.0;
        return;
      }
      const int p = part_index(call, id);
      const double* rec = part_reals(p);
      switch (code) {
        case 433: target = rec[9]; break;
        case 434: target = rec[10]; break;
        case 221: target = rec[11]; break;
        case 222: target = rec[12] + rec[13]; break;
        case 253: target = max_effective_stress_of_part(p); break;
        default: target = rec[14 + (code - 223)]; break;
      }
      return;
    }
    case 249: case 248: {
      double sum = 0.0;
      // Sums over all parts and needs no ID. Without part data the result is 0.
      if (!named_array_empty(POOL_R, named_slot::ip_part_rdata)) {
        for (int p = 1; p <= model_counts.part_count; ++p) {
          const double* rec = part_reals(p);
          sum += code == 249 ? rec[12] + rec[13] : rec[23];
        }
      }
      make_live(r, op.pos_c, sum);
      return;
    }
    // Rigid bodies.
    case 244: case 245: case 246:
      // The condition decides whether rigid_real is called at all, so before the run an unknown ID
      // is not reported. Codes 244 to 246 read words 11 to 13.
      make_live(r, op.pos_c, running() ? rigid_real(call, id, 11 + (code - 244), kRigidDisplacementOnly) : 0.0);
      return;
    case 430: case 431: case 432:
      target = running() ? rigid_real(call, id, 20 + (code - 430), kRigidRotationOnly) : 0.0;
      return;
    // Output sensors.
    case 436: case 437: case 438: case 455: case 461: case 462:
    case 401: case 402: case 403: case 404: case 405: case 406: case 407: case 408: case 409: case 410:
    case 411: case 412: case 413: case 414: case 415: case 416: case 417: case 418: case 419: case 420: {
      double v = 0.0;
      if (running()) {
        if (code == 455) {
          // Minus the mean of words 41 to 43, the three values that codes 436 to 438 return one by
          // one.
          v = (sensor_real(call, id, 41) + sensor_real(call, id, 42) + sensor_real(call, id, 43)) / -3.0;
        } else if (code >= 436) {
          v = sensor_real(call, id, code == 461 ? 47 : code == 462 ? 48 : code - 395);
        } else {
          // Codes 401 to 420 map to words 21 to 40 of the sensor record.
          v = sensor_real(call, id, code - 380);
        }
      }
      make_live(r, op.pos_c, v);
      return;
    }
    case 485: {
      double v = 0.0;
      // Depends on the end of set-up and not on the running phase, so a thickness is available as
      // soon as set-up has finished.
      if (expression_run_state.setup_pending == 0) {
        const int s = sensor_thickness_u2i(id);
        if (s < 1 || s > model_counts.thickness_sensor_count ||
            named_array_empty(POOL_R, named_slot::ip_sensor_thk_rdata))
          unknown_entity(call, kInvalidSensor, id);
        v = pool_r[ip_sensor_thk_rdata + std::int64_t{kThicknessSensorReals} * (s - 1) + 3];
      }
      make_live(r, op.pos_c, v);
      return;
    }
    // Rigid-body joints.
    case 421: case 422: case 423: case 424: case 425: case 426: case 427: case 428: case 429:
    case 443: case 444: case 445: {
      double v = 0.0;
      if (running()) {
        const int j = joint_u2i(id);
        if (j < 1 || j > model_counts.joint_count || named_array_empty(POOL_R, named_slot::ip_joint_rdata))
          unknown_entity(call, kInvalidJoint, id);
        // Codes 421 to 429 read words 81 to 89, and codes 443 to 445 continue with words 90 to 92.
        const int word = code <= 429 ? 81 + (code - 421) : 90 + (code - 443);
        v = pool_r[ip_joint_rdata + std::int64_t{kJointReals} * (j - 1) + word - 1];
      }
      make_live(r, op.pos_c, v);
      return;
    }
    // Prescribed motions.
    case 231: case 232: case 233: case 234: case 440: case 441: case 442: {
      const int m = motion_index(id);
      if (m == 0) {
        // With a step counter of -1 an unknown motion leaves the register as it was; at any other
        // value it ends the run. Contact forces below follow the same rule.
        if (expression_run_state.step_counter != -1) unknown_entity(call, kInvalidMotion, id);
        return;
      }
      const double* rec = pool_r + ip_presc_data + std::int64_t{kPrescRecordReals} * (m - 1);
      if (code == 234) {
        target = std::sqrt(rec[6] * rec[6] + rec[7] * rec[7] + rec[8] * rec[8]);
      } else {
        target = code <= 233 ? rec[6 + (code - 231)] : rec[30 + (code - 440)];
      }
      return;
    }
    // Contact forces.
    case 210: case 211: case 212: case 213: {
      const double* f = contact_force(id);
      if (f == nullptr) {
        if (expression_run_state.step_counter != -1) unknown_entity(call, kInvalidContact, id);
        return;
      }
      target = code == 213 ? std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]) : f[code - 210];
      return;
    }
    case 456: {
      // The arguments lie in the registers from pos_c on, where the result also goes, so they are
      // copied out first and the registers after pos_c are cleared at the end.
      const int n = copy_arguments(r, op.pos_c, op.pos_d, args);
      double v = n > 0 ? history_at_point(round_to_id(args[0])) : 0.0;
      // The sign of the operation is applied here, before the result is stored.
      if (op.negate == 1) v = -v;
      make_live(r, op.pos_c, v);
      for (std::int32_t i = op.pos_c + 1; i <= op.pos_d; ++i) {
        r.value[i] = 0.0;
        r.type[i] = 0;
      }
      return;
    }
    case 435: target = element_set_max_damage(id); return;
    case 251: make_live(r, op.pos_c, integration_state.max_acceleration); return;
    case 247: {
      // The exchange returns the old value, so among threads arriving together one alone sees 0
      // and evaluates the parameter "seed".
      if (std::atomic_ref<std::int32_t>(run_random_state.seeded).exchange(1) == 0) parameter_value("seed");
      make_live(r, op.pos_c, run_random_uniform());
      return;
    }
    // Part extremes and boxes.
    case 486: {
      const int n = move_arguments(r, op.pos_a, op.pos_b, args);
      // With one argument the component is 0, which returns the strain itself and not a
      // coordinate.
      const double v = expression_run_state.setup_pending == 0 && n > 0
                           ? part_max_plastic_strain(call, round_to_id(args[0]), round_to_id(args[1]))
                           : 0.0;
      make_live(r, op.pos_c, v);
      return;
    }
    case 484: case 481: case 482: case 483: {
      const int n = move_arguments(r, op.pos_a, op.pos_b, args);
      double v = 0.0;
      if (expression_run_state.setup_pending == 0 && n > 0) {
        // The first argument is the part, the next three the direction. Codes 481 to 483 choose
        // the x, y or z component of the face centre.
        v = code == 484 ? part_max_projection(round_to_id(args[0]), args + 1)
                        : slab(call, round_to_id(args[0]), args + 1, code - 481);
      }

      make_live(r, op.pos_c, v);
      return;
    }
    case 254: case 255: {
      const int n = move_arguments(r, op.pos_a, op.pos_b, args);
      // Code 254 uses the cache word for the step, code 255 the one for the whole run. A missing
      // tolerance becomes 0, which turns that test off.
      make_live(r, op.pos_c, n > 0 ? geometry_volume(round_to_id(args[0]), n > 1 ? args[1] : 0.0, code == 254 ? 2 : 1)
                                   : 0.0);
      return;
    }
    case 263: target = geometry_volume_rate(id); return;
    // Temperature at an output sensor (0 for an unknown ID).
    case 256: target = sensor_value(id, 1); return;
    // Flow stress of the specimen test at the plastic strain (the second
    // argument); 0 while the model is being set up.
    case 439: {
      move_arguments(r, op.pos_a, op.pos_b, args);
      make_live(r, op.pos_c, running() ? specimen_flow_stress(args[1]) : 0.0);
      return;
    }
    case 240: {
      const int n = move_arguments(r, op.pos_a, op.pos_b, args);
      make_live(r, op.pos_c, buried_charge_load(args, n));
      return;
    }
    case 242: {
      const int n = move_arguments(r, op.pos_a, op.pos_b, args);
      // When geometry is skipped the result equals that of a search without a hit. With fewer than
      // three arguments the search has no direction and takes faces on all sides.
      make_live(r, op.pos_c, call.skip_geometry != 0 ? 1e20 : nearest_face_distance(n >= 3 ? args : nullptr));
      return;
    }
    case 226: target = call.skip_geometry != 0 ? 0.0 : face_set_volume(id); return;
    case kCodeSmoothD: case kCodeSmoothV: case kCodeSmoothA: {
      move_arguments(r, op.pos_a, op.pos_b, args);
      // The argument registers are cleared before the result is stored; the other way round, a
      // result register within this range would be wiped.
      for (std::int32_t i = op.pos_a; i <= op.pos_b; ++i) {
        r.value[i] = 0.0;
        r.type[i] = 0;
      }
      make_live(r, op.pos_c, smooth_ramp(code, args));
      return;
    }
    case 238: {
      move_arguments(r, op.pos_a, op.pos_b, args);
      // The arguments are length, height, x and gravity. Codes 237 and 239 have the depth in
      // fourth place, which moves gravity to the fifth.
      const Wave w = wave(args[0], args[2], args[3]);
      make_live(r, op.pos_c, args[1] / 2.0 * std::sin(w.theta));
      return;
    }
    case 237: case 239: {
      move_arguments(r, op.pos_a, op.pos_b, args);
      bool above = false;
      const double w = wave_vertical(args, above);
      double v = w;
      // A dry point skips this step and keeps the 0 that wave_vertical returned.
      if (code == 239 && !above) {
        const double* vars = evaluation_context().variables;
        v = (vars[kVarVx] - w) * vars[kVarNormal] + vars[kVarVx + 1] * vars[kVarNormal + 1] +
            vars[kVarVx + 2] * vars[kVarNormal + 2];
      }
      make_live(r, op.pos_c, v);
      return;
    }
    default:
      break;
  }
  // Reached by opcodes that neither the curve functions nor the cases above handle. A code without
  // a name is shown as its number.
  const std::string name(expression_code_name(code));
  expression_console_error({"Error: Model quantities are not available to this expression" +
                                expression_error_location(),
                            "       Function " + (name.empty() ? std::to_string(code) : name)});
}

// Must run before an expression uses one of these functions, since the evaluator reaches them
// through this hook.
void install_model_intrinsics() { set_model_intrinsics(model_intrinsics); }
