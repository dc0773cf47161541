// Heat transfer across interfaces, once per time step after the contact
// threads are joined: the "*CONTACT_LEGACY" interfaces, the "*CONTACT"
// definitions (face against face, coefficient from the definition's thermal
// function at the contact pressure) and the tied nodes of "*MERGE" (the
// smaller conductivity of the two sides over twice the smaller near-face
// volume per tied area). Each pass collects temperature changes per face in
// ip_scratch_2 and the covered share of each face in ip_face_shield, then
// applies the changes to the integration points next to the faces.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/contact/contact_state.h"
#include "core/contact/legacy_contact.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/run_state.h"
#include "core/database/timers.h"
#include "core/expressions/curve_queries.h"
#include "core/expressions/expression_state.h"
#include "core/loads/thermal.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/element_exports.h"
#include "core/mesh/element_types.h"
#include "core/mesh/material_history.h"
#include "core/mesh/model_counts.h"
#include "core/loads/thermal_contact.h"

namespace {

// Reals per part record. part_record steps by this stride, and the word numbers below count from
// 1, so they are used with - 1.
constexpr int kPartReals = 100;
constexpr int kPartThermalEnergy = 42;
constexpr int kParmDensity = 1, kParmConductivity = 73, kParmConductivityCurve = 79;
constexpr int kContactThermalWord = 4;
constexpr int kContactHeatWord = 35;
constexpr int kContactOneWayWord = 16;
constexpr int kLeadingVariable = 151;
// Thermal mass put in place of a zero one. The change q / 1e50 is far below the resolution of a
// double temperature, so such a point acts as a reservoir at fixed temperature, while divisions by
// the mass stay finite.
constexpr double kNoHeatCapacity = 1e50;

// Thermal mass c rho V of point p at its temperature t.
double point_mass(int e, int type, int p, int m, double t) {
  // Temperature enters only through the heat capacity, so a caller that has just changed the
  // temperature gets a different mass from the one it used before. Density and volume are taken as
  // they stand.
  return heat_capacity_at(m, t) * material_parameter(m, kParmDensity) * ip_volume_(&e, &type, &p);
}

// Sums over the sample points of a face side: thermal mass, thermal mass
// times temperature, volume; the smallest conductivity over the points.
struct SideSums {
  // c and ct are kept apart so that sides can be added with weights before the mean temperature ct
  // / c is formed. k starts at 1e20 so that the first real value wins the minimum.
  double c = 0.0;
  double ct = 0.0;
  double v = 0.0;
  double k = 1e20;
};
// Expects a side with at least one sample point, which callers check by count first. With
// zero_mass_fixed a zero-capacity point gets the mass 1e50 and so dominates the mean: beside a
// point of mass 2 at 500, such a point at 300 gives ct / c = 300. Without the flag its mass stays
// 0 and the caller has to reject a side whose sum is not positive.
SideSums side_sums(const FaceSide& side, bool zero_mass_fixed) {
  SideSums s;
  const int m = element_mat(side.element, side.type);
  const int k_curve = curve_index_of(material_parameter(m, kParmConductivityCurve));
  s.k = material_parameter(m, kParmConductivity);
  // With a conductivity curve the constant parameter is ignored: the value restarts at 1e20 and
  // the loop keeps the smallest curve value over the points, each at its own temperature.
  if (k_curve != 0) s.k = 1e20;
  for (int j = 0; j < side.count; ++j) {
    int e = side.element, type = side.type, p = side.points[j];
    const double t = get_ip_history(e, type, p, side.position);
    double c = point_mass(e, type, p, m, t);
    if (zero_mass_fixed && c == 0.0) c = kNoHeatCapacity;
    s.c += c;
    s.ct += c * t;
    s.v += ip_volume_(&e, &type, &p);
    if (k_curve != 0) s.k = std::min(s.k, load_curve(k_curve, t));
  }
  return s;
}

// Has to run before a pass adds anything: the passes only accumulate with += and -=, and a change
// left over from earlier would be deposited again by for_each_changed_face.
void clear_face_work() {
  std::fill_n(pool_r + ip_scratch_2, model_counts.face_count, 0.0);
  std::fill_n(pool_r + ip_face_shield, model_counts.face_count, 0.0);
}

double* part_record(int part) { return pool_r + ip_part_rdata + std::int64_t{part - 1} * kPartReals; }

// Deposit of the tied-node and legacy passes: every point next to a face
// with a change takes the face's change, and its heat (thermal mass at the
// new temperature times the change) goes into the point's internal energy
// or the part's thermal energy.
enum class HeatBooking { InternalEnergy, PartEnergy };

// Calls visit(change, side, material) for every face with a non-zero change
// in ip_scratch_2 whose outer-side element carries a temperature.
template <class Visit>
void for_each_changed_face(Visit&& visit) {
  const double* scratch = pool_r + ip_scratch_2;
  for (int f = 1; f <= model_counts.face_count; ++f) {
    const double dtf = scratch[f - 1];
    // Exact comparison is intended: a face no exchange has touched still holds the 0.0 written by
    // clear_face_work, and skipping it here saves the search for its sample points.
    if (dtf == 0.0) continue;
    const FaceSide side = face_side_sample_points(f);
    // A change noted on a face without temperature points is dropped here. The passes may
    // therefore write to such faces without checking, as long as no heat was counted for them.
    if (side.count == 0) continue;
    visit(dtf, side, element_mat(side.element, side.type));
  }
}

// Every sample point of the face gets the same rise, so the differences between the points stay as
// they are. The surface contact pass does not use this; it spreads the change unevenly.
void deposit_face_changes(HeatBooking booking) {
  for_each_changed_face([booking](double dtf, const FaceSide& side, int m) {
    const int part = element_part(side.element, side.type);
    for (int j = 0; j < side.count; ++j) {
      int e = side.element, type = side.type, p = side.points[j];
      const double t = get_ip_history(e, type, p, side.position) + dtf;
      set_ip_history(e, type, p, side.position, t);
      // The mass is taken at the temperature just stored, not at the old one. With a mass of 2 at
      // the new temperature and a change of 3, the point books 6.
      const double heat = point_mass(e, type, p, m, t) * dtf;
      if (booking == HeatBooking::InternalEnergy) {
        // The caller chooses one of the two accounts, so the heat is never booked twice. A part
        // number below 1 has no record, and its heat is then not booked at all.
        add_ip_eint(e, type, p, heat);
      } else if (part >= 1) {
        part_record(part)[kPartThermalEnergy - 1] += heat;
      }
    }
  });
}

}  // namespace

