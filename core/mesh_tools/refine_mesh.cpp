// The "*REFINE" driver: selection, face table, workers, merging of the
// generated nodes, numbering, writing of the records, the interface lists,
// and the marking of interface faces for contact.
#include "core/mesh_tools/refine_mesh.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/database/file_units.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/input/keyword_codes.h"
#include "core/input/message_codes.h"
#include "core/input/messages.h"
#include "core/input/parser.h"
#include "core/input/transforms.h"
#include "core/mesh/element_types.h"
#include "core/mesh/faces.h"
#include "core/mesh/geometry.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/model_counts.h"
#include "core/mesh_tools/node_record_index.h"
#include "core/records/entity_selection.h"
#include "core/records/sets.h"
#include "core/records/setup_records.h"

RefineWorkLists refine_work_lists;

namespace {

using namespace setup_records;

constexpr int kNodeInts = 1, kNodeReals = 5, kSolidInts = 10;
constexpr int kRefineInts = 6, kRefineReals = 2;
constexpr int kEntityPart = 6, kEntityPartSet = 7, kEntityAll = 100;
// Degrees to radians as the command has always converted them.
constexpr double kDegrees = 0.01745328888888889;
// Largest number of elements one refinement may generate (a run needs
// several kilobytes per element, so more cannot run anyway).
constexpr double kMaxGeneratedElements = 50.0e6;

[[noreturn]] void refine_error(int line, int field, int message) {
  input_error(kRefineCode, line, 1, field, message, 1);
  end_run_after_input_error();
}

// The corners of every stored solid as positions; an undefined node ID is
// message 16 with the ID, at its field of the element's record.
void read_solids(const NodeRecordIndex& index, RefineSolids& s) {
  const auto corners = [&](int code, int count, int nodes, std::vector<std::int32_t>& out,
                           std::vector<std::int32_t>& part, std::vector<std::int32_t>& id) {
    const std::int64_t si = int_stride(code, code == kCodeTet ? 6 : kSolidInts);
    out.assign(static_cast<std::size_t>(count) * nodes, 0);
    part.assign(static_cast<std::size_t>(count), 0);
    id.assign(static_cast<std::size_t>(count), 0);
    for (int k = 1; k <= count; ++k) {
      id[static_cast<std::size_t>(k - 1)] = int_at(code, si, k, 1);
      part[static_cast<std::size_t>(k - 1)] = int_at(code, si, k, 2);
      for (int j = 1; j <= nodes; ++j) {
        // A prism in the eight-slot form (slot 6 repeats slot 5) has N6 in slot 7.
        int slot = j;
        if (code == kCodePrism && j == 6 && int_at(code, si, k, 8) == int_at(code, si, k, 7)) slot = 7;
        const std::int32_t node_id = int_at(code, si, k, slot + 2);
        const std::int32_t p = index.position(node_id);
        if (p == 0) {
          input_error_value(code, k, 1, slot + 2, kMessageInvalidNodeId, 1, node_id);
          end_run_after_input_error();
        }
        out[static_cast<std::size_t>(k - 1) * nodes + (j - 1)] = p;
      }
    }
  };
  s.tet_count = count(kCodeTet);
  s.prism_count = count(kCodePrism);
  s.hex_count = count(kCodeHex);
  corners(kCodeTet, s.tet_count, 4, s.tet_nodes, s.tet_part, s.tet_id);
  corners(kCodePrism, s.prism_count, 6, s.prism_nodes, s.prism_part, s.prism_id);
  corners(kCodeHex, s.hex_count, 8, s.hex_nodes, s.hex_part, s.hex_id);
}

// One stored "*REFINE" line.
struct RefineLine {
  int type, id, level, geometry, thick, axis;
  double min_length, angle;
};

RefineLine read_line(int n) {
  const std::int64_t si = int_stride(kRefineCode, kRefineInts), sr = real_stride(kRefineCode, kRefineReals);
  const auto i = [&](int j) { return j <= si ? int_at(kRefineCode, si, n, j) : 0; };
  const auto r = [&](int j) { return j <= sr ? real_at(kRefineCode, sr, n, j) : 0.0; };
  return {i(1), i(2), std::min(i(3), kRefineMaxDivisions), i(4), i(5), i(6), r(1), r(2) * kDegrees};
}

// Selects the elements of every line and stores the deciding parameters.
void select_elements(RefineWork& w) {
  const RefineSolids& s = w.solids;
  std::vector<std::int32_t> parts;
  for (int n = 1; n <= count(kRefineCode); ++n) {
    set_message_context(kRefineCode, n, 1, 0);
    const RefineLine line = read_line(n);
    // Every line is checked, also one that refines nothing.
    if (line.level < 0) refine_error(n, 3, kMessageInvalidValue);
    // A count of divisions must fit the lattice of the hexahedron worker.
    if (line.thick < 0 || line.thick > kRefineMaxDivisions) refine_error(n, 5, kMessageInvalidValue);
    if (!(line.min_length >= 0.0) || !std::isfinite(line.min_length)) refine_error(n, 6, kMessageInvalidValue);
    if (!(line.angle >= 0.0) || !std::isfinite(line.angle)) refine_error(n, 7, kMessageInvalidValue);
    if (line.axis < 0 || line.axis > 7) refine_error(n, 8, kMessageInvalidValue);
    if (std::max(line.level, line.thick) == 1) continue;
    parts.clear();
    bool all = false;
    if (line.type == kEntityPart) {
      if (part_u2i(line.id, 0) == 0) refine_error(n, 2, kMessageInvalidPartId);
      parts.push_back(line.id);
    } else if (line.type == kEntityPartSet) {
      const int size = part_set_size(line.id);
      int set_id = line.id, members = 0;
      if (size > 0) {
        parts.resize(static_cast<std::size_t>(size));
        part_set_members(parts.data(), members, set_id, 0, size);
      }
      if (size <= 0 || set_id == -1 || members == 0) refine_error(n, 2, kMessageInvalidPartSetId);
      parts.resize(static_cast<std::size_t>(members));
    } else if (line.type == kEntityAll) {
      all = model_counts.part_count >= 1;
      if (!all) continue;
    } else {
      refine_error(n, 1, kMessageInvalidEntityType);
    }
    std::sort(parts.begin(), parts.end());
    GeometryParams geometry{};
    int geometry_type = 0;
    if (line.geometry != 0) {
      set_message_context(0, 0, 0, 0);
      geometry_type = get_geometry_transformed(line.geometry, 0, geometry);
      if (geometry_type == 0) refine_error(n, 4, kMessageInvalidGeometryId);
    }
    // Candidates of the three families: corners, the part, the choice.
    const auto visit = [&](int family_nodes, int count_of, const std::vector<std::int32_t>& nodes,
                           const std::vector<std::int32_t>& part, std::vector<RefineChoice>& choice,
                           int level_message) {
      for (int e = 0; e < count_of; ++e) {
        if (!all && !std::binary_search(parts.begin(), parts.end(), part[static_cast<std::size_t>(e)])) continue;
        const std::int32_t* p = &nodes[static_cast<std::size_t>(e) * family_nodes];
        double centre[3] = {0.0, 0.0, 0.0};
        for (int c = 0; c < family_nodes; ++c) {
          double& limit = w.node_min_angle[static_cast<std::size_t>(p[c] - 1)];
          limit = std::min(limit, line.angle);
          for (int d = 0; d < 3; ++d) centre[d] += w.x(p[c])[d] / family_nodes;
        }
        if (line.geometry != 0 && !point_in_geometry(centre, geometry, geometry_type, 0.0)) continue;
        if (level_message != 0 && line.level > 2) refine_error(n, 3, level_message);
        RefineChoice& c = choice[static_cast<std::size_t>(e)];
        if (c.level >= line.level) continue;
        c.level = line.level;
        c.thick = line.thick;
        c.min_length = line.min_length;
        c.feature_angle = line.angle;
        c.axis = line.axis;
        c.line = n;
      }
    };
    visit(4, s.tet_count, s.tet_nodes, s.tet_part, w.tet_choice, kMessageRefineLevelTetrahedra);
    visit(6, s.prism_count, s.prism_nodes, s.prism_part, w.prism_choice, kMessageRefineLevelPentahedra);
    visit(8, s.hex_count, s.hex_nodes, s.hex_part, w.hex_choice, 0);
  }
  set_message_context(0, 0, 0, 0);
}

// Whether generated node r stands for the same point as node j: the same
// combination of the same corner nodes, on faces that share a corner.
bool same_generated_node(const RefineWork& w, int r, int j) {
  const double* wr = &w.new_weight[8 * static_cast<std::size_t>(r - 1)];
  const double* wj = &w.new_weight[8 * static_cast<std::size_t>(j - 1)];
  const std::int32_t* pr = &w.new_parent[8 * static_cast<std::size_t>(r - 1)];
  const std::int32_t* pj = &w.new_parent[8 * static_cast<std::size_t>(j - 1)];
  for (int a = 0; a < 8; ++a) {
    if (wr[a] == 0.0) continue;
    bool found = false;
    for (int b = 0; b < 8 && !found; ++b) found = pj[b] == pr[a] && std::fabs(wj[b] - wr[a]) <= 1e-5;
    if (!found) return false;
  }
  const std::int32_t* fr = &w.new_face[2 * static_cast<std::size_t>(r - 1)];
  const std::int32_t* fj = &w.new_face[2 * static_cast<std::size_t>(j - 1)];
  for (int a = 0; a < 2; ++a) {
    if (fr[a] == 0) continue;
    const std::int32_t* cr = w.faces.face(fr[a]);
    for (int b = 0; b < 2; ++b) {
      if (fj[b] == 0) continue;
      const std::int32_t* cj = w.faces.face(fj[b]);
      for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y)
          if (std::abs(cr[x]) == std::abs(cj[y])) return true;
    }
  }
  return false;
}

