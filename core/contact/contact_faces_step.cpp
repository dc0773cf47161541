/*
 * Keeps the contact faces current from step to step: it switches them on and off, copies their
 * corner positions, measures how far they bulge and derives search tolerances and a penalty time
 * step. Contact faces are counted from 0 and reach their boundary face, counted from 1, through
 * ip_csup_face. The stages share ip_csup_active, where 1 is in use, 0 is off and -1 is outside the
 * face's geometry. face_out_of_plane_extents must run before contact_face_tolerances, which reads
 * the extents it leaves in ip_csup_fcrv.
 */
#include "core/contact/contact_faces_step.h"

#include <algorithm>
#include <cmath>

#include "core/contact/contact_definitions.h"
#include "core/contact/contact_geometry.h"
#include "core/contact/contact_state.h"
#include "core/threads/team_threads.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/element_types.h"
#include "core/mesh/faces.h"
#include "core/mesh/geometry.h"
#include "core/mesh/material_history.h"
#include "core/mesh/model_counts.h"

namespace {

constexpr int kFaceBuffer = 48;
constexpr int kPartReals = 100;
constexpr int kPartContactSumWord = 60;

// Both f and j count from 1; word 5 is the face type that gives the node count.
int face_word(int f, int j) { return pool_i[ip_face_1 + std::int64_t{f - 1} * kFaceRecord + j - 1]; }

double contact_real(int k, int word) {
  return pool_r[ip_csup_rdat + std::int64_t{k - 1} * kContactRecordReals + word - 1];
}

// Activates face j: reorients a face used from its back side, takes the
// element under it and its lumped mass, and asks for a search.
void activate_face(std::int64_t j, int f, int ext) {
  pool_i[ip_csup_active + j] = 1;
  std::int32_t* conn = pool_i + ip_csup_conn + 3 * j;
  // Exchanging the first and third corner turns (a, b, c) into (c, b, a), which reverses the
  // normal. The two local coordinates of each corner must move with it, so pairs 0-1 and 4-5 are
  // exchanged too.
  if (ext == -1) {
    std::swap(conn[0], conn[2]);
    float* loc = pool_s + ip_csup_parloc + 6 * j;
    std::swap(loc[0], loc[4]);
    std::swap(loc[1], loc[5]);
  }
  // ip_face_2 holds running offsets, so the elements of face f end just before the offset of the
  // next face. With offsets 7 and 9 the entries are 7 and 8: a face used from its back side takes
  // 7, otherwise 8.
  const int first = pool_i[ip_face_2 + f - 1];
  const int count = pool_i[ip_face_2 + f] - first;
  int e = 0, type = 0;
  if (count > 0) {
    const int s = (count == 1 || ext == -1) ? first : first + count - 1;
    const std::int64_t at = element_position(ip_face_3, s, 2);
    e = pool_i[at];
    type = pool_i[at + 1];
  }
  pool_i[ip_csup_element + 2 * j] = e;
  pool_i[ip_csup_element + 2 * j + 1] = type;
  // The face carries a tenth of the element mass, or zero without an element. A nonzero value also
  // marks the face as set up, so the next update does not call this again and exchange the corners
  // back.
  pool_s[ip_csup_dens + j] = e > 0 ? static_cast<float>(0.1 * element_mass(e, type)) : 0.0f;
  contact_run_state.contact_search_request = 1;
}

}  // namespace