// ------------------------------------------------- surface contact pass

void surface_contact_heat_transfer() {
  const int definitions = model_counts.contact_count;
  const std::int32_t* idat = pool_i + ip_csup_idat;
  bool any = false;
  for (int c = 1; c <= definitions; ++c)
    if (idat[std::int64_t{c - 1} * kContactRecordInts + kContactThermalWord - 1] != 0) any = true;
  // Without a thermal function in any definition the pass ends before touching the work arrays.
  if (!any) return;
  clear_face_work();
  double* scratch = pool_r + ip_scratch_2;
  double* shield = pool_r + ip_face_shield;
  const int nf = contact_run_state.face_count;
  const int parts = model_counts.part_count;
  const std::int32_t* ptr = pool_i + ip_csup_ptr_pene;
  const std::int32_t* master = pool_i + ip_csup_master;
  const float* pene = pool_s + ip_csup_pene;
  const double dt = run_clock.dt;
  for (int g = 1; g <= nf; ++g) {
    // Entries are numbered from 1 and ptr[g] is the first entry of the next face: with ptr[g - 1]
    // = 5 and ptr[g] = 8 the face owns entries 5, 6 and 7, so n = 3.
    const int first = ptr[g - 1], last = ptr[g] - 1;
    const int n = last - first + 1;
    if (n <= 0) continue;
    bool has_master = false;
    double sum_pene = 0.0;
    for (int j = first; j <= last; ++j) {
      if (master[j - 1] != 0) has_master = true;
      sum_pene += pene[j - 1];
    }
    if (!has_master) continue;
    // Both averages run over all n entries, including those without a master. An area of 6 with
    // three entries gives a share of 2 each; if one entry has no master, only 4 of the 6 exchange
    // heat, and its penetration still counts in the mean.
    const double d = sum_pene / n;
    const double share = pool_s[ip_csup_area + g - 1] / n;
    const int s_face = pool_i[ip_csup_face + g - 1];
    const int s_elem = pool_i[ip_csup_element + 2 * std::int64_t{g - 1}];
    const int s_type = pool_i[ip_csup_element + 2 * std::int64_t{g - 1} + 1];
    const FaceSide slave = face_side_sample_points(s_face);
    // The element stored with the contact face must still be the one found on the face's outer
    // side; otherwise the temperatures read would belong to another element.
    if (slave.count == 0 || slave.element != s_elem || slave.type != s_type) continue;
    const SideSums ss = side_sums(slave, true);
    // Written as a negated comparison so that a NaN sum is rejected together with zero and
    // negative ones. The same form is used throughout the passes.
    if (!(ss.c > 0.0)) continue;
    const double ts = ss.ct / ss.c;
    // The sign of the stored part number is dropped because the number serves as an index below.
    const int part_g = std::abs(pool_i[ip_csup_part + g - 1]);
    for (int j = first; j <= last; ++j) {
      const int mm = master[j - 1];
      if (mm < 1 || mm > nf) continue;
      const int m_face = pool_i[ip_csup_face + mm - 1];
      const FaceSide mside = face_side_sample_points(m_face);
      if (mside.count == 0) continue;
      const int part_m = std::abs(pool_i[ip_csup_part + mm - 1]);
      if (part_g < 1 || part_m < 1 || part_g > parts || part_m > parts) continue;
      // Square table of parts by parts with the slave part running fastest: for 3 parts, slave
      // part 2 and master part 3 the offset is 1 + 2 * 3 = 7. The sign of the entry is ignored,
      // and 0 means that no definition covers the pair.
      const int c = std::abs(pool_i[ip_csup_p2p_cid + (part_g - 1) + std::int64_t{part_m - 1} * parts]);
      if (c < 1 || c > definitions) continue;
      double* rdat = pool_r + ip_csup_rdat + std::int64_t{c - 1} * kContactRecordReals;
      double k = rdat[0];
      // A zero stiffness in the definition selects the softer of the two parts' own contact
      // stiffnesses.
      if (k == 0.0)
        k = std::min(pool_s[ip_csup_pstiff + part_g - 1], pool_s[ip_csup_pstiff + part_m - 1]);
      const int function = idat[std::int64_t{c - 1} * kContactRecordInts + kContactThermalWord - 1];
      if (function == 0) continue;
      const double pressure = k * d;
      // Must be set before load_curve, since the thermal function may be an expression that reads
      // the variable instead of the curve argument.
      expression_variables[kLeadingVariable] = pressure;
      const double h = load_curve(function, pressure);
      if (h == 0.0) continue;
      const SideSums ms = side_sums(mside, true);
      if (!(ms.c > 0.0)) continue;
      const double tm = ms.ct / ms.c;
      // Under two-way contact the faces of both sides carry penetration
      // entries against each other, so every touching pair is met twice:
      // each meeting passes half the heat over half the area.
      const bool two_way = idat[std::int64_t{c - 1} * kContactRecordInts + kContactOneWayWord - 1] == 0;
      const double area = two_way ? 0.5 * share : share;
      // q is positive when heat goes from master to slave, hence the plus on the slave and the
      // minus on the master below. Each side divides by its own mass, so q leaves one side and
      // enters the other in full: q = 6 warms a slave of mass 2 by 3 and cools a master of mass 3
      // by 2.
      const double q = exchange_heat(ms.c, tm, ss.c, ts, h * dt * area);
      scratch[s_face - 1] += q / ss.c;
      scratch[m_face - 1] -= q / ms.c;
      // Adds the covered fraction of the face: an exchange area of 0.5 on a face of area 2 adds
      // 0.25. A face of zero area is left out to avoid the division.
      if (pool_r[ip_face_area + s_face - 1] > 0.0) shield[s_face - 1] += area / pool_r[ip_face_area + s_face - 1];
      if (pool_r[ip_face_area + m_face - 1] > 0.0) shield[m_face - 1] += area / pool_r[ip_face_area + m_face - 1];
      // The absolute value makes this the amount of heat exchanged through the definition, so
      // opposite flows add up instead of cancelling. It keeps growing from step to step.
      rdat[kContactHeatWord - 1] += std::fabs(q);
    }
  }
  // Deposit: heating lifts the coldest points most, cooling lowers the
  // hottest most; the face's heat is kept exactly.
  for_each_changed_face([](double dtf, const FaceSide& side, int m) {
    double cs[16], ts[16];
    double s = 0.0, st = 0.0, tmax = -1e20, tmin = 1e20;
    for (int j = 0; j < side.count; ++j) {
      ts[j] = get_ip_history(side.element, side.type, side.points[j], side.position);
      cs[j] = point_mass(side.element, side.type, side.points[j], m, ts[j]);
      // The same replacement as in side_sums, so that the sums here match those from which the
      // face's change was computed.
      if (cs[j] == 0.0) cs[j] = kNoHeatCapacity;
      s += cs[j];
      st += cs[j] * ts[j];
      tmax = std::max(tmax, ts[j]);
      tmin = std::min(tmin, ts[j]);
    }
    const double spread = tmax - tmin;
    // The part of the change up to the temperature spread, nn, is distributed unevenly; the excess
    // x goes equally to all points. When all points have the same temperature the spread is 0, y
    // becomes 0 and every point simply moves by dtf.
    double nn = dtf, x = 0.0;
    if (std::fabs(dtf) > spread) {
      nn = std::copysign(spread, dtf);
      x = dtf - nn;
    }
    // The small offsets keep the divisors below from vanishing when all points share one
    // temperature.
    const double hi = tmax + 1e-5, lo = tmin - 1e-5;
    const int part = element_part(side.element, side.type);
    for (int j = 0; j < side.count; ++j) {
      double t_new;
      if (dtf > 0.0) {
        // y is chosen so that the mass-weighted rises add up to s * nn. Two points of mass 1 at 10
        // and 20 with dtf = 4 have s = 2 and st = 30, so y is about 8 / (40 - 30) = 0.8: the cold
        // point goes to about 18, the hot one stays near 20, and the mean rises by 4.
        const double y = s * nn / (s * hi - st);
        t_new = ts[j] + x + (hi - ts[j]) * y;
      } else {
        // Mirror image of the heating case, with distances measured from the lowest temperature.
        // For the same two points and dtf = -4, y is about -0.8: the hot point falls to about 12
        // and the cold one stays near 10.
        const double y = s * nn / (st - s * lo);
        t_new = ts[j] + x + (ts[j] - lo) * y;
      }
      set_ip_history(side.element, side.type, side.points[j], side.position, t_new);
      double c_new = point_mass(side.element, side.type, side.points[j], m, t_new);
      if (c_new == 0.0) c_new = kNoHeatCapacity;
      // Each point books its mass times the face's change, not its own change. With the substitute
      // mass 1e50 this still gives a sensible figure, because dtf was itself q divided by a mass
      // of that size.
      if (part >= 1) part_record(part)[kPartThermalEnergy - 1] += c_new * dtf;
    }
  });
}