// Links every generated node to an earlier equivalent one (new_merge = -j)
// over a grid of about one node per cell.
void merge_generated_nodes(RefineWork& w) {
  const int n = w.generated_nodes();
  if (n == 0) return;
  double lo[3], extent[3];
  double largest = 0.0;
  for (int d = 0; d < 3; ++d) largest = std::max(largest, w.new_box[2 * d + 1] - w.new_box[2 * d]);
  const double grow = static_cast<double>(1.0e-4f) * largest;
  for (int d = 0; d < 3; ++d) {
    lo[d] = w.new_box[2 * d] - grow;
    extent[d] = w.new_box[2 * d + 1] + grow - lo[d];
  }
  double h = static_cast<double>(std::cbrt(static_cast<float>(extent[0] * extent[1] * extent[2] / n)));
  // A flat or empty box still needs a finite cell size.
  if (!(h > 0.0) || !std::isfinite(h)) h = largest > 0.0 ? largest / std::cbrt(static_cast<double>(n)) : 1.0;
  std::int64_t cells[3];
  double size[3];
  // About one node per cell; a very flat box would give far more cells than
  // nodes, so the cells grow until there are at most a few per node.
  const std::int64_t most_cells = 4 * std::int64_t{n} + 64;
  for (int attempt = 0; attempt < 200; ++attempt) {
    for (int d = 0; d < 3; ++d) {
      const double ratio = extent[d] / h;
      cells[d] = std::clamp<std::int64_t>(std::isfinite(ratio) ? std::llround(ratio) + 1 : 1, 1, most_cells);
    }
    if (cells[0] * cells[1] <= most_cells && cells[0] * cells[1] * cells[2] <= most_cells) break;
    h *= 1.25;
  }
  for (int d = 0; d < 3; ++d) size[d] = extent[d] > 0.0 ? extent[d] / static_cast<double>(cells[d]) : 1.0;
  const auto cell_of = [&](int node, std::int64_t c[3]) {
    const double* x = &w.new_coord[3 * static_cast<std::size_t>(node - 1)];
    for (int d = 0; d < 3; ++d) {
      const double t = (x[d] - lo[d]) / size[d];
      c[d] = std::clamp<std::int64_t>(std::isfinite(t) ? std::llround(t) : 1, 1, cells[d]);
    }
  };
  const auto cell_number = [&](const std::int64_t c[3]) {
    return static_cast<std::size_t>(c[0] - 1 + cells[0] * ((c[1] - 1) + cells[1] * (c[2] - 1)));
  };
  // Nodes sorted into the cells by counting, each cell in descending order.
  const std::size_t total = static_cast<std::size_t>(cells[0] * cells[1] * cells[2]);
  std::vector<std::int32_t> start(total + 1, 0), members(static_cast<std::size_t>(n), 0), cell(static_cast<std::size_t>(n));
  for (int k = 1; k <= n; ++k) {
    std::int64_t c[3];
    cell_of(k, c);
    cell[static_cast<std::size_t>(k - 1)] = static_cast<std::int32_t>(cell_number(c));
    ++start[cell[static_cast<std::size_t>(k - 1)] + 1];
  }
  for (std::size_t c = 1; c <= total; ++c) start[c] += start[c - 1];
  {
    std::vector<std::int32_t> next(start.begin(), start.end() - 1);
    for (int k = n; k >= 1; --k) members[static_cast<std::size_t>(next[cell[static_cast<std::size_t>(k - 1)]]++)] = k;
  }
  for (int i = 1; i <= n; ++i) {
    int r = i;
    std::int64_t c[3];
    cell_of(i, c);
    for (std::int64_t z = std::max<std::int64_t>(1, c[2] - 1); z <= std::min(cells[2], c[2] + 1); ++z)
      for (std::int64_t y = std::max<std::int64_t>(1, c[1] - 1); y <= std::min(cells[1], c[1] + 1); ++y)
        for (std::int64_t x = std::max<std::int64_t>(1, c[0] - 1); x <= std::min(cells[0], c[0] + 1); ++x) {
          const std::int64_t at[3] = {x, y, z};
          const std::size_t number = cell_number(at);
          for (std::int32_t m = start[number]; m < start[number + 1]; ++m) {
            const int j = members[static_cast<std::size_t>(m)];
            if (j >= r || !same_generated_node(w, r, j)) continue;
            w.new_merge[static_cast<std::size_t>(i - 1)] = -j;
            r = j;
            break;
          }
        }
  }
}

