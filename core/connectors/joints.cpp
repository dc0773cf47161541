/*
 * Couples pairs of rigid bodies through penalty springs, dampers, rotation limits, curves and
 * friction. Set-up turns each command into one integer and one real record, resolving bodies,
 * curves and coordinate systems and deriving an effective mass and inertia. The step routine then
 * moves the joint's points and frames with the bodies, measures the local gap and the relative
 * angles, and adds opposite forces and moments to the rigid force array. The real record carries
 * state between steps (points, frames, previous gap, angles and torques, accumulated work), so
 * set-up must come first and the force routine must run once per time step.
 */
#include "core/connectors/joints.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/database/allocation.h"
#include "core/database/file_units.h"
#include "core/database/fixed_format.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/run_paths.h"
#include "core/database/run_state.h"
#include "core/database/timers.h"
#include "core/expressions/curve_queries.h"
#include "core/expressions/expression_state.h"
#include "core/input/keyword_codes.h"
#include "core/input/message_codes.h"
#include "core/input/messages.h"
#include "core/input/report_writers.h"
#include "core/integration/integration_state.h"
#include "core/integration/nonfinite_values.h"
#include "core/mesh/coordinate_systems.h"
#include "core/mesh/eigen_polar.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/model_counts.h"
#include "core/mesh/tensor_math.h"
#include "core/output/energy_ledger.h"
#include "core/output/result_files.h"
#include "core/rigid/rigid_bodies.h"
#include "core/stages/time_step.h"
#include "core/records/part_data.h"
#include "core/records/part_table.h"
#include "core/records/setup_records.h"

