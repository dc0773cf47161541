// Thickness sensors: the wall thickness of a part along a line through a ray
// origin, from the nearest external face (face 1) to the opposite one
// (face 2); rows of sensor_thickness.out at history output times.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/database/allocation.h"
#include "core/database/file_units.h"
#include "core/database/fixed_format.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/run_state.h"
#include "core/input/keyword_codes.h"
#include "core/input/message_codes.h"
#include "core/input/messages.h"
#include "core/input/report_writers.h"
#include "core/input/transforms.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/element_exports.h"
#include "core/mesh/element_types.h"
#include "core/mesh/faces.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/model_counts.h"
#include "core/mesh/point_location.h"
#include "core/mesh/shape_functions.h"
#include "core/output/history_output.h"
#include "core/output/result_files.h"
#include "core/output/sensor_files.h"
#include "core/output/sensor_geometry.h"
#include "core/output/sensors.h"
#include "core/records/entity_selection.h"
#include "core/records/part_data.h"
#include "core/records/setup_records.h"

namespace {

constexpr int kTitleWidth = 160;
constexpr int kEntityPart = 6;
// Serves as the start value of a nearest-distance search, as the mark of a search that found
// nothing, and as the end time of a sensor whose td is 0. It is compared with ==, so it must be
// passed on unchanged.
constexpr double kNone = 1e20;

// Sensor k counts from 1. Entries from 0: sensor ID, fixed flag, face 1, face 2, user part ID,
// element and element type. Element 0 means that the origin is not tied to an element.
std::int32_t* thk_ints(int k) { return pool_i + ip_sensor_thk_idata + std::int64_t{kThicknessSensorInts} * (k - 1); }
// Entries from 0: origin (0 to 2), thickness (3), direction (4 to 6), start and end time (7, 8),
// natural coordinates in the element (9 to 12), wanted face normal (13 to 15).
double* thk_reals(int k) { return pool_r + ip_sensor_thk_rdata + std::int64_t{kThicknessSensorReals} * (k - 1); }

double dot3(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Returns the length before scaling. A zero vector stays zero and returns 0, which the face search
// reads as no direction given.
double normalise(double* v) {
  const double length = std::sqrt(dot3(v, v));
  if (length > 0.0)
    for (int j = 0; j < 3; ++j) v[j] /= length;
  return length;
}

bool external(int face) { return pool_i[ip_face_ext + face - 1] == 1; }
const double* face_normal(int face) { return pool_r + ip_face_norm + 3 * std::int64_t{face - 1}; }

// The candidate faces around faces 1 and 2: both faces, then every external
// face at one of their corners.
void neighbourhood(int f1, int f2, std::vector<int>& list) {
  list.clear();
  list.push_back(f1);
  list.push_back(f2);
  for (int f : {f1, f2}) {
    int nodes[kMaxFaceNodes] = {};
    face_nodes(f, nodes);
    for (int c = 0; c < 4; ++c) {
      const int n = nodes[c];
      if (n <= 0) continue;
      // The faces of node n sit in ip_node_face_list from the 1-based position stored for n up to,
      // but not including, the one stored for n + 1.
      for (int i = pool_i[ip_node_face_ptr + n - 1]; i < pool_i[ip_node_face_ptr + n]; ++i) {
        const int g = pool_i[ip_node_face_list + i - 1];
        if (g <= 0 || !external(g)) continue;
        // Neighbouring corners share faces, so a face already in the list is not added again.
        if (std::find(list.begin(), list.end(), g) == list.end()) list.push_back(g);
      }
    }
  }
}

}  // namespace

// The two-pass search of faces 1 and 2 over the marked faces (marks[f - 1]
// == 1), or over the neighbourhood of faces 1 and 2 when both are known.
void find_thickness_faces(const std::int32_t* marks, const double* origin, double* direction, const double* n_in,
                          double& thickness, int& face1, int& face2) {
  // The search works on copies: the caller's direction is overwritten only after face 1 is known,
  // so a failed first pass leaves it as it was.
  double d[3] = {direction[0], direction[1], direction[2]};
  const double d_length = normalise(d);
  double n[3] = {n_in[0], n_in[1], n_in[2]};
  const double n_length = normalise(n);
  // Reused from call to call: the sensors search every step.
  static thread_local std::vector<int> candidates;
  candidates.clear();
  // marks is read in the else branch alone, so a caller that knows both faces may pass a null
  // pointer. The neighbourhood must be collected before face1 is cleared below.
  if (face1 != 0 && face2 != 0) {
    neighbourhood(face1, face2, candidates);
  } else {
    for (int f = 1; f <= model_counts.face_count; ++f)
      if (marks[f - 1] == 1) candidates.push_back(f);
  }
  face1 = 0;
  double best = kNone, natural1[3] = {0.0, 0.0, 0.0};
  for (int f : candidates) {
    // The neighbourhood takes in its two start faces without a test, so an old face that is no
    // longer external drops out here.
    if (!external(f)) continue;
    double natural[3] = {0.0, 0.0, 0.0};
    // With a known direction, the ray through the origin picks face 1, and the absolute value
    // ranks a hit by distance whichever side of the origin it is on. Without one, the origin is
    // projected onto the candidate faces instead.
    if (d_length != 0.0) {
      double hit[3];
      if (!ray_face_hit(f, origin, d, natural, hit)) continue;
      double h[3] = {hit[0] - origin[0], hit[1] - origin[1], hit[2] - origin[2]};
      const double value = std::fabs(dot3(h, d));
      if (value < best) {
        best = value;
        face1 = f;
        std::copy(natural, natural + 3, natural1);
      }
    } else {
      double distance = 0.0, outside = 0.0;
      if (face_type(f) % 2 == 1) {
        project_point_on_tri_face(f, origin, natural, distance, outside);
      } else {
        project_point_on_quad_face(f, origin, natural, distance, outside);
      }
      // Written as a negation so that a NaN is rejected too.
      if (!(outside < 0.1)) continue;
      // The sign of the normal does not matter here; a cosine of 0.9 admits faces within about 26
      // degrees of n.
      if (n_length != 0.0 && std::fabs(dot3(n, face_normal(f))) < 0.9) continue;
      if (std::fabs(distance) < best) {
        best = std::fabs(distance);
        face1 = f;
        std::copy(natural, natural + 3, natural1);
      }
    }
  }
  if (face1 == 0) {
    thickness = kNone;
    return;
  }
  double x1[3];
  face_point_coord(face1, natural1, x1);
  // The second pass looks from face 1 through the origin. With walls at x = 0 and x = 2 and the
  // origin at x = 0.5, the first pass picks x = 0 (0.5 against 1.5), d becomes (1, 0, 0), and the
  // hit at x = 2 gives a thickness of 2.
  for (int j = 0; j < 3; ++j) d[j] = origin[j] - x1[j];
  normalise(d);
  best = kNone;
  int found = 0;
  for (int f : candidates) {
    // The opposite face must have its normal along d, which keeps out face 1 when its normal
    // points against d. If the origin lies exactly on face 1, d is zero and no face passes.
    if (!external(f) || dot3(d, face_normal(f)) < 0.9) continue;
    double natural[3] = {0.0, 0.0, 0.0}, hit[3];
    if (!ray_face_hit(f, origin, d, natural, hit)) continue;
    double h[3] = {hit[0] - x1[0], hit[1] - x1[1], hit[2] - x1[2]};
    const double value = std::sqrt(dot3(h, h));
    if (value < best) {
      best = value;
      found = f;
    }
  }
  // Without a hit, face2 keeps its old value while the thickness becomes kNone.
  if (found != 0) face2 = found;
  thickness = best;
  for (int j = 0; j < 3; ++j) direction[j] = d[j];
  if (face1 != 0 && face2 != 0) {
    const double* m1 = face_normal(face1);
    const double* m2 = face_normal(face2);
    // A cosine above -0.2 means that the normals are less than about 102 degrees apart.
    if (dot3(m1, m2) > -0.2) {
      // Not opposite faces: start again over all faces next time.
      face1 = face2 = 0;
      // The zero direction makes the next search project the origin again. The thickness is 0
      // rather than kNone, so the update stores this reset instead of keeping the old faces.
      direction[0] = direction[1] = direction[2] = 0.0;
      thickness = 0.0;
      return;
    }
    // Both normals share in the direction: (-1, 0, 0) minus (1, 0, 0) gives (-2, 0, 0), scaled to
    // (-1, 0, 0).
    for (int j = 0; j < 3; ++j) direction[j] = m1[j] - m2[j];
    normalise(direction);
  }
}

namespace {

std::vector<std::int32_t> part_face_marks(int part_id) {
  std::vector<std::int32_t> marks(
      2 * static_cast<std::size_t>(std::max({model_counts.node_count, model_counts.face_count, 1})), 0);
  int entity = part_id;
  mark_entity_faces(marks.data(), kEntityPart, entity, 0);
  return marks;
}

// The element of the part whose box holds the origin and whose natural
// coordinates of it lie inside; false when there is none.
bool containing_element(int part, const double* origin, int& element, int& type, double* natural) {
  for (int t = 1; t <= kSolidTypeCount; ++t) {
    for (int e = 1; e <= model_counts.element_type_counts[t - 1]; ++e) {
      if (element_part(e, t) != part) continue;
      double box[6];
      element_bounding_box(e, t, box);
      bool in = true;
      // The box test comes first and spares elements away from the origin the conversion to
      // natural coordinates.
      for (int j = 0; j < 3; ++j) in = in && origin[j] >= box[j] && origin[j] <= box[3 + j];
      if (!in) continue;
      double c[4];
      element_global_to_local(e, t, origin, c, 1e-7);
      // A measure of exactly 0 still counts as inside. The first match in type and element order
      // wins.
      if (natural_inside_measure(t, c) > 0.0) continue;
      element = e;
      type = t;
      std::copy(c, c + 4, natural);
      return true;
    }
  }
  return false;
}

}  // namespace

void setup_sensor_thickness() {
  const int sensors = setup_records::count(kCodeOutputSensorThickness);
  const bool log = history_output_on();
  if (log) {
    open_sensor_file(kSensorThicknessOutUnit, kSensorThicknessOutFile);
    write_title_table_heading(kSensorThicknessOutUnit, true);
  }
  echo_heading("[ OUTPUT SENSOR THICKNESS ]");
  echo_blank_line();
  const int code = kCodeOutputSensorThickness;
  const std::int64_t si = setup_records::int_stride(code, 4);
  const std::int64_t sr = setup_records::real_stride(code, 8);
  refuse_sensor_ids_below_one(code, si, kTitleWidth, sensors);
  // Compares each sensor with those before it, so the error points at the later of two equal IDs.
  for (int k = 2; k <= sensors; ++k)
    for (int j = 1; j < k; ++j)
      if (setup_records::int_at(code, si, j, 1) == setup_records::int_at(code, si, k, 1))
        input_error_value(code, k, setup_records::first_data_line(code, kTitleWidth, k), 1, kMessageMultiplyDefinedSensorId, 1, setup_records::int_at(code, si, k, 1));
  for (int k = 1; k <= sensors; ++k) {
    const int id = setup_records::int_at(code, si, k, 1);
    const int part_id = setup_records::int_at(code, si, k, 2);
    const int fixed = setup_records::int_at(code, si, k, 3);
    const int transform = setup_records::int_at(code, si, k, 4);
    double origin[3] = {setup_records::real_at(code, sr, k, 1), setup_records::real_at(code, sr, k, 2),
                        setup_records::real_at(code, sr, k, 3)};
    const double tb = setup_records::real_at(code, sr, k, 4);
    double td = setup_records::real_at(code, sr, k, 5);
    double n[3] = {setup_records::real_at(code, sr, k, 6), setup_records::real_at(code, sr, k, 7),
                   setup_records::real_at(code, sr, k, 8)};
    std::string title;
    int titled = 0;
    copy_title(setup_records::text_at(code, kTitleWidth, k), title, titled);
    // An end time of 0 means that the sensor has no end.
    if (td == 0.0) td = kNone;
    if (transform != 0) transform_point(origin, transform);
    const int part = part_u2i(part_id, 0);
    if (part == 0) input_error_value(code, k, setup_records::first_data_line(code, kTitleWidth, k), 2, kMessageInvalidPartId, 1, part_id);
    int element = 0, type = 0;
    double natural[4] = {0.0, 0.0, 0.0, 0.0};
    // A sensor that is not fixed is tied to the element around its origin and moves with it. If no
    // element holds the origin, element stays 0 and the origin keeps its input position, as for a
    // fixed sensor.
    if (fixed == 0 && !containing_element(part, origin, element, type, natural)) {
      element = type = 0;
      natural[0] = natural[1] = natural[2] = natural[3] = 0.0;
    }
    double direction[3] = {0.0, 0.0, 0.0}, thickness = kNone;
    int face1 = 0, face2 = 0;
    // A sensor with a later start time gets its faces in the first update inside its time window.
    if (tb <= 0.0) {
      const std::vector<std::int32_t> marks = part_face_marks(part_id);
      find_thickness_faces(marks.data(), origin, direction, n, thickness, face1, face2);
    }
    // kNone must not be stored as a thickness, because the update would take it for a failed
    // search even outside the time window.
    if (thickness == kNone) thickness = 0.0;
    std::int32_t* ints = thk_ints(k);
    ints[0] = id;
    ints[1] = fixed;
    ints[2] = face1;
    ints[3] = face2;
    ints[4] = part_id;
    ints[5] = element;
    ints[6] = type;
    double* reals = thk_reals(k);
    std::copy(origin, origin + 3, reals);
    reals[3] = thickness;
    std::copy(direction, direction + 3, reals + 4);
    reals[7] = tb;
    reals[8] = td;
    std::copy(natural, natural + 4, reals + 9);
    std::copy(n, n + 3, reals + 13);
    if (log) {
      write_title_table_line(kSensorThicknessOutUnit, title_with_id(title, id), id, true);
      if (k == sensors) write_sensor_line(kSensorThicknessOutUnit, "#");
    }
    echo_text(report_label("TITLE"), title, 30);
    echo_int(report_label("Sensor ID"), id, 30, 1);
    echo_int(report_label("Part ID"), part_id, 30, 1);
    echo_real(report_label("x0"), origin[0], 30);
    echo_real(report_label("y0"), origin[1], 30);
    echo_real(report_label("z0"), origin[2], 30);
    echo_text(report_label("Fixed"), fixed != 0 ? "yes" : "no", 30);
    echo_real(report_label("tb"), tb, 30);
    echo_real(report_label("td"), td, 30);
    echo_real(report_label("nx"), n[0], 30);
    echo_real(report_label("ny"), n[1], 30);
    echo_real(report_label("nz"), n[2], 30);
    echo_blank_line();
  }
  model_counts.thickness_sensor_count = sensors;
}

void update_thickness_sensors() {
  const int sensors = model_counts.thickness_sensor_count;
  if (sensors <= 0 || named_array_empty(POOL_I, named_slot::ip_sensor_thk_idata)) return;
  const double time = run_clock.time;
  // Only the row depends on the output clock. The search below runs at each call inside the time
  // window, so the faces of the last call can serve as the start of the next.
  const bool write = history_output_on() && unit_is_open(kSensorThicknessOutUnit) &&
                     (run_clock.ascii_output_clock >= run_clock.ascii_output_interval || time >= run_clock.t_end);
  std::string line;
  std::vector<std::int32_t> marks;
  for (int k = 1; k <= sensors; ++k) {
    std::int32_t* ints = thk_ints(k);
    double* reals = thk_reals(k);
    double origin[3] = {reals[0], reals[1], reals[2]};
    int e = ints[5], type = ints[6];
    if (e != 0 && is_solid_type(type)) {
      double values[kMaxElementNodes];
      int nodes[kMaxElementNodes] = {};
      shape_values_solid(reals + 9, type, values);
      element_nodes_(&e, &type, nodes);
      // The origin is interpolated from the current node coordinates with the shape values at the
      // stored natural coordinates, so it follows the deforming element.
      origin[0] = origin[1] = origin[2] = 0.0;
      for (int i = 0; i < kTypeNodes[type - 1]; ++i) {
        const double* x = pool_r + ip_node_coord + 3 * std::int64_t{nodes[i] - 1};
        for (int j = 0; j < 3; ++j) origin[j] += values[i] * x[j];
      }
    }
    double t = reals[3];
    double direction[3] = {reals[4], reals[5], reals[6]};
    int face1 = ints[2], face2 = ints[3];
    // Outside the window the stored thickness, direction and faces stay as they are, while a tied
    // origin goes on moving.
    if (reals[7] <= time && time <= reals[8]) {
      if (face1 != 0 && face2 != 0) {
        find_thickness_faces(nullptr, origin, direction, reals + 13, t, face1, face2);
      } else {
        // One known face is not enough for a neighbourhood search, so the faces of the whole part
        // are marked again.
        marks = part_face_marks(ints[4]);
        find_thickness_faces(marks.data(), origin, direction, reals + 13, t, face1, face2);
      }
    }
    // After a failed search the stored faces and direction are kept for the next try, and the
    // thickness is reported as 0.
    if (t != kNone) {
      ints[2] = face1;
      ints[3] = face2;
      std::copy(origin, origin + 3, reals);
      std::copy(direction, direction + 3, reals + 4);
    } else {
      t = 0.0;
    }
    reals[3] = t;
    if (write) {
      line.clear();
      put_e(line, time, 13, 6);
      put_i(line, ints[0], 10);
      for (double v : origin) put_e(line, v, 13, 5);
      put_e(line, t, 13, 5);
      // The direction comes from the stored record, so after a failed search the row shows the
      // last one that was kept.
      for (int j = 4; j < 7; ++j) put_e(line, reals[j], 13, 5);
      write_sensor_line(kSensorThicknessOutUnit, line);
    }
  }
}
