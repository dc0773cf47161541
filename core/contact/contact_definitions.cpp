#include "core/contact/contact_definitions.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "core/contact/contact_geometry.h"
#include "core/contact/contact_state.h"
#include "core/contact/face_types.h"
#include "core/database/file_units.h"
#include "core/database/fixed_format.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/run_paths.h"
#include "core/expressions/curve_queries.h"
#include "core/input/attention.h"
#include "core/input/keyword_codes.h"
#include "core/input/keyword_registry.h"
#include "core/input/message_codes.h"
#include "core/input/messages.h"
#include "core/input/report_writers.h"
#include "core/input/units.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/element_exports.h"
#include "core/mesh/element_types.h"
#include "core/mesh/faces.h"
#include "core/mesh/geometry.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/model_counts.h"
#include "core/mesh/model_scans.h"
#include "core/output/result_files.h"
#include "core/records/rebar_coupling.h"
#include "core/records/entity_selection.h"
#include "core/records/geometry_selection.h"
#include "core/records/part_data.h"
#include "core/records/run_settings.h"
#include "core/records/setup_records.h"

namespace {

constexpr int kCommand = kCodeContact;
constexpr int kTitleWidth = 80;
constexpr int kLabel = 30;
constexpr int kRigid = 4;
constexpr int kPartReals = 100;


constexpr int kAttentionContactWindow = 31;

constexpr int kQuantityLength = 2, kQuantityVelocity = 7, kQuantityForce = 10;

// The fields of one definition as read (I1..I15, R1..R10) and the values
// derived from them while its checks run.
struct Definition {
  int id, level, edge_points;
  int type1, entity1, type2, entity2;
  int reported_type1, reported_type2;
  double friction, penalty, t_on, t_off;
  int merged;
  double damping;
  int geometry_initial, geometry_run;
  double pene_offset, max_initial_pene, max_pene_offset;
  int wear1, wear2, thermal;
  double edge_angle;
  int one_way, internal;
  double tensile;
  int friction_function;
  std::string_view title;
  int title_lines;  // line offset of the error context: title line, negative ID
};

std::int32_t& idat(int k, int word) { return pool_i[ip_csup_idat + std::int64_t{k - 1} * kContactRecordInts + word - 1]; }
double& rdat(int k, int word) { return pool_r[ip_csup_rdat + std::int64_t{k - 1} * kContactRecordReals + word - 1]; }
int face_word(int f, int j) { return pool_i[ip_face_1 + std::int64_t{f - 1} * kFaceRecord + j - 1]; }
int face_ext(int f) { return pool_i[ip_face_ext + f - 1]; }
const double* node_x(int n) { return contact_node_x(n); }

// Elements next to a boundary face: entries first .. first + count - 1 of
// ip_face_3 (two integers each: element and type).
struct FaceElements {
  int first, count;
};
FaceElements face_elements(int f) {
  const int first = pool_i[ip_face_2 + f - 1];
  return {first, pool_i[ip_face_2 + f] - first};
}
void face_element(int s, int& e, int& type) {
  const std::int64_t at = element_position(ip_face_3, s, 2);
  e = pool_i[at];
  type = pool_i[at + 1];
}

bool blank(std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; }

Definition read_definition(int k) {
  using namespace setup_records;
  const std::int64_t si = int_stride(kCommand, 15), sr = real_stride(kCommand, 11);
  const auto I = [&](int j) { return int_at(kCommand, si, k, j); };
  const auto R = [&](int j) { return real_at(kCommand, sr, k, j); };
  Definition d{};
  d.id = I(1);
  d.level = I(2) == 0 ? 2 : I(2);
  d.edge_points = I(3);
  d.type1 = d.reported_type1 = I(4);
  d.entity1 = I(5);
  d.type2 = d.reported_type2 = I(6);
  d.entity2 = I(7);
  d.merged = I(8);
  d.geometry_initial = I(9);
  d.geometry_run = I(10);
  d.wear1 = I(11);
  d.wear2 = I(12);
  d.thermal = I(13);
  d.one_way = I(14);
  d.internal = I(15);
  d.friction = R(1);
  d.penalty = R(2);
  d.t_on = R(3);
  d.t_off = R(4) == 0.0 ? 1e20 : R(4);
  d.damping = R(5) == 0.0 ? 0.1 : R(5);
  d.pene_offset = R(6);
  d.max_initial_pene = R(7);
  d.max_pene_offset = R(8);
  d.edge_angle = R(9) == 0.0 ? 20.0 : R(9);
  d.tensile = R(10);
  const double reference = ip_rfcn[kCommand] > 0 ? function_at(kCommand, sr, k, 1) : 0.0;
  d.friction_function = std::isfinite(reference) && std::fabs(reference) < 2e9 ? nint(reference) : 0;
  d.title = text_at(kCommand, kTitleWidth, k);
  d.title_lines = (blank(d.title) ? 0 : 1) - (d.id < 0 ? 1 : 0);
  return d;
}

void error(int k, const Definition& d, int line, int field, int message) {
  input_error(kCommand, k, line + d.title_lines, field, message, 1);
}

// Part indices of one side into parts (cleared first).
void side_parts(int k, const Definition& d, int type, int entity, int field, std::vector<int>& parts) {
  parts.clear();
  if (type == ENTITY_PART_SET) {
    const int size = part_set_size(entity);
    std::vector<std::int32_t> ids(static_cast<std::size_t>(std::max(size, 1)));
    int count = 0, set = entity;
    part_set_members(ids.data(), count, set, kCommand, static_cast<int>(ids.size()));
    for (int j = 0; j < count; ++j)
      if (const int p = part_u2i(ids[j], 0); p > 0) parts.push_back(p);
    return;
  }
  const int p = part_u2i(entity, 0);
  if (p == 0) {
    error(k, d, 2, field, kMessageInvalidPartId);
    return;
  }
  parts.push_back(p);
}

// Per part (internal index from 1): whether any solid or shell element
// belongs to it; one pass over the elements.
std::vector<char> parts_with_elements() {
  std::vector<char> has(static_cast<std::size_t>(model_counts.part_count) + 1, 0);
  const auto mark = [&](int e, int type) {
    const int p = element_part(e, type);
    if (p >= 1 && p <= model_counts.part_count) has[p] = 1;
  };
  for (int type = 1; type <= kSolidTypeCount; ++type)
    for (int e = 1; e <= model_counts.element_type_counts[type - 1]; ++e) mark(e, type);
  for (int e = 1; e <= model_counts.shell_count; ++e) mark(e, ELEMENT_SHELL);
  return has;
}

// Automatic stiffness of the parts from their elements: the largest K s / h
// over the part's elements (K entry 2 of the element's stiffness record, h the
// cube root of its volume). The values depend only on the model, so the
// element loop runs once whatever the number of definitions that ask for it.
void element_stiffness_bounds(float* pstiff, double s) {
  for (int type = 1; type <= kSolidTypeCount; ++type)
    for (int e = 1; e <= model_counts.element_type_counts[type - 1]; ++e) {
      const int p = element_part(e, type);
      if (p < 1 || p > model_counts.part_count) continue;
      const double h = std::cbrt(element_volume_(&e, &type));
      if (h == 0.0) continue;
      const double k = element_stiffness(e, type, 2) * s / h;
      if (k > pstiff[p - 1]) pstiff[p - 1] = static_cast<float>(k);
    }
}

double speed_factor() {
  const double velocity = unit_system_table.model_unit_factors[kQuantityVelocity];
  const double v = velocity != 0.0 ? max_node_speed() / velocity : 0.0;
  return std::min(100.0, 1.0 + (v / 100.0) * (v / 100.0));
}

void report_definition(const Definition& d, int face_count) {
  const auto text = [](std::string_view label, std::string_view value) {
    echo_text(report_label(label), value, kLabel);
  };
  const auto integer = [](std::string_view label, int value) { echo_int(report_label(label), value, kLabel, 1); };
  const auto real = [](std::string_view label, double value) { echo_real(report_label(label), value, kLabel); };
  char name[20];
  integer("CONTACT ID", d.id);
  text("TITLE", d.title.substr(0, 40));
  integer("Accuracy level", d.level);
  entity_type_name(d.reported_type1, name);
  text("Entity type 1", std::string_view(name, 20));
  integer("Entity ID 1", d.entity1 == kAllParts ? 0 : d.entity1);
  entity_type_name(d.reported_type2, name);
  text("Entity type 2", std::string_view(name, 20));
  integer("Entity ID 2", d.entity2 == kAllParts ? 0 : d.entity2);
  if (d.friction_function == 0)
    real("Friction coefficient", d.friction);
  else
    integer("Friction function ID", d.friction_function);
  real("Penalty stiffness", d.penalty);
  real("Activation time", d.t_on);
  real("Deactivation time", d.t_off);
  text("Merged faces", d.merged == 0 ? "inactive" : "active");
  real("Damping coefficient", d.damping);
  integer("Geometry ID (initial)", d.geometry_initial);
  integer("Geometry ID (on-the-fly)", d.geometry_run);
  real("Initial penetration offset", d.pene_offset);
  real("Max initial penetration", d.max_initial_pene);
  real("Max penetration offset", d.max_pene_offset);
  integer("Wear function ID 1", d.wear1);
  integer("Wear function ID 2", d.wear2);
  integer("Thermal function ID", d.thermal);
  real("Edge angle", d.edge_angle);
  text("One-way contact", d.one_way == 0 ? "no" : "yes");
  text("Internal contact", d.internal == 0 ? "yes" : "no");
  integer("Number of contact faces", face_count);
  echo_blank_line();
}

void report_automatic_stiffness(const float* pstiff) {
  const int parts = model_counts.part_count;
  if (std::none_of(pstiff, pstiff + parts, [](float s) { return s != 0.0f; })) return;
  echo_heading("[ AUTOMATIC CONTACT STIFFNESS ]");
  echo_blank_line();
  echo_heading("  Part ID   Penalty stiffness  ");
  if (echo_enabled != 0)
    for (int p = 1; p <= parts; ++p) {
      if (pstiff[p - 1] == 0.0f) continue;
      std::string line;
      put_i(line, part_i2u(p), 9);
      put_x(line, 10);
      put_e(line, pstiff[p - 1], 10, 3);
      write_line(kReportUnit, line);
    }
  echo_blank_line();
}

// Opposite faces of a hexahedron that both lie on the surface exclude each
// other from contact.
void exclude_opposite_faces() {
  std::fill_n(pool_i + ip_csup_exclude, model_counts.face_count, 0);
  for (const int type : {ELEMENT_HEXL, ELEMENT_HEXQ, ELEMENT_HEXC})
    for (int e = 1; e <= model_counts.element_type_counts[type - 1]; ++e) {
      int faces[6] = {};
      if (element_faces(e, type, faces) < 6) continue;
      for (int j = 0; j < 6; j += 2) {
        const int f1 = faces[j], f2 = faces[j + 1];
        if (f1 < 1 || f2 < 1 || face_ext(f1) != 1 || face_ext(f2) != 1) continue;
        pool_i[ip_csup_exclude + f1 - 1] = f2;
        pool_i[ip_csup_exclude + f2 - 1] = f1;
      }
    }
}

// The working arrays of one set-up pass.
struct SelectionWork {
  std::vector<std::int32_t> node_flags;
  std::vector<std::int32_t> geometry_flags;
  std::vector<std::int32_t> selected;
  std::vector<std::int32_t> face_geometry;
  std::vector<int> parts1, parts2;
};

// Boundary faces of one definition whose corners are all flagged and which
// pass the erosion, surface and shape tests; returns their number.
int select_faces(const Definition& d, SelectionWork& w, std::int32_t* face_level) {
  const bool has_refine = !named_array_empty(POOL_I, named_slot::ip_face_refine);
  int selected = 0;
  for (int i = 1; i <= model_counts.face_count; ++i) {
    if (has_refine && pool_i[ip_face_refine + i - 1] == 1) continue;
    int corner[4];
    for (int j = 0; j < 4; ++j) corner[j] = face_word(i, j + 1);
    if (std::any_of(corner, corner + 3, [](int n) { return n < 1; })) continue;
    const FaceElements el = face_elements(i);
    int erodible = 0;
    if (d.internal != 1) {
      erodible = 1;
      for (int s = el.first; s < el.first + el.count; ++s) {
        int e = 0, type = 0;
        face_element(s, e, type);
        erodible = part_may_erode(element_part(e, type));
      }
    }
    bool flagged = true;
    for (const int n : corner)
      if (n != 0 && (n < 1 || n > model_counts.node_count || w.node_flags[n - 1] == 0)) flagged = false;
    if (!flagged) continue;
    if (face_ext(i) == 0) {
      if (erodible == 0) continue;
      if (el.count > 0) {
        int e1 = 0, t1 = 0, e2 = 0, t2 = 0;
        face_element(el.first, e1, t1);
        face_element(el.first + el.count - 1, e2, t2);
        if (element_mat_type(e1, t1) == kRigid && element_mat_type(e2, t2) == kRigid) continue;
      }
    }
    // Shape test on the diagonals (corner 4 = corner 3 on a triangle).
    const double* x1 = node_x(corner[0]);
    const double* x2 = node_x(corner[1]);
    const double* x3 = node_x(corner[2]);
    const double* x4 = node_x(corner[3] != 0 ? corner[3] : corner[2]);
    const double d1[3] = {x3[0] - x1[0], x3[1] - x1[1], x3[2] - x1[2]};
    const double d2[3] = {x4[0] - x2[0], x4[1] - x2[1], x4[2] - x2[2]};
    double c[3];
    cross_product(d1, d2, c);
    if (0.001 * std::max(vector_length(d1), vector_length(d2)) > std::sqrt(vector_length(c))) continue;
    std::int32_t* level = face_level + 2 * std::int64_t{i - 1};
    level[0] = std::max(level[0], d.level);
    level[1] = std::max(level[1], d.edge_points);
    w.selected[i - 1] = 1;
    std::int32_t& geometry = w.face_geometry[i - 1];
    geometry = geometry == -1 ? d.geometry_run : (geometry == d.geometry_run ? geometry : 0);
    ++selected;
  }
  return selected;
}

// Face type used for the split: int 5 of the face record, or int 6 when that
// is positive and smaller.
int split_face_type(int f) {
  const int high = face_word(f, 5), low = face_word(f, 6);
  return low > 0 && low < high ? low : high;
}

// Part of the first element next to boundary face f (0 when none).
int selected_face_part(int f) {
  const FaceElements el = face_elements(f);
  if (el.count <= 0) return 0;
  int e = 0, type = 0;
  face_element(el.first, e, type);
  return element_part(e, type);
}

// Centre of each part's selected faces: the mean of their corners (x, y, z
// and the count per part).
std::vector<double> selected_face_centres(const SelectionWork& w) {
  const int parts = model_counts.part_count;
  std::vector<double> centre(4 * static_cast<std::size_t>(std::max(parts, 0)), 0.0);
  for (int i = 1; i <= model_counts.face_count; ++i) {
    if (w.selected[i - 1] != 1) continue;
    const int part = selected_face_part(i);
    if (part < 1 || part > parts) continue;
    double* c = centre.data() + 4 * std::size_t(part - 1);
    for (int j = 1; j <= 4; ++j) {
      const int n = face_word(i, j);
      if (n < 1 || n > model_counts.node_count) continue;
      const double* x = node_x(n);
      for (int d = 0; d < 3; ++d) c[d] += x[d];
      c[3] += 1.0;
    }
  }
  for (int part = 0; part < parts; ++part) {
    double* c = centre.data() + 4 * std::size_t(part);
    if (c[3] > 0.0)
      for (int d = 0; d < 3; ++d) c[d] /= c[3];
  }
  return centre;
}

// How a four-node face is cut into its two contact triangles, from where
// the face lies seen from the centre of its part's faces (r, the face's
// centre less that centre): along the diagonal that runs more nearly across
// r, the triangle on the side of the centre first (it takes the contact
// points on the diagonal). A cut by the node order (corner 1 to 3, the
// triangle at corner 2 first) turns the same way on both sides of a mirror
// plane of the mesh, and a symmetric load met differently cut faces on the
// two sides: an eroding plate failed one step apart across the plane and a
// straight impact drifted. Tied to the part's centre the cut follows every
// symmetry of the part, whatever its node order or orientation. Faces are
// cut once, at set-up. A face whose diagonals (or sides) differ by no more
// than rounding keeps the cut by the node order.
struct QuadCut {
  bool other_diagonal = false;  // corner 2 to 4
  bool second_first = false;    // the second triangle of the cut first
};
QuadCut quad_cut(const std::int32_t* nodes, const double* centre) {
  QuadCut cut;
  const double* x[4];
  for (int j = 0; j < 4; ++j) {
    if (nodes[j] < 1 || nodes[j] > model_counts.node_count) return cut;
    x[j] = node_x(nodes[j]);
  }
  // A face collapsed to a triangle (two corners one node) keeps the cut
  // that drops its empty triangle.
  for (int j = 0; j < 4; ++j)
    if (nodes[j] == nodes[(j + 1) % 4]) return cut;
  double r[3], d13[3], d24[3];
  for (int d = 0; d < 3; ++d) {
    r[d] = 0.25 * (x[0][d] + x[1][d] + x[2][d] + x[3][d]) - centre[d];
    d13[d] = x[2][d] - x[0][d];
    d24[d] = x[3][d] - x[1][d];
  }
  const double l13 = std::sqrt(dot_product(d13, d13)), l24 = std::sqrt(dot_product(d24, d24));
  if (!(l13 > 0.0) || !(l24 > 0.0)) return cut;
  const double along13 = std::fabs(dot_product(r, d13)) / l13, along24 = std::fabs(dot_product(r, d24)) / l24;
  const double tie = 1e-6 * std::sqrt(dot_product(r, r));
  if (!(std::fabs(along13 - along24) > tie)) return cut;
  cut.other_diagonal = along24 < along13;
  // The first triangle holds corner 2 (cut 1-3) or corner 3 (cut 2-4); it
  // lies on the side of the centre when that corner points against r.
  const double lead = cut.other_diagonal ? dot_product(d13, r) / l13 : -dot_product(d24, r) / l24;
  cut.second_first = lead > tie;
  return cut;
}

// Contact triangles of the selected faces and the contact nodes; pass 2
// stores them.
void build_contact_faces(SelectionWork& w, int pass) {
  ContactRunState& st = contact_run_state;
  const int parts = model_counts.part_count;
  std::fill(w.node_flags.begin(), w.node_flags.end(), 0);
  const std::vector<double> centres = selected_face_centres(w);
  int nf = 0, total = 0;
  for (int i = 1; i <= model_counts.face_count; ++i) {
    if (w.selected[i - 1] != 1) continue;
    const FaceElements el = face_elements(i);
    if (el.count <= 0) continue;
    int e = 0, type = 0;
    face_element(el.first, e, type);
    const int material_type = element_mat_type(e, type);
    const int part = element_part(e, type);
    std::int32_t nodes[kMaxFaceNodes] = {};
    face_nodes(i, nodes);
    std::int32_t tri[3 * kMaxFaceTriangles];
    double xi[6 * kMaxFaceTriangles], weights[2 * kMaxFaceTriangles];
    int ntri = 0;
    const int split_type = split_face_type(i);
    QuadCut cut;
    if (split_type == 2 && part >= 1 && part <= parts) cut = quad_cut(nodes, centres.data() + 4 * std::size_t(part - 1));
    split_face_into_triangles(split_type, type, nodes, tri, xi, weights, ntri, cut.other_diagonal);
    if (cut.second_first)
      for (int t = 0; t + 1 < ntri; t += 2) {  // each side's pair (a shell has two)
        std::swap_ranges(tri + 3 * t, tri + 3 * t + 3, tri + 3 * (t + 1));
        std::swap_ranges(xi + 6 * t, xi + 6 * t + 6, xi + 6 * (t + 1));
      }
    int kept = 0;
    for (int t = 0; t < ntri; ++t) {
      const std::int32_t* c = tri + 3 * t;
      if (std::any_of(c, c + 3, [&](int n) { return n < 1 || n > model_counts.node_count; })) continue;
      if (!(contact_face_area(c) > 0.0)) continue;
      for (int k = 0; k < 3; ++k) w.node_flags[c[k] - 1] = 1;
      if (pass == 2) {
        const std::int64_t f = nf + kept;  // 0-based contact face
        for (int k = 0; k < 3; ++k) pool_i[ip_csup_conn + 3 * f + k] = c[k];
        pool_i[ip_csup_face + f] = i;
        pool_i[ip_csup_part + f] = part;
        for (int k = 0; k < 6; ++k) pool_s[ip_csup_parloc + 6 * f + k] = static_cast<float>(xi[6 * t + k]);
        pool_s[ip_csup_wtri + 2 * f] = static_cast<float>(weights[2 * t]);
        pool_s[ip_csup_wtri + 2 * f + 1] = static_cast<float>(weights[2 * t + 1]);
        pool_i[ip_csup_idgeo + f] = std::max(w.face_geometry[i - 1], 0);
        const bool self_free =
            part >= 1 && part <= parts && pool_i[ip_csup_p2p_cid + std::int64_t{part - 1} * parts + part - 1] == 0;
        pool_i[ip_csup_gpu_part + f] = (material_type == kRigid || self_free) ? part : 0;
      }
      ++kept;
    }
    if (face_ext(i) == 1) total += kept;
    nf += kept;
  }
  int ncn = 0;
  for (int n = 1; n <= model_counts.node_count; ++n) {
    if (w.node_flags[n - 1] == 0) continue;
    if (pass == 2) pool_i[ip_csup_node + ncn] = n;
    ++ncn;
  }
  st.face_count = nf;
  st.face_total = total;
  st.node_count = ncn;
}

}  // namespace

