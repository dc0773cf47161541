/*
 * Lays glue points along a path, ties each connected point to a face on side 1 and a solid element
 * on side 2, and applies a softening cohesive force between them in the time step. Set-up goes
 * over the same input twice: pass 1 counts the laid points, pass 2 finds the faces and fills the
 * point records. The step reads these records by fixed word positions, so writer and reader must
 * change together. Damage and dissipated energy persist in the pools, while forces and elastic
 * energy are rebuilt each step. glue_lines_step must run before glue_surfaces_step, because it
 * clears the energy totals both add to.
 */
#include "core/connectors/glue_lines.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/connectors/face_projection.h"
#include "core/connectors/merge_common.h"
#include "core/connectors/tie_points.h"
#include "core/database/file_units.h"
#include "core/database/fixed_format.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/run_state.h"
#include "core/input/attention.h"
#include "core/input/keyword_codes.h"
#include "core/input/message_codes.h"
#include "core/input/messages.h"
#include "core/input/report_writers.h"
#include "core/integration/integration_state.h"
#include "core/mesh/element_exports.h"
#include "core/expressions/paths.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/model_counts.h"
#include "core/mesh/point_location.h"
#include "core/mesh/tensor_math.h"
#include "core/output/energy_ledger.h"
#include "core/output/result_files.h"
#include "core/stages/time_step.h"
#include "core/records/part_data.h"
#include "core/records/setup_records.h"

GlueLineState glue_line_state;

