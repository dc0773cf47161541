// Arrays of the rigid-body, boundary-condition and load stretch of set-up
// that every model carries, whether or not its command file uses the
// feature (the time loop, the output and the restart dump address them by
// name).
#pragma once

#include <cstdint>

// The nine rigid-body arrays for model_counts.rigid_body_count bodies with
// rigid_nodes nodes in all: ip_rigid_rdata (100 per body), ip_rigid_rload
// (600), ip_rigid_force (6), ip_rigid_idata (10), ip_rigid_nptr (bodies + 1),
// ip_rigid_node (rigid_nodes), ip_rigid_pid (1), ip_rigid_iload (600) and
// ip_rigid_ptr_pre (6 per body + 6).
void allocate_rigid_body_arrays(std::int64_t rigid_nodes);

// The 101 pointers of the prescribed temperatures (ip_pre_temp_ptr).
void allocate_temperature_pointers();
