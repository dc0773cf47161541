// Set-up of the rigid bodies: sizing pass, grouping of the rigid parts,
// body properties, node lists, reports and the title tables of the rigid-body
// history files.
#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "core/database/file_units.h"
#include "core/database/run_paths.h"
#include "core/input/keyword_codes.h"
#include "core/input/message_codes.h"
#include "core/input/messages.h"
#include "core/input/report_writers.h"
#include "core/integration/integration_setup_hooks.h"
#include "core/mesh/eigen_polar.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/faces.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/model_counts.h"
#include "core/mesh/tensor_math.h"
#include "core/rigid/rigid_bodies.h"
#include "core/records/entity_selection.h"
#include "core/records/part_data.h"
#include "core/records/part_table.h"
#include "core/records/setup_records.h"

namespace rigid {

// A slot stores no length of its own; the length is the distance to the start of the next slot of
// the same letter. The slots must therefore lie in order, and slot + 1 must be a valid entry.
std::int64_t array_length(PoolLetter letter, int slot) {
  return pool_slots[letter][slot + 1].first - pool_slots[letter][slot].first;
}

}  // namespace rigid

namespace {

using namespace rigid;
using setup_records::int_at;
using setup_records::int_stride;
using setup_records::real_at;
using setup_records::real_stride;

constexpr int kLabel = 30;
// The counts of integers and reals per command serve as strides into the set-up records, so they
// must agree with the way the commands were stored.
constexpr int kConnectorInts = 7;
constexpr int kAddNodesInts = 4;
constexpr int kInertiaInts = 1;
constexpr int kInertiaReals = 13;
// One stride for both the integer and the real record of an analytic contact body.
constexpr int kEfcValues = 100;

int node_count() { return model_counts.node_count; }

// Work arrays of node length, reused by every pass.
struct NodeFlags {
  // Node i sits at v[i - 1]. A 0 means not marked and 1 a node of the set; -1 is given to a tied
  // node whose mass counts for the body but which stays out of its node list.
  std::vector<std::int32_t> v;
  // At least one element is kept, so that data() points to storage even in a model without nodes.
  NodeFlags() : v(static_cast<std::size_t>(std::max(model_counts.node_count, 1)), 0) {}
  void clear() { std::fill(v.begin(), v.end(), 0); }
  std::int32_t* data() { return v.data(); }
  int count() const { return static_cast<int>(std::count_if(v.begin(), v.end(), [](std::int32_t f) { return f != 0; })); }
};

// ------------------------------------------------------------- entities

// The nodes of a "*CONNECTOR_RIGID" or "*RIGID_BODY_ADD_NODES" entity; an
// entity set that does not exist is an input error of the command.
void mark_command_entity(std::int32_t* flags, int code, int k, int entity_type, int entity_id, int id_field) {
  if (integration_setup_hooks.mark_entity_nodes == nullptr) return;
  // The hook reports a set it cannot find by writing -1 into its ID argument. It therefore works
  // on copies, and the tests must follow the call.
  int type = entity_type, id = entity_id;
  integration_setup_hooks.mark_entity_nodes(flags, type, id, code);
  if (id == -1 && type == ENTITY_NODE_SET) input_error(code, k, 1, id_field, kMessageInvalidNodeSetId, 1);
  if (id == -1 && type == ENTITY_GEOMETRY) input_error(code, k, 1, id_field, kMessageInvalidGeometryId, 1);
}

// Parts are handled by index in this code, while the hook expects the user's ID.
void mark_part(int part, std::int32_t* flags) {
  if (integration_setup_hooks.mark_part_nodes != nullptr) integration_setup_hooks.mark_part_nodes(part_i2u(part), flags);
}

int add_nodes_count() { return setup_records::count(kCodeAddNodes); }
int add_nodes_int(int k, int j) { return int_at(kCodeAddNodes, int_stride(kCodeAddNodes, kAddNodesInts), k, j); }

// The entities of the "*RIGID_BODY_ADD_NODES" commands of the part.
void mark_added_nodes(int part, std::int32_t* flags) {
  // The commands hold user IDs, so the part index is converted once before the comparison. Several
  // commands may name the same part; their nodes add up in the flags.
  const int id = part_i2u(part);
  for (int k = 1; k <= add_nodes_count(); ++k)
    if (add_nodes_int(k, 2) == id) mark_command_entity(flags, kCodeAddNodes, k, add_nodes_int(k, 3), add_nodes_int(k, 4), 3);
}

int connector_count() { return setup_records::count(kCodeConnectorRigidCommand); }
int connector_int(int k, int j) { return int_at(kCodeConnectorRigidCommand, int_stride(kCodeConnectorRigidCommand, kConnectorInts), k, j); }
std::string_view connector_title(int k) { return setup_records::text_at(kCodeConnectorRigidCommand, 80, k); }

// A connector's set completed: the members of the split-node groups of its
// nodes, the further nodes of every face whose corners all belong to it, and
// the split groups again.
void complete_connector_set(std::int32_t* flags) {
  const int n = node_count();
  auto split_groups = [&]() {
    if (model_counts.split_group_count <= 0) return;
    // The loop tests a snapshot, so a node flagged during this pass does not bring in a group of
    // its own and the result does not depend on the node numbering.
    const std::vector<std::int32_t> before(flags, flags + n);
    int group[64];
    for (int i = 1; i <= n; ++i) {
      if (before[i - 1] == 0) continue;
      const int m = split_group_nodes(i, group, 64);
      for (int g = 0; g < m; ++g)
        if (group[g] >= 1 && group[g] <= n) flags[group[g] - 1] = 1;
    }
  };
  split_groups();
  // An index outside 1..n counts as not flagged, which keeps the lookup inside the array.
  auto flagged = [&](int i) { return i >= 1 && i <= n && flags[i - 1] != 0; };
  for (int f = 1; f <= model_counts.face_count; ++f) {
    const std::int32_t* rec = pool_i + ip_face_1 + std::int64_t{kFaceRecord} * (f - 1);
    // A face with three corners has 0 in the fourth place and the third corner is tested twice:
    // corners 5, 8, 9, 0 are checked as 5, 8, 9, 9. Without this, a triangle could not pass the
    // test.
    const int fourth = rec[3] != 0 ? rec[3] : rec[2];
    if (!(flagged(rec[0]) && flagged(rec[1]) && flagged(rec[2]) && flagged(fourth))) continue;
    int nodes[kMaxFaceNodes] = {};
    face_nodes(f, nodes);
    // The first four places are the corners, which are flagged already; unused places hold 0 and
    // are skipped.
    for (int s = 4; s < kMaxFaceNodes; ++s)
      if (nodes[s] >= 1 && nodes[s] <= n) flags[nodes[s] - 1] = 1;
  }
  // The face nodes just added may belong to split groups themselves, hence the second pass.
  split_groups();
}

// The bare set (complete false) is used to find the part a connector touches and to add its nodes
// to that part's body. The completed set is used for sizing, for the report and for a connector
// that forms a body of its own.
void mark_connector(int k, std::int32_t* flags, bool complete) {
  mark_command_entity(flags, kCodeConnectorRigidCommand, k, connector_int(k, 2), connector_int(k, 3), 3);
  if (complete) complete_connector_set(flags);
}

// ------------------------------------------------- analytic contact bodies

int efc_count() {
  if (named_array_empty(POOL_I, named_slot::ip_efc_idata) || named_array_empty(POOL_R, named_slot::ip_efc_rdata))
    return 0;
  // The shorter array decides, so that a record index stays inside both. Lengths of 250 and 300
  // give 250 / 100 = 2 bodies; an incomplete record at the end is dropped.
  return static_cast<int>(std::min(array_length(POOL_I, named_slot::ip_efc_idata),
                                   array_length(POOL_R, named_slot::ip_efc_rdata)) /
                          kEfcValues);
}
const std::int32_t* efc_ints(int e) { return pool_i + ip_efc_idata + std::int64_t{kEfcValues} * (e - 1); }
const double* efc_reals(int e) { return pool_r + ip_efc_rdata + std::int64_t{kEfcValues} * (e - 1); }

// Lets a rigid part without nodes still form a body. Place 1 of the integer record is compared
// with the part index, not with the user's ID.
bool part_has_efc(int part) {
  for (int e = 1; e <= efc_count(); ++e)
    if (efc_ints(e)[1] == part) return true;
  return false;
}

// ------------------------------------------------------------ 3x3 helpers

// Full matrix (by columns) of the inertia sums xx, yy, zz, xy, yz, xz.
void full_inertia(const double* s, double* m) { symmetric_to_full(s, m); }

// m = V diag(lam) V^T with the eigenvectors as the columns of V.
void rebuild_from_eigen(const double* v, const double* lam, double* m) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double s = 0.0;
      // v[i + 3 * k] is component i of eigenvector k, so each k adds lam[k] times the outer
      // product of one eigenvector with itself.
      for (int k = 0; k < 3; ++k) s += v[i + 3 * k] * lam[k] * v[j + 3 * k];
      m[i + 3 * j] = s;
    }
}

