// The point loop of the contact kernel (see contact_forces.h): the
// screening of every contact point against its candidates, the playback of
// the chunk logs and the per-step frame around the loop; the force law at
// one pair is in contact_pair_forces.cpp.
#include "core/contact/contact_forces.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <new>
#include <vector>

#include "core/contact/contact_definitions.h"
#include "core/contact/contact_function_variables.h"
#include "core/contact/contact_geometry.h"
#include "core/contact/contact_state.h"
#include "core/contact/contact_step.h"
#include "core/database/exit.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/contact/contact_utilities.h"
#include "core/database/run_state.h"
#include "core/database/timers.h"
#include "core/threads/team_threads.h"
#include "core/expressions/curve_queries.h"
#include "core/expressions/expression_state.h"
#include "core/integration/integration_state.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/element_steps.h"
#include "core/mesh/element_types.h"
#include "core/mesh/faces.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/material_history.h"
#include "core/mesh/model_counts.h"
#include "core/mesh/shape_functions.h"
#include "core/stages/geometry_update.h"
#include "core/records/run_settings.h"
#include "ext/gpu/public/gpu_contact_bridge.h"
#include "core/contact/contact_forces_internal.h"

namespace contact_force_detail {
namespace {

bool rigid_part(int part) { return part >= 1 && part_mat_type(part) == kRigidMaterialType; }
// Plays back one accepted force of the log (see PointForce).
void apply_point_force(const Kernel& k, const PointForce& a) {
  const std::int32_t* cf = k.conn + 3 * a.f;
  const std::int32_t* cm = k.conn + 3 * a.m;
  // Nodal penetration history.
  for (int i = 0; i < 3; ++i) {
    float* hf = k.npene + 5 * std::int64_t{cf[i] - 1};
    if (a.g > hf[0]) {
      hf[0] = static_cast<float>(a.g);
      for (int d = 0; d < 3; ++d) hf[2 + d] = static_cast<float>(-a.n[d]);
    }
    float* hm = k.npene + 5 * std::int64_t{cm[i] - 1};
    if (a.g > hm[0]) {
      hm[0] = static_cast<float>(a.g);
      for (int d = 0; d < 3; ++d) hm[2 + d] = static_cast<float>(a.n[d]);
    }
  }
  const int c = a.c;
  if (a.pen > real_word(k, c, 19)) {
    real_word(k, c, 19) = a.pen;
    int_word(k, c, 12) = a.node;
  }
  real_word(k, c, 30) = std::max(real_word(k, c, 30), static_cast<double>(a.off));
  if (a.slave_part >= 1) k.part_rdata[std::int64_t{a.slave_part - 1} * kPartReals + kPartContactWord - 1] = 1.0;
  if (a.master_part >= 1) k.part_rdata[std::int64_t{a.master_part - 1} * kPartReals + kPartContactWord - 1] = 1.0;
  if (a.scale_slave) raise_mass_scale(k, k.face[a.f], a.slave_scale, c);
  if (a.scale_master) raise_mass_scale(k, k.face[a.m], a.master_scale, c);
}

// Plays back the log of one chunk.
void apply_chunk_log(const Kernel& k, const ChunkLog& log) {
  Kernel direct = k;
  direct.direct = true;
  for (const WordAdd& w : log.words) add_word(direct, w.c, w.word, w.value);
  for (const FaceStepAdd& a : log.steps) add_face_step(direct, a);
  for (const PointForce& a : log.forces) apply_point_force(k, a);
  for (const NodeShare& a : log.shares) add_node_share(direct, a);
}

bool all_corners_merged(const Kernel& k, std::int64_t f) {
  const std::int32_t* c = k.conn + 3 * f;
  return merged(k, c[0]) && merged(k, c[1]) && merged(k, c[2]);
}

// Screening of the points of one active slave face f (from 0).
// One contact point p of face s.f against the face it touched last step and
// its candidates.
void screen_point(const Kernel& k, Slave& s, std::int64_t p, bool shell_f) {
  const std::int64_t f = s.f, np = k.np;
  s.p = p;
  double e0 = k.pene[p];
  float& dmin1 = k.dmin[2 * p];
  const float d = static_cast<float>(dmin1 - k.travel);
  // Slots whose distances a far or released point lowers or clears: the
  // device path keeps only the slots of the last search.
  const int all_slots = k.gpu ? k.slots : k.ns;
  if (d > k.travel) {
    dmin1 = d;
    const float shift = static_cast<float>((k.largest_tdisp + k.tdisp[f]) * 1.1);
    for (int slot = 0; slot < all_slots; ++slot) k.dist[slot * np + p] -= shift;
    return;
  }
  const std::int32_t first = k.gpu && k.slots < 1 ? 0 : k.coll[p];
  // A point held to a face in tension keeps examining it without candidates.
  const std::int32_t clad = k.gpu ? k.iclad[p] : 0;
  if (first == 0 && clad == 0) {
    dmin1 = d;
    if (k.gpu) k.master[p] = 0;
    return;
  }
  dmin1 = kFar;
  double sigma = 0.0;
  for (int i = 0; i < 4; ++i) s.edge_nodes[i] = 0;
  const std::int32_t e1 = k.p2e[2 * p], e2 = k.p2e[2 * p + 1];
  if (e1 == -1) {
    sigma = 100.0;
  } else if (e1 > 0) {
    sigma = k.edge_sharp[e1 - 1];
    if (e2 > 0) sigma = k.gpu ? std::max(sigma, k.edge_sharp[e2 - 1]) : k.edge_sharp[e2 - 1];
    for (int i = 0; i < 4; ++i) s.edge_nodes[i] = k.edge1[6 * std::int64_t{e1 - 1} + i];
  }

  // The faces this point has been tried against (each at most once).
  std::int64_t tried[kMaxCandidateSlots + 1];
  int tried_count = 0;
  const auto was_tried = [&](std::int64_t m) {
    for (int i = 0; i < tried_count; ++i)
      if (tried[i] == m) return true;
    return false;
  };

  // Device path: the element masses per face area of a pair for the
  // mass-per-area analysis.
  DeviceSlot dev;
  const auto set_mass_areas = [&](std::int64_t m) {
    if (k.analysis != kMassPerAreaAnalysis) return;
    const auto mass_area = [&](std::int64_t face) {
      const int e = k.element[2 * face], type = k.element[2 * face + 1];
      const double area = k.face_area[k.face[face] - 1];
      return e >= 1 && area > 0.0 ? element_mass(e, type) / area : 0.0;
    };
    dev.slave_mass_area = mass_area(f);
    dev.master_mass_area = mass_area(m);
  };
  const auto slot_data = [&](int slot) { return k.gauss + kSlotValues * (std::int64_t{slot} * np + p); };

  // The face touched last step first. On the device path the master value
  // is the slot of that face; a point held in tension takes the face of
  // slot 1, or its held face with the projection kept for it.
  std::int32_t m0 = 0;
  if (!k.gpu) {
    m0 = k.master[p];
  } else if (clad != 0) {
    m0 = first != 0 ? first : clad;
    dev.data = m0 == clad ? k.sclad + kSlotValues * p : slot_data(0);
  } else if (const std::int32_t s0 = k.master[p]; s0 >= 1 && s0 <= k.slots) {
    m0 = k.coll[std::int64_t{s0 - 1} * np + p];
    dev.data = slot_data(s0 - 1);
  }
  PairParams pp;
  if (m0 >= 1 && m0 <= k.nf && k.active[m0 - 1] == 1) {
    tried[tried_count++] = m0 - 1;
    const int mpart = std::abs(k.part[m0 - 1]);
    if (!governing_contact(k, s.part, mpart, sigma, pp)) return;
    double q = 0.0;
    if (!k.gpu) {
      if (contact_point_force_cpu(k, pp, s, m0 - 1, mpart, e0, q) != 0) return;
    } else {
      dev.previous = k.mtri[p] == m0;
      dev.tension = pp.tension;
      dev.widening = pp.widening;
      set_mass_areas(m0 - 1);
      const float held[kSlotValues] = {dev.data[0], dev.data[1], dev.data[2], dev.data[3]};
      float* kept = k.sclad + kSlotValues * p;
      if (contact_point_force_gpu(k, pp, s, m0 - 1, mpart, e0, dev, q) != 0) {
        k.mtri[p] = m0;
        // A contact pulled apart within the tensile limit is held to m0.
        const bool hold = k.pene[p] < 0.0f && k.pene[p] > pp.tension;
        k.iclad[p] = hold ? m0 : 0;
        for (int v = 0; v < kSlotValues; ++v) kept[v] = hold ? held[v] : 0.0f;
        return;
      }
      k.iclad[p] = 0;
      std::fill_n(kept, kSlotValues, 0.0f);
    }
    for (int slot = 0; slot < all_slots; ++slot) k.dist[slot * np + p] = 0.0f;
  }

  // Search of the candidate slots, opposed faces first. On the device path
  // the projection of every slot comes from the search, and only positive
  // penetrations are accepted.
  dev.previous = false;
  dev.tension = 0.0;
  dev.widening = 0.0;
  k.master[p] = 0;
  bool accepted = false;
  for (int pass = 1; pass <= 2 && !accepted; ++pass) {
    for (int slot = 0; slot < k.slots; ++slot) {
      const std::int32_t mc = k.coll[slot * np + p];
      if (mc == 0) break;
      const std::int64_t m = mc - 1;
      if (was_tried(m)) continue;
      float& dist = k.dist[slot * np + p];
      if (pass == 1) dist -= static_cast<float>((k.tdisp[f] + k.tdisp[m]) * 1.1);
      const float* nm = k.norm + 4 * m;
      const double c = s.n[0] * nm[0] + s.n[1] * nm[1] + s.n[2] * nm[2];
      double reach = e0;
      if (c < -0.8) reach = e0 + std::sqrt(1.0 - std::min(1.0, c * c)) * s.size;
      if ((pass == 1) != (c <= -0.707)) continue;
      if (dist > reach) {
        k.dmin[2 * p + 1] = std::min(k.dmin[2 * p + 1], dist);
        // A candidate whose distance bound is below the travel bound may be
        // reached in the next step: when the point lies over it within the
        // travel bound, its stiffness bounds that step before the point
        // touches (without it, the point went from apart to deep inside in
        // one step at the step of the elements).
        if (dist <= k.travel && c < 0.0 && k.active[m] == 1 && k.face_ext[k.face[m] - 1] != 0 &&
            near_over_face(k, s.p, m) && governing_contact(k, s.part, std::abs(k.part[m]), sigma, pp)) {
          if (k.gpu) set_mass_areas(m);
          add_near_pair_face_steps(k, pp, s, m, k.gpu ? &dev : nullptr);
        }
        continue;
      }
      if (k.active[m] != 1) continue;
      const int bm = k.face[m];
      if (shell_f && k.element[2 * m + 1] == kShellType &&
          (dot3(s.n, k.face_norm + 3 * std::int64_t{s.b - 1}) < 0.0 ||
           nm[0] * k.face_norm[3 * (bm - 1)] + nm[1] * k.face_norm[3 * (bm - 1) + 1] +
                   nm[2] * k.face_norm[3 * (bm - 1) + 2] < 0.0))
        continue;
      if (k.face_ext[bm - 1] == 0) continue;
      const int mpart = std::abs(k.part[m]);
      if (!governing_contact(k, s.part, mpart, sigma, pp)) continue;
      const bool keep_merged = int_word(k, pp.c, kContactMergedFacesWord) != 0;
      if (!keep_merged && all_corners_merged(k, f)) continue;
      if (k.exclude[s.b - 1] == bm) continue;
      if (!keep_merged && all_corners_merged(k, m)) continue;
      tried[tried_count++] = m;
      if (rigid_part(s.part) && rigid_part(mpart) &&
          (dot3(s.n, k.face_norm + 3 * std::int64_t{s.b - 1}) < 0.0 ||
           nm[0] * k.face_norm[3 * (bm - 1)] + nm[1] * k.face_norm[3 * (bm - 1) + 1] +
                   nm[2] * k.face_norm[3 * (bm - 1) + 2] < 0.0))
        continue;
      if (e0 == 0.0) {
        const std::int32_t* cf = k.conn + 3 * f;
        for (int i = 0; i < 3; ++i) {
          const float* h = k.npene + 5 * std::int64_t{cf[i] - 1};
          if (h[2] * s.n[0] + h[3] * s.n[1] + h[4] * s.n[2] > 0.05) e0 = std::max(e0, static_cast<double>(h[1]));
        }
      }
      double q = 0.0;
      int got = 0;
      if (!k.gpu) {
        got = contact_point_force_cpu(k, pp, s, m, mpart, e0, q);
      } else {
        dev.data = slot_data(slot);
        set_mass_areas(m);
        got = contact_point_force_gpu(k, pp, s, m, mpart, e0, dev, q);
      }
      if (got != 0) {
        k.master[p] = k.gpu ? slot + 1 : got;
        if (k.gpu) k.mtri[p] = got;
        accepted = true;
        break;
      }
      dist = static_cast<float>(q);
    }
  }
  if (!accepted) {
    settle_normal_work(k, p, 0.0);
    k.pene[p] = 0.0f;
    k.offset[p] = 0.0f;
    for (int dd = 0; dd < 3; ++dd) k.fvec[3 * p + dd] = 0.0f;
  }
}

void screen_face(const Kernel& k, std::int64_t f) {
  Slave s;
  s.f = f;
  s.b = k.face[f];
  s.part = std::abs(k.part[f]);
  if (k.analysis == kFormingAnalysis && rigid_part(s.part)) return;
  s.npts = k.ptr[f + 1] - k.ptr[f];
  if (s.npts <= 0) return;
  const float* nf = k.norm + 4 * f;
  for (int d = 0; d < 3; ++d) s.n[d] = nf[d];
  s.area = 0.5 * k.face_area[s.b - 1];
  s.weight = k.wtri[2 * f];
  s.btype = face_type_of(k, s.b);
  face_nodes(s.b, s.nodes);
  const double factor = s.npts == 1 ? 0.5 : s.npts == 3 ? 0.25 : s.npts == 6 ? 0.17 : 0.1;
  s.size = (k.gpu ? k.slide[f] : std::max({k.h1[4 * f + 3], k.h2[4 * f + 3], k.h3[4 * f + 3]})) * factor;
  const bool shell_f = k.element[2 * f + 1] == kShellType;

  for (std::int64_t p = k.ptr[f] - 1; p < k.ptr[f + 1] - 1; ++p) {
    screen_point(k, s, p, shell_f);
    close_normal_work(k, p);
  }
}

Kernel make_kernel() {
  Kernel k;
  const ContactRunState& st = contact_run_state;
  k.nf = st.face_count;
  k.np = st.point_count;
  k.nn = model_counts.node_count;
  k.nb = model_counts.face_count;
  k.nc = model_counts.contact_count;
  k.ns = st.candidate_slots;
  k.npart = model_counts.part_count;
  k.analysis = run_settings.analysis_type;
  k.time = run_clock.time;
  k.dt = run_clock.dt;
  k.dt_prev = run_clock.dt_prev;
  k.min_step = run_settings.min_time_step;
  k.face = pool_i + ip_csup_face;
  k.conn = pool_i + ip_csup_conn;
  k.active = pool_i + ip_csup_active;
  k.part = pool_i + ip_csup_part;
  k.element = pool_i + ip_csup_element;
  k.ptr = pool_i + ip_csup_ptr_pene;
  k.edge = pool_i + ip_csup_edge;
  k.norm = pool_s + ip_csup_norm;
  k.h1 = pool_s + ip_csup_h1;
  k.h2 = pool_s + ip_csup_h2;
  k.h3 = pool_s + ip_csup_h3;
  k.parloc = pool_s + ip_csup_parloc;
  k.dens = pool_s + ip_csup_dens;
  k.crv = pool_s + ip_csup_crv;
  k.wtri = pool_s + ip_csup_wtri;
  k.tdisp = pool_s + ip_csup_tdisp;
  k.fdt = pool_s + ip_csup_dt;
  k.master = pool_i + ip_csup_master;
  k.pene = pool_s + ip_csup_pene;
  k.offset = pool_s + ip_csup_offset;
  k.fvec = pool_s + ip_csup_fvec;
  k.dmin = pool_s + ip_csup_dmin;
  k.dist = pool_s + ip_csup_gpu_dist;
  k.fnormal = pool_s + ip_csup_fnormal;
  k.xi = pool_r + ip_csup_xi;
  k.qw = pool_r + ip_csup_qw;
  const bool even = run_settings.step_counter % 2 == 0;
  k.xc = pool_r + (even ? ip_csup_xc : ip_csup_xc0);
  k.xc0 = pool_r + (even ? ip_csup_xc0 : ip_csup_xc);
  k.xf = pool_r + (even ? ip_csup_xf : ip_csup_xf0);
  k.xf0 = pool_r + (even ? ip_csup_xf0 : ip_csup_xf);
  k.p2e = pool_i + ip_csup_p2e;
  k.coll = pool_i + ip_csup_gpu_coll;
  k.exclude = pool_i + ip_csup_exclude;
  k.face_ext = pool_i + ip_face_ext;
  k.face1 = pool_i + ip_face_1;
  k.mscale = pool_s + ip_csup_mscale;
  k.face_area = pool_r + ip_face_area;
  k.face_norm = pool_r + ip_face_norm;
  k.npene = pool_s + ip_csup_npene;
  k.force = pool_s + ip_csup_force;
  k.pressure = pool_s + ip_csup_pressure;
  k.friction = pool_s + ip_csup_friction;
  k.wear = named_array_empty(POOL_S, named_slot::ip_cont_wear) ? nullptr : pool_s + ip_cont_wear;
  k.fricenrg = named_array_length(POOL_S, named_slot::ip_cont_fricenrg) >= k.nn ? pool_s + ip_cont_fricenrg : nullptr;
  k.ndisp = pool_s + ip_csup_ndisp;
  k.x = pool_r + ip_node_coord;
  k.x_ini = pool_r + ip_node_ini_coord;
  k.held = split_held_nodes();
  k.node_norm = pool_r + ip_node_norm;
  k.node_mass = pool_r + ip_node_mass;
  const bool merges = !named_array_empty(POOL_I, named_slot::ip_node_merge) &&
                      !named_array_empty(POOL_I, named_slot::ip_merge_n2f);
  k.merge = merges ? pool_i + ip_node_merge : nullptr;
  k.n2f = merges ? pool_i + ip_merge_n2f : nullptr;
  k.addmass = pool_s + ip_csup_addmass;
  k.pstiff = pool_s + ip_csup_pstiff;
  k.p2p = pool_i + ip_csup_p2p_cid;
  k.idat = pool_i + ip_csup_idat;
  k.rdat = pool_r + ip_csup_rdat;
  k.part_rdata = pool_r + ip_part_rdata;
  k.edge_sharp = pool_r + ip_edge_sharp;
  k.edge1 = pool_i + ip_edge_1;
  k.travel = k.rdat[kTravelWord - 1];
  k.slots = std::clamp(k.idat[kCandidatesWord - 1], 0, std::min(k.ns, kMaxCandidateSlots));
  return k;
}

// The device path's arrays on top of make_kernel: the slots examined are
// also bounded by the projection data the slot array holds.
void use_device_slots(Kernel& k) {
  k.gpu = true;
  const std::int64_t held = named_array_length(POOL_S, named_slot::ip_csup_gpu_gauss);
  const std::int64_t slots = k.np > 0 ? held / (kSlotValues * k.np) : 0;
  k.slots = static_cast<int>(std::clamp<std::int64_t>(k.slots, 0, slots));
  k.gauss = slots > 0 ? pool_s + ip_csup_gpu_gauss : nullptr;
  k.slide = pool_s + ip_csup_slide;
  k.mtri = pool_i + ip_csup_mtri;
  k.iclad = pool_i + ip_csup_iclad;
  k.sclad = pool_s + ip_csup_sclad;
}

// The logs of the chunks of the point loop, kept from step to step: a step
// allocates only while a model's logs grow.
std::vector<ChunkLog> chunk_logs;

// The point loop with its per-step frame, on the team when `team` holds.
// The screening of the chunks of faces runs on the team; their logs are
// played back in chunk order on one thread.
void run_contact_kernel(Kernel& k, bool team) {
  std::atomic<bool> logs_out_of_memory{false};
  const std::int64_t chunks = (k.nf + kFaceChunk - 1) / kFaceChunk;
  if (static_cast<std::int64_t>(chunk_logs.size()) < chunks) chunk_logs.resize(static_cast<std::size_t>(chunks));
  for (int c = 1; c <= k.nc; ++c) {
    real_word(k, c, kContactStepWord) = static_cast<double>(1e20f);
    for (int w : {13, 14, 15, 16, 19, 30, 31, 32}) real_word(k, c, w) = 0.0;
    int_word(k, c, 12) = 0;
    if (k.gpu) real_word(k, c, kAreaWord) = 0.0;
  }
  if (k.gpu && k.time == 0.0) {
    // The masters of the initial contacts are faces: they become the slots
    // that hold these faces in the device's lists.
    for (std::int64_t p = 0; p < k.np; ++p) {
      const std::int32_t face = k.master[p];
      if (face == 0) continue;
      k.master[p] = 0;
      for (int slot = 0; slot < k.slots && k.master[p] == 0; ++slot)
        if (k.coll[slot * k.np + p] == face) k.master[p] = slot + 1;
    }
  }
  const std::int32_t* contact_nodes = pool_i + ip_csup_node;
  const std::int64_t node_count = contact_run_state.node_count;
  const bool clear_all = k.time == 0.0 || !contact_faces_linear();
  QUENTAR_STAGE_REGION(team)
  {
    // Nodal penetration history and the nodal sums of the step: only the
    // nodes of contact faces ever hold values.
    QUENTAR_FOR_NOWAIT
    for (std::int64_t i = 0; i < node_count; ++i) {
      const std::int64_t n = contact_nodes[i];
      if (n < 1 || n > k.nn) continue;
      float* h = k.npene + 5 * (n - 1);
      h[1] = h[0];
      h[0] = 0.0f;
      if (clear_all) continue;
      k.pressure[n - 1] = 0.0f;
      k.friction[n - 1] = 0.0f;
      std::fill_n(k.addmass + (n - 1) * k.nc, k.nc, 0.0f);
    }
    if (clear_all) {
      QUENTAR_FOR_NOWAIT
      for (std::int64_t n = 0; n < k.nn; ++n) {
        k.pressure[n] = 0.0f;
        k.friction[n] = 0.0f;
        std::fill_n(k.addmass + n * k.nc, k.nc, 0.0f);
      }
    }
    QUENTAR_FOR_NOWAIT
    for (std::int64_t f = 0; f < k.nf; ++f) {
      // Kept contact scaling decays; so do kept offsets while some point of
      // the face is within reach of a candidate (a distance bound that is
      // not positive).
      if (f == 0 || k.face[f] != k.face[f - 1]) {
        float* ms = k.mscale + 2 * std::int64_t{k.face[f] - 1};
        ms[0] = static_cast<float>(ms[0] * 0.99);
      }
      std::fill_n(k.fdt + kFaceStepValues * f, kFaceStepValues, 0.0f);
      for (std::int64_t p = k.ptr[f] - 1; p < k.ptr[f + 1] - 1; ++p) k.dmin[2 * p + 1] = kFar;
      if (k.active[f] != 1) continue;
      bool near = false;
      for (std::int64_t p = k.ptr[f] - 1; p < k.ptr[f + 1] - 1 && !near; ++p) near = k.dmin[2 * p] <= 0.0f;
      if (!near) continue;
      for (std::int64_t p = k.ptr[f] - 1; p < k.ptr[f + 1] - 1; ++p)
        k.offset[p] = static_cast<float>(k.offset[p] * 0.999);
    }
    // Largest travel of the nodes of each active face, and of all: the
    // largest of each chunk, then of the chunks in order.
    QUENTAR_FOR
    for (std::int64_t chunk = 0; chunk < chunks; ++chunk) {
      double largest = 0.0;
      const std::int64_t last = std::min(k.nf, (chunk + 1) * kFaceChunk);
      for (std::int64_t f = chunk * kFaceChunk; f < last; ++f) {
        if (k.active[f] != 1) continue;
        const std::int32_t* c = k.conn + 3 * f;
        float t = k.ndisp[4 * std::int64_t{c[0] - 1} + 3];
        t = std::max(t, k.ndisp[4 * std::int64_t{c[1] - 1} + 3]);
        t = std::max(t, k.ndisp[4 * std::int64_t{c[2] - 1} + 3]);
        k.tdisp[f] = t;
        largest = std::max(largest, static_cast<double>(t));
      }
      chunk_logs[static_cast<std::size_t>(chunk)].largest_travel = largest;
    }
    QUENTAR_SINGLE
    {
      double largest = 0.0;
      for (std::int64_t c = 0; c < chunks; ++c)
        largest = std::max(largest, chunk_logs[static_cast<std::size_t>(c)].largest_travel);
      k.largest_tdisp = largest;
    }

    team_dealt_chunks(static_cast<int>(chunks), [&](int chunk) {
      Kernel own = k;
      own.direct = !team;
      own.log = &chunk_logs[static_cast<std::size_t>(chunk)];
      own.log->words.clear();
      own.log->steps.clear();
      own.log->forces.clear();
      own.log->shares.clear();
      const std::int64_t last = std::min(k.nf, (chunk + 1) * kFaceChunk);
      // A log that cannot grow must not end the program inside the team.
      try {
        for (std::int64_t f = chunk * kFaceChunk; f < last; ++f)
          if (k.active[f] == 1 && k.face_ext[k.face[f] - 1] != 0) screen_face(own, f);
      } catch (const std::bad_alloc&) {
        logs_out_of_memory.store(true, std::memory_order_relaxed);
      }
    });
    QUENTAR_SINGLE
    if (!logs_out_of_memory.load(std::memory_order_relaxed))
      for (std::int64_t c = 0; c < chunks; ++c) apply_chunk_log(k, chunk_logs[static_cast<std::size_t>(c)]);
    QUENTAR_FOR_NOWAIT
    for (std::int64_t p = 0; p < k.np; ++p) k.dmin[2 * p] = std::min(k.dmin[2 * p], k.dmin[2 * p + 1]);
  }

  if (logs_out_of_memory.load(std::memory_order_relaxed)) {
    std::fputs(" Error, out of memory\n", stdout);
    exit_program(1);
  }

  if (k.min_step > 0.0) {
    for (int c = 1; c <= k.nc; ++c) real_word(k, c, 4) = 0.0;
    for (int b = 1; b <= k.nb; ++b) {
      const float* ms = k.mscale + 2 * std::int64_t{b - 1};
      if (!(ms[0] > 0.0f)) continue;
      const int c = std::clamp(static_cast<int>(std::lround(ms[1])), 1, std::max(1, k.nc));
      integration_state.contact_mass_flag = 1;
      std::int32_t nodes[16];
      face_nodes(b, nodes);
      for (int i = 0; i < 16 && nodes[i] != 0; ++i) {
        float& a = k.addmass[(c - 1) + std::int64_t{nodes[i] - 1} * k.nc];
        a = std::max(a, static_cast<float>(k.node_mass[nodes[i] - 1] * ms[0]));
      }
    }
  }
  if (!k.gpu)
    for (int c = 1; c <= k.nc; ++c) real_word(k, c, kContactStepWord) = 1e20;
  for (std::int64_t f = 0; f < k.nf; ++f) {
    const float* fs = k.fdt + kFaceStepValues * f;
    if (fs[0] == 0.0f) continue;
    const int c = static_cast<int>(std::lround(fs[1]));
    if (c < 1 || c > k.nc) continue;
    const double e = face_mass_factor_of(k, f);
    const double t = k.analysis == kMassPerAreaAnalysis ? std::sqrt(e / fs[0]) : contact_face_step(k, f, e, fs);
    real_word(k, c, kContactStepWord) = std::min(real_word(k, c, kContactStepWord), t);
  }
  for (int c = 1; c <= k.nc; ++c) {
    real_word(k, c, 17) += real_word(k, c, 31);
    real_word(k, c, 18) += real_word(k, c, 32);
    if (k.gpu && int_word(k, c, kFullAreaWord) == 0) real_word(k, c, kAreaWord) *= 0.5;
  }
}

// The kernel with the candidates of the host search.
void contact_forces_cpu(Kernel& k, bool team) { run_contact_kernel(k, team); }

// The kernel with the candidates, distances and projections of the device
// search, which must have reached host memory.
void contact_forces_gpu(Kernel& k, bool team) {
  use_device_slots(k);
  run_contact_kernel(k, team);
}

}  // namespace
}  // namespace contact_force_detail

