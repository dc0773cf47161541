// The arrays a material update reads and writes, per solid type, from the
// cached pool offsets, and the walk over the runs of elements that share a
// part (material_dispatch.cpp updates them run by run).
#include "core/materials/material_dispatch.h"

#include <algorithm>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/elements/work_rates.h"
#include "core/mesh/element_types.h"
#include "core/mesh/model_counts.h"

namespace ea = element_arrays;

namespace {

// Columns of a row of the solid-group table.
constexpr int kGroupColumns = 10;

// Both lists run in solid type order (type 1 first) and must stay parallel, since one type number
// selects the offset from the first and the slot from the second.
const PerTypeArray kDeps{{&ip_tetl_deps, &ip_hexl_deps, &ip_tetq_deps, &ip_hexq_deps, &ip_tetc_deps,
                          &ip_hexc_deps, &ip_pril_deps, &ip_priq_deps, &ip_pric_deps},
                         {named_slot::ip_tetl_deps, named_slot::ip_hexl_deps, named_slot::ip_tetq_deps,
                          named_slot::ip_hexq_deps, named_slot::ip_tetc_deps, named_slot::ip_hexc_deps,
                          named_slot::ip_pril_deps, named_slot::ip_priq_deps, named_slot::ip_pric_deps}};
const PerTypeArray kGpuDamage{
    {&ip_tetl_gpu_dmg, &ip_hexl_gpu_dmg, &ip_tetq_gpu_dmg, &ip_hexq_gpu_dmg, &ip_tetc_gpu_dmg, &ip_hexc_gpu_dmg,
     &ip_pril_gpu_dmg, &ip_priq_gpu_dmg, &ip_pric_gpu_dmg},
    {named_slot::ip_tetl_gpu_dmg, named_slot::ip_hexl_gpu_dmg, named_slot::ip_tetq_gpu_dmg,
     named_slot::ip_hexq_gpu_dmg, named_slot::ip_tetc_gpu_dmg, named_slot::ip_hexc_gpu_dmg,
     named_slot::ip_pril_gpu_dmg, named_slot::ip_priq_gpu_dmg, named_slot::ip_pric_gpu_dmg}};

// Length in entries, taken as the distance to the start of the next slot; this holds only while
// slots lie in the pool in slot order. Equal starts mean an empty array.
std::int64_t array_length(PoolLetter letter, int slot) {
  return pool_slots[letter][slot + 1].first - pool_slots[letter][slot].first;
}

}  // namespace

// Collects the addresses for one solid type (numbered from 1) from the pool offsets as they stand
// at the call; a record kept while offsets change would still point to the old places. The
// pointers address the first entry, so element e is found at index e - 1.
MaterialTypeArrays material_type_arrays(int type) {
  MaterialTypeArrays a;
  const int t = type - 1;
  a.type = type;
  a.count = model_counts.element_type_counts[t];
  a.points = kTypePoints[t];
  a.field_count = model_counts.field_count;
  // Stride between the field values of successive points, kept at 1 or more even without fields;
  // field_count still tells how many values are real.
  a.nfield = std::max(1, a.field_count);
  a.pid = pool_i + ea::pid.base(type);
  a.lochis = pool_i + ea::lochis.base(type);
  a.fail = pool_i + ea::fail.base(type);
  a.stiffness = pool_r + ea::stiffness.base(type);
  a.esize = optional_array(pool_r, POOL_R, ea::esize, type);
  a.strain = pool_r + ea::strain.base(type);
  a.deps = pool_r + kDeps.base(type);
  a.stress = pool_r + ea::stress.base(type);
  a.fmat = optional_array(pool_r, POOL_R, ea::fmat, type);
  a.rmat = optional_array(pool_r, POOL_R, ea::rmat, type);
  a.umat = optional_array(pool_r, POOL_R, ea::umat, type);
  a.volume = pool_r + ea::volume.base(type);
  a.inivol = pool_r + ea::inivol.base(type);
  a.history = pool_r + ea::history.base(type);
  a.eint = pool_s + ea::eint.base(type);
  a.work_rate = formed_work_rates(type);
  a.eosdata = optional_array(pool_r, POOL_R, ea::eosdata, type);
  a.field = optional_array(pool_r, POOL_R, ea::field, type);
  a.gpu_dmg = optional_array(pool_s, POOL_S, kGpuDamage, type);
  a.part_matid = pool_i + ip_part_matid;
  // An empty array has no entries of its own to point to, so nullptr marks it for the users of the
  // record.
  a.part_eosid = named_array_empty(POOL_I, named_slot::ip_part_eosid) ? nullptr : pool_i + ip_part_eosid;
  a.mat_type = pool_i + ip_mat_type;
  a.mat_parm = pool_r + ip_mat_parm;
  a.eos_parm = named_array_empty(POOL_R, named_slot::ip_eos_parm) ? nullptr : pool_r + ip_eos_parm;
  a.part_rdata = pool_r + ip_part_rdata;
  a.solid_group_length = array_length(POOL_I, named_slot::ip_solid_group);
  // With nullptr here the run cursor falls back to comparing the part IDs of neighbouring
  // elements.
  a.solid_group = a.solid_group_length > 0 ? pool_i + ip_solid_group : nullptr;
  return a;
}

// Delivers the next run of elements, with both ends included, and returns false when the walk is
// over. The group table is used when it has at least two rows, because a group's end is read from
// the row after it.
bool ElementRunCursor::next(ElementRun& run) {
  if (group_table_ != nullptr && group_length_ >= 2 * kGroupColumns) {
    ++group_;
    const std::int64_t rows = group_length_ / kGroupColumns;
    if (group_ + 1 > rows) return false;
    // Column type - 1 holds the group's first element of this type, and the next row's entry is
    // one past its last. Entries 1, 41, 101 give the runs 1 to 40 and 41 to 100; the third row
    // only closes the second group.
    const int first = group_table_[static_cast<std::int64_t>(group_ - 1) * kGroupColumns + type_ - 1];
    const int end = group_table_[static_cast<std::int64_t>(group_) * kGroupColumns + type_ - 1];
    if (first < 1 || first > count_ || end <= first) return false;
    run.first = first;
    run.last = std::min(end - 1, count_);
    return true;
  }
  // No table: consecutive elements of one part.
  if (next_first_ > count_) return false;
  run.first = next_first_;
  const int part = pid_[run.first - 1];
  // Since e counts from 1, pid_[e] is the part of the element after e. Parts 2, 2, 5 give the run
  // 1 to 2, then 3 to 3; the bound e < count_ stops the look-ahead at the last element.
  int e = run.first;
  while (e < count_ && pid_[e] == part) ++e;
  run.last = e;
  next_first_ = e + 1;
  return true;
}
