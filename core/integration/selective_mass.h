// Selective mass scaling: element matrices that add mass only to the
// relative motion of an element's nodes, the global sparse matrix they are
// assembled into (lumped mass on the diagonal plus all element matrices) and
// the conjugate-gradient solve of M a = f that replaces the lumped division.
//
// Storage on the CPU: compressed rows, 1-based, upper triangle only, each
// row starting with its diagonal, which is stored halved so that a product
// applying every stored entry in both directions counts it once. Values are
// single precision after the diagonal (Jacobi) scaling of the build;
// ip_sms_precon keeps the row scale factors p(r) = 1 / sqrt(diagonal).
#pragma once

#include <cstdint>
#include <vector>

inline constexpr int kSmsBlock = 64;  // row stride of the element block

// Element matrix of element e of a solid type: the n x n part of `block`
// (row stride 64) and the element's node list. s is the element's factor,
// c the new and d the old mass-scale factor (set-up: c = 1, d = 0).
void sms_element_matrix(int e, int type, double s, double c, double d, std::int32_t* nodes, float* block);

// Adds an element block into the stored matrix, scaled by the row scale
// factors (the run-time form).
void sms_assemble_element(int type, const std::int32_t* nodes, const float* block);

// The diagonal of the node's row grows by dm p(r)^2 (halved in storage).
void sms_add_nodal_mass(int node, double dm);

// Set-up build: pass 1 counts the pattern (returned as the entry count the
// arrays need), pass 2 fills values, scales and compacts. Returns the
// counted length in both passes.
std::int64_t sms_build_system(int pass);

// Accelerations of every node from the assembled nodal forces; work holds
// three vectors of N doubles.
void sms_solve(double* work);

// Kinetic energy that the selective-mass-scaling matrix of element e adds
// to the lumped 1/2 m v^2 of its nodes: 1/2 v^T S v with S the element's
// current matrix (coupling from its factor and the mass-scale factor
// applied so far, plus the translational mass that mass-scaling increments
// added to its diagonal). For the set-up matrix this is
// 1/2 sum over node pairs of G_ij |v_i - v_j|^2: zero for a rigid
// translation, never negative. Pairs with a tied node add nothing (the
// assembly gives them no coupling). v: three velocity components per node.
// 0 for an element without selective mass scaling.
double sms_element_kinetic_energy(int e, int type, const double* v);
// The same form between two velocity fields, 1/2 v^T S w: with the
// velocities half a step before and after a time, the kinetic energy at
// that time (the leapfrog's step-centred form).
double sms_element_kinetic_energy(int e, int type, const double* v, const double* w);

// The sum of sms_element_kinetic_energy over every element that has not
// failed: lumped kinetic energy + this = 1/2 v.Mv with the mass matrix the
// solve uses (up to the contact mass, booked with the contact masses).
double sms_kinetic_energy(const double* v);

// The solve moves the nodes with the selective-mass-scaling matrix (the
// run is past the start time of *SMS and the matrix is built).
bool sms_matrix_in_use();
// The mass an element's matrix adds to each of its nodes for a rigid
// translation (the diagonal of its block: the pair terms move no mass), from
// the mass-scale factor it holds; 0 for an element never scaled.
void sms_element_added_masses(int e, int type, double* added);
// Their sum over every element that has not failed: the mass that ordinary
// mass scaling adds to the solve while selective mass scaling is on.
double sms_added_mass();

// Constraints that set velocities after the solve (symmetry planes, held
// and prescribed directions) give the fixed components a change that the
// solve did not see: change[3 a + d] is it, in velocity over the step, 0 for
// every other component. With a coupled mass matrix the fixed components
// drag their neighbours: the free components receive
// dv_F = -M_FF^-1 M_FC change_C (no impulse on a free component), which
// this adds to v. Without it a held direction of a moving body (the first
// step of an impact) would add the kinetic energy of the relative motion
// it creates instead of taking the kinetic energy of the stopped mass.
// Returns false when every change is 0 (nothing solved).
bool sms_follow_imposed_changes(const double* change, double* v);

// Largest number of conjugate-gradient iterations per component.
inline constexpr int kSmsMaxIterations = 200;

// The stored matrix in the form a device solve reads: every row whole (both
// triangles, the diagonal not halved), indices 0-based, rows in node order
// (row_count + 1 row starts), and for every entry the stored entry its value
// comes from. Derived from the stored matrix at each hand-over, so the
// stored matrix itself keeps one layout in every run and across restarts.
struct SmsDeviceMatrix {
  std::vector<std::int32_t> row, col, source;
  std::vector<std::uint8_t> doubled;  // 1: a halved diagonal, taken twice
  std::vector<float> val;
  int row_count = 0;
};
void sms_build_device_matrix(SmsDeviceMatrix& m);
// Copies the current stored values into m.val (after run-time changes).
void sms_refresh_device_values(SmsDeviceMatrix& m);

// The host side of a device solve: the masks of every row from the node
// constraint codes and the rigid bodies, and the scaled right-hand side
// f p (three per row) from the assembled nodal forces; then the
// accelerations a = p x from the device's solution.
void sms_prepare_system(double* rhs);
void sms_unpack_solution(const double* solution);

// The console warning of a solve that ended at its iteration limit:
// direction 1 .. 3, or 0 for the three solved together.
void sms_report_slow_convergence(int direction, int iterations, double ratio);
