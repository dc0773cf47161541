// Fixed-width text in the classic formatted-I/O style.
//
// Every report table, history file and console line of the solver is built
// with these helpers, so that numbers look the same everywhere:
//   Iw[.m]      put_i     integer right-aligned in w columns
//   Fw.d        put_f     fixed point with d decimals
//   [kP]Ew.d[Ee] put_e    exponent form, 0.dddd mantissa when k = 0
//   ESw.d       put_es    one digit before the point (same as 1PEw.d)
//   Gw.d[Ee]    put_g     fixed or exponent form by magnitude
//   Aw          put_a     text cut to w, or right-aligned in w
//   nX          put_x     n blanks
// A value that does not fit its field is written as w asterisks. Every output
// helper appends to a std::string; nothing here allocates beyond the growth of
// that string.
//
// Common rules:
// - Rounding is to nearest, an exact tie rounding away from zero (0.125 in
//   F5.2 gives " 0.13", 2.5 in F3.0 gives " 3.").
// - A negative value carries "-" even when it rounds to zero (-0.001 in F5.2
//   gives "-0.00"); a negative zero (-0.0) is written without a sign.
// - The zero before the decimal point of a value below 1 (F, and E with k <= 0)
//   is dropped when the field is otherwise too narrow (-0.5 in F4.2 gives
//   "-.50"), as the classic runtime does.
// - Exponents: "E" with sign and two digits; an exponent of three digits is
//   written as sign and three digits without the "E" ("0.1234-100"). With an
//   explicit exponent width e the form is "E", sign and e digits.
// - Not-a-number is "NaN"; infinities are "Infinity" ("-Infinity") when the
//   field is wide enough, else "Inf" ("-Inf"), else asterisks.
// - A width of 0 (I, F, E, G) means the narrowest field that holds the value.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// ---------------------------------------------------------------- output ---

// x rounded to single precision, for the columns that are edited as
// single-precision values; a value beyond the single-precision range (which
// the rounding would make infinite) is returned as it is.
inline double single_precision(double x) {
  constexpr double kLargest = 3.4028234663852886e38;  // the largest float
  return x >= -kLargest && x <= kLargest ? static_cast<double>(static_cast<float>(x)) : x;
}

// Iw (m < 0) or Iw.m: at least m digits, zero-filled; Iw.0 of 0 is all blanks.
void put_i(std::string& out, std::int64_t value, int w, int m = -1);

// Fw.d.
void put_f(std::string& out, double x, int w, int d);

// kPEw.d (e = 0) or kPEw.dEe. k = 0 gives the 0.dddd mantissa with d digits;
// -d < k <= 0 gives -k zeros after the point and d + k significant digits;
// 0 < k < d + 2 gives k digits before the point and d - k + 1 after. Any other
// k (or d < 0) writes asterisks.
void put_e(std::string& out, double x, int w, int d, int e = 0, int k = 0);

// ESw.d (or ESw.dEe): one non-zero digit before the point, d after.
void put_es(std::string& out, double x, int w, int d, int e = 0);

// Gw.d (or Gw.dEe) with scale factor k: fixed form F(w-n).(d-s) followed by n
// blanks (n = 4, or e + 2) when 0.1 <= |x| < 10**d after rounding to d
// significant digits (s digits before the point), or x is zero
// (F(w-n).(d-1)); otherwise kPEw.d[Ee].
void put_g(std::string& out, double x, int w, int d, int e = 0, int k = 0);

// Aw (w >= 0): the first w characters of a longer text, a shorter one
// right-aligned behind blanks. A negative w appends the text as it is.
void put_a(std::string& out, std::string_view text, int w = -1);

// nX: n blanks (nothing for n <= 0).
void put_x(std::string& out, int n);

// Left-aligned field of exactly w columns: the text cut to w characters or
// followed by blanks (nothing for w <= 0).
void put_left(std::string& out, std::string_view text, int w);

// ------------------------------------------------------ list-directed output

