// Small queries over the whole model and over one stress state: the largest
// nodal speed, the largest effective stress of a part, the largest damage in
// an element set, whether a part holds any element, the normalised Lode
// parameter, the direction of the largest principal value of a symmetric
// tensor, and a diagnostic print of where a stored command line came from.
// They read the model arrays and write only their outputs (lode_parameter
// rewrites its input, see there).
#pragma once

#include <cmath>
#include <cstdint>

#include "core/database/host_device.h"

// Scale of the normalised Lode angle 1 - 0.63622 acos(xi). The value is
// 0.63622, not 2/pi, everywhere the system forms this parameter.
inline constexpr double kLodeAngleScale = 0.63622;

// xi = 13.5 s1 s2 s3 / q^3 of three principal deviatoric values with their
// von Mises value q, clamped to [-1, 1]; 0 when q is not positive.
QGPU_HD inline double lode_xi(const double* s, double q) {
  if (!(q > 0.0)) return 0.0;
  const double xi = 13.5 * s[0] * s[1] * s[2] / (q * q * q);
  return xi < -1.0 ? -1.0 : (1.0 < xi ? 1.0 : xi);
}
// The normalised Lode angle term 1 - 0.63622 acos(xi).
QGPU_HD inline double lode_bar(double xi) { return 1.0 - kLodeAngleScale * std::acos(xi); }

// The device side of the scans, installed by the GPU solver when it makes
// its object: the download of the stresses of all elements of a type into
// the host array, and whether element processing runs on the devices.
// Without them the host arrays are current.
// Installed by ext/gpu/public/gpu_solver.cpp (gpu_solver_create).
extern void (*download_element_stresses)(int type, double* host);
// Installed by ext/gpu/public/gpu_solver.cpp (gpu_solver_create).
extern bool (*element_processing_on_devices)();

// Largest nodal speed over ip_node_velo; 0 without nodes.
double max_node_speed();

// Largest von Mises stress over the first corner-count integration points of
// the part's solid elements (the one point of a linear tetrahedron is read
// for each corner); 0 when the part has no solid element. While the stress
// update runs on the GPU the stresses are downloaded first.
double max_effective_stress_of_part(int part);

// Largest damage over the integration points of the elements of the element
// set with this user ID (the GPU damage copies while element processing runs
// on the GPU); shells and other non-solid members count as 0; 0 for an
// unknown set.
double element_set_max_damage(int set_id);

// 1 when no solid element of any type and no shell belongs to the part
// (internal index), else 0.
int part_is_empty(int part);

// The normalised Lode parameter of three principal values in [-1, 1]. The
// values are made deviatoric in place. A hydrostatic state (three equal
// values) has no Lode angle; it is given xi = 0, the value of pure shear.
double lode_parameter(double* s);

// Unit eigenvector of the largest eigenvalue of a symmetric tensor (11, 22,
// 33, 12, 23, 31): of the first eigenvalue, in the solver's order, that
// equals the largest.
void max_principal_direction(const double* tensor, double* direction);

// Prints "Input file:  <name>" and "Line number: <line>" of entry `entry`
// (from 1) of the integer array with catalogue slot `slot`, which holds a
// (file index, line number) pair per entry; to the console and then to the
// report file. Nothing for a slot or entry outside the pool.
void print_input_line(int slot, int entry);
