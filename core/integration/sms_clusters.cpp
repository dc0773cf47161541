// "*SMS_CLUSTER": set-up of the clusters (node selection, breadth-first
// clustering on a uniform grid, lists, element slots, report) and the
// per-step force blend that slows a cluster's internal motion while its
// rigid motion keeps its mass.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/input/message_codes.h"
#include "core/input/keyword_codes.h"
#include "core/input/messages.h"
#include "core/input/report_writers.h"
#include "core/integration/integration_setup_hooks.h"
#include "core/integration/integration_state.h"
#include "core/integration/sms_groups.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/model_counts.h"
#include "core/mesh/tensor_math.h"
#include "core/records/entity_selection.h"  // EntityType only
#include "core/records/setup_records.h"

namespace ea = element_arrays;

namespace {

constexpr int kLabel = 30;
// Largest front of the breadth-first clustering.
constexpr std::int64_t kMaxFront = 100000;

// Slots of cluster command indices per element: 1 per tetrahedron, 3 per
// hexahedron, 2 per prism.
inline int cluster_slots(int type) { return solid_family(type) == 1 ? 3 : (solid_family(type) == 2 ? 2 : 1); }
// Row length of the size_sf arrays: one factor per slot plus one further value, so 2 for a
// tetrahedron, 4 for a hexahedron and 3 for a prism. update_cluster_size_factors steps by this
// length but writes no more than the slot entries.
inline int size_sf_length(int type) { return cluster_slots(type) + 1; }

[[noreturn]] void cluster_error(int k, int field, int message) {
  input_error(kCodeSmsClusterCommand, k, 1, field, message, 1);
  end_run_after_input_error();  // not reached: severity 1 ends the run
}

// One command's input. A dist of 0 puts the whole selection into one cluster; otherwise dist is
// the distance below which two nodes are linked. sf slows the motion relative to the rigid motion,
// sf_rot multiplies the rotational inertia.
struct ClusterCommand {
  int type = 0, id = 0, inertia = 0;
  double sf = 0.0, dist = 0.0, sf_rot = 0.0;
};

// The record strides tell how many values were stored per command, so optional values beyond the
// stride read as 0 instead of running into the next record.
ClusterCommand read_command(int k) {
  using namespace setup_records;
  const std::int64_t si = int_stride(kCodeSmsClusterCommand, 3);
  const std::int64_t sr = real_stride(kCodeSmsClusterCommand, 3);
  ClusterCommand c;
  c.type = int_at(kCodeSmsClusterCommand, si, k, 1);
  c.id = int_at(kCodeSmsClusterCommand, si, k, 2);
  c.inertia = si >= 3 ? int_at(kCodeSmsClusterCommand, si, k, 3) : 0;
  c.sf = real_at(kCodeSmsClusterCommand, sr, k, 1);
  c.dist = sr >= 2 ? real_at(kCodeSmsClusterCommand, sr, k, 2) : 0.0;
  const double rot = sr >= 3 ? real_at(kCodeSmsClusterCommand, sr, k, 3) : 0.0;
  // A rotation factor of 0 counts as not given and becomes 1 + sf: sf = 9 gives 10, the reciprocal
  // of the force factor j = 0.1 that apply_sms_clusters uses for the same command.
  c.sf_rot = rot != 0.0 ? rot : 1.0 + c.sf;
  return c;
}

// Flags the nodes of the command's entity (not those of rigid bodies).
void select_nodes(int k, const ClusterCommand& c, std::vector<std::int32_t>& flag) {
  // The caller reuses one flag array for all commands, so marks from the previous command must go
  // first.
  std::fill(flag.begin(), flag.end(), 0);
  int type = c.type, id = c.id;
  if (type == ENTITY_ALL) {
    type = ENTITY_PART_SET;
    id = kAllParts;
  }
  const IntegrationSetupHooks& h = integration_setup_hooks;
  switch (type) {
    case ENTITY_NODE_SET:
      if (h.mark_entity_nodes != nullptr) h.mark_entity_nodes(flag.data(), type, id, 0);
      if (id == -1 || h.mark_entity_nodes == nullptr) cluster_error(k, 2, kMessageInvalidNodeSetId);
      break;
    case ENTITY_PART:
      if (part_u2i(id, 0) == 0) cluster_error(k, 2, kMessageInvalidPartId);
      if (h.mark_part_nodes != nullptr) h.mark_part_nodes(id, flag.data());
      break;
    case ENTITY_PART_SET: {
      // Without the size hook the size is -1 and takes the same error exit as an invalid set. An
      // empty set passes, and the buffer below then still holds one element.
      const int size = h.part_set_size != nullptr ? h.part_set_size(id) : -1;
      if (size < 0 || h.part_set_members == nullptr) cluster_error(k, 2, kMessageInvalidPartSetId);
      std::vector<std::int32_t> parts(static_cast<std::size_t>(std::max(size, 1)));
      int n = 0;
      h.part_set_members(parts.data(), n, id, 0, size);
      for (int p = 0; p < n; ++p)
        if (h.mark_part_nodes != nullptr) h.mark_part_nodes(parts[p], flag.data());
      break;
    }
    default: cluster_error(k, 1, kMessageInvalidEntityType);
  }
  // Runs after the selection so that an entity may overlap a rigid body: its other nodes stay
  // selected.
  if (const std::int32_t* rigid = QN_INT(ip_node_rigid))
    for (std::size_t n = 0; n < flag.size(); ++n)
      if (rigid[n] != 0) flag[n] = 0;
}

// Clusters of the selected nodes: cluster number (from 1) per node in
// `cid`, 0 for nodes in no kept cluster; returns the kept count K.
int find_clusters(int k, const ClusterCommand& c, const std::vector<std::int32_t>& flag,
                  std::vector<std::int32_t>& cid) {
  const int nn = model_counts.node_count;
  const double* x = pool_r + ip_node_coord;
  std::fill(cid.begin(), cid.end(), 0);
  // Collected in ascending node order. Seeds are taken in this order too, so the cluster numbers
  // are the same in both set-up passes for the same input.
  std::vector<std::int32_t> selected;
  for (int n = 1; n <= nn; ++n)
    if (flag[n - 1] != 0) selected.push_back(n);
  const std::int64_t count = static_cast<std::int64_t>(selected.size());
  int found = 0;
  // This path has no minimum size: a single selected node still makes a cluster. An empty
  // selection quietly gives no cluster here, whereas with a distance it is an input error.
  if (c.dist == 0.0) {
    if (count == 0) return 0;
    for (int n : selected) cid[n - 1] = 1;
    found = 1;
  } else {
    if (count == 0) cluster_error(k, 1, kMessageNoNodesInsideEntity);
    double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
    for (int n : selected)
      for (int d = 0; d < 3; ++d) {
        lo[d] = std::min(lo[d], x[3 * std::int64_t{n - 1} + d]);
        hi[d] = std::max(hi[d], x[3 * std::int64_t{n - 1} + d]);
      }
    double len[3];
    for (int d = 0; d < 3; ++d) len[d] = hi[d] - lo[d];
    // The target cell edge is the cube root of the box volume per node, but at least |dist|. The
    // search below visits only the directly adjacent cells, which finds every link only if a cell
    // is no narrower than dist along an axis that has several cells.
    const double s = std::max(std::cbrt(len[0] * len[1] * len[2] / static_cast<double>(count)), std::abs(c.dist));
    std::int64_t cells[3];
    for (int d = 0; d < 3; ++d) {
      const double v = s > 0.0 && std::isfinite(len[d] / s) ? len[d] / s : 1.0;
      // Truncation makes the cells at least s wide: a length of 10 with s = 3 gives 3 cells of
      // 3.33. The cap keeps the conversion to an integer in range, and an axis shorter than s
      // still gets one cell.
      cells[d] = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::min(v, 1e9)));
    }
    // Bounds the grid memory by the node count. Removing cells only widens the rest, so the
    // adjacent-cell search stays valid. With 10 nodes, 5 x 5 x 1 shrinks to 4 x 4 x 1 and then 3 x
    // 3 x 1. It ends at the latest at one cell, as count is at least 1 here.
    while (cells[0] * cells[1] * cells[2] > count) {
      const std::int64_t top = std::max({cells[0], cells[1], cells[2]});
      for (int d = 0; d < 3; ++d)
        if (cells[d] == top && cells[d] > 1) --cells[d];
    }
    double width[3];
    for (int d = 0; d < 3; ++d) width[d] = len[d] / static_cast<double>(cells[d]);
    auto cell_of = [&](int n, std::int64_t* kk) {
      for (int d = 0; d < 3; ++d) {
        // A flat direction has width 0 and puts its nodes into cell 1.
        const double v = width[d] > 0.0 ? (x[3 * std::int64_t{n - 1} + d] - lo[d]) / width[d] : 0.0;
        const std::int64_t i = std::isfinite(v) ? static_cast<std::int64_t>(std::min(v, 1e9)) + 1 : 1;
        // A node on the upper face of the box computes to cells[d] + 1 and is pulled back into the
        // last cell.
        kk[d] = std::clamp<std::int64_t>(i, 1, cells[d]);
      }
    };
    const std::int64_t total_cells = cells[0] * cells[1] * cells[2];
    // Becomes the offsets of a counting sort: cell q owns sorted[start[q]] up to but excluding
    // sorted[start[q + 1]]. Counting at q + 1 makes the running sum give starts directly: cells
    // with 2 and 1 nodes count as 0, 0, 2, 1 and sum to 0, 0, 2, 3.
    std::vector<std::int64_t> start(static_cast<std::size_t>(total_cells) + 2, 0);
    std::vector<std::int64_t> node_cell(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i) {
      std::int64_t kk[3];
      cell_of(selected[i], kk);
      node_cell[i] = (kk[2] - 1) * cells[0] * cells[1] + (kk[1] - 1) * cells[0] + kk[0];
      ++start[node_cell[i] + 1];
    }
    for (std::int64_t q = 1; q <= total_cells + 1; ++q) start[q] += start[q - 1];
    std::vector<std::int32_t> sorted(static_cast<std::size_t>(count));
    {
      // The scatter advances its offsets, so it works on a copy; the search still needs the
      // original starts.
      std::vector<std::int64_t> fill(start.begin(), start.end());
      for (std::int64_t i = 0; i < count; ++i) sorted[fill[node_cell[i]]++] = selected[i];
    }
    std::vector<std::int64_t> cell_by_node(static_cast<std::size_t>(nn) + 1, 0);
    for (std::int64_t i = 0; i < count; ++i) cell_by_node[selected[i]] = node_cell[i];