void copy_contact_ids() {
  using namespace setup_records;
  const int count = setup_records::count(kCommand);
  const std::int64_t si = int_stride(kCommand, 15);
  for (int k = 1; k <= count; ++k) idat(k, 1) = int_at(kCommand, si, k, 1);
}

int part_may_erode(int part) {
  if (part < 1 || part > model_counts.part_count) return 0;
  const int m = part_mat_type(part);
  if (m != kRigid) {
    const int material = part_mat(part);
    // Parameter 80 of the material record (100 doubles per material).
    const double erosion_flag = material > 0 ? pool_r[ip_mat_parm + std::int64_t{material - 1} * 100 + 79] : 0.0;
    const double* r = pool_r + ip_part_rdata + std::int64_t{part - 1} * kPartReals;
    if (std::fabs(erosion_flag) >= 0.5 || r[5] > 0.0 || r[6] != 0.0 || r[7] != 0.0) return 1;
  }
  switch (m) {
    case 20: case 21: case 26: case 29: case 31: case 34: case 36: case 44: return 1;
    default: return 0;
  }
}

void setup_contact_definitions(std::int32_t* face_level, int pass) {
  ContactRunState& st = contact_run_state;
  const int nc = setup_records::count(kCommand);
  const int parts = model_counts.part_count;
  const int nn = model_counts.node_count;
  float* pstiff = pool_s + ip_csup_pstiff;
  std::int32_t* p2p = pool_i + ip_csup_p2p_cid;

  st.candidate_slots = run_settings.analysis_type == 901 ? 20 : (run_settings.analysis_type == 902 ? 50 : 30);
  st.contact_search_budget = 0.0;
  st.geometry_check_counter = 100;
  if (pass == 1) {
    std::fill_n(p2p, std::int64_t{parts} * parts, 0);
    std::fill_n(pstiff, parts, 0.0f);
  }
  if (pass == 2) {
    exclude_opposite_faces();
    echo_heading("[ CONTACT DEFINITIONS ]");
    echo_blank_line();
  }
  if (pass == 1 && echo_enabled != 0) open_contact_history(nc);

  SelectionWork w;
  w.node_flags.assign(static_cast<std::size_t>(std::max(nn, 1)), 0);
  w.selected.assign(static_cast<std::size_t>(std::max(model_counts.face_count, 1)), 0);
  w.face_geometry.assign(w.selected.size(), -1);
  bool element_bounds_done = false;
  double s = 1.0;
  const std::vector<char> has_elements = parts_with_elements();
  const auto side_without_elements = [&](const std::vector<int>& parts) {
    return std::none_of(parts.begin(), parts.end(), [&](int p) { return has_elements[p] != 0; });
  };

  for (int k = 1; k <= nc; ++k) {
    Definition d = read_definition(k);
    if (d.type1 == 0 && d.id != 0) error(k, d, 1, 1, kMessageMissingContactCommandIdOrMissing);
    if (d.type1 == ENTITY_ALL) d.type1 = ENTITY_PART_SET, d.entity1 = kAllParts;
    if (d.type2 == ENTITY_ALL) d.type2 = ENTITY_PART_SET, d.entity2 = kAllParts;
    side_parts(k, d, d.type1, d.entity1, 2, w.parts1);
    side_parts(k, d, d.type2, d.entity2, 4, w.parts2);
    // A side whose parts have no element would give a contact without
    // faces that never acts.
    if (side_without_elements(w.parts1)) error(k, d, 2, 2, kMessageEmptyPartOrPartSet);
    if (side_without_elements(w.parts2)) error(k, d, 2, 4, kMessageEmptyPartOrPartSet);
    if (d.friction_function == 0 && d.friction < 0.0) error(k, d, 2, 5, kMessageNegativeFriction);
    if (d.damping < 0.0) error(k, d, 3, 2, kMessageInvalidValue);
    // The widening of the acceptance bound and the tensile pressure of held
    // contacts are lengths and pressures: never negative.
    if (!(d.max_pene_offset >= 0.0)) error(k, d, 3, 7, kMessageInvalidValue);
    if (!(d.tensile >= 0.0)) error(k, d, 4, 7, kMessageInvalidValue);
    if (pass == 1 && d.t_off < d.t_on) raise_warning_flag(kAttentionContactWindow);

    if (pass == 1 && d.penalty == 0.0) {
      if (model_unit_system == 0) error(k, d, 2, 6, kMessageInvalidPenaltyStiffness);
      if (!element_bounds_done) {
        s = speed_factor();
        element_stiffness_bounds(pstiff, s);
        element_bounds_done = true;
      }
      const double* f = unit_system_table.model_unit_factors;
      const double length = f[kQuantityLength];
      const auto fallback = static_cast<float>(1e13 * s * f[kQuantityForce] / (length * length * length));
      for (const int p : w.parts1)
        if (pstiff[p - 1] == 0.0f) {
          if (model_unit_system == 0) error(k, d, 2, 6, kMessageUnitSystemIsRequiredForAutomatic);
          pstiff[p - 1] = fallback;
        }
      for (const int p : w.parts2)
        if (pstiff[p - 1] == 0.0f) pstiff[p - 1] = fallback;
    }

    if (pass == 1)
      for (const int a : w.parts1)
        for (const int b : w.parts2) {
          if (a == b && part_mat_type(a) == kRigid) continue;
          p2p[std::int64_t{b - 1} * parts + a - 1] = k;
          if (d.one_way == 0) p2p[std::int64_t{a - 1} * parts + b - 1] = -k;
        }

    std::fill(w.node_flags.begin(), w.node_flags.end(), 0);
    int type = d.type1, entity = d.entity1;
    mark_entity_nodes(w.node_flags.data(), type, entity, kCommand);
    type = d.type2, entity = d.entity2;
    mark_entity_nodes(w.node_flags.data(), type, entity, kCommand);
    if (d.geometry_initial != 0) {
      w.geometry_flags.assign(w.node_flags.size(), 0);
      int geometry = d.geometry_initial;
      mark_nodes_in_geometry(geometry, w.geometry_flags.data(), 0);
      if (geometry == -1) error(k, d, 3, 3, kMessageInvalidGeometryId);
      for (std::size_t n = 0; n < w.node_flags.size(); ++n)
        if (w.geometry_flags[n] == 0) w.node_flags[n] = 0;
    }
    if (d.geometry_run != 0) {
      GeometryParams params{};
      if (get_geometry(d.geometry_run, 0, params) == 0) error(k, d, 3, 4, kMessageInvalidGeometryId);
    }
    const int face_count = select_faces(d, w, face_level);

    int friction_function = 0, wear1 = 0, wear2 = 0, thermal = 0;
    const auto function_index = [&](int id, int line, int field) {
      if (id == 0) return 0;
      const int index = curve_u2i(id, 0);
      if (index == 0) error(k, d, line, field, kMessageInvalidCurveId);
      return index;
    };
    friction_function = function_index(d.friction_function, 2, 5);
    wear1 = function_index(d.wear1, 4, 1);
    wear2 = function_index(d.wear2, 4, 2);
    thermal = function_index(d.thermal, 4, 3);
    if (d.wear1 != 0 || d.wear2 != 0) st.contact_wear_on = 1;

    if (pass == 1) {
      idat(k, 1) = d.id;
      idat(k, 2) = wear1;
      idat(k, 3) = wear2;
      idat(k, 4) = thermal;
      idat(k, 13) = 20;
      idat(k, 14) = friction_function;
      idat(k, 15) = d.merged;
      idat(k, 16) = d.one_way;
      rdat(k, 1) = std::fabs(d.penalty);
      rdat(k, 2) = d.friction;
      // The force stage keeps the contact's critical step of each step here;
      // before it has run, the contact does not limit the time step.
      rdat(k, kContactStepWord) = 1e20;
      rdat(k, 5) = d.edge_angle;
      rdat(k, 6) = std::cos((90.0 - d.edge_angle) * 0.017453);
      rdat(k, 24) = d.max_initial_pene;
      rdat(k, 25) = d.pene_offset;
      rdat(k, 26) = d.damping;
      rdat(k, 28) = d.t_on;
      rdat(k, 29) = d.t_off;
      rdat(k, 33) = d.max_pene_offset;
      rdat(k, 37) = d.tensile;
    }
    if (pass == 2) report_definition(d, face_count);
  }
  if (pass == 2) report_automatic_stiffness(pstiff);
  build_contact_faces(w, pass);
}