int survivor(const RefineWork& w, int k) {
  while (w.new_merge[static_cast<std::size_t>(k - 1)] < 0) k = -w.new_merge[static_cast<std::size_t>(k - 1)];
  return k;
}

// Interface faces and the slave and master lists (written in pass 2).
void interface_lists(RefineWork& w, PassCounts<6>& sizes) {
  RefineFaceTable& t = w.faces;
  std::vector<std::int32_t>& slaves = refine_work_lists.first;
  std::vector<std::int32_t>& masters = refine_work_lists.second;
  std::vector<std::int32_t>& faces = refine_work_lists.interface_faces;
  std::int64_t& slave_count = sizes[3];
  std::int64_t& master_count = sizes[4];
  std::int64_t& face_count = sizes[5];
  const auto put = [&](std::vector<std::int32_t>& list, std::int64_t at, std::int32_t value) {
    if (w.pass == 2 && at < static_cast<std::int64_t>(list.size())) list[static_cast<std::size_t>(at)] = value;
  };
  for (int f = 1; f <= t.face_count; ++f) {
    const int g = find_twin_face(t, f);
    if (g == 0) continue;
    const std::int32_t* lf = &t.level[2 * static_cast<std::size_t>(f)];
    const std::int32_t* lg = &t.level[2 * static_cast<std::size_t>(g)];
    if (!(lf[1] > lg[1] || lf[0] > lg[0])) continue;
    t.interface_flags[2 * static_cast<std::size_t>(f) + 1] = 1;
    t.interface_flags[2 * static_cast<std::size_t>(g)] = 1;
    const std::int32_t* c = t.face(g);
    for (int j = 0; j < 4; ++j) {
      const std::int32_t id = w.id(std::abs(c[j]));
      put(faces, 4 * face_count + j, id);
      put(masters, master_count + j, id);
    }
    ++face_count;
    master_count += 4;
  }
  for (int k = 1; k <= w.generated_nodes(); ++k) {
    const std::int32_t* on = &w.new_face[2 * static_cast<std::size_t>(k - 1)];
    bool coarse = false, fine = false;
    for (int a = 0; a < 2; ++a) {
      if (on[a] == 0) continue;
      coarse = coarse || t.interface_flags[2 * static_cast<std::size_t>(on[a])] != 0;
      fine = fine || t.interface_flags[2 * static_cast<std::size_t>(on[a]) + 1] != 0;
    }
    const std::int32_t id = w.new_id[static_cast<std::size_t>(survivor(w, k) - 1)];
    if (coarse) put(masters, master_count++, id);
    if (fine) put(slaves, slave_count++, id);
  }
}