    std::vector<std::int32_t> front, next;
    const double d2max = c.dist * c.dist;
    std::size_t seed_at = 0;
    int cluster = 0;
    std::vector<std::int64_t> sizes;
    // Each turn grows one cluster from the lowest node not yet taken. Node marks are not cleared
    // inside this loop, so seed_at never has to move back.
    for (;;) {
      while (seed_at < selected.size() && cid[selected[seed_at] - 1] != 0) ++seed_at;
      if (seed_at == selected.size()) break;
      ++cluster;
      const int seed = selected[seed_at];
      cid[seed - 1] = cluster;
      std::int64_t size = 1;
      front.assign(1, seed);
      while (!front.empty()) {
        next.clear();
        for (int q : front) {
          // Made 0-based to split the cell number into its three indices, with x running fastest;
          // the + 1 in the inner loop restores the 1-based number that start uses.
          const std::int64_t cq = cell_by_node[q] - 1;
          const std::int64_t qx = cq % cells[0], qy = (cq / cells[0]) % cells[1], qz = cq / (cells[0] * cells[1]);
          const double* xq = x + 3 * std::int64_t{q - 1};
          for (std::int64_t iz = std::max<std::int64_t>(0, qz - 1); iz <= std::min(cells[2] - 1, qz + 1); ++iz)
            for (std::int64_t iy = std::max<std::int64_t>(0, qy - 1); iy <= std::min(cells[1] - 1, qy + 1); ++iy)
              for (std::int64_t ix = std::max<std::int64_t>(0, qx - 1); ix <= std::min(cells[0] - 1, qx + 1);
                   ++ix) {
                const std::int64_t cell = iz * cells[0] * cells[1] + iy * cells[0] + ix + 1;
                for (std::int64_t p = start[cell]; p < start[cell + 1]; ++p) {
                  const int j = sorted[p];
                  if (j == q || cid[j - 1] != 0) continue;
                  const double* xj = x + 3 * std::int64_t{j - 1};
                  const double dx = xj[0] - xq[0], dy = xj[1] - xq[1], dz = xj[2] - xq[2];
                  // The limit is strict: a node exactly dist away is not linked. Links chain, so
                  // with dist = 1 nodes at 0, 0.9 and 1.8 form one cluster although its ends are
                  // 1.8 apart. The sign of dist has no effect because it is squared.
                  if (!(dx * dx + dy * dy + dz * dz < d2max)) continue;
                  // Marked when found, not when expanded, so a node reached from several front
                  // nodes enters the next front once.
                  cid[j - 1] = cluster;
                  ++size;
                  next.push_back(j);
                  if (static_cast<std::int64_t>(next.size()) > kMaxFront) cluster_error(k, 3, kMessageTooLargeDistanceTolerance);
                }
              }
        }
        front.swap(next);
      }
      sizes.push_back(size);
    }
    // Clusters of one node are dropped; the kept ones are renumbered.
    std::vector<std::int32_t> renumber(sizes.size() + 1, 0);
    // Sizes 3, 1, 4 map the clusters 1, 2, 3 to 1, 0, 2 and return 2.
    for (std::size_t q = 0; q < sizes.size(); ++q)
      if (sizes[q] >= 2) renumber[q + 1] = ++found;
    for (int n : selected) cid[n - 1] = renumber[cid[n - 1]];
    return found;
  }
  return found;
}