void contact_normal_work_ahead(double& elastic, double& damping) {
  using contact_force_detail::kPointForceValues;
  elastic = 0.0;
  damping = 0.0;
  if (named_array_empty(POOL_S, named_slot::ip_csup_fnormal)) return;
  const std::int64_t points = named_array_length(POOL_S, named_slot::ip_csup_fnormal) / kPointForceValues;
  const int nc = model_counts.contact_count;
  const float* values = pool_s + ip_csup_fnormal;
  for (std::int64_t p = 0; p < points; ++p) {
    const float* fs = values + kPointForceValues * p;
    const int c = static_cast<int>(fs[3]);
    if (c < 1 || c > nc) continue;
    elastic += 0.5 * static_cast<double>(fs[0]) * fs[2];
    damping += 0.5 * static_cast<double>(fs[1]) * fs[2];
  }
}

double face_mass_factor(int f) {
  using contact_force_detail::element_mass_factor;
  const std::int32_t* element = pool_i + ip_csup_element + 2 * std::int64_t{f - 1};
  return element_mass_factor(element[0], element[1]);
}

void update_edge_sharpness() {
  const int ne = model_counts.edge_count;
  if (ne <= 0 || named_array_empty(POOL_R, named_slot::ip_edge_sharp)) return;
  edge_angles(pool_i + ip_edge_fptr, pool_i + ip_edge_face, pool_i + ip_face_ext, pool_r + ip_face_norm,
              pool_r + ip_edge_sharp, ne);
}