void check_contact_ids() {
  // The first definition whose ID an earlier one has is reported.
  const int nc = setup_records::count(kCommand);
  std::vector<std::int32_t> seen;
  seen.reserve(static_cast<std::size_t>(nc));
  for (int m = 1; m <= nc; ++m) {
    const std::int32_t id = idat(m, 1);
    const auto at = std::lower_bound(seen.begin(), seen.end(), id);
    if (at != seen.end() && *at == id) {
      input_error(kCommand, m, 1, 1, kMessageMultiplyDefinedContactId, 1);
      return;
    }
    seen.insert(at, id);
  }
}

void open_contact_history(int count) {
  const std::string& stored = result_file_path(kContactOutFile);
  const std::string path = stored.empty() ? output_path("contact.out") : stored;
  std::string reason;
  if (!open_unit(kContactOutUnit, path, UnitOptions{UnitStatus::unknown}, &reason))
    result_file_io_error(kContactOutUnit, path, reason);
  static constexpr std::string_view kRule =
      "#--------------------------------------------------------------|--------|";
  bool ok = write_line(kContactOutUnit, kRule);
  ok = write_line(kContactOutUnit, "#                            title                             |   id   |") && ok;
  ok = write_line(kContactOutUnit, kRule) && ok;
  for (int k = 1; k <= count; ++k) {
    const Definition d = read_definition(k);
    std::string line = "#%";
    put_left(line, std::string_view(title_with_id(d.title, d.id)).substr(0, 60), 60);
    put_i(line, d.id, 10);
    ok = write_line(kContactOutUnit, line) && ok;
  }
  // The coupling of embedded rebar follows the definitions when rebar
  // contact is on.
  if (rebar_coupling_present()) {
    std::string line = "#%";
    put_left(line, "Rebar -> FE", 60);
    put_i(line, 0, 10);
    ok = write_line(kContactOutUnit, line) && ok;
  }
  ok = write_line(kContactOutUnit, "#") && ok;
  if (!ok) result_file_io_error(kContactOutUnit, path, "the title table cannot be written");
}

