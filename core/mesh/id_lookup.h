// User-ID look-ups: the one place that turns the IDs of the command file into
// the 1-based indices of the model arrays and back.
//
// Nodes, elements and 3-D curves have direct tables indexed by user ID; the
// few materials, parts, coordinate systems, curves, fields, tables, sensors
// and joints are scanned in record order, the first match winning. A result
// of 0 always means "not found". node_u2i, part_u2i and csys_u2i double as
// input validation: with a non-zero command code an unknown ID is reported
// as an input error of that command and ends the run.
#pragma once

int node_u2i(int id, int command);
int node_u2i_search(int id);  // position among the stored *NODE IDs
int node_i2u(int index);
int mat_u2i(int id);
int mat_i2u(int index);
int mat_type(int material);
int eos_i2u(int index);
int part_u2i(int id, int command);
int part_i2u(int part);
int part_mat(int part);
int part_mat_type(int part);
int rigid_body_of_part(int part);  // 0 for a deformable part
int solid_element_i2u(int e, int type);  // types 1-9 only
// The two ip_element_u2k integers of the element's user ID (types 1-9 and
// shell; both 0 otherwise).
void element_u2k_entry(int e, int type, int& first, int& second);
// Index and type of an element user ID; the result is the type (0 when unknown).
int element_u2i(int id, int& index, int& type);
int csys_u2i(int id, int command);
int csys_type(int csys);
int curve_u2i_search(int id);  // curves and functions together
int curve_i2u(int curve);
int field_u2i(int id);
int lc3d_u2i(int id);
int table_u2i(int id);
int sensor_u2i(int id);
int sensor_thickness_u2i(int id);
int joint_u2i(int id);
// Ordinal of the first stored *PART record with that part ID.
int part_command_index(int id);

// Message numbers of the validating look-ups.
inline constexpr int kMessageInvalidPartId = 1;
inline constexpr int kMessageInvalidCsysId = 13;
inline constexpr int kMessageInvalidNodeId = 16;
