// The per-step entry of the "*CONTACT" family on the CPU: the shared face
// state of the step (accumulators, active faces, penalty time step at time 0
// and the face node buffers, which alternate between current and previous
// with the parity of the step counter), the displacement increments of the
// contact nodes, the face geometry, the contact point positions and, when
// the search budget is used up, a new candidate search.
#include "core/contact/contact_step.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/contact/contact_definitions.h"
#include "core/contact/contact_faces_step.h"
#include "core/contact/contact_geometry.h"
#include "core/contact/contact_search.h"
#include "core/contact/contact_state.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/run_state.h"
#include "core/database/timers.h"
#include "core/threads/team_threads.h"
#include "core/mesh/element_types.h"
#include "core/mesh/faces.h"
#include "core/mesh/model_counts.h"
#include "core/mesh/shape_functions.h"
#include "core/records/run_settings.h"

namespace {

// Words are numbered from 1 within the first contact record: 31 and 32 lie in its integers
// (ip_csup_idat), 99 in its doubles (ip_csup_rdat). All definitions share these values.
constexpr int kLargestCandidatesWord = 31;
constexpr int kQuietStepsWord = 32;
constexpr int kTravelBoundWord = 99;
// Doubles per boundary face in the node buffers: room for 16 nodes with 3 coordinates each.
constexpr int kFaceBuffer = 48;

// Returns a reference into the pool, so callers can store through it as well as read.
std::int32_t& first_int(int word) { return pool_i[ip_csup_idat + word - 1]; }

// Unit vector of v x w scaled by sign, or zero for a zero product.
void unit_cross(const double* v, const double* w, double sign, float* out) {
  double c[3] = {v[1] * w[2] - v[2] * w[1], v[2] * w[0] - v[0] * w[2], v[0] * w[1] - v[1] * w[0]};
  const double l = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
  for (int d = 0; d < 3; ++d) out[d] = static_cast<float>(l > 0.0 ? sign * c[d] / l : 0.0);
}

}  // namespace

