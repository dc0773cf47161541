/*
 * Ties the nodes of one surface to the solid elements behind another and applies a softening
 * cohesive force between them. Set-up bins the external faces of both sides into bucket grids and
 * runs the same node search twice, first to count the tie points and then to store them. The step
 * works from the stored faces, element, area and damage, and reads them by fixed word positions.
 * Damage and dissipated energy are carried in the pools between steps. The step adds to energy
 * totals that glue_lines_step clears, so it has to come after it.
 */
#include "core/connectors/glue_surfaces.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/connectors/face_bucket_grid.h"
#include "core/connectors/face_projection.h"
#include "core/connectors/merge_common.h"
#include "core/connectors/tie_points.h"
#include "core/database/allocation.h"
#include "core/database/file_units.h"
#include "core/database/fixed_format.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/run_state.h"
#include "core/input/keyword_codes.h"
#include "core/input/messages.h"
#include "core/input/report_writers.h"
#include "core/integration/integration_state.h"
#include "core/mesh/element_exports.h"
#include "core/mesh/model_counts.h"
#include "core/mesh/point_location.h"
#include "core/mesh/tensor_math.h"
#include "core/output/energy_ledger.h"
#include "core/output/result_files.h"
#include "core/stages/time_step.h"
#include "core/records/entity_selection.h"
#include "core/records/part_data.h"
#include "core/records/setup_records.h"

GlueSurfaceState glue_surface_state;