// Fixed axes (x 1, y 2, z 4) of the constraint codes 0-7 and back.
constexpr int kCodeAxes[8] = {0, 1, 2, 4, 3, 6, 5, 7};
constexpr int kAxesCode[8] = {0, 1, 2, 4, 3, 6, 5, 7};

// The corner nodes a generated node is made of (positions of its parents of
// non-zero weight): the corners of the face, edge or element it lies in.
std::vector<int> support_of(const RefineWork& w, const NodeRecordIndex& positions, int k) {
  std::vector<int> support;
  for (int j = 0; j < 8; ++j) {
    const std::size_t at = 8 * static_cast<std::size_t>(k - 1) + j;
    if (!(w.new_weight[at] > 1e-12)) continue;
    const int p = positions.position(w.new_parent[at]);
    if (p > 0) support.push_back(p);
  }
  return support;
}

// The constraint code of a generated node: the axes that all its corner
// nodes fix, so a node inside a held face is held as its corners are.
int shared_code(const RefineWork& w, const std::vector<int>& support) {
  int axes = support.empty() ? 0 : 7;
  for (const int p : support) {
    const int code = nint(w.x(p)[3]);
    axes &= code >= 0 && code <= 7 ? kCodeAxes[code] : 0;
  }
  return kAxesCode[axes];
}

