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

// Largest number of conjugate-gradient iterations per component.
inline constexpr int kSmsMaxIterations = 200;
