// Shared pieces of the tie-point connectors (glue surfaces, spot welds): the
// attachment of a point to a face or to a solid element by its shape values,
// and the title table that opens their history files.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/mesh/element_types.h"
#include "core/mesh/faces.h"

// A point on a face: its nodes, their number and the shape values at the
// point's local coordinates (area coordinates or xi, eta).
struct FaceAttachment {
  std::int32_t nodes[kMaxFaceNodes];
  double values[kMaxFaceNodes];
  int count = 0;
};

// A point in a solid element: its nodes and shape values.
struct ElementAttachment {
  std::int32_t nodes[kMaxElementNodes];
  double values[kMaxElementNodes];
  int count = 0;
};

// Three stored natural coordinates of an element point: tetrahedra L1-L3
// (L4 = 1 - L1 - L2 - L3), hexahedra xi, eta, zeta, prisms r1, r2, zeta.
void pack_element_natural(int type, const double* natural4, double* stored3);
void unpack_element_natural(int type, const double* stored3, double* natural4);

// Shape values of the face at (l1, l2); a triangle's third area coordinate
// is rebuilt as 1 - l1 - l2. Current position in x (ip_node_coord) when
// position is not null.
void attach_to_face(int face, double l1, double l2, FaceAttachment& a, double* position);
// Shape values of the element (types 1-9) at the stored natural coordinates
// and the current position; count 0 for other types.
void attach_to_element(int e, int type, const double* stored3, ElementAttachment& a, double* position);

// Adds sign * value_i * force to the nodal force of every attached node.
void spread_on_face(const FaceAttachment& a, const double* force, double sign, double* nodal_force);
void spread_on_element(const ElementAttachment& a, const double* force, double sign, double* nodal_force);

// Adds share * w_i to the mass of every node of the face, w the non-negative
// interpolation weights at the local coordinates.
void add_face_point_mass(int face, const double* local, double share);

// Opens a history file of a tie-point connector (replacing an earlier file
// of the name) and writes its title table: rule, caption, rule, each of
// width title_width + 11. Returns false when the file cannot be opened.
bool open_tie_point_history(int unit, std::string_view file_name, int title_width);
// One line "#%", the display title in title_width columns and the ID (i10).
void write_tie_point_title(int unit, std::string_view display_title, int title_width, int id);

// The energy history writes its dissipated fracture energy column (the
// glue's dissipated energy goes there).
void raise_fracture_energy_flag();

// Both passes of a tie-point set-up with its arrays: the command records
// (record_words integers in record_i and reals in record_r per command)
// before pass 1, the point arrays (point_words per point that pass 1
// counted) between the passes. setup(pass) returns the point count.
void run_two_pass_setup(int commands, int record_words, const char* record_i, const char* record_r, int point_words,
                        const char* point_i, const char* point_r, std::int64_t (*setup)(int));

// Flags the external faces of the entity (mark_entity_faces without a
// command) and returns its ID, or -1 when the entity does not exist (an
// unknown part included, which the face marking passes over silently).
int mark_connector_side(std::int32_t* face_flags, int entity_type, int entity_id);

// Box (xmin, ymin, zmin, xmax, ymax, zmax) of the face's corner nodes (a
// zero fourth corner skipped), widened on every side by grow.
void face_corner_box(int face, double grow, double* box);

// The elastic constants of a glue layer of thickness h, density rho,
// Young's modulus E and Poisson's ratio pr: stiffness per area normal
// (constrained modulus / h) and shear (shear modulus / h), and the layer's
// stable step 0.5 h sqrt(rho / constrained modulus). h, rho and E must be
// positive (" Value must be larger than 0") and 0 <= pr < 0.5 (" Invalid
// Poisson's ratio"): input errors of the command record on the given data
// line, fields 1 to 4, which end the run.
struct GlueLayer {
  double kn = 0.0, kt = 0.0, dt = 0.0;
};
GlueLayer glue_layer_constants(int command, int record, int line, double h, double rho, double E, double pr);