namespace {

constexpr int kLabelWidth = 30;
constexpr int kTitleLength = 160;
constexpr int kTitleColumns = 100;
constexpr int kHistoryHeaderWidth = 102;
// Pi / 4, which turns the squared width into the area of a disc of that diameter.
constexpr double kQuarterPi = 0.7853981633974483;
// Glue points laid on one path segment at the most (a spacing far below the
// segment length would otherwise ask for more points than memory holds).
constexpr double kMostPointsPerSegment = 1e7;

constexpr int kWarningUnconnected = 24;

// One command in memory. The members may stand in any order, but the pointer lists in read_line
// must follow the word order of the set-up record.
struct GlueLine {
  int id = 0, type1 = 0, id1 = 0, type2 = 0, id2 = 0, path_id = 0;
  double tol = 0, dx = 0, width = 0, h = 0, rho = 0, E = 0, pr = 0, sig_f = 0, tau_f = 0, G_I = 0, G_II = 0;
  std::string title = std::string(kTitleLength, ' ');
  int title_flag = 0;
};

// Copies record l (1-based) through lists of member addresses: word j + 1 goes to entry j. A new
// input word needs a member, a list entry, and a larger stride and loop bound.
GlueLine read_line(int l) {
  using namespace setup_records;
  const std::int64_t si = int_stride(kCodeConnectorGlueLine, 6);
  const std::int64_t sr = real_stride(kCodeConnectorGlueLine, 11);
  GlueLine g;
  int* ints[6] = {&g.id, &g.type1, &g.id1, &g.type2, &g.id2, &g.path_id};
  for (int j = 0; j < 6; ++j) *ints[j] = int_at(kCodeConnectorGlueLine, si, l, j + 1);
  double* reals[11] = {&g.tol, &g.dx, &g.width, &g.h, &g.rho, &g.E, &g.pr, &g.sig_f, &g.tau_f, &g.G_I, &g.G_II};
  for (int j = 0; j < 11; ++j) *reals[j] = real_at(kCodeConnectorGlueLine, sr, l, j + 1);
  copy_title(text_at(kCodeConnectorGlueLine, kTitleLength, l), g.title, g.title_flag);
  return g;
}

// Words of a line: 0 the id, 1 and 2 the first and last point record (inclusive), 3 the closed
// flag. The 64-bit factor keeps the offset from overflowing int.
std::int32_t* line_ints(int l) { return pool_i + ip_glue_line_idata + std::int64_t{kGlueLineWords} * (l - 1); }
// Words of a line: 0-3 strengths and fracture energies, 4 and 5 normal and tangential stiffness, 6
// the layer's time step, 7 the energy dissipated so far.
double* line_reals(int l) { return pool_r + ip_glue_line_rdata + std::int64_t{kGlueLineWords} * (l - 1); }
// Words of a point: 0 and 1 the two faces, 2 the element behind face 2, 3 that element's type.
std::int32_t* point_ints(std::int64_t p) { return pool_i + ip_glue_point_idata + kGlueLinePointWords * (p - 1); }
// Words of a point: 0-2 the laid position, 3-5 and 6-8 the local coordinates on faces 1 and 2, 9
// and 10 the normal and tangential distance between the faces at set-up, 11 the glue area, 12 the
// damage, from 13 the packed natural coordinates in the element, from 16 the current point on face
// 1.
double* point_reals(std::int64_t p) { return pool_r + ip_glue_point_rdata + kGlueLinePointWords * (p - 1); }

// Glue points along the path: positions (3 per point) and glue areas.
struct LaidPoints {
  std::vector<double> xyz;
  std::vector<double> area;
  bool closed = false;
};

// Needs at least one path point; the caller skips the call for an empty path. The areas add up to
// path length times width. A straight open path of length 10 with dx 3 and width 2 gets 3
// sub-segments and 4 points: the inner two carry 6.67 each, the ends 3.33 each, together 20.
LaidPoints lay_points(const std::vector<double>& path, double dx, double width) {
  LaidPoints out;
  const std::size_t m = path.size() / 3;
  if (m == 1) {
    out.xyz = path;
    out.area.push_back(kQuarterPi * width * width);
    return out;
  }
  const double* last = &path[3 * (m - 1)];
  // The comparison is exact, so ends that differ by rounding make the path open, and both ends are
  // laid.
  out.closed = path[0] == last[0] && path[1] == last[1] && path[2] == last[2];
  // Every sub-segment gives half its area to each of its two end points;
  // the end of a segment's last sub-segment is the next point laid.
  std::vector<std::pair<std::size_t, double>> ends;
  for (std::size_t k = 0; k + 1 < m; ++k) {
    const double* a = &path[3 * k];
    const double* b = &path[3 * (k + 1)];
    const double d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double L = std::sqrt(dot_product(d, d));
    // A zero or negative spacing, or one longer than the segment, ends in n = 1, so the path's own
    // vertices are still laid. The upper clamp also keeps the conversion to int in range.
    const double q = dx != 0.0 ? L / dx : 0.0;
    const double rounded = std::isfinite(q) ? std::round(std::clamp(q, 0.0, kMostPointsPerSegment)) : 1.0;
    const int n = std::max(1, static_cast<int>(rounded));
    const double share = 0.5 * (L / n) * width;
    for (int j = 0; j < n; ++j) {
      // j = 0 gives the segment start exactly. The segment end is left to the next segment, or to
      // the insert after the loop, so that a vertex shared by two segments is not laid twice.
      const double f = static_cast<float>(j) / static_cast<float>(n);
      for (int c = 0; c < 3; ++c) out.xyz.push_back((1.0 - f) * a[c] + f * b[c]);
      out.area.push_back(share);
      // After the push, area.size() is the index of the point that comes next. That point has no
      // entry yet, so its half share is noted here and added after the loop.
      ends.emplace_back(out.area.size(), share);
    }
  }
  if (!out.closed) {
    out.xyz.insert(out.xyz.end(), last, last + 3);
    out.area.push_back(0.0);
  }
  // On a closed path the last noted index equals area.size() and wraps to the first point, which
  // closes the bead. On an open path the end point added above, with area 0, receives it.
  for (const auto& [at, share] : ends) out.area[at < out.area.size() ? at : 0] += share;
  return out;
}

// The best face of the list for the point: within tol along the normal and
// less than 0.01 outside; the smallest distance outside wins, then the
// smaller normal distance, then the first in face order. 0 when none.
int best_face(const std::vector<std::int32_t>& faces, const double* x, double tol, double* local) {
  int best = 0;
  double best_outside = 0.0, best_distance = 0.0;
  for (int f : faces) {
    double l[3], r = 0.0, outside = 0.0;
    project_point_to_face(x, f, l, r, outside);
    const double distance = std::fabs(r);
    // Written as negated comparisons so that a NaN is rejected too. A failed projection has a
    // distance outside of 1e10 and drops out here.
    if (!(distance < tol) || !(outside < 0.01)) continue;
    if (best == 0 || outside < best_outside || (outside == best_outside && distance < best_distance)) {
      best = f;
      best_outside = outside;
      best_distance = distance;
      std::copy(l, l + 3, local);
    }
  }
  return best;
}

void write_unconnected(int line_id, const double* p) {
  // The flag lives in the state, so the points of later lines continue the same table.
  // setup_glue_line_stage clears it.
  if (glue_line_state.unconnected_header_written == 0) {
    write_line(kAttUnit, "Unconnected glue line:");
    write_line(kAttUnit, "");
    write_line(kAttUnit, "   Glue ID         X         Y         Z");
    glue_line_state.unconnected_header_written = 1;
  }
  std::string text;
  put_i(text, line_id, 10);
  for (int d = 0; d < 3; ++d) put_e(text, p[d], 10, 3);
  write_line(kAttUnit, text);
}

}  // namespace

