// Node groups of selective mass scaling that act on the lumped-mass path of
// the acceleration stage (each step, in the order cluster, linear, rolling):
//
// - "*SMS_CLUSTER": clusters of nearby nodes whose internal motion carries
//   1 + sf times the nodal mass while their rigid motion keeps its mass;
//   elements inside a cluster get per-axis size factors for the time step.
// - "*SMS_LINEAR": the part of a group's accelerations that varies linearly
//   with the position (a least-squares fit) is free, the rest carries the
//   added mass sf times the nodal mass; the velocities are re-shaped towards
//   the fitted field.
// - "*SMS_ROLLING": groups whose rigid-body acceleration the added (scaled)
//   nodal mass must not slow down.
//
// Set-up routines run in two passes (pass 1 counts, pass 2 fills); the step
// routines allocate nothing and return at once without commands.
#pragma once

#include <cstdint>

// Keyword codes of the commands.

// The counts of the groups are in integration_state (sms_cluster_commands,
// sms_cluster_count, sms_rolling_count, sms_linear_count).

// Values per SmsClusterRecord of ip_sms_cluster_data.
inline constexpr int kClusterRecord = 20;

// "*SMS_CLUSTER" set-up. Pass 1 returns the cluster count and the listed
// node count; pass 2 fills ip_sms_cluster_ptr/_node/_n2c/_data/_sf, writes
// "[ SMS CLUSTER ]" and the element slots (`setup_only` skips pass 2).
void setup_sms_clusters_pass(int pass, std::int64_t& clusters, std::int64_t& list_length, bool setup_only);

// Per-step cluster terms on the working force and the effective nodal mass:
// phase 1 before the masses are summed, phase 2 before the division.
void apply_sms_clusters(double* force, double* mass, int phase);

// Mass, centre and inverse inertia tensor (3 x 3 by columns) of the list
// entries first..last (0-based, negative entries skipped) of node indices.
// With zero mass the inverse is left as it was.
void cluster_mass_properties(const std::int32_t* list, const double* mass, const double* coord, double rot_scale,
                             double* inverse_inertia, double& total_mass, double* centre, int isotropic,
                             std::int64_t first, std::int64_t last);

// Size factors of the elements from their cluster slots; the second SMS
// value of a clustered hexahedron becomes the smallest of its slot factors.
void update_cluster_size_factors();

// Stores command index `command` in the cluster slots of the element along
// the local axes of direction code `code`.
void set_element_cluster_id(int e, int type, int code, int command);

// "*SMS_ROLLING" set-up: pass 1 writes the report heading and returns the
// list length; pass 2 fills the lists and writes the report rows.
std::int64_t setup_sms_rolling_pass(int pass);
void sms_rolling_step(double* force, double* mass);

// "*SMS_LINEAR" set-up: pass 1 returns the list length; pass 2 fills it.
std::int64_t setup_sms_linear_pass(int pass);
void sms_linear_step(double* force, double* mass);
