// Pool reservation estimates: the sizes of the arrays of each set-up batch,
// term by term, computed in 64 bits.
#include "core/database/reservations.h"

#include <algorithm>

#include "core/database/pool_growth.h"
#include "core/database/pools.h"

namespace {

// Indexes both element_type_counts and the rows of kElementSizes, so all three must keep the same
// order.
enum { TETL, HEXL, TETQ, HEXQ, TETC, HEXC, PRIL, PRIQ, PRIC };

// Per element of each type: integration points, reals, singles, integers.
struct ElementSizes {
  std::int64_t points, reals, singles, integers;
};
// For example, row HEXQ: each element takes 27 integration points, 2209 reals, 220 singles and 57
// integers.
constexpr ElementSizes kElementSizes[kReservationElementTypes] = {
    {1, 100, 12, 23},  {8, 670, 76, 38},   {4, 364, 36, 39},  {27, 2209, 220, 57}, {10, 786, 94, 39},
    {64, 5206, 516, 94}, {6, 495, 52, 31}, {9, 802, 77, 43}, {28, 2455, 228, 65},
};

// Widens the 32-bit count on return, so sums and products built on it are computed in 64 bits.
std::int64_t count_of(const ReservationCounts& c, int type) { return c.element_type_counts[type]; }
std::int64_t tets(const ReservationCounts& c) { return count_of(c, TETL) + count_of(c, TETQ) + count_of(c, TETC); }
std::int64_t hexes(const ReservationCounts& c) { return count_of(c, HEXL) + count_of(c, HEXQ) + count_of(c, HEXC); }
std::int64_t prisms(const ReservationCounts& c) { return count_of(c, PRIL) + count_of(c, PRIQ) + count_of(c, PRIC); }

// Single-precision 1.2 x value, cut toward zero.
std::int64_t margin(std::int64_t value) {
  // 7 becomes 8.4 and is cut to 8. Above 2^24 the conversion to float also rounds the value, so
  // the result is approximate for large models.
  const float product = 1.2f * static_cast<float>(value);
  return static_cast<std::int64_t>(product);
}

void reserve_pool(std::int64_t amount, int pool, const char* letter) {
  if (amount <= 0) return;
  // The request is a total position count, not an increment: with 500 positions used and an amount
  // of 100 it asks for 600.
  db_alloc(pool_state.pool_used[pool] + amount, letter);
}

void reserve(const ReservationEstimate& e) {
  reserve_pool(e.r, POOL_R, "r");
  reserve_pool(e.s, POOL_S, "s");
  reserve_pool(e.i, POOL_I, "i");
}

}  // namespace

ReservationEstimate estimate_nodes(int mode, const ReservationCounts& c) {
  ReservationEstimate e;
  // Held in 64 bits because the factors below overflow 32 bits: 38 x 60 million nodes is already
  // 2.28 billion.
  const std::int64_t n = c.node_count;
  const std::int64_t f = c.face_count;
  if (mode == 1) {
    const std::int64_t s = c.shell_count;
    e.r = 3 * n;
    // Connectivity is counted twice at 4, 8, 6 and 4 nodes per tet, hex, prism and shell. One hex
    // with 8 nodes, node ID range 8 and element ID range 1 gives 1 + 24 + 16 + 5 + 16 = 62.
    e.i = 1 + 3 * n + 2 * std::int64_t{c.node_id_range} + 5 * std::int64_t{c.element_id_range} +
          2 * (4 * tets(c) + 8 * hexes(c) + 6 * prisms(c) + 4 * s);
  } else if (mode == 2) {
    const std::int64_t total = c.total_element_count;
    // Only the larger of the two last terms counts: 100 nodes and 700 faces give 3800 + 700 =
    // 4500.
    e.r = 38 * n + std::max(6 * n, f);
    e.s = n + f;
    e.i = 14 + 55 * n + f + 2 * total +
          std::max({3 * total, 3 * std::int64_t{c.sph_particle_count}, 3 * f, 6 * n});
  }
  return e;
}

ReservationEstimate estimate_elements(int mode, const ReservationCounts& c) {
  ReservationEstimate e;
  const std::int64_t s = c.shell_count;
  if (mode == 1) {
    const std::int64_t h = c.field_count;
    std::int64_t largest = 0;
    for (int t = 0; t < kReservationElementTypes; ++t) {
      const std::int64_t count = count_of(c, t);
      const ElementSizes& size = kElementSizes[t];
      // The integration-point part scales with the field count: a HEXL element with 2 fields takes
      // 8 x 2 + 670 = 686 reals.
      e.r += (size.points * h + size.reals) * count;
      e.s += size.singles * count;
      e.i += size.integers * count;
      largest = std::max(largest, count);
    }
    e.r += 2 * s;
    // The term of 10 per element is taken once, for the most numerous type, not per type. 1000
    // HEXL and 400 shells give 38000 + 4400 + 10000 = 52400.
    e.i += 11 * s + 10 * largest;
  } else if (mode == 2) {
    std::int64_t v = 0;
    for (const std::int32_t length : c.history_lengths) v += length;
    // b counts element faces and a, below, element edges, with a shell as one face and four edges.
    // Those shared by neighbours are counted once for each element.
    const std::int64_t b = 4 * tets(c) + 6 * hexes(c) + 5 * prisms(c) + s;
    const std::int64_t a = 6 * tets(c) + 12 * hexes(c) + 9 * prisms(c) + 4 * s;
    // One hex without history has b = 6 and a = 12: 60 + 48 = 108, which the margin raises to 129.
    e.r = margin(v + 10 * b + 4 * a);
    e.s = margin(6 * b);
    e.i = margin(18 * a + 40 * b + 3);
  }
  return e;
}