// Runs inside the thread team: the chunks are shared out, then each thread combines the same
// partial values and returns the same largest length. Besides ip_csup_ndisp (x, y, z and length
// per node) it leaves a bound on the relative travel in the first record.
double contact_node_displacements() {
  const ContactRunState& st = contact_run_state;
  const double* x = pool_r + ip_node_coord;
  const double* x_old = pool_r + ip_node_old_coord;
  const double* v = pool_r + ip_node_velo;
  const std::int32_t* free_flag =
      named_array_empty(POOL_I, named_slot::ip_node_free) ? nullptr : pool_i + ip_node_free;
  const std::int32_t* ext = pool_i + ip_node_ext;
  const std::int32_t* nodes = pool_i + ip_csup_node;
  float* ndisp = pool_s + ip_csup_ndisp;
  const int* held = split_held_nodes();
  const double t = run_clock.time, dt = run_clock.dt;
  // Per fixed chunk of kSumChunk nodes: the largest length and the box of
  // the increments (low x, y, z, high x, y, z); the chunks are combined in
  // order, so the result does not depend on the team.
  constexpr int kValues = 7;
  const std::int64_t n_nodes = st.node_count;
  const std::int64_t chunks = (n_nodes + kSumChunk - 1) / kSumChunk;
  auto* partial = static_cast<float*>(
      team_scratch(TeamScratch::partial_sums, static_cast<std::size_t>(std::max<std::int64_t>(chunks, 1)) * kValues *
                                                  sizeof(float)));
  QUENTAR_FOR
  for (std::int64_t chunk = 0; chunk < chunks; ++chunk) {
    float largest = 0.0f;
    float lo[3] = {1e20f, 1e20f, 1e20f}, hi[3] = {-1e20f, -1e20f, -1e20f};
    const std::int64_t last = std::min(n_nodes, (chunk + 1) * kSumChunk);
    for (std::int64_t i = chunk * kSumChunk; i < last; ++i) {
      const std::int64_t n = nodes[i];
      // Skipped nodes keep their old entry in ip_csup_ndisp and do not enter the largest length or
      // the box.
      if (n < 1 || (free_flag != nullptr && free_flag[n - 1] == 1) || ext[n - 1] == 0) continue;
      float* out = ndisp + 4 * (n - 1);
      // The position comes from the node that contact_node gives for a held split group, but the
      // increment is stored under the node's own number.
      const std::int64_t at = 3 * (contact_node(held, n) - 1);
      for (int d = 0; d < 3; ++d) {
        // At time 0 the increment is predicted from the velocity instead of taken from two
        // positions: a velocity of 10 with dt = 1e-6 gives 1e-5.
        const double inc = t != 0.0 ? x[at + d] - x_old[at + d] : v[at + d] * dt;
        out[d] = static_cast<float>(inc);
        lo[d] = std::min(lo[d], out[d]);
        hi[d] = std::max(hi[d], out[d]);
      }
      out[3] = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
      largest = std::max(largest, out[3]);
    }
    float* part = partial + kValues * chunk;
    part[0] = largest;
    for (int d = 0; d < 3; ++d) {
      part[1 + d] = lo[d];
      part[4 + d] = hi[d];
    }
  }
  double largest = 0.0;
  float lo[3] = {1e20f, 1e20f, 1e20f}, hi[3] = {-1e20f, -1e20f, -1e20f};
  for (std::int64_t chunk = 0; chunk < chunks; ++chunk) {
    const float* part = partial + kValues * chunk;
    largest = std::max(largest, static_cast<double>(part[0]));
    for (int d = 0; d < 3; ++d) {
      lo[d] = std::min(lo[d], part[1 + d]);
      hi[d] = std::max(hi[d], part[4 + d]);
    }
  }
  // Nobody may reuse the partial values before every thread has read them.
  QUENTAR_BARRIER
  float span2 = 0.0f;
  // The diagonal of the box of increments bounds how far any two of the counted nodes can move
  // relative to each other in this step. Increments from 0 to 3 in x and 0 to 4 in y, with none in
  // z, give 5, stored as 5.5 with the margin of 1.1.
  for (int d = 0; d < 3; ++d) span2 += (hi[d] - lo[d]) * (hi[d] - lo[d]);
  QUENTAR_SINGLE
  pool_r[ip_csup_rdat + kTravelBoundWord - 1] = static_cast<double>(1.1f * std::sqrt(span2));
  return largest;
}

