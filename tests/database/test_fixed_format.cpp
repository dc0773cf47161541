/*
 * Compares number formatting and parsing with literal text and values, plus one seeded comparison
 * with the C library. The output helpers I, F, E and G hand a new empty string to the matching
 * put_ function, so a table row can state the whole field. The input tests run the other way:
 * one-shot readers take a single value, while a ListReader moves along its text from call to call,
 * so the order of those calls matters. A final test sends values through put_e and read_list_real
 * to tie both halves together. The tests share no mutable state and can run in any order.
 */
#include "core/database/fixed_format.h"

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include <gtest/gtest.h>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The default m of -1 means no minimum digit count. Zero cannot play that part because it has a
// meaning of its own: value 0 with m = 0 leaves the field blank, while with m = -1 it prints "0".
std::string I(std::int64_t v, int w, int m = -1) {
  std::string s;
  put_i(s, v, w, m);
  return s;
}
std::string F(double x, int w, int d) {
  std::string s;
  put_f(s, x, w, d);
  return s;
}
// With e = 0 the exponent has two digits after an "E", and a third digit takes the letter's place:
// 1.234e101 gives "0.1234+102". A positive e fixes the number of exponent digits instead. The
// scale k moves the decimal point and adjusts the exponent to match. Note that e comes before k.
std::string E(double x, int w, int d, int e = 0, int k = 0) {
  std::string s;
  put_e(s, x, w, d, e, k);
  return s;
}
std::string G(double x, int w, int d, int e = 0) {
  std::string s;
  put_g(s, x, w, d, e);
  return s;
}

// The sign counts towards the width, so -2147483648 needs 11 columns and turns into stars in 10.
// Width 0 takes just the room needed. The last row holds a value whose magnitude does not fit a
// signed 64-bit integer, so plain negation of it would overflow.
TEST(FixedFormatOutput, IntegerFields) {
  struct Case {
    std::int64_t v;
    int w, m;
    const char* text;
  } cases[] = {
      {5, 3, -1, "  5"},
      {-5, 3, -1, " -5"},
      {1234, 3, -1, "***"},
      {-123, 3, -1, "***"},
      {-2147483648LL, 10, -1, "**********"},
      {-2147483648LL, 11, -1, "-2147483648"},
      {0, 1, -1, "0"},
      {7, 5, 3, "  007"},
      {-7, 5, 3, " -007"},
      {0, 4, 0, "    "},
      {42, 0, -1, "42"},
      {-42, 0, -1, "-42"},
      {std::numeric_limits<std::int64_t>::min(), 20, -1, "-9223372036854775808"},
  };
  for (const auto& c : cases) EXPECT_EQ(I(c.v, c.w, c.m), c.text) << c.v << " I" << c.w << "." << c.m;
}

// Rounding goes by the stored binary value: 0.125 is an exact tie and moves away from zero to
// 0.13, where the usual C library rounding gives 0.12. When space is short the zero before the
// point is dropped before stars appear: 0.5 with two decimals fits in three columns as ".50", but
// -0.5 needs four. Infinity is shortened to "Inf" when the long word does not fit.
TEST(FixedFormatOutput, FixedPointFields) {
  struct Case {
    double x;
    int w, d;
    const char* text;
  } cases[] = {
      {1.5, 6, 2, "  1.50"},
      {-1.5, 6, 2, " -1.50"},
      {0.0, 5, 2, " 0.00"},
      {-0.0, 5, 2, " 0.00"},     // a negative zero carries no sign
      {-0.001, 5, 2, "-0.00"},   // a negative value does, even rounded to zero
      {-0.001, 4, 2, "-.00"},    // the optional zero goes first
      {0.5, 4, 2, "0.50"},
      {0.5, 3, 2, ".50"},
      {-0.5, 4, 2, "-.50"},
      {-0.5, 3, 2, "***"},
      {0.125, 5, 2, " 0.13"},    // exact tie: away from zero
      {-0.125, 6, 2, " -0.13"},
      {2.5, 3, 0, " 3."},
      {0.5, 2, 0, "1."},
      {9.5, 3, 0, "10."},        // tie with a carry
      {0.4, 2, 0, "0."},         // with no decimals the zero is required
      {0.4, 1, 0, "*"},
      {1.005, 6, 2, "  1.00"},   // 1.005 is stored just below the tie
      {99.996, 6, 2, "100.00"},
      {99.996, 5, 2, "*****"},
      {1e300, 12, 2, "************"},
      {123.456, 0, 1, "123.5"},
      {-0.25, 0, 1, "-0.3"},
      {kNaN, 6, 2, "   NaN"},
      {kNaN, 2, 1, "**"},
      {kInf, 10, 2, "  Infinity"},
      {-kInf, 10, 2, " -Infinity"},
      {kInf, 5, 2, "  Inf"},
      {-kInf, 4, 1, "-Inf"},
      {-kInf, 3, 1, "***"},
  };
  for (const auto& c : cases) EXPECT_EQ(F(c.x, c.w, c.d), c.text) << c.x << " F" << c.w << "." << c.d;
}

