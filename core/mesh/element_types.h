// Element type codes, per-type sizes and the per-type named arrays.
//
// Solid types are 1 tetl, 2 hexl, 3 tetq, 4 hexq, 5 tetc, 6 hexc, 7 pril,
// 8 priq, 9 pric; 100 is the 4-node shell and 200 the rebar truss. The tables
// below are indexed by type - 1.
#pragma once

#include <cstdint>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"

enum ElementType : int {
  ELEMENT_TETL = 1,
  ELEMENT_HEXL = 2,
  ELEMENT_TETQ = 3,
  ELEMENT_HEXQ = 4,
  ELEMENT_TETC = 5,
  ELEMENT_HEXC = 6,
  ELEMENT_PRIL = 7,
  ELEMENT_PRIQ = 8,
  ELEMENT_PRIC = 9,
  ELEMENT_SHELL = 100,
  ELEMENT_REBAR_TRUSS = 200,
};

inline constexpr int kSolidTypeCount = 9;
inline constexpr int kMaxElementNodes = 64;
inline constexpr int kMaxElementPoints = 64;

inline constexpr int kTypeNodes[9] = {4, 8, 10, 27, 20, 64, 6, 18, 40};
inline constexpr int kTypeCorners[9] = {4, 8, 4, 8, 4, 8, 6, 6, 6};
inline constexpr int kTypePoints[9] = {1, 8, 4, 27, 10, 64, 6, 9, 28};
inline constexpr int kTypeFaces[9] = {4, 6, 4, 6, 4, 6, 5, 5, 5};
inline constexpr int kTypeEdges[9] = {6, 12, 6, 12, 6, 12, 9, 9, 9};
// Brittle-damage values per element: one per corner (a single one for tetl).
inline constexpr int kTypeDmgbBlock[9] = {1, 8, 4, 8, 4, 8, 6, 6, 6};

inline constexpr int kShellNodes = 4;
inline constexpr int kShellEdges = 4;
inline constexpr int kRebarTrussRecord = 100;

inline constexpr bool is_solid_type(int type) { return type >= 1 && type <= kSolidTypeCount; }

// Family of a solid type: 0 tetrahedron, 1 hexahedron, 2 prism.
inline constexpr int solid_family(int type) { return type >= 7 ? 2 : (type % 2 == 0 ? 1 : 0); }

// Slot numbers of the named arrays (the catalogue's), used to test whether an
// optional array has been allocated: the array of slot k is empty when slot
// k + 1 starts where slot k starts.
namespace named_slot {
#define QN_ARRAY(letter, name, slot) inline constexpr int name = slot;
#define QN_BLOCK(letter, name, first_slot, count) inline constexpr int name = first_slot;
#include "core/database/named_arrays.def"
#undef QN_ARRAY
#undef QN_BLOCK
}  // namespace named_slot

inline bool named_array_empty(PoolLetter letter, int slot) {
  return pool_slots[letter][slot + 1].first == pool_slots[letter][slot].first;
}

// Number of entries of the named array of slot k.
inline std::int64_t named_array_length(PoolLetter letter, int slot) {
  return pool_slots[letter][slot + 1].first - pool_slots[letter][slot].first;
}

// Per-type table of one quantity: the offset variables of its nine arrays and
// their slots, in type order.
struct PerTypeArray {
  std::int64_t* offset[9];
  int slot[9];
  std::int64_t base(int type) const { return *offset[type - 1]; }
  bool empty(PoolLetter letter, int type) const { return named_array_empty(letter, slot[type - 1]); }
};

// A type's array of an optional quantity, or null while set-up allocated none
// (its base would otherwise point at the next array of the pool).
template <typename T>
T* optional_array(T* pool, PoolLetter letter, const PerTypeArray& q, int type) {
  return q.empty(letter, type) ? nullptr : pool + q.base(type);
}