namespace {

// The answer of contact_faces_linear for the contact set-up it was formed
// for: the faces and nodes of contact do not change after set-up, so the
// faces are looked at once, not twice a step.
struct FaceShapeAnswer {
  // No real count is -1, so the first call cannot match and forms the answer.
  std::int64_t face_array = -1, node_array = -1;
  std::int32_t faces = -1, nodes = -1, model_nodes = -1;
  bool linear = false;
};
FaceShapeAnswer face_shape_answer;

// Tells whether clearing the force at the contact nodes alone reaches each node a contact face can
// load. It marks the contact nodes, then rejects the first face that has nodes besides its corners
// or a corner that is not marked.
bool faces_hold_only_contact_nodes() {
  const ContactRunState& st = contact_run_state;
  const int model_nodes = model_counts.node_count;
  std::vector<unsigned char> contact_node(static_cast<std::size_t>(std::max(model_nodes, 0)) + 1, 0);
  for (std::int64_t i = 0; i < st.node_count; ++i) {
    const std::int32_t n = pool_i[ip_csup_node + i];
    if (n >= 1 && n <= model_nodes) contact_node[static_cast<std::size_t>(n)] = 1;
  }
  int previous = 0;
  for (std::int64_t j = 0; j < st.face_count; ++j) {
    const int f = pool_i[ip_csup_face + j];
    // Triangles cut from the same boundary face that follow each other are checked once; a face
    // that turns up again later is merely checked again.
    if (f == previous) continue;
    previous = f;
    const int type = pool_i[ip_face_1 + std::int64_t{f - 1} * kFaceRecord + 4];
    const int count = face_type_node_count(type);
    // Odd face types are triangles and even ones quadrilaterals, so a triangle with 6 nodes fails
    // here because 6 is not 3.
    if (count != (type % 2 == 1 ? 3 : 4)) return false;
    // A corner whose every triangle was dropped at set-up (no area) is no
    // contact node, yet the face hands it force: it must be cleared too.
    std::int32_t nodes[kMaxFaceNodes] = {};
    face_nodes(f, nodes);
    for (int k = 0; k < count; ++k)
      if (nodes[k] < 1 || nodes[k] > model_nodes || contact_node[static_cast<std::size_t>(nodes[k])] == 0) return false;
  }
  return true;
}

// The nodes the contact may load (the contact nodes and the nodes of the
// contact faces) that belong to split groups held as one node, for the
// contact set-up they were listed for. A group released later keeps its
// nodes listed; releasing it again does nothing.
struct HeldContactNodes {
  // Same key as in FaceShapeAnswer: the list is formed again when an array offset or a count
  // differs.
  std::int64_t face_array = -1, node_array = -1;
  std::int32_t faces = -1, nodes = -1, model_nodes = -1;
  std::vector<std::int32_t> list;
};
HeldContactNodes held_contact_nodes;

void list_held_contact_nodes(const int* held) {
  const ContactRunState& st = contact_run_state;
  HeldContactNodes& h = held_contact_nodes;
  // The key is stored before the early return below, so an empty list also counts as an answer for
  // this set-up.
  h.face_array = ip_csup_face;
  h.node_array = ip_csup_node;
  h.faces = st.face_count;
  h.nodes = st.node_count;
  h.model_nodes = model_counts.node_count;
  h.list.clear();
  const int model_nodes = model_counts.node_count;
  if (held == nullptr || model_nodes <= 0) return;
  // Copies of a held group show another node; its first copy is the node
  // they show.
  std::vector<unsigned char> in_group(static_cast<std::size_t>(model_nodes), 0);
  // A copy points to the node it shows, while that node points to itself and would go unnoticed:
  // if node 12 shows node 7, held[11] is 7 and both 12 and 7 are marked.
  for (int n = 1; n <= model_nodes; ++n)
    if (held[n - 1] != n && held[n - 1] >= 1 && held[n - 1] <= model_nodes) {
      in_group[static_cast<std::size_t>(n - 1)] = 1;
      in_group[static_cast<std::size_t>(held[n - 1] - 1)] = 1;
    }
  std::vector<unsigned char> listed(static_cast<std::size_t>(model_nodes), 0);
  // Drops numbers out of range, nodes outside the held groups and repeats, so callers may pass
  // anything they find.
  const auto add = [&](std::int64_t n) {
    if (n < 1 || n > model_nodes || in_group[static_cast<std::size_t>(n - 1)] == 0 ||
        listed[static_cast<std::size_t>(n - 1)] != 0)
      return;
    listed[static_cast<std::size_t>(n - 1)] = 1;
    h.list.push_back(static_cast<std::int32_t>(n));
  };
  for (std::int64_t i = 0; i < st.node_count; ++i) add(pool_i[ip_csup_node + i]);
  const int model_faces = model_counts.face_count;
  int previous = 0;
  for (std::int64_t j = 0; j < st.face_count; ++j) {
    const int f = pool_i[ip_csup_face + j];
    if (f == previous || f < 1 || f > model_faces) continue;
    previous = f;
    std::int32_t nodes[kMaxFaceNodes] = {};
    face_nodes(f, nodes);
    // Goes through the whole buffer; entries left at 0 beyond the face's own nodes are dropped by
    // add.
    for (const std::int32_t n : nodes) add(n);
  }
}

}  // namespace

// Releases the split groups that contact pushes on. It must run once the contact forces of the
// step are in ip_csup_force, and it relies on contact_setup_cpu having cleared the listed nodes,
// since a force left from an earlier step would release a group too.
void release_held_groups_under_contact_force() {
  const ContactRunState& st = contact_run_state;
  const int* held = split_held_nodes();
  // Nothing to do without held groups, or when the force array is too short to hold three values
  // for each model node.
  if (held == nullptr || named_array_length(POOL_S, named_slot::ip_csup_force) < 3 * std::int64_t{model_counts.node_count})
    return;
  HeldContactNodes& h = held_contact_nodes;
  if (h.face_array != ip_csup_face || h.node_array != ip_csup_node || h.faces != st.face_count ||
      h.nodes != st.node_count || h.model_nodes != model_counts.node_count)
    list_held_contact_nodes(held);
  const float* force = pool_s + ip_csup_force;
  for (const std::int32_t n : h.list) {
    const float* f = force + 3 * std::int64_t{n - 1};
    // Compared with exact zero: the smallest force component is enough to release the group.
    if (f[0] != 0.0f || f[1] != 0.0f || f[2] != 0.0f) release_split_group_of(n);
  }
}