void scaled_identity(double s, double* m) {
  // In a 3x3 matrix stored in nine places the diagonal sits at 0, 4 and 8, the multiples of 4.
  for (int i = 0; i < 9; ++i) m[i] = i % 4 == 0 ? s : 0.0;
}

// ----------------------------------------------------------- properties

struct InertiaCommand {
  bool given = false;
  // In the order of the command: r[0] is the mass, r[1] to r[3] the centre, r[4] to r[9] the
  // inertia as xx, yy, zz, xy, yz, xz.
  double r[kInertiaReals] = {};
};

// Fills the record of body b from the flagged nodes (flag 1 or -1) and, in
// mode 1, the analytic contact bodies of the master part; appends the nodes
// flagged 1 to the body node list.
void compute_rigid_body_properties(int b, const std::int32_t* flags, int mode, int master, const InertiaCommand& given,
                                   int& list_length) {
  // The sums are taken about the global origin in one pass and moved to the centre of mass
  // afterwards, since the centre is known only once the masses are summed. Bodies must be handled
  // in increasing b, because list_length runs on from one to the next and ip_rigid_nptr is built
  // from it. Mode 1 is a body made of parts; mode 2 is a free connector, which gets an isotropic
  // inertia.
  const int n = node_count();
  const double* x = pool_r + ip_node_coord;
  const double* vel = pool_r + ip_node_velo;
  double* mass = pool_r + ip_node_mass;
  double m_sum = 0.0, s[3] = {}, p[3] = {}, sums[6] = {};
  for (int i = 1; i <= n; ++i) {
    if (flags[i - 1] != 1 && flags[i - 1] != -1) continue;
    accumulate_point_mass(x + 3 * std::int64_t{i - 1}, vel + 3 * std::int64_t{i - 1}, mass[i - 1], m_sum, s, p, sums);
  }
  double inertia[9];
  full_inertia(sums, inertia);
  if (mode == 1) {
    for (int e = 1; e <= efc_count(); ++e) {
      if (efc_ints(e)[1] != master) continue;
      const double* r = efc_reals(e);
      // The real record holds the mass at 20, the centre at 21 to 23, the three rows at 24 to 32
      // and the local inertia from 33 on.
      const double me = r[20];
      const double* c = r + 21;
      // Rows of E: the axis and the two normals.
      const double* rows[3] = {r + 24, r + 27, r + 30};
      const double* j = r + 33;  // local inertia by columns
      m_sum += me;
      for (int d = 0; d < 3; ++d) s[d] += me * c[d];
      const double cc = c[0] * c[0] + c[1] * c[1] + c[2] * c[2];
      for (int a = 0; a < 3; ++a)
        for (int bb = 0; bb < 3; ++bb) {
          double t = 0.0;  // (E^T J E)_ab
          for (int k = 0; k < 3; ++k)
            for (int l = 0; l < 3; ++l) t += rows[k][a] * j[k + 3 * l] * rows[l][bb];
          // The local inertia, turned into global axes, is moved to the origin to match the node
          // sums. A mass of 2 at (3, 0, 0) has cc = 9, so the shift adds 2 * (9 - 9) = 0 to xx and
          // 2 * 9 = 18 to yy and zz.
          inertia[a + 3 * bb] += t + me * ((a == bb ? cc : 0.0) - c[a] * c[bb]);
        }
    }
  }
  double* rec = body_reals(b);
  double centre[3] = {}, v[3] = {}, w[3] = {}, inverse[9] = {};
  // A body without mass skips the divisions: centre, velocity, spin, inertia and inverse are then
  // stored as zeros, and a given inertia command is not applied either.
  if (m_sum != 0.0) {
    for (int d = 0; d < 3; ++d) {
      centre[d] = s[d] / m_sum;
      v[d] = p[d] / m_sum;
    }
    const double cc = centre[0] * centre[0] + centre[1] * centre[1] + centre[2] * centre[2];
    // The reverse of the shift used for the contact bodies: taking off the term of the total mass
    // at the centre turns the inertia about the origin into the one about the centre of mass.
    for (int a = 0; a < 3; ++a)
      for (int bb = 0; bb < 3; ++bb) inertia[a + 3 * bb] -= m_sum * ((a == bb ? cc : 0.0) - centre[a] * centre[bb]);
    // Symmetric: the mean of the two off-diagonal sums.
    const double sym[6] = {inertia[0], inertia[4], inertia[8], 0.5 * (inertia[3] + inertia[1]),
                           0.5 * (inertia[7] + inertia[5]), 0.5 * (inertia[6] + inertia[2])};
    double lam[3], vec[9];
    eigval_3x3_symm(sym, lam);
    const double lmax = std::max({lam[0], lam[1], lam[2]});
    if (mode == 1) {
      eigvec_3x3_symm(sym, lam, vec);
      // Nodes on a line or close to it give an eigenvalue near 0 and a matrix that cannot be
      // inverted. The floor of a tenth of the largest prevents this while the principal axes stay:
      // eigenvalues 0, 5, 5 become 0.5, 5, 5.
      for (double& l : lam) l = std::max(l, 0.1 * lmax);
      rebuild_from_eigen(vec, lam, inertia);
    } else {
      // A free connector takes its largest principal inertia in every direction, so no
      // eigenvectors are needed.
      scaled_identity(lmax, inertia);
    }
    // Angular momentum about the centre, summed over the nodes flagged 1. Multiplied by the
    // inverse inertia it gives the spin, so the inertia must already be the one about the centre.
    double l[3] = {};
    for (int i = 1; i <= n; ++i) {
      if (flags[i - 1] != 1) continue;
      const double* xi = x + 3 * std::int64_t{i - 1};
      const double* vi = vel + 3 * std::int64_t{i - 1};
      const double r[3] = {xi[0] - centre[0], xi[1] - centre[1], xi[2] - centre[2]};
      const double mi = mass[i - 1];
      l[0] += mi * (r[1] * vi[2] - r[2] * vi[1]);
      l[1] += mi * (r[2] * vi[0] - r[0] * vi[2]);
      l[2] += mi * (r[0] * vi[1] - r[1] * vi[0]);
    }
    double det = 0.0;
    inv_3x3(inertia, inverse, det);
    for (int a = 0; a < 3; ++a) w[a] = inverse[a] * l[0] + inverse[a + 3] * l[1] + inverse[a + 6] * l[2];
    const double dmax = std::max({inertia[0], inertia[4], inertia[8]});
    if (mode == 1) {
      // Lifts the smaller diagonal terms a little towards the largest, which itself stays
      // unchanged: with a diagonal of 2, 5, 5 the 2 becomes 1.998 + 0.005 = 2.003. The spin has
      // been computed before this change and keeps its value.
      for (int a = 0; a < 3; ++a) inertia[4 * a] = 0.999 * inertia[4 * a] + 0.001 * dmax;
    } else {
      scaled_identity(dmax, inertia);
    }
    // The first inverse belonged to the matrix before the adjustment; the stored inverse has to
    // match the stored inertia.
    inv_3x3(inertia, inverse, det);
  } else {
    for (double& value : inertia) value = 0.0;
  }
  rec[kInertiaGiven] = given.given ? 1.0 : 0.0;
  if (given.given && m_sum != 0.0) {
    const double* r = given.r;
    const double t = r[0];
    double c_new[3] = {centre[0], centre[1], centre[2]};
    // Ixx selects between two forms. When it is 0, the centre found from the nodes is kept and
    // their inertia is scaled by the ratio of the masses. Otherwise both the centre and the
    // inertia come from the command, as an isotropic value when Iyy is 0 and as a full tensor when
    // it is not.
    if (r[4] != 0.0) {
      for (int d = 0; d < 3; ++d) c_new[d] = r[1 + d];
      if (r[5] == 0.0) {
        scaled_identity(r[4], inertia);
      } else {
        symmetric_to_full(r + 4, inertia);
      }
    } else {
      for (double& value : inertia) value *= t / m_sum;
    }
    const double dc[3] = {c_new[0] - centre[0], c_new[1] - centre[1], c_new[2] - centre[2]};
    // The velocity belongs to a point of the body, so moving the centre by dc adds spin x dc. With
    // spin (0, 0, 2) and dc (1, 0, 0) the second component grows by 2. The spin is the one found
    // from the nodes.
    v[0] += w[1] * dc[2] - w[2] * dc[1];
    v[1] += w[2] * dc[0] - w[0] * dc[2];
    v[2] += w[0] * dc[1] - w[1] * dc[0];
    // Writes to the shared node masses, so whatever reads them later sees the scaled values. The
    // factor needs the old total, which is why m_sum is replaced afterwards: a total of 4 and a
    // given mass of 6 scale a node by 1.5.
    for (int i = 1; i <= n; ++i)
      if (flags[i - 1] == 1) mass[i - 1] *= t / m_sum;
    m_sum = t;
    for (int d = 0; d < 3; ++d) centre[d] = c_new[d];
    double det = 0.0;
    // The inertia was replaced or scaled above, so the inverse is formed once more.
    inv_3x3(inertia, inverse, det);
  }
  rec[kMass] = m_sum;
  for (int d = 0; d < 3; ++d) {
    rec[kCentre + d] = centre[d];
    rec[kVelocity + d] = v[d];
    rec[kSpin + d] = w[d];
  }
  for (int k = 0; k < 9; ++k) {
    rec[kInertia + k] = inertia[k];
    rec[kInverse + k] = inverse[k];
  }
  // Node list and the directions fixed at some body node.
  std::int32_t* owner = pool_i + ip_node_rigid;
  // The boundary codes are optional; without them no direction is marked as fixed here.
  const std::int32_t* bc = named_array_empty(POOL_I, named_slot::ip_node_bc) ? nullptr : pool_i + ip_node_bc;
  for (int i = 1; i <= n; ++i) {
    // Tied nodes with flag -1 get neither an owner nor a place in the list.
    if (flags[i - 1] != 1) continue;
    owner[i - 1] = b;
    pool_i[ip_rigid_node + list_length] = i;
    ++list_length;
    if (bc != nullptr) {
      static constexpr int kFixedFlags[8][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1},
                                                {1, 1, 0}, {0, 1, 1}, {1, 0, 1}, {1, 1, 1}};
      // As an unsigned number a negative code becomes very large, so a single comparison sends
      // everything outside 0..7 to 0 and keeps the table index in range. Code 5, for example,
      // fixes the second and third directions. One such node is enough to mark them for the whole
      // body, and this function does not clear a mark.
      const int code = static_cast<unsigned>(bc[i - 1]) < 8u ? bc[i - 1] : 0;
      for (int d = 0; d < 3; ++d)
        if (kFixedFlags[code][d] != 0) rec[kFixed + d] = 1.0;
    }
  }
  // The position after the last node of body b, counted from 1, which is also where body b + 1
  // starts. If the first body has 3 nodes, list_length is 3 and the entry is 4, so its nodes take
  // positions 1 to 3.
  pool_i[ip_rigid_nptr + b] = list_length + 1;
}

