// Run-wide state of the "*CONTACT" family: the counts of the contact set-up
// and the switches of the per-step stages. Plain data, kept in the restart
// dump beside the pools.
#pragma once

#include <cstdint>

// Words of a contact record: 100 integers in ip_csup_idat and 100 doubles in
// ip_csup_rdat per definition (ip_csup_: the arrays of the surface contact,
// the "*CONTACT" family).
inline constexpr int kContactRecordInts = 100;
inline constexpr int kContactRecordReals = 100;

struct ContactRunState {
  std::int32_t face_count = 0;        // contact faces (triangles)
  std::int32_t face_total = 0;        // contact faces on surface faces (ip_face_ext 1)
  std::int32_t node_count = 0;        // contact nodes (corners of contact faces)
  std::int32_t candidate_slots = 0;   // candidate slots per contact point of the CPU search
  std::int64_t point_count = 0;       // contact points
  std::int32_t contact_search_request = 0;  // 1: the surfaces may have changed, search this step
  std::int32_t geometry_check_counter = 0;  // 0..100; gated faces are tested when it is 0
  std::int32_t contact_on_gpu = 0;          // contact runs on the GPU
  std::int32_t contact_wear_on = 0;         // some definition names a wear function
  double contact_search_budget = 0.0;       // distance left before the next search
  double contact_last_search_budget = 0.0;  // budget of the last search step
  // Analytic contact bodies (records of ip_efc_idata / ip_efc_rdata), counted
  // by the component set-up.
  std::int32_t analytic_body_count = 0;
};
extern ContactRunState contact_run_state;

void reset_contact_run_state();