// The meaning of a follows the mode; b enters only in mode 3. Mode 4 needs integers only.
ReservationEstimate estimate_split(int mode, std::int64_t a, std::int64_t b, const ReservationCounts& c) {
  ReservationEstimate e;
  const std::int64_t n = c.node_count;
  const std::int64_t q = c.split_record_count;
  switch (mode) {
    case 1:
      e.r = 5 * a + 15 * q;
      e.i = 1 + 11 * q + 12 * n + 13 * a;
      break;
    case 2:
      e.r = 2 * n;
      e.s = 10 * std::int64_t{c.total_element_count};
      e.i = 3 * n + c.face_count + 2 * std::int64_t{c.total_element_count} + 12 * a;
      break;
    case 3:
      e.r = 15 * a;
      e.i = 11 * a + 12 * b;
      break;
    case 4:
      e.i = std::int64_t{c.edge_count} + a + 1;
      break;
    default:
      break;
  }
  return e;
}

ReservationEstimate estimate_tied_nodes(std::int64_t a, std::int64_t b, const ReservationCounts& c) {
  ReservationEstimate e;
  e.r = a + 3 * b;
  // The constant applies even when all counts are zero, so the integer pool is always asked for at
  // least 40000 more positions when the inputs are not negative.
  e.i = a + b + 2 * std::int64_t{c.node_count} + 40000;
  return e;
}

ReservationEstimate estimate_contact(int mode, std::int64_t a, std::int64_t b, const ReservationCounts& c) {
  ReservationEstimate e;
  const std::int64_t n = c.node_count;
  const std::int64_t f = c.face_count;
  const std::int64_t k = c.contact_count;
  const std::int64_t cf = c.contact_face_count;
  const std::int64_t cp = c.contact_point_count;
  switch (mode) {
    case 1: {
      const std::int64_t parts = c.part_count;
      e.r = 100 * a + 96 * f;
      // The larger of the two contact counts is used, plus 2, so a model without contacts still
      // takes 6 singles per node.
      e.s = 3 * n * (std::max<std::int64_t>(c.legacy_contact_count, k) + 2) + parts;
      e.i = n + parts * parts;
      break;
    }
    case 2:
      e.s = (k + 12) * n + 39 * cf + 4 * f + 2 * b;
      // With gpu_contact_flag 0 a contact face costs 57 integers instead of 17.
      e.i = a + f + 17 * cf + 1 + (c.gpu_contact_flag == 0 ? 40 * cf : 0);
      break;
    case 3: {
      const std::int64_t collisions = cp * c.gpu_collisions_per_point;
      e.r = 10 * a;
      e.s = 7 * a + 2 * collisions;
      e.i = cp + n + collisions + a;
      break;
    }
    default:
      break;
  }
  return e;
}

ReservationEstimate estimate_particles(std::int64_t w, std::int64_t a, std::int64_t g, std::int64_t h,
                                       const ReservationCounts& c) {
  ReservationEstimate e;
  const std::int64_t d = c.particle_count;
  const std::int64_t domains = c.particle_domain_count;
  e.s = 69 * d + 6 * std::int64_t{c.node_count} + 7 * a;
  // The GPU flag shifts demand between pools: set, it adds singles per domain; clear, it adds the
  // contact-list integers further down.
  if (c.gpu_particle_flag != 0) e.s += 100 * domains;
  if (c.particle_domains_active == 1) {
    if (g > 0) e.s += 33 * g;
    if (h > 0) e.s += 4 * h;
  }
  // Each domain takes room for every face plus 100 more: 2 domains and 1000 faces add 2200.
  e.i = w + 49 * a + 35 * d + (std::int64_t{c.face_count} + 100) * domains + 2;
  // d is 64-bit and multiplied first, so the whole product stays in 64 bits.
  if (c.gpu_particle_flag == 0) e.i += 7 * d * c.particle_contact_list_length;
  return e;
}

void db_reserve_nodes(int mode, const ReservationCounts& counts) { reserve(estimate_nodes(mode, counts)); }

void db_reserve_elements(int mode, const ReservationCounts& counts) { reserve(estimate_elements(mode, counts)); }

void db_reserve_split(int mode, std::int64_t a, std::int64_t b, const ReservationCounts& counts) {
  reserve(estimate_split(mode, a, b, counts));
}

void db_reserve_tied_nodes(std::int64_t a, std::int64_t b, const ReservationCounts& counts) {
  reserve(estimate_tied_nodes(a, b, counts));
}

void db_reserve_contact(int mode, std::int64_t a, std::int64_t b, const ReservationCounts& counts) {
  reserve(estimate_contact(mode, a, b, counts));
}

void db_reserve_particles(std::int64_t w, std::int64_t a, std::int64_t g, std::int64_t h,
                          const ReservationCounts& counts) {
  reserve(estimate_particles(w, a, g, h, counts));
}

// Takes the caller's own amounts instead of an estimate, and is the one routine here that also
// grows the character pool.
void db_reserve(std::int64_t r, std::int64_t s, std::int64_t i, std::int64_t c) {
  reserve_pool(r, POOL_R, "r");
  reserve_pool(s, POOL_S, "s");
  reserve_pool(i, POOL_I, "i");
  reserve_pool(c, POOL_C, "c");
}
