#include "core/elements/strain_increment.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/elements/element_kinematics.h"
#include "core/threads/team_threads.h"
#include "core/elements/kernel_support.h"
#include "core/elements/polar_lanes.h"
#include "core/elements/strain_point.h"
#include "core/elements/work_rates.h"
#include "core/mesh/eigen_polar.h"
#include "core/mesh/tensor_math.h"

namespace polar_lanes_detail {
inline Lanes work_rate_select(const LaneMask& m, const Lanes& a, const Lanes& b) { return select(m, a, b); }
}  // namespace polar_lanes_detail

namespace {

using namespace kernel;

namespace work_lanes {
using namespace polar_lanes_detail;

// The values of the energy booking (point_work_rates) of n (1 ..
// kPolarLanes) points side by side from their rotations and stretches
// before and after the step in lanes, volumes and stresses one after the
// other (1 and 6 values each); out receives kWorkRateValues per point,
// trace_old and volume_old one.
inline void book_lanes(int n, const Lanes (&ro)[9], const Lanes (&uo)[6], const Lanes (&uinv_old)[6],
                       const Lanes& det_old, const Lanes (&r)[9], const Lanes (&u)[6], const double* volume,
                       const double* s, double* out, double* trace_old, double* volume_old) {
  constexpr double zero6[6] = {0, 0, 0, 0, 0, 0};
  constexpr double one[1] = {1};
  Lanes st[6], v[1], w[kWorkRateValues], tr[1], vo[1];
  load_lanes(n, s, st, zero6);
  load_lanes(n, volume, v, one);
  point_work_rates(ro, uo, uinv_old, det_old, r, u, v[0], st, w, tr[0], vo[0]);
  store_lanes(n, w, out);
  store_lanes(n, tr, trace_old);
  store_lanes(n, vo, volume_old);
}
}  // namespace work_lanes

// polar_strain_increment_points and the values of the energy booking of the
// same points in one pass: the booking takes the old states, the old
// stretches' inverses of the increments and the new states in lanes.
// f_by_value: the gradients value by value (SolidArrays::fmat_lanes).
[[gnu::flatten, QUENTAR_TARGET_CLONES]] void polar_work_rates_points(int n, const double* f, double* r, double* u,
                                                                     double* deps, const double* volume,
                                                                     const double* s, double* out,
                                                                     double* trace_old, double* volume_old,
                                                                     bool f_by_value) {
  using namespace work_lanes;
  polar_increment_lanes(
      n, f, r, u, deps,
      [&](const Lanes(&ro)[9], const Lanes(&uo)[6], const Lanes(&uinv_old)[6], const Lanes& det_old,
          const Lanes(&rn)[9], const Lanes(&un)[6]) {
        book_lanes(n, ro, uo, uinv_old, det_old, rn, un, volume, s, out, trace_old, volume_old);
      },
      f_by_value);
}

namespace work_lanes {
// The sum of the lanes in lane order from 0.0, as a loop over the points
// adds them.
inline double lane_sum(const Lanes& x) {
  double sum = 0.0;
  for (int l = 0; l < kPolarLanes; ++l) sum += x[l];
  return sum;
}
}  // namespace work_lanes

// The strain stage of a linear hexahedron whose eight points all run, in
// lanes from start to end: the polar increments, the booking with the
// element's mean traces (mean_trace_work_rates) and the strains with the
// dilatation correction (solid_point::add_increments_with_dilatation), each
// value formed by the same operations in the same order as there, so the
// same bits; the increments, booking values and strains are stored once.
// f_by_value: the gradients value by value (SolidArrays::fmat_lanes). All
// arrays start at the element's first point.
[[gnu::flatten, QUENTAR_TARGET_CLONES]] void hexl_strain_lanes(const double* f_in, bool f_by_value, double* r_io,
                                                               double* u_io, double* deps_out, double* strain_io,
                                                               const double* volume, const double* inivol,
                                                               const double* s, double* out) {
  using namespace work_lanes;
  constexpr int n = kPolarLanes;
  Lanes r_old[9], u_old[6], uinv_old[6], det_old, r[9], u[6], de[6];
  polar_increment_values(n, f_in, f_by_value, u_io, u_old, uinv_old, det_old, r, u, de);
  load_lanes(n, r_io, r_old, kIdentity9);

  constexpr double zero6[6] = {0, 0, 0, 0, 0, 0};
  constexpr double one[1] = {1};
  Lanes st[6], v[1], w[kWorkRateValues], tr, vo;
  load_lanes(n, s, st, zero6);
  load_lanes(n, volume, v, one);
  point_work_rates(r_old, u_old, uinv_old, det_old, r, u, v[0], st, w, tr, vo);
  store_lanes(n, r, r_io);
  store_lanes(n, u, u_io);
  // The mean traces of the element.
  const Lanes new_trace = w[1] + w[2] + w[3];
  const double old_sum = lane_sum(vo * tr), old_volume = lane_sum(vo);
  const double new_sum = lane_sum(v[0] * new_trace), new_volume = lane_sum(v[0]);
  if (old_volume > 0.0 && new_volume > 0.0) {
    const double old_mean = old_sum / old_volume, new_mean = new_sum / new_volume;
    w[0] = w[0] + Lanes(0.5) * vo * (st[0] + st[1] + st[2]) * (Lanes(old_mean) - tr) / Lanes(3.0);
    const Lanes shift = (Lanes(new_mean) - new_trace) / Lanes(3.0);
    for (int i = 1; i <= 3; ++i) w[i] = w[i] + shift;
  }
  store_lanes(n, w, out);

  // The strains with the dilatation correction.
  Lanes eps[6], old[6];
  load_lanes(n, strain_io, old, zero6);
  for (int i = 0; i < 6; ++i) eps[i] = old[i] + de[i];
  Lanes v0[1];
  load_lanes(n, inivol, v0, one);
  const double ev = std::log(new_volume / lane_sum(v0[0]));
  const Lanes d = (Lanes(ev) - (eps[0] + eps[1] + eps[2])) / Lanes(3.0);
  for (int i = 0; i < 3; ++i) {
    eps[i] = eps[i] + d;
    de[i] = eps[i] - old[i];
  }
  store_lanes(n, eps, strain_io);
  store_lanes(n, de, deps_out);
}

template <int Type>
bool skipped(const SolidArrays& a, int e0) {
  return solid_point::stage_skips(Type, a.fail[e0] == 1, [&] { return rigid_element(a, e0); });
}

// Polar decomposition of the points at .. at + n - 1 (n up to kPolarLanes)
// side by side, overwriting their R and U, and each point's increment from
// its old stretch.
// With a work-rate buffer, the points' values of the energy booking
// (work_rates.h) from their rotation and stretch before and after; with
// mean_trace (the n points are all the points of a linear hexahedron) their
// traces follow the element's mean.
// With a.fmat_lanes the n = kPolarLanes points' gradients lie value by
// value.
inline void decompose_points(const SolidArrays& a, std::int64_t at, int n, bool mean_trace = false) {
  if (a.work_rate == nullptr) {
    const double* f = point_fmat(a, at);
    double by_point[9 * kPolarLanes];
    if (a.fmat_lanes) {
      for (int l = 0; l < n; ++l)
        for (int k = 0; k < 9; ++k) by_point[9 * l + k] = f[kPolarLanes * k + l];
      f = by_point;
    }
    polar_strain_increment_points(n, f, a.rmat + 9 * at, a.umat + 6 * at, a.deps + 6 * at);
    return;
  }
  double trace_old[kPolarLanes], volume_old[kPolarLanes];
  polar_work_rates_points(n, point_fmat(a, at), a.rmat + 9 * at, a.umat + 6 * at, a.deps + 6 * at, a.volume + at,
                          a.stress + 6 * at, point_work_rate(a, at), trace_old, volume_old, a.fmat_lanes);
  if (mean_trace)
    mean_trace_work_rates(n, a.stress + 6 * at, trace_old, volume_old, a.volume + at, point_work_rate(a, at));
}

inline void skipped_points(const SolidArrays& a, std::int64_t at, int n) {
  if (a.work_rate == nullptr) return;
  for (int l = 0; l < n; ++l) skipped_point_work_rates(a.deps + 6 * (at + l), point_work_rate(a, at + l));
}

inline void add_increment(const SolidArrays& a, std::int64_t at) {
  solid_point::add_strain_increment(a.strain + 6 * at, a.deps + 6 * at);
}

// Types whose strain stage skips failed elements, so also an element that
// the kinematics of the same step erodes.
template <int Type>
inline constexpr bool skips_failed = Type != ELEMENT_TETL && Type != ELEMENT_PRIL;

// eroded: the kinematics of this step found the element inside out (it is
// eroded before the strain stage would have run).
template <int Type>
void strain_element(const SolidArrays& a, int e0, bool gpu_increments, bool eroded = false) {
  constexpr int P = kTypePoints[Type - 1];
  constexpr bool trace_correction = Type == ELEMENT_HEXL || Type == ELEMENT_PRIL;
  if (skipped<Type>(a, e0) || (skips_failed<Type> && eroded)) {
    if constexpr (Type == ELEMENT_HEXC) {
      double* de = a.deps + 6 * point_index<P>(e0, 0);
      for (int i = 0; i < 6 * P; ++i) de[i] = 0.0;
    }
    skipped_points(a, point_index<P>(e0, 0), P);
    return;
  }
  // Each point's decomposition reads and writes only that point's data, so
  // the points of an element are decomposed side by side.
  const std::int64_t at0 = point_index<P>(e0, 0);
  if constexpr (Type == ELEMENT_HEXL) {
    static_assert(P == kPolarLanes, "the points of a linear hexahedron fill the lanes");
    if (!gpu_increments && a.work_rate != nullptr) {
      hexl_strain_lanes(point_fmat(a, at0), a.fmat_lanes, a.rmat + 9 * at0, a.umat + 6 * at0, a.deps + 6 * at0,
                        a.strain + 6 * at0, a.volume + at0, a.inivol + at0, a.stress + 6 * at0,
                        point_work_rate(a, at0));
      return;
    }
  }
  if (!gpu_increments) {
    for (int p = 0; p < P; p += kPolarLanes)
      decompose_points(a, point_index<P>(e0, p), std::min(kPolarLanes, P - p), Type == ELEMENT_HEXL);
  } else {
    skipped_points(a, point_index<P>(e0, 0), P);
  }
  if constexpr (trace_correction) {
    static_assert(P <= solid_point::kDilatationPoints, "the points of the dilatation correction");
    solid_point::add_increments_with_dilatation(P, Type == ELEMENT_PRIL ? 6 : 3, a.strain + 6 * at0, a.deps + 6 * at0,
                                                a.volume + at0, a.inivol + at0);
    return;
  }
  if constexpr (Type == ELEMENT_TETQ)
    solid_point::tetq_volumetric_averaging(a.volume + at0, a.inivol + at0, a.deps + 6 * at0);
  for (int p = 0; p < P; ++p) add_increment(a, point_index<P>(e0, p));
}

// Elements of one point, first .. last - 1 (at most kPolarLanes of them): the
// points of those not skipped are decomposed side by side.
template <int Type>
void strain_one_point_elements(const SolidArrays& a, int first, int last, const std::uint8_t* eroded = nullptr) {
  int at[kPolarLanes];
  int n = 0;
  for (int e0 = first; e0 < last; ++e0) {
    if (!skipped<Type>(a, e0) && !(skips_failed<Type> && eroded != nullptr && eroded[e0] != 0)) {
      at[n++] = e0;
    } else {
      skipped_points(a, e0, 1);
    }
  }
  if (n == 0) return;
  if (at[n - 1] - at[0] == n - 1) {
    // Kept elements one after the other (no skipped one among them): their
    // arrays are read and written in place.
    decompose_points(a, at[0], n);
  } else {
    // The kept points' gradients, states, volumes and stresses side by
    // side. The decomposition reads only the first n, which the compiler's
    // flow analysis cannot tell: the zeros keep every entry defined.
    double f[9 * kPolarLanes] = {}, r[9 * kPolarLanes] = {}, u[6 * kPolarLanes] = {}, de[6 * kPolarLanes];
    double s[6 * kPolarLanes] = {}, v[kPolarLanes] = {};
    double w[kWorkRateValues * kPolarLanes], trace_old[kPolarLanes], volume_old[kPolarLanes];
    for (int l = 0; l < n; ++l) {
      const std::int64_t k = at[l];
      std::copy_n(point_fmat(a, k), 9, f + 9 * l);
      std::copy_n(a.rmat + 9 * k, 9, r + 9 * l);
      std::copy_n(a.umat + 6 * k, 6, u + 6 * l);
    }
    if (a.work_rate != nullptr) {
      for (int l = 0; l < n; ++l) {
        std::copy_n(a.stress + 6 * at[l], 6, s + 6 * l);
        v[l] = a.volume[at[l]];
      }
      polar_work_rates_points(n, f, r, u, de, v, s, w, trace_old, volume_old, false);
    } else {
      polar_strain_increment_points(n, f, r, u, de);
    }
    for (int l = 0; l < n; ++l) {
      const std::int64_t k = at[l];
      std::copy_n(r + 9 * l, 9, a.rmat + 9 * k);
      std::copy_n(u + 6 * l, 6, a.umat + 6 * k);
      std::copy_n(de + 6 * l, 6, a.deps + 6 * k);
      if (a.work_rate != nullptr) std::copy_n(w + kWorkRateValues * l, kWorkRateValues, point_work_rate(a, k));
    }
  }
  for (int l = 0; l < n; ++l) add_increment(a, at[l]);
}

template <int Type>
void kinematics_strain_type(const SolidArrays& a, const ElementStepInfo& step);

// The kinematics and strains of elements first .. last - 1 (whole lane
// groups from first), without the erosions of inverted elements.
template <int Type>
void kinematics_strain_block(const SolidArrays& a, const ElementStepInfo& step, int first, int last,
                             std::uint8_t* inverted) {
  // Without an F array the gradients go from the kinematics to the strains
  // of the block in a buffer of the thread.
  SolidArrays local;
  const SolidArrays& arrays = block_arrays(a, first, last, local);
  kinematics_elements(arrays, step, first, last, inverted);
  if constexpr (kTypePoints[Type - 1] == 1) {
    for (int c = first; c < last; c += kPolarLanes)
      strain_one_point_elements<Type>(arrays, c, std::min(last, c + kPolarLanes), inverted);
  } else {
    for (int e0 = first; e0 < last; ++e0) strain_element<Type>(arrays, e0, false, inverted[e0] != 0);
  }
}

template <int Type>
void strain_type(const SolidArrays& a, const ElementStepInfo& step) {
  bool gpu_increments = false;
  if (step.gpu_elements != 0) {
    if (Type != ELEMENT_HEXL || step.gpu_stress == 1) return;
    gpu_increments = true;
  }
  // A model without stored gradients forms them again from the same
  // coordinates, block by block with the strains (the same values as the
  // kinematics stage, which kept none; what it eroded is skipped).
  if (a.fmat == nullptr && !gpu_increments) {
    kinematics_strain_type<Type>(a, step);
    return;
  }
  if constexpr (kTypePoints[Type - 1] == 1) {
    // Only hexl takes increments from the GPU, so gpu_increments is false.
    const int chunks = (a.count + kPolarLanes - 1) / kPolarLanes;
    QUENTAR_ELEMENT_GROUPS_FOR_NOWAIT(kPolarLanes)
    for (int c = 0; c < chunks; ++c)
      strain_one_point_elements<Type>(a, c * kPolarLanes, std::min(a.count, (c + 1) * kPolarLanes));
  } else {
    QUENTAR_ELEMENT_FOR_NOWAIT
    for (int e0 = 0; e0 < a.count; ++e0) strain_element<Type>(a, e0, gpu_increments);
  }
}

static_assert(kKinematicsBlock % kPolarLanes == 0, "blocks of whole lane groups");

// Kinematics and strains in one pass, block by block: the gradients and
// volumes the kinematics writes are still in the cache when the strain
// stage reads them. Elements that turned inside out are eroded afterwards
// on one thread in element order, as the kinematics stage does.
template <int Type>
void kinematics_strain_type(const SolidArrays& a, const ElementStepInfo& step) {
  if (a.count <= 0) return;
  auto* inverted = static_cast<std::uint8_t*>(team_scratch(TeamScratch::flags, static_cast<std::size_t>(a.count)));
  // Whole lane groups per block (every block size is a multiple of the
  // kinematics block).
  const int block = dealt_chunk_elements(a.count);
  const int blocks = (a.count + block - 1) / block;
  team_dealt_chunks(blocks, [&](int b) {
    const int first = b * block;
    kinematics_strain_block<Type>(a, step, first, std::min(a.count, first + block), inverted);
  });
  QUENTAR_SINGLE
  {
    for (int e0 = 0; e0 < a.count; ++e0)
      if (inverted[e0] != 0) erode_inverted_element(a, e0 + 1);
  }
}

}  // namespace