void update_contact_face_activation() {
  ContactRunState& st = contact_run_state;
  // The counter runs from 0 to 100 and wraps, so the geometry test below is made once in 101
  // calls.
  st.geometry_check_counter = st.geometry_check_counter < 100 ? st.geometry_check_counter + 1 : 0;
  bool merged_ok = false;
  // One definition with the merged-faces flag is enough to keep merged faces active for all
  // definitions.
  for (int k = 1; k <= model_counts.contact_count; ++k)
    if (pool_i[ip_csup_idat + std::int64_t{k - 1} * kContactRecordInts + kContactMergedFacesWord - 1] > 0)
      merged_ok = true;
  const bool has_merges = !named_array_empty(POOL_I, named_slot::ip_node_merge) &&
                          !named_array_empty(POOL_I, named_slot::ip_merge_n2f);
  const auto merged = [&](int n) {
    return pool_i[ip_node_merge + n - 1] != 0 && pool_i[ip_merge_n2f + n - 1] >= 0;
  };
  const double* x = pool_r + ip_node_coord;
  const int* held = split_held_nodes();
  int cached_geometry = 0, cached_type = 0;
  GeometryParams params{};
  for (std::int64_t j = 0; j < st.face_count; ++j) {
    const int f = pool_i[ip_csup_face + j];
    const std::int32_t* c = pool_i + ip_csup_conn + 3 * j;
    const int ext = pool_i[ip_face_ext + f - 1];
    std::int32_t& active = pool_i[ip_csup_active + j];
    float& mass = pool_s[ip_csup_dens + j];
    const bool all_merged = !merged_ok && has_merges && merged(c[0]) && merged(c[1]) && merged(c[2]);
    // A face also drops out when its area exceeds 1000 times the initial one, for example 0.002
    // from 0.000002. Clearing the mass makes it pass through activate_face again once none of
    // these conditions holds.
    if (all_merged || ext == 0 || pool_r[ip_face_area + f - 1] > 1000.0 * pool_r[ip_face_ini_area + f - 1]) {
      active = 0;
      mass = 0.0f;
      continue;
    }
    const int geometry = pool_i[ip_csup_idgeo + j];
    // Between geometry tests a face marked -1 stays out, and the others go on to the mass test.
    if (geometry == 0 || st.geometry_check_counter != 0) {
      if (active == -1) continue;
    } else {
      // Parameters are reloaded only when the geometry ID changes, so runs of faces with the same
      // ID share one lookup.
      if (geometry != cached_geometry) {
        cached_type = get_geometry(geometry, 0, params);
        cached_geometry = geometry;
      }
      double centroid[3];
      for (int d = 0; d < 3; ++d)
        centroid[d] = (x[3 * (contact_node(held, c[0]) - 1) + d] + x[3 * (contact_node(held, c[1]) - 1) + d] +
                       x[3 * (contact_node(held, c[2]) - 1) + d]) / 3.0;
      if (!point_in_geometry(centroid, params, cached_type, 0.0)) {
        active = -1;
        continue;
      }
      active = 1;
    }
    if (mass == 0.0f) activate_face(j, f, ext);
  }
  // The hand-over of the polygons and the per-node active flags to the GPU
  // layer would follow here when contact runs on a device; this build has no
  // GPU contact path.
}

void gather_face_node_coords(double* current, double* previous, double time) {
  const ContactRunState& st = contact_run_state;
  // Old positions are refreshed only for a requested search or before time is positive; otherwise
  // the previous buffer keeps its contents.
  const bool both = st.contact_search_request == 1 || !(time > 0.0);
  const bool first = time == 0.0;
  const double* x = pool_r + ip_node_coord;
  const double* x_old = pool_r + ip_node_old_coord;
  const std::int32_t* faces = pool_i + ip_csup_face;
  const int* held = split_held_nodes();
  // Each boundary face under contact faces once: its contact faces follow
  // one another.
  QUENTAR_FOR
  for (std::int64_t j = 0; j < st.face_count; ++j) {
    const int f = faces[j];
    // Comparing with the preceding entry of the fixed list needs no result of another iteration,
    // and it leaves one writer for each face buffer.
    if ((j > 0 && faces[j - 1] == f) || pool_i[ip_face_ext + f - 1] == 0) continue;
    std::int32_t nodes[kMaxFaceNodes];
    face_nodes(f, nodes);
    const int count = face_type_node_count(face_word(f, 5));
    // Buffers are indexed by boundary face, not contact face: 48 doubles each, room for 16 nodes.
    double* cur = current + std::int64_t{kFaceBuffer} * (f - 1);
    double* pre = previous + std::int64_t{kFaceBuffer} * (f - 1);
    for (int k = 0; k < count; ++k) {
      if (nodes[k] < 1) continue;
      const std::int64_t n = contact_node(held, nodes[k]);
      for (int d = 0; d < 3; ++d) cur[3 * k + d] = x[3 * (n - 1) + d];
      if (both)
        for (int d = 0; d < 3; ++d) pre[3 * k + d] = x_old[3 * (n - 1) + d];
    }
    // At time zero the current positions replace the old ones just copied, so the faces start
    // without apparent motion.
    if (first) std::copy_n(cur, kFaceBuffer, pre);
  }
}

