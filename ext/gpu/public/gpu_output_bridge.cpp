#include "ext/gpu/public/gpu_output_bridge.h"

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/mesh/element_types.h"
#include "ext/gpu/public/gpu_solver.h"
#include "ext/gpu/src/quentar_solver.h"

namespace ea = element_arrays;

namespace {

constexpr int kPartReals = 100;
constexpr int kPartEnergyWord = 12;

// Element types ordered linear, quadratic, cubic and, within each order,
// tetrahedron, hexahedron, prism: the order of the state copy-back.
constexpr int kOrderByDegree[9] = {ELEMENT_TETL, ELEMENT_HEXL, ELEMENT_PRIL, ELEMENT_TETQ, ELEMENT_HEXQ,
                                   ELEMENT_PRIQ, ELEMENT_TETC, ELEMENT_HEXC, ELEMENT_PRIC};

std::int64_t slot_length(PoolLetter letter, int slot) {
  return pool_slots[letter][slot + 1].first - pool_slots[letter][slot].first;
}

// Elements of a type: the length of its part array.
int element_count(int type) { return static_cast<int>(slot_length(POOL_I, ea::pid.slot[type - 1])); }

double* reals(const PerTypeArray& a, int type) { return pool_r + a.base(type); }
float* singles(const PerTypeArray& a, int type) { return pool_s + a.base(type); }

// The per-type arrays that only the GPU path uses (kinematic tensors,
// strain increments, element energies) are not in the shared table.
constexpr PerTypeArray kDeps = {{&ip_tetl_deps, &ip_hexl_deps, &ip_tetq_deps, &ip_hexq_deps, &ip_tetc_deps,
                                 &ip_hexc_deps, &ip_pril_deps, &ip_priq_deps, &ip_pric_deps},
                                {}};
constexpr PerTypeArray kEnergy = {{&ip_tetl_energy, &ip_hexl_energy, &ip_tetq_energy, &ip_hexq_energy,
                                   &ip_tetc_energy, &ip_hexc_energy, &ip_pril_energy, &ip_priq_energy,
                                   &ip_pric_energy},
                                  {}};
constexpr PerTypeArray kDampStress = {{&ip_tetl_damp_stress, &ip_hexl_damp_stress, &ip_tetq_damp_stress,
                                       &ip_hexq_damp_stress, &ip_tetc_damp_stress, &ip_hexc_damp_stress,
                                       &ip_pril_damp_stress, &ip_priq_damp_stress, &ip_pric_damp_stress},
                                      {}};

}  // namespace

int gpu_count() { return gpu_solver_device_count(); }

// The element modules run the kinematics and forces, and the material
// update when the devices update the stresses; the host keeps the stresses,
// histories and energies current in either case (the material stage copies
// them back after every run), so only the kinematic tensors and strains
// live on the devices.
bool gpu_element_processing() { return false; }

void gpu_get_element_field_d(int type, int kind, double* host) {
  if (GpuSolver* s = gpu_solver_object()) s->get_element_field(type, kind, host);
}

// Element energies (summed from the point energies on the devices) and
// point energies; read while the devices hold the energies.
void gpu_get_element_field_f(int type, int kind, float* host) {
  if (GpuSolver* s = gpu_solver_object()) s->element_field_float(type, kind, host, true);
}

// Uploads per-point energies (the only kind the devices take back).
void gpu_set_element_field_f(int type, int kind, const float* host) {
  if (GpuSolver* s = gpu_solver_object()) s->element_field_float(type, kind, const_cast<float*>(host), false);
}

void gpu_get_element_values(int type, int kind, int element, double* dest) {
  if (GpuSolver* s = gpu_solver_object()) s->get_element_values(type, kind, element, dest);
}