// Both passes lay the same points, because laying depends on the path, dx and width and not on the
// faces found. The ranges counted in pass 1 therefore fit pass 2. Line records are written in both
// passes and must exist before pass 1, point records before pass 2.
std::int32_t setup_glue_lines(int pass) {
  const int lines = setup_records::count(kCodeConnectorGlueLine);
  glue_line_state.line_count = lines;
  glue_line_state.point_count = 0;
  if (lines <= 0) return 0;
  raise_fracture_energy_flag();
  if (pass == 1) {
    echo_heading("[ GLUE LINES ]");
    echo_blank_line();
  }
  const int face_count = model_counts.face_count;
  std::vector<std::int32_t> flags1(static_cast<std::size_t>(std::max(face_count, 1)));
  std::vector<std::int32_t> flags2(flags1.size());
  std::int32_t& count = glue_line_state.point_count;
  bool listed = false;

  for (int l = 1; l <= lines; ++l) {
    GlueLine g = read_line(l);
    const int t = g.title_flag;
    const GlueLayer layer = glue_layer_constants(kCodeConnectorGlueLine, l, t + 3, g.h, g.rho, g.E, g.pr);
    const double dtg = layer.dt;
    if (std::isfinite(dtg) && dtg > 0.0) time_step_state.dt_spring = std::min(time_step_state.dt_spring, dtg);
    std::int32_t* li = line_ints(l);
    double* lr = line_reals(l);
    li[0] = g.id;
    const double record[7] = {g.sig_f, g.tau_f, g.G_I, g.G_II, layer.kn, layer.kt, dtg};
    std::copy(record, record + 7, lr);
    const std::string display = title_with_id(g.title, g.id);
    // A width of 4 gives a tolerance of 0.2. If the width is zero as well, the tolerance stays 0
    // and best_face accepts no face.
    if (g.tol == 0.0) g.tol = 0.05 * g.width;

    const int path = lc3d_u2i(g.path_id);
    if (path == 0) input_error(kCodeConnectorGlueLine, l, t + 2, 5, kMessageInvalidPathId, 1);
    std::vector<double> points;
    if (path > 0) {
      // rec[1] to rec[2] is an inclusive, 1-based range of path points. Without a path the list
      // stays empty and the line lays nothing.
      const std::int32_t* rec = pool_i + ip_lc3d_idat + std::int64_t{kPathRecordInts} * (path - 1);
      for (std::int32_t p = rec[1]; p >= 1 && p <= rec[2]; ++p)
        points.insert(points.end(), pool_r + ip_lc3d_val + 3 * std::int64_t{p - 1}, pool_r + ip_lc3d_val + 3 * std::int64_t{p});
    }
    double box[6] = {1e20, 1e20, 1e20, -1e20, -1e20, -1e20};
    for (std::size_t p = 0; p < points.size(); p += 3)
      for (int d = 0; d < 3; ++d) {
        box[d] = std::min(box[d], points[p + d]);
        box[3 + d] = std::max(box[3 + d], points[p + d]);
      }
    // A tenth of the largest extent is added on all sides: a path 100 long in x grows by 10 in y
    // and z too, so its box is not flat. A one-point path gets no growth. For an empty path the
    // box is meaningless, but the face loop below does not run then.
    const double grow = 0.1 * std::max({box[3] - box[0], box[4] - box[1], box[5] - box[2]});
    for (int d = 0; d < 3; ++d) {
      box[d] -= grow;
      box[3 + d] += grow;
    }

    std::fill(flags1.begin(), flags1.end(), 0);
    std::fill(flags2.begin(), flags2.end(), 0);
    if (mark_connector_side(flags1.data(), g.type1, g.id1) == -1)
      input_error(kCodeConnectorGlueLine, l, t + 2, 2, kMessageInvalidEntityId, 1);
    if (mark_connector_side(flags2.data(), g.type2, g.id2) == -1)
      input_error(kCodeConnectorGlueLine, l, t + 2, 4, kMessageInvalidEntityId, 1);
    std::vector<std::int32_t> side1, side2;
    for (int f = 1; f <= face_count && !points.empty(); ++f) {
      if (pool_i[ip_face_ext + f - 1] == 0 || (flags1[f - 1] == 0 && flags2[f - 1] == 0)) continue;
      double fb[6];
      face_corner_box(f, std::sqrt(std::max(0.0, pool_r[ip_face_area + f - 1])), fb);
      // Boxes that merely touch still count as overlapping. This is a coarse filter; best_face
      // decides.
      bool overlap = true;
      for (int d = 0; d < 3; ++d)
        if (fb[3 + d] < box[d] || fb[d] > box[3 + d]) overlap = false;
      if (!overlap) continue;
      // A face marked for both sides enters both lists.
      if (flags1[f - 1] != 0) side1.push_back(f);
      if (flags2[f - 1] != 0) side2.push_back(f);
    }

    const LaidPoints laid = points.empty() ? LaidPoints{} : lay_points(points, g.dx, g.width);
    const int n = static_cast<int>(laid.area.size());
    const int first = count + 1;
    li[1] = first;
    li[3] = laid.closed ? 1 : 0;
    // Advances by all laid points, connected or not, in both passes. With 10 points before it and
    // 5 laid, the line gets first = 11 and the next one starts at 16, whatever pass 2 connects.
    count += n;
    if (pass == 1) {
      // Provisional end of the range; pass 2 replaces it by the last connected point.
      li[2] = count;
      if (echo_enabled != 0) {
        // The file is opened with the first line and its title table ended with the last. The
        // TOTAL entry has id 0, the id glue_lines_step gives the row of sums when there are
        // several lines.
        if (l == 1 && !open_tie_point_history(kGlueLineOutUnit, "glue_line.out", kHistoryHeaderWidth))
          result_file_io_error(kGlueLineOutUnit, "glue_line.out", "the file cannot be opened");
        if (unit_is_open(kGlueLineOutUnit)) {
          write_tie_point_title(kGlueLineOutUnit, display, kTitleColumns, g.id);
          if (l == lines && lines > 1) write_tie_point_title(kGlueLineOutUnit, "TOTAL", kTitleColumns, 0);
          if (l == lines) write_line(kGlueLineOutUnit, "#");
        }
      }
      continue;
    }

    int connected = 0;
    double length = 0.0, area = 0.0;
    for (int i = 0; i < n; ++i) {
      const double* x = &laid.xyz[3 * static_cast<std::size_t>(i)];
      double local1[3] = {}, local2[3] = {};
      const int face1 = best_face(side1, x, g.tol, local1);
      const int face2 = face1 != 0 ? best_face(side2, x, g.tol, local2) : 0;
      if (face1 == 0 || face2 == 0) {
        raise_warning_flag(kWarningUnconnected);
        if (echo_enabled != 0) write_unconnected(g.id, x);
        listed = true;
        continue;
      }
      // Connected points fill the line's range from its start.
      const int p = first + connected++;
      std::int32_t* pi = point_ints(p);
      double* pr = point_reals(p);
      std::fill(pi, pi + kGlueLinePointWords, 0);
      std::fill(pr, pr + kGlueLinePointWords, 0.0);
      pi[0] = face1;
      pi[1] = face2;
      std::copy(x, x + 3, pr);
      std::copy(local1, local1 + 3, pr + 3);
      std::copy(local2, local2 + 3, pr + 6);
      pr[11] = laid.area[static_cast<std::size_t>(i)];
      FaceAttachment a1, a2;
      double x1[3], x2[3];
      attach_to_face(face1, local1[0], local1[1], a1, x1);
      attach_to_face(face2, local2[0], local2[1], a2, x2);
      int e = 0, type = 0;
      merge_face_element(face2, e, type);
      pi[2] = e;
      pi[3] = type;
      if (e > 0 && is_solid_type(type)) {
        double natural[4];
        // The element is asked for the point x1 on face 1, not for x2 on face 2. The step measures
        // the gap between these two attachments, so the distance between the faces at set-up does
        // not load the glue.
        element_global_to_local(e, type, x1, natural, 1e-12);
        pack_element_natural(type, natural, pr + 13);
      }
      std::copy(x1, x1 + 3, pr + 16);
      double m1[3], m2[3];
      face_normal_at(face1, local1, m1);
      face_normal_at(face2, local2, m2);
      // The two faces look at each other, so the difference of their normals is a mean normal
      // pointing from side 1 to side 2: (0,0,1) minus (0,0,-1) gives (0,0,1) after scaling. A
      // positive gn is then an opening.
      double m[3] = {m1[0] - m2[0], m1[1] - m2[1], m1[2] - m2[2]}, len = 0.0;
      normalize_vector(m, len);
      const double d[3] = {x2[0] - x1[0], x2[1] - x1[1], x2[2] - x1[2]};
      const double gn = dot_product(m, d);
      pr[9] = gn;
      // The tangential part is what remains of the squared distance. Rounding can make the
      // remainder slightly negative, hence the max.
      pr[10] = std::sqrt(std::max(0.0, dot_product(d, d) - gn * gn));
      // The glue mass, thickness times density times area, is shared equally by the two faces.
      const double half_mass = 0.5 * g.h * g.rho * pr[11];
      add_face_point_mass(face1, pr + 3, half_mass);
      add_face_point_mass(face2, pr + 6, half_mass);
      // Area over width gives back the piece of path the point stands for: area 6 at width 2 adds
      // 3. Unconnected points do not count.
      if (g.width != 0.0) length += pr[11] / g.width;
      area += pr[11];
    }
    // If 3 of 5 points connect from first = 11, the range is 11 to 13 and records 14 and 15 stay
    // unused. With none connected the end is first - 1, and the step's loop does not run.
    li[2] = first + connected - 1;

    char name1[20], name2[20];
    entity_type_name(g.type1, name1);
    entity_type_name(g.type2, name2);
    echo_int(report_label("GLUE LINE ID"), g.id, kLabelWidth, 1);
    echo_text(report_label("TITLE"), g.title, kLabelWidth);
    echo_text(report_label("Entity type 1"), std::string_view(name1, 20), kLabelWidth);
    // An entity ID of -100 is echoed as 0.
    echo_int(report_label("Entity ID 1"), g.id1 == -100 ? 0 : g.id1, kLabelWidth, 1);
    echo_text(report_label("Entity type 2"), std::string_view(name2, 20), kLabelWidth);
    echo_int(report_label("Entity ID 2"), g.id2 == -100 ? 0 : g.id2, kLabelWidth, 1);
    echo_int(report_label("Path ID"), g.path_id, kLabelWidth, 1);
    echo_int(report_label("Number of connectors"), connected, kLabelWidth, 1);
    const std::pair<const char*, double> values[] = {{"tol", g.tol},     {"dx", g.dx},       {"width", g.width},
                                                     {"h", g.h},         {"rho", g.rho},     {"E", g.E},
                                                     {"pr", g.pr},       {"sig_f", g.sig_f}, {"tau_f", g.tau_f},
                                                     {"G_I", g.G_I},     {"G_II", g.G_II},   {"Length of glue string", length},
                                                     {"Total glue area", area}};
    for (const auto& [label, value] : values) echo_real(report_label(label), value, kLabelWidth);
    echo_blank_line();
  }
  if (pass == 2 && listed && echo_enabled != 0) att_blank_line();
  return count;
}