namespace {

constexpr int kLabel = 30;
// Stands for "no limit" and is also the start value of the minima. As a rotation limit it is still
// scaled by kDegree, which leaves about 1.7e18 rad, far out of reach.
constexpr double kUnlimited = 1e20;
constexpr double kDegree = 0.017453292519943295;
constexpr double kRadianToDegree = 57.29577951308232;
constexpr double kTwoPi = 6.283185307179586;
// Thresholds of continuous_angle, each a quarter of pi short of a full or a half turn. They
// recognise a wrap as long as the relative angle changes by less than pi/4 in one step.
constexpr double kSevenQuarterPi = 5.497787143782138;
constexpr double kThreeQuarterPi = 2.356194490192345;

// Messages of the command.
constexpr int kSeverity = 1;

// Positions (1-based) of the integer part of a joint record.
namespace ji {
// The code subtracts 1 from these positions to index a record. Bodies are stored as body indices,
// while id and the two entity IDs keep the numbers of the input.
constexpr int body1 = 3, body2 = 4, translational = 5, rotational = 6, id = 7, rotation_flag = 8;
constexpr int entity1 = 9, entity1_id = 10, entity2 = 11, entity2_id = 12;
// torque_curve and force_curve each head three consecutive words for x, y and z (13-15 and 18-20),
// so the two systems at 16 and 17 must stay between them.
constexpr int torque_curve = 13, csys1 = 16, csys2 = 17, force_curve = 18;
}  // namespace ji
// Positions (1-based) of the real part.
namespace jr {
// A name marks the first word of its group: p1, p2, offset, gap, angles, friction, anchors and
// torques span three words, limits six and each frame nine. A new field must stay clear of these
// spans, for example 51-59 for frame1.
constexpr int p1 = 1, p2 = 4, stiffness = 7, mass = 10, inertia = 11, offset = 12, clearance = 15, damping = 16;
constexpr int dissipated = 18, gap = 19, angles = 28, torque_work = 31, friction = 32, spring_work = 35;
// Despite its name, turns holds the continuous relative angle in radians, not a number of turns.
// torques keeps the curve torques of the previous step for the work integral.
constexpr int anchors = 38, limits = 41, frame1 = 51, frame2 = 61, turns = 70, largest_dt = 71, torques = 72;
}  // namespace jr

// Indexed by the constraint code, which names the locked axes. Code 4, "XY", locks x and y and
// leaves z free; the same code picks the row of kJointFreeMask, where 1 means free.
constexpr std::string_view kCodeText[8] = {"none", "X", "Y", "Z", "XY", "YZ", "ZX", "XYZ"};

// Joint numbers count from 1; number 0 would point before the array.
std::int32_t* joint_ints(int j) { return pool_i + ip_joint_idata + std::int64_t{kJointInts} * (j - 1); }
double* joint_reals(int j) { return pool_r + ip_joint_rdata + std::int64_t{kJointRealCount} * (j - 1); }

std::string_view joint_title(int k) { return setup_records::text_at(kCodeRigidBodyJoint, 160, k); }

bool blank(std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; }

// The curve index of a curve ID (0 for none); an unknown ID is an input error.
int joint_curve(int id, int k, int line, int field) {
  // Zero means "no curve" and passes silently. The result is an index, so later lookups need no ID
  // search.
  if (id == 0) return 0;
  const int curve = curve_u2i(id, 0);
  if (curve == 0) input_error(kCodeRigidBodyJoint, k, line, field, kMessageInvalidCurveId, kSeverity);
  return curve;
}

// The rigid body of a joint side; every way of naming no body is an input
// error at the side's ID field.
int joint_body(int entity, int id, int k, int line, int field) {
  if (entity == kJointEntityConnector) {
    // Connectors are looked up under their negated ID, which keeps them apart from parts in the
    // same search. An ID of zero or below is refused before the negation could turn it into a part
    // number.
    const int body = id > 0 ? rigid_body_of_part(-id) : 0;
    if (body == 0) input_error(kCodeRigidBodyJoint, k, line, field, kMessageInvalidEntityId, kSeverity);
    return body;
  }
  int part = part_u2i(id, 0);
  if (part == 0) {
    input_error(kCodeRigidBodyJoint, k, line, field, kMessageInvalidPartId, kSeverity);
    return 0;
  }
  // When this word of the part record holds a valid part number, the search moves on to that part:
  // a 7.0 on part 3 makes the joint use the body of part 7. The redirection is followed once, and
  // the material check then applies to the part it leads to.
  const double master = pool_r[ip_part_rdata + std::int64_t{kPartRecordReals} * (part - 1) + 60];
  if (master >= 1.0 && master <= model_counts.part_count) part = static_cast<int>(std::lround(master));
  const int body = part_mat_type(part) == rigid::kRigidMaterialType ? rigid_body_of_part(part) : 0;
  if (body == 0) input_error(kCodeRigidBodyJoint, k, line, field, kMessagePartMustBeRigid, kSeverity);
  return body;
}

// Smallest principal inertia of a body record (inertia reals 41-49, a
// symmetric matrix).
double smallest_inertia(const double* rec) {
  // The six values go to the eigenvalue routine in the order xx, yy, zz, xy, yz, zx. The minimum
  // is taken over all three results, so their order does not matter.
  const double* j = rec + rigid::kInertia;
  const double voigt[6] = {j[0], j[4], j[8], j[3], j[7], j[2]};
  double lam[3] = {0.0, 0.0, 0.0};
  eigval_3x3_symm(voigt, lam);
  return std::min({lam[0], lam[1], lam[2]});
}

// With the echo off the file stays closed. Set-up and the time step both test whether the unit is
// open, so this one condition also turns off the title table and the history rows.
void open_joint_history() {
  if (echo_enabled == 0) return;
  UnitOptions o;
  o.action = UnitAction::write;
  open_unit(kRigidBodyJointOutUnit, output_path("rigid_body_joint.out"), o);
}

// The title is cut or padded to a fixed width so that the ID column lines up under the table head.
void write_title_line(std::string_view display, int id) {
  std::string line = "#%" + std::string(display.substr(0, std::min<std::size_t>(display.size(), kJointTitleLength)));
  line.resize(2 + kJointTitleLength, ' ');
  put_i(line, id, 10);
  write_line(kRigidBodyJointOutUnit, line);
}

// Takes the command's fields as read (0-based), except for the limits, which are already signed
// and masked but still in degrees, and the damping, which has its default filled in. A missing
// limit on a free axis therefore prints as 1e20 in size.
void report_joint(int k, const std::int32_t* ints, const double* lim_deg, const double* reals_in, double damping,
                  std::string_view title) {
  echo_int("  JOINT ID                    ", ints[0], kLabel, 1);
  std::string text;
  int titled = 0;
  copy_title(title, text, titled);
  echo_text("  TITLE                       ", text, kLabel);
  echo_int(ints[1] == kJointEntityConnector ? "  First connector             " : "  First part                  ", ints[2],
           kLabel, 1);
  echo_int(ints[3] == kJointEntityConnector ? "  Second connector            " : "  Second part                 ", ints[4],
           kLabel, 1);
  echo_text("  Translational constraints   ", kCodeText[ints[5]], kLabel);
  echo_text("  Rotational constraints      ", kCodeText[ints[6]], kLabel);
  echo_int("  First coordinate system     ", ints[7], kLabel, 1);
  echo_int("  Second coordinate system    ", ints[8], kLabel, 1);
  static constexpr std::string_view kLimitLabels[6] = {
      "  Max rotation x-negative     ", "  Max rotation x-positive     ", "  Max rotation y-negative     ",
      "  Max rotation y-positive     ", "  Max rotation z-negative     ", "  Max rotation z-positive     "};
  for (int i = 0; i < 6; ++i) echo_real(kLimitLabels[i], lim_deg[i], kLabel);
  echo_real("  Joint clearance             ", reals_in[6], kLabel);
  echo_real("  Damping                     ", damping, kLabel);
  echo_real("  Stiffness                   ", reals_in[8], kLabel);
  echo_int("  Torque curve ID x-axis      ", ints[9], kLabel, 1);
  echo_int("  Torque curve ID y-axis      ", ints[10], kLabel, 1);
  echo_int("  Torque curve ID z-axis      ", ints[11], kLabel, 1);
  echo_real("  Frictional torque x-axis    ", reals_in[9], kLabel);
  echo_real("  Frictional torque y-axis    ", reals_in[10], kLabel);
  echo_real("  Frictional torque z-axis    ", reals_in[11], kLabel);
  echo_int("  Stiffness curve x-direction ", ints[12], kLabel, 1);
  echo_int("  Stiffness curve y-direction ", ints[13], kLabel, 1);
  echo_int("  Stiffness curve z-direction ", ints[14], kLabel, 1);
  (void)k;
}

}  // namespace