// ---------------------------------------------------------- grouping

// Label of a part resolved to its root (0 stays 0). The chain is followed at
// most as many times as there are parts.
int resolved(const std::vector<int>& label, int p) {
  // With label[5] = 3, label[3] = 1 and label[1] = 1, part 5 resolves to 1. A root is a part that
  // carries its own index as label; the guard ends the loop should the labels form a ring.
  int x = label[p];
  for (int guard = 0; x != 0 && label[x] != x && guard <= static_cast<int>(label.size()); ++guard) x = label[x];
  return x;
}

void resolve_all(std::vector<int>& label) {
  // The roots are collected apart, so that each chain is followed through labels that do not
  // change meanwhile.
  std::vector<int> root(label.size(), 0);
  for (std::size_t p = 1; p < label.size(); ++p) root[p] = resolved(label, static_cast<int>(p));
  label = root;
}

// ------------------------------------------------------------- reports

void report_body(int b, int master, const std::vector<int>& slaves) {
  const double* rec = body_reals(b);
  // The heading belongs to the whole table and is written with the first body, which relies on the
  // bodies being reported in order.
  if (b == 1) {
    echo_report_heading("[ RIGID BODIES ]");
    echo_blank_line();
  }
  echo_int(padded_label("  RIGID BODY ID", kLabel), b, kLabel, 1);
  echo_int(padded_label("  Master part ID", kLabel), part_i2u(master), kLabel, 1);
  echo_real(padded_label("  Mass", kLabel), rec[kMass], kLabel);
  echo_real_list(padded_label("  Rotational inertia", kLabel), rec + kInertia, kLabel, 3);
  echo_real_list(padded_label("", kLabel), rec + kInertia + 3, kLabel, 3);
  echo_real_list(padded_label("", kLabel), rec + kInertia + 6, kLabel, 3);
  echo_real_list(padded_label("  Center of gravity", kLabel), rec + kCentre, kLabel, 3);
  echo_real_list(padded_label("  Translational velocity", kLabel), rec + kVelocity, kLabel, 3);
  echo_real_list(padded_label("  Spin", kLabel), rec + kSpin, kLabel, 3);
  if (!slaves.empty()) {
    echo_blank_line();
    echo_label(padded_label("  Slave parts:", kLabel), kLabel);
    std::vector<std::int32_t> ids;
    for (int p : slaves) ids.push_back(part_i2u(p));
    echo_id_list(ids.data(), 1, static_cast<int>(ids.size()), 0);
  }
  echo_blank_line();
}

