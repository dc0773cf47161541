// The polar decomposition F = R U of several integration points at once.
//
// polar_decomposition (eigen_polar.h) runs one point as a chain of
// dependent divisions and square roots, so a core mostly waits on
// latencies. Here the points are held side by side (one array entry per
// point) and run through the same closed form
// (eigen_detail::polar_closed_form, which has no branches) with every
// operation applied to all of them: the compiler vectorises it, the points'
// chains interleave, and every value is formed by the same operations in the
// same order as in polar_decomposition, so the results are the same to the
// last bit.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "core/mesh/eigen_polar.h"
#include "core/mesh/tensor_math.h"

inline constexpr int kPolarLanes = 8;

namespace polar_lanes_detail {
// The values of kPolarLanes points side by side, as the value type of the
// eigen_detail templates: two vectors of four lanes (the compiler's vector
// extension, whole registers with AVX2), every operation applied to both,
// so the two halves' chains of dependent divisions and square roots run
// interleaved. A double converts to every lane (the constants of the
// formulas). Comparisons give masks of the same width, all bits set where
// they hold.
typedef double Half __attribute__((vector_size(4 * sizeof(double))));
typedef long long HalfMask __attribute__((vector_size(4 * sizeof(long long))));
static_assert(kPolarLanes == 8, "two halves of four lanes");

struct Lanes {
  Half lo, hi;
  Lanes() = default;
  Lanes(double x) : lo{x, x, x, x}, hi{x, x, x, x} {}  // NOLINT(google-explicit-constructor): constants
  Lanes(const Half& a, const Half& b) : lo(a), hi(b) {}
  // A lane of a vector-extension value is no object that a reference can
  // bind to: lanes are read by value and written through set.
  double operator[](int l) const { return l < 4 ? lo[l] : hi[l - 4]; }
  void set(int l, double x) {
    if (l < 4) {
      lo[l] = x;
    } else {
      hi[l - 4] = x;
    }
  }
};
struct LaneMask {
  HalfMask lo, hi;
};

inline Lanes operator+(const Lanes& a, const Lanes& b) { return {a.lo + b.lo, a.hi + b.hi}; }
inline Lanes operator-(const Lanes& a, const Lanes& b) { return {a.lo - b.lo, a.hi - b.hi}; }
inline Lanes operator*(const Lanes& a, const Lanes& b) { return {a.lo * b.lo, a.hi * b.hi}; }
inline Lanes operator/(const Lanes& a, const Lanes& b) { return {a.lo / b.lo, a.hi / b.hi}; }
inline Lanes operator-(const Lanes& a) { return {-a.lo, -a.hi}; }
inline LaneMask operator<(const Lanes& a, const Lanes& b) { return {a.lo < b.lo, a.hi < b.hi}; }
inline LaneMask operator>(const Lanes& a, const Lanes& b) { return {a.lo > b.lo, a.hi > b.hi}; }
inline LaneMask operator<=(const Lanes& a, const Lanes& b) { return {a.lo <= b.lo, a.hi <= b.hi}; }
inline LaneMask operator==(const Lanes& a, const Lanes& b) { return {a.lo == b.lo, a.hi == b.hi}; }
inline Lanes select(const LaneMask& m, const Lanes& a, const Lanes& b) {
  return {m.lo ? a.lo : b.lo, m.hi ? a.hi : b.hi};
}
inline Lanes sqrt_of(const Lanes& a) {
  Lanes r;
  for (int l = 0; l < 4; ++l) {
    r.lo[l] = std::sqrt(a.lo[l]);
    r.hi[l] = std::sqrt(a.hi[l]);
  }
  return r;
}
}  // namespace polar_lanes_detail

