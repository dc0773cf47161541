// "*INITIAL_MATERIAL_DIRECTION_WRAP" and "*INITIAL_MATERIAL_DIRECTION_VECTOR":
// the local material frame (e1, e2, e3) of every integration point of the
// selected elements. The wrap form lays a ply direction on the element's
// outer face (e3 the face normal); the vector form builds the frame from one
// or two vectors whose components may be functions of position.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/run_paths.h"
#include "core/expressions/curve_queries.h"
#include "core/expressions/expression_state.h"
#include "core/input/keyword_codes.h"
#include "core/input/message_codes.h"
#include "core/input/messages.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/element_exports.h"
#include "core/mesh/element_types.h"
#include "core/mesh/faces.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/integration_points.h"
#include "core/mesh/model_counts.h"
#include "core/mesh/tensor_math.h"
#include "core/records/entity_selection.h"
#include "core/setup/initial_fields.h"
#include "core/setup/nodal_initial_fields.h"
#include "core/records/setup_records.h"

namespace {

constexpr int kFormWrap = 1;
constexpr int kFormVector = 2;
// The message code of form f is kFirstFormCode + f; the name line is 80
// characters.
constexpr int kFirstFormCode = 5000;
constexpr int kTitleLength = 80;
// Normal variables "xnorm", "ynorm", "znorm" of the function language.
constexpr int kNormalVariable = 159;
constexpr double kDegreesPerRadian = 57.2957795130823;
// The step along a natural coordinate for the point normals of the
// higher-order hexahedra (the single-precision value of 0.01).
constexpr double kNormalStep = static_cast<double>(0.01f);

void cross(const double* a, const double* b, double* c) { cross_product(a, b, c); }
double dot(const double* a, const double* b) { return dot_product(a, b); }
// Unit length; a zero vector stays zero.
void normalise(double* a) {
  double length = 0.0;
  normalize_vector(a, length);
}

// Part of the first and of the last element of the face (0 for a missing
// side of a face with one element).
bool parts_differ(int f) {
  const int first = pool_i[ip_face_2 + f - 1], end = pool_i[ip_face_2 + f];
  if (end - first < 2) return true;  // the other side is part 0
  const auto part_at = [](int s) {
    return element_part(pool_i[ip_face_3 + 2 * std::int64_t{s - 1}], pool_i[ip_face_3 + 2 * std::int64_t{s - 1} + 1]);
  };
  return part_at(first) != part_at(end - 1);
}

// The surface face of the element: local face number (0 when none) and its
// outward unit normal.
int surface_face(int e, int t, double* n) {
  int faces[6] = {};
  // An element has at most six faces; the bound lets the compiler see that
  // the fills below stay inside candidate[].
  const int count = std::clamp(element_faces(e, t, faces), 0, 6);
  bool candidate[6] = {};
  if (solid_family(t) == 1) {
    bool any = false;
    for (int pair = 0; pair < 3; ++pair) {
      const int a = faces[2 * pair], b = faces[2 * pair + 1];
      if (a >= 1 && b >= 1 && pool_i[ip_face_ext + a - 1] == 1 && pool_i[ip_face_ext + b - 1] == 1) {
        candidate[2 * pair] = candidate[2 * pair + 1] = true;
        any = true;
      }
    }
    if (!any) std::fill(candidate, candidate + 6, true);
  } else {
    std::fill(candidate, candidate + count, true);
  }
  int chosen = 0;
  double largest = 0.0;
  for (int j = 0; j < count; ++j) {
    const int f = faces[j];
    if (!candidate[j] || f < 1 || !parts_differ(f)) continue;
    const double area = pool_r[ip_face_area + f - 1];
    if (area > largest) {
      largest = area;
      chosen = j + 1;
    }
  }
  n[0] = n[1] = n[2] = 0.0;
  if (chosen != 0) element_face_normal(e, t, chosen, n);
  return chosen;
}

// Unit direction at natural point xi of a hexahedron towards the local face:
// the step along the face's natural coordinate in the face's sense.
void wrap_face_normal_at_point(int e, int t, int local_face, const double* xi, double* n) {
  double moved[4] = {xi[0], xi[1], xi[2], xi[3]};
  if (solid_family(t) == 1 && local_face >= 1 && local_face <= 6) {
    const int axis = (local_face - 1) / 2;
    moved[axis] += local_face % 2 == 1 ? kNormalStep : -kNormalStep;
  }
  double a[3], b[3];
  element_point_coord_2(e, t, xi, a);
  element_point_coord_2(e, t, moved, b);
  for (int j = 0; j < 3; ++j) n[j] = b[j] - a[j];
  normalise(n);
}

void write_frame(int e, int t, int k, const double* e1, const double* e2, const double* e3) {
  const double v[9] = {e1[0], e1[1], e1[2], e2[0], e2[1], e2[2], e3[0], e3[1], e3[2]};
  set_point_orientation(e, t, k, v);
}

// The ply frame from the in-plane direction d, the side direction s and the
// normal n, turned by the ply angle.
void ply_frame(const double* d, const double* s, double angle, double* e1, double* e2) {
  const double c = std::cos(angle), si = std::sin(angle);
  for (int j = 0; j < 3; ++j) {
    e1[j] = c * d[j] + si * s[j];
    e2[j] = c * s[j] - si * d[j];
  }
}

// The frames written on request: one line per element (user ID, e1, e2).
constexpr const char* kDiagnosticFile = "material_direction.out";

[[noreturn]] void diagnostic_failed() {
  console_and_report_line(std::string(" Error: Can not write ") + kDiagnosticFile);
  stop_setup(1);
}

}  // namespace

