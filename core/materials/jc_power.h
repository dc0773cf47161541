// The powers and the logarithm of the Johnson-Cook law (hardening eps^n,
// thermal softening, the logarithmic rate factor) without library calls.
// They run for every integration point every step, where the library's pow
// and log cost more than the rest of the point update. The logarithm
// agrees with the library's to a unit in the last place; a power x^e to
// about 2 + |e ln x| units (a few for the hardening and thermal powers).
//
// ln x = k ln 2 + ln m with x = 2^k m, m in [sqrt(1/2), sqrt(2)), and
// ln m = 2 atanh(s), s = (m - 1) / (m + 1), by its series (|s| < 0.172, so
// ten terms reach the last place); e^y = 2^k e^r with k the nearest integer
// to y / ln 2 and |r| <= ln 2 / 2, e^r by its Taylor series to r^13; x^e =
// e^(e ln x). ln 2 is split into a head whose products with small integers
// are exact and a tail, as usual, so that r and k ln 2 keep full precision.
//
// The fast forms take finite positive normal arguments (and a power whose
// logarithm lies within +-708, so that 2^k is normal); they report any
// other argument, for which the callers take the library function. All
// branches are selections and the conditions are combined with & and |
// (no short circuit), so loops over points vectorise.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/database/host_device.h"

namespace jc_power_detail {
QGPU_HD inline std::uint64_t bits_of(double x) {
  std::uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}
QGPU_HD inline double double_of(std::uint64_t b) {
  double x;
  std::memcpy(&x, &b, sizeof x);
  return x;
}
inline constexpr double kLn2Head = 6.93147180369123816490e-01;  // 0x3fe62e42fee00000
inline constexpr double kLn2Tail = 1.90821492927058770002e-10;  // ln 2 - head
inline constexpr double kInvLn2 = 1.44269504088896338700e+00;
inline constexpr double kSqrt2 = 1.41421356237309514547e+00;
inline constexpr double kSmallestNormal = 2.2250738585072014e-308;
inline constexpr double kLargest = 1.7976931348623157e308;
// 1.5 * 2^52: adding it rounds to an integer held in the low mantissa bits.
inline constexpr double kRoundShift = 6755399441055744.0;
inline constexpr double kTwo52 = 4503599627370496.0;
}  // namespace jc_power_detail