namespace {

constexpr int kLabelWidth = 30;
constexpr int kTitleLength = 160;
constexpr int kTitleColumns = 60;
constexpr int kHistoryHeaderWidth = 62;
constexpr int kGridBudget = 40;  // (face, cell) entries per face on average
// Side 1 faces tried per node before it is left untied. It also sizes the tried list, whose three
// entries are spelled out in the skip test.
constexpr int kAttempts = 3;


// Share of a face's area that each of its nodes carries, by face type, in the
// node order of the face (corners, edge nodes, interior nodes).
constexpr float kGlueNodeAreaWeights[6][16] = {
    {0.3333f, 0.3333f, 0.3333f},
    {0.25f, 0.25f, 0.25f, 0.25f},
    {0.0833f, 0.0833f, 0.0833f, 0.25f, 0.25f, 0.25f},
    {0.0625f, 0.0625f, 0.0625f, 0.0625f, 0.125f, 0.125f, 0.125f, 0.125f, 0.25f},
    {0.0526f, 0.0526f, 0.0526f, 0.1053f, 0.1053f, 0.1053f, 0.1053f, 0.1053f, 0.1053f, 0.2105f},
    {0.0278f, 0.0278f, 0.0278f, 0.0278f, 0.0556f, 0.0556f, 0.0556f, 0.0556f, 0.0556f, 0.0556f, 0.0556f, 0.0556f,
     0.1111f, 0.1111f, 0.1111f, 0.1111f},
};

// One command in memory; the pointer lists in read_command, not the member order, fix which record
// word goes where.
struct GlueCommand {
  int id = 0, type1 = 0, id1 = 0, type2 = 0, id2 = 0;
  double tol = 0, h = 0, rho = 0, E = 0, pr = 0, sig_f = 0, tau_f = 0, G_I = 0, G_II = 0;
  std::string title = std::string(kTitleLength, ' ');
  int title_flag = 0;
};

GlueCommand read_command(int s) {
  using namespace setup_records;
  const std::int64_t si = int_stride(kCodeConnectorGlueSurface, 5);
  const std::int64_t sr = real_stride(kCodeConnectorGlueSurface, 9);
  GlueCommand g;
  int* ints[5] = {&g.id, &g.type1, &g.id1, &g.type2, &g.id2};
  for (int j = 0; j < 5; ++j) *ints[j] = int_at(kCodeConnectorGlueSurface, si, s, j + 1);
  double* reals[9] = {&g.tol, &g.h, &g.rho, &g.E, &g.pr, &g.sig_f, &g.tau_f, &g.G_I, &g.G_II};
  for (int j = 0; j < 9; ++j) *reals[j] = real_at(kCodeConnectorGlueSurface, sr, s, j + 1);
  copy_title(text_at(kCodeConnectorGlueSurface, kTitleLength, s), g.title, g.title_flag);
  return g;
}

// Words of a surface: 0 the id, 1 and 2 the first and last tie point (inclusive).
std::int32_t* surface_ints(int s) { return pool_i + ip_glue_surf_idata + std::int64_t{kGlueSurfaceWords} * (s - 1); }
// Words of a surface: 0-3 strengths and fracture energies, 4 and 5 normal and tangential
// stiffness, 6 the layer's time step, 7 the energy dissipated so far.
double* surface_reals(int s) { return pool_r + ip_glue_surf_rdata + std::int64_t{kGlueSurfaceWords} * (s - 1); }
// Words of a tie point: 0 and 1 the two faces, 2 the element behind face 2, 3 its type.
std::int32_t* point_ints(std::int64_t p) { return pool_i + ip_glue_spoint_idata + kGluePointWords * (p - 1); }
// Words of a tie point: 3-5 and 6-8 the local coordinates on faces 1 and 2, 11 the area, 12 the
// damage, from 13 the packed natural coordinates in the element. The words not named here are set
// to zero at set-up.
double* point_reals(std::int64_t p) { return pool_r + ip_glue_spoint_rdata + kGluePointWords * (p - 1); }
const double* face_normal(int f) { return pool_r + ip_face_norm + 3 * std::int64_t{f - 1}; }

// The faces of one side binned into their bucket grid.
struct SideGrid {
  // heads holds 1-based positions in list: the faces of cell c are entries heads[c - 1] up to, but
  // not including, heads[c]. A face can be listed in several cells.
  std::vector<std::int32_t> faces, heads, list;
  std::int32_t counts[3] = {1, 1, 1};
  double box[6] = {};
  // Call after faces is filled; the caller skips a side without faces. The list gets room for the
  // budget times the number of faces.
  void build() {
    const std::int32_t n = static_cast<std::int32_t>(faces.size());
    heads.assign(static_cast<std::size_t>(n) + 1, 0);
    list.assign(static_cast<std::size_t>(kGridBudget) * n + 1, 0);
    face_list_bucket_grid(faces.data(), n, kGridBudget, heads.data(), list.data(), counts, box);
  }
};

// The face of the cell that the point projects onto best: within the
// tolerance along the normal, less than 0.01 outside the face, the smallest
// distance outside winning (the first of equals). `skip` rejects a face
// before the projection. Returns 0 when none qualifies.
template <typename Skip>
int best_face(const SideGrid& g, std::int64_t cell, const double* x, double tol, Skip skip, double* local) {
  int best = 0;
  double best_outside = 0.0;
  for (std::int32_t e = g.heads[cell - 1]; e < g.heads[cell]; ++e) {
    const int f = g.list[e - 1];
    if (skip(f)) continue;
    const double* c = pool_r + ip_face_center + 3 * std::int64_t{f - 1};
    const double dc[3] = {c[0] - x[0], c[1] - x[1], c[2] - x[2]};
    // A cheap rejection before the costly projection: the face is dropped when its centre is
    // farther from the point than its stored size.
    if (std::sqrt(dot_product(dc, dc)) > pool_r[ip_face_size + f - 1]) continue;
    double l[3], r = 0.0, outside = 0.0;
    project_point_to_face(x, f, l, r, outside);
    // Written as negated comparisons so that a NaN is rejected too. A failed projection has a
    // distance outside of 1e10 and drops out here.
    if (!(tol > std::fabs(r)) || !(outside < 0.01)) continue;
    if (best == 0 || outside < best_outside) {
      best = f;
      best_outside = outside;
      std::copy(l, l + 3, local);
    }
  }
  return best;
}

// Area a tie point at node v represents: the node's share of every external
// face around it that faces side 2 (normal against n2).
double tie_point_area(int v, const double* n2) {
  double area = 0.0;
  for (std::int32_t j = pool_i[ip_node_face_ptr + v - 1]; j < pool_i[ip_node_face_ptr + v]; ++j) {
    const int f = pool_i[ip_node_face_list + j - 1];
    if (f <= 0 || pool_i[ip_face_ext + f - 1] == 0) continue;
    // Keeps faces whose normal is at least 120 degrees away from n2. At the rim of a plate this
    // leaves out the narrow side faces, which would otherwise add area that is not glued.
    if (dot_product(face_normal(f), n2) > -0.5) continue;
    const int type = face_type(f);
    if (type < 1 || type > 6) continue;
    std::int32_t nodes[kMaxFaceNodes];
    face_nodes(f, nodes);
    // Summed over the whole node list, so a node that appears twice in a collapsed face gets both
    // shares. A node in the middle of four 4-node faces of area 4 gets 0.25 * 4 from each, in
    // total 4.
    double weight = 0.0;
    for (int i = 0; i < kMaxFaceNodes; ++i)
      if (nodes[i] == v) weight += kGlueNodeAreaWeights[type - 1][i];
    area += pool_r[ip_face_area + f - 1] * weight;
  }
  return area;
}

}  // namespace

