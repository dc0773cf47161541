// Per-element-type accessors: every element and integration-point datum is
// read and written through these, by element index (from 1 within its type),
// element type code and, for point data, point number k (from 1).
//
// Each accessor selects the type's array, computes the block position and
// copies the block; a type outside an accessor's list gives its default (0,
// zeros, -1, 1.0 or no effect) and touches no array. Single-precision data is
// widened on read and narrowed on write. A tetl element has one point, so its
// point accessors always address that point whatever k is.
//
// No state, no allocation, no search: these run inside set-up, output and
// evaluator loops.
#pragma once

#include <cstdint>

#include "core/mesh/element_types.h"

// ---------------------------------------------------------------------------
// Element level, integer.

// Part index (pid; shell ip_shell_pid; rebar truss integer 10 of its record).
int element_part(int e, int type);
// Material (ip_part_matid of the part) and its type code (types 1-9, shell).
int element_mat(int e, int type);
int element_mat_type(int e, int type);
// Equation of state of the element's part (types 1-9, shell, rebar truss).
int element_eos(int e, int type);
// Global edge / face of local edge / face k; a shell has one face (k ignored).
// Inline: the mesh set-up reads them per element side.
inline int element_edge(int k, int e, int type) {
  if (is_solid_type(type)) return pool_i[element_position(element_arrays::edge.base(type), e, kTypeEdges[type - 1], k - 1)];
  if (type == ELEMENT_SHELL) return pool_i[element_position(ip_shell_edge, e, kShellEdges, k - 1)];
  return 0;
}
inline int element_face(int k, int e, int type) {
  if (is_solid_type(type)) return pool_i[element_position(element_arrays::face.base(type), e, kTypeFaces[type - 1], k - 1)];
  if (type == ELEMENT_SHELL) return pool_i[ip_shell_face + e - 1];
  return 0;
}

int element_fail_flag(int e, int type);
void set_element_fail_flag(int e, int type, int value);
// As above, but nothing is read (0) or written while the fail array is absent.
int element_fail_flag_checked(int e, int type);
void set_element_fail_flag_checked(int e, int type, int value);

int element_restart_flag(int e, int type);
void set_element_restart_flag(int e, int type);

// ext of every element of the nine solid types set to 0.
void clear_element_external();
void mark_element_external(int e, int type);
// -1 for types other than 1-9.
int element_external_flag(int e, int type);
int element_cluster_id(int e, int type);
// Copies the element's node count of integers into its second node list.
void set_element_mnodes(int e, int type, const int* list);

// ---------------------------------------------------------------------------
// Element level, real.

double element_mass(int e, int type);        // types 1-9 and shell
double element_mass_scale(int e, int type);  // 1.0 for other types
double element_esize(int e, int type);
double element_stiffness(int e, int type, int j);  // entry j = 1..6
double get_element_tstiff(int e, int type);
void set_element_tstiff(int e, int type, double value);
// First value: 0 while selective mass scaling is off.
double get_element_sms1(int e, int type);
void set_element_sms1(int e, int type, double value);
// Second value: 0 unless selective mass scaling or the second flag is on.
double get_element_sms2(int e, int type);
void set_element_sms2(int e, int type, double value);
double element_thickness(int e, int type);
void set_element_thickness(int e, int type, double value);
// Entry j of the brittle-damage block (tetl has one entry; j ignored).
double get_element_dmgb(int e, int type, int j);
void set_element_dmgb(int e, int type, int j, double value);

// ---------------------------------------------------------------------------
// Integration points (types 1-9 only).

void get_ip_stress(int e, int type, int k, double* s);  // six zeros for other types
void set_ip_stress(int e, int type, int k, const double* s);
void add_ip_stress(int e, int type, int k, const double* s);
double ip_pressure(int e, int type, int k);
void scale_element_stress(int e, int type, double factor);
void get_ip_strain(int e, int type, int k, double* s);  // six zeros for other types
void set_ip_strain(int e, int type, int k, const double* s);
void add_ip_strain(int e, int type, int k, const double* s);
// R S R^T with the point's rotation R; nothing while rmat is absent. The
// strain variant halves the shear terms first (tensor strain).
void global_ip_stress(int e, int type, int k, double* s);
void global_ip_strain(int e, int type, int k, double* s);
void get_ip_fmat(int e, int type, int k, double* f);  // nothing while fmat is absent
void set_ip_fmat(int e, int type, int k, const double* f);
void get_ip_umat(int e, int type, int k, double* u);  // nothing while umat is absent
// Stores the initial deformation gradient and sets the element's flag.
// Set-up allocates ini_fmat only for a model whose commands set an initial
// deformation; writing it while it is absent is an internal error that ends
// the run (status 1). The checked form does nothing while it is absent.
void set_ip_initial_fmat(int e, int type, int k, const double* f);
void set_ip_initial_fmat_checked(int e, int type, int k, const double* f);
// The identity while ini_fmat is absent.
void get_ip_initial_fmat(int e, int type, int k, double* f);
// ini_fmat of every point = inverse of its fmat; sets the element's flag
// (ends the run, as set_ip_initial_fmat, while ini_fmat is absent).
void invert_fmat_into_initial(int e, int type);
// Reference data of a solid type (initial deformation gradients and their
// flags, reference gradients and volumes, element sizes) changed during the
// run: a device copy of the type must be refreshed before its next use. The
// writers above mark their type; other writers call the marker themselves.
void mark_element_reference_changed(int type);
// The types marked since the last call, bit t-1 for type t; clears them.
unsigned take_element_reference_changes();
// The internal energy (the volumetric work of its pressure, J) that the
// equation of state of point k holds; 0 while eosdata is absent (a model
// without an equation of state).
double ip_eos_energy(int e, int type, int k);
void add_ip_eint(int e, int type, int k, double increment);
void get_element_eint(int e, int type, double* list);
void set_element_eint(int e, int type, const double* list);
// User field j (from 1) of point k; the field count is the number of fields.
void set_ip_field(int e, int type, int k, int j, double value);
void get_ip_fields(int e, int type, int k, double* list);
void set_ip_volume(int e, int type, int k, double value);
void set_ip_initial_volume(int e, int type, int k, double value);
// ip_volume_ and ip_initial_volume_ are exported (element_exports.h).