// The count is zeroed first so that a model without joints leaves no stale value. It must be set
// again before setup_rigid_body_joints, which takes its loop range from it and writes into the
// arrays extended here.
void setup_joints() {
  const int count = setup_records::count(kCodeRigidBodyJoint);
  model_counts.joint_count = 0;
  if (count <= 0) return;
  db_extend_long("ip_joint_idata", 0, std::int64_t{kJointInts} * count, "i");
  db_extend_long("ip_joint_rdata", 0, std::int64_t{kJointRealCount} * count, "r");
  db_extend_long("ip_joint_title", 0, std::int64_t{kJointTitleLength} * count, "c");
  model_counts.joint_count = count;
  setup_rigid_body_joints();
}

// Fills one record per command. Input errors are reported where they are found, and a joint that
// lacks a body or a system is passed over without filling its record.
void setup_rigid_body_joints() {
  using namespace setup_records;
  const int count = model_counts.joint_count;
  if (count <= 0) return;
  const std::int64_t si = int_stride(kCodeRigidBodyJoint, 15);
  const std::int64_t sr = real_stride(kCodeRigidBodyJoint, 12);

  echo_heading("[ RIGID BODY JOINTS ]");
  echo_blank_line();
  open_joint_history();
  const bool titles = unit_is_open(kRigidBodyJointOutUnit);
  if (titles) {
    static constexpr std::string_view kRule =
        "#----------------------------------------------------------------------------------|--------|";
    write_line(kRigidBodyJointOutUnit, kRule);
    write_line(kRigidBodyJointOutUnit,
               "#                                      title                                       |   id   |");
    write_line(kRigidBodyJointOutUnit, kRule);
  }

  for (int k = 1; k <= count; ++k) {
    // Command fields: 1 ID; 2-9 entity types, IDs, codes and systems; 10-12
    // torque curves; 13-15 force curves. Reals: 1-6 limits, 7 clearance, 8
    // damping, 9 stiffness, 10-12 frictional torques.
    std::int32_t in[15];
    double rin[12];
    // Fields beyond the stored record length read as zero, so a shorter command gets the defaults.
    for (int i = 0; i < 15; ++i) in[i] = i < si ? int_at(kCodeRigidBodyJoint, si, k, i + 1) : 0;
    for (int i = 0; i < 12; ++i) rin[i] = i < sr ? real_at(kCodeRigidBodyJoint, sr, k, i + 1) : 0.0;
    const std::string_view title = joint_title(k);
    const int m = blank(title) ? 0 : 1;

    // 1. Title.
    char* title_out = pool_c + ip_joint_title + std::int64_t{kJointTitleLength} * (k - 1);
    std::copy_n(title.data(), std::min<std::size_t>(title.size(), kJointTitleLength), title_out);

    // Values that divide or bound later steps are checked first: a code
    // outside the table, a stiffness that is negative or not a number.
    if (in[5] < 0 || in[5] > 7) input_error(kCodeRigidBodyJoint, k, m + 2, 5, kMessageInvalidTranslationalConstraint, kSeverity);
    if (in[6] < 0 || in[6] > 7) input_error(kCodeRigidBodyJoint, k, m + 2, 6, kMessageInvalidRotationalConstraint, kSeverity);
    if (!(rin[8] >= 0.0) || !std::isfinite(rin[8]))
      input_error(kCodeRigidBodyJoint, k, m + 3, 9, kMessageInvalidPenaltyStiffness, kSeverity);
    // Maps each real to its place in the input: the first nine are fields 1-9 of their line, and
    // the frictional torques are fields 4-6 of the next. Index 9 gives 9 - 5 = 4, just after the
    // three torque curves.
    for (int i = 0; i < 12; ++i)
      if (!std::isfinite(rin[i]))
        input_error(kCodeRigidBodyJoint, k, i < 9 ? m + 3 : m + 4, i < 9 ? i + 1 : i - 5, kMessageInvalidValue, kSeverity);
    const int tcode = std::clamp(in[5], 0, 7);
    const int rcode = std::clamp(in[6], 0, 7);

    // 2. Damping ratio.
    const double damping = rin[7] == 0.0 ? 0.01 : rin[7];
    // 3. Curves.
    int torque_curve[3], force_curve[3];
    for (int a = 0; a < 3; ++a) {
      torque_curve[a] = joint_curve(in[9 + a], k, m + 4, 1 + a);
      force_curve[a] = joint_curve(in[12 + a], k, m + 4, 7 + a);
    }
    // 4. Rotation limits (degrees here).
    double lim[6];
    // A zero limit means "none given", and the sign of the input is ignored: 30 and 0 on a free
    // axis become -30 and +1e20. On a locked axis the mask makes both limits zero, so the lock
    // needs no code of its own in the time step; any rotation there exceeds a limit.
    for (int a = 0; a < 3; ++a) {
      double lo = rin[2 * a], hi = rin[2 * a + 1];
      if (lo == 0.0) lo = -kUnlimited;
      if (hi == 0.0) hi = kUnlimited;
      lim[2 * a] = -std::fabs(lo) * kJointFreeMask[rcode][a];
      lim[2 * a + 1] = std::fabs(hi) * kJointFreeMask[rcode][a];
    }
    // 5. Entity types.
    if (in[1] != kJointEntityPart && in[1] != kJointEntityConnector)
      input_error(kCodeRigidBodyJoint, k, m + 2, 1, kMessageInvalidEntityType, kSeverity);
    if (in[3] != kJointEntityPart && in[3] != kJointEntityConnector)
      input_error(kCodeRigidBodyJoint, k, m + 2, 3, kMessageInvalidEntityType, kSeverity);
    // 6. Coordinate systems.
    const int c1 = in[7] != 0 ? csys_u2i(in[7], 0) : 0;
    if (c1 == 0) input_error(kCodeRigidBodyJoint, k, m + 2, 7, kMessageInvalidCoordinateSystemIdSpelled, kSeverity);
    // The second system is optional. Without it both frames start from the same axes, and the
    // joint begins with no relative rotation.
    int c2 = c1;
    if (in[8] != 0) {
      c2 = csys_u2i(in[8], 0);
      if (c2 == 0) input_error(kCodeRigidBodyJoint, k, m + 2, 8, kMessageInvalidCoordinateSystemIdSpelled, kSeverity);
    }
    // 7. Report.
    report_joint(k, in, lim, rin, damping, title);
    echo_blank_line();
    if (titles) write_title_line(title_with_id(title, in[0]), in[0]);

    // 8. Bodies.
    const int b1 = joint_body(in[1], in[2], k, m + 2, 2);
    const int b2 = joint_body(in[3], in[4], k, m + 2, 4);
    // Must precede the record lookups below, since an index of 0 would address memory ahead of the
    // arrays.
    if (b1 == 0 || b2 == 0 || c1 == 0 || c2 == 0) continue;  // set-up-only mode goes on
    const double* rec1 = rigid::body_reals(b1);
    const double* rec2 = rigid::body_reals(b2);
    if (!(rec1[rigid::kMass] > 0.0)) input_error(kCodeRigidBodyJoint, k, m + 2, 2, kMessageMasslessPart, kSeverity);
    if (!(rec2[rigid::kMass] > 0.0)) input_error(kCodeRigidBodyJoint, k, m + 2, 4, kMessageMasslessPart, kSeverity);

    // 9. Effective mass and inertia. A body without rotational inertia
    // (a single node) would give the joint no rotational stiffness and
    // make the stable step 0: it is refused.
    const double* s1 = pool_r + ip_csys_rdat + std::int64_t{kCsysReals} * (c1 - 1);
    const double* s2 = pool_r + ip_csys_rdat + std::int64_t{kCsysReals} * (c2 - 1);
    const double* recs[2] = {rec1, rec2};
    double m_eff = kUnlimited, i_eff = kUnlimited;
    for (int b = 0; b < 2; ++b) {
      double r[3];
      for (int d = 0; d < 3; ++d) r[d] = recs[b][rigid::kCentre + d] - s1[d];
      // Both bodies measure their lever to the origin of system 1, where both attachment points
      // start. The floor prevents a division by zero when a centre lies on the joint; the inertia
      // term then becomes huge and the mass decides the minimum.
      const double dist = std::max(std::sqrt(dot_product(r, r)), 1e-20);
      const double i_min = smallest_inertia(recs[b]);
      if (!(i_min > 0.0)) input_error(kCodeRigidBodyJoint, k, m + 2, 2 + 2 * b, kMessageMasslessPart, kSeverity);
      // A force at a lever also turns the body, so it feels at most about inertia / distance^2.
      // With mass 4, smallest inertia 0.5 and distance 0.5 the term is 0.5 / 0.25 = 2, and the
      // joint uses 2. Taking the minimum over both bodies keeps the penalty stiffness suited to
      // the lighter side.
      m_eff = std::min({m_eff, recs[b][rigid::kMass], i_min / (dist * dist)});
      i_eff = std::min(i_eff, i_min);
    }

    // 10. The record.
    rigid::body_ints(b1)[rigid::kCoupled] = 1;
    rigid::body_ints(b2)[rigid::kCoupled] = 1;
    std::int32_t* out = joint_ints(k);
    double* r = joint_reals(k);
    out[0] = out[1] = kJointEntityPart;
    out[ji::body1 - 1] = b1;
    out[ji::body2 - 1] = b2;
    out[ji::translational - 1] = tcode;
    out[ji::rotational - 1] = rcode;
    out[ji::id - 1] = in[0];
    bool limited = rcode != 0;
    for (int i = 0; i < 6; ++i) limited = limited || rin[i] != 0.0;
    out[ji::rotation_flag - 1] = limited ? 1 : 0;
    out[ji::entity1 - 1] = in[1];
    out[ji::entity1_id - 1] = in[2];
    out[ji::entity2 - 1] = in[3];
    out[ji::entity2_id - 1] = in[4];
    for (int a = 0; a < 3; ++a) {
      out[ji::torque_curve - 1 + a] = torque_curve[a];
      out[ji::force_curve - 1 + a] = force_curve[a];
    }
    // The systems are kept by their input IDs. The time step works with the frames copied below
    // and does not look the systems up again.
    out[ji::csys1 - 1] = in[7];
    out[ji::csys2 - 1] = in[8];
    for (int d = 0; d < 3; ++d) {
      r[jr::p1 - 1 + d] = s1[d];
      // Both points start at the origin of system 1, so the initial gap is zero; system 2
      // contributes its axes but not its origin.
      r[jr::p2 - 1 + d] = s1[d];
      r[jr::offset - 1 + d] = 0.0;
      r[jr::friction - 1 + d] = rin[9 + d];
    }
    r[jr::stiffness - 1] = rin[8];
    r[jr::mass - 1] = m_eff;
    r[jr::inertia - 1] = i_eff;
    r[jr::clearance - 1] = rin[6];
    r[jr::damping - 1] = damping;
    // From here on limits are in radians, as are the angles of the time step.
    for (int i = 0; i < 6; ++i) r[jr::limits - 1 + i] = lim[i] * kDegree;
    for (int i = 0; i < 9; ++i) {
      // A system record holds its origin in reals 0-2 and its three axes, one after another, from
      // real 3. If the two systems have different axes, the joint starts with that relative
      // rotation.
      r[jr::frame1 - 1 + i] = s1[3 + i];
      r[jr::frame2 - 1 + i] = s2[3 + i];
    }
  }
  if (titles) flush_unit(kRigidBodyJointOutUnit);
}

