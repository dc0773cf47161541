/*
 * Builds the springs that hold tied nodes and writes them into the spring arrays as compressed
 * lists: two pointer arrays mark where each spring's slave and master entries start, and parallel
 * arrays hold the nodes and their weight pairs. Springs are appended in ascending order, because
 * each one starts where the pointers of the previous one end. Spring k is numbered after the user
 * springs in spring_state, and room for it must exist before it is written. A last pass over the
 * finished lists derives mass, length and failure force from the nodal masses and coordinates.
 */
#include "core/connectors/merge_springs.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/connectors/springs.h"
#include "core/database/allocation.h"
#include "core/database/exit.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/mesh/element_types.h"
#include "core/mesh/model_counts.h"
#include "core/rigid/rigid_bodies.h"
#include "core/records/setup_records.h"

namespace {

// Codes 2 to 8 hold single-precision roundings.
constexpr double kNodeTypeFactor[14] = {
    0.0,    1.0,    double{0.1f}, double{3.498f}, double{0.1f}, double{0.15f}, double{16.0f},
    double{0.3556f}, double{2.3542f}, 7.0625, 0.1406, 0.8438, 5.0625, 0.1};

// Start value of the search for the smallest mass; a spring keeps it only if none of its nodes has
// a non-zero position weight, and then nothing is added to the nodes either, since every product
// has a zero weight.
constexpr double kNoMass = 1e20;

// Room of the spring arrays: springs (pointer entries - 1) and group entries.
struct SpringRoom {
  std::int64_t springs = 0, slave_entries = 0, master_entries = 0;
};

// The room is what the shortest of the parallel arrays can hold, so an index within it is valid in
// each of them. A pointer array of 11 entries holds 10 springs, because spring k needs entries k -
// 1 and k. Each group entry takes one node but two weights, hence the halved lengths.
SpringRoom spring_room() {
  using rigid::array_length;
  SpringRoom r;
  r.springs = std::max<std::int64_t>(array_length(POOL_I, named_slot::ip_spring_ptr_sn) - 1, 0);
  r.springs = std::min({r.springs, array_length(POOL_I, named_slot::ip_spring_ptr_mn) - 1,
                        array_length(POOL_R, named_slot::ip_spring_data) / kSpringRecordReals,
                        array_length(POOL_I, named_slot::ip_spring_fail)});
  r.slave_entries = std::min(array_length(POOL_I, named_slot::ip_spring_sn),
                             array_length(POOL_R, named_slot::ip_spring_ssf) / 2);
  r.master_entries = std::min(array_length(POOL_I, named_slot::ip_spring_mn),
                              array_length(POOL_R, named_slot::ip_spring_msf) / 2);
  return r;
}

// The set-up sized the spring arrays from the same walk that fills them and
// the ties name nodes of the model, so this never happens; if it did, the
// run ends instead of writing past the arrays (or stepping a node that is not).
[[noreturn]] void spring_table_overrun() {
  console_and_report_line(" Error: the merge springs do not fit the spring arrays");
  exit_program(1);
}

// Group entries in use after spring k (0 before the first spring).
std::int64_t entries_after(const std::int32_t* ptr, int k) { return k <= 0 ? 0 : ptr[k] - 1; }

// Starts spring k's groups (the first spring starts both lists at 1) and
// checks that it and its entries fit.
void begin_spring(int k, std::int64_t slave_entries, std::int64_t master_entries, const SpringRoom& room) {
  std::int32_t* ptr_sn = pool_i + ip_spring_ptr_sn;
  std::int32_t* ptr_mn = pool_i + ip_spring_ptr_mn;
  // The range of k is tested first because the pointer reads below index with k - 1.
  if (k < 1 || k > room.springs) spring_table_overrun();
  if (k == 1) ptr_sn[0] = ptr_mn[0] = 1;
  // A start below 1 means the previous spring never closed its list, so spring k has no valid
  // place to begin.
  if (ptr_sn[k - 1] < 1 || ptr_mn[k - 1] < 1 || ptr_sn[k - 1] - 1 + slave_entries > room.slave_entries ||
      ptr_mn[k - 1] - 1 + master_entries > room.master_entries)
    spring_table_overrun();
}

// Entry numbers are 1-based and the weights lie in pairs, position before velocity: entry 3 has
// its node at offset 2 and its weights at offsets 4 and 5.
void put_entry(std::int64_t list, std::int64_t weights, std::int32_t at, int node, double w_pos, double w_vel) {
  if (node < 1 || node > model_counts.node_count) spring_table_overrun();
  pool_i[list + at - 1] = node;
  pool_r[weights + 2 * std::int64_t{at - 1}] = w_pos;
  pool_r[weights + 2 * std::int64_t{at - 1} + 1] = w_vel;
}

// The walk over the nodes flagged for penalty coupling, in ascending order:
// with fill false it only sizes the springs, with fill true it appends them
// from spring k0 + 1 on. One routine, so counting and filling cannot differ.
MergeSpringSizes penalty_node_springs(bool fill, int k0) {
  MergeSpringSizes sizes;
  const int n = model_counts.node_count;
  // Without full-length flag and coupling tables there is nothing to walk, and the sizes stay zero
  // in both modes. The flags take the second n entries of the scratch array, which is why it must
  // hold 2n.
  if (n <= 0 || rigid::array_length(POOL_I, named_slot::ip_scratch_1) < 2 * std::int64_t{n} ||
      rigid::array_length(POOL_I, named_slot::ip_icon1) < n + 1 ||
      rigid::array_length(POOL_I, named_slot::ip_jcon1) < 2 * std::int64_t{n} + 1)
    return sizes;
  const std::int32_t* flags = pool_i + ip_scratch_1 + n;
  const std::int32_t* icon1 = pool_i + ip_icon1;
  const std::int32_t* icon2 = pool_i + ip_icon2;
  const double* rcon2 = pool_r + ip_rcon2;
  const std::int32_t* jcon1 = pool_i + ip_jcon1;
  const std::int32_t* jcon2 = pool_i + ip_jcon2;
  const double* scon2 = pool_r + ip_scon2;
  const SpringRoom room = fill ? spring_room() : SpringRoom{};
  std::int32_t* ptr_sn = pool_i + ip_spring_ptr_sn;
  std::int32_t* ptr_mn = pool_i + ip_spring_ptr_mn;
  int k = k0;
  for (int j = 1; j <= n; ++j) {
    if (flags[j - 1] != 1) continue;
    const std::int32_t s_first = icon1[j - 1], s_end = icon1[j];
    // The tie pointers advance two per node, so this range spans both sub-ranges of node j: node 3
    // runs from jcon1[4] up to, but not including, jcon1[6].
    const std::int32_t m_first = jcon1[2 * (j - 1)], m_end = jcon1[2 * j];
    const std::int64_t slaves = std::max(s_end - s_first, 0);
    const std::int64_t masters = std::max(m_end - m_first, 0);
    ++sizes.springs;
    sizes.slave_entries += slaves;
    sizes.master_entries += masters;
    if (!fill) continue;
    ++k;
    begin_spring(k, slaves, masters, room);
    std::int32_t at = ptr_sn[k - 1];
    // The whole coupling list of j enters the slave group with its velocity weights, but only j
    // itself gets position weight 1. The spring's length and force point therefore follow j alone.
    for (std::int32_t e = s_first; e < s_end; ++e)
      put_entry(ip_spring_sn, ip_spring_ssf, at++, icon2[e - 1], icon2[e - 1] == j ? 1.0 : 0.0, rcon2[e - 1]);
    ptr_sn[k] = at;
    at = ptr_mn[k - 1];
    // Each tie entry has three weights; the second serves as position weight and the first as
    // velocity weight, so the two are swapped on the way into the pair.
    for (std::int32_t e = m_first; e < m_end; ++e) {
      const double* w = scon2 + 3 * std::int64_t{e - 1};
      put_entry(ip_spring_mn, ip_spring_msf, at++, jcon2[e - 1], w[1], w[0]);
    }
    ptr_mn[k] = at;
  }
  return sizes;
}

}  // namespace