#define QN_PER_TYPE(q)                                                                          \
  PerTypeArray {                                                                                \
    {&ip_tetl_##q, &ip_hexl_##q, &ip_tetq_##q, &ip_hexq_##q, &ip_tetc_##q, &ip_hexc_##q,         \
     &ip_pril_##q, &ip_priq_##q, &ip_pric_##q},                                                 \
    {                                                                                           \
      named_slot::ip_tetl_##q, named_slot::ip_hexl_##q, named_slot::ip_tetq_##q,                \
          named_slot::ip_hexq_##q, named_slot::ip_tetc_##q, named_slot::ip_hexc_##q,            \
          named_slot::ip_pril_##q, named_slot::ip_priq_##q, named_slot::ip_pric_##q             \
    }                                                                                           \
  }

namespace element_arrays {
// Integer pool.
inline constexpr PerTypeArray node = QN_PER_TYPE(node);
inline constexpr PerTypeArray pid = QN_PER_TYPE(pid);
inline constexpr PerTypeArray i2u = QN_PER_TYPE(i2u);
inline constexpr PerTypeArray edge = QN_PER_TYPE(edge);
inline constexpr PerTypeArray face = QN_PER_TYPE(face);
inline constexpr PerTypeArray fail = QN_PER_TYPE(fail);
inline constexpr PerTypeArray restart = QN_PER_TYPE(restart);
inline constexpr PerTypeArray ext = QN_PER_TYPE(ext);
inline constexpr PerTypeArray cluster_id = QN_PER_TYPE(cluster_id);
inline constexpr PerTypeArray mnode = QN_PER_TYPE(mnode);
inline constexpr PerTypeArray inifmat_flg = QN_PER_TYPE(inifmat_flg);
inline constexpr PerTypeArray lochis = QN_PER_TYPE(lochis);
// Double pool.
inline constexpr PerTypeArray mass = QN_PER_TYPE(mass);
inline constexpr PerTypeArray mscale = QN_PER_TYPE(mscale);
inline constexpr PerTypeArray esize = QN_PER_TYPE(esize);
inline constexpr PerTypeArray stiffness = QN_PER_TYPE(stiffness);
inline constexpr PerTypeArray tstiff = QN_PER_TYPE(tstiff);
inline constexpr PerTypeArray dmgb = QN_PER_TYPE(dmgb);
inline constexpr PerTypeArray stress = QN_PER_TYPE(stress);
inline constexpr PerTypeArray strain = QN_PER_TYPE(strain);
inline constexpr PerTypeArray umat = QN_PER_TYPE(umat);
inline constexpr PerTypeArray fmat = QN_PER_TYPE(fmat);
inline constexpr PerTypeArray ini_fmat = QN_PER_TYPE(ini_fmat);
inline constexpr PerTypeArray rmat = QN_PER_TYPE(rmat);
inline constexpr PerTypeArray eosdata = QN_PER_TYPE(eosdata);
inline constexpr PerTypeArray field = QN_PER_TYPE(field);
inline constexpr PerTypeArray volume = QN_PER_TYPE(volume);
inline constexpr PerTypeArray inivol = QN_PER_TYPE(inivol);
inline constexpr PerTypeArray history = QN_PER_TYPE(history);
// Single-precision pool.
inline constexpr PerTypeArray eint = QN_PER_TYPE(eint);
inline constexpr PerTypeArray sms = QN_PER_TYPE(sms);
inline constexpr PerTypeArray thick = QN_PER_TYPE(thick);
}  // namespace element_arrays

#undef QN_PER_TYPE

// Pool position of entry `entry` (from 0) of element e's block of `block`
// values in a per-element array whose element 1 sits at `base`.
inline std::int64_t element_position(std::int64_t base, int e, int block, int entry = 0) {
  return base + static_cast<std::int64_t>(e - 1) * block + entry;
}

// Pool position of entry `entry` of point k of element e in a per-point array
// with `points` points per element and `block` values per point.
inline std::int64_t point_position(std::int64_t base, int e, int points, int k, int block, int entry = 0) {
  return base + (static_cast<std::int64_t>(e - 1) * points + (k - 1)) * block + entry;
}
