// Set-up of "*LOAD_AIR_BLAST": face-load records of the faces a charge
// reaches directly (and from its mirror image below a ground plane) and
// through the openings of a table, the "[ LOAD AIR BLAST ]" report and the
// table file of shock radius, overpressures and shock velocity per command.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/database/file_units.h"
#include "core/database/fixed_format.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/run_paths.h"
#include "core/input/keyword_codes.h"
#include "core/input/message_codes.h"
#include "core/input/messages.h"
#include "core/input/report_writers.h"
#include "core/input/units.h"
#include "core/integration/integration_state.h"
#include "core/loads/air_blast.h"
#include "core/loads/load_records.h"
#include "core/loads/load_setup.h"
#include "core/loads/shadowing.h"
#include "core/mesh/coordinate_systems.h"
#include "core/mesh/element_exports.h"
#include "core/mesh/faces.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/model_counts.h"
#include "core/mesh/tensor_math.h"
#include "core/output/column_headers.h"
#include "core/output/result_files.h"
#include "core/records/entity_selection.h"
#include "core/records/run_settings.h"
#include "core/records/setup_records.h"

namespace {

constexpr int kTitleLength = 160;
constexpr int kTableUnit = 399;

struct BlastCommand {
  int id, entity_type, entity_id, table_id, diffraction, time_offset, ground;
  double charge, centre[3], end, grazing;
  std::string_view title;
};

BlastCommand read_blast(int k) {
  using namespace setup_records;
  const std::int64_t si = int_stride(kCodeLoadAirBlast, 7);
  const std::int64_t sr = real_stride(kCodeLoadAirBlast, 6);
  BlastCommand c{};
  c.id = int_at(kCodeLoadAirBlast, si, k, 1);
  c.entity_type = int_at(kCodeLoadAirBlast, si, k, 2);
  c.entity_id = int_at(kCodeLoadAirBlast, si, k, 3);
  c.table_id = int_at(kCodeLoadAirBlast, si, k, 4);
  c.diffraction = std::min(2, int_at(kCodeLoadAirBlast, si, k, 5));
  c.time_offset = int_at(kCodeLoadAirBlast, si, k, 6);
  c.ground = int_at(kCodeLoadAirBlast, si, k, 7);
  c.charge = real_at(kCodeLoadAirBlast, sr, k, 1);
  for (int d = 0; d < 3; ++d) c.centre[d] = real_at(kCodeLoadAirBlast, sr, k, 2 + d);
  c.end = real_at(kCodeLoadAirBlast, sr, k, 5);
  c.grazing = real_at(kCodeLoadAirBlast, sr, k, 6);
  if (c.end == 0.0) c.end = 1e20;
  if (c.entity_type == ENTITY_ALL) {
    c.entity_type = ENTITY_PART_SET;
    c.entity_id = kAllParts;
  }
  c.title = text_at(kCodeLoadAirBlast, kTitleLength, k);
  return c;
}

// The entities whose faces the face marking selects: node sets, parts,
// part sets (all parts included), geometry sets and geometries.
bool blast_entity_type(int type) {
  return type == ENTITY_NODE_SET || type == ENTITY_PART || type == ENTITY_PART_SET || type == ENTITY_GEOMETRY_SET ||
         type == ENTITY_GEOMETRY;
}

const double* face_centre(int f) { return pool_r + ip_face_center + 3 * std::int64_t{f - 1}; }
const double* face_normal(int f) { return pool_r + ip_face_norm + 3 * std::int64_t{f - 1}; }

// Arrival time (model units) of the blast at path length r.
double arrival_time(double r, double w, const BlastUnits& u) {
  const double w3 = std::cbrt(w);
  const double z = r / (u.length * w3);
  return u.time * w3 * blast_arrival_time(z);
}

// Path length and amplitude of one record, kept per command for the
// diffraction, which derives records from them.
struct PathRecord {
  double distance, scale;
};
constexpr int kSourceColumns = 2;  // the charge (and its mirror image); the openings
constexpr int kMaxDiffraction = 2;
// Records of this command per source column, per level (0: from the source,
// 1 and 2: by diffraction) and per face.
struct BlastPaths {
  std::vector<std::vector<PathRecord>> level[kSourceColumns][kMaxDiffraction + 1];
  void clear(int faces) {
    for (auto& column : level)
      for (auto& by_face : column) by_face.assign(static_cast<std::size_t>(faces), {});
  }
};

// One record of a face: written at the face's next position in pass 2.
struct RecordSink {
  int pass;
  std::vector<std::int32_t>* counters;  // per face, all commands
  std::vector<std::int64_t>* next;      // pass 2: next record position per face
  std::vector<std::int64_t>* written;   // pass 2: records of this command
  BlastPaths* paths;                    // records of this command by column and level
  int column = 0;                       // source column of the records added now
  int level = 0;                        // diffraction level of the records added now
  void add(int face, int axis, double scale, double r, double angle, double end, double charge) {
    paths->level[column][level][face - 1].push_back(PathRecord{r, scale});
    if (pass == 1) {
      ++(*counters)[face - 1];
      return;
    }
    const std::int64_t k = (*next)[face - 1]++;
    written->push_back(k);
    const FaceLoadSlot slot = clear_face_load_record(k);
    std::int32_t* ii = slot.ints;
    double* rr = slot.reals;
    ii[0] = face;
    ii[2] = axis;
    rr[0] = scale;
    rr[1] = r;
    rr[2] = angle;
    rr[6] = end;
    rr[7] = charge;
  }
};

// Per source column and node: the shortest path from the source, the face
// it came through and the previous edge node on it (0: straight from the
// source).
struct NodePaths {
  std::vector<double> path[kSourceColumns];
  std::vector<std::int32_t> face[kSourceColumns], previous[kSourceColumns];
  void clear(int nodes) {
    for (int c = 0; c < kSourceColumns; ++c) {
      path[c].assign(static_cast<std::size_t>(nodes), 1e20);
      face[c].assign(static_cast<std::size_t>(nodes), 0);
      previous[c].assign(static_cast<std::size_t>(nodes), 0);
    }
  }
};

// Corner nodes of a face; returns their count (3 or 4).
int face_corner_nodes(int f, int* corners) {
  int nodes[kMaxFaceNodes];
  face_nodes(f, nodes);
  const int type = face_type(f);
  const int n = type == 1 || type == 3 || type == 5 ? 3 : 4;
  std::copy_n(nodes, n, corners);
  return n;
}

// The corner nodes of face f take the path r (through f, after the edge
// node `previous`) where it is shorter than theirs.
void reach_corners(NodePaths& np, int column, int f, double r, int previous) {
  int corners[4];
  const int n = face_corner_nodes(f, corners);
  for (int i = 0; i < n; ++i) {
    const std::size_t m = static_cast<std::size_t>(corners[i] - 1);
    if (!(r < np.path[column][m])) continue;
    np.path[column][m] = r;
    np.face[column][m] = f;
    np.previous[column][m] = previous;
  }
}

double path_angle(const double* source, int face, double& r) {
  const double* c = face_centre(face);
  double u[3] = {source[0] - c[0], source[1] - c[1], source[2] - c[2]};
  normalize_vector(u, r);
  return std::acos(std::max(-1.0, std::min(1.0, dot_product(u, face_normal(face)))));
}

// The faces reached through the openings of the table (one opening per
// column: coordinate system ID, extents along its local x and y); returns the
// number of openings.
int opening_records(int k, const BlastCommand& c, const std::vector<std::int32_t>& list, const double sources[2][3],
                     int source_count, RecordSink& sink, NodePaths& np) {
  const int table = table_u2i(c.table_id);
  if (table == 0) input_error_value(kCodeLoadAirBlast, k, 3, 7, kMessageInvalidLoadTableId, 1, c.table_id);
  const std::int32_t* td = pool_i + ip_table_idata + 100 * std::int64_t{table - 1};
  const int rows = td[1];
  const int columns = td[2];
  const double* values = pool_r + ip_table_val + (td[3] - 1);
  if (rows < 3) return columns;
  for (int j = 0; j < columns; ++j) {
    const double* col = values + std::int64_t{rows} * j;
    int type;
    double origin[3], e1[3], e2[3], e3[3], w[3];
    if (get_csys(nint(col[0]), 1, 0, type, origin, e1, e2, e3, w) == 0)
      input_error_value(kCodeLoadAirBlast, k, 3, 7, kMessageInvalidCoordinateSystemId, 1, nint(col[0]));
    const double X = col[1], Y = col[2];
    for (int s = 0; s < source_count; ++s) {
      const double* S = sources[s];
      const double so[3] = {S[0] - origin[0], S[1] - origin[1], S[2] - origin[2]};
      if (dot_product(so, e3) < 0.0) continue;
      std::vector<std::int32_t> seen(list.size());
      for (std::size_t i = 0; i < list.size(); ++i) seen[i] = std::abs(list[i]);
      double view[3] = {S[0], S[1], S[2]};
      double axis[3] = {e3[0], e3[1], e3[2]};
      double nearest = 0.0;
      shadow_faces(0, view, seen.data(), static_cast<int>(seen.size()), nearest, 1, origin, axis, 0.0);
      for (std::int32_t f : seen) {
        if (f <= 0) continue;
        double r;
        const double angle = path_angle(S, f, r);
        const double* cf = face_centre(f);
        double u[3] = {S[0] - cf[0], S[1] - cf[1], S[2] - cf[2]};
        for (double& x : u) x /= r;
        // c_F - O = s u + x e1 + y e2.
        const double m[9] = {u[0], u[1], u[2], e1[0], e1[1], e1[2], e2[0], e2[1], e2[2]};
        double inv[9], det = 0.0;
        inv_3x3_(m, inv, &det);
        if (det == 0.0 || !std::isfinite(det)) continue;
        const double b[3] = {cf[0] - origin[0], cf[1] - origin[1], cf[2] - origin[2]};
        double sxy[3];
        for (int row = 0; row < 3; ++row) sxy[row] = inv[row] * b[0] + inv[row + 3] * b[1] + inv[row + 6] * b[2];
        if (!(sxy[1] > 0.0 && sxy[1] < X && sxy[2] > 0.0 && sxy[2] < Y)) continue;
        const double size = std::min(X, Y);
        const double amplitude = std::abs(sxy[0]) > size ? size / std::abs(sxy[0]) : 1.0;
        sink.add(f, c.ground, amplitude, r, angle, c.end, c.charge);
        reach_corners(np, 1, f, r, 0);
      }
    }
  }
  return columns;
}

// Faces reached around edges: per source column and level, every edge node
// (a node of a face with records that also belongs to a face without) looks
// from a point just outside the surface at the faces behind the face it
// was reached through; each face seen inherits the records of that face at
// the previous level, with the path through the edge node and the amplitude
// reduced by the turn of the path.
void diffraction_records(const BlastCommand& c, const std::vector<std::int32_t>& list, int columns, RecordSink& sink,
                         NodePaths& np, BlastPaths& paths) {
  const int nodes = model_counts.node_count;
  const int faces = model_counts.face_count;
  const double* coord = pool_r + ip_node_coord;
  const double* area = QN_REAL(ip_node_area);
  const double* normal = QN_REAL(ip_node_norm);
  if (area == nullptr || normal == nullptr || list.empty()) return;
  std::vector<std::uint8_t> lit_face(static_cast<std::size_t>(faces)), lit_node(static_cast<std::size_t>(nodes)),
      edge_node(static_cast<std::size_t>(nodes));
  std::vector<double> best(static_cast<std::size_t>(faces), 1e20);
  std::vector<std::int32_t> via(static_cast<std::size_t>(faces), 0);
  std::vector<std::int32_t> seen(list.size());
  const double zero[3] = {0.0, 0.0, 0.0};
  int corners[4];
  for (int col = 0; col < columns; ++col) {
    for (int level = 1; level <= c.diffraction; ++level) {
      // a. Lit faces (records of this column so far), their nodes, and the
      // edge nodes among them.
      std::fill(lit_face.begin(), lit_face.end(), 0);
      std::fill(lit_node.begin(), lit_node.end(), 0);
      std::fill(edge_node.begin(), edge_node.end(), 0);
      for (std::int32_t entry : list) {
        const int f = std::abs(entry);
        for (int l = 0; l < level; ++l)
          if (!paths.level[col][l][f - 1].empty()) lit_face[f - 1] = 1;
        if (lit_face[f - 1] == 0) continue;
        const int n = face_corner_nodes(f, corners);
        for (int i = 0; i < n; ++i) lit_node[corners[i] - 1] = 1;
      }
      for (std::int32_t entry : list) {
        const int f = std::abs(entry);
        if (lit_face[f - 1] != 0) continue;
        const int n = face_corner_nodes(f, corners);
        for (int i = 0; i < n; ++i)
          if (lit_node[corners[i] - 1] != 0) edge_node[corners[i] - 1] = 1;
      }
      // b. The faces each edge node sees behind the face that lit it.
      for (int m = 1; m <= nodes; ++m) {
        if (edge_node[m - 1] == 0) continue;
        const int lit_by = np.face[col][m - 1];
        if (lit_by == 0) continue;
        const double* x = coord + 3 * std::int64_t{m - 1};
        const double* nm = normal + 3 * std::int64_t{m - 1};
        const double step = 0.1 * std::sqrt(std::max(0.0, area[m - 1]));
        double point[3] = {x[0] + step * nm[0], x[1] + step * nm[1], x[2] + step * nm[2]};
        if (c.ground != 0) point[c.ground - 1] = std::max(point[c.ground - 1], 0.0);
        for (std::size_t i = 0; i < list.size(); ++i) seen[i] = std::abs(list[i]);
        double axis[3] = {0.0, 0.0, 0.0};
        if (c.ground != 0) axis[c.ground - 1] = 1.0;
        double view[3] = {point[0], point[1], point[2]};
        double nearest = 1e20;
        shadow_faces(0, view, seen.data(), static_cast<int>(seen.size()), nearest, 0, zero, axis, 0.0);
        const double* np_normal = face_normal(lit_by);
        for (std::int32_t v : seen) {
          if (v <= 0 || lit_face[v - 1] != 0) continue;
          const double* cv = face_centre(v);
          const double d[3] = {point[0] - cv[0], point[1] - cv[1], point[2] - cv[2]};
          if (dot_product(d, np_normal) < 0.0) continue;
          const double path = std::sqrt(dot_product(d, d)) + np.path[col][m - 1];
          if (path < best[v - 1]) {
            best[v - 1] = path;
            via[v - 1] = m;
          }
        }
      }
      // c. The faces reached inherit the records of the face that lit their
      // edge node at the previous level.
      sink.column = col;
      sink.level = level;
      for (std::int32_t entry : list) {
        const int v = std::abs(entry);
        if (!(best[v - 1] < 1e20)) continue;
        const int e = via[v - 1];
        const int lit_by = np.face[col][e - 1];
        const double* xe = coord + 3 * std::int64_t{e - 1};
        const int before = np.previous[col][e - 1];
        const double* from = before != 0 ? coord + 3 * std::int64_t{before - 1} : c.centre;
        double incoming[3] = {xe[0] - from[0], xe[1] - from[1], xe[2] - from[2]};
        const double* cv = face_centre(v);
        double outgoing[3] = {cv[0] - xe[0], cv[1] - xe[1], cv[2] - xe[2]};
        double length, leg;
        normalize_vector(incoming, length);
        normalize_vector(outgoing, leg);
        const double turn = 0.5 * (1.0 + dot_product(incoming, outgoing));
        const double back[3] = {-outgoing[0], -outgoing[1], -outgoing[2]};
        const double angle = std::acos(std::max(-1.0, std::min(1.0, dot_product(back, face_normal(v)))));
        // The parents are copied: the new records go to another level.
        const std::vector<PathRecord> parents = paths.level[col][level - 1][lit_by - 1];
        for (const PathRecord& parent : parents)
          sink.add(v, c.ground, parent.scale * turn, leg + parent.distance, angle, c.end, c.charge);
        reach_corners(np, col, v, best[v - 1], e);
      }
      // d. Fresh best paths for the next level.
      for (std::int32_t entry : list) {
        const int v = std::abs(entry);
        best[v - 1] = 1e20;
        via[v - 1] = 0;
      }
    }
  }
  sink.column = 0;
  sink.level = 0;
}

void report_blast(const BlastCommand& c, int shown_type, int shown_id, double arrival) {
  char name[21] = {};
  entity_type_name(shown_type, name);
  echo_load_int("COMMAND ID", c.id);
  std::string title(c.title);
  title.erase(title.find_last_not_of(' ') == std::string::npos ? 0 : title.find_last_not_of(' ') + 1);
  echo_load_text("TITLE", title.empty() ? std::string_view("-no title-") : std::string_view(title));
  echo_load_text("Entity type", std::string_view(name, 20));
  echo_load_int("Entity ID", shown_type == ENTITY_ALL ? 0 : shown_id);
  echo_load_real("Charge size (kg TNT)", c.charge);
  echo_load_real("xc", c.centre[0]);
  echo_load_real("yc", c.centre[1]);
  echo_load_real("zc", c.centre[2]);
  echo_load_int("Diffraction level", c.diffraction);
  static constexpr const char* kAxes[4] = {"no", "X", "Y", "Z"};
  echo_load_text("Ground reflection", kAxes[c.ground]);
  echo_load_real("Arrival time", arrival);
  echo_load_text("Time offset", c.time_offset == 1 ? "yes" : "no");
  echo_load_real("End time", c.end);
  echo_blank_line();
}

// Shock radius, overpressures and shock velocity of the free-field wave over
// time, 101 rows.
void write_blast_table(const BlastCommand& c, double arrival, const BlastUnits& u) {
  const std::string path = output_path("load_air_blast_" + std::to_string(c.id) + ".out");
  std::string error;
  if (!open_unit(kTableUnit, path, UnitOptions{UnitStatus::replace}, &error))
    result_file_io_error(kTableUnit, path, error);
  write_column_header(kTableUnit, "#. Time*", kLabelTime);
  write_column_header(kTableUnit, "#! Radius*", kLabelDistance);
  write_column_header(kTableUnit, "#! Reflected overpressure*", kLabelPressure);
  write_column_header(kTableUnit, "#! Incident overpressure*", kLabelPressure);
  write_column_header(kTableUnit, "#! Velocity*", kLabelVelocity);
  const double w = c.charge;
  const double w3 = std::cbrt(w);
  const double f_velocity = unit_system_table.model_unit_factors[7] != 0.0 ? unit_system_table.model_unit_factors[7] : 1.0;
  auto arrival_of = [w3](double z) { return w3 * blast_arrival_time(z); };
  const double first = c.time_offset == 1 ? arrival : 0.0;
  const double last = run_settings.termination_time;
  constexpr double kStep = 0.0001;
  constexpr std::int64_t kMaxSteps = 1000000000;  // scaled distance 1e5
  std::int64_t steps = 0;
  for (int row = 0; row <= 100; ++row) {
    const double time = first + (last - first) * row / 100.0;
    const double t = time / u.time;
    // The smallest scaled distance on the 0.0001 grid that the wave has
    // reached (the arrival time grows with the distance).
    if (t > 0.0 && arrival_of(steps * kStep) < t) {
      std::int64_t lo = steps, hi = kMaxSteps;
      if (arrival_of(hi * kStep) < t) lo = hi;
      while (hi - lo > 1) {
        const std::int64_t mid = lo + (hi - lo) / 2;
        (arrival_of(mid * kStep) < t ? lo : hi) = mid;
      }
      steps = std::max(steps, hi);
    }
    const double z = steps * kStep;
    const double r = z * w3;
    double reflected = 0.0, incident = 0.0, velocity = 0.0;
    if (r > 0.0) {
      const double kk = std::log(r / std::cbrt(w / 1.8));
      reflected = blast_reflected_fit(z, kk);
      incident = blast_incident_fit(z, kk);
      const double dt = arrival_of(z) - arrival_of(z - kStep);
      velocity = dt > 0.0 ? kStep * w3 / dt : 0.0;
    }
    std::string line;
    put_e(line, time, 13, 4);
    put_e(line, r * u.length, 13, 4);
    put_e(line, reflected * 1000.0 * u.stress, 13, 4);
    put_e(line, incident * 1000.0 * u.stress, 13, 4);
    put_e(line, velocity * f_velocity, 13, 4);
    if (!write_line(kTableUnit, line)) result_file_io_error(kTableUnit, path, "the table cannot be written");
  }
  close_unit(kTableUnit);
}

}  // namespace