void rotate_frame(double* frame, const double* w, double dt) {
  double n[3] = {w[0], w[1], w[2]};
  double len = 0.0;
  normalize_vector(n, len);
  if (len == 0.0) return;
  const double a = len * dt;
  const double ca = std::cos(a), sa = std::sin(a);
  for (int k = 0; k < 3; ++k) {
    double* v = frame + 3 * k;
    const double vn = dot_product(v, n);
    const double vp[3] = {v[0] - vn * n[0], v[1] - vn * n[1], v[2] - vn * n[2]};
    double c[3];
    cross_product(n, vp, c);
    double c_len = 0.0;
    normalize_vector(c, c_len);
    const double vp_len = std::sqrt(dot_product(vp, vp));
    // For an axis parallel to the spin both vp and vp_len vanish, and the axis keeps its value.
    for (int d = 0; d < 3; ++d) v[d] = vn * n[d] + vp[d] * ca + vp_len * c[d] * sa;
  }
}

namespace {

// E v: the components of v along the three axes of a frame.
void to_local(const double* frame, const double* v, double* out) {
  for (int i = 0; i < 3; ++i) out[i] = dot_product(frame + 3 * i, v);
}
// E^T v: back to global axes.
void to_global(const double* frame, const double* v, double* out) {
  for (int d = 0; d < 3; ++d) out[d] = frame[d] * v[0] + frame[3 + d] * v[1] + frame[6 + d] * v[2];
}

// The continuous relative angle from the angle g in [-pi, pi] of this step
// and the continuous angle p of the previous step.
double continuous_angle(double g, double p) {
  // Truncation gives the remainder q the sign of p, hence the mirrored pairs of tests. Example: p
  // = 3.1 and g = -3.1 give no full turn and q = 3.1; g is negative beyond 3/4 pi, so c = -3.1 +
  // 6.283 = 3.183 and the angle goes on growing instead of jumping back.
  const double turns = std::trunc(p / kTwoPi);
  const double q = p - kTwoPi * turns;
  double c = g;
  if (q < -kSevenQuarterPi && g < 0.0) c = g - kTwoPi;
  else if (q > kSevenQuarterPi && g > 0.0) c = g + kTwoPi;
  else if (q < -kThreeQuarterPi && g > 0.0) c = g - kTwoPi;
  else if (q > kThreeQuarterPi && g < 0.0) c = g + kTwoPi;
  return c + kTwoPi * turns;
}

// The shared time is swapped for the lookup and put back afterwards, because the caller also needs
// the curve at the start of the step.
double curve_at_time(int curve, double x, double time) {
  // Analytic records read the time of the expression state.
  const double saved = expression_run_state.time;
  expression_run_state.time = time;
  double value = 0.0;
  load_curve_uncached(curve, x, value);
  expression_run_state.time = saved;
  return value;
}

}  // namespace

