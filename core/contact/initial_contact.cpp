#include "core/contact/initial_contact.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/contact/contact_state.h"
#include "core/database/fixed_format.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/input/messages.h"
#include "core/input/reader.h"
#include "core/input/command_rows.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/model_counts.h"

namespace {

// Face key: the first node and the other two in ascending order, so that a
// face matches only itself, written in either direction from its first node.
using FaceKey = std::array<std::int32_t, 3>;
FaceKey key_of(const std::int32_t* n) { return {n[0], std::min(n[1], n[2]), std::max(n[1], n[2])}; }

const std::int32_t* face_nodes(int f) { return pool_i + ip_csup_conn + 3 * std::int64_t{f - 1}; }

}  // namespace

void setup_initial_contact() {
  const CommandRows rows = command_rows(kCodeInitialContact);
  const int faces = contact_run_state.face_count;
  if (rows.count == 0) return;
  if (model_counts.contact_count < 1)
    record_error(kCodeInitialContact, 1, "*INITIAL_CONTACT needs a *CONTACT definition whose faces it names");
  // Faces sorted by key, a later face after an earlier one of the same key.
  std::vector<std::pair<FaceKey, int>> keyed;
  keyed.reserve(static_cast<std::size_t>(std::max(faces, 0)));
  for (int f = 1; f <= faces; ++f) keyed.emplace_back(key_of(face_nodes(f)), f);
  std::sort(keyed.begin(), keyed.end());
  const auto find_face = [&](const std::int32_t* nodes) {
    const FaceKey k = key_of(nodes);
    const auto it = std::upper_bound(keyed.begin(), keyed.end(), std::make_pair(k, faces + 1));
    return it == keyed.begin() || std::prev(it)->first != k ? 0 : std::prev(it)->second;
  };
  for (int r = 1; r <= rows.count; ++r) {
    std::int32_t nodes[6];
    for (int j = 0; j < 6; ++j) {
      nodes[j] = node_u2i(rows.int_at(r, j + 2), 0);
      if (nodes[j] == 0) {
        input_error(kCodeInitialContact, r, 1, j + 2, kMessageInvalidNodeId, 1);
        end_run_after_input_error();
      }
    }
    double values[4];
    for (int j = 0; j < 4; ++j) values[j] = rows.real_at(r, j + 1);
    if (!std::isfinite(values[0]) || !std::isfinite(values[1]) || !std::isfinite(values[2]) ||
        !std::isfinite(values[3])) {
      record_error(kCodeInitialContact, r, "*INITIAL_CONTACT penetration or force is not a number");
    }
    const int s = find_face(nodes), m = find_face(nodes + 3);
    if (s == 0 || m == 0) {
      record_error(kCodeInitialContact, r,
                   std::string("*INITIAL_CONTACT ") + (s == 0 ? "slave" : "master") +
                       " nodes are not a face of a *CONTACT definition");
    }
    const std::int32_t first = pool_i[ip_csup_ptr_pene + s - 1], end = pool_i[ip_csup_ptr_pene + s];
    const std::int32_t point = rows.int_at(r, 1);
    if (point < 1 || point > end - first) {
      record_error(kCodeInitialContact, r,
                   "*INITIAL_CONTACT point " + std::to_string(point) + " is outside 1 to " + std::to_string(end - first) +
                       ", the points of its slave face");
    }
    const std::int64_t p = first + point - 2;  // 0-based slot
    pool_i[ip_csup_master + p] = m;
    pool_s[ip_csup_pene + p] = static_cast<float>(values[0]);
    for (int j = 0; j < 3; ++j) pool_s[ip_csup_fvec + 3 * p + j] = static_cast<float>(values[j + 1]);
  }
}

std::vector<std::string> initial_contact_lines(const std::vector<std::int32_t>& node_flags) {
  std::vector<std::string> lines;
  const int faces = contact_run_state.face_count;
  if (model_counts.contact_count < 1 || faces < 1) return lines;
  const auto flagged = [&](int n) {
    return n >= 1 && n <= static_cast<int>(node_flags.size()) && node_flags[n - 1] != 0;
  };
  for (int f = 1; f <= faces; ++f) {
    const std::int32_t first = pool_i[ip_csup_ptr_pene + f - 1], end = pool_i[ip_csup_ptr_pene + f];
    for (std::int32_t j = first; j < end; ++j) {
      const int m = pool_i[ip_csup_master + j - 1];
      if (m < 1 || m > faces) continue;
      const std::int32_t* s_nodes = face_nodes(f);
      const std::int32_t* m_nodes = face_nodes(m);
      bool all = true;
      for (int k = 0; k < 3; ++k) all = all && flagged(s_nodes[k]) && flagged(m_nodes[k]);
      if (!all) continue;
      std::string line;
      put_i(line, j - first + 1, 4);
      for (int k = 0; k < 3; ++k) (line += ","), put_i(line, node_i2u(s_nodes[k]), 10);
      for (int k = 0; k < 3; ++k) (line += ","), put_i(line, node_i2u(m_nodes[k]), 10);
      line += ",";
      put_e(line, pool_s[ip_csup_pene + j - 1], 16, 8);
      for (int k = 0; k < 3; ++k) (line += ","), put_e(line, pool_s[ip_csup_fvec + 3 * std::int64_t{j - 1} + k], 16, 8);
      lines.push_back(line);
    }
  }
  return lines;
}