// The node search of both passes must give the same result, because pass 2 fills exactly the
// records pass 1 counted. Surface records are written in both passes and must exist before pass 1,
// point records before pass 2.
std::int32_t setup_glue_surfaces(int pass) {
  const int surfaces = setup_records::count(kCodeConnectorGlueSurface);
  glue_surface_state.surface_count = surfaces;
  glue_surface_state.point_count = 0;
  if (surfaces <= 0) return 0;
  raise_fracture_energy_flag();
  if (pass == 1) {
    echo_heading("[ GLUE SURFACES ]");
    echo_blank_line();
  }
  double& dt_spring = time_step_state.dt_spring;
  const int face_count = model_counts.face_count;
  const int node_count = model_counts.node_count;
  std::vector<std::int32_t> flags1(static_cast<std::size_t>(std::max(face_count, 1)));
  std::vector<std::int32_t> flags2(flags1.size());
  std::vector<std::int32_t> node_flags(static_cast<std::size_t>(std::max(node_count, 1)));
  std::int32_t& count = glue_surface_state.point_count;

  for (int s = 1; s <= surfaces; ++s) {
    GlueCommand g = read_command(s);
    const int t = g.title_flag;
    // The thickness divides the stiffnesses, density and modulus make the
    // layer's time step: all three must be positive.
    const GlueLayer layer = glue_layer_constants(kCodeConnectorGlueSurface, s, t + 3, g.h, g.rho, g.E, g.pr);
    const double kn = layer.kn, kt = layer.kt, dt = layer.dt;
    // A layer time step that is zero, negative or not finite does not enter the minimum here.
    if (std::isfinite(dt) && dt > 0.0) dt_spring = std::min(dt_spring, dt);
    std::int32_t* si = surface_ints(s);
    double* sr = surface_reals(s);
    si[0] = g.id;
    const double record[7] = {g.sig_f, g.tau_f, g.G_I, g.G_II, kn, kt, dt};
    std::copy(record, record + 7, sr);
    // Without a tolerance, nodes up to one glue thickness away from a face are tied.
    if (g.tol == 0.0) g.tol = g.h;
    const std::string display = title_with_id(g.title, g.id);

    std::fill(flags1.begin(), flags1.end(), 0);
    std::fill(flags2.begin(), flags2.end(), 0);
    int id1 = g.id1, id2 = g.id2;
    mark_entity_faces(flags1.data(), g.type1, id1, 0);
    mark_entity_faces(flags2.data(), g.type2, id2, 0);

    if (pass == 1 && echo_enabled != 0) {
      // The file is opened with the first surface, and the closing mark of the title table follows
      // the last one.
      if (s == 1 && !open_tie_point_history(kGlueSurfaceOutUnit, "glue_surface.out", kHistoryHeaderWidth))
        result_file_io_error(kGlueSurfaceOutUnit, "glue_surface.out", "the file cannot be opened");
      if (unit_is_open(kGlueSurfaceOutUnit)) {
        write_tie_point_title(kGlueSurfaceOutUnit, display, kTitleColumns, g.id);
        if (s == surfaces) write_line(kGlueSurfaceOutUnit, "#");
      }
    }

    SideGrid side1, side2;
    for (int f = 1; f <= face_count; ++f) {
      // Interior faces are left out, so the grids hold just the outer skin of the two entities.
      if (pool_i[ip_face_ext + f - 1] == 0) continue;
      if (flags1[f - 1] == 1) side1.faces.push_back(f);
      if (flags2[f - 1] == 1) side2.faces.push_back(f);
    }
    std::fill(node_flags.begin(), node_flags.end(), 0);
    for (int f : side1.faces) {
      std::int32_t nodes[kMaxFaceNodes];
      face_nodes(f, nodes);
      // A node list ends at its first entry that is not positive. Flagging the nodes gives one tie
      // point per node, however many faces share it: two 4-node faces with a common edge give 6
      // points, not 8.
      for (int i = 0; i < kMaxFaceNodes && nodes[i] > 0; ++i) node_flags[nodes[i] - 1] = 1;
    }
    if (!side1.faces.empty()) side1.build();
    if (!side2.faces.empty()) side2.build();
    si[1] = count + 1;

    if (!side1.faces.empty() && !side2.faces.empty()) {
      const double* coords = pool_r + ip_node_coord;
      for (int v = 1; v <= node_count; ++v) {
        if (node_flags[v - 1] == 0) continue;
        const double* x = coords + 3 * std::int64_t{v - 1};
        // One cell per grid is enough to look up, as both boxes and cell counts stay fixed during
        // the node loop.
        const std::int64_t cell1 = face_bucket_cell(x, side1.counts, side1.box);
        const std::int64_t cell2 = face_bucket_cell(x, side2.counts, side2.box);
        // Zero rejects nothing at first, since face numbers start at 1.
        int tried[kAttempts] = {0, 0, 0};
        int face1 = 0, face2 = 0;
        double local1[3] = {}, local2[3] = {};
        // A node on an edge lies on several side 1 faces equally well, and the first one found may
        // look away from side 2. Each round therefore excludes the faces already tried and takes
        // the next best, until a partner is found, the candidates run out or three have been
        // tried.
        for (int a = 0; a < kAttempts && face2 == 0; ++a) {
          face1 = best_face(side1, cell1, x, g.tol,
                            [&](int f) { return f == tried[0] || f == tried[1] || f == tried[2]; }, local1);
          if (face1 == 0) break;
          tried[a] = face1;
          const double* n1 = face_normal(face1);
          // The partner must face the first face: a cosine of -0.7 or less lets the normals be
          // about 45 degrees off exactly opposite. The negated form also skips a normal that is
          // NaN.
          face2 = best_face(side2, cell2, x, g.tol, [&](int f) { return !(dot_product(n1, face_normal(f)) <= -0.7); },
                            local2);
        }
        if (face1 == 0 || face2 == 0) continue;
        ++count;
        // Pass 1 needs just the number; the point arrays are not touched before pass 2.
        if (pass == 1) continue;
        std::int32_t* pi = point_ints(count);
        double* pr = point_reals(count);
        std::fill(pi, pi + kGluePointWords, 0);
        // The zeros matter: word 12 is the damage, and a new tie point has to start undamaged.
        std::fill(pr, pr + kGluePointWords, 0.0);
        pi[0] = face1;
        pi[1] = face2;
        std::copy(local1, local1 + 3, pr + 3);
        std::copy(local2, local2 + 3, pr + 6);
        // The area is measured against the normal of the chosen side 2 face, so it has to wait
        // until face2 is known.
        pr[11] = tie_point_area(v, face_normal(face2));
      }
    }
    // With no tie point the end is one below the start, and both the loop below and the step pass
    // over the surface.
    si[2] = count;

    if (pass == 2) {
      double area = 0.0;
      for (int p = si[1]; p <= si[2]; ++p) {
        std::int32_t* pi = point_ints(p);
        double* pr = point_reals(p);
        FaceAttachment a1;
        double x1[3];
        attach_to_face(pi[0], pr[3], pr[4], a1, x1);
        int e = 0, type = 0;
        merge_face_element(pi[1], e, type);
        pi[2] = e;
        pi[3] = type;
        if (e > 0 && is_solid_type(type)) {
          double natural[4];
          // Takes the natural coordinates of x1, the point on face 1, so that the gap measured in
          // the step starts from the set-up position and not from the distance between the
          // surfaces.
          element_global_to_local(e, type, x1, natural, 1e-12);
          pack_element_natural(type, natural, pr + 13);
        }
        const double m = g.h * g.rho * pr[11];
        // The glue mass, thickness times density times area, goes half to each face.
        add_face_point_mass(pi[0], pr + 3, 0.5 * m);
        add_face_point_mass(pi[1], pr + 6, 0.5 * m);
        area += pr[11];
      }
      char name1[20], name2[20];
      entity_type_name(g.type1, name1);
      entity_type_name(g.type2, name2);
      echo_int(report_label("GLUE SURFACE ID"), g.id, kLabelWidth, 1);
      echo_text(report_label("TITLE"), g.title, kLabelWidth);
      echo_text(report_label("Entity type 1"), std::string_view(name1, 20), kLabelWidth);
      // An entity ID of -100 is echoed as 0.
      echo_int(report_label("Entity ID 1"), id1 == -100 ? 0 : id1, kLabelWidth, 1);
      echo_text(report_label("Entity type 2"), std::string_view(name2, 20), kLabelWidth);
      echo_int(report_label("Entity ID 2"), id2 == -100 ? 0 : id2, kLabelWidth, 1);
      echo_real(report_label("tol"), g.tol, kLabelWidth);
      echo_real(report_label("h"), g.h, kLabelWidth);
      echo_real(report_label("rho"), g.rho, kLabelWidth);
      echo_real(report_label("E"), g.E, kLabelWidth);
      echo_real(report_label("pr"), g.pr, kLabelWidth);
      echo_real(report_label("sig_f"), g.sig_f, kLabelWidth);
      echo_real(report_label("tau_f"), g.tau_f, kLabelWidth);
      echo_real(report_label("G_I"), g.G_I, kLabelWidth);
      echo_real(report_label("G_II"), g.G_II, kLabelWidth);
      echo_int(report_label("Number of connectors"), si[2] - si[1] + 1, kLabelWidth, 1);
      echo_real(report_label("Area"), area, kLabelWidth);
      echo_blank_line();
    }
  }
  return count;
}