// A weighted node with factor 0 brings the smallest mass of its spring to 0, so that spring gets
// no mass and adds none to its nodes.
double node_type_mass_factor(int code) { return code >= 0 && code <= 13 ? kNodeTypeFactor[code] : 0.0; }

MergeSpringSizes face_merge_spring_sizes(int face_type) { return {1, 1, face_type_node_count(face_type)}; }

void grow_spring_group_entries(std::int64_t slave_entries, std::int64_t master_entries) {
  const int k = spring_state.spring_count + spring_state.merge_spring_count;
  const SpringRoom room = spring_room();
  // The pointers are read only when they reach spring k; otherwise no entries count as used.
  const bool any = k > 0 && room.springs >= k;
  const std::int64_t slave_used = any ? entries_after(pool_i + ip_spring_ptr_sn, k) : 0;
  const std::int64_t master_used = any ? entries_after(pool_i + ip_spring_ptr_mn, k) : 0;
  const std::int64_t slave_short = slave_used + slave_entries - room.slave_entries;
  const std::int64_t master_short = master_used + master_entries - room.master_entries;
  // Only the shortfall is added: with 30 entries used, 4 requested and room for 32, the node array
  // grows by 2 and the weight array by 4. The two must grow together, since the room is the
  // smaller of both.
  if (slave_short > 0) {
    db_extend_long("ip_spring_sn", 0, slave_short, "i");
    db_extend_long("ip_spring_ssf", 0, 2 * slave_short, "r");
  }
  if (master_short > 0) {
    db_extend_long("ip_spring_mn", 0, master_short, "i");
    db_extend_long("ip_spring_msf", 0, 2 * master_short, "r");
  }
}