void gpu_copy_back_element_state(int mode) {
  if (gpu_count() <= 0) return;
  const bool elements_on_gpu = gpu_element_processing();
  for (const int type : kOrderByDegree) {
    if (element_count(type) <= 0) continue;
    gpu_get_element_field_d(type, GPU_ROTATION, reals(ea::rmat, type));
    if (mode == 1) {
      gpu_get_element_field_d(type, GPU_DEFORMATION, reals(ea::fmat, type));
      gpu_get_element_field_d(type, GPU_KINEMATIC_U, reals(ea::umat, type));
      // The viscous stresses of the stiffness damping live on the devices
      // (modules without damping copy nothing).
      gpu_get_element_field_f(type, GPU_DAMPING_STRESS, singles(kDampStress, type));
    }
    if (elements_on_gpu) {
      gpu_get_element_field_d(type, GPU_STRESS, reals(ea::stress, type));
      gpu_get_element_field_d(type, GPU_STRAIN, reals(ea::strain, type));
      gpu_get_element_field_d(type, GPU_STRAIN_INCREMENT, reals(kDeps, type));
      gpu_get_element_field_d(type, GPU_HISTORY, reals(ea::history, type));
      gpu_get_element_field_f(type, GPU_POINT_ENERGY, singles(ea::eint, type));
    }
  }
}

void gpu_fetch_deformation_gradients() {
  if (!gpu_element_processing()) return;
  for (const int type : kOrderByDegree) {
    if (element_count(type) > 0) gpu_get_element_field_d(type, GPU_DEFORMATION, reals(ea::fmat, type));
  }
}

void gpu_fetch_history_fields() {
  if (gpu_count() <= 0) return;
  auto each_type = [](int kind, const PerTypeArray& a) {
    for (int type = 1; type <= kSolidTypeCount; ++type) {
      if (element_count(type) > 0) gpu_get_element_field_d(type, kind, reals(a, type));
    }
  };
  if (gpu_element_processing()) {
    each_type(GPU_STRESS, ea::stress);
    each_type(GPU_HISTORY, ea::history);
  }
  each_type(GPU_ROTATION, ea::rmat);
  each_type(GPU_STRAIN, ea::strain);
}

void gpu_fetch_point_energies() {
  if (!gpu_element_processing()) return;
  for (int type = 1; type <= kSolidTypeCount; ++type) {
    if (element_count(type) > 0) gpu_get_element_field_f(type, GPU_POINT_ENERGY, singles(ea::eint, type));
  }
}

void gpu_send_point_energies() {
  if (!gpu_element_processing()) return;
  for (int type = 1; type <= kSolidTypeCount; ++type) {
    if (element_count(type) > 0) gpu_set_element_field_f(type, GPU_POINT_ENERGY, singles(ea::eint, type));
  }
}

void sum_part_energies_gpu() {
  if (!gpu_element_processing()) return;
  for (int type = 1; type <= kSolidTypeCount; ++type) {
    if (element_count(type) > 0) gpu_get_element_field_f(type, GPU_ELEMENT_ENERGY, singles(kEnergy, type));
  }
  double* part_rdata = pool_r + ip_part_rdata;
  clear_part_energies(part_rdata, static_cast<int>(slot_length(POOL_R, named_slot::ip_part_rdata) / kPartReals));
  for (int type = 1; type <= kSolidTypeCount; ++type) {
    const int count = element_count(type);
    if (count <= 0) continue;
    add_element_energies_to_parts(singles(kEnergy, type), pool_i + ea::pid.base(type), part_rdata, count);
  }
}

void clear_part_energies(double* part_rdata, int part_count) {
  for (int p = 0; p < part_count; ++p) part_rdata[std::int64_t{p} * kPartReals + kPartEnergyWord - 1] = 0.0;
}

void add_element_energies_to_parts(const float* energies, const std::int32_t* pid, double* part_rdata,
                                   int count) {
  for (int e = 0; e < count; ++e) {
    const int part = pid[e];
    if (part <= 0) continue;
    part_rdata[std::int64_t{part - 1} * kPartReals + kPartEnergyWord - 1] += static_cast<double>(energies[e]);
  }
}