void report_connector(int k, const std::int32_t* flags) {
  echo_int(padded_label("  CONNECTOR ID", kLabel), connector_int(k, 1), kLabel, 1);
  std::string title;
  int titled = 0;
  copy_title(connector_title(k), title, titled);
  echo_text(padded_label("  TITLE", kLabel), title, kLabel);
  echo_label(padded_label("  List of nodes:", kLabel), kLabel);
  std::vector<std::int32_t> nodes;
  for (int i = 1; i <= node_count(); ++i)
    if (flags[i - 1] != 0) nodes.push_back(i);
  echo_id_list(nodes.data(), 1, static_cast<int>(nodes.size()), 1);
  echo_blank_line();
}

void open_history(int unit, std::string_view name) {
  // With the echo off the file is not opened. The title writers test unit_is_open, so they need no
  // switch of their own.
  if (echo_enabled == 0) return;
  UnitOptions o;
  o.action = UnitAction::write;
  open_unit(unit, output_path(name), o);
}

// One line of a title table: "#%", the display title cut to `width`, the ID
// in 10 columns.
void write_title_line(int unit, std::string_view display, int width, int id) {
  // The columns are fixed: two characters for the mark, the title cut or filled to the width, then
  // the ID set to the right. With a width of 60 and ID 42 the line has 2 + 60 + 10 = 72
  // characters, 8 of them the blanks before 42.
  std::string line = "#%" + std::string(display.substr(0, std::min<std::size_t>(display.size(), width)));
  if (static_cast<int>(line.size()) < width + 2) line.resize(static_cast<std::size_t>(width + 2), ' ');
  const std::string number = std::to_string(id);
  if (number.size() < 10) line.append(10 - number.size(), ' ');
  line += number;
  write_line(unit, line);
}

