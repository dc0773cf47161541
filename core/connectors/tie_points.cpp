/*
 * Ties points on faces and in solid elements to the surrounding nodes through shape-function
 * weights, and gives connectors helpers for set-up and history files. An attach call fills an
 * attachment with nodes, weights and their count; the matching spread call reuses them to
 * distribute a force, so it has to come later. Element points are stored as three natural
 * coordinates and expanded to four before the shape functions are evaluated. Coordinates and
 * masses live in the shared real pool, while forces go to the array the caller passes.
 */
#include "core/connectors/tie_points.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/database/allocation.h"
#include "core/database/file_units.h"
#include "core/database/fixed_format.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/run_paths.h"
#include "core/input/message_codes.h"
#include "core/input/messages.h"
#include "core/materials/material_record.h"
#include "core/mesh/element_exports.h"
#include "core/mesh/id_lookup.h"
#include "core/records/entity_selection.h"
#include "core/mesh/shape_functions.h"

namespace {

bool is_tetrahedron(int type) { return type == 1 || type == 3 || type == 5; }
bool is_prism(int type) { return type >= 7 && type <= 9; }

void node_position(const std::int32_t* nodes, const double* values, int count, double* position) {
  const double* x = pool_r + ip_node_coord;
  position[0] = position[1] = position[2] = 0.0;
  for (int i = 0; i < count; ++i)
    for (int d = 0; d < 3; ++d) position[d] += values[i] * x[3 * std::int64_t{nodes[i] - 1} + d];
}

// Accumulates into the nodal forces, so contributions of several points on one node add up.
// Calling it with opposite signs for two sides gives action and reaction.
void spread(const std::int32_t* nodes, const double* values, int count, const double* force, double sign,
            double* nodal_force) {
  for (int i = 0; i < count; ++i) {
    const double w = sign * values[i];
    for (int d = 0; d < 3; ++d) nodal_force[3 * std::int64_t{nodes[i] - 1} + d] += w * force[d];
  }
}

}  // namespace

// For a prism the third natural coordinate is dropped because it follows from the first two; the
// fourth takes its slot.
void pack_element_natural(int type, const double* natural4, double* stored3) {
  stored3[0] = natural4[0];
  stored3[1] = natural4[1];
  stored3[2] = is_prism(type) ? natural4[3] : natural4[2];
}

// Inverse of the packing: stored (0.2, 0.3, 0.1) becomes (0.2, 0.3, 0.5, 0.1) for a prism, (0.2,
// 0.3, 0.1, 0.4) for a tetrahedron and (0.2, 0.3, 0.1, 0) otherwise.
void unpack_element_natural(int type, const double* stored3, double* natural4) {
  natural4[0] = stored3[0];
  natural4[1] = stored3[1];
  if (is_prism(type)) {
    natural4[2] = 1.0 - stored3[0] - stored3[1];
    natural4[3] = stored3[2];
  } else {
    natural4[2] = stored3[2];
    natural4[3] = is_tetrahedron(type) ? 1.0 - stored3[0] - stored3[1] - stored3[2] : 0.0;
  }
}

void attach_to_face(int face, double l1, double l2, FaceAttachment& a, double* position) {
  const int type = face_type(face);
  face_nodes(face, a.nodes);
  a.count = face_type_node_count(type);
  // Odd face types take a dependent third coordinate that brings the sum to 1; even types leave it
  // 0.
  const double local[3] = {l1, l2, type % 2 == 1 ? 1.0 - l1 - l2 : 0.0};
  face_shape_values(local, type, a.values);
  if (position != nullptr) node_position(a.nodes, a.values, a.count, position);
}

void attach_to_element(int e, int type, const double* stored3, ElementAttachment& a, double* position) {
  a.count = is_solid_type(type) ? kTypeNodes[type - 1] : 0;
  // A type that is not solid leaves the attachment empty, so spreading a force over it later does
  // nothing, and its point is reported at the origin.
  if (a.count == 0) {
    if (position != nullptr) position[0] = position[1] = position[2] = 0.0;
    return;
  }
  double natural[4];
  unpack_element_natural(type, stored3, natural);
  element_nodes_(&e, &type, a.nodes);
  shape_values_by_type(type, natural, a.values);
  if (position != nullptr) node_position(a.nodes, a.values, a.count, position);
}

void spread_on_face(const FaceAttachment& a, const double* force, double sign, double* nodal_force) {
  spread(a.nodes, a.values, a.count, force, sign, nodal_force);
}

void spread_on_element(const ElementAttachment& a, const double* force, double sign, double* nodal_force) {
  spread(a.nodes, a.values, a.count, force, sign, nodal_force);
}