void add_face_merge_spring(int k, int slave_node, const std::int32_t* master_nodes, const double* position_weights,
                           const double* velocity_weights, int face_type, int merge_definition) {
  const MergeSpringSizes sizes = face_merge_spring_sizes(face_type);
  begin_spring(k, sizes.slave_entries, sizes.master_entries, spring_room());
  std::int32_t* ptr_sn = pool_i + ip_spring_ptr_sn;
  std::int32_t* ptr_mn = pool_i + ip_spring_ptr_mn;
  put_entry(ip_spring_sn, ip_spring_ssf, ptr_sn[k - 1], slave_node, 1.0, 1.0);
  // Closing the slave list also sets the start of spring k + 1, so leaving this out would stop the
  // next append.
  ptr_sn[k] = ptr_sn[k - 1] + 1;
  std::int32_t at = ptr_mn[k - 1];
  for (int i = 0; i < sizes.master_entries; ++i)
    put_entry(ip_spring_mn, ip_spring_msf, at++, master_nodes[i], position_weights[i], velocity_weights[i]);
  ptr_mn[k] = at;
  pool_r[ip_spring_data + kSpringRecordReals * std::int64_t{k - 1} + spring_field::merge_definition - 1] =
      merge_definition;
}

MergeSpringSizes count_merge_springs() { return penalty_node_springs(false, 0); }

void add_merge_springs() {
  // Numbering continues after the face springs that were appended earlier, so they must already be
  // included in merge_spring_count.
  const int k0 = spring_state.spring_count + spring_state.merge_spring_count;
  const MergeSpringSizes added = penalty_node_springs(true, k0);
  spring_state.merge_spring_count += static_cast<std::int32_t>(added.springs);
}

void setup_merge_springs() {
  const int first = spring_state.spring_count + 1;
  const int last = spring_state.spring_count + spring_state.merge_spring_count;
  const int n = model_counts.node_count;
  if (last < first || n <= 0) return;
  if (spring_room().springs < last) spring_table_overrun();
  double* mass = pool_r + ip_node_mass;
  // Masses that earlier merge springs add do not enter later ones.
  const std::vector<double> masses(mass, mass + n);
  // Type factors apply only if the type array covers every node; otherwise each mass counts in
  // full.
  const bool typed = rigid::array_length(POOL_I, named_slot::ip_node_type2) >= n;
  const std::int32_t* type2 = pool_i + ip_node_type2;
  const double* x = pool_r + ip_node_coord;
  const std::int32_t* ptr[2] = {pool_i + ip_spring_ptr_sn, pool_i + ip_spring_ptr_mn};
  const std::int32_t* nodes[2] = {pool_i + ip_spring_sn, pool_i + ip_spring_mn};
  const double* weights[2] = {pool_r + ip_spring_ssf, pool_r + ip_spring_msf};
  for (int k = first; k <= last; ++k) {
    double point[2][3] = {};
    double m_min = kNoMass;
    for (int g = 0; g < 2; ++g) {
      for (std::int32_t e = ptr[g][k - 1]; e < ptr[g][k]; ++e) {
        const int node = nodes[g][e - 1];
        const double w = weights[g][2 * std::int64_t{e - 1}];
        if (node < 1 || node > n) continue;
        for (int d = 0; d < 3; ++d) point[g][d] += w * x[3 * std::int64_t{node - 1} + d];
        // Nodes with zero position weight, such as the other members of a coupling list, do not
        // limit the spring's mass.
        if (w == 0.0) continue;
        const double factor = typed ? node_type_mass_factor(type2[node - 1]) : 1.0;
        m_min = std::min(m_min, factor * masses[node - 1]);
      }
    }
    // A second walk is needed because m_min is known only after both groups were seen. If a slave
    // of factored mass 4 is tied to four masters of factored mass 8 with weights 0.25, m_min is 4:
    // the slave gains 4 and each master 1.
    for (int g = 0; g < 2; ++g) {
      for (std::int32_t e = ptr[g][k - 1]; e < ptr[g][k]; ++e) {
        const int node = nodes[g][e - 1];
        if (node >= 1 && node <= n) mass[node - 1] += std::fabs(weights[g][2 * std::int64_t{e - 1}]) * m_min;
      }
    }
    double* record = pool_r + ip_spring_data + kSpringRecordReals * std::int64_t{k - 1};
    // The distance between the weighted slave point and the weighted master point in the set-up
    // position becomes the spring's length.
    const double d[3] = {point[1][0] - point[0][0], point[1][1] - point[0][1], point[1][2] - point[0][2]};
    record[spring_field::mass - 1] = m_min;
    record[spring_field::length - 1] = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    record[spring_field::failure_force - 1] = double{1e20f};
  }
}