// Direction code of an element whose nodes all lie in kept clusters.
int direction_code(int type, const std::int32_t* nodes, const std::vector<std::int32_t>& cid) {
  // Local node numbers are 1-based, as are the node indices stored in the element.
  auto c = [&](int local) { return cid[nodes[local - 1] - 1]; };
  auto same = [&](std::initializer_list<std::pair<int, int>> pairs) {
    for (const auto& p : pairs)
      if (c(p.first) != c(p.second)) return false;
    return true;
  };
  switch (solid_family(type)) {
    case 0: {
      const int n = kTypeNodes[type - 1];
      // A tetrahedron compares all nodes of its type. The hexahedron and prism tests below look at
      // local nodes 1 to 8 and 1 to 6, so further nodes of such a type do not affect the code.
      for (int i = 2; i <= n; ++i)
        if (c(i) != c(1)) return 0;
      return 1;
    }
    case 1: {
      // Each test asks whether the four edges along one local direction stay inside a cluster; the
      // clusters may differ from edge to edge.
      const bool a = same({{1, 2}, {4, 3}, {5, 6}, {8, 7}});
      const bool b = same({{1, 4}, {2, 3}, {5, 8}, {6, 7}});
      const bool cc = same({{1, 5}, {2, 6}, {3, 7}, {4, 8}});
      // The codes list single directions first, then pairs, to match kFlags in
      // set_element_cluster_id. With a and cc true and b false the index is 5, the code 6 and the
      // flags there 1, 0, 1.
      static constexpr int kCode[8] = {0, 1, 2, 4, 3, 6, 5, 7};  // index a + 2b + 4c
      return kCode[(a ? 1 : 0) + (b ? 2 : 0) + (cc ? 4 : 0)];
    }
    default: {
      // Code 1 needs nodes 1, 2, 5 in one cluster and 3, 4, 6 in one; code 2 needs the three edges
      // joining these triangles each inside a cluster; code 3 means both.
      const int first = (c(1) == c(2) && c(2) == c(5) && c(3) == c(4) && c(4) == c(6)) ? 1 : 0;
      const int second = same({{1, 4}, {2, 3}, {5, 6}}) ? 2 : 0;
      return first + second;
    }
  }
}