// Adds to the nodal masses on every call, so a point must be passed once only or its share is
// counted again.
void add_face_point_mass(int face, const double* local, double share) {
  const int type = face_type(face);
  std::int32_t nodes[kMaxFaceNodes];
  double weights[kMaxFaceNodes] = {};
  face_nodes(face, nodes);
  double point[3] = {local[0], local[1], type % 2 == 1 ? 1.0 - local[0] - local[1] : 0.0};
  face_shape_values_nonneg(point, type, weights);
  double* mass = pool_r + ip_node_mass;
  for (int i = 0; i < face_type_node_count(type); ++i) mass[nodes[i] - 1] += share * weights[i];
}

bool open_tie_point_history(int unit, std::string_view file_name, int title_width) {
  UnitOptions o;
  o.action = UnitAction::write;
  if (!open_unit(unit, output_path(file_name), o)) return false;
  const std::string rule = "#" + std::string(title_width, '-') + "|--------|";
  std::string caption = "#" + std::string(title_width, ' ') + "|   id   |";
  // Centres the five-letter word: a width of 20 puts it at index 8, after the hash sign and seven
  // blanks. The width must be at least 5 for the word to fit.
  const std::size_t at = 1 + (title_width - 5) / 2;
  caption.replace(at, 5, "title");
  return write_line(unit, rule) && write_line(unit, caption) && write_line(unit, rule);
}

void write_tie_point_title(int unit, std::string_view display_title, int title_width, int id) {
  std::string line = "#%";
  std::string title(display_title.substr(0, static_cast<std::size_t>(title_width)));
  title.resize(static_cast<std::size_t>(title_width), ' ');
  line += title;
  put_i(line, id, 10);
  write_line(unit, line);
}

void raise_fracture_energy_flag() { material_flags.fracture_energy_output = 1; }

// The first pass returns the number of points, which sizes the point arrays; the second pass runs
// even when there are none. It must not produce more points than the first one counted, and
// whatever setup does regardless of its argument happens twice.
void run_two_pass_setup(int commands, int record_words, const char* record_i, const char* record_r, int point_words,
                        const char* point_i, const char* point_r, std::int64_t (*setup)(int)) {
  db_extend_long(record_i, 0, std::int64_t{record_words} * commands, "i");
  db_extend_long(record_r, 0, std::int64_t{record_words} * commands, "r");
  const std::int64_t points = setup(1);
  if (points > 0) {
    db_extend_long(point_i, 0, point_words * points, "i");
    db_extend_long(point_r, 0, point_words * points, "r");
  }
  setup(2);
}

// Returns -1 for an unknown part before any face is flagged; other entity types are not checked
// here.
int mark_connector_side(std::int32_t* face_flags, int entity_type, int entity_id) {
  if (entity_type == ENTITY_PART && part_u2i(entity_id, 0) == 0) return -1;
  mark_entity_faces(face_flags, entity_type, entity_id, 0);
  return entity_id;
}

void face_corner_box(int f, double grow, double* box) {
  const std::int32_t* corners = pool_i + ip_face_1 + kFaceRecord * std::int64_t{f - 1};
  const double* x = pool_r + ip_node_coord;
  for (int d = 0; d < 3; ++d) {
    box[d] = 1e20;
    box[3 + d] = -1e20;
  }
  for (int i = 0; i < 4; ++i) {
    // Unused corner slots hold no node and would index before the coordinates. A face without
    // corners keeps its inverted box.
    if (corners[i] <= 0) continue;
    for (int d = 0; d < 3; ++d) {
      const double v = x[3 * std::int64_t{corners[i] - 1} + d];
      box[d] = std::min(box[d], v);
      box[3 + d] = std::max(box[3 + d], v);
    }
  }
  for (int d = 0; d < 3; ++d) {
    box[d] -= grow;
    box[3 + d] += grow;
  }
}


GlueLayer glue_layer_constants(int command, int record, int line, double h, double rho, double E, double pr) {
  if (pr >= 0.5 || pr < 0.0 || !std::isfinite(pr)) input_error(command, record, line, 4, kMessageInvalidPoissonsRatio, 1);
  // The negated comparison also catches NaN, which a plain test for zero or less would let
  // through.
  if (!(h > 0.0) || !std::isfinite(h)) input_error(command, record, line, 1, kMessageValueMustBePositive, 1);
  if (!(rho > 0.0) || !std::isfinite(rho)) input_error(command, record, line, 2, kMessageValueMustBePositive, 1);
  if (!(E > 0.0) || !std::isfinite(E)) input_error(command, record, line, 3, kMessageValueMustBePositive, 1);
  // Modulus for stretching with the lateral strain held at zero; it grows without bound as the
  // ratio nears 0.5. E = 2.6 and pr = 0.3 give M = 3.5 and G = 1.
  const double M = E * (1.0 - pr) / ((1.0 - 2.0 * pr) * (1.0 + pr));
  const double G = E / (2.0 * (1.0 + pr));
  // Normal and shear stiffness per area, then half the time a dilatational wave takes through the
  // thickness. With those moduli, h = 0.5 and rho = 3.5 they are 7, 2 and 0.25.
  return GlueLayer{M / h, G / h, 0.5 * h * std::sqrt(rho / M)};
}