// With k = 0 there are d significant digits after "0."; with k = 1 one digit stands before the
// point and d follow it, so d = 4 shows five digits of 12345.678. With k = -1 a zero follows the
// point and only three digits of d = 4 remain. An explicit e is strict: 1e10 is 0.1E+11, whose
// exponent does not fit e = 1, so stars appear instead of a dropped "E".
TEST(FixedFormatOutput, ExponentFields) {
  struct Case {
    double x;
    int w, d, e, k;
    const char* text;
  } cases[] = {
      {1.5, 12, 6, 0, 0, "0.150000E+01"},
      {1.5, 13, 5, 0, 0, "  0.15000E+01"},
      {-1.5, 10, 4, 0, 0, "-.1500E+01"},
      {1.5, 9, 4, 0, 0, ".1500E+01"},
      {1.5, 8, 4, 0, 0, "********"},
      {9.9999, 10, 4, 0, 0, "0.1000E+02"},   // rounding up renormalises
      {0.99996, 10, 4, 0, 0, "0.1000E+01"},
      {0.0, 10, 4, 0, 0, "0.0000E+00"},
      {-0.0, 10, 4, 0, 0, "0.0000E+00"},
      {1.234e-101, 10, 4, 0, 0, "0.1234-100"},  // three exponent digits: no "E"
      {1.234e101, 10, 4, 0, 0, "0.1234+102"},
      {1.234e-100, 10, 4, 0, 0, "0.1234E-99"},
      {-1.234e-101, 11, 4, 0, 0, "-0.1234-100"},
      {5e-324, 12, 4, 0, 0, "  0.4941-323"},
      {1.7976931348623157e308, 10, 4, 0, 0, "0.1798+309"},
      {0.125, 8, 2, 0, 0, "0.13E+00"},       // exact tie: away from zero
      {0.25, 7, 1, 0, 0, "0.3E+00"},
      {2.5, 6, 0, 0, 1, "3.E+00"},
      {12345.678, 12, 4, 0, 1, "  1.2346E+04"},
      {1e-300, 12, 4, 0, 1, "  1.0000-300"},
      {1e-5, 12, 4, 0, 1, "  1.0000E-05"},
      {0.0, 12, 4, 0, 1, "  0.0000E+00"},
      {-0.5, 12, 4, 0, 1, " -5.0000E-01"},
      {2.0, 12, 4, 0, 1, "  2.0000E+00"},
      {9.99995, 12, 4, 0, 1, "  1.0000E+01"},
      {1.5, 12, 4, 0, -1, "  0.0150E+02"},
      {1.5, 10, 4, 0, 6, "**********"},      // scale factor out of range
      {1.5, 10, 4, 0, -4, "**********"},
      {0.01, 25, 16, 3, 1, "  1.0000000000000000E-002"},
      {1e5, 8, 3, 1, 0, "0.100E+6"},
      {1e10, 8, 3, 1, 0, "********"},        // exponent wider than e digits
      {1.5, 0, 3, 0, 0, "0.150E+01"},
      {kInf, 12, 4, 0, 0, "    Infinity"},
      {-kInf, 12, 4, 0, 1, "   -Infinity"},
      {kNaN, 12, 4, 0, 0, "         NaN"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(E(c.x, c.w, c.d, c.e, c.k), c.text) << c.x << " " << c.k << "PE" << c.w << "." << c.d << "E" << c.e;
}

TEST(FixedFormatOutput, ScaledAndGeneralFields) {
  std::string s;
  put_es(s, 12345.678, 12, 4);
  EXPECT_EQ(s, "  1.2346E+04");

  // The form is chosen after rounding to d digits: 9999.6 becomes 10000, which reaches 10**4 and
  // takes the exponent form, while 0.099996 becomes 0.1000 and stays fixed. The fixed form ends in
  // four blanks where the exponent would stand, so columns line up. Zero counts as fixed.
  struct Case {
    double x;
    int w, d;
    const char* text;
  } cases[] = {
      {1.0, 12, 4, "   1.000    "},
      {0.0, 12, 4, "   0.000    "},
      {12345.0, 12, 4, "  0.1235E+05"},
      {0.05, 12, 4, "  0.5000E-01"},
      {9999.6, 12, 4, "  0.1000E+05"},   // rounds past 10**d: exponent form
      {0.099996, 12, 4, "  0.1000    "}, // rounds up to 0.1: fixed form
      {-2.5, 12, 4, "  -2.500    "},
  };
  for (const auto& c : cases) EXPECT_EQ(G(c.x, c.w, c.d), c.text) << c.x;
}

// All calls append to the same string, so the expected text is "abc", "   ab", two blanks, "xyz",
// "ab  " and "ab" in a row. Both put_a and put_left keep the leading characters of text that is
// too long; they differ in the side on which short text is padded.
TEST(FixedFormatOutput, TextFields) {
  std::string s;
  put_a(s, "abcdef", 3);
  put_a(s, "ab", 5);
  put_x(s, 2);
  put_a(s, "xyz");
  put_left(s, "ab", 4);
  put_left(s, "abcdef", 2);
  EXPECT_EQ(s, "abc   ab  xyzab  ab");
  EXPECT_EQ(trim_blanks("  a b  "), "a b");
  EXPECT_EQ(trim_right("  a  "), "  a");
  EXPECT_EQ(trim_left("  a  "), "a  ");
  // The length is kept: leading blanks move to the end, whereas trim_left drops them.
  EXPECT_EQ(adjust_left("  ab "), "ab   ");
}

// Digits of the fixed and exponent forms agree with the C library away from
// exact ties: an odd 53-bit mantissa times 2**s with s <= -10 is never halfway
// between two neighbours at the positions used here.
TEST(FixedFormatOutput, DigitsAgreeWithCLibrary) {
  // The constant seed repeats the same engine sequence on each run, so a failure can be
  // reproduced.
  std::mt19937_64 rng(12345);
  std::uniform_int_distribution<int> scale(-150, -10);
  char buf[128];
  for (int i = 0; i < 20000; ++i) {
    // The shift leaves 53 random bits; setting bit 52 and bit 0 makes the number exactly 53 bits
    // wide and odd, so the conversion to double loses nothing.
    const std::uint64_t odd = ((rng() >> 11) | (1ULL << 52) | 1ULL);
    const double x = std::ldexp(static_cast<double>(odd), scale(rng)) * ((i & 1) != 0 ? -1 : 1);
    const int d = i % 9;
    std::snprintf(buf, sizeof buf, "%.*f", d, x);
    std::string expect = buf;
    // With no decimals "%.0f" prints "3", while the fixed form keeps the point and writes "3.".
    if (d == 0) expect += '.';
    ASSERT_EQ(F(x, 0, d), expect) << x << " " << d;

    // 1PE form: same digits as %e with d decimals.
    std::snprintf(buf, sizeof buf, "%.*e", d + 1, x);
    // One decimal more than d is used, because "%.0e" would print no point. For "1.50e-07" the
    // split gives mantissa "1.50" and ex = -7, which is rebuilt as "E-07". Magnitudes run from
    // about 1e-30 to 1e13, so two exponent digits suffice.
    std::string c = buf;  // d.ddde+XX
    const auto epos = c.find('e');
    const int ex = std::stoi(c.substr(epos + 1));
    std::string mantissa = c.substr(0, epos);
    char exbuf[16];
    std::snprintf(exbuf, sizeof exbuf, "E%c%02d", ex < 0 ? '-' : '+', std::abs(ex));
    ASSERT_EQ(E(x, 0, d + 1, 0, 1), mantissa + exbuf) << x;
  }
}

// Items have a constant width by type: 26 columns for a double, 17 for a float, 12 for a 32-bit
// and 21 for a 64-bit integer. A double shows 17 significant digits, so 1e16 still fits the fixed
// form and 1e17 switches to an exponent. Text gets a blank at the start of a line or after a
// number, but none after other text.
TEST(ListDirectedOutput, LinesAndItems) {
  struct Case {
    std::string line;
    std::string text;
  } cases[] = {
      {list_directed(1.0), "   1.0000000000000000     "},
      {list_directed(0.01), "   1.0000000000000000E-002"},
      {list_directed(0.1), "  0.10000000000000001     "},
      {list_directed(0.0), "   0.0000000000000000     "},
      {list_directed(-2.5), "  -2.5000000000000000     "},
      {list_directed(1e16), "   10000000000000000.     "},
      {list_directed(1e17), "   1.0000000000000000E+017"},
      {list_directed(1e100), "   1.0000000000000000E+100"},
      {list_directed(1.0f), "   1.00000000    "},
      {list_directed(0.01f), "   9.99999978E-03"},
      {list_directed(5), std::string(11, ' ') + "5"},
      {list_directed(5, 6), std::string(11, ' ') + "5" + std::string(11, ' ') + "6"},
      {list_directed(std::int64_t{7}), std::string(20, ' ') + "7"},
      {list_directed("a", 5), " a" + std::string(11, ' ') + "5"},
      {list_directed(5, "a"), std::string(11, ' ') + "5 a"},
      {list_directed("C11= ", "x"), " C11= x"},
      {list_directed("Error: init_face_2"), " Error: init_face_2"},
      {list_directed(), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.line, c.text);

  // The seven blanks between the numbers are the five that end the first item and the two that
  // begin the second.
  ListLine line;
  line.add("Time, dt:").add(1.0).add(0.5);
  EXPECT_EQ(line.str(), " Time, dt:   1.0000000000000000       0.50000000000000000     ");
  line.clear();
  EXPECT_EQ(line.str(), "");
}

// A comma or blank ends the value and the rest is ignored, so "-13,5" gives -13. Any other
// character glued to the number rejects it, as in "12abc".
TEST(ListDirectedInput, SingleValues) {
  struct IntCase {
    const char* text;
    bool ok;
    std::int32_t value;
  } ints[] = {
      {"  42 ", true, 42},     {"+7", true, 7},         {"-13,5", true, -13},
      {"-2147483648", true, INT32_MIN}, {"2147483648", false, 0}, {"4.0", false, 0},
      {"12abc", false, 0},     {"1e3", false, 0},       {"", false, 0},
      {"   ", false, 0},       {"- 5", false, 0},       {"3*1", false, 0},
      {"\t9\r", true, 9},
  };
  for (const auto& c : ints) {
    // -99 is no expected result, so it shows whether a failed read has touched the variable.
    std::int32_t v = -99;
    EXPECT_EQ(read_list_int(c.text, v), c.ok) << '"' << c.text << '"';
    EXPECT_EQ(v, c.ok ? c.value : -99) << '"' << c.text << '"';  // unchanged on failure
  }
  // The exponent letter may be E or D or be left out before a sign: "2+2" is 2 times 10**2.
  // Underflow is accepted as zero, overflow is a failure.
  struct RealCase {
    const char* text;
    bool ok;
    double value;
  } reals[] = {
      {"1.5E3", true, 1500.0}, {"1.5e-3", true, 1.5e-3}, {"1.5d2", true, 150.0},
      {"1.5D+2", true, 150.0}, {"1.5-3", true, 1.5e-3},  {"2+2", true, 200.0},
      {"-.5", true, -0.5},     {"5.", true, 5.0},        {"7", true, 7.0},
      {"1,5", true, 1.0},      {"  3.25  9", true, 3.25}, {"1e-400", true, 0.0},
      {"1e400", false, 0},     {"abc", false, 0},        {"1.2.3", false, 0},
      {".", false, 0},         {"e5", false, 0},         {"1e", false, 0},
      {"1e+", false, 0},       {"inf", false, 0},        {"nan", false, 0},
      {"0.1", true, 0.1},      {"123456789012345678901234567890", true, 1.2345678901234568e29},
  };
  for (const auto& c : reals) {
    double v = -99;
    EXPECT_EQ(read_list_real(c.text, v), c.ok) << '"' << c.text << '"';
    EXPECT_EQ(v, c.ok ? c.value : -99) << '"' << c.text << '"';
  }
}

// The 64-bit reader at the borders of its range: the digits that still fit,
// the first value beyond, and magnitudes beyond 64 bits whose last digit (or
// the product before it) overflows.
TEST(ListDirectedInput, LongIntegersAtTheBordersOfTheirRange) {
  // A magnitude of 2**63 is valid only with a minus sign, though it fits an unsigned 64-bit
  // integer either way. For 18446744073709551616 the product 18446744073709551610 still fits and
  // adding the 6 wraps; one digit more and the product itself wraps. The row of leading zeros
  // shows that counting digits is no substitute for these checks.
  struct Case {
    const char* text;
    bool ok;
    std::int64_t value;
  } cases[] = {
      {"9223372036854775807", true, INT64_MAX},  {"+9223372036854775807", true, INT64_MAX},
      {"-9223372036854775808", true, INT64_MIN}, {"9223372036854775808", false, 0},
      {"-9223372036854775809", false, 0},        {"18446744073709551615", false, 0},
      {"18446744073709551616", false, 0},        {"184467440737095516150", false, 0},
      {"99999999999999999999", false, 0},        {"00000000000000000000000042", true, 42},
  };
  for (const auto& c : cases) {
    ListReader r(c.text);
    std::int64_t v = -99;
    EXPECT_EQ(r.next_int(v) == ReadStatus::ok, c.ok) << c.text;
    EXPECT_EQ(v, c.ok ? c.value : -99) << c.text;
  }
}

TEST(ListDirectedInput, SequencesNullValuesAndEnd) {
  ListReader r("1, ,3,,5 6\t7,");
  std::int32_t v = 0;
  EXPECT_EQ(r.next_int(v), ReadStatus::ok);
  EXPECT_EQ(v, 1);
  // Only a blank lies between the two commas: the value is null and v keeps the earlier 1.
  EXPECT_EQ(r.next_int(v), ReadStatus::null_value);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(r.next_int(v), ReadStatus::ok);
  EXPECT_EQ(v, 3);
  EXPECT_EQ(r.next_int(v), ReadStatus::null_value);
  EXPECT_EQ(r.next_int(v), ReadStatus::ok);
  EXPECT_EQ(v, 5);
  EXPECT_EQ(r.next_int(v), ReadStatus::ok);
  EXPECT_EQ(v, 6);
  EXPECT_EQ(r.next_int(v), ReadStatus::ok);
  EXPECT_EQ(v, 7);
  // The comma after 7 just ends that value; it does not announce another null value.
  EXPECT_EQ(r.next_int(v), ReadStatus::end);

  // A comma at the very start counts as a null value. The bad field "x" is consumed by the failed
  // call, so the next call reaches 4 instead of failing again.
  ListReader m(",2.5 x 4");
  double d = 0;
  EXPECT_EQ(m.next_real(d), ReadStatus::null_value);
  EXPECT_EQ(m.next_real(d), ReadStatus::ok);
  EXPECT_EQ(d, 2.5);
  EXPECT_EQ(m.next_real(d), ReadStatus::failure);
  EXPECT_EQ(m.next_real(d), ReadStatus::ok);
  EXPECT_EQ(d, 4.0);

  // 1e39 is a valid double but lies beyond the largest float, about 3.4e38, so the target type
  // sets the limit.
  ListReader f("1e39");
  float fv = 0;
  EXPECT_EQ(f.next_real(fv), ReadStatus::failure);
}

TEST(FixedColumnInput, IntegerAndRealFields) {
  // "(2i10)" from columns 20-39 of a repeat-cycle marker line.
  std::string marker(39, ' ');
  // The replacements keep the length at 39. String indexes count from 0 and columns from 1, so
  // index 28 is column 29, the last column of the field that starts at 20.
  marker.replace(0, 13, "*REPEAT_CYCLE");
  marker[28] = '2';          // column 29
  marker.replace(37, 2, "15");  // columns 38-39
  std::int32_t k = 0, n = 0;
  ASSERT_TRUE(read_field_int(marker, 20, 10, k));
  ASSERT_TRUE(read_field_int(marker, 30, 10, n));
  EXPECT_EQ(k, 2);
  EXPECT_EQ(n, 15);

  // A blank field, or one past the end of the line, reads as 0 and succeeds, unlike the
  // list-directed reader, which rejects empty text. The width alone ends a field, so digits may
  // touch the next one.
  struct IntCase {
    const char* line;
    int first, width;
    bool ok;
    std::int32_t value;
  } ints[] = {
      {"       123", 1, 10, true, 123},
      {" 1 2 3", 1, 6, true, 123},  // blanks inside the field are ignored
      {"          ", 1, 10, true, 0},
      {"12345678901234567890", 1, 5, true, 12345},
      {"12345678901234567890", 6, 5, true, 67890},
      {"123", 10, 5, true, 0},     // past the end of the line: blank
      {"  -7", 1, 4, true, -7},
      {"  1.5", 1, 5, false, 0},
      {"   x", 1, 4, false, 0},
  };
  for (const auto& c : ints) {
    std::int32_t v = -99;
    EXPECT_EQ(read_field_int(c.line, c.first, c.width, v), c.ok) << c.line;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.line;
    }
  }

  // The implied decimals apply only without a written point and before the exponent: "15E2" with d
  // = 1 is 1.5 times 100, while "1.5E3" with d = 3 stays 1500.
  struct RealCase {
    const char* line;
    int width, d;
    bool ok;
    double value;
  } reals[] = {
      {"  1234", 6, 2, true, 12.34},  // no point: the last d digits are decimals
      {"  12.5", 6, 2, true, 12.5},
      {"1.5E3", 10, 3, true, 1500.0},
      {"15E2", 4, 1, true, 150.0},
      {" 1.5-3", 6, 0, true, 1.5e-3},
      {"      ", 6, 3, true, 0.0},
      {"-1 . 5", 6, 0, true, -1.5},
      {"abc", 6, 0, false, 0},
  };
  for (const auto& c : reals) {
    double v = -99;
    EXPECT_EQ(read_field_real(c.line, 1, c.width, c.d, v), c.ok) << c.line;
    if (c.ok) {
      // Allows a difference of a few units in the last place, whereas the list-directed cases ask
      // for exact equality.
      EXPECT_DOUBLE_EQ(v, c.value) << c.line;
    }
  }
}

// What the exponent form writes reads back to the value rounded to its digits.
TEST(FixedFormatRoundTrip, ExponentFormReadsBack) {
  // 1e-200 is written as 0.1 with the exponent -199 and no "E", so the reader must accept an
  // exponent without its letter. Sixteen digits leave a relative error of up to 5e-16, which the
  // tolerance of 1e-15 covers.
  for (const double x : {1.0, -2.5, 3.14159, 1e-200, 6.02e23, -9.99e-5}) {
    std::string s;
    put_e(s, x, 0, 16);
    double back = 0;
    ASSERT_TRUE(read_list_real(s, back)) << s;
    EXPECT_NEAR(back, x, std::fabs(x) * 1e-15) << s;
  }
}

}  // namespace
