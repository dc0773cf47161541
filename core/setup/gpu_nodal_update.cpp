// The nodal update on a device: the selective-mass-scaling matrix handed to
// the GPU solver object, the solve of every step and the upload of changed
// matrix values, installed as the hooks of the acceleration stage and of
// the time-step control.
#include "core/setup/gpu_nodal_update.h"

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/run_state.h"
#include "core/integration/integration_state.h"
#include "core/integration/interior_weights.h"
#include "core/integration/selective_mass.h"
#include "core/mesh/element_types.h"
#include "core/mesh/model_counts.h"
#include "core/stages/time_step.h"
#include "core/records/run_settings.h"
#include "ext/gpu/public/gpu_integration_bridge.h"
#include "ext/gpu/public/gpu_solver.h"

namespace {

// The device form of the matrix, rebuilt from the stored matrix at every
// hand-over (derived data: never part of a restart dump).
SmsDeviceMatrix device_matrix;

void solve_on_device(double* work) {
  double* rhs = QN_REAL(ip_sms_force);
  double* solution = QN_REAL(ip_sms_acc);
  std::int32_t* mask = QN_INT(ip_sms_bc);
  if (rhs == nullptr || solution == nullptr || mask == nullptr || !gpu_cg_ready()) {
    sms_solve(work);
    return;
  }
  sms_prepare_system(rhs);
  int iterations = 0;
  double ratio = 0.0;
  if (!gpu_cg_solve(solution, rhs, mask, iterations, ratio)) sms_report_slow_convergence(0, iterations, ratio);
  sms_unpack_solution(solution);
}

void upload_changed_values(const float*) {
  sms_refresh_device_values(device_matrix);
  gpu_cg_set_matrix_values(device_matrix.val.data());
}

// The nodal update of benchmark runs. The spread and the moves concern the
// cubic hexahedra and faces only: without hexahedra they stay on the host.
bool cubic_hexahedra() { return model_counts.element_type_counts[ELEMENT_HEXC - 1] > 0; }

void distribute_on_device(const double* force, double* s, const std::int32_t* geofree) {
  gpu_distribute_forces(run_flags.surface_rebuild_state != 0 ? 1 : 0, const_cast<std::int32_t*>(geofree),
                        const_cast<double*>(force), s);
}

void regular_mass_scaling_on_device(double* mass, double* s, double* force, double* acc) {
  gpu_regular_mass_scaling(mass, s, force, acc);
}

void move_interior_nodes_on_device(double dt) {
  gpu_update_coordinates(pool_r + ip_node_velo, pool_r + ip_node_coord, dt, run_flags.eroded_this_step);
}

}  // namespace

void hand_over_time_integration() {
  if (run_settings.gpu_time_integration < 1 || run_flags.benchmark_mode != 1 || !gpu_solver_exists()) return;
  TimeIntegrationInitParam r;
  r.face_weights = &face_interior_weights().w[0][0];
  r.internal_weights = &hexc_interior_weights().w[0][0];
  r.face_count = model_counts.face_count;
  r.node_count = model_counts.node_count;
  r.hexc_count = model_counts.element_type_counts[ELEMENT_HEXC - 1];
  if (r.hexc_count > 0) {
    r.hexc_node = pool_i + ip_hexc_node;
    r.hexc_pid = pool_i + ip_hexc_pid;
    r.part_matid = pool_i + ip_part_matid;
    r.mat_type = pool_i + ip_mat_type;
    r.hexc_fail = QN_INT(ip_hexc_fail);
    r.node_geofree = QN_INT(ip_node_geofree);
    r.face_1 = QN_INT(ip_face_1);
    r.face_4 = QN_INT(ip_face_4);
    r.face_5 = QN_INT(ip_face_5);
    r.face_geofree = QN_INT(ip_face_geofree);
    // Without the geometry-free markers no node is interpolated.
    if (r.node_geofree == nullptr) r.hexc_count = 0;
  }
  r.face_words = 6 * r.face_count;
  r.face_starts = r.face_count + 1;
  gpu_init_time_integration(r);
  if (r.hexc_count > 0 && cubic_hexahedra()) {
    integration_hooks.gpu_distribute_forces = distribute_on_device;
    integration_hooks.gpu_wait = gpu_time_integration_wait;
    integration_hooks.gpu_move_interior_nodes = move_interior_nodes_on_device;
  }
  integration_hooks.gpu_regular_mass_scaling = regular_mass_scaling_on_device;
}

void hand_over_sms_matrix() {
  if (model_flags.sms_active != 1 || run_settings.gpu_time_integration < 1 || !gpu_solver_exists()) return;
  if (QN_REAL(ip_sms_force) == nullptr || QN_REAL(ip_sms_acc) == nullptr) return;
  sms_build_device_matrix(device_matrix);
  gpu_init_conjugate_gradient(device_matrix.val.data(), device_matrix.row.data(), device_matrix.col.data(),
                              static_cast<int>(device_matrix.val.size()), 3 * device_matrix.row_count);
  integration_hooks.sms_solve = solve_on_device;
  time_step_hooks.gpu_cg_set_matrix_values = upload_changed_values;
}