// Pass 2: every stored node set that holds all corner nodes of a generated
// node gets the node too, so motions and loads on the set reach it.
void extend_node_sets(const RefineWork& w, const NodeRecordIndex& positions) {
  const int sets = keyword_record_counts[kKeywordSetNode];
  const int generated = w.generated_nodes();
  if (sets <= 0 || generated == 0) return;
  std::vector<std::vector<int>> support(static_cast<std::size_t>(generated));
  for (int k = 1; k <= generated; ++k)
    if (w.new_merge[static_cast<std::size_t>(k - 1)] >= 0) support[static_cast<std::size_t>(k - 1)] = support_of(w, positions, k);
  std::vector<std::uint8_t> member(static_cast<std::size_t>(w.node_count), 0);
  for (int r = 1; r <= sets; ++r) {
    std::int64_t last = 0;
    const std::int64_t first = set_record_range(kKeywordSetNode, r, last) + 1;
    bool any = false;
    for (std::int64_t at = first; at <= last; ++at) {
      const int p = positions.position(set_int(kKeywordSetNode, at));
      if (p > 0) member[static_cast<std::size_t>(p - 1)] = 1;
      any = any || p > 0;
    }
    if (!any) continue;
    std::vector<std::int32_t> added;
    for (int k = 1; k <= generated; ++k) {
      const std::vector<int>& corners = support[static_cast<std::size_t>(k - 1)];
      if (corners.empty()) continue;
      bool all = true;
      for (const int p : corners) all = all && member[static_cast<std::size_t>(p - 1)] != 0;
      if (all) added.push_back(w.new_id[static_cast<std::size_t>(k - 1)]);
    }
    add_generated_set_members(r, added);
    for (std::int64_t at = first; at <= last; ++at) {
      const int p = positions.position(set_int(kKeywordSetNode, at));
      if (p > 0) member[static_cast<std::size_t>(p - 1)] = 0;
    }
  }
}