void rigid_joint_forces(std::int32_t* idata, double* rdata, const double* rigid_rdata, double* rigid_force) {
  const double t = run_clock.time;
  const double dt = run_clock.dt;
  // Until the time has reached one full step nothing is done: the points do not move, and the
  // energies and dt_rbj keep their former values.
  if (dt > t) return;
  EnergyTotals& energy = energy_totals;
  energy.joint_elastic_energy = 0.0;
  energy.joint_dissipated_energy = 0.0;
  // Starts without a bound each step and is lowered by the joints that have a given stiffness.
  time_step_state.dt_rbj = kUnlimited;
  const int count = model_counts.joint_count;
  if (count <= 0) return;
  const bool rows = integration_state.result_output_on != 0 && integration_state.history_due != 0 &&
                    unit_is_open(kRigidBodyJointOutUnit);
  std::string line;  // allocates only on steps that write rows

  for (int j = 1; j <= count; ++j) {
    const std::int32_t* ints = idata + std::int64_t{kJointInts} * (j - 1);
    double* R = rdata + std::int64_t{kJointRealCount} * (j - 1);
    auto at = [R](int field) { return R + field - 1; };
    const int b1 = ints[ji::body1 - 1], b2 = ints[ji::body2 - 1];
    // Set-up leaves a joint without two bodies unfilled; such a joint applies no force here.
    if (b1 < 1 || b2 < 1 || b1 > model_counts.rigid_body_count || b2 > model_counts.rigid_body_count) continue;
    const double* rec1 = rigid_rdata + std::int64_t{rigid::kRecordReals} * (b1 - 1);
    const double* rec2 = rigid_rdata + std::int64_t{rigid::kRecordReals} * (b2 - 1);
    const int* free_t = kJointFreeMask[std::clamp(ints[ji::translational - 1], 0, 7)];
    const int rcode = std::clamp(ints[ji::rotational - 1], 0, 7);

    // 1. Largest step seen.
    R[jr::largest_dt - 1] = std::max(R[jr::largest_dt - 1], dt);

    // 2. Attachment points, moved with their bodies.
    const double* v1 = rec1 + rigid::kVelocity;
    const double* v2 = rec2 + rigid::kVelocity;
    const double* x1 = rec1 + rigid::kCentre;
    const double* x2 = rec2 + rigid::kCentre;
    const double* w1 = rec1 + rigid::kSpin;
    const double* w2 = rec2 + rigid::kSpin;
    double* p1 = at(jr::p1);
    double* p2 = at(jr::p2);
    double r1[3], r2[3], arm[3], turn[3];
    // The points are not recomputed from a reference position but advanced by v + w x r each step.
    // Drift between p1 and p2 is the gap that the springs below work against.
    for (int d = 0; d < 3; ++d) r1[d] = p1[d] - x1[d];
    cross_product(w1, r1, turn);
    for (int d = 0; d < 3; ++d) p1[d] += (v1[d] + turn[d]) * dt;
    for (int d = 0; d < 3; ++d) arm[d] = p2[d] - x2[d];
    cross_product(w2, arm, turn);
    for (int d = 0; d < 3; ++d) p2[d] += (v2[d] + turn[d]) * dt;
    // The lever of body 2 also ends at p1, not p2, so the gap between the points does not enter
    // the moment of the reaction.
    for (int d = 0; d < 3; ++d) r2[d] = p1[d] - x2[d];

    // 3. Stiffness and damping. The rotational damping follows the
    // rotational stiffness.
    double k = R[jr::stiffness - 1];
    const double m = R[jr::mass - 1], inertia = R[jr::inertia - 1], z = R[jr::damping - 1];
    double kr, c, cr;
    if (k != 0.0) {
      // Makes kr / inertia equal to k / m, so translation and rotation share one frequency and one
      // step bound serves both. With k = 2000, m = 2 and inertia 0.5, kr is 500 and both ratios
      // are 1000.
      kr = k * inertia / m;
      // Keeps the step at sqrt(0.1), about 0.32, of the inverse frequency: m = 2 and k = 2000
      // allow 0.01.
      time_step_state.dt_rbj = std::min(time_step_state.dt_rbj, std::sqrt(0.1 * m / k));
      c = 2.0 * z * std::sqrt(k * m);
      cr = 2.0 * z * std::sqrt(inertia * kr);
    } else {
      // Without a given stiffness the same rule is turned round: a step of 0.01 and m = 2 give k =
      // 2000. The stiffness follows the step, so dt_rbj is not lowered. Using the largest step so
      // far keeps the penalty from rising when the step shrinks.
      const double big = R[jr::largest_dt - 1];
      k = 0.1 * m / (big * big);
      kr = 0.1 * inertia / (big * big);
      c = z * m / big;
      cr = 0.1 * inertia / big;
    }

    // 4-5. Gap, local gap now and in the previous step (frame 1 unturned).
    double gap[3];
    for (int d = 0; d < 3; ++d) gap[d] = p2[d] - p1[d];
    const double gap2 = dot_product(gap, gap);
    // Limits k * gap^2 to the rotational stiffness, so a wide gap cannot make the translational
    // spring act too stiffly through its own lever. The step bound above used the uncapped k and
    // stays on the low side.
    if (gap2 > 0.0) k = std::min(k, kr / gap2);
    double* e1 = at(jr::frame1);
    double* e2 = at(jr::frame2);
    double l[3], l0[3];
    // Both gaps are resolved in the same axes, before the frames turn. Their difference is then
    // the movement of the points alone; with l0 taken in other axes, the turning of the frame
    // would show up as damping force and work.
    to_local(e1, gap, l);
    to_local(e1, at(jr::gap), l0);

    // 6. Frames turned with their bodies.
    rotate_frame(e1, w1, dt);
    rotate_frame(e2, w2, dt);

    // 7. Misalignment axis of a joint with one free rotation.
    double n[3] = {0.0, 0.0, 0.0};
    double s = 0.0;
    // With two locked rotations the free axes of both frames should coincide; for code 4 that is
    // z. Their cross product gives the axis of the tilt, and normalising it leaves the sine of the
    // tilt angle in s. Aligned axes give s = 0.
    if (rcode == 4) cross_product(e1 + 6, e2 + 6, n);
    else if (rcode == 5) cross_product(e1, e2, n);
    else if (rcode == 6) cross_product(e1 + 3, e2 + 3, n);
    normalize_vector(n, s);

    // 8. Translational penetration (reported).
    double pen2 = 0.0;
    // Free directions drop out, since their mask value is 1.
    for (int a = 0; a < 3; ++a) pen2 += (1 - free_t[a]) * l[a] * l[a];
    const double p_t = std::max(0.0, std::sqrt(pen2) - R[jr::clearance - 1]);

    // 9-11. Local force.
    double f[3], fd[3];
    for (int a = 0; a < 3; ++a) {
      // The gap runs from p1 to p2, so a positive force pulls body 1 towards p2 and body 2 back.
      fd[a] = c * (l[a] - l0[a]) / dt;
      double fe = 0.0;
      const int curve = ints[ji::force_curve - 1 + a];
      if (free_t[a] == 0) {
        fe = k * l[a];
        // Adds the change of 0.5 k l^2 over the step, so closing a gap returns the work that
        // opening it stored.
        R[jr::spring_work - 1] += 0.5 * k * (l[a] * l[a] - l0[a] * l0[a]);
      } else if (curve != 0) {
        fe = curve_at_time(curve, l[a], t);
        const double fe0 = curve_at_time(curve, l0[a], t - dt);
        // Trapezoidal work of the curve force, which needs its value at the old gap and the old
        // time as well.
        R[jr::spring_work - 1] += 0.5 * (fe + fe0) * (l[a] - l0[a]);
        // A direction with a force curve keeps 1 percent of the joint damping, so the curve
        // dominates its response.
        fd[a] *= 0.01;
      } else {
        fd[a] = 0.0;
      }
      f[a] = fe + fd[a];
      // The damping force follows the gap rate, so this product is c (l - l0)^2 / dt, scaled for
      // curve directions, and does not become negative.
      R[jr::dissipated - 1] += fd[a] * (l[a] - l0[a]);
    }

    // 12. Relative rotation and its continuous angle.
    double q_mat[9];
    // Direction cosines between the axes of the two turned frames; aligned frames give the
    // identity and a zero angle.
    for (int i = 0; i < 3; ++i)
      for (int jj = 0; jj < 3; ++jj) q_mat[i + 3 * jj] = dot_product(e2 + 3 * i, e1 + 3 * jj);
    double axis[3] = {0.0, 0.0, 0.0};
    double g = 0.0;
    rotation_axis_angle(q_mat, axis, g);
    if (!std::isfinite(g)) g = 0.0;
    const double cont = continuous_angle(g, R[jr::turns - 1]);
    // Saved for the next step, where it tells continuous_angle how many turns have gone before.
    R[jr::turns - 1] = cont;

    // 13. Rotation angles.
    double rot[3];
    // About the free axis the continuous angle counts, so a hinge can pass several turns. The two
    // locked axes take the tilt s split along frame 1, a small-angle measure that stays
    // independent of how far the hinge has turned.
    if (rcode == 4) {
      rot[0] = dot_product(e1, n) * s;
      rot[1] = dot_product(e1 + 3, n) * s;
      rot[2] = axis[2] * cont;
    } else if (rcode == 5) {
      rot[0] = axis[0] * cont;
      rot[1] = dot_product(e1 + 3, n) * s;
      rot[2] = dot_product(e1 + 6, n) * s;
    } else if (rcode == 6) {
      rot[0] = dot_product(e1, n) * s;
      rot[1] = axis[1] * cont;
      rot[2] = dot_product(e1 + 6, n) * s;
    } else {
      for (int a = 0; a < 3; ++a) rot[a] = cont * axis[a];
    }

    // 14-18. Rates, limit moments, damping moments, torque curves, friction.
    double q[3], lim_m[3], md[3], tq[3], fr[3];
    double pen_r2 = 0.0, ee_rot = 0.0;
    const double* limits = at(jr::limits);
    double* anchors = at(jr::anchors);
    const double* t0 = at(jr::torques);
    for (int a = 0; a < 3; ++a) {
      // Needs the angles of the previous step, so the new ones are stored after this loop.
      q[a] = (rot[a] - R[jr::angles - 1 + a]) / dt;
      const double lo = limits[2 * a], hi = limits[2 * a + 1];
      double excess = 0.0;
      if (rot[a] < lo) excess = rot[a] - lo;
      else if (rot[a] > hi) excess = rot[a] - hi;
      // The moment grows from zero at the limit. With limits of 30 degrees (0.5236 rad) and an
      // angle of 0.6236 the excess is 0.1 and the moment 0.1 kr; a locked axis has both limits at
      // zero and resists from the start.
      lim_m[a] = kr * excess;
      pen_r2 += excess * excess;
      // Inside the limits (this step's angle) no damping moment acts.
      const bool inside = lo < rot[a] && rot[a] < hi;
      md[a] = inside ? 0.0 : cr * q[a];
      const int curve = ints[ji::torque_curve - 1 + a];
      // Torque curves take the angle in degrees, unlike the rest of this loop. A value that is not
      // finite is replaced by zero before it can reach the bodies.
      tq[a] = curve != 0 ? load_curve(curve, rot[a] * kRadianToDegree) : 0.0;
      if (!finite_load_value(tq[a], kCodeRigidBodyJoint, curve)) tq[a] = 0.0;
      fr[a] = 0.0;
      const double u = R[jr::friction - 1 + a];
      // Friction is a spring from an anchor angle that slips at the torque u. With kr = 100, u =
      // 5, anchor 0 and angle 0.08 the trial is 8; the anchor moves to 0.08 - 0.05 = 0.03, the
      // torque is 5, and 5 * 0.03 = 0.15 is dissipated. Below u the anchor stays and nothing is
      // lost. Locked axes are not "inside" and get no friction.
      if (u != 0.0 && inside && kr > 0.0) {
        const double trial = kr * (rot[a] - anchors[a]);
        const double before = anchors[a];
        if (trial > u) {
          anchors[a] = rot[a] - u / kr;
          fr[a] = u;
        } else if (trial < -u) {
          anchors[a] = rot[a] + u / kr;
          fr[a] = -u;
        } else {
          fr[a] = trial;
        }
        R[jr::dissipated - 1] += u * std::fabs(anchors[a] - before);
      }
    }
    // Trapezoidal work of the curve torques, old and new, at the rate of this step. t0 points into
    // the record, so the sum must come before the new torques are stored.
    R[jr::torque_work - 1] += 0.5 * (dot_product(tq, q) + dot_product(t0, q)) * dt;
    const double p_r = std::sqrt(pen_r2);
    // 19. Elastic energy.
    if (kr > 0.0) ee_rot = 0.5 * dot_product(lim_m, lim_m) / kr;
    const double ee = ee_rot + R[jr::spring_work - 1];

    // 20. With one free rotation the damping acts about the misalignment axis.
    if ((rcode == 4 || rcode == 5 || rcode == 6) && s != 0.0) {
      double gm[3];
      to_global(e1, md, gm);
      const double along = dot_product(gm, n);
      const double proj[3] = {along * n[0], along * n[1], along * n[2]};
      to_local(e1, proj, md);
    }
    // 21-23. Moment, global force and moment onto both bodies.
    double mom[3];
    for (int a = 0; a < 3; ++a) mom[a] = md[a] + tq[a] + lim_m[a] + fr[a];
    double fg[3], gg[3], c1[3], c2[3];
    to_global(e1, f, fg);
    to_global(e1, mom, gg);
    cross_product(r1, fg, c1);
    cross_product(r2, fg, c2);
    double* force1 = rigid_force + 6 * std::int64_t{b1 - 1};
    double* force2 = rigid_force + 6 * std::int64_t{b2 - 1};
    // Adds to the array instead of setting it, since a body can belong to several joints. The six
    // words of a body are its force and then its moment.
    for (int d = 0; d < 3; ++d) {
      force1[d] += fg[d];
      force1[3 + d] += c1[d] + gg[d];
      force2[d] -= fg[d];
      force2[3 + d] -= c2[d] + gg[d];
    }

    // 24. State.
    for (int d = 0; d < 3; ++d) {
      R[jr::gap - 1 + d] = gap[d];
      R[jr::angles - 1 + d] = rot[d];
      R[jr::torques - 1 + d] = tq[d];
    }
    // 25. Totals.
    energy.joint_elastic_energy += R[jr::torque_work - 1] + ee;
    energy.joint_dissipated_energy += R[jr::dissipated - 1];

    // 26. History row.
    if (rows) {
      line.clear();
      put_e(line, t, 13, 6);
      put_i(line, ints[ji::id - 1], 10);
      // The position in the row is the midpoint of the two attachment points; gap, angles, forces
      // and moments are components in frame 1.
      const double values[19] = {0.5 * (p1[0] + p2[0]), 0.5 * (p1[1] + p2[1]), 0.5 * (p1[2] + p2[2]),
                                 l[0], l[1], l[2], rot[0], rot[1], rot[2], f[0], f[1], f[2],
                                 mom[0], mom[1], mom[2], R[jr::dissipated - 1], ee, p_t, p_r};
      for (double value : values) put_e(line, value, 13, 5);
      if (!write_line(kRigidBodyJointOutUnit, line)) result_file_io_error(kRigidBodyJointOutUnit, "rigid_body_joint.out", "a row cannot be written");
    }
  }
}

// Does nothing without joints or while the rigid force array is empty. The array addresses are
// formed from the pools at each call.
void rigid_joints_step() {
  if (model_counts.joint_count <= 0 || named_array_empty(POOL_R, named_slot::ip_rigid_force)) return;
  timer_start(kRigidBodyTimer);
  rigid_joint_forces(pool_i + ip_joint_idata, pool_r + ip_joint_rdata, pool_r + ip_rigid_rdata,
                     pool_r + ip_rigid_force);
  timer_stop(kRigidBodyTimer);
}