// One list-directed (free-format) line: it begins with one blank; an item
// follows the previous one after one blank separator, except that two texts in
// a row are joined directly. Integers are right-aligned in 11 columns (64-bit:
// 20), doubles are written with 17 significant digits as 1PG25.17E3 and floats
// with 9 as 1PG16.9E2, in both forms with the same number of significant
// digits ("   1.0000000000000000     ", "   1.0000000000000000E-002").
// A line with no item is empty.
class ListLine {
 public:
  ListLine& add(std::string_view text);
  ListLine& add(const char* text) { return add(std::string_view(text)); }
  ListLine& add(const std::string& text) { return add(std::string_view(text)); }
  ListLine& add(std::int32_t value);
  ListLine& add(std::int64_t value);
  ListLine& add(double value);
  ListLine& add(float value);

  const std::string& str() const { return line_; }
  void clear();

 private:
  void start_item(bool is_text);
  std::string line_;
  bool has_items_ = false;
  bool last_was_text_ = false;
};

// The list-directed line of the given items: list_directed("Time, dt:", t, dt).
template <typename... Items>
std::string list_directed(const Items&... items) {
  ListLine line;
  (line.add(items), ...);
  return line.str();
}

// Appends x as one list-directed real item (without the separator or the
// leading blank of a line): 17 significant digits, 25 columns.
void put_list_real(std::string& out, double x);
// The same for a single-precision value: 9 significant digits, 16 columns.
void put_list_real(std::string& out, float x);

// ------------------------------------------------------------- text helpers

// The text without leading and trailing blanks.
std::string_view trim_blanks(std::string_view text);
// True when the text holds nothing but blanks (or nothing): the test
// trim_blanks(text).empty() without the scan from the end.
inline bool blank_text(std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; }
// The text without trailing blanks.
std::string_view trim_right(std::string_view text);
// The text without leading blanks.
std::string_view trim_left(std::string_view text);
// The text with its leading blanks moved to its end (same length).
std::string adjust_left(std::string_view text);

// ----------------------------------------------------------------- reading

enum class ReadStatus {
  ok,          // a value was read
  null_value,  // an empty value between separators: the variable is unchanged
  end,         // no value left in the text
  failure,     // the value is not a number of the asked kind
};

// Reads values in list-directed (free) form from a text: blanks (and tabs,
// carriage returns, line feeds) around a value are ignored; a comma or a blank
// ends a value; a comma right after another comma (or at the start) gives a
// null value. An integer is an optional sign and digits; a real is an
// optional sign and digits with at most one decimal point (at least one
// digit), optionally followed by an exponent: "E", "e", "D" or "d" with an
// optional sign and digits, or a sign and digits alone ("1.5-3" is 1.5e-3).
// Anything else (repeat counts, slashes, letters, out-of-range values) is a
// read failure; a failed or null read leaves the variable unchanged.
class ListReader {
 public:
  explicit ListReader(std::string_view text) : text_(text) {}
  ReadStatus next_int(std::int32_t& value);
  ReadStatus next_int(std::int64_t& value);
  ReadStatus next_real(double& value);
  ReadStatus next_real(float& value);
  // Position of the next character to be looked at (0-based).
  std::size_t position() const { return pos_; }

 private:
  ReadStatus next_token(std::string_view& token);
  std::string_view text_;
  std::size_t pos_ = 0;
};

// The first value of the text in list-directed form; true when one was read.
bool read_list_int(std::string_view text, std::int32_t& value);
bool read_list_real(std::string_view text, double& value);

// Parses one whole token as an integer or a real in the forms above.
bool parse_integer_token(std::string_view token, std::int64_t& value);
bool parse_real_token(std::string_view token, double& value);

// Fixed-column fields: columns first .. first + width - 1 (1-based) of the
// line; columns past its end count as blanks. Blanks inside the field are
// ignored and an all-blank field reads as 0.
// Iw: an optional sign and digits.
bool read_field_int(std::string_view line, int first, int width, std::int32_t& value);
// Ew.d / Fw.d: a real as in list-directed form; when the mantissa holds no
// decimal point its last d digits are the decimals ("1234" in F8.2 is 12.34).
bool read_field_real(std::string_view line, int first, int width, int d, double& value);