std::int32_t* cluster_slots_of(int e, int type) {
  if (ea::cluster_id.empty(POOL_I, type)) return nullptr;
  return pool_i + ea::cluster_id.base(type) + std::int64_t{cluster_slots(type)} * (e - 1);
}

}  // namespace

// Stores the command index, not the cluster number, in the slots that the code from direction_code
// selects. A type without slot storage is ignored. For a hexahedron all three slots are rewritten,
// so unselected ones become 0; for the other families unselected slots keep their value.
void set_element_cluster_id(int e, int type, int code, int command) {
  std::int32_t* slot = is_solid_type(type) ? cluster_slots_of(e, type) : nullptr;
  if (slot == nullptr) return;
  switch (solid_family(type)) {
    case 0:
      if (code == 1) slot[0] = command;
      return;
    case 1: {
      static constexpr int kFlags[8][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1},
                                           {1, 1, 0}, {0, 1, 1}, {1, 0, 1}, {1, 1, 1}};
      const int* f = kFlags[code >= 0 && code <= 7 ? code : 0];
      for (int i = 0; i < 3; ++i) slot[i] = command * f[i];
      return;
    }
    default:
      if (code == 1 || code == 3) slot[0] = command;
      if (code == 2 || code == 3) slot[1] = command;
      return;
  }
}