// The table head goes out with body 1 and the closing line with the last part body, so the calls
// must come once per body in increasing order.
void write_rigid_title(int body, int last_part_body, int master) {
  if (!unit_is_open(kRigidOutUnit)) return;
  static constexpr std::string_view kRule = "#--------------------------------------------------------------|--------|";
  if (body == 1) {
    write_line(kRigidOutUnit, kRule);
    write_line(kRigidOutUnit, "#                            title                             |   id   |");
    write_line(kRigidOutUnit, kRule);
  }
  // Titles lie in the character pool as blocks of fixed length, so the view is built from offset
  // and length and needs no terminator.
  const std::string_view title(pool_c + ip_part_title + std::int64_t{kPartTitleLength} * (master - 1), kPartTitleLength);
  write_title_line(kRigidOutUnit, title_with_id(title, part_i2u(master)), 60, part_i2u(master));
  if (body == last_part_body) write_line(kRigidOutUnit, "#");
}

// Called once for every connector, attached or free, so k runs over the commands and not over the
// bodies.
void write_connector_title(int k, int count) {
  if (!unit_is_open(kConnectorRigidOutUnit)) return;
  static constexpr std::string_view kRule =
      "#----------------------------------------------------------------------------------|--------|";
  if (k == 1) {
    write_line(kConnectorRigidOutUnit, kRule);
    write_line(kConnectorRigidOutUnit,
               "#                                      title                                       |   id   |");
    write_line(kConnectorRigidOutUnit, kRule);
  }
  const int id = connector_int(k, 1);
  write_title_line(kConnectorRigidOutUnit, title_with_id(connector_title(k), id), 80, id);
  if (k == count) write_line(kConnectorRigidOutUnit, "#");
}

// The values a body takes from its "*RIGID_BODY_INERTIA" command k: a
// positive mass, a finite centre, and an inertia that is 0 (scaled from the
// nodes), a positive Ixx (isotropic when Iyy is 0) or a positive definite
// tensor. A negative mass or inertia would turn every force and moment on
// the body against itself. The leading minors name the field that fails.
void check_inertia_values(int k, const double* r) {
  // The negated comparison also rejects NaN, which a plain r[0] <= 0 would let through.
  if (!(r[0] > 0.0) || !std::isfinite(r[0])) input_error(kCodeInertia, k, 1, 2, kMessageMassMustBePositive, 1);
  for (int d = 1; d <= 3; ++d)
    if (!std::isfinite(r[d])) input_error(kCodeInertia, k, 1, d + 2, kMessageInvalidValue, 1);
  const double ixx = r[4], iyy = r[5], izz = r[6], ixy = r[7], iyz = r[8], ixz = r[9];
  if (!(ixx >= 0.0) || !std::isfinite(ixx)) input_error(kCodeInertia, k, 1, 6, kMessageInvalidValue, 1);
  // With Ixx or Iyy equal to 0 the remaining inertia fields are not used for the body, so they are
  // not checked.
  if (ixx == 0.0 || iyy == 0.0) return;
  for (int j = 0; j < 3; ++j)
    if (!std::isfinite(r[7 + j])) input_error(kCodeInertia, k, 2, j + 1, kMessageInvalidValue, 1);
  // The second leading minor. Ixx = 2, Iyy = 3 and Ixy = 1 give 6 - 1 = 5 and pass; Ixy = 3 gives
  // 6 - 9 = -3 and an error. A negative Iyy fails here as well, since Ixx is positive at this
  // point.
  if (!(ixx * iyy - ixy * ixy > 0.0) || !std::isfinite(iyy)) input_error(kCodeInertia, k, 1, 7, kMessageInvalidValue, 1);
  // The third leading minor is the determinant. Together with the two tests above, a positive
  // value means that the symmetric tensor is positive definite.
  const double det = ixx * (iyy * izz - iyz * iyz) - ixy * (ixy * izz - iyz * ixz) + ixz * (ixy * iyz - iyy * ixz);
  if (!(det > 0.0) || !std::isfinite(det)) input_error(kCodeInertia, k, 1, 8, kMessageInvalidValue, 1);
}

