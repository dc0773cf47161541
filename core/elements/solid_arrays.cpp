#include "core/elements/solid_arrays.h"
#include "core/elements/work_rates.h"

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/threads/team_threads.h"
#include "core/mesh/element_groups.h"
#include "core/mesh/model_counts.h"

namespace {

// Offset variables of the per-type arrays that the element library's table
// does not list, in type-code order.
#define QE_PER_TYPE(q)                                                                                              \
  {                                                                                                                 \
    &ip_tetl_##q, &ip_hexl_##q, &ip_tetq_##q, &ip_hexq_##q, &ip_tetc_##q, &ip_hexc_##q, &ip_pril_##q, &ip_priq_##q, \
        &ip_pric_##q                                                                                                \
  }
std::int64_t* const kDxiDx[9] = QE_PER_TYPE(dxi_dx);
std::int64_t* const kDxiDy[9] = QE_PER_TYPE(dxi_dy);
std::int64_t* const kDeps[9] = QE_PER_TYPE(deps);
std::int64_t* const kSizeSf[9] = QE_PER_TYPE(size_sf);
#undef QE_PER_TYPE

int* int_array(const PerTypeArray& table, int type) { return pool_i + table.base(type); }
double* real_array(const PerTypeArray& table, int type) { return pool_r + table.base(type); }

void stand_in_erosion(int e, int type, int /*code*/) {
  if (is_solid_type(type)) pool_i[element_arrays::fail.base(type) + e - 1] = 1;
}

ErodeElementHook erode_hook = stand_in_erosion;

bool in_team_region() {
#if defined(_OPENMP)
  return omp_in_parallel() != 0;
#else
  return false;
#endif
}

// Elements per share of the identity writing: a few megabytes of tensors.
constexpr std::int64_t kIdentityChunk = 4096;

}  // namespace

void write_pending_identity_tensors() {
  if (!identity_tensors_pending()) return;
  std::int64_t elements = 0;
  for (int t = 1; t <= kSolidTypeCount; ++t) elements += model_counts.element_type_counts[t - 1];
  // The shares of a type follow its elements in order and are dealt out
  // as the element stages deal out the elements (static schedule), so each
  // thread first writes the pages of the elements it will step.
  QUENTAR_STAGE_REGION(element_stage_threads_pay(elements))
  {
    for (int t = 1; t <= kSolidTypeCount; ++t) {
      const std::int64_t n = model_counts.element_type_counts[t - 1];
      const std::int64_t shares = (n + kIdentityChunk - 1) / kIdentityChunk;
      QUENTAR_FOR
      for (std::int64_t c = 0; c < shares; ++c) write_identity_tensors(t, c * kIdentityChunk, (c + 1) * kIdentityChunk);
    }
  }
  identity_tensors_written();
}

namespace {

SolidArrays type_arrays(int type) {
  namespace ea = element_arrays;
  SolidArrays a;
  if (!is_solid_type(type)) return a;
  const int t = type - 1;
  a.type = type;
  a.count = model_counts.element_type_counts[t];
  a.node = int_array(ea::node, type);
  a.fail = int_array(ea::fail, type);
  a.pid = int_array(ea::pid, type);
  a.inifmat_flg = int_array(ea::inifmat_flg, type);
  a.esize = real_array(ea::esize, type);
  a.size_sf = pool_r + *kSizeSf[t];
  a.part_matid = pool_i + ip_part_matid;
  a.mat_type = pool_i + ip_mat_type;
  a.coord = pool_r + ip_node_coord;
  a.node_force = pool_r + ip_node_force;
  a.dxi_dx = pool_r + *kDxiDx[t];
  a.dxi_dy = pool_r + *kDxiDy[t];
  a.volume = real_array(ea::volume, type);
  a.inivol = real_array(ea::inivol, type);
  a.fmat = optional_array(pool_r, POOL_R, ea::fmat, type);
  a.ini_fmat = optional_array(pool_r, POOL_R, ea::ini_fmat, type);
  a.rmat = real_array(ea::rmat, type);
  a.umat = real_array(ea::umat, type);
  a.strain = real_array(ea::strain, type);
  a.deps = pool_r + *kDeps[t];
  a.stress = real_array(ea::stress, type);
  a.work_rate = work_rate_buffer(type);
  return a;
}

}  // namespace

SolidArrays solid_arrays(int type) {
  if (identity_tensors_pending()) {
    if (in_team_region())
      complete_identity_tensors();
    else
      write_pending_identity_tensors();
  }
  return type_arrays(type);
}

// The pass over the initial geometry reads no identity tensor (ini_fmat only
// of elements whose flag is set, and what sets the flag writes them first):
// it leaves them pending.
SolidArrays solid_arrays_reference(int type) {
  SolidArrays a = type_arrays(type);
  if (!is_solid_type(type)) return a;
  a.coord = pool_r + ip_node_ini_coord;
  a.dxi_dx = pool_r + *kDxiDy[type - 1];
  a.inivol = a.volume;
  return a;
}

void set_erode_element_hook(ErodeElementHook hook) { erode_hook = hook != nullptr ? hook : stand_in_erosion; }

void erode_inverted_element(const SolidArrays& a, int e) {
  if (a.fail[e - 1] == 1) return;
  erode_hook(e, a.type, kErosionNegativeVolume);
  a.fail[e - 1] = 1;
}