void mark_contact_nodes(std::vector<char>& marks) {
  const std::int64_t nodes = std::min<std::int64_t>(model_counts.node_count, static_cast<std::int64_t>(marks.size()));
  const auto mark = [&](std::int64_t n) {
    if (n >= 1 && n <= nodes) marks[static_cast<std::size_t>(n - 1)] = 1;
  };
  const auto length = [](int slot) { return named_array_length(POOL_I, slot); };
  const std::int64_t faces = model_counts.face_count;
  const auto mark_face = [&](std::int64_t f) {
    if (f < 1 || f > faces) return;
    std::int32_t list[kMaxFaceNodes] = {};
    face_nodes(static_cast<int>(f), list);
    for (const std::int32_t n : list) mark(n);
  };
  // "*CONTACT" reads the positions and displacement increments of its
  // nodes through contact_node (a copy of a held group at its group's node)
  // and gives a held group its copies back as soon as its forces load one
  // of them (release_held_groups_under_contact_force): it sees a held group
  // as the tied copies, and marks none. Two of its parts read nodes by
  // their own index: the contact mass scaling of a smallest time step sizes
  // the added mass of a face node by that node's own mass (then the listed
  // nodes on the surface and every node of the listed faces on the surface
  // are marked: a corner whose triangles were all dropped still takes its
  // face's force), and the analytic bodies push every node on the surface
  // with its own mass (then every node on the surface is marked). The
  // stages skip the faces inside the body (listed when the parts may erode)
  // and the nodes inside it; such a face reaches the surface only when an
  // element next to it erodes or a split opens it, which gives the groups of
  // its nodes their copies back first.
  const ContactRunState& st = contact_run_state;
  const bool mass_scaling = !(run_settings.min_time_step == 0.0) || run_settings.min_time_step_function != 0;
  if (model_counts.contact_count > 0 && st.analytic_body_count > 0 && length(named_slot::ip_node_ext) >= nodes) {
    for (std::int64_t n = 1; n <= nodes; ++n)
      if (pool_i[ip_node_ext + n - 1] != 0) mark(n);
  } else if (model_counts.contact_count > 0 && mass_scaling) {
    const bool ext_known = length(named_slot::ip_node_ext) >= nodes;
    const std::int64_t listed = std::min<std::int64_t>(st.node_count, length(named_slot::ip_csup_node));
    for (std::int64_t i = 0; i < listed; ++i) {
      const std::int64_t n = pool_i[ip_csup_node + i];
      if (n >= 1 && n <= nodes && (!ext_known || pool_i[ip_node_ext + n - 1] != 0)) mark(n);
    }
    const std::int64_t triangles = std::min<std::int64_t>(
        {std::int64_t{st.face_count}, length(named_slot::ip_csup_conn) / 3, length(named_slot::ip_csup_face)});
    const bool face_ext_known = length(named_slot::ip_face_ext) >= faces;
    for (std::int64_t j = 0; j < triangles; ++j) {
      const std::int64_t f = pool_i[ip_csup_face + j];
      if (f < 1 || f > faces || (face_ext_known && pool_i[ip_face_ext + f - 1] == 0)) continue;
      for (int k = 0; k < 3; ++k) mark(pool_i[ip_csup_conn + 3 * j + k]);
      if (j == 0 || f != pool_i[ip_csup_face + j - 1]) mark_face(f);
    }
  }
  // "*CONTACT_LEGACY": every node of the lists of all definitions (filled
  // end to end), inside the body or not.
  if (model_counts.legacy_contact_count > 0) {
    const struct {
      int slot;
      std::int64_t offset;
      bool faces;
    } lists[] = {{named_slot::ip_cont_snode, ip_cont_snode, false},
                 {named_slot::ip_cont_mnode, ip_cont_mnode, false},
                 {named_slot::ip_cont_sface, ip_cont_sface, true},
                 {named_slot::ip_cont_mface, ip_cont_mface, true}};
    for (const auto& l : lists) {
      const std::int64_t count = length(l.slot);
      const std::int32_t* list = pool_i + l.offset;
      for (std::int64_t i = 0; i < count; ++i) l.faces ? mark_face(list[i]) : mark(list[i]);
    }
  }
}