// Carries the commands' current sf values into the per-element size factors through the stored
// slots. It runs at the end of the set-up and at each force blend, so a changed sf array reaches
// the elements at the next blend.
void update_cluster_size_factors() {
  const double* sf = QN_REAL(ip_sms_cluster_sf);
  if (sf == nullptr) return;
  const int commands = integration_state.sms_cluster_commands;
  for (int t = 1; t <= kSolidTypeCount; ++t) {
    const int count = model_counts.element_type_counts[t - 1];
    if (count <= 0 || ea::cluster_id.empty(POOL_I, t) || element_arrays::esize.empty(POOL_R, t)) continue;
    const int slots = cluster_slots(t);
    const std::int32_t* id = pool_i + ea::cluster_id.base(t);
    const int length = size_sf_length(t);
    double* size_sf = nullptr;
    switch (t) {
      case ELEMENT_TETL: size_sf = QN_REAL(ip_tetl_size_sf); break;
      case ELEMENT_HEXL: size_sf = QN_REAL(ip_hexl_size_sf); break;
      case ELEMENT_TETQ: size_sf = QN_REAL(ip_tetq_size_sf); break;
      case ELEMENT_HEXQ: size_sf = QN_REAL(ip_hexq_size_sf); break;
      case ELEMENT_TETC: size_sf = QN_REAL(ip_tetc_size_sf); break;
      case ELEMENT_HEXC: size_sf = QN_REAL(ip_hexc_size_sf); break;
      case ELEMENT_PRIL: size_sf = QN_REAL(ip_pril_size_sf); break;
      case ELEMENT_PRIQ: size_sf = QN_REAL(ip_priq_size_sf); break;
      default: size_sf = QN_REAL(ip_pric_size_sf); break;
    }
    if (size_sf == nullptr) continue;
    const bool hexahedron = solid_family(t) == 1 && !ea::sms.empty(POOL_S, t);
    for (int e = 1; e <= count; ++e) {
      const std::int32_t* s = id + std::int64_t{slots} * (e - 1);
      double* f = size_sf + std::int64_t{length} * (e - 1);
      bool any = false;
      // Slots that name no valid command leave their factor as it was.
      for (int i = 0; i < slots; ++i)
        if (s[i] >= 1 && s[i] <= commands) {
          f[i] = sf[s[i] - 1];
          any = true;
        }
      // Takes the smallest of the three directional factors, including those of directions no
      // command has set.
      if (hexahedron && any) set_element_sms2(e, t, std::min({f[0], f[1], f[2]}));
    }
  }
}