// Removes the records whose element ID the workers set to 0.
int compact_records(int code, const std::vector<std::int32_t>& ids) {
  const std::int64_t si = int_stride(code, code == kCodeTet ? 6 : kSolidInts);
  int kept = 0;
  for (int k = 1; k <= static_cast<int>(ids.size()); ++k) {
    if (ids[static_cast<std::size_t>(k - 1)] == 0) continue;
    ++kept;
    if (kept != k) std::copy_n(&int_at(code, si, k, 1), si, &int_at(code, si, kept, 1));
  }
  return kept;
}

}  // namespace

void refine_mesh_region(int pass, PassCounts<6>& sizes) {
  sizes = PassCounts<6>{};
  keyword_record_ints[kCodeNode] = kNodeInts;
  keyword_record_reals[kCodeNode] = kNodeReals;
  keyword_record_ints[kCodeHex] = kSolidInts;
  keyword_record_ints[kCodePrism] = kSolidInts;

  RefineWork w;
  w.pass = pass;
  w.node_count = count(kCodeNode);
  std::vector<std::int32_t> ids(static_cast<std::size_t>(w.node_count));
  for (int k = 1; k <= w.node_count; ++k) {
    ids[static_cast<std::size_t>(k - 1)] = int_at(kCodeNode, kNodeInts, k, 1);
    w.base_node_id = std::max(w.base_node_id, ids[static_cast<std::size_t>(k - 1)]);
  }
  w.node_ids = ids.data();
  w.node_reals = w.node_count > 0 ? &real_at(kCodeNode, kNodeReals, 1, 1) : nullptr;
  NodeRecordIndex positions;
  positions.build();
  read_solids(positions, w.solids);
  RefineSolids& s = w.solids;
  w.tet_choice.assign(static_cast<std::size_t>(s.tet_count), RefineChoice{});
  w.prism_choice.assign(static_cast<std::size_t>(s.prism_count), RefineChoice{});
  w.hex_choice.assign(static_cast<std::size_t>(s.hex_count), RefineChoice{});
  w.node_min_angle.assign(static_cast<std::size_t>(w.node_count), 100.0);
  select_elements(w);

  // Room: the generated elements stay within a size that can run, and the
  // lattice of the hexahedron worker fits the largest division count.
  double elements = 0.0;
  int largest_division = 1;
  for (const RefineChoice& c : w.tet_choice) elements += c.level > 1 ? 4.0 : 0.0;
  for (const RefineChoice& c : w.prism_choice) elements += c.level > 1 ? 6.0 : 0.0;
  for (const RefineChoice& c : w.hex_choice) {
    if (c.level <= 1) continue;
    const int most = std::max(c.level, c.thick);
    largest_division = std::max(largest_division, most);
    elements += static_cast<double>(most) * most * most;
  }
  if (elements > kMaxGeneratedElements || double(w.base_node_id) + 8.0 * elements > 2147483647.0 ||
      double(model_counts.max_element_id) + elements > 2147483647.0)
    refine_error(1, 3, kMessageInvalidValue);

  s.tet_refined.assign(static_cast<std::size_t>(s.tet_count), 0);
  s.prism_refined.assign(static_cast<std::size_t>(s.prism_count), 0);
  s.hex_refined.assign(static_cast<std::size_t>(s.hex_count), 0);
  for (int e = 0; e < s.tet_count; ++e) s.tet_refined[static_cast<std::size_t>(e)] = w.tet_choice[static_cast<std::size_t>(e)].level >= 2;
  for (int e = 0; e < s.prism_count; ++e)
    s.prism_refined[static_cast<std::size_t>(e)] = w.prism_choice[static_cast<std::size_t>(e)].level >= 2;
  for (int e = 0; e < s.hex_count; ++e) s.hex_refined[static_cast<std::size_t>(e)] = w.hex_choice[static_cast<std::size_t>(e)].level >= 2;

  // Face table; three faces of one part on the same corners end the run.
  build_refine_face_table(s, w.node_count, w.faces);
  if (const int bad = classify_refine_faces(w.faces); bad != 0) {
    // A mesh error rather than an error of one command: one console line,
    // and the run ends with status 1.
    std::string line = " Error: Bad nodal connectivity at face with corner nodes";
    for (int j = 0; j < 4; ++j) line += " " + std::to_string(w.id(std::abs(w.faces.face(bad)[j])));
    write_line(kStdoutUnit, "");
    write_line(kStdoutUnit, line);
    stop_setup(1);
  }
  w.node_bend_angle.assign(static_cast<std::size_t>(w.node_count), 0.0);
  w.node_surface_normal.assign(3 * static_cast<std::size_t>(w.node_count), 0.0);
  refine_node_normals(w);
  build_hexahedron_layers(s, w.node_reals, w.faces, w.hex_thin_dir);

  w.lattice_side = largest_division + 1;
  const std::size_t lattice = static_cast<std::size_t>(w.lattice_side) * w.lattice_side * w.lattice_side;
  w.lattice_correction.assign(3 * lattice, 0.0);
  w.lattice_node.assign(lattice, 0);
  refine_tetrahedra(w);
  refine_prisms(w);
  refine_hexahedra(w);
  merge_generated_nodes(w);

  // Numbering: survivors after the largest node ID, new hexahedra after the
  // largest element ID and behind the stored hexahedron records.
  const std::int32_t V = w.base_node_id, E = model_counts.max_element_id;
  const int generated = w.generated_nodes();
  w.new_id.assign(static_cast<std::size_t>(generated), 0);
  std::int32_t next_node = V;
  for (int k = 1; k <= generated; ++k)
    if (w.new_merge[static_cast<std::size_t>(k - 1)] >= 0) w.new_id[static_cast<std::size_t>(k - 1)] = ++next_node;
  // Pass 2 removes the replaced tetrahedra and prisms first: new prisms
  // follow the prism records that stay.
  if (pass == 2) {
    keyword_record_counts[kCodeTet] = compact_records(kCodeTet, s.tet_id);
    keyword_record_counts[kCodePrism] = compact_records(kCodePrism, s.prism_id);
    model_counts.element_type_counts[ELEMENT_TETL - 1] = keyword_record_counts[kCodeTet];
    model_counts.element_type_counts[ELEMENT_PRIL - 1] = keyword_record_counts[kCodePrism];
  }
  const int node_records = count(kCodeNode), hex_records = count(kCodeHex), prism_records = count(kCodePrism);
  std::int32_t next_element = E;
  std::int64_t& new_hexes = sizes[1];
  std::int64_t& new_prisms = sizes[2];
  for (int q = 0; q < w.generated_hexes(); ++q) {
    std::int32_t* rec = &w.new_hex[10 * static_cast<std::size_t>(q)];
    for (int j = 2; j < 10; ++j)
      if (rec[j] > V) rec[j] = w.new_id[static_cast<std::size_t>(survivor(w, rec[j] - V) - 1)];
    const bool prism = rec[0] == RefineWork::kNewPrism;
    if (rec[0] >= 0) ++next_element;
    if (rec[0] == 0) ++new_hexes;
    if (prism) ++new_prisms;
    if (pass != 2) continue;
    const int code = prism ? kCodePrism : kCodeHex;
    const int position = rec[0] < 0 ? -rec[0] : prism ? prism_records + static_cast<int>(new_prisms)
                                                       : hex_records + static_cast<int>(new_hexes);
    std::int32_t* out = &int_at(code, kSolidInts, position, 1);
    if (rec[0] >= 0) out[0] = next_element;
    out[1] = rec[1];
    std::copy(rec + 2, rec + 10, out + 2);
  }
  sizes[0] = next_node - V;
  if (pass == 2) {
    for (int k = 1; k <= generated; ++k) {
      if (w.new_merge[static_cast<std::size_t>(k - 1)] < 0) continue;
      const int position = node_records + (w.new_id[static_cast<std::size_t>(k - 1)] - V);
      int_at(kCodeNode, kNodeInts, position, 1) = w.new_id[static_cast<std::size_t>(k - 1)];
      double* r = &real_at(kCodeNode, kNodeReals, position, 1);
      std::copy_n(&w.new_coord[3 * static_cast<std::size_t>(k - 1)], 3, r);
      r[3] = shared_code(w, support_of(w, positions, k));
      r[4] = 0.0;
    }
    extend_node_sets(w, positions);
    model_counts.max_element_id = next_element;
  }
  interface_lists(w, sizes);
}