namespace polar_lanes_detail {
// n values per point of n consecutive points (count values each) into
// lanes, the unused lanes filled with fill[i]; with all lanes in use a copy
// of fixed length, which the compiler turns into whole-register loads and
// shuffles.
template <int Count>
inline void load_lanes(int n, const double* in, Lanes (&v)[Count], const double (&fill)[Count]) {
  if (n == kPolarLanes) {
    // Each lane vector built from its values at once (no stores of single
    // lanes that a whole-vector load would then wait for).
    for (int i = 0; i < Count; ++i) {
      const double* x = in + i;
      v[i] = Lanes(Half{x[0], x[Count], x[2 * Count], x[3 * Count]},
                   Half{x[4 * Count], x[5 * Count], x[6 * Count], x[7 * Count]});
    }
  } else {
    for (int l = 0; l < kPolarLanes; ++l)
      for (int i = 0; i < Count; ++i) v[i].set(l, l < n ? in[Count * l + i] : fill[i]);
  }
}

// Count values of kPolarLanes points stored value by value (entry (i, l)
// at kPolarLanes i + l): whole-vector loads.
template <int Count>
inline void load_value_lanes(const double* in, Lanes (&v)[Count]) {
  for (int i = 0; i < Count; ++i) {
    Half lo, hi;
    std::memcpy(&lo, in + kPolarLanes * i, sizeof lo);
    std::memcpy(&hi, in + kPolarLanes * i + 4, sizeof hi);
    v[i] = Lanes(lo, hi);
  }
}

// The first n lanes back to n consecutive points (count values each).
template <int Count>
inline void store_lanes(int n, const Lanes (&v)[Count], double* out) {
  if (n == kPolarLanes) {
    for (int i = 0; i < Count; ++i) {
      const Half lo = v[i].lo, hi = v[i].hi;
      double* x = out + i;
      x[0] = lo[0];
      x[Count] = lo[1];
      x[2 * Count] = lo[2];
      x[3 * Count] = lo[3];
      x[4 * Count] = hi[0];
      x[5 * Count] = hi[1];
      x[6 * Count] = hi[2];
      x[7 * Count] = hi[3];
    }
  } else {
    for (int l = 0; l < n; ++l)
      for (int i = 0; i < Count; ++i) out[Count * l + i] = v[i][l];
  }
}
}  // namespace polar_lanes_detail

namespace polar_lanes_detail {
// Unused lanes hold the identity; their results are not stored.
inline constexpr double kIdentity9[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
inline constexpr double kIdentity6[6] = {1, 1, 1, 0, 0, 0};

}  // namespace polar_lanes_detail

// n (1 .. kPolarLanes) consecutive points: f holds n deformation gradients
// (9 values each, by columns), r receives n rotations (9 each), u and uinv
// n stretches and their inverses (6 each). The outputs may not overlap f.
inline void polar_decomposition_lanes(int n, const double* f_in, double* r_out, double* u_out, double* uinv_out) {
  using namespace polar_lanes_detail;
  Lanes f[9], r[9], u[6], uinv[6];
  load_lanes(n, f_in, f, kIdentity9);
  eigen_detail::polar_closed_form<false>(f, r, u, uinv);
  store_lanes(n, r, r_out);
  store_lanes(n, u, u_out);
  store_lanes(n, uinv, uinv_out);
}

// The same with u_in holding the points' previous stretches: de receives
// in lanes each point's strain increment from them to the new ones, as
// solid_point::polar_strain_increment forms it for one point (the inverse
// of the old stretch from symmetric_inverse), r and u the new R and U in
// lanes, u_old, uinv_old and det_old the old U, its inverse and
// determinant. Nothing is stored: the caller stores the new states after
// it has read what else it needs of the old ones, which are then read only
// after the decomposition (fewer values held across it). With f_by_value
// (n = kPolarLanes) f holds the gradients value by value (entry (i, l) at
// kPolarLanes i + l).
inline void polar_increment_values(int n, const double* f_in, bool f_by_value, const double* u_in,
                                   polar_lanes_detail::Lanes (&u_old)[6], polar_lanes_detail::Lanes (&uinv_old)[6],
                                   polar_lanes_detail::Lanes& det_old, polar_lanes_detail::Lanes (&r)[9],
                                   polar_lanes_detail::Lanes (&u)[6], polar_lanes_detail::Lanes (&de)[6]) {
  using namespace polar_lanes_detail;
  Lanes f[9], uinv[6];
  if (f_by_value && n == kPolarLanes) {
    load_value_lanes(f_in, f);
  } else {
    load_lanes(n, f_in, f, kIdentity9);
  }
  eigen_detail::polar_closed_form<false>(f, r, u, uinv);
  load_lanes(n, u_in, u_old, kIdentity6);
  det_old = symmetric_inverse(u_old, uinv_old);
  midpoint_strain_increment(u, u_old, uinv, uinv_old, de);
}

// polar_increment_values with the increments stored to deps and the new R
// and U to r_io and u_io. With a booking, book receives in lanes the old R
// (read from r_io before it is replaced), the old U, its inverse and
// determinant, and the new R and U.
template <class Book = std::nullptr_t>
inline void polar_increment_lanes(int n, const double* f_in, double* r_io, double* u_io, double* deps_out,
                                  Book book = nullptr, bool f_by_value = false) {
  using namespace polar_lanes_detail;
  Lanes u_old[6], uinv_old[6], det_old, r[9], u[6], de[6];
  polar_increment_values(n, f_in, f_by_value, u_io, u_old, uinv_old, det_old, r, u, de);
  if constexpr (!std::is_null_pointer_v<Book>) {
    Lanes r_old[9];
    load_lanes(n, r_io, r_old, kIdentity9);
    book(r_old, u_old, uinv_old, det_old, r, u);
  }
  store_lanes(n, de, deps_out);
  store_lanes(n, r, r_io);
  store_lanes(n, u, u_io);
}