// Pass 1 only counts: the kept clusters and the total length of their node lists. Pass 2 repeats
// the same clustering and writes into the pool arrays, which must therefore exist with room for
// these counts before it is called. Node coordinates and selection must not change between the
// passes, or the counts no longer fit.
void setup_sms_clusters_pass(int pass, std::int64_t& clusters, std::int64_t& list_length, bool setup_only) {
  const int commands = setup_records::count(kCodeSmsClusterCommand);
  integration_state.sms_cluster_commands = commands;
  clusters = 0;
  list_length = 0;
  if (commands <= 0 || (pass == 2 && setup_only)) return;
  const int nn = model_counts.node_count;
  std::vector<std::int32_t> flag(static_cast<std::size_t>(nn), 0), cid(static_cast<std::size_t>(nn), 0);
  double* sf_of = pass == 2 ? pool_r + ip_sms_cluster_sf : nullptr;
  std::int32_t* ptr = pass == 2 ? pool_i + ip_sms_cluster_ptr : nullptr;
  std::int32_t* list = pass == 2 ? pool_i + ip_sms_cluster_node : nullptr;
  std::int32_t* n2c = pass == 2 ? pool_i + ip_sms_cluster_n2c : nullptr;
  double* data = pass == 2 ? pool_r + ip_sms_cluster_data : nullptr;
  if (pass == 2) {
    std::fill_n(n2c, nn, 0);
    // List starts are 1-based with one closing entry: clusters of 3 and 2 nodes give 1, 4, 6.
    ptr[0] = 1;
    echo_report_heading("[ SMS CLUSTER ]");
    echo_blank_line();
  }
  for (int k = 1; k <= commands; ++k) {
    const ClusterCommand c = read_command(k);
    if (pass == 2) sf_of[k - 1] = c.sf;
    select_nodes(k, c, flag);
    const int kept = find_clusters(k, c, flag, cid);
    std::int64_t members = 0;
    for (int n = 1; n <= nn; ++n)
      if (cid[n - 1] != 0) ++members;
    if (pass == 2) {
      // Node lists of the new clusters in descending node index.
      std::vector<std::int64_t> fill(static_cast<std::size_t>(kept) + 1, 0);
      std::vector<std::int64_t> size(static_cast<std::size_t>(kept) + 1, 0);
      for (int n = 1; n <= nn; ++n)
        if (cid[n - 1] != 0) ++size[cid[n - 1]];
      for (int q = 1; q <= kept; ++q) {
        // Clusters are numbered on across commands, so the local number q is shifted by those of
        // the earlier commands.
        const std::int64_t g = clusters + q;
        ptr[g] = static_cast<std::int32_t>(ptr[g - 1] + size[q]);
        fill[q] = ptr[g - 1];
        double* rec = data + kClusterRecord * (g - 1);
        std::fill_n(rec, kClusterRecord, 0.0);
        // Entries 0 to 2 hold the command index, the rotation factor and the inertia flag. The
        // rest start at 0, and apply_sms_clusters reads a 0 in entry 3 as "mass and inertia not
        // yet stored".
        rec[0] = k;
        rec[1] = c.sf_rot;
        rec[2] = c.inertia;
      }
      for (int n = nn; n >= 1; --n) {
        const int q = cid[n - 1];
        if (q == 0) continue;
        list[fill[q]++ - 1] = n;
        // n2c keeps the entries of earlier commands, so a node claimed by two commands ends the
        // run here. Pass 1 does not make this test.
        if (n2c[n - 1] != 0) cluster_error(k, 1, kMessageNodeCanOnlyOccurInOne);
        n2c[n - 1] = static_cast<std::int32_t>(clusters + q);
      }
      echo_int(padded_label("  COMMAND ID", kLabel), k, kLabel, 1);
      echo_real(padded_label("  dist_max", kLabel), c.dist, kLabel);
      echo_real(padded_label("  sf", kLabel), c.sf, kLabel);
      echo_real(padded_label("  sf_rot", kLabel), c.sf_rot, kLabel);
      echo_int(padded_label("  Inertia flag", kLabel), c.inertia, kLabel, 1);
      echo_int(padded_label("  Number of clusters", kLabel), kept, kLabel, 1);
      echo_blank_line();
      // Element slots of the elements that lie wholly in this command's clusters.
      for (int t = 1; t <= kSolidTypeCount; ++t) {
        const int count = model_counts.element_type_counts[t - 1];
        const int n = kTypeNodes[t - 1];
        if (count <= 0) continue;
        const std::int32_t* node = pool_i + ea::node.base(t);
        for (int e = 1; e <= count; ++e) {
          const std::int32_t* nodes = node + std::int64_t{n} * (e - 1);
          bool inside = true;
          // The index range is tested before cid is read, and the loop stops at the first node
          // outside the clusters.
          for (int i = 0; i < n && inside; ++i) inside = nodes[i] >= 1 && nodes[i] <= nn && cid[nodes[i] - 1] != 0;
          if (inside) set_element_cluster_id(e, t, direction_code(t, nodes, cid), k);
        }
      }
    }
    clusters += kept;
    list_length += members;
  }
  integration_state.sms_cluster_count = static_cast<std::int32_t>(clusters);
  if (pass == 2) update_cluster_size_factors();
}