// ------------------------------------------------------- contact marking

void mark_faces_by_corner_nodes(const std::int32_t* faces, int count_of) {
  for (int e = 0; e < count_of; ++e) {
    int corners[4];
    bool known = true;
    for (int j = 0; j < 4; ++j) {
      corners[j] = faces[4 * e + j] > 0 ? node_u2i(faces[4 * e + j], 0) : 0;
      known = known && corners[j] > 0;
    }
    if (!known) continue;
    if (corners[3] == corners[2]) corners[3] = 0;
    const int f = find_face_by_nodes_conn(pool_i + ip_node_ccon1, pool_i + ip_node_ccon2, pool_i + ip_face_1, corners);
    if (f > 0) pool_i[ip_face_refine + f - 1] = 1;
  }
}

void mark_refinement_interface_faces() {
  const int faces = model_counts.face_count;
  const std::int64_t listed = count(kRefineInterfaceCode);
  if (faces <= 0 || (refine_work_lists.interface_faces.empty() && listed == 0)) return;
  std::fill_n(pool_i + ip_face_refine, faces, 0);
  // The faces "*REFINE" found and the faces given by "*REFINE_INTERFACE"
  // lines both stay out of contact.
  mark_faces_by_corner_nodes(refine_work_lists.interface_faces.data(),
                             static_cast<int>(refine_work_lists.interface_faces.size() / 4));
  if (listed > 0) {
    const std::int64_t si = int_stride(kRefineInterfaceCode, 4);
    for (int k = 1; k <= listed; ++k) {
      std::int32_t face[4];
      for (int j = 0; j < 4; ++j) face[j] = j < si ? int_at(kRefineInterfaceCode, si, k, j + 1) : 0;
      if (face[3] == 0) face[3] = face[2];
      // A node the model does not have is a typing error, not a face to
      // pass over; a face the model does not have is passed over.
      for (int j = 0; j < 4; ++j)
        if (node_u2i(face[j], 0) <= 0) {
          input_error_value(kRefineInterfaceCode, k, 1, j + 1, kMessageInvalidNodeId, 1, face[j]);
          end_run_after_input_error();
        }
      mark_faces_by_corner_nodes(face, 1);
    }
  }
}
