/*
 * Passes the host arrays of the time step on to the solver object, which is fetched anew at each
 * call. The strain and force calls first gather their pointers in a record on the stack; the other
 * calls hand their arguments straight through. No array is read or changed here, so index ranges
 * and sizes are the concern of the caller and the solver.
 */
#include "ext/gpu/public/gpu_bridge.h"

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/mesh/model_counts.h"
#include "core/mesh/element_types.h"
#include "ext/gpu/public/gpu_solver.h"
#include "ext/gpu/src/bridge_records.h"
#include "ext/gpu/src/quentar_solver.h"

// Every call does nothing while no solver object exists.

void gpu_init_element_type(int type, const ElemProcessInitParam& record) {
  if (GpuSolver* s = gpu_solver_object()) s->init_element_type(type, record);
}

void gpu_refresh_element_type(int type, const ElemProcessInitParam& record) {
  if (GpuSolver* s = gpu_solver_object()) s->refresh_element_type(type, record);
}

void gpu_set_node_coords(const double* coords) {
  if (GpuSolver* s = gpu_solver_object()) s->set_node_coordinates(coords);
}

void gpu_element_strains(int type, std::int32_t* fail, double* dxi_dx, const double* coords, double* esize,
                         double* volume, double* deps, double* history, double time) {
  GpuSolver* s = gpu_solver_object();
  if (s == nullptr) return;
  DefgradRuntimeParam r;
  r.fail = fail;
  r.dxi_dx = dxi_dx;
  // The record's field points to non-const data, so the parameter's const has to be cast away.
  // That the coordinates stay unwritten is therefore no longer checked by the compiler beyond this
  // line.
  r.node_coord = const_cast<double*>(coords);
  r.esize = esize;
  r.volume = volume;
  r.deps = deps;
  r.history = history;
  // These arrays are not parameters: their place is found from the base offset of the type in the
  // real pool, at each call. For other types the fields keep the values a fresh record has.
  if (is_solid_type(type)) {
    r.rmat = pool_r + element_arrays::rmat.base(type);
    r.fmat = pool_r + element_arrays::fmat.base(type);
    r.umat = pool_r + element_arrays::umat.base(type);
    // The devices accumulate the strains when they update the stresses.
    if (model_flags.gpu_stress != 0) r.strain = pool_r + element_arrays::strain.base(type);
  }
  s->element_strains(type, r, time);
}

void gpu_clear_node_forces() {
  if (GpuSolver* s = gpu_solver_object()) s->clear_node_forces();
}

void gpu_element_forces(int type, double* strain, double* stress, double* fmat, double* rmat, double* history,
                        double time, double dt) {
  GpuSolver* s = gpu_solver_object();
  if (s == nullptr) return;
  InternalForcesParam r;
  r.strain = strain;
  r.stress = stress;
  r.fmat = fmat;
  r.rmat = rmat;
  r.history = history;
  r.time = time;
  r.dt = dt;
  s->element_forces(type, r);
}

// The energy is added and not assigned, so damping_energy needs a defined value on entry. Call
// this before gpu_sum_node_forces, which adds to the forces that the download puts into
// node_force.
void gpu_get_node_forces(double* node_force, double& damping_energy) {
  if (GpuSolver* s = gpu_solver_object()) s->get_node_forces(node_force, damping_energy);
}

void gpu_sum_node_forces(double* node_force) {
  if (GpuSolver* s = gpu_solver_object()) s->sum_node_forces(node_force);
}