// Mass, centre and inverse inertia of the list entries first to last, 0-based and inclusive.
// Entries that are not positive are skipped. With zero total mass the inverse inertia is left
// untouched, so the caller must have set it.
void cluster_mass_properties(const std::int32_t* list, const double* mass, const double* coord, double rot_scale,
                             double* inverse_inertia, double& total_mass, double* centre, int isotropic,
                             std::int64_t first, std::int64_t last) {
  double m = 0.0, s[3] = {0, 0, 0}, sxx = 0, syy = 0, szz = 0, sxy = 0, sxz = 0, syz = 0;
  for (std::int64_t k = first; k <= last; ++k) {
    const int n = list[k];
    if (n <= 0) continue;
    const double mi = mass[n - 1];
    const double* x = coord + 3 * std::int64_t{n - 1};
    m += mi;
    for (int d = 0; d < 3; ++d) s[d] += mi * x[d];
    sxx += mi * x[0] * x[0];
    syy += mi * x[1] * x[1];
    szz += mi * x[2] * x[2];
    sxy += mi * x[0] * x[1];
    sxz += mi * x[0] * x[2];
    syz += mi * x[1] * x[2];
  }
  total_mass = m;
  if (m == 0.0) {
    for (int d = 0; d < 3; ++d) centre[d] = s[d];
    return;
  }
  double c[3];
  for (int d = 0; d < 3; ++d) c[d] = centre[d] = s[d] / m;
  // Shifts the moments from the origin to the centre of mass. Unit masses at x = 1 and x = 3 give
  // sxx = 10, m = 2 and a centre of 2, so iyy = 10 - 2 x 4 = 2, which is two masses at distance 1.
  const double ixx = syy + szz - m * (c[1] * c[1] + c[2] * c[2]);
  const double iyy = sxx + szz - m * (c[0] * c[0] + c[2] * c[2]);
  const double izz = sxx + syy - m * (c[0] * c[0] + c[1] * c[1]);
  const double ixy = -sxy + m * c[0] * c[1];
  const double ixz = -sxz + m * c[0] * c[2];
  const double iyz = -syz + m * c[1] * c[2];
  const double imax = std::max({ixx, iyy, izz});
  double t[9];
  if (isotropic != 0) {
    std::fill_n(t, 9, 0.0);
    t[0] = t[4] = t[8] = rot_scale * imax;
  } else {
    // Mixing in 1 % of the largest moment keeps the tensor invertible when the nodes lie on a
    // line. In the example above ixx is 0, but the entry becomes 0.02 times rot_scale.
    t[0] = rot_scale * (0.99 * ixx + 0.01 * imax);
    t[4] = rot_scale * (0.99 * iyy + 0.01 * imax);
    t[8] = rot_scale * (0.99 * izz + 0.01 * imax);
    // The products of inertia already carry their minus sign, so they enter the tensor as they
    // are.
    t[1] = t[3] = rot_scale * ixy;
    t[2] = t[6] = rot_scale * ixz;
    t[5] = t[7] = rot_scale * iyz;
  }
  // Without any moment there is nothing to invert; a zero inverse makes every torque give zero
  // angular acceleration.
  if (imax == 0.0) {
    std::fill_n(inverse_inertia, 9, 0.0);
    return;
  }
  double det = 0.0;
  inv_3x3(t, inverse_inertia, det);
}