void setup_glue_line_stage() {
  const int lines = setup_records::count(kCodeConnectorGlueLine);
  // Cleared before the early return, so that a model without glue lines has a line count of 0 and
  // the step returns early.
  glue_line_state = GlueLineState{};
  if (lines == 0) return;
  run_two_pass_setup(lines, kGlueLineWords, "ip_glue_line_idata", "ip_glue_line_rdata", kGlueLinePointWords,
                     "ip_glue_point_idata", "ip_glue_point_rdata",
                     [](int pass) -> std::int64_t { return setup_glue_lines(pass); });
}

// For each unfailed point: rebuild the attachments, split the gap into opening and sliding, update
// the damage, then spread equal and opposite forces. Unit and pool records must come from a
// finished set-up.
void glue_lines_step() {
  EnergyTotals& energy = energy_totals;
  // Cleared ahead of the early return: glue_surfaces_step adds to these totals even in a model
  // without glue lines.
  energy.glue_elastic_energy = 0.0;
  energy.glue_dissipated_energy = 0.0;
  const int lines = glue_line_state.line_count;
  if (lines == 0) return;
  const bool rows = integration_state.result_output_on != 0 && integration_state.history_due != 0 &&
                    unit_is_open(kGlueLineOutUnit);
  double* nodal_force = pool_r + ip_node_force;
  double total_force[3] = {0.0, 0.0, 0.0};
  double total_damage = 0.0, total_failed = 0.0;
  std::string line;  // allocates only on steps that write rows

  for (int l = 1; l <= lines; ++l) {
    const std::int32_t* li = line_ints(l);
    double* lr = line_reals(l);
    const double sig_f = lr[0], tau_f = lr[1], G_I = lr[2], G_II = lr[3], kn = lr[4], kt = lr[5];
    time_step_state.dt_spring = std::min(time_step_state.dt_spring, lr[6]);
    // Both strengths must be given; if either is zero the bond stays elastic and takes no damage.
    const bool failure = sig_f != 0.0 && tau_f != 0.0;
    double force_sum[3] = {0.0, 0.0, 0.0};
    double elastic = 0.0, largest_damage = 0.0, failed_area = 0.0;
    double dissipated = lr[7];

    for (int p = li[1]; p <= li[2]; ++p) {
      const std::int32_t* pi = point_ints(p);
      double* pr = point_reals(p);
      FaceAttachment a1;
      double x1[3];
      attach_to_face(pi[0], pr[3], pr[4], a1, x1);
      std::copy(x1, x1 + 3, pr + 16);
      double D = pr[12];
      // The exact test works because the damage is capped with the literal 1.0. A failed point
      // still reports its area and damage 1 but exerts no force.
      if (D == 1.0) {
        failed_area += pr[11];
        largest_damage = 1.0;
        continue;
      }
      ElementAttachment a2;
      double x2[3];
      attach_to_element(pi[2], pi[3], pr + 13, a2, x2);
      if (a2.count == 0) continue;  // face 2 has no solid element behind it
      double l1[3] = {pr[3], pr[4], pr[5]}, l2[3] = {pr[6], pr[7], pr[8]};
      double m1[3], m2[3];
      face_normal_at(pi[0], l1, m1);
      face_normal_at(pi[1], l2, m2);
      double m[3] = {m1[0] - m2[0], m1[1] - m2[1], m1[2] - m2[2]}, len = 0.0;
      normalize_vector(m, len);
      const double g[3] = {x2[0] - x1[0], x2[1] - x1[1], x2[2] - x1[2]};
      const double gn = dot_product(g, m);
      double tdir[3] = {g[0] - gn * m[0], g[1] - gn * m[1], g[2] - gn * m[2]};
      double gt = 0.0;
      // The call also returns the length of the sliding vector, gt, the second component of the
      // gap.
      normalize_vector(tdir, gt);
      double e[3] = {g[0], g[1], g[2]}, glen = 0.0;
      normalize_vector(e, glen);
      // Cosine between gap and normal. Its square weights the mode mix: c2 = 1 is pure opening, c2
      // = 0 pure sliding, and at 45 degrees both strengths count by half.
      const double c = dot_product(e, m);
      const double c2 = c * c, s2 = std::max(0.0, 1.0 - c2);
      const double s = std::sqrt(s2);
      // Compression does not count as separation, so a point pressed together is measured by its
      // sliding alone.
      const double delta = std::sqrt(std::pow(std::max(gn, 0.0), 2) + gt * gt);

      double dD = 0.0;
      if (failure) {
        const double sigma = kn * gn, tau = kt * gt;
        // The stress is that of the undamaged stiffnesses, so it keeps growing with the gap while
        // the glue softens. Compression is left out here as well.
        const double S = std::sqrt(std::pow(std::max(sigma, 0.0), 2) + tau * tau);
        const double R = sig_f * c2 + tau_f * s2;
        if (S > R && delta > 0.0) {
          // The separation at which this mode mix would have reached the strength R; linear
          // elasticity makes it a plain ratio.
          const double delta0 = delta * R / S;
          const double q = (std::fabs(sigma * c) + std::fabs(tau * s)) / std::sqrt(sigma * sigma + tau * tau);
          // For q = 1 the triangle under the curve, 0.5 * R * deltaf, equals the fracture energy:
          // 1 at R = 10 gives 0.2. As q cannot exceed 1, deltaf is not below delta0. If they are
          // equal, delta lies beyond both and the first branch of Dn avoids a division by zero.
          const double deltaf = std::max(2.0 * (G_I * c2 + G_II * s2) / R, delta0) / std::max(0.5, q);
          // This damage makes the force fall on a straight line. With delta0 = 0.01, deltaf = 0.05
          // and delta = 0.02, Dn is 0.625; the remaining 0.375 * 0.02 = 0.0075 is 75 % of the peak
          // 0.01, as the line demands.
          const double Dn =
              delta >= deltaf ? 1.0 : std::min(1.0, deltaf * (delta - delta0) / (delta * (deltaf - delta0)));
          dD = Dn > D ? Dn - D : 0.0;
          // Damage does not heal: on unloading the old value stands and the reduced stiffness
          // stays.
          D = std::max(D, Dn);
        }
      }
      const double A = pr[11];
      double F[3];
      for (int q = 0; q < 3; ++q) F[q] = A * (1.0 - D) * (kn * gn * m[q] + kt * gt * tdir[q]);
      pr[12] = D;
      for (int q = 0; q < 3; ++q) force_sum[q] += F[q];
      largest_damage = std::max(largest_damage, D);
      const double Ee = 0.5 * delta * dot_product(e, F);
      elastic += Ee;
      // The divisor is 1 minus the mean of old and new damage: from 0.4 to 0.6 it is 0.5, so 0.4 *
      // Ee is added. It stays positive even at D = 1, where Ee is zero and nothing is added.
      if (dD > 0.0) dissipated += dD / (1.0 - D + 0.5 * dD) * Ee;
      // F pulls face 1 towards the element point; the opposite sign on the element keeps the pair
      // in balance.
      spread_on_face(a1, F, 1.0, nodal_force);
      spread_on_element(a2, F, -1.0, nodal_force);
    }
    // Written back as a running sum over the steps, unlike the elastic energy, which belongs to
    // the current gap.
    lr[7] = dissipated;
    energy.glue_elastic_energy += elastic;
    energy.glue_dissipated_energy += dissipated;
    for (int q = 0; q < 3; ++q) total_force[q] += force_sum[q];
    total_damage = std::max(total_damage, largest_damage);
    total_failed += failed_area;
    if (rows) {
      line.clear();
      put_e(line, run_clock.time, 13, 6);
      put_i(line, li[0], 10);
      for (double v : {elastic, dissipated, force_sum[0], force_sum[1], force_sum[2], largest_damage, failed_area})
        put_e(line, v, 13, 5);
      if (!write_line(kGlueLineOutUnit, line)) result_file_io_error(kGlueLineOutUnit, "glue_line.out", "a row cannot be written");
    }
  }
  // At this moment the energy totals hold glue lines alone, so they serve as the sums of the row.
  // Damage is the largest value, not a sum.
  if (rows && lines > 1) {
    line.clear();
    put_e(line, run_clock.time, 13, 6);
    put_i(line, 0, 10);
    for (double v : {energy.glue_elastic_energy, energy.glue_dissipated_energy, total_force[0], total_force[1],
                     total_force[2], total_damage, total_failed})
      put_e(line, v, 13, 5);
    if (!write_line(kGlueLineOutUnit, line)) result_file_io_error(kGlueLineOutUnit, "glue_line.out", "a row cannot be written");
  }
}