// ------------------------------------------------ master face shares

MasterShares master_shares(int f, const int* neighbours, double xi, double eta) {
  // Six integers are stored per face, and the first four are the corner nodes.
  const std::int32_t* raw = pool_i + ip_face_1 + 6 * std::int64_t{f - 1};
  const int corners[4] = {raw[0], raw[1], raw[2], raw[3]};
  return master_shares(corners, pool_i[ip_face_ext + f - 1], neighbours, xi, eta);
}

MasterShares master_shares(const int* corners, int orientation, const int* neighbours, double xi, double eta) {
  MasterShares m;
  std::copy_n(corners, 4, m.corners);
  std::copy_n(neighbours, 4, m.neighbours);
  m.quad = m.corners[3] != 0;
  if (orientation == -1) {
    // The face used from its reversed side.
    int* c = m.corners;
    int* g = m.neighbours;
    if (m.quad) {
      std::swap(c[1], c[3]);
      const int a[4] = {g[2], g[1], g[0], g[3]};
      std::copy_n(a, 4, g);
    } else {
      std::swap(c[1], c[2]);
      const int a[3] = {g[1], g[0], g[2]};
      std::copy_n(a, 3, g);
    }
  }
  // For a triangle the edge faces and the corner node stay 0, which callers read as no further
  // faces to enter.
  if (!m.quad) return m;
  // NaN coordinates clamp to no share beside the face itself.
  xi = std::isnan(xi) ? 0.0 : std::clamp(xi, -1.0, 1.0);
  eta = std::isnan(eta) ? 0.0 : std::clamp(eta, -1.0, 1.0);
  const double ax = std::fabs(xi), ae = std::fabs(eta);
  // The four weights add up to 1, but one edge weight is the negative of the other. For xi = 0.8
  // and eta = 0.2: face 0.501, xi side 0.2994, eta side -0.2994, corner 0.499. Callers drop the
  // negative one, so the weights they enter need not add up to 1. The factor 0.499 leaves the face
  // 0.002 even at a corner.
  m.w_face = 1.0 - 0.499 * (ax + ae);
  m.w_xi = 0.499 * (ax - ae);
  m.w_eta = 0.499 * (ae - ax);
  m.w_corner = 0.499 * (ax + ae);
  // At xi = 0 this picks neighbour 3, which has no effect because w_xi is then zero or negative;
  // the same holds for eta below.
  m.xi_face = xi > 0.0 ? m.neighbours[1] : m.neighbours[3];
  m.eta_face = eta > 0.0 ? m.neighbours[2] : m.neighbours[0];
  m.corner_node = xi < 0.0 ? (eta < 0.0 ? m.corners[0] : m.corners[3]) : (eta < 0.0 ? m.corners[1] : m.corners[2]);
  return m;
}