void setup_initial_material_direction() {
  const int code = kCodeMaterialDirection;
  const std::int64_t si = setup_records::int_stride(code, 8);
  const std::int64_t sr = setup_records::real_stride(code, 8);
  std::FILE* diagnostic = nullptr;
  std::vector<std::int32_t> flags;
  for (int k = 1; k <= setup_records::count(code); ++k) {
    const int form = setup_records::int_at(code, si, k, 8);
    // Errors name the command as written (its form) and its own lines: the
    // integer line after the name line when there is one, then the reals.
    const int named = form == kFormWrap || form == kFormVector ? kFirstFormCode + form : code;
    const int int_line = setup_records::first_data_line(code, kTitleLength, k);
    const int entity_type = setup_records::int_at(code, si, k, 2);
    const int entity_id = setup_records::int_at(code, si, k, 3);
    double r[8];
    int function[6] = {0, 0, 0, 0, 0, 0};
    for (int j = 0; j < 8; ++j) r[j] = setup_records::real_at(code, sr, k, j + 1);
    const bool wrap = form == kFormWrap;
    double axis[3] = {r[3], r[4], r[5]};
    const double origin[3] = {r[0], r[1], r[2]};
    const double angle = r[6] / kDegreesPerRadian;
    bool has_b = false;
    if (wrap) {
      normalise(axis);
    } else {
      for (int j = 0; j < 6; ++j) {
        const int id = nint(setup_records::function_at(code, sr, k, j + 1));
        if (id == 0) continue;
        function[j] = curve_u2i_search(id);
        if (function[j] == 0) input_error(named, k, int_line + 1, j + 1, kMessageInvalidFunctionId, 1);
      }
      has_b = r[3] != 0.0 || r[4] != 0.0 || r[5] != 0.0 || function[3] != 0 || function[4] != 0 || function[5] != 0;
    }
    const bool write_diagnostic = nint(r[7]) == 1;
    for (int t = 1; t <= kSolidTypeCount; ++t) {
      const int n_type = model_counts.element_type_counts[t - 1];
      if (n_type == 0) continue;
      flags.assign(static_cast<std::size_t>(n_type), 0);
      set_message_context(named, k, int_line, 3);
      select_elements_by_nodes(entity_type, entity_id, t, flags.data(), named);
      for (int e = 1; e <= n_type; ++e) {
        if (flags[e - 1] != 1) continue;
        double n[3];
        const int face = surface_face(e, t, n);
        if (face == 0 && (wrap || !has_b)) input_error(named, k, int_line, 0, kMessageOneElementInPlyThickness, 1);
        int face_number[6] = {};
        element_faces(e, t, face_number);
        const double* centre = face != 0 ? pool_r + ip_face_center + 3 * std::int64_t{face_number[face - 1] - 1} : origin;
        double e1[3], e2[3], e3[3], d[3], s[3];
        if (wrap) {
          const double to_face[3] = {centre[0] - origin[0], centre[1] - origin[1], centre[2] - origin[2]};
          if (dot(to_face, n) < 0.0)
            for (double& v : n) v = -v;
          cross(n, axis, s);
          cross(s, n, d);
          normalise(d);
          normalise(s);
          normalise(n);
          if (dot(s, s) == 0.0) input_error(named, k, int_line + 1, 4, kMessagePlyOrientationMustNotConincideWith, 1);
          ply_frame(d, s, angle, e1, e2);
          std::copy(n, n + 3, e3);
        } else {
          double c[3];
          element_centroid(e, t, c);
          set_position_variables(c, c);
          for (int j = 0; j < 3; ++j) expression_variables[kNormalVariable + j] = n[j];
          double a[3], b[3];
          for (int j = 0; j < 3; ++j) {
            a[j] = function[j] != 0 ? load_curve(function[j], 0.0) : r[j];
            b[j] = function[3 + j] != 0 ? load_curve(function[3 + j], 0.0) : r[3 + j];
          }
          double tt[3];
          if (has_b) {
            cross(a, b, tt);
            cross(tt, a, s);
            std::copy(a, a + 3, d);
          } else {
            cross(n, a, s);
            cross(s, n, d);
            std::copy(n, n + 3, tt);
          }
          normalise(d);
          normalise(s);
          normalise(tt);
          std::copy(d, d + 3, e1);
          std::copy(s, s + 3, e2);
          std::copy(tt, tt + 3, e3);
        }
        const bool per_point = wrap && (t == ELEMENT_HEXQ || t == ELEMENT_HEXC);
        for (int q = 1; q <= kTypePoints[t - 1]; ++q) {
          if (!per_point) {
            write_frame(e, t, q, e1, e2, e3);
            continue;
          }
          double xi[4];
          ip_detail::natural_point(t, q, xi);
          double np[3];
          wrap_face_normal_at_point(e, t, face, xi, np);
          cross(np, d, s);
          cross(s, np, d);
          normalise(d);
          normalise(s);
          normalise(np);
          const double to_face[3] = {centre[0] - origin[0], centre[1] - origin[1], centre[2] - origin[2]};
          if (dot(to_face, np) < 0.0)
            for (double& v : np) v = -v;
          ply_frame(d, s, angle, e1, e2);
          write_frame(e, t, q, e1, e2, np);
        }
        if (write_diagnostic) {
          if (diagnostic == nullptr) diagnostic = std::fopen(output_path(kDiagnosticFile).c_str(), "w");
          if (diagnostic == nullptr ||
              std::fprintf(diagnostic, "%10d %14.6E %14.6E %14.6E %14.6E %14.6E %14.6E\n", element_i2u_(&e, &t), e1[0],
                           e1[1], e1[2], e2[0], e2[1], e2[2]) < 0)
            diagnostic_failed();
        }
      }
    }
  }
  if (diagnostic != nullptr && std::fclose(diagnostic) != 0) diagnostic_failed();
}