// The "*RIGID_BODY_INERTIA" command of the master part: the first command
// naming it; every command scanned must name a part.
InertiaCommand inertia_command(int master) {
  InertiaCommand found;
  const int count = setup_records::count(kCodeInertia);
  const std::int64_t si = int_stride(kCodeInertia, kInertiaInts), sr = real_stride(kCodeInertia, kInertiaReals);
  const int master_id = part_i2u(master);
  for (int k = 1; k <= count; ++k) {
    const int id = int_at(kCodeInertia, si, k, 1);
    // Tested before the comparison with the master, so a command for an unknown part is reported
    // although it can never match. The scan ends at the match; this call does not look at the
    // commands after it.
    if (part_u2i(id, 0) == 0) input_error_value(kCodeInertia, k, 1, 1, kMessageInvalidPartId, 1, id);
    if (id != master_id) continue;
    found.given = true;
    // The second limit keeps the reads inside the stored record; values it does not hold stay 0.
    for (int j = 0; j < kInertiaReals && j < sr; ++j) found.r[j] = real_at(kCodeInertia, sr, k, j + 1);
    check_inertia_values(k, found.r);
    break;
  }
  return found;
}

}  // namespace

// Adds one point mass to running sums that the caller must have set to zero. The inertia is taken
// about the origin in the order xx, yy, zz, xy, yz, xz, with the products subtracted so that they
// are true tensor entries for symmetric_to_full. A mass of 2 at (1, 2, 0) adds 8, 2, 10 and -4 to
// the first four.
void accumulate_point_mass(const double* x, const double* v, double m, double& mass, double* first_moment,
                           double* momentum, double* inertia) {
  mass += m;
  for (int d = 0; d < 3; ++d) {
    first_moment[d] += m * x[d];
    momentum[d] += m * v[d];
  }
  inertia[0] += m * (x[1] * x[1] + x[2] * x[2]);
  inertia[1] += m * (x[2] * x[2] + x[0] * x[0]);
  inertia[2] += m * (x[0] * x[0] + x[1] * x[1]);
  inertia[3] -= m * x[0] * x[1];
  inertia[4] -= m * x[1] * x[2];
  inertia[5] -= m * x[0] * x[2];
}

// Sizing pass, to be run before setup_rigid_bodies, which reads the count left here. Both results
// are upper bounds: every rigid part and every connector counts as a body, and a node in several
// sets counts several times. A part with nodes 1 to 4 and a connector with nodes 3 to 6 give 2
// bodies and 8 list places; set-up then joins them into one body with 6 nodes.
int count_rigid_bodies() {
  const int parts = model_counts.part_count;
  const int connectors = connector_count();
  int bodies = 0;
  // Summed in 64 bits because overlapping sets can add up to more than the node count; the return
  // value is capped at the largest int.
  std::int64_t list = 0;
  bool any_rigid = false;
  for (int p = 1; p <= parts; ++p) any_rigid = any_rigid || part_mat_type(p) == kRigidMaterialType;
  if (!any_rigid && connectors == 0) {
    model_counts.rigid_body_count = 0;
    return 0;
  }
  NodeFlags flags;
  for (int p = 1; p <= parts; ++p) {
    if (part_mat_type(p) != kRigidMaterialType) continue;
    ++bodies;
    flags.clear();
    mark_part(p, flags.data());
    mark_added_nodes(p, flags.data());
    list += flags.count();
  }
  bodies += connectors;
  for (int k = 1; k <= connectors; ++k) {
    const int type = connector_int(k, 2);
    if (type != ENTITY_NODE_SET && type != ENTITY_GEOMETRY) input_error(kCodeConnectorRigidCommand, k, 1, 2, kMessageInvalidEntityType, 1);
    flags.clear();
    // The completed set is the larger of the two forms, so the bound holds whether the connector
    // later joins a part or stands alone.
    mark_connector(k, flags.data(), true);
    list += flags.count();
  }
  model_counts.rigid_body_count = bodies;
  return static_cast<int>(std::min<std::int64_t>(list, 2147483647));
}