void face_out_of_plane_extents() {
  const int nb = model_counts.face_count;
  float* fcrv = pool_s + ip_csup_fcrv;
  std::fill_n(fcrv, 2 * std::int64_t{nb}, 0.0f);
  const double* x = pool_r + ip_node_coord;
  const int* held = split_held_nodes();
  for (int f = 1; f <= nb; ++f) {
    const int type = face_word(f, 5);
    // Skipped faces keep the zero extents set above.
    if (pool_i[ip_face_ext + f - 1] == 0 || type == 1) continue;
    const double* centre = pool_r + ip_face_center + 3 * std::int64_t{f - 1};
    const double* normal = pool_r + ip_face_norm + 3 * std::int64_t{f - 1};
    std::int32_t nodes[kMaxFaceNodes];
    face_nodes(f, nodes);
    double above = 0.0, below = 0.0;
    for (int k = 0; k < face_type_node_count(type); ++k) {
      if (nodes[k] < 1) continue;
      const double* p = x + 3 * (contact_node(held, nodes[k]) - 1);
      // Signed offset of the node from the face centre along the normal. Offsets of 0.2, 0 and
      // -0.1 give 0.2 above and 0.1 below; neither extent can be negative.
      const double d = (p[0] - centre[0]) * normal[0] + (p[1] - centre[1]) * normal[1] + (p[2] - centre[2]) * normal[2];
      above = std::max(above, d);
      below = std::max(below, -d);
    }
    fcrv[2 * std::int64_t{f - 1}] = static_cast<float>(above);
    fcrv[2 * std::int64_t{f - 1} + 1] = static_cast<float>(below);
  }
}