// contact_setup_cpu asks this on each step to choose between clearing all nodal forces and those
// of the contact nodes; the faces are walked again only when the key differs.
bool contact_faces_linear() {
  const ContactRunState& st = contact_run_state;
  FaceShapeAnswer& a = face_shape_answer;
  if (a.face_array != ip_csup_face || a.node_array != ip_csup_node || a.faces != st.face_count ||
      a.nodes != st.node_count || a.model_nodes != model_counts.node_count) {
    a.face_array = ip_csup_face;
    a.node_array = ip_csup_node;
    a.faces = st.face_count;
    a.nodes = st.node_count;
    a.model_nodes = model_counts.node_count;
    a.linear = faces_hold_only_contact_nodes();
  }
  return a.linear;
}

// Gives each surface triangle its unit normal, area and, per corner, the unit direction and height
// from the opposite edge. find_contact_candidates divides the distance along such a direction by
// the height to get the corner's area coordinate. Corners (2,0,0), (0,1,0) and (0,0,0) give the
// normal (0,0,1), area 1 and a first direction (1,0,0) with height 2, so a point at x = 2 has the
// coordinate 1.
void contact_face_geometry() {
  const double* x = pool_r + ip_node_coord;
  const int* held = split_held_nodes();
  QUENTAR_FOR
  for (std::int64_t j = 0; j < contact_run_state.face_count; ++j) {
    // Triangles that are not on the surface keep the geometry of the last step in which they were.
    if (pool_i[ip_face_ext + pool_i[ip_csup_face + j] - 1] == 0) continue;
    const std::int32_t* c = pool_i + ip_csup_conn + 3 * j;
    const double* x1 = x + 3 * (contact_node(held, c[0]) - 1);
    const double* x2 = x + 3 * (contact_node(held, c[1]) - 1);
    // Corner 3 is the common origin of both edge vectors; the candidate search measures its points
    // from the same corner.
    const double* x3 = x + 3 * (contact_node(held, c[2]) - 1);
    const double a[3] = {x1[0] - x3[0], x1[1] - x3[1], x1[2] - x3[2]};
    const double b[3] = {x2[0] - x3[0], x2[1] - x3[1], x2[2] - x3[2]};
    const double e12[3] = {x2[0] - x1[0], x2[1] - x1[1], x2[2] - x1[2]};
    double n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    const double l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // A triangle without area keeps a zero normal, which also makes its three directions zero
    // through unit_cross.
    if (l > 0.0)
      for (double& v : n) v /= l;
    const double area = 0.5 * l;
    float* norm = pool_s + ip_csup_norm + 4 * j;
    for (int d = 0; d < 3; ++d) norm[d] = static_cast<float>(n[d]);
    norm[3] = static_cast<float>(area);
    pool_s[ip_csup_area + j] = static_cast<float>(area);
    // Twice the area over the edge length, or 0 for an edge without length.
    const auto height = [&](const double* e) {
      const double el = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
      return static_cast<float>(el > 0.0 ? 2.0 * area / el : 0.0);
    };
    float* h1 = pool_s + ip_csup_h1 + 4 * j;
    float* h2 = pool_s + ip_csup_h2 + 4 * j;
    float* h3 = pool_s + ip_csup_h3 + 4 * j;
    const double e23[3] = {x2[0] - x3[0], x2[1] - x3[1], x2[2] - x3[2]};
    // The signs turn all three directions inward, from the edge towards the opposite corner; the
    // edge from corner 3 to 2 runs against the order of the other two and needs the minus.
    unit_cross(n, e23, -1.0, h1);
    h1[3] = height(e23);
    unit_cross(n, a, 1.0, h2);
    h2[3] = height(a);
    unit_cross(n, e12, 1.0, h3);
    h3[3] = height(e12);
  }
}