void setup_load_air_blast(std::vector<std::int32_t>& counters, std::int64_t& record_count, int pass) {
  const int count = load_state.air_blast_count;
  const int faces = model_counts.face_count;
  const BlastUnits units = model_blast_units();
  const bool report = echo_enabled != 0;
  std::vector<std::int64_t> next;
  std::vector<std::int64_t> written;
  std::vector<std::int64_t> offset_records;
  if (pass == 2) {
    next.resize(static_cast<std::size_t>(faces));
    std::int64_t position = load_state.face_load_count + 1;
    for (int f = 0; f < faces; ++f) {
      next[f] = position;
      position += counters[f];
    }
    if (report) {
      echo_int("[ LOAD AIR BLAST ]", 0, 18, 0);
      echo_blank_line();
    }
  }
  BlastPaths paths;
  NodePaths node_paths;
  RecordSink sink{pass, &counters, &next, &written, &paths};
  double arrival = 1e20;
  for (int k = 1; k <= count; ++k) {
    BlastCommand c = read_blast(k);
    const int shown_type = setup_records::int_at(kCodeLoadAirBlast, setup_records::int_stride(kCodeLoadAirBlast, 7), k, 2);
    const int shown_id = c.entity_id;
    // A charge without mass (or not a number) has no blast.
    if (!(c.charge > 0.0) || !std::isfinite(c.charge)) input_error(kCodeLoadAirBlast, k, 3, 3, kMessageInvalidValue, 1);
    if (c.ground < 0 || c.ground > 3) input_error(kCodeLoadAirBlast, k, 4, 2, kMessageInvalidDirection, 1);
    written.clear();
    // The working storage of the diffraction starts afresh for every command.
    paths.clear(faces);
    node_paths.clear(model_counts.node_count);

    // Loaded faces: external faces of the entity; with a ground plane only
    // those standing on its air side.
    std::vector<std::int32_t> flags(static_cast<std::size_t>(faces), 0);
    int id = c.entity_id;
    if (!blast_entity_type(c.entity_type)) input_error(kCodeLoadAirBlast, k, 3, 1, kMessageInvalidEntityType, 1);
    // The face marking passes over a part that does not exist in silence.
    if (c.entity_type == ENTITY_PART && part_u2i(id, 0) == 0) id = -1;
    if (id != -1) mark_entity_faces(flags.data(), c.entity_type, id, 0);
    if (id == -1) input_error(kCodeLoadAirBlast, k, 3, 2, missing_entity_message(c.entity_type), 1);
    std::vector<std::int32_t> list;
    const std::int32_t* ext = pool_i + ip_face_ext;
    for (int f = 1; f <= faces; ++f) {
      if (flags[f - 1] == 0 || ext[f - 1] == 0) continue;
      if (c.ground != 0) {
        const int a = c.ground - 1;
        const double limit = face_normal(f)[a] < -0.999 ? std::sqrt(pool_r[ip_face_area + f - 1]) : 0.0;
        if (face_centre(f)[a] < limit) continue;
      }
      list.push_back(f);
    }

    double axis[3] = {0.0, 0.0, 0.0};
    if (c.ground != 0) axis[c.ground - 1] = 1.0;
    double view[3] = {c.centre[0], c.centre[1], c.centre[2]};
    double nearest = 1e20;
    const double zero[3] = {0.0, 0.0, 0.0};
    shadow_faces(0, view, list.data(), static_cast<int>(list.size()), nearest, 0, zero, axis, c.grazing);
    if (nearest < 1e20) arrival = std::min(arrival, arrival_time(nearest, c.charge, units));

    double sources[2][3] = {{c.centre[0], c.centre[1], c.centre[2]}, {c.centre[0], c.centre[1], c.centre[2]}};
    int source_count = 1;
    if (c.ground != 0) {
      sources[1][c.ground - 1] = -sources[1][c.ground - 1];
      source_count = 2;
    }
    for (std::int32_t f : list) {
      if (f <= 0) continue;
      for (int s = 0; s < source_count; ++s) {
        double r;
        const double angle = path_angle(sources[s], f, r);
        sink.add(f, c.ground, 1.0, r, angle, c.end, c.charge);
        reach_corners(node_paths, 0, f, r, 0);
      }
    }
    int openings = 0;
    if (c.table_id != 0) {
      sink.column = 1;
      openings = opening_records(k, c, list, sources, source_count, sink, node_paths);
      sink.column = 0;
    }
    // Diffraction from the charge, and from the openings when the table
    // lists two or more.
    if (c.diffraction >= 1) diffraction_records(c, list, openings >= 2 ? 2 : 1, sink, node_paths, paths);
    if (pass == 2) {
      if (c.time_offset == 1) offset_records.insert(offset_records.end(), written.begin(), written.end());
      if (report) {
        report_blast(c, shown_type, shown_id, arrival);
        write_blast_table(c, arrival, units);
      }
    }
  }
  record_count = 0;
  for (int f = 0; f < faces; ++f) record_count += counters[f];
  if (pass == 2) {
    load_state.face_load_count += static_cast<std::int32_t>(record_count);
    // The blast of a command with the time-offset option reaches the
    // nearest loaded face at time 0; the other commands keep their clock.
    for (std::int64_t k : offset_records) pool_r[ip_load_rface + std::int64_t{kLoadRecordSize} * (k - 1) + 8] = arrival;
  }
}