void kinematics_and_strains_by_type(const SolidArrays& a, const ElementStepInfo& step) {
  with_solid_type(a.type, [&](auto type) { kinematics_strain_type<decltype(type)::value>(a, step); });
}

void kinematics_and_strains_of_block(const SolidArrays& a, const ElementStepInfo& step, int first, int last,
                                     std::uint8_t* inverted) {
  with_solid_type(a.type,
                  [&](auto type) { kinematics_strain_block<decltype(type)::value>(a, step, first, last, inverted); });
}

// On a processor with AVX2 the lane loops run four points per instruction
// (the same IEEE operations, so the same results). Flattened: the eigen
// routines are inline functions that other (-O2) objects also emit out of
// line, and the linker may keep any one copy; inlined here they are compiled
// with this file's options.
[[gnu::flatten, QUENTAR_TARGET_CLONES]] void polar_decomposition_points(int n, const double* f,
                                                                                         double* r, double* u,
                                                                                         double* uinv) {
  polar_decomposition_lanes(n, f, r, u, uinv);
}

[[gnu::flatten, QUENTAR_TARGET_CLONES]] void polar_strain_increment_points(int n, const double* f, double* r,
                                                                           double* u, double* deps) {
  polar_increment_lanes(n, f, r, u, deps);
}