// Places each contact point on its whole boundary face, not on the flat triangle that owns it, by
// weighting the face's nodes with the shape functions at the point's xi. The same weights serve
// both buffers, so the two positions belong to the same material point. The face buffers must have
// been filled by gather_face_node_coords.
void update_contact_points(double* current_xc, double* previous_xc, const double* current_xf,
                           const double* previous_xf) {
  const double* xi = pool_r + ip_csup_xi;
  const std::int32_t* ptr = pool_i + ip_csup_ptr_pene;
  QUENTAR_FOR
  for (std::int64_t j = 0; j < contact_run_state.face_count; ++j) {
    const int f = pool_i[ip_csup_face + j];
    if (pool_i[ip_face_ext + f - 1] == 0) continue;
    const int type = pool_i[ip_face_1 + std::int64_t{f - 1} * kFaceRecord + 4];
    const int count = face_type_node_count(type);
    const double* cur = current_xf + std::int64_t{kFaceBuffer} * (f - 1);
    const double* pre = previous_xf + std::int64_t{kFaceBuffer} * (f - 1);
    for (std::int64_t m = ptr[j]; m < ptr[j + 1]; ++m) {
      double values[16] = {};
      if (type % 2 == 1) {
        face_shape_values_tri(values, xi + 3 * (m - 1), type);
      } else {
        face_shape_values_quad(values, xi + 3 * (m - 1), type);
      }
      double* c = current_xc + 3 * (m - 1);
      double* p = previous_xc + 3 * (m - 1);
      for (int d = 0; d < 3; ++d) c[d] = p[d] = 0.0;
      for (int k = 0; k < count; ++k)
        for (int d = 0; d < 3; ++d) {
          c[d] += values[k] * cur[3 * k + d];
          p[d] += values[k] * pre[3 * k + d];
        }
    }
  }
}

// The parity swaps the roles without copying: step 6 has ip_csup_xf as current and ip_csup_xf0 as
// previous, step 7 the reverse. contact_candidate_search picks its positions by the same parity,
// so the two must stay in agreement.
ContactStepBuffers contact_step_buffers() {
  const bool even = run_settings.step_counter % 2 == 0;
  return {pool_r + (even ? ip_csup_xf : ip_csup_xf0), pool_r + (even ? ip_csup_xf0 : ip_csup_xf),
          pool_r + (even ? ip_csup_xc : ip_csup_xc0), pool_r + (even ? ip_csup_xc0 : ip_csup_xc)};
}