// ------------------------------------------------------ tied-node pass

namespace {

// One face taking part in an exchange. c and ct are the face's own sums without the weight; the
// weight is applied when sides are added up and again when the heat is handed out.
struct FaceEntry {
  int face;
  double weight;
  int part;
  double c;
  double ct;
  double t;
};

// Work lists of the tied-node pass; grown (rarely) to the number of faces
// around the node being treated, never overrun.
std::vector<FaceEntry> master_list, slave_list;

void ensure_capacity(std::vector<FaceEntry>& list, std::size_t n) {
  if (list.size() < n) list.resize(n);
}

const double* face_normal(int f) { return pool_r + ip_face_norm + 3 * std::int64_t{f - 1}; }
double dot3(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

}  // namespace

// Handles each tied node as a small heat bridge: the master side is gathered around the tie point,
// the slave side from the node's faces that look at the master. Temperatures are only changed by
// the deposit at the end, so a node treated later does not see the heat of an earlier one.
void tied_node_heat_transfer() {
  clear_face_work();
  if (named_array_empty(POOL_I, named_slot::ip_merge_n2f) || named_array_empty(POOL_I, named_slot::ip_jcon_ptr_node))
    return;
  const int levels = model_counts.constraint_level_count;
  const std::int32_t* ptr_node = pool_i + ip_jcon_ptr_node;
  const std::int32_t* list_node = pool_i + ip_jcon_node;
  const std::int32_t* free_flag = named_array_empty(POOL_I, named_slot::ip_node_free) ? nullptr : pool_i + ip_node_free;
  double* scratch = pool_r + ip_scratch_2;
  double* shield = pool_r + ip_face_shield;
  const double dt = run_clock.dt;
  const int faces = model_counts.face_count;
  const std::int32_t* node_face_ptr = pool_i + ip_node_face_ptr;
  const std::int32_t* node_face_list = pool_i + ip_node_face_list;

  for (int level = 1; level <= levels; ++level) {
    for (int q_entry = ptr_node[level - 1]; q_entry < ptr_node[level]; ++q_entry) {
      const int n = list_node[q_entry - 1];
      if (n < 1 || n > model_counts.node_count) continue;
      if (free_flag != nullptr && free_flag[n - 1] == 1) continue;
      const int r = pool_i[ip_merge_n2f + n - 1];
      if (r <= 0) continue;
      // The second integer of the node's tie record is the master face. In the real record the
      // first two values are the local coordinates on it and the ninth is the tied area.
      const int f = pool_i[ip_merge_ifail + std::int64_t{r - 1} * 10 + 1];
      if (f < 1 || f > faces) continue;
      const double* rfail = pool_r + ip_merge_rfail + std::int64_t{r - 1} * 20;
      const double area = rfail[8];
      const double* nm = face_normal(f);
      int neigh[4];
      for (int k = 0; k < 4; ++k) neigh[k] = pool_i[ip_face_neigh + 4 * std::int64_t{f - 1} + k];
      const MasterShares shares = master_shares(f, neigh, rfail[0], rfail[1]);
      const bool quad = shares.quad;
      const int node_faces = node_face_ptr[n] - node_face_ptr[n - 1];
      int corner_faces = 0;
      const int corner_node = shares.corner_node;
      if (corner_node > 0) corner_faces = node_face_ptr[corner_node] - node_face_ptr[corner_node - 1];
      // Room for the face itself, two edge neighbours and the whole ring around the corner node.
      // The lists must be large enough before the entries are written by index below.
      ensure_capacity(master_list, static_cast<std::size_t>(3 + std::max(corner_faces, 0)));
      ensure_capacity(slave_list, static_cast<std::size_t>(std::max(node_faces, 1)));

      // Master side.
      int nm_count = 0;
      double cm = 0.0, cmt = 0.0, vm = 0.0, km = 1e20, aw = 0.0;
      // Adds a face to the master side. One without temperature points contributes its area and,
      // if it has an element, its conductivity limit, but no thermal mass. The volume is summed
      // without the weight.
      auto enter_master = [&](int g, double w) {
        const FaceSide side = face_side_sample_points(g);
        FaceEntry entry{g, w, side.element > 0 ? element_part(side.element, side.type) : 0, 0.0, 0.0, 0.0};
        if (side.count > 0) {
          const SideSums s = side_sums(side, false);
          cm += w * s.c;
          cmt += w * s.ct;
          vm += s.v;
          km = std::min(km, s.k);
          entry.c = s.c;
          entry.ct = s.ct;
        } else if (side.element > 0) {
          km = std::min(km, material_parameter(element_mat(side.element, side.type), kParmConductivity));
        }
        aw += w * pool_r[ip_face_area + g - 1];
        master_list[static_cast<std::size_t>(nm_count++)] = entry;
      };
      // A face counts only when its element has not failed and its normal is within 60 degrees of
      // the master normal (cosine 0.5), so heat does not go round a sharp edge.
      auto qualifies = [&](int g, double limit, bool strict) {
        if (g < 1 || g > faces) return false;
        const FaceSide side = face_side_sample_points(g);
        if (side.element > 0 && element_fail_flag(side.element, side.type) == 1) return false;
        const double c = dot3(face_normal(g), nm);
        return strict ? c > limit : c >= limit;
      };
      if (quad) {
        const double w_c = shares.w_corner;
        enter_master(f, shares.w_face);
        // The threshold also removes the negative edge weight, so at most one of the two edge
        // neighbours is entered.
        if (shares.w_xi > 1e-5 && qualifies(shares.xi_face, 0.5, true)) enter_master(shares.xi_face, shares.w_xi);
        if (shares.w_eta > 1e-5 && qualifies(shares.eta_face, 0.5, true)) enter_master(shares.eta_face, shares.w_eta);
        if (w_c > 1e-5 && corner_node > 0) {
          int qualifying = 0;
          for (int i = node_face_ptr[corner_node - 1]; i < node_face_ptr[corner_node]; ++i) {
            const int g = node_face_list[i - 1];
            if (g > 0 && pool_i[ip_face_ext + g - 1] != 0 && qualifies(g, 0.5, false)) ++qualifying;
          }
          // The corner weight is divided among the faces that pass: 0.4 over four faces gives 0.1
          // each. The ring can include the contacted face or its neighbour again; the shares of a
          // face listed twice add up in the work arrays.
          const double wc = w_c / std::max(qualifying, 1);
          for (int i = node_face_ptr[corner_node - 1]; i < node_face_ptr[corner_node]; ++i) {
            const int g = node_face_list[i - 1];
            if (g > 0 && pool_i[ip_face_ext + g - 1] != 0 && qualifies(g, 0.5, false) &&
                static_cast<std::size_t>(nm_count) < master_list.size())
              enter_master(g, wc);
          }
        }
      } else {
        enter_master(f, 1.0);
      }
      // Zero capacity is not replaced in this pass, so a side without thermal mass ends the
      // treatment of the node here.
      if (!(cm > 0.0)) continue;
      double tm = cmt / cm;
      for (int i = 0; i < nm_count; ++i) {
        FaceEntry& entry = master_list[static_cast<std::size_t>(i)];
        entry.t = entry.c > 0.0 ? entry.ct / entry.c : 0.0;
      }

      // Slave side: the outer faces of the node facing the master face.
      int ns = 0;
      double cs = 0.0, cst = 0.0, vs = 0.0, ks = 1e20, as = 0.0;
      for (int i = node_face_ptr[n - 1]; i < node_face_ptr[n]; ++i) {
        const int g = node_face_list[i - 1];
        if (g < 1 || g > faces || pool_i[ip_face_ext + g - 1] == 0) continue;
        // Only faces turned against the master normal by more than about 107 degrees (cosine -0.3)
        // belong to the slave side.
        if (!(dot3(face_normal(g), nm) <= -0.3)) continue;
        const FaceSide side = face_side_sample_points(g);
        if (side.count == 0) {
          if (side.element > 0)
            ks = std::min(ks, material_parameter(element_mat(side.element, side.type), kParmConductivity));
          continue;
        }
        const SideSums s = side_sums(side, false);
        ks = std::min(ks, s.k);
        as += pool_r[ip_face_area + g - 1];
        cs += s.c;
        cst += s.ct;
        vs += s.v;
        slave_list[static_cast<std::size_t>(ns++)] =
            FaceEntry{g, 0.0, element_part(side.element, side.type), s.c, s.ct, s.c > 0.0 ? s.ct / s.c : 0.0};
      }
      if (!(cs > 0.0) || ns == 0) continue;
      double ts = cst / cs;
      for (int i = 0; i < ns; ++i) slave_list[static_cast<std::size_t>(i)].weight = 1.0 / ns;

      // Colder faces on the hotter side drop out.
      if (tm > ts) {
        // The mean and the mass are formed again from the remaining faces, since a face of weight
        // 0 neither gives nor takes heat in the distribution below.
        double sw = 0.0, swt = 0.0;
        for (int i = 0; i < nm_count; ++i) {
          FaceEntry& entry = master_list[static_cast<std::size_t>(i)];
          if (face_drops_out(entry.t, ts, tm)) entry.weight = 0.0;
          sw += entry.weight * entry.c;
          swt += entry.weight * entry.c * entry.t;
        }
        cm = sw;
        if (sw > 0.0) tm = swt / sw;
        // Puts the slave mass in the weighted form that the other branch gets from its sum. With
        // two faces of mass 3 the total 6 becomes 3, and each face then changes by q * 0.5 / 3 = q
        // / 6, which is q over the total mass.
        cs = cs / ns;
      } else {
        double sw = 0.0, swt = 0.0;
        for (int i = 0; i < ns; ++i) {
          FaceEntry& entry = slave_list[static_cast<std::size_t>(i)];
          if (face_drops_out(entry.t, tm, ts)) entry.weight = 0.0;
          sw += entry.weight * entry.c;
          swt += entry.weight * entry.c * entry.t;
        }
        cs = sw;
        if (sw > 0.0) ts = swt / sw;
      }
      if (!(cm > 0.0) || !(cs > 0.0)) continue;
      const double vmin = std::min(vs, vm);
      if (!(vmin > 0.0) || !(area > 0.0)) continue;
      // Twice the smaller volume over the tied area serves as the conduction length. A
      // conductivity of 40, a volume of 0.002 and an area of 0.1 give a length of 0.04 and a
      // coefficient of 1000.
      const double h = std::min(ks, km) / (2.0 * vmin / area);
      if (!(h > 0.0) || !std::isfinite(h)) continue;
      const double q = exchange_heat(cm, tm, cs, ts, dt * area * h);
      for (int i = 0; i < nm_count; ++i) {
        const FaceEntry& entry = master_list[static_cast<std::size_t>(i)];
        // An entry without an element has part 0 and added nothing to cm, so passing over it loses
        // no heat.
        if (entry.face == 0 || entry.part == 0) continue;
        // The face's heat is this change times its own c. Summed over the faces that gives q * cm
        // / cm = q, whatever the weights add up to.
        scratch[entry.face - 1] -= q * entry.weight / cm;
        if (aw > 0.0) shield[entry.face - 1] += entry.weight * area / aw;
      }
      for (int i = 0; i < ns; ++i) {
        const FaceEntry& entry = slave_list[static_cast<std::size_t>(i)];
        scratch[entry.face - 1] += q * entry.weight / cs;
        if (as > 0.0) shield[entry.face - 1] += entry.weight * area / as;
      }
    }
  }
  // Deposit into the points and their internal energy.
  deposit_face_changes(HeatBooking::InternalEnergy);
}

bool face_drops_out(double t_face, double t_other, double t_side) {
  // With the sides at 100 and 50 the margin is 0.05, so a face on the hotter side drops out below
  // 49.95. For equal sides the margin is 0.
  return t_face < t_other - 1e-3 * std::fabs(t_side - t_other);
}

// ---------------------------------------------------- legacy contact pass

namespace {

constexpr int kLegacyThermalWord = 15;
constexpr int kLegacyBirthWord = 3, kLegacyDeathWord = 4;
constexpr int kParmHeatCapacity = 72;
// The velocity takes the three slots from 155 and the normal the three from 159, so the normal
// velocity at 158 fits between them without overlap.
constexpr int kVarVelocity = 155, kVarNormalVelocity = 158, kVarNormal = 159;

// Thermal mass and thermal mass times temperature of the sample points of a
// face side, with the material's heat capacity parameter (no curve).
void fixed_capacity_sums(const FaceSide& side, double& c, double& ct) {
  c = 0.0;
  ct = 0.0;
  if (side.count == 0) return;
  const int m = element_mat(side.element, side.type);
  const double rho_c = material_parameter(m, kParmHeatCapacity) * material_parameter(m, kParmDensity);
  for (int j = 0; j < side.count; ++j) {
    int e = side.element, type = side.type, p = side.points[j];
    const double cp = rho_c * ip_volume_(&e, &type, &p);
    c += cp;
    ct += cp * get_ip_history(e, type, p, side.position);
  }
}

// A face without an element on its outer side does not count as failed.
bool element_failed(const FaceSide& side) {
  return side.element > 0 && element_fail_flag(side.element, side.type) == 1;
}

// Master faces of one slave entry; grown (rarely) to the number of faces
// around the nearest corner node, never overrun.
std::vector<FaceEntry> legacy_master_list;

}  // namespace

// Goes through the slave nodes of each active interface, gathers a weighted master side around the
// contact point and a slave side from the node's facing faces, and exchanges heat through the
// interface's thermal function at the nodal contact pressure. As in the other passes, temperatures
// change only in the deposit at the end.
void legacy_contact_heat_transfer() {
  clear_face_work();
  const int n_legacy = model_counts.legacy_contact_count;
  const int nn = model_counts.node_count;
  const int faces = model_counts.face_count;
  if (n_legacy < 1 || nn < 1 || named_array_empty(POOL_I, named_slot::ip_cont_idface) ||
      named_array_empty(POOL_I, named_slot::ip_cont_neigh) || named_array_empty(POOL_R, named_slot::ip_node_area) ||
      named_array_empty(POOL_S, named_slot::ip_cont_pressure))
    return;
  double* scratch = pool_r + ip_scratch_2;
  double* shield = pool_r + ip_face_shield;
  const double time = run_clock.time, dt = run_clock.dt;
  const std::int32_t* node_free =
      named_array_empty(POOL_I, named_slot::ip_node_free) ? nullptr : pool_i + ip_node_free;
  const std::int32_t* node_face_ptr = pool_i + ip_node_face_ptr;
  const std::int32_t* node_face_list = pool_i + ip_node_face_list;
  const std::int32_t* mface = pool_i + ip_cont_mface;
  const std::int64_t n_mface = named_array_length(POOL_I, named_slot::ip_cont_mface);
  const double* node_area = pool_r + ip_node_area;
  const double* x = pool_r + ip_node_coord;
  const double* v = pool_r + ip_node_velo;
  const double* x0 = pool_r + ip_node_ini_coord;
  const auto outer_face = [&](int g) { return g >= 1 && g <= faces && pool_i[ip_face_ext + g - 1] != 0; };

  for (int i = 1; i <= n_legacy; ++i) {
    const int function = legacy_int(i, kLegacyThermalWord);
    // Birth and death times themselves belong to the active period.
    if (function == 0 || time < legacy_real(i, kLegacyBirthWord) || time > legacy_real(i, kLegacyDeathWord)) continue;
    const float* pressure = pool_s + ip_cont_pressure + std::int64_t{i - 1} * nn;
    for (int e = pool_i[ip_cont_ptr_sn + i - 1]; e < pool_i[ip_cont_ptr_sn + i]; ++e) {
      const int n = pool_i[ip_cont_snode + e - 1];
      // A position in the list of master faces, not a global face; mface translates it.
      const int d = pool_i[ip_cont_idface + e - 1];
      if (n < 1 || n > nn || d < 1 || d > n_mface) continue;
      if (node_free != nullptr && node_free[n - 1] == 1) continue;
      const int f = mface[d - 1];
      if (f < 1 || f > faces) continue;
      int neigh[4];
      for (int k = 0; k < 4; ++k) {
        const int entry = pool_i[ip_cont_neigh + 4 * std::int64_t{d - 1} + k];
        // The neighbour table also holds list positions, whereas master_shares needs global faces.
        // Anything outside the list becomes 0, meaning no neighbour.
        neigh[k] = entry >= 1 && entry <= n_mface ? mface[entry - 1] : 0;
      }
      const double* parloc = pool_r + ip_cont_parloc + 4 * std::int64_t{e - 1};
      const MasterShares shares = master_shares(f, neigh, parloc[0], parloc[1]);
      const double* nm = face_normal(f);

      // Master side: the contacted face, its edge neighbour and the faces
      // around the nearest corner, by their weights.
      const int corner = shares.corner_node;
      const int corner_faces =
          shares.quad && corner >= 1 && corner <= nn ? node_face_ptr[corner] - node_face_ptr[corner - 1] : 0;
      ensure_capacity(legacy_master_list, static_cast<std::size_t>(3 + std::max(corner_faces, 0)));
      int count = 0;
      double cm = 0.0, cmt = 0.0, aw = 0.0;
      // Part and temperature of the entry are left at 0 because this pass uses neither.
      const auto enter = [&](int g, double w) {
        const FaceSide side = face_side_sample_points(g);
        double c = 0.0, ct = 0.0;
        fixed_capacity_sums(side, c, ct);
        cm += w * c;
        cmt += w * ct;
        aw += w * pool_r[ip_face_area + g - 1];
        legacy_master_list[static_cast<std::size_t>(count++)] = FaceEntry{g, w, 0, c, ct, 0.0};
      };
      const auto neighbour_qualifies = [&](int g, double w) {
        if (g < 1 || g > faces || !(w > 1e-5) || !(dot3(face_normal(g), nm) > 0.5)) return false;
        return !element_failed(face_side_sample_points(g));
      };
      enter(f, shares.w_face);
      if (shares.quad) {
        if (neighbour_qualifies(shares.xi_face, shares.w_xi)) enter(shares.xi_face, shares.w_xi);
        if (neighbour_qualifies(shares.eta_face, shares.w_eta)) enter(shares.eta_face, shares.w_eta);
        if (shares.w_corner > 1e-5 && corner_faces > 0) {
          for (int k = node_face_ptr[corner - 1]; k < node_face_ptr[corner]; ++k) {
            const int g = node_face_list[k - 1];
            if (!outer_face(g) || !(dot3(face_normal(g), nm) >= 0.5)) continue;
            if (element_failed(face_side_sample_points(g))) continue;
            // Unlike in the tied-node pass, each face of the ring enters with the whole corner
            // weight. The division by cm further down still makes the distributed heat add up to
            // q.
            if (static_cast<std::size_t>(count) < legacy_master_list.size()) enter(g, shares.w_corner);
          }
        }
      }
      if (!(cm > 0.0)) continue;
      const double tm = cmt / cm;

      // Slave side: the outer faces of the node that look at the master face.
      double cs = 0.0, cst = 0.0, a_all = 0.0, a_face = 0.0;
      for (int k = node_face_ptr[n - 1]; k < node_face_ptr[n]; ++k) {
        const int g = node_face_list[k - 1];
        if (!outer_face(g)) continue;
        // Counts all outer faces of the node, before the direction test, because the facing share
        // of the nodal area is taken from this total.
        a_all += pool_r[ip_face_area + g - 1];
        if (!(dot3(face_normal(g), nm) <= -0.3)) continue;
        const FaceSide side = face_side_sample_points(g);
        if (side.count == 0) continue;
        a_face += pool_r[ip_face_area + g - 1];
        double c = 0.0, ct = 0.0;
        fixed_capacity_sums(side, c, ct);
        cs += c;
        cst += ct;
      }
      if (!(cs > 0.0) || !(a_all > 0.0)) continue;
      const double ts = cst / cs;
      const double phi = a_face / a_all;
      // With a nodal area of 3 and facing faces making up 2 of 6 units of outer area, the contact
      // area is 1.
      const double contact_area = node_area[n - 1] * phi;
      if (!(contact_area > 0.0) || !(a_face > 0.0)) continue;
      // The stored nodal value is divided by an area here, so it enters as a force.
      const double p = pressure[n - 1] / contact_area;

      // The coefficient from the thermal function at the contact pressure.
      const int nc = shares.quad ? 4 : 3;
      // The thermal function is offered the state at the middle of the master face: the plain mean
      // of current position, velocity and initial position over its corners.
      double xm[3] = {0.0, 0.0, 0.0}, vm[3] = {0.0, 0.0, 0.0}, x0m[3] = {0.0, 0.0, 0.0};
      for (int c = 0; c < nc; ++c) {
        const int node = shares.corners[c];
        if (node < 1 || node > nn) continue;
        for (int k = 0; k < 3; ++k) {
          xm[k] += x[3 * std::int64_t{node - 1} + k] / nc;
          vm[k] += v[3 * std::int64_t{node - 1} + k] / nc;
          x0m[k] += x0[3 * std::int64_t{node - 1} + k] / nc;
        }
      }
      // All variables have to be in place before load_curve below, since the function may depend
      // on any of them.
      expression_variables[kLeadingVariable] = p;
      set_position_variables(xm, x0m);
      for (int k = 0; k < 3; ++k) {
        expression_variables[kVarVelocity + k] = vm[k];
        expression_variables[kVarNormal + k] = nm[k];
      }
      expression_variables[kVarNormalVelocity] = dot3(vm, nm);
      const double h = load_curve(function, p);
      if (h == 0.0 || !std::isfinite(h)) continue;

      const double q = exchange_heat(cm, tm, cs, ts, dt * contact_area * h);
      // A non-finite q is stopped here, before it can spread through the work arrays into the
      // stored temperatures.
      if (!std::isfinite(q)) continue;
      for (int k = 0; k < count; ++k) {
        const FaceEntry& entry = legacy_master_list[static_cast<std::size_t>(k)];
        scratch[entry.face - 1] -= q * entry.weight / cm;
        if (aw > 0.0) shield[entry.face - 1] += entry.weight * contact_area / aw;
      }
      for (int k = node_face_ptr[n - 1]; k < node_face_ptr[n]; ++k) {
        const int g = node_face_list[k - 1];
        if (!outer_face(g) || !(dot3(face_normal(g), nm) <= -0.3)) continue;
        // All facing faces get the same temperature change, so each takes heat in proportion to
        // its mass. Faces without sample points receive it too, but they were not in cs and the
        // deposit passes over them.
        scratch[g - 1] += q / cs;
        shield[g - 1] += contact_area / a_face;
      }
    }
  }

  deposit_face_changes(HeatBooking::PartEnergy);
}

// ------------------------------------------------------------ the stage

void thermal_contact_step() {
  if (thermal_state.thermal_analysis == 0 || run_clock.time == 0.0) return;
  timer_start(kThermalContactTimer);
  if (model_counts.legacy_contact_count > 0) legacy_contact_heat_transfer();
  if (model_counts.contact_count > 0) surface_contact_heat_transfer();
  // Called without a count check because the pass itself returns when the model has no tie data.
  tied_node_heat_transfer();
  timer_stop(kThermalContactTimer);
}