// Groups the rigid parts through labels, numbers the groups as bodies, then fills their records
// and node lists, first for the part bodies and then for the free connectors. Connectors are
// attached before the merges but are looked up through body_of, so they follow their part into
// whatever body it ends in.
void setup_rigid_bodies() {
  const int bound = model_counts.rigid_body_count;
  if (bound <= 0) return;
  const int parts = model_counts.part_count;
  const int n = node_count();
  const int connectors = connector_count();
  NodeFlags flags;
  // label[p] is 0 for a part that forms no body and otherwise leads to the root of its group.
  // marks notes the labels met while one part is handled.
  std::vector<int> label(static_cast<std::size_t>(parts) + 1, 0), marks(label.size(), 0);
  std::vector<char> coupled(label.size(), 0);
  // node_label keeps the group label of nodes shared between parts, owner the part that claimed a
  // node last. Both are indexed from 1, with 0 for none.
  std::vector<std::int32_t> node_label(static_cast<std::size_t>(n) + 1, 0), owner(node_label.size(), 0);

  // Nodes of springs couple a body to the structure.
  std::vector<char> spring_node(static_cast<std::size_t>(n) + 1, 0);
  for (const auto& [list_slot, list_base] :
       {std::pair{named_slot::ip_spring_sn, ip_spring_sn}, std::pair{named_slot::ip_spring_mn, ip_spring_mn}}) {
    if (named_array_empty(POOL_I, list_slot)) continue;
    const std::int64_t len = array_length(POOL_I, list_slot);
    for (std::int64_t k = 0; k < len; ++k) {
      const int node = pool_i[list_base + k];
      if (node >= 1 && node <= n) spring_node[static_cast<std::size_t>(node)] = 1;
    }
  }
  const bool have_ccon = !named_array_empty(POOL_I, named_slot::ip_node_ccon1) &&
                         !named_array_empty(POOL_I, named_slot::ip_node_ccon2);
  const bool have_type = !named_array_empty(POOL_I, named_slot::ip_node_type);

  // 2. Part labels.
  for (int p = 1; p <= parts; ++p) {
    if (part_mat_type(p) != kRigidMaterialType) continue;
    flags.clear();
    mark_part(p, flags.data());
    mark_added_nodes(p, flags.data());
    // A rigid part with neither nodes nor contact bodies keeps label 0 and gets no body.
    if (flags.count() == 0 && !part_has_efc(p)) continue;
    label[p] = p;
    std::fill(marks.begin(), marks.end(), 0);
    bool sharing = false;
    for (int i = 1; i <= n; ++i) {
      if (flags.v[i - 1] == 0 || !have_type || pool_i[ip_node_type + i - 1] != 1) continue;
      if (spring_node[static_cast<std::size_t>(i)] != 0) coupled[p] = 1;
      if (!have_ccon) continue;
      // The entries of node i run from ip_node_ccon1[i - 1] up to but not including the next
      // value, and an entry is a pair of element and type. A rigid element of another part shows
      // that the parts share a node; an element that is not rigid couples the body to the rest of
      // the structure.
      for (int s = pool_i[ip_node_ccon1 + i - 1]; s < pool_i[ip_node_ccon1 + i]; ++s) {
        const int e = pool_i[ip_node_ccon2 + 2 * std::int64_t{s - 1}];
        const int type = pool_i[ip_node_ccon2 + 2 * std::int64_t{s - 1} + 1];
        if (element_mat_type(e, type) == kRigidMaterialType) {
          if (element_part(e, type) != p) sharing = true;
        } else {
          coupled[p] = 1;
        }
      }
    }
    // The smallest label among the part's own index and its nodes. Suppose parts 2 and 5 share a
    // node: part 2 labels it 2, part 5 then finds that label, takes z = 2 and joins the group of
    // part 2.
    int z = p;
    for (int i = 1; i <= n; ++i) {
      if (flags.v[i - 1] == 0) continue;
      owner[i] = p;
      if (node_label[i] != 0) {
        z = std::min(z, node_label[i]);
        marks[node_label[i]] = 1;
      }
    }
    if (sharing) {
      for (int i = 1; i <= n; ++i)
        if (flags.v[i - 1] != 0) node_label[i] = z;
      label[p] = z;
    }
    for (int i = 1; i <= n; ++i)
      if (owner[i] == p) owner[i] = z;
    // A part can bridge groups that were separate so far. If its nodes carry labels 1 and 3, z is
    // 1 and label[3] drops to 1; a part that still has label 3 reaches 1 through the chain when
    // the labels are resolved.
    for (int k = 1; k <= parts; ++k)
      if (marks[k] == 1) label[k] = std::min(label[k], z);
  }

  // 3. The part each connector is attached to (0: none).
  std::vector<int> attached(static_cast<std::size_t>(connectors) + 1, 0);
  for (int k = 1; k <= connectors; ++k) {
    flags.clear();
    mark_connector(k, flags.data(), false);
    // The owned node with the lowest index decides, so a connector that touches several parts is
    // attached to one of them.
    for (int i = 1; i <= n && attached[k] == 0; ++i)
      if (flags.v[i - 1] != 0 && owner[i] != 0) attached[k] = owner[i];
  }

  // 4. Merged parts. Labels are resolved to their roots first, so that a
  // merge moves whole groups of parts that share nodes.
  resolve_all(label);
  const int merges = setup_records::count(kCodeRigidBodyMerge);
  const std::int64_t merge_stride = int_stride(kCodeRigidBodyMerge, 1);
  std::vector<std::int32_t> members(static_cast<std::size_t>(std::max(parts, 1)), 0);
  for (int k = 1; k <= merges; ++k) {
    int set_id = int_at(kCodeRigidBodyMerge, merge_stride, k, 1);
    int count = 0;
    // Set before the hook is called, so that a message it raises can name this command.
    set_message_context(kCodeRigidBodyMerge, k, 1, 1);
    if (integration_setup_hooks.part_set_members != nullptr)
      integration_setup_hooks.part_set_members(members.data(), count, set_id, kCodeRigidBodyMerge, parts);
    // Fewer than two parts leave nothing to merge; the count is also 0 when there is no hook.
    if (count < 2) continue;
    std::vector<int> index(static_cast<std::size_t>(count));
    for (int m = 0; m < count; ++m) {
      index[m] = part_u2i(members[m], kCodeRigidBodyMerge);
      if (index[m] >= 1 && part_mat_type(index[m]) != kRigidMaterialType)
        input_error(kCodeRigidBodyMerge, k, 1, 1, kMessagePartSetContainsDeformablePart, 1);
    }
    const int first = index[0];
    // The other groups are moved onto the label of the first member, so that part must have a
    // body.
    if (first < 1 || label[first] == 0) {
      input_error(kCodeRigidBodyMerge, k, 1, 1, kMessageInvalidMasterPartId, 1);
      continue;
    }
    for (int m = 1; m < count; ++m) {
      if (index[m] < 1) continue;
      const int lm = label[index[m]];
      if (lm == 0 || lm == label[first]) continue;
      // The whole group moves, not just the part named in the set. With labels 1, 1, 3, 3 for
      // parts 1 to 4, a set of parts 1 and 4 turns the label 3 of both part 3 and part 4 into 1.
      for (int p = 1; p <= parts; ++p)
        if (label[p] == lm) label[p] = label[first];
    }
  }
  resolve_all(label);

  // 5. Bodies numbered by their roots in increasing part index.
  std::vector<int> body_of(static_cast<std::size_t>(parts) + 1, 0);
  int bodies = 0;
  for (int p = 1; p <= parts; ++p)
    if (label[p] == p) body_of[p] = ++bodies;
  // A second pass is needed because a root may have a higher index than a member of its group.
  // Labels 1, 1, 0, 4 give bodies 1, 1, 0, 2.
  for (int p = 1; p <= parts; ++p)
    if (label[p] != 0) body_of[p] = body_of[label[p]];
  const int part_bodies = bodies;
  if (part_bodies > 0) open_history(kRigidOutUnit, "rigid.out");

  // Positions in the node list count from 1. This first entry must be in place, since
  // compute_rigid_body_properties writes only the end of each body.
  pool_i[ip_rigid_nptr] = 1;
  int list_length = 0;

  // 6. Part bodies.
  for (int b = 1; b <= part_bodies; ++b) {
    flags.clear();
    int master = 0;
    std::vector<int> slaves;
    bool body_coupled = false;
    for (int p = 1; p <= parts; ++p) {
      if (body_of[p] != b) continue;
      // The parts come in increasing index, so the lowest one becomes the master. The report, the
      // title and the search for the inertia command go by it.
      if (master == 0) master = p;
      else slaves.push_back(p);
      mark_part(p, flags.data());
      body_coupled = body_coupled || coupled[p] != 0;
    }
    pool_i[ip_rigid_pid + b - 1] = master;
    for (int k = 1; k <= connectors; ++k)
      if (attached[k] != 0 && body_of[attached[k]] == b) mark_connector(k, flags.data(), false);
    for (int p = 1; p <= parts; ++p)
      if (body_of[p] == b) mark_added_nodes(p, flags.data());
    // Tied nodes whose masters all belong to the body.
    const int levels = model_counts.constraint_level_count;
    if (levels > 0 && !named_array_empty(POOL_I, named_slot::ip_jcon_ptr_node)) {
      const std::int32_t* ptr = pool_i + ip_jcon_ptr_node;
      const std::int32_t* list = pool_i + ip_jcon_node;
      const std::int32_t* jcon1 = pool_i + ip_jcon1;
      const std::int32_t* jcon2 = pool_i + ip_jcon2;
      for (int g = 1; g <= levels; ++g)
        for (int k = ptr[g - 1]; k < ptr[g]; ++k) {
          const int j = list[k - 1];
          // Nodes that already belong to the body as ordinary members keep their flag of 1.
          if (j < 1 || j > n || flags.v[j - 1] == 1) continue;
          // The start value is false for a node with an empty master list; otherwise the loop
          // below would run zero times and take it in.
          bool all = jcon1[2 * (j - 1)] < jcon1[2 * j];
          for (int e = jcon1[2 * (j - 1)]; e < jcon1[2 * j] && all; ++e) {
            const int m = jcon2[e - 1];
            all = m >= 1 && m <= n && flags.v[m - 1] == 1;
          }
          if (all) {
            // The -1 lets the node's mass count for the body without making it a listed member. It
            // also couples the body to the constraint.
            flags.v[j - 1] = -1;
            body_coupled = true;
          }
        }
    }
    body_ints(b)[kCoupled] = body_coupled ? 1 : 0;
    const InertiaCommand given = inertia_command(master);
    // Every part of the body records the index of the master, so that a slave part can be traced
    // to it.
    for (int p = 1; p <= parts; ++p)
      if (body_of[p] == b) pool_r[ip_part_rdata + std::int64_t{kPartRecordReals} * (p - 1) + 60] = master;
    // The report and the kinetic energy below read the record filled by this call, including the
    // changes made by a given inertia.
    compute_rigid_body_properties(b, flags.data(), 1, master, given, list_length);
    report_body(b, master, slaves);
    double* rec = body_reals(b);
    const double* v = rec + kVelocity;
    const double* w = rec + kSpin;
    const double* inertia = rec + kInertia;
    double spin_energy = 0.0;
    for (int a = 0; a < 3; ++a) spin_energy += w[a] * (inertia[a] * w[0] + inertia[a + 3] * w[1] + inertia[a + 6] * w[2]);
    rec[kKinetic] = 0.5 * (rec[kMass] * (v[0] * v[0] + v[1] * v[1] + v[2] * v[2]) + spin_energy);
    write_rigid_title(b, part_bodies, master);
  }

  // 8. Connectors.
  model_counts.rigid_body_count = part_bodies;
  if (connectors > 0) {
    open_history(kConnectorRigidOutUnit, "connector_rigid.out");
    echo_report_heading("[ RIGID CONNECTORS ]");
    echo_blank_line();
  }
  for (int k = 1; k <= connectors; ++k) {
    flags.clear();
    mark_connector(k, flags.data(), true);
    // An attached connector has put its nodes into a part body already, so it is just reported and
    // does not raise the body count.
    if (attached[k] == 0) {
      const int b = ++model_counts.rigid_body_count;
      // The negated connector ID takes the place of the master part and tells these bodies from
      // the part bodies; rigid_connector_body_count relies on the sign.
      pool_i[ip_rigid_pid + b - 1] = -connector_int(k, 1);
      compute_rigid_body_properties(b, flags.data(), 2, 0, InertiaCommand{}, list_length);
    }
    report_connector(k, flags.data());
    write_connector_title(k, connectors);
  }
}

// Meaningful after setup_rigid_bodies has filled ip_rigid_pid and set the final body count.
int rigid_connector_body_count() {
  int count = 0;
  if (named_array_empty(POOL_I, named_slot::ip_rigid_pid)) return 0;
  for (int b = 1; b <= model_counts.rigid_body_count; ++b)
    if (pool_i[ip_rigid_pid + b - 1] < 0) ++count;
  return count;
}
