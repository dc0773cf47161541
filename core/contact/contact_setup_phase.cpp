/*
 * Sizes and fills the arrays of the "*CONTACT" family by counting first and storing second. The
 * first pass over the definitions yields the contact face count, from which the per-face arrays
 * are reserved and extended before the second pass runs. The contact points then go through the
 * same cycle, with the per-face levels gathered by the definitions handed on to both of their
 * passes. Counts travel through contact_run_state, while the GPU switch in run_settings decides
 * which search arrays exist and must be settled before they are allocated. Initial contact is set
 * up last, or alone when there are no definitions.
 */
#include "core/contact/contact_setup_phase.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/contact/contact_definitions.h"
#include "core/contact/contact_points.h"
#include "core/contact/contact_state.h"
#include "core/contact/initial_contact.h"
#include "core/database/allocation.h"
#include "core/database/reservations.h"
#include "core/mesh/model_counts.h"
#include "core/records/phase_states.h"
#include "core/records/run_settings.h"
#include "core/records/model_reservations.h"

namespace {

// The letter picks the pool: "i" for integers, "r" for doubles, "s" for singles.
void extend(const char* name, std::int64_t n, const char* letter) { db_extend_long(name, 0, n, letter); }

// Arrays sized by the contact faces (FC), in their pool order.
void allocate_face_arrays(std::int64_t fc, std::int64_t c, std::int64_t n, std::int64_t f) {
  extend("ip_csup_conn", 3 * fc, "i");
  // Holds the cell heads of the search grid, which has at most 20 cells per face plus one closing
  // head. With fc = 1000 and c = 2 there is room for 20002 heads where 20001 can be needed.
  extend("ip_csup_ptr", c + 20 * fc, "i");
  for (const char* name : {"ip_csup_face", "ip_csup_mark", "ip_csup_active", "ip_csup_part", "ip_csup_idgeo",
                           "ip_csup_gpu_part"})
    extend(name, fc, "i");
  extend("ip_csup_ischeme", 2 * fc, "i");
  extend("ip_csup_exclude", f, "i");
  // One entry more than faces, so that the points of the last face also end at ptr(f + 1) - 1.
  extend("ip_csup_ptr_pene", fc + 1, "i");
  extend("ip_csup_element", 2 * fc, "i");
  extend("ip_csup_edge", 3 * fc, "i");
  extend("ip_csup_parloc", 6 * fc, "s");
  for (const char* name : {"ip_csup_norm", "ip_csup_h1", "ip_csup_h2", "ip_csup_h3"}) extend(name, 4 * fc, "s");
  for (const char* name : {"ip_csup_area", "ip_csup_dens", "ip_csup_crv", "ip_csup_gpu_pene", "ip_csup_tdisp"})
    extend(name, fc, "s");
  extend("ip_csup_npene", 5 * n, "s");
  extend("ip_csup_force", 3 * n, "s");
  extend("ip_csup_bound", 6 * fc, "s");
  extend("ip_csup_mscale", 2 * f, "s");
  extend("ip_csup_addmass", c * n, "s");
  extend("ip_csup_pressure", c * n, "s");
  extend("ip_csup_friction", c * n, "s");
  for (const char* name : {"ip_csup_gpu_crv", "ip_csup_wtri"}) extend(name, 2 * fc, "s");
  extend("ip_csup_dt", 3 * fc, "s");
  extend("ip_csup_fcrv", 2 * f, "s");
  extend("ip_csup_ndisp", 4 * n, "s");
  // Room for the 40 entries per face at which contact_face_grid stops shrinking its cell counts.
  if (run_settings.gpu_contact == 0) extend("ip_csup_list", 40 * fc, "i");
}

// Arrays sized by the contact points (Q) and the candidate slots (K).
void allocate_point_arrays(std::int64_t q, std::int64_t k, std::int64_t fc, std::int64_t n) {
  const bool gpu = run_settings.gpu_contact == 1;
  extend("ip_csup_master", q, "i");
  extend("ip_csup_mtri", q, "i");
  extend("ip_csup_gpu_coll", q * k, "i");
  extend("ip_csup_gpu_nactive", n, "i");
  extend("ip_csup_gpu_ncoll", fc, "i");
  for (const char* name : {"ip_csup_xc", "ip_csup_xc0", "ip_csup_xi"}) extend(name, 3 * q, "r");
  extend("ip_csup_qw", q, "r");
  extend("ip_csup_pene", q, "s");
  extend("ip_csup_offset", q, "s");
  extend("ip_csup_dmin", 2 * q, "s");
  extend("ip_csup_fvec", 3 * q, "s");
  extend("ip_csup_fnormal", 6 * q, "s");
  extend("ip_csup_p2e", 2 * q, "i");
  extend("ip_csup_iclad", q, "i");
  extend("ip_csup_sclad", 4 * q, "s");
  if (gpu) extend("ip_csup_gpu_gauss", 24 * q, "s");
  // On the CPU this is one run of q values per candidate slot, the layout contact_setup_cpu relies
  // on when it clears the slots used by the last search.
  extend("ip_csup_gpu_dist", gpu ? 4 * q : q * k, "s");
  extend("ip_csup_slide", fc, "s");
}

}  // namespace

void setup_contact_family() {
  const std::int64_t c = model_counts.contact_count;
  if (c < 1) {
    setup_initial_contact();  // records without a definition are an error
    return;
  }
  const std::int64_t n = model_counts.node_count, p = model_counts.part_count, f = model_counts.face_count;
  ContactRunState& st = contact_run_state;
  extend("ip_csup_p2p_cid", p * p, "i");
  extend("ip_csup_node", n, "i");
  extend("ip_csup_rdat", 100 * c, "r");
  extend("ip_csup_xf", 48 * f, "r");
  extend("ip_csup_xf0", 48 * f, "r");
  extend("ip_csup_pstiff", p, "s");
  // Larger settings count as 1, since the tests below compare with exactly 0 or 1.
  run_settings.gpu_contact = std::min(run_settings.gpu_contact, 1);

  // Largest accuracy level and edge-point flag per boundary face.
  std::vector<std::int32_t> face_level(2 * static_cast<std::size_t>(std::max<std::int64_t>(f, 1)), 0);
  setup_contact_definitions(face_level.data(), 1);
  if (st.contact_wear_on != 0) contact_phase_state.wear = 1;
  const std::int64_t fc = st.face_count;
  // Must come before allocate_face_arrays, which looks at this switch to decide on ip_csup_list.
  if (run_settings.gpu_contact == 1 && fc == 0) run_settings.gpu_contact = 0;
  ReservationCounts counts = reservation_counts();
  counts.contact_face_count = st.face_count;
  db_reserve_contact(2, c + 20 * fc, c * n, counts);
  allocate_face_arrays(fc, c, n, f);
  if (contact_phase_state.wear != 0) {
    extend("ip_cont_wear", n, "s");
    extend("ip_node_wear", n, "s");
  }
  setup_contact_definitions(face_level.data(), 2);

  if (fc >= 1) {
    const std::int64_t q = setup_contact_faces(face_level.data(), 1);
    // The reservation field has 32 bits, so a larger count is capped there while q itself stays
    // exact for the array sizes.
    counts.contact_point_count = static_cast<std::int32_t>(std::min<std::int64_t>(q, INT32_MAX));
    db_reserve_contact(3, q, 0, counts);
    allocate_point_arrays(q, st.candidate_slots, fc, n);
    setup_contact_faces(face_level.data(), 2);
  }
  setup_initial_contact();
  st.contact_on_gpu = run_settings.gpu_contact;
}