void surface_contact_forces() {
  using contact_force_detail::contact_forces_cpu;
  using contact_force_detail::contact_forces_gpu;
  using contact_force_detail::int_word;
  using contact_force_detail::Kernel;
  using contact_force_detail::make_kernel;
  const ContactRunState& st = contact_run_state;
  if (st.face_count == 0) return;
  if (geometry_run_state.surface_rebuild_state != 0) update_edge_sharpness();
  // On the GPU path the contact faces of every point come from the device
  // search: its downloads must be in host memory first.
  const bool device = st.contact_on_gpu > 0 && run_settings.gpu_contact >= 1 && gpu_contact_exists();
  if (device) {
    gpu_contact_wait();
    // The areas of the active faces come with the device's normals.
    const float* norm = pool_s + ip_csup_norm;
    float* area = pool_s + ip_csup_area;
    for (std::int64_t j = 0; j < st.face_count; ++j)
      if (pool_i[ip_csup_active + j] == 1) area[j] = norm[4 * j + 3];
  }
  Kernel k = make_kernel();
  timer_start(kContactKernelTimer);
  // Friction and wear curves are looked up on the calling thread alone:
  // the curve caches and the variable table are shared.
  bool curves = false;
  for (int c = 1; c <= k.nc && !curves; ++c)
    curves = int_word(k, c, 2) != 0 || int_word(k, c, 3) != 0 || int_word(k, c, 14) != 0;
  const ContactVariableScope variables(curves, expression_variables);
  k.variables = &variables;
  const bool team = !curves && k.np >= kContactParallelPoints && team_threads() > 1;
  if (device) {
    contact_forces_gpu(k, team);
  } else {
    contact_forces_cpu(k, team);
  }
  k.variables = nullptr;
  release_held_groups_under_contact_force();
  timer_stop(kContactKernelTimer);
}
