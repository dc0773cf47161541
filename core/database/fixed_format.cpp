#include "core/database/fixed_format.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>

#include <fmt/format.h>

namespace {

using DigitBuffer = fmt::basic_memory_buffer<char, 64>;

void put_stars(std::string& out, int w) { out.append(static_cast<std::size_t>(std::max(w, 1)), '*'); }

// Appends the text right-aligned in w columns (w = 0: as it is); false when it
// does not fit.
bool put_right(std::string& out, std::string_view text, int w) {
  if (w <= 0) {
    out.append(text);
    return true;
  }
  if (text.size() > static_cast<std::size_t>(w)) return false;
  out.append(static_cast<std::size_t>(w) - text.size(), ' ');
  out.append(text);
  return true;
}

// NaN and infinities: the longest form that fits, else asterisks.
void put_infnan(std::string& out, double x, int w) {
  if (std::isnan(x)) {
    if (!put_right(out, "NaN", w)) put_stars(out, w);
    return;
  }
  const bool neg = x < 0;
  const std::string_view lng = neg ? "-Infinity" : "Infinity";
  const std::string_view shrt = neg ? "-Inf" : "Inf";
  if (put_right(out, lng, w)) return;
  if (put_right(out, shrt, w)) return;
  put_stars(out, w);
}

// True when ax * 10**q lies exactly halfway between two integers, that is
// when 2 * ax * 10**q is an odd integer. ax > 0 and finite.
bool is_exact_tie(double ax, int q) {
  int ex = 0;
  const double frac = std::frexp(ax, &ex);  // ax = frac * 2**ex, frac in [0.5, 1)
  std::uint64_t m = static_cast<std::uint64_t>(std::ldexp(frac, 53));
  int b = ex - 53;
  const int tz = std::countr_zero(m);
  m >>= tz;
  b += tz;
  // 2 * ax * 10**q = m * 5**q * 2**(b + q + 1): with m odd this is an odd
  // integer only when the power of two vanishes and, for q < 0, 5**-q divides m.
  if (b + q + 1 != 0) return false;
  if (q >= 0) return true;
  if (-q > 27) return false;  // 5**28 exceeds any 53-bit mantissa
  std::uint64_t p5 = 1;
  for (int i = 0; i < -q; ++i) p5 *= 5;
  return m % p5 == 0;
}

// Adds one unit in the last digit of a digit string (dots are skipped);
// returns true when a carry ran out of the first digit (the caller prefixes 1).
bool increment_digits(char* first, char* last) {
  for (char* p = last; p != first;) {
    --p;
    if (*p == '.') continue;
    if (*p != '9') {
      ++*p;
      return false;
    }
    *p = '0';
  }
  return true;
}

// ax > 0 finite, s >= 1: the s significant digits of ax rounded to nearest
// (exact ties away from zero) and the exponent e10 with ax ~ 0.DDD * 10**e10.
void round_significant(double ax, int s, DigitBuffer& digits, int& e10) {
  DigitBuffer buf;
  fmt::format_to(std::back_inserter(buf), "{:.{}e}", ax, s - 1);
  // buf: "D[.DDD]e[+-]XX"
  const char* p = buf.data();
  const char* end = p + buf.size();
  const char* epos = static_cast<const char*>(std::memchr(p, 'e', buf.size()));
  int p10 = 0;
  const char* exp_first = epos + 1;
  if (*exp_first == '+') ++exp_first;
  std::from_chars(exp_first, end, p10);
  // A carry in the rounding shows up as a larger exponent; an exact tie can
  // then only have rounded up already, which is the wanted direction.
  if (is_exact_tie(ax, s - 1 - p10)) {
    // The digits with one more place are exact: D...D5. Round them up.
    buf.clear();
    fmt::format_to(std::back_inserter(buf), "{:.{}e}", ax, s);
    p = buf.data();
    epos = static_cast<const char*>(std::memchr(p, 'e', buf.size()));
    digits.clear();
    for (const char* c = p; c != epos; ++c)
      if (*c != '.') digits.push_back(*c);
    digits.resize(static_cast<std::size_t>(s));  // drop the final 5
    if (increment_digits(digits.data(), digits.data() + digits.size())) {
      digits[0] = '1';  // 99..9 became 00..0
      ++p10;
    }
    e10 = p10 + 1;
    return;
  }
  digits.clear();
  for (const char* c = p; c != epos; ++c)
    if (*c != '.') digits.push_back(*c);
  e10 = p10 + 1;
}

// ax >= 0 finite, d >= 0: ax in fixed form with d decimals ("I.F", the point
// always present), rounded to nearest with exact ties away from zero.
void round_fixed(double ax, int d, DigitBuffer& text) {
  text.clear();
  if (ax != 0 && is_exact_tie(ax, d)) {
    fmt::format_to(std::back_inserter(text), "{:.{}f}", ax, d + 1);
    text.resize(text.size() - 1);  // drop the exact final 5
    if (d == 0) text.resize(text.size() - 1);  // and the point before it
    if (increment_digits(text.data(), text.data() + text.size())) {
      text.push_back('0');
      std::memmove(text.data() + 1, text.data(), text.size() - 1);
      text[0] = '1';
    }
  } else {
    fmt::format_to(std::back_inserter(text), "{:.{}f}", ax, d);
  }
  if (d == 0) text.push_back('.');
}

void put_exponent_field(DigitBuffer& buf, int expo, int e, bool& fits) {
  const int mag = expo < 0 ? -expo : expo;
  const char sign = expo < 0 ? '-' : '+';
  if (e <= 0) {
    if (mag <= 99) {
      fmt::format_to(std::back_inserter(buf), "E{}{:02d}", sign, mag);
    } else if (mag <= 999) {
      fmt::format_to(std::back_inserter(buf), "{}{:03d}", sign, mag);
    } else {
      fits = false;
    }
    return;
  }
  std::int64_t limit = 1;
  for (int i = 0; i < e && limit <= 1000000000; ++i) limit *= 10;
  if (mag >= limit) {
    fits = false;
    return;
  }
  fmt::format_to(std::back_inserter(buf), "E{}{:0{}d}", sign, mag, e);
}

// Fixed-form part of G editing: F(w-n).dd followed by n blanks.
void put_g_fixed(std::string& out, double x, int w, int n, int dd) {
  if (w <= 0) {
    put_f(out, x, 0, dd);
    return;
  }
  if (w - n <= 0) {
    put_stars(out, w);
    return;
  }
  const std::size_t before = out.size();
  put_f(out, x, w - n, dd);
  if (out[before] == '*') {
    out.resize(before);
    put_stars(out, w);
    return;
  }
  out.append(static_cast<std::size_t>(n), ' ');
}

// G editing with s significant digits in both forms (the list-directed rule):
// fixed form when 0.1 <= |x| < 10**s after rounding, else 1PE with s digits.
void put_g_list(std::string& out, double x, int w, int s, int e) {
  if (!std::isfinite(x)) {
    put_infnan(out, x, w);
    return;
  }
  const int n = e + 2;
  if (x == 0) {
    put_g_fixed(out, x, w, n, s - 1);
    return;
  }
  DigitBuffer digits;
  int e10 = 0;
  round_significant(std::fabs(x), s, digits, e10);
  if (e10 >= 0 && e10 <= s) {
    put_g_fixed(out, x, w, n, s - e10);
  } else {
    put_e(out, x, w, s - 1, e, 1);
  }
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Parses [sign] mantissa [exponent]; when the mantissa has no point, its last
// implied_decimals digits are decimals.
bool parse_real(std::string_view tok, int implied_decimals, double& value) {
  const std::size_t n = tok.size();
  std::size_t i = 0;
  bool neg = false;
  if (i < n && (tok[i] == '+' || tok[i] == '-')) {
    neg = tok[i] == '-';
    ++i;
  }
  const std::size_t mant_first = i;
  int digit_count = 0;
  bool point = false;
  int lead_int_digits = 0;     // significant digits before the point
  int zeros_after_point = 0;   // zeros after the point before the first non-zero digit
  bool seen_nonzero = false;
  for (; i < n; ++i) {
    const char c = tok[i];
    if (is_digit(c)) {
      ++digit_count;
      if (c != '0') seen_nonzero = true;
      if (!point && seen_nonzero) ++lead_int_digits;
      if (point && !seen_nonzero) ++zeros_after_point;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (digit_count == 0) return false;
  const std::size_t mant_last = i;
  long long expo = 0;
  if (i < n) {
    const char c = tok[i];
    const bool letter = c == 'e' || c == 'E' || c == 'd' || c == 'D';
    if (!letter && c != '+' && c != '-') return false;
    if (letter) ++i;
    bool eneg = false;
    if (i < n && (tok[i] == '+' || tok[i] == '-')) {
      eneg = tok[i] == '-';
      ++i;
    }
    if (i >= n) return false;
    for (; i < n; ++i) {
      if (!is_digit(tok[i])) return false;
      if (expo < 100000) expo = expo * 10 + (tok[i] - '0');
    }
    if (eneg) expo = -expo;
  }
  if (!point) expo -= implied_decimals;
  if (!seen_nonzero) {
    value = neg ? -0.0 : 0.0;
    return true;
  }
  char buf[512];
  std::size_t len = 0;
  const std::size_t mant_len = mant_last - mant_first;
  if (mant_len + 24 > sizeof buf) {
    // Very long mantissas: keep the significant part only.
    return false;
  }
  std::memcpy(buf, tok.data() + mant_first, mant_len);
  len = mant_len;
  // A mantissa without exponent is read as it stands (the same value as with
  // "e0" appended).
  if (expo != 0) {
    const auto res = fmt::format_to_n(buf + len, sizeof buf - len, "e{}", expo);
    len += res.size;
  }
  double parsed = 0;
  const auto r = std::from_chars(buf, buf + len, parsed);
  if (r.ec == std::errc::result_out_of_range) {
    // Decimal magnitude of the value: above 0 means overflow, else underflow.
    const long long mag = lead_int_digits > 0 ? lead_int_digits + expo : expo - zeros_after_point;
    if (mag > 0) return false;
    parsed = 0.0;
  } else if (r.ec != std::errc() || r.ptr != buf + len) {
    return false;
  }
  value = neg ? -parsed : parsed;
  return true;
}

// Columns first .. first + width - 1 (1-based) of the line, blanks removed.
std::string_view field_text(std::string_view line, int first, int width, char* buf, std::size_t cap,
                            bool& too_long) {
  too_long = false;
  std::size_t len = 0;
  for (int col = std::max(first, 1); col < first + width; ++col) {
    const std::size_t idx = static_cast<std::size_t>(col - 1);
    if (idx >= line.size()) break;
    const char c = line[idx];
    if (c == ' ' || c == '\t') continue;
    if (len == cap) {
      too_long = true;
      break;
    }
    buf[len++] = c;
  }
  return std::string_view(buf, len);
}

}  // namespace

// ------------------------------------------------------------------ output

void put_i(std::string& out, std::int64_t value, int w, int m) {
  char digits[32];
  const std::uint64_t mag = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  const auto r = std::to_chars(digits, digits + sizeof digits, mag);
  std::size_t nd = static_cast<std::size_t>(r.ptr - digits);
  char text[64];
  std::size_t len = 0;
  if (value < 0) text[len++] = '-';
  if (m >= 0) {
    if (value == 0 && m == 0) nd = 0;  // Iw.0 of zero: no digit at all
    const std::size_t min_digits = std::min<std::size_t>(static_cast<std::size_t>(m), 40);
    for (std::size_t i = nd; i < min_digits; ++i) text[len++] = '0';
  }
  std::memcpy(text + len, digits, nd);
  len += nd;
  if (len == 0 && w <= 0) return;
  if (!put_right(out, std::string_view(text, len), w)) put_stars(out, w);
}

// Writes sign and body right-aligned in w columns (w 0: as wide as needed).
// An optional leading zero ("0.") is dropped when that makes the value fit;
// otherwise a value too wide for the field is shown as asterisks.
void put_signed_field(std::string& out, std::string_view text, bool neg, bool optional_zero,
                      int w) {
  const std::size_t full = text.size() + (neg ? 1 : 0);
  std::size_t cut = 0;
  if (w > 0 && full > static_cast<std::size_t>(w)) {
    if (optional_zero && full - 1 <= static_cast<std::size_t>(w)) {
      cut = 1;
    } else {
      put_stars(out, w);
      return;
    }
  }
  const std::size_t len = full - cut;
  if (w > 0) out.append(static_cast<std::size_t>(w) - len, ' ');
  if (neg) out.push_back('-');
  out.append(text.substr(cut));
}

void put_f(std::string& out, double x, int w, int d) {
  if (d < 0) {
    put_stars(out, w);
    return;
  }
  if (!std::isfinite(x)) {
    put_infnan(out, x, w);
    return;
  }
  const bool neg = x < 0;
  const double ax = std::fabs(x);
  // Far too many integer digits: no need to write them out.
  if (w > 0 && ax >= 1 && std::log10(ax) > w + 1) {
    put_stars(out, w);
    return;
  }
  DigitBuffer body;
  round_fixed(ax, d, body);
  std::string_view text(body.data(), body.size());
  const bool optional_zero = d > 0 && text.size() >= 2 && text[0] == '0' && text[1] == '.';
  put_signed_field(out, text, neg, optional_zero, w);
}

void put_e(std::string& out, double x, int w, int d, int e, int k) {
  if (d < 0 || (k <= 0 && d + k <= 0) || (k > 0 && k >= d + 2)) {
    put_stars(out, w);
    return;
  }
  if (!std::isfinite(x)) {
    put_infnan(out, x, w);
    return;
  }
  const bool neg = x < 0;
  const double ax = std::fabs(x);
  const int s = k <= 0 ? d + k : d + 1;
  DigitBuffer digits;
  int shown = 0;
  if (ax == 0) {
    digits.resize(static_cast<std::size_t>(s));
    std::fill(digits.begin(), digits.end(), '0');
  } else {
    int e10 = 0;
    round_significant(ax, s, digits, e10);
    shown = e10 - k;
  }
  DigitBuffer body;  // mantissa and exponent, without the sign
  bool optional_zero = false;
  if (k <= 0) {
    body.push_back('0');
    optional_zero = true;
    body.push_back('.');
    for (int i = 0; i < -k; ++i) body.push_back('0');
    body.append(digits.data(), digits.data() + digits.size());
  } else {
    body.append(digits.data(), digits.data() + k);
    body.push_back('.');
    body.append(digits.data() + k, digits.data() + digits.size());
  }
  bool fits = true;
  put_exponent_field(body, shown, e, fits);
  if (!fits) {
    put_stars(out, w);
    return;
  }
  put_signed_field(out, std::string_view(body.data(), body.size()), neg, optional_zero, w);
}

void put_es(std::string& out, double x, int w, int d, int e) { put_e(out, x, w, d, e, 1); }

void put_g(std::string& out, double x, int w, int d, int e, int k) {
  if (!std::isfinite(x)) {
    put_infnan(out, x, w);
    return;
  }
  if (d <= 0) {
    put_e(out, x, w, d, e, k);
    return;
  }
  const int n = e > 0 ? e + 2 : 4;
  if (x == 0) {
    put_g_fixed(out, x, w, n, d - 1);
    return;
  }
  DigitBuffer digits;
  int e10 = 0;
  round_significant(std::fabs(x), d, digits, e10);
  if (e10 >= 0 && e10 <= d) {
    put_g_fixed(out, x, w, n, d - e10);
  } else {
    put_e(out, x, w, d, e, k);
  }
}

void put_a(std::string& out, std::string_view text, int w) {
  if (w < 0) {
    out.append(text);
    return;
  }
  const std::size_t uw = static_cast<std::size_t>(w);
  if (text.size() >= uw) {
    out.append(text.substr(0, uw));
  } else {
    out.append(uw - text.size(), ' ');
    out.append(text);
  }
}

void put_x(std::string& out, int n) {
  if (n > 0) out.append(static_cast<std::size_t>(n), ' ');
}

void put_left(std::string& out, std::string_view text, int w) {
  if (w <= 0) return;
  const std::size_t uw = static_cast<std::size_t>(w);
  if (text.size() >= uw) {
    out.append(text.substr(0, uw));
  } else {
    out.append(text);
    out.append(uw - text.size(), ' ');
  }
}

void put_list_real(std::string& out, double x) { put_g_list(out, x, 25, 17, 3); }

void put_list_real(std::string& out, float x) { put_g_list(out, static_cast<double>(x), 16, 9, 2); }

// ---------------------------------------------------------------- ListLine

void ListLine::start_item(bool is_text) {
  if (!has_items_) {
    line_.push_back(' ');
    has_items_ = true;
  } else if (!(is_text && last_was_text_)) {
    line_.push_back(' ');
  }
  last_was_text_ = is_text;
}

ListLine& ListLine::add(std::string_view text) {
  start_item(true);
  line_.append(text);
  return *this;
}

ListLine& ListLine::add(std::int32_t value) {
  start_item(false);
  put_i(line_, value, 11);
  return *this;
}

ListLine& ListLine::add(std::int64_t value) {
  start_item(false);
  put_i(line_, value, 20);
  return *this;
}

ListLine& ListLine::add(double value) {
  start_item(false);
  put_list_real(line_, value);
  return *this;
}

ListLine& ListLine::add(float value) {
  start_item(false);
  put_list_real(line_, value);
  return *this;
}

void ListLine::clear() {
  line_.clear();
  has_items_ = false;
  last_was_text_ = false;
}

// ------------------------------------------------------------ text helpers

std::string_view trim_right(std::string_view text) {
  const auto last = text.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

std::string_view trim_left(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

std::string_view trim_blanks(std::string_view text) { return trim_right(trim_left(text)); }

std::string adjust_left(std::string_view text) {
  std::string result(trim_left(text));
  result.append(text.size() - result.size(), ' ');
  return result;
}

// ----------------------------------------------------------------- reading

ReadStatus ListReader::next_token(std::string_view& token) {
  const std::size_t n = text_.size();
  while (pos_ < n && is_space(text_[pos_])) ++pos_;
  if (pos_ >= n) return ReadStatus::end;
  if (text_[pos_] == ',') {
    ++pos_;
    return ReadStatus::null_value;
  }
  const std::size_t first = pos_;
  while (pos_ < n && !is_space(text_[pos_]) && text_[pos_] != ',') ++pos_;
  token = text_.substr(first, pos_ - first);
  // The separator after a value: blanks and at most one comma.
  while (pos_ < n && is_space(text_[pos_])) ++pos_;
  if (pos_ < n && text_[pos_] == ',') ++pos_;
  return ReadStatus::ok;
}

ReadStatus ListReader::next_int(std::int64_t& value) {
  std::string_view token;
  const ReadStatus st = next_token(token);
  if (st != ReadStatus::ok) return st;
  std::int64_t v = 0;
  if (!parse_integer_token(token, v)) return ReadStatus::failure;
  value = v;
  return ReadStatus::ok;
}

ReadStatus ListReader::next_int(std::int32_t& value) {
  std::int64_t v = 0;
  const ReadStatus st = next_int(v);
  if (st != ReadStatus::ok) return st;
  if (v < INT32_MIN || v > INT32_MAX) return ReadStatus::failure;
  value = static_cast<std::int32_t>(v);
  return ReadStatus::ok;
}

ReadStatus ListReader::next_real(double& value) {
  std::string_view token;
  const ReadStatus st = next_token(token);
  if (st != ReadStatus::ok) return st;
  double v = 0;
  if (!parse_real(token, 0, v)) return ReadStatus::failure;
  value = v;
  return ReadStatus::ok;
}

ReadStatus ListReader::next_real(float& value) {
  double v = 0;
  const ReadStatus st = next_real(v);
  if (st != ReadStatus::ok) return st;
  if (std::fabs(v) > static_cast<double>(std::numeric_limits<float>::max())) return ReadStatus::failure;
  value = static_cast<float>(v);
  return ReadStatus::ok;
}

bool read_list_int(std::string_view text, std::int32_t& value) {
  ListReader reader(text);
  return reader.next_int(value) == ReadStatus::ok;
}

bool read_list_real(std::string_view text, double& value) {
  ListReader reader(text);
  return reader.next_real(value) == ReadStatus::ok;
}

bool parse_integer_token(std::string_view token, std::int64_t& value) {
  std::size_t i = 0;
  bool neg = false;
  if (!token.empty() && (token[0] == '+' || token[0] == '-')) {
    neg = token[0] == '-';
    i = 1;
  }
  if (i >= token.size()) return false;
  std::uint64_t mag = 0;
  for (; i < token.size(); ++i) {
    const char c = token[i];
    if (!is_digit(c)) return false;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // mag * 10 + digit must fit (checked without a division per digit).
    std::uint64_t tens = 0;
    if (__builtin_mul_overflow(mag, std::uint64_t{10}, &tens) || __builtin_add_overflow(tens, digit, &mag)) return false;
  }
  const std::uint64_t limit = neg ? static_cast<std::uint64_t>(INT64_MAX) + 1 : static_cast<std::uint64_t>(INT64_MAX);
  if (mag > limit) return false;
  value = neg ? static_cast<std::int64_t>(0 - mag) : static_cast<std::int64_t>(mag);
  return true;
}

bool parse_real_token(std::string_view token, double& value) { return parse_real(token, 0, value); }

bool read_field_int(std::string_view line, int first, int width, std::int32_t& value) {
  char buf[256];
  bool too_long = false;
  const std::string_view text = field_text(line, first, width, buf, sizeof buf, too_long);
  if (too_long) return false;
  if (text.empty()) {
    value = 0;
    return true;
  }
  std::int64_t v = 0;
  if (!parse_integer_token(text, v) || v < INT32_MIN || v > INT32_MAX) return false;
  value = static_cast<std::int32_t>(v);
  return true;
}

bool read_field_real(std::string_view line, int first, int width, int d, double& value) {
  char buf[256];
  bool too_long = false;
  const std::string_view text = field_text(line, first, width, buf, sizeof buf, too_long);
  if (too_long) return false;
  if (text.empty()) {
    value = 0.0;
    return true;
  }
  return parse_real(text, std::max(d, 0), value);
}