namespace jc_power_detail {
// ln x = head + tail for a finite normal x > 0 (head + tail carries about
// ten bits more than a double); `ok` false for any other x.
QGPU_HD inline void log_parts(double x, double& head, double& tail, bool& ok) {
  ok = (x >= kSmallestNormal) & (x <= kLargest);
  const std::uint64_t b = bits_of(x);
  // Exponent field as a double (the field is below 2^11, so or-ing it into
  // the mantissa of 2^52 and subtracting 2^52 is exact).
  double k = double_of(0x4330000000000000ull | (b >> 52)) - kTwo52 - 1023.0;
  double m = double_of((b & 0x000fffffffffffffull) | 0x3ff0000000000000ull);
  const bool high = m > kSqrt2;
  m = high ? 0.5 * m : m;
  k = high ? k + 1.0 : k;
  // ln(1 + f) = f - (f^2/2 - s (f^2/2 + R)), R = 2 atanh(s)/s - 2 (f exact).
  const double f = m - 1.0;
  const double half_f2 = 0.5 * f * f;
  const double s = f / (2.0 + f);
  const double z = s * s;
  // The series in z by pairs of terms (a short chain of dependent
  // operations): c1 + c2 z + ... + c10 z^9, c_j = 2 / (2j + 1).
  const double z2 = z * z, z4 = z2 * z2, z8 = z4 * z4;
  const double p12 = 2.0 / 3.0 + z * (2.0 / 5.0), p34 = 2.0 / 7.0 + z * (2.0 / 9.0);
  const double p56 = 2.0 / 11.0 + z * (2.0 / 13.0), p78 = 2.0 / 15.0 + z * (2.0 / 17.0);
  const double p910 = 2.0 / 19.0 + z * (2.0 / 21.0);
  const double series = ((p12 + z2 * p34) + z4 * (p56 + z2 * p78)) + z8 * p910;
  const double r = z * series;
  const double rest = f - (half_f2 - (s * (half_f2 + r) + k * kLn2Tail));
  // k ln2_head is exact and, where k != 0, larger than |rest| < 0.35: the
  // rounding error of the sum is exact as the tail.
  const double k_ln2 = k * kLn2Head;
  head = k_ln2 + rest;
  tail = (k_ln2 - head) + rest;
}

// a = high + low with high of 26 bits (Dekker's split; |a| < 1e300).
QGPU_HD inline void split(double a, double& high, double& low) {
  const double c = 134217729.0 * a;  // 2^27 + 1
  high = c - (c - a);
  low = a - high;
}

// e^(y + dy) for |y| <= 708 and |dy| tiny against y; `ok` false otherwise
// (and for NaN).
QGPU_HD inline double exp_parts(double y, double dy, bool& ok) {
  // Outside the range the value is meaningless (and not used), but formed
  // by the same operations: no branch.
  ok = (y >= -708.0) & (y <= 708.0) & (dy == dy);
  const double shifted = y * kInvLn2 + kRoundShift;
  const double k = shifted - kRoundShift;
  const std::uint64_t ki = bits_of(shifted) - bits_of(kRoundShift);  // k modulo 2^64
  const double r = ((y - k * kLn2Head) - k * kLn2Tail) + dy;
  // p = 1/2! + r/3! + ... + r^11/13! by pairs of terms.
  const double r2 = r * r, r4 = r2 * r2, r8 = r4 * r4;
  const double q01 = 1.0 / 2.0 + r * (1.0 / 6.0), q23 = 1.0 / 24.0 + r * (1.0 / 120.0);
  const double q45 = 1.0 / 720.0 + r * (1.0 / 5040.0), q67 = 1.0 / 40320.0 + r * (1.0 / 362880.0);
  const double q89 = 1.0 / 3628800.0 + r * (1.0 / 39916800.0);
  const double q1011 = 1.0 / 479001600.0 + r * (1.0 / 6227020800.0);
  const double p = ((q01 + r2 * q23) + r4 * (q45 + r2 * q67)) + r8 * (q89 + r2 * q1011);
  // e^r = 1 + r + r^2 p: the small part summed first.
  const double er = 1.0 + (r + r2 * p);
  return er * double_of((ki + 1023u) << 52);
}
}  // namespace jc_power_detail

// ln x for a finite normal x > 0; `ok` false for any other x (value unused).
QGPU_HD inline double jc_log_fast(double x, bool& ok) {
  double head, tail;
  jc_power_detail::log_parts(x, head, tail, ok);
  return head + tail;
}

// x^e as pow gives it (to about 2 + |e ln x| units in the last place) where
// the fast form applies: x > 0 finite and normal with |e ln x| <= 708 and
// |e| < 1e300, or x = +0 with e > 0 (the power is +0); e = 1 gives x
// itself. `ok` false otherwise. The logarithm's head and tail and their
// product with e (Dekker's exact product of the heads) carry the exponent
// beyond double precision, so the error is that of the logarithm times
// |e ln x|, not the rounding of a large e ln x.
QGPU_HD inline double jc_power_fast(double x, double e, bool& ok) {
  using namespace jc_power_detail;
  double head, tail;
  bool log_ok, exp_ok;
  log_parts(x, head, tail, log_ok);
  const double y = e * head;
  double eh, el, hh, hl;
  split(e, eh, el);
  split(head, hh, hl);
  const double dy = (((eh * hh - y) + eh * hl) + el * hh) + el * hl + e * tail;
  const double value = exp_parts(y, dy, exp_ok);
  const bool zero = (x == 0.0) & (std::copysign(1.0, x) > 0.0) & (e > 0.0);
  const bool moderate = (e > -1.0e300) & (e < 1.0e300);
  ok = (e == 1.0) | zero | (log_ok & exp_ok & moderate);
  return e == 1.0 ? x : (zero ? 0.0 : value);
}

// x^e: the fast form, else pow.
QGPU_HD inline double power_of(double x, double e) {
  bool ok;
  const double value = jc_power_fast(x, e, ok);
  return ok ? value : std::pow(x, e);
}

// ln x: the fast form, else log.
QGPU_HD inline double jc_log(double x) {
  bool ok;
  const double value = jc_log_fast(x, ok);
  return ok ? value : std::log(x);
}