void setup_glue_surface_stage() {
  const int surfaces = setup_records::count(kCodeConnectorGlueSurface);
  // Reset before the early return, so that the step finds a surface count of 0 in a model without
  // glue surfaces.
  glue_surface_state = GlueSurfaceState{};
  if (surfaces == 0) return;
  run_two_pass_setup(surfaces, kGlueSurfaceWords, "ip_glue_surf_idata", "ip_glue_surf_rdata", kGluePointWords,
                     "ip_glue_spoint_idata", "ip_glue_spoint_rdata",
                     [](int pass) -> std::int64_t { return setup_glue_surfaces(pass); });
}

// Per tie point: gap, mode mix, damage, one force along the gap, and its opposite on the element.
// The energy totals are added to and not cleared here.
void glue_surfaces_step() {
  const int surfaces = glue_surface_state.surface_count;
  if (surfaces == 0) return;
  EnergyTotals& energy = energy_totals;
  double& dt_spring = time_step_state.dt_spring;
  const bool rows = integration_state.result_output_on != 0 && integration_state.history_due != 0 &&
                    unit_is_open(kGlueSurfaceOutUnit);
  double* nodal_force = pool_r + ip_node_force;
  const std::int32_t* ext = pool_i + ip_face_ext;
  std::string line;  // allocates only on steps that write rows

  for (int s = 1; s <= surfaces; ++s) {
    const std::int32_t* si = surface_ints(s);
    double* sr = surface_reals(s);
    dt_spring = std::min(dt_spring, sr[6]);
    const double sig_f = sr[0], tau_f = sr[1], G_I = sr[2], G_II = sr[3], kn = sr[4], kt = sr[5];
    // Both strengths must be given; if either is zero the glue stays elastic and takes no damage.
    const bool failure = sig_f != 0.0 && tau_f != 0.0;
    double Fs[3] = {0.0, 0.0, 0.0};
    double active_area = 0.0, elastic = 0.0, largest_damage = 0.0;
    double dissipated = sr[7];

    for (int p = si[1]; p <= si[2]; ++p) {
      const std::int32_t* pi = point_ints(p);
      double* pr = point_reals(p);
      const int face1 = pi[0], face2 = pi[1];
      double D = pr[12];
      // A point rests when one of its faces is no longer external or its damage has reached 1. The
      // exact test works because Q is capped with the literal 1.0.
      if (ext[face1 - 1] == 0 || ext[face2 - 1] == 0 || D == 1.0) continue;
      double l1[3] = {pr[3], pr[4], pr[5]}, l2[3] = {pr[6], pr[7], pr[8]};
      double n1[3], n2[3];
      face_normal_at(face1, l1, n1);
      face_normal_at(face2, l2, n2);
      // With opposed normals the difference is a mean normal from side 1 to side 2, so a positive
      // dn means opening.
      double n[3] = {n1[0] - n2[0], n1[1] - n2[1], n1[2] - n2[2]}, len = 0.0;
      normalize_vector(n, len);

      FaceAttachment a1;
      ElementAttachment a2;
      double x1[3], x2[3];
      attach_to_face(face1, pr[3], pr[4], a1, x1);
      attach_to_element(pi[2], pi[3], pr + 13, a2, x2);
      if (a2.count == 0) continue;  // face 2 has no solid element behind it
      const double d[3] = {x2[0] - x1[0], x2[1] - x1[1], x2[2] - x1[2]};
      const double dn = dot_product(d, n);
      const double dtv[3] = {d[0] - dn * n[0], d[1] - dn * n[1], d[2] - dn * n[2]};
      const double delta_t = std::sqrt(dot_product(dtv, dtv));
      // Compression does not count as separation in delta, while length and c below still use the
      // full gap.
      const double dn_open = std::max(0.0, dn);
      const double delta = std::sqrt(dn_open * dn_open + delta_t * delta_t);
      const double length = std::sqrt(dot_product(d, d));
      // A closed gap has no direction; c = 0 then makes the mode mix pure sliding and avoids a
      // division by zero.
      const double c = length > 0.0 ? dn / length : 0.0;
      const double c2 = c * c, s2 = std::max(0.0, 1.0 - c2);
      // One stiffness for the whole gap, blended by the mode mix: at 45 degrees it is the mean of
      // kn and kt. This is why the force below can simply follow d.
      double k = c2 * kn + s2 * kt;

      double dD = 0.0, delta0 = 0.0, deltaf = 0.0;
      if (failure) {
        const double T = std::sqrt(std::pow(std::max(0.0, dn * k), 2) + std::pow(delta_t * k, 2));
        const double S = c2 * sig_f + s2 * tau_f;
        if (T > S && delta > 0.0) {
          delta0 = S / k;
          const double Gc = c2 * G_I + s2 * G_II;
          // The softening curve is a parabola, S * (1 - Q * Q), and this length makes the area
          // under the whole curve equal to Gc. With S = 10, k = 1000 and Gc = 1, delta0 is 0.01
          // and deltaf 0.1525; the elastic part gives 0.05 and the parabola 2/3 * 10 * 0.1425 =
          // 0.95.
          deltaf = 1.5 * Gc / S + 0.25 * delta0;
          // deltaf is not beyond delta0 when the elastic energy at the peak, 0.5 * S * delta0,
          // already uses up Gc. The point then fails at once, which also avoids dividing by zero
          // or a negative length.
          const double Q = delta0 >= deltaf ? 1.0 : std::min(1.0, (delta - delta0) / (deltaf - delta0));
          // Secant stiffness that puts the traction on the parabola: halfway, at Q = 0.5, it is
          // 0.75 * S. At Q = 1 it is zero and the force vanishes.
          k = S * (1.0 - Q * Q) / delta;
          dD = Q > D ? Q - D : 0.0;
          D = std::max(D, Q);
        }
      }
      const double A = pr[11];
      const double F[3] = {A * k * d[0], A * k * d[1], A * k * d[2]};
      pr[12] = D;
      const double e = length > 0.0 ? 0.5 * delta * dot_product(d, F) / length : 0.0;
      elastic += e;
      // This is half of traction times opening increment minus opening times traction change. dD *
      // (2 * D - dD) is the growth of the squared damage: from 0.4 to 0.5 it gives 0.09 = 0.25 -
      // 0.16. dD * (deltaf - delta0) is the matching growth of the opening. D = 1 is left out
      // because the first divisor would be zero.
      if (D > 0.0 && D < 1.0 && dD > 0.0) dissipated += dD * ((2.0 * D - dD) / (1.0 - D * D) + (deltaf - delta0) / delta) * e;
      // Face 1 is pulled along d towards the element, and the element gets the same force with the
      // opposite sign.
      spread_on_face(a1, F, 1.0, nodal_force);
      spread_on_element(a2, F, -1.0, nodal_force);
      for (int q = 0; q < 3; ++q) Fs[q] += F[q];
      // Counts the points that went through the force calculation in this step; a point that fails
      // now is missing from the next step on.
      active_area += A;
      largest_damage = std::max(largest_damage, D);
    }
    // A running sum over the steps, whereas the elastic energy is taken anew from the current
    // gaps.
    sr[7] = dissipated;
    energy.glue_elastic_energy += elastic;
    energy.glue_dissipated_energy += dissipated;
    if (rows) {
      line.clear();
      put_e(line, run_clock.time, 13, 5);
      put_i(line, si[0], 10);
      const double values[8] = {std::sqrt(dot_product(Fs, Fs)), Fs[0], Fs[1], Fs[2], active_area, elastic, dissipated,
                                largest_damage};
      for (double v : values) put_e(line, v, 13, 5);
      if (!write_line(kGlueSurfaceOutUnit, line))
        result_file_io_error(kGlueSurfaceOutUnit, "glue_surface.out", "a row cannot be written");
    }
  }
}