double contact_face_tolerances(double time, double dt) {
  const std::int64_t nf = contact_run_state.face_count;
  const std::int32_t* active = pool_i + ip_csup_active;
  const float* fcrv = pool_s + ip_csup_fcrv;
  const float* area = pool_s + ip_csup_area;
  float* penetration_margin = pool_s + ip_csup_gpu_pene;
  std::fill_n(penetration_margin, nf, 0.0f);
  double sum = 0.0, smallest = 1e20;
  int count = 0;
  for (std::int64_t j = 0; j < nf; ++j) {
    if (active[j] != 1) continue;
    const std::int64_t f = pool_i[ip_csup_face + j] - 1;
    pool_s[ip_csup_crv + j] = 1.5f * std::max(fcrv[2 * f], fcrv[2 * f + 1]);
    sum += area[j];
    ++count;
    smallest = std::min(smallest, static_cast<double>(area[j]));
  }
  // The larger of the smallest face's side and a fifth of the root mean area, so one tiny face
  // cannot shrink the size without limit. Areas 1 and 99 give max(1, 0.2 * 7.07) = 1.41.
  const double size =
      count == 0 ? 1e10 : std::max(std::sqrt(smallest), static_cast<double>(0.2f) * std::sqrt(sum / std::max(1, count)));
  const float* npene = pool_s + ip_csup_npene;
  for (std::int64_t j = 0; j < nf; ++j) {
    if (active[j] != 1) continue;
    const std::int64_t f = pool_i[ip_csup_face + j] - 1;
    pool_s[ip_csup_gpu_crv + 2 * j] = 1.5f * fcrv[2 * f];
    pool_s[ip_csup_gpu_crv + 2 * j + 1] = 1.5f * fcrv[2 * f + 1];
    const std::int32_t* c = pool_i + ip_csup_conn + 3 * j;
    float largest = npene[5 * std::int64_t{c[0] - 1}];
    for (int k = 1; k < 3; ++k) largest = std::max(largest, npene[5 * std::int64_t{c[k] - 1}]);
    // This nodal value stands at later times; at time zero the loop below replaces it for active
    // faces with positive area.
    penetration_margin[j] = largest;
  }
  if (time != 0.0) return size;
  const float* pene = pool_s + ip_csup_pene;
  const double* vabs = pool_r + ip_node_vabs;
  const int* held = split_held_nodes();
  for (std::int64_t j = 0; j < nf; ++j) {
    const double a = area[j];
    if (active[j] != 1 || !(a > 0.0)) continue;
    const int part = std::abs(pool_i[ip_csup_part + j]);
    const double density = part >= 1 ? part_density(part) : 0.0;
    // Thickness equivalent to the lumped mass: mass 0.1 on area 0.5 with density 1 gives 0.2. Zero
    // density gives 0 instead of a division by zero.
    const float thickness = density != 0.0 ? static_cast<float>(pool_s[ip_csup_dens + j] / (a * density)) : 0.0f;
    const float s = static_cast<float>(std::sqrt(a));
    float p = 0.0f;
    // The pointers are 1-based running offsets, so the array needs one entry more than there are
    // faces.
    for (std::int32_t m = pool_i[ip_csup_ptr_pene + j]; m < pool_i[ip_csup_ptr_pene + j + 1]; ++m)
      p = std::max(p, pene[m - 1]);
    const std::int32_t* c = pool_i + ip_csup_conn + 3 * j;
    double v = 0.0;
    for (int k = 0; k < 3; ++k) v = std::max(v, vabs[contact_node(held, c[k]) - 1]);
    // With thickness 0.2, side 0.7, penetration 0.05, bulge 0.03 and travel v * dt of 0.01, the
    // second term is 0.097 and the margin becomes 0.2. Thickness is capped by the side length.
    penetration_margin[j] = static_cast<float>(std::max(static_cast<double>(std::min(thickness, s)),
                                              0.01 * s + (p + pool_s[ip_csup_crv + j] + v * dt)));
  }
  return size;
}

void contact_penalty_time_step() {
  // The result goes into the first contact record; 1e20 stands when no stiffness is positive or no
  // active face has area.
  double& step = pool_r[ip_csup_rdat + kContactPenaltyStepWord - 1];
  step = 1e20;
  double k = 0.0;
  for (int c = 1; c <= model_counts.contact_count; ++c) k = std::max(k, contact_real(c, kContactPenaltyWord));
  if (k == 0.0) return;
  for (std::int64_t j = 0; j < contact_run_state.face_count; ++j) {
    if (pool_i[ip_csup_active + j] != 1) continue;
    const double a = contact_face_area(pool_i + ip_csup_conn + 3 * j);
    if (!(a > 0.0)) continue;
    // The largest stiffness of all definitions is applied to each face, which gives the shortest
    // step. Mass 0.02, area 0.5 and stiffness 1e6 give 2 * sqrt(4e-8) = 0.0004.
    step = std::min(step, 2.0 * std::sqrt(pool_s[ip_csup_dens + j] / (a * k)));
  }
}

void clear_part_contact_sums() {
  // Only this one word of each part's 100 reals is reset.
  for (int p = 1; p <= model_counts.part_count; ++p)
    pool_r[ip_part_rdata + std::int64_t{p - 1} * kPartReals + kPartContactSumWord - 1] = 0.0;
}