// Called outside a thread team and opens its own regions. It clears the accumulators, measures the
// travel of the contact nodes, charges it to the search budget and then either searches anew or
// just refreshes the geometry for the existing candidate lists.
void contact_setup_cpu() {
  ContactRunState& st = contact_run_state;
  // Done ahead of the return below, so the face pressures are cleared even in a model without
  // contact faces.
  if (!named_array_empty(POOL_S, named_slot::ip_face_pressure))
    std::fill_n(pool_s + ip_face_pressure, model_counts.face_count, 0.0f);
  if (model_counts.contact_count == 0 || st.face_count == 0) return;
  timer_start(kContactSetupTimer);
  const ContactStepBuffers b = contact_step_buffers();
  double* current = b.current_xf;
  double* previous = b.previous_xf;
  double* current_xc = b.current_xc;
  double* previous_xc = b.previous_xc;
  const double t = run_clock.time, dt = run_clock.dt;
  const bool team = st.point_count >= kContactParallelPoints && team_threads() > 1;
  // Contact forces are held only at the contact nodes, unless analytic
  // bodies add theirs or a face has nodes besides its corners.
  const bool clear_all = t == 0.0 || st.analytic_body_count > 0 || !contact_faces_linear();
  float* force = pool_s + ip_csup_force;
  clear_part_contact_sums();
  update_contact_face_activation();
  if (t == 0.0) contact_penalty_time_step();
  double travel = 0.0;
  QUENTAR_STAGE_REGION(team)
  {
    if (clear_all) {
      // No wait is needed here, as the displacement work that follows does not touch the forces.
      QUENTAR_FOR_NOWAIT
      for (std::int64_t i = 0; i < 3 * std::int64_t{model_counts.node_count}; ++i) force[i] = 0.0f;
    } else {
      const std::int32_t* nodes = pool_i + ip_csup_node;
      QUENTAR_FOR_NOWAIT
      for (std::int64_t i = 0; i < st.node_count; ++i) {
        const std::int64_t n = nodes[i];
        if (n >= 1 && n <= model_counts.node_count) std::fill_n(force + 3 * (n - 1), 3, 0.0f);
      }
    }
    const double largest = contact_node_displacements();
    // Each thread holds the same value, so one of them stores it in the shared variable.
    QUENTAR_SINGLE
    travel = largest;
  }

  // The budget is the travel still allowed before the lists may miss a face: 0.5 left and a
  // largest increment of 0.1 leave 0.4.
  double budget = st.contact_search_budget - travel;
  int quiet = first_int(kQuietStepsWord);
  for (int c = 1; c <= model_counts.contact_count; ++c) {
    const double on = pool_r[ip_csup_rdat + std::int64_t{c - 1} * kContactRecordReals + kContactActivationWord - 1];
    // A definition that becomes active within this step forces a search. The interval is open at
    // its start, so a time that falls on a step boundary is taken by one step, not by two.
    if (t - dt < on && on <= t) budget = 0.0;
  }
  st.contact_search_budget = budget;

  if (budget <= 0.0 || st.contact_search_request == 1) {
    const int ns = st.candidate_slots;
    const int last = first_int(kLargestCandidatesWord);
    // Crowded lists shorten the budget and with it the reach of the search: with 25 candidates at
    // the fullest point and up to 100 slots the factor is 0.75.
    double g = static_cast<double>(1.0f - static_cast<float>(last) / static_cast<float>(std::max(100, ns)));
    QUENTAR_STAGE_REGION(team)
    {
      // The points are interpolated from the buffers gathered first, and the search below needs
      // both the points and the new normals.
      gather_face_node_coords(current, previous, t);
      contact_face_geometry();
      update_contact_points(current_xc, previous_xc, current, previous);
    }
    face_out_of_plane_extents();
    const double size = contact_face_tolerances(t, dt);
    // With size 1, travel 0.001 and a factor of 0.75, the budget is 0.75 times 0.04 = 0.03; after
    // a request the tighter limits give 0.75 times 0.005 = 0.00375.
    g *= st.contact_search_request == 1 ? std::min(0.05 * size, 5.0 * travel) : std::min(0.4 * size, 40.0 * travel);
    // From one search to the next the budget may grow by a tenth; 0 means that no search has set
    // one yet.
    if (st.contact_last_search_budget != 0.0) g = std::min(g, 1.1 * st.contact_last_search_budget);
    // The floor is applied last and may exceed the cap above. It keeps the next step from using up
    // the budget at the same travel: size 1 and travel 0.001 give at least 0.0111.
    budget = std::max(g, 1.1 * travel + 0.01 * size);
    st.contact_search_budget = budget;
    const std::int64_t np = st.point_count;
    float* dmin = pool_s + ip_csup_dmin;
    for (std::int64_t p = 0; p < np; ++p) dmin[2 * p] = 0.0f;
    // Uses the count of the previous search, before it is replaced below, and keeps it within the
    // allocated slots.
    std::fill_n(pool_s + ip_csup_gpu_dist, np * std::clamp(last, 0, ns), 0.0f);
    // The search takes twice this budget as its margin, because a point and the face it meets can
    // each move by the full budget before the next search.
    const int found = contact_candidate_search(budget);
    st.contact_last_search_budget = budget;
    // Kept for the factor of the next search and for the clearing of its slots.
    first_int(kLargestCandidatesWord) = found;
    quiet = 0;
  } else {
    QUENTAR_STAGE_REGION(team)
    {
      // The candidate lists stay as they are, but they are used with this step's positions and
      // normals.
      gather_face_node_coords(current, previous, t);
      contact_face_geometry();
      update_contact_points(current_xc, previous_xc, current, previous);
    }
    ++quiet;
  }
  // Cleared after the branch above has read it, so a request made later in the step holds for the
  // next one.
  st.contact_search_request = 0;
  first_int(kQuietStepsWord) = quiet;
  timer_stop(kContactSetupTimer);
}
