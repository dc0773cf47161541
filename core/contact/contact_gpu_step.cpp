// Contact on the GPU: the hand-over of the contact polygons and points to
// the device search at set-up, and the per-step contact set-up of that
// path. The device computes the face normals, the contact point positions
// and, per contact point, the faces it touches with the projection on each;
// the host keeps the face state both paths share and computes the forces
// from the device's contact faces and projections on the contact force
// thread.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/contact/contact_definitions.h"
#include "core/contact/contact_faces_step.h"
#include "core/contact/contact_state.h"
#include "core/contact/contact_step.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/run_state.h"
#include "core/database/timers.h"
#include "core/threads/team_threads.h"
#include "core/mesh/faces.h"
#include "core/mesh/model_counts.h"
#include "core/contact/contact_gpu_step.h"
#include "core/records/run_settings.h"
#include "ext/gpu/public/gpu_contact_bridge.h"

namespace {

constexpr int kLargestCandidatesWord = 31;
constexpr int kQuietStepsWord = 32;

std::int32_t& first_contact_int(int word) { return pool_i[ip_csup_idat + word - 1]; }

}  // namespace

double largest_node_speed(const double* velocity, const std::int32_t* free_flag, const std::int32_t* ext) {
  double largest = 0.0;
  const std::int64_t n = model_counts.node_count;
  for (std::int64_t i = 0; i < n; ++i) {
    if ((free_flag != nullptr && free_flag[i] == 1) || ext[i] == 0) continue;
    const double* v = velocity + 3 * i;
    largest = std::max(largest, std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
  }
  const double cap = run_settings.velocity_cap_nodes;
  return cap != 0.0 ? std::min(largest, cap) : largest;
}

void hand_over_contact_to_gpu() {
  const ContactRunState& st = contact_run_state;
  if (run_settings.gpu_contact < 1 || model_counts.contact_count == 0 || st.face_count == 0) return;
  const int boundary_faces = model_counts.face_count;
  std::vector<std::int32_t> face_list(16 * static_cast<std::size_t>(std::max(boundary_faces, 0)), 0);
  for (int f = 1; f <= boundary_faces; ++f) face_nodes(f, face_list.data() + 16 * std::size_t(f - 1));
  PolygonCounts counts;
  counts.node_count = model_counts.node_count;
  counts.boundary_face_count = boundary_faces;
  counts.polygon_count = st.face_count;
  counts.face_total = st.face_total;
  counts.point_count = st.point_count;
  PolygonInitParam polygons;
  polygons.counts = counts;
  polygons.conn = pool_i + ip_csup_conn;
  polygons.edge = pool_i + ip_csup_edge;
  polygons.gpu_part = pool_i + ip_csup_gpu_part;
  polygons.face = pool_i + ip_csup_face;
  polygons.part_matid = pool_i + ip_part_matid;
  polygons.mat_type = pool_i + ip_mat_type;
  polygons.parloc = pool_s + ip_csup_parloc;
  polygons.element = pool_i + ip_csup_element;
  gpu_init_polygons(polygons, face_list);
  ContactInitParam points;
  points.counts = counts;
  points.conn = polygons.conn;
  points.edge = polygons.edge;
  points.gpu_part = polygons.gpu_part;
  points.face = polygons.face;
  points.face_1 = pool_i + ip_face_1;
  points.ptr_pene = pool_i + ip_csup_ptr_pene;
  points.parloc = polygons.parloc;
  points.xi = pool_r + ip_csup_xi;
  points.element = polygons.element;
  gpu_init_contact(points);
}

void contact_setup_gpu() {
  ContactRunState& st = contact_run_state;
  if (!named_array_empty(POOL_S, named_slot::ip_face_pressure))
    std::fill_n(pool_s + ip_face_pressure, model_counts.face_count, 0.0f);
  if (model_counts.contact_count == 0 || st.face_count == 0 || !gpu_contact_exists()) return;
  timer_start(kContactSetupTimer);
  const ContactStepBuffers b = contact_step_buffers();
  const double t = run_clock.time, dt = run_clock.dt;
  const std::int32_t* free_flag =
      named_array_empty(POOL_I, named_slot::ip_node_free) ? nullptr : pool_i + ip_node_free;
  const double vmax = largest_node_speed(pool_r + ip_node_velo, free_flag, pool_i + ip_node_ext);
  double travel = 0.0;
  int search_due = 0;
  // The device computes the face normals and heights and the contact point
  // positions; they reach the host arrays before the forces read them
  // (gpu_contact_wait).
  gpu_contact_begin(pool_s + ip_csup_force, pool_s + ip_csup_gpu_dist, pool_s + ip_csup_norm, pool_s + ip_csup_slide,
                    pool_r + ip_node_velo, b.current_xc, b.previous_xc, pool_r + ip_csup_rdat, pool_r + ip_node_coord,
                    travel, st.contact_search_request, search_due, vmax, dt);
  // The force law interpolates the candidate faces from their node buffers.
  // Its travel bound (real 99) and the travel of every face come from the
  // nodal increments of the step, as on the host path: the device's bound
  // (twice its closing distance) would let approaching points lower the
  // contact time step a step early.
  const bool team = st.point_count >= kContactParallelPoints && team_threads() > 1;
  QUENTAR_STAGE_REGION(team)
  {
    gather_face_node_coords(b.current_xf, b.previous_xf, t);
    contact_node_displacements();
  }
  clear_part_contact_sums();
  update_contact_face_activation();
  // Nodes of active faces count for the node box of the device search.
  std::int32_t* nactive = pool_i + ip_csup_gpu_nactive;
  std::fill_n(nactive, model_counts.node_count, 0);
  for (std::int64_t j = 0; j < st.face_count; ++j) {
    if (pool_i[ip_csup_active + j] != 1) continue;
    for (int k = 0; k < 3; ++k) {
      const std::int32_t n = pool_i[ip_csup_conn + 3 * j + k];
      if (n >= 1 && n <= model_counts.node_count) nactive[n - 1] = 1;
    }
  }
  gpu_set_polygons(pool_i + ip_csup_active, pool_i + ip_csup_conn, pool_i + ip_csup_edge, pool_s + ip_csup_parloc);
  if (t == 0.0) contact_penalty_time_step();
  std::int32_t c = first_contact_int(kLargestCandidatesWord);
  if (search_due == 1) {
    double budget = st.contact_search_budget - travel;
    for (int k = 1; k <= model_counts.contact_count; ++k) {
      const double on =
          pool_r[ip_csup_rdat + std::int64_t{k - 1} * kContactRecordReals + kContactActivationWord - 1];
      if (t - dt < on && on <= t) budget = 0.0;
    }
    st.contact_search_budget = budget;
    face_out_of_plane_extents();
    const double size = contact_face_tolerances(t, dt);
    double g = st.contact_last_search_budget != 0.0 ? std::min(budget, 1.1 * st.contact_last_search_budget) : budget;
    st.contact_search_budget = std::max(g, 1.1 * travel + 0.01 * size);
  }
  float* dmin = pool_s + ip_csup_dmin;
  for (std::int64_t p = 0; p < st.point_count; ++p) dmin[2 * p] = 0.0f;
  gpu_contact_search(pool_i + ip_csup_gpu_coll, pool_s + ip_csup_gpu_gauss, pool_i + ip_csup_active, nactive,
                     pool_r + ip_node_coord, pool_s + ip_csup_gpu_crv, pool_s + ip_csup_gpu_pene,
                     pool_s + ip_csup_norm, pool_i + ip_csup_element, c, st.contact_search_request, dt, t);
  st.contact_last_search_budget = st.contact_search_budget;
  first_contact_int(kLargestCandidatesWord) = std::clamp(c, 0, st.candidate_slots);
  first_contact_int(kQuietStepsWord) = 0;
  st.contact_search_request = 0;
  timer_stop(kContactSetupTimer);
}