// Phase 1 raises the added mass of merged nodes; any other phase replaces the nodal forces by the
// blend. The blend belongs after the nodal forces are complete, since forces added later would act
// at full strength.
void apply_sms_clusters(double* force, double* mass, int phase) {
  const int clusters = integration_state.sms_cluster_count;
  if (clusters <= 0) return;
  std::int32_t* list = pool_i + ip_sms_cluster_node;
  const std::int32_t* ptr = pool_i + ip_sms_cluster_ptr;
  double* data = pool_r + ip_sms_cluster_data;
  const double* sf = pool_r + ip_sms_cluster_sf;
  const std::int32_t* merge = QN_INT(ip_node_merge);
  if (phase == 1) {
    double* addmass = QN_REAL(ip_node_addmass);
    if (merge == nullptr || addmass == nullptr) return;
    const double* m = pool_r + ip_node_mass;
    for (int c = 1; c <= clusters; ++c) {
      const double f = sf[static_cast<int>(data[kClusterRecord * (c - 1)]) - 1];
      for (int k = ptr[c - 1]; k < ptr[c]; ++k) {
        // The blend marks excluded nodes by a negative list entry, so the node number is recovered
        // here.
        const int n = std::abs(list[k - 1]);
        // The result builds on the value already held: 0 added, mass 2 and f = 9 give 18, and a
        // second call without a reset would scale that again.
        if (merge[n - 1] != 0) addmass[n - 1] = (addmass[n - 1] + m[n - 1]) * f;
      }
    }
    return;
  }
  update_cluster_size_factors();
  const std::int32_t* rigid = QN_INT(ip_node_rigid);
  const double* x = pool_r + ip_node_coord;
  for (int c = 1; c <= clusters; ++c) {
    double* rec = data + kClusterRecord * (c - 1);
    // Turns the 1-based starts into a 0-based inclusive range.
    const std::int64_t first = ptr[c - 1] - 1, last = ptr[c] - 2;
    for (std::int64_t k = first; k <= last; ++k) {
      const int n = list[k];
      // Tied and rigid nodes are left out of the sums and of the blend. The mark is written into
      // the stored list and is not undone here, so such a node stays out in later steps.
      if (n > 0 && ((merge != nullptr && merge[n - 1] != 0) || (rigid != nullptr && rigid[n - 1] != 0)))
        list[k] = -n;
    }
    double inv[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0}, m = 0.0, centre[3] = {0, 0, 0};
    // Flag 0 recomputes the full tensor in each step. Any other flag computes an isotropic inertia
    // once, keeps mass and inverse in entries 3 and 4, and afterwards updates just the centre.
    if (rec[2] == 0.0) {
      cluster_mass_properties(list, mass, x, rec[1], inv, m, centre, 0, first, last);
    } else if (rec[3] == 0.0) {
      cluster_mass_properties(list, mass, x, rec[1], inv, m, centre, 1, first, last);
      rec[3] = m;
      rec[4] = inv[0];
    } else {
      m = rec[3];
      inv[0] = inv[4] = inv[8] = rec[4];
      double sm = 0.0, s[3] = {0, 0, 0};
      for (std::int64_t k = first; k <= last; ++k) {
        const int n = list[k];
        if (n <= 0) continue;
        sm += mass[n - 1];
        for (int d = 0; d < 3; ++d) s[d] += mass[n - 1] * x[3 * std::int64_t{n - 1} + d];
      }
      if (sm != 0.0)
        for (int d = 0; d < 3; ++d) centre[d] = s[d] / sm;
    }
    if (m == 0.0) continue;
    double fsum[3] = {0, 0, 0}, torque[3] = {0, 0, 0}, sx[3] = {0, 0, 0};
    // Force and torque sums must be complete before the next loop overwrites the forces they are
    // built from.
    for (std::int64_t k = first; k <= last; ++k) {
      const int n = list[k];
      if (n <= 0) continue;
      const double* xn = x + 3 * std::int64_t{n - 1};
      const double* f = force + 3 * std::int64_t{n - 1};
      for (int d = 0; d < 3; ++d) sx[d] += mass[n - 1] * xn[d];
      const double r[3] = {xn[0] - centre[0], xn[1] - centre[1], xn[2] - centre[2]};
      for (int d = 0; d < 3; ++d) fsum[d] += f[d];
      torque[0] += r[1] * f[2] - r[2] * f[1];
      torque[1] += r[2] * f[0] - r[0] * f[2];
      torque[2] += r[0] * f[1] - r[1] * f[0];
    }
    for (int d = 0; d < 3; ++d) rec[5 + d] = sx[d] / m;
    const double ac[3] = {fsum[0] / m, fsum[1] / m, fsum[2] / m};
    double alpha[3];
    // Reads the inverse by columns; the tensor is symmetric, so rows would give the same result.
    for (int i = 0; i < 3; ++i) alpha[i] = inv[i] * torque[0] + inv[3 + i] * torque[1] + inv[6 + i] * torque[2];
    const double j = 1.0 / (1.0 + sf[static_cast<int>(rec[0]) - 1]);
    for (std::int64_t k = first; k <= last; ++k) {
      const int n = list[k];
      if (n <= 0) continue;
      const double* xn = x + 3 * std::int64_t{n - 1};
      const double r[3] = {xn[0] - centre[0], xn[1] - centre[1], xn[2] - centre[2]};
      // Acceleration of the node if the cluster moved as a rigid body: alpha x r plus the
      // acceleration of the centre.
      const double a[3] = {alpha[1] * r[2] - alpha[2] * r[1] + ac[0], alpha[2] * r[0] - alpha[0] * r[2] + ac[1],
                           alpha[0] * r[1] - alpha[1] * r[0] + ac[2]};
      double* f = force + 3 * std::int64_t{n - 1};
      // Scales the deviation from the rigid motion by j. With sf = 9, mass 2, force 10 and a = 1,
      // the force becomes 0.1 x 10 + 2 x 0.9 x 1 = 2.8: the acceleration falls from 5 to 1.4, so
      // its excess over a drops from 4 to 0.4. The summed force is unchanged as long as m is the
      // sum of the node masses.
      for (int d = 0; d < 3; ++d) f[d] = j * f[d] + mass[n - 1] * (1.0 - j) * a[d];
    }
  }
}
