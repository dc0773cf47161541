// Pool reservation estimates: model set-up allocates its arrays in batches
// (node arrays, per-type element arrays, contact arrays, ...). Right before a
// batch it calls one of these routines, which estimates from the model's
// counts how many positions of each pool the batch will take and grows the
// pools once to the positions in use plus that estimate, so that the batch
// costs at most one growth per pool. They never register or size an array.
//
// The counts belong to later stages of set-up; the caller passes those that
// are final for the batch (a count still 0 contributes nothing).
#pragma once

#include <cstdint>

// Element types in the order of the element counts.
inline constexpr int kReservationElementTypes = 9;  // tetl hexl tetq hexq tetc hexc pril priq pric

struct ReservationCounts {
  std::int32_t node_count = 0;
  std::int32_t element_type_counts[kReservationElementTypes] = {};
  std::int32_t shell_count = 0;
  std::int32_t total_element_count = 0;  // the nine type counts plus the shells
  std::int32_t node_id_range = 0;
  std::int32_t element_id_range = 0;
  std::int32_t face_count = 0;
  std::int32_t edge_count = 0;
  std::int32_t part_count = 0;
  std::int32_t legacy_contact_count = 0;
  std::int32_t contact_count = 0;
  std::int32_t contact_face_count = 0;
  std::int32_t contact_point_count = 0;
  std::int32_t gpu_collisions_per_point = 0;
  std::int32_t gpu_contact_flag = 0;
  std::int32_t gpu_particle_flag = 0;
  std::int32_t sph_particle_count = 0;
  std::int32_t split_record_count = 0;
  std::int32_t particle_count = 0;
  std::int32_t particle_domain_count = 0;
  std::int32_t particle_contact_list_length = 0;
  std::int32_t particle_domains_active = 0;
  std::int32_t field_count = 0;
  std::int32_t history_lengths[kReservationElementTypes] = {};
};

// Positions of the double, single and integer pools a batch will take.
struct ReservationEstimate {
  std::int64_t r = 0;
  std::int64_t s = 0;
  std::int64_t i = 0;
};

// The estimates; a mode outside a routine's range gives zeros.
ReservationEstimate estimate_nodes(int mode, const ReservationCounts& counts);
ReservationEstimate estimate_elements(int mode, const ReservationCounts& counts);
ReservationEstimate estimate_split(int mode, std::int64_t a, std::int64_t b, const ReservationCounts& counts);
ReservationEstimate estimate_tied_nodes(std::int64_t a, std::int64_t b, const ReservationCounts& counts);
ReservationEstimate estimate_contact(int mode, std::int64_t a, std::int64_t b, const ReservationCounts& counts);
ReservationEstimate estimate_particles(std::int64_t w, std::int64_t a, std::int64_t g, std::int64_t h,
                                       const ReservationCounts& counts);

// Each routine grows, in the order r, s, i, every pool whose estimate is
// positive to at least its used positions plus the estimate.
// Mode 1: node user-ID maps and connectivity; 2: the main node arrays.
void db_reserve_nodes(int mode, const ReservationCounts& counts);
// Mode 1: the per-type element arrays; 2: histories, energies, flags.
void db_reserve_elements(int mode, const ReservationCounts& counts);
// Node splitting in four stages; a: new nodes of the stage, b: a second
// stage count.
void db_reserve_split(int mode, std::int64_t a, std::int64_t b, const ReservationCounts& counts);
// Tied-node connections: a and b entries of the two connection arrays.
void db_reserve_tied_nodes(std::int64_t a, std::int64_t b, const ReservationCounts& counts);
// Contact arrays in three stages (mode 1: a = contact definitions; mode 2:
// a = K + 20 Cf, b = K x N; mode 3: a = contact points).
void db_reserve_contact(int mode, std::int64_t a, std::int64_t b, const ReservationCounts& counts);
// Particle domains: w node-list length, a face-list length, g particles with
// a continuum state, h soil particles.
void db_reserve_particles(std::int64_t w, std::int64_t a, std::int64_t g, std::int64_t h,
                          const ReservationCounts& counts);
// Generic form: each positive amount in its pool, in the order r, s, i, c.
void db_reserve(std::int64_t r, std::int64_t s, std::int64_t i, std::int64_t c);