void strain_increment_tetl(const SolidArrays& a, const ElementStepInfo& s) { strain_type<ELEMENT_TETL>(a, s); }
void strain_increment_tetq(const SolidArrays& a, const ElementStepInfo& s) { strain_type<ELEMENT_TETQ>(a, s); }
void strain_increment_tetc(const SolidArrays& a, const ElementStepInfo& s) { strain_type<ELEMENT_TETC>(a, s); }
void strain_increment_hexl(const SolidArrays& a, const ElementStepInfo& s) { strain_type<ELEMENT_HEXL>(a, s); }
void strain_increment_hexq(const SolidArrays& a, const ElementStepInfo& s) { strain_type<ELEMENT_HEXQ>(a, s); }
void strain_increment_hexc(const SolidArrays& a, const ElementStepInfo& s) { strain_type<ELEMENT_HEXC>(a, s); }
void strain_increment_pril(const SolidArrays& a, const ElementStepInfo& s) { strain_type<ELEMENT_PRIL>(a, s); }
void strain_increment_priq(const SolidArrays& a, const ElementStepInfo& s) { strain_type<ELEMENT_PRIQ>(a, s); }
void strain_increment_pric(const SolidArrays& a, const ElementStepInfo& s) { strain_type<ELEMENT_PRIC>(a, s); }

void strain_increment_by_type(const SolidArrays& a, const ElementStepInfo& s) {
  switch (a.type) {
    case ELEMENT_TETL:
      strain_increment_tetl(a, s);
      break;
    case ELEMENT_HEXL:
      strain_increment_hexl(a, s);
      break;
    case ELEMENT_TETQ:
      strain_increment_tetq(a, s);
      break;
    case ELEMENT_HEXQ:
      strain_increment_hexq(a, s);
      break;
    case ELEMENT_TETC:
      strain_increment_tetc(a, s);
      break;
    case ELEMENT_HEXC:
      strain_increment_hexc(a, s);
      break;
    case ELEMENT_PRIL:
      strain_increment_pril(a, s);
      break;
    case ELEMENT_PRIQ:
      strain_increment_priq(a, s);
      break;
    case ELEMENT_PRIC:
      strain_increment_pric(a, s);
      break;
    default:
      break;
  }
}
