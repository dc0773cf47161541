/*
 * Enters the stored shell records into the node-to-element incidence lists, the element ID map and
 * the shell tables. The three public routines share ip_node_ccon1 and ip_node_ccon2 with the
 * solids and depend on their call order: the ccon1 entries are first counts, then range ends, then
 * start positions. Incidence pairs hold user IDs until setup_shell_elements replaces them by index
 * and type, which needs the map entries that setup_shell_node_lists made.
 */
#include "core/setup/shell_elements.h"

#include <cstdint>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/input/keyword_codes.h"
#include "core/input/message_codes.h"
#include "core/input/messages.h"
#include "core/mesh/element_types.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/model_counts.h"
#include "core/records/setup_records.h"

namespace {

constexpr int kShellInts = 6;
constexpr int kRigidMaterialType = 4;

std::int64_t shell_stride() { return setup_records::int_stride(kCodeShell, kShellInts); }
std::int32_t shell_int(int r, int j) { return setup_records::int_at(kCodeShell, shell_stride(), r, j); }

// Node indices of shell record r; the corner count is 3 for a triangle.
int shell_nodes(int r, int nodes[4]) {
  // Fields 3 to 6 hold the node IDs. An unknown ID gives index 0, which count_shell_node_elements
  // reports before it uses the indices.
  for (int k = 0; k < 4; ++k) nodes[k] = node_u2i(shell_int(r, k + 3), 0);
  return nodes[2] == nodes[3] ? 3 : 4;
}

// Pair t (from 1) of ip_node_ccon2.
std::int32_t* ccon2_pair(std::int64_t t) { return pool_i + ip_node_ccon2 + 2 * (t - 1); }
std::int32_t& ccon1(int n) { return pool_i[ip_node_ccon1 + n - 1]; }

}  // namespace

void count_shell_node_elements() {
  for (int r = 1; r <= setup_records::count(kCodeShell); ++r) {
    for (int k = 0; k < 4; ++k) {
      const std::int32_t id = shell_int(r, k + 3);
      if (node_u2i(id, 0) == 0) input_error_value(kCodeShell, r, 1, k + 3, kMessageInvalidNodeId, 1, id);
    }
    int nodes[4];
    const int corners = shell_nodes(r, nodes);
    // A triangle stored as 5, 6, 7, 7 adds one incidence to node 7, not two.
    for (int k = 0; k < corners; ++k) ccon1(nodes[k]) += 1;
  }
  const int m = model_counts.node_count;
  // Counts 2, 0, 3 become 2, 2, 5, the last position of each node's range.
  for (int n = 2; n <= m; ++n) ccon1(n) += ccon1(n - 1);
  ccon1(m + 1) = m > 0 ? ccon1(m) : 0;
}

void setup_shell_node_lists() {
  const int records = setup_records::count(kCodeShell);
  for (int r = 1; r <= records; ++r) {
    int nodes[4];
    const int corners = shell_nodes(r, nodes);
    for (int k = 0; k < corners; ++k) {
      // Filing runs backwards from the range end. A node whose range is 1 to 2 files at 2, then at
      // 1, and is left at 0.
      const std::int32_t d = ccon1(nodes[k]);
      ccon1(nodes[k]) = d - 1;
      ccon2_pair(d)[0] = shell_int(r, 1);
    }
  }
  int count = 0;
  const ElementIdMap map = element_id_map();
  for (int r = 1; r <= records; ++r) {
    const std::int32_t id = shell_int(r, 1);
    const std::int64_t j = map.entry(id);
    if (j == 0) input_error_value(kCodeShell, r, 1, 1, kMessageInvalidElementId, 1, id);
    std::int32_t* u2i = map.u2i(j);
    // A non-zero index means that another element already holds this ID. The index written below
    // is provisional but non-zero, so it exposes duplicates among the shells too.
    if (u2i[0] != 0) input_error(kCodeShell, r, 1, 1, kMessageMultiplyDefinedElementId, 1);
    ++count;
    u2i[0] = count;
    u2i[1] = ELEMENT_SHELL;
    u2i[2] = ELEMENT_SHELL;
    std::int32_t* u2k = map.u2k(j);
    u2k[0] = r;
    u2k[1] = ELEMENT_SHELL;
  }
  // Moves each entry from just before its range to its first position; entry node_count + 1
  // becomes the end limit of the last node.
  for (int n = 1; n <= model_counts.node_count + 1; ++n) ccon1(n) += 1;
}

void setup_shell_elements() {
  int s = 0;
  const ElementIdMap map = element_id_map();
  for (std::int64_t j = 1; j <= map.entries; ++j) {
    std::int32_t* u2i = map.u2i(j);
    if (u2i[2] != ELEMENT_SHELL) continue;
    const std::int32_t id = map.id(j);
    const int r = map.u2k(j)[0];
    ++s;
    u2i[0] = s;
    u2i[1] = ELEMENT_SHELL;
    pool_i[ip_shell_i2u + s - 1] = id;
    int nodes[4];
    shell_nodes(r, nodes);
    for (int k = 0; k < 4; ++k) pool_i[ip_shell_node + 4 * std::int64_t{s - 1} + k] = nodes[k];
    const std::int32_t part_id = shell_int(r, 2);
    int part = 0;
    for (int p = 1; p <= model_counts.part_count && part == 0; ++p)
      if (pool_i[ip_part_i2u + p - 1] == part_id) part = p;
    if (part == 0) input_error(kCodeShell, r, 1, 2, kMessageInvalidPartId, 1);
    pool_i[ip_shell_pid + s - 1] = part;
    // A part without a material gets type 0 and so fails the rigid check as well.
    const int material_type = part_mat(part) > 0 ? part_mat_type(part) : 0;
    if (material_type != kRigidMaterialType) input_error(kCodeShell, r, 1, 2, kMessageShellElementsMustBeRigid, 1);
  }
  // Every incidence pair from (element user ID, unset) to (index, type).
  for (int n = 1; n <= model_counts.node_count; ++n) {
    for (std::int32_t e = ccon1(n); e < ccon1(n + 1); ++e) {
      std::int32_t* pair = ccon2_pair(e);
      const std::int64_t j = map.entry(pair[0]);
      if (j == 0) stop_setup(1);  // filed IDs were checked
      const std::int32_t* u2i = map.u2i(j);
      pair[0] = u2i[0];
      pair[1] = u2i[2];
    }
  }
}
