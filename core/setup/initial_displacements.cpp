// "*INITIAL_DISPLACEMENT": moves one node, or every node of a part, by a fixed
// vector on the stored "*NODE" lines, before the model is built; the moved
// positions are the model's initial geometry (no strain results).
#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/input/keyword_registry.h"
#include "core/input/keyword_codes.h"
#include "core/input/message_codes.h"
#include "core/input/messages.h"
#include "core/input/transforms.h"
#include "core/mesh/element_types.h"
#include "core/setup/element_store.h"
#include "core/setup/setup_phases.h"
#include "core/records/setup_records.h"

namespace {


// Element keywords whose stored lines a part command scans, in this order,
// with the node slots read from each line: the solid types except the
// quadratic prism (tetl, hexl, tetq, hexq, tetc, hexc, pril, pric) and the
// shells.
constexpr int kScannedTypes[] = {ELEMENT_TETL, ELEMENT_HEXL, ELEMENT_TETQ, ELEMENT_HEXQ,
                                 ELEMENT_TETC, ELEMENT_HEXC, ELEMENT_PRIL, ELEMENT_PRIC};

}  // namespace

void apply_initial_displacements() {
  const int code = kCodeInitialDisplacement;
  const std::int64_t node_ints = setup_records::int_stride(kCodeNode, 1);
  const std::int64_t node_reals = setup_records::real_stride(kCodeNode, 5);
  const int lines = setup_records::count(kCodeNode);
  std::int32_t nmax = 0;
  for (int l = 1; l <= lines; ++l) nmax = std::max(nmax, setup_records::int_at(kCodeNode, node_ints, l, 1));
  // Line of each node ID (a later line with the same ID wins).
  std::vector<std::int32_t> line_of(static_cast<std::size_t>(nmax) + 1, 0);
  for (int l = 1; l <= lines; ++l) {
    const std::int32_t id = setup_records::int_at(kCodeNode, node_ints, l, 1);
    if (id >= 1) line_of[id] = l;
  }
  std::vector<std::int32_t> flag(line_of.size(), 0);
  const auto move = [&](int line, const double d[3]) {
    double* x = &setup_records::real_at(kCodeNode, node_reals, line, 1);
    for (int j = 0; j < 3; ++j) x[j] += d[j];
  };
  const auto flag_node = [&](std::int32_t id) {
    if (id >= 1 && id <= nmax) flag[id] = 1;
  };

  const std::int64_t si = setup_records::int_stride(code, 3);
  const std::int64_t sr = setup_records::real_stride(code, 3);
  for (int k = 1; k <= setup_records::count(code); ++k) {
    const int type = setup_records::int_at(code, si, k, 1);
    const std::int32_t id = setup_records::int_at(code, si, k, 2);
    const int transform = setup_records::int_at(code, si, k, 3);
    std::int32_t node_offset = 0, element_offset = 0, part_offset = 0;
    transform_id_offsets(node_offset, element_offset, part_offset, transform);
    double d[3] = {setup_records::real_at(code, sr, k, 1), setup_records::real_at(code, sr, k, 2),
                   setup_records::real_at(code, sr, k, 3)};
    if (transform != 0) transform_vector(d, transform);
    if (type == 0) {
      const std::int64_t n = std::int64_t{id} + node_offset;
      if (n < 1 || n > nmax || line_of[n] == 0) input_error(code, k, 1, 2, kMessageInvalidNodeId, 1);
      move(line_of[n], d);
    } else if (type == 6) {
      const std::int32_t p = id + part_offset;
      std::fill(flag.begin(), flag.end(), 0);
      for (const int t : kScannedTypes) {
        const int element_code = kElementKeywordCodes[t - 1];
        for (int e = 1; e <= setup_records::count(element_code); ++e) {
          std::int32_t element_id = 0, part = 0;
          std::int32_t nodes[kMaxElementNodes] = {};
          get_input_element(e, t, element_id, part, nodes);
          if (part != p) continue;
          for (int j = 0; j < kTypeNodes[t - 1]; ++j) flag_node(nodes[j]);
        }
      }
      const std::int64_t shell_ints = setup_records::int_stride(kCodeShell, 6);
      for (int e = 1; e <= setup_records::count(kCodeShell); ++e) {
        if (setup_records::int_at(kCodeShell, shell_ints, e, 2) != p) continue;
        for (int j = 3; j <= 6; ++j) flag_node(setup_records::int_at(kCodeShell, shell_ints, e, j));
      }
      for (std::int32_t i = 1; i <= nmax; ++i)
        if (flag[i] != 0 && line_of[i] != 0) move(line_of[i], d);
    } else {
      input_error(code, k, 1, 1, kMessageInvalidEntityType, 1);
    }
  }
}
