// The benchmark option and the command files of the eight tests.
#include <gtest/gtest.h>

#include <string>

#include "core/extensions/benchmark_decks.h"

namespace {

// A "g" prefix asks for a GPU and may carry a device number: "g2t4" gives test 4 on device 2,
// while "gt1" falls back to device 0. Without "g" the device is -1. The parser does not check that
// the test exists, so "t12" passes.
TEST(BenchmarkOption, AcceptedFormsGiveTestAndDevice) {
  struct Case {
    const char* option;
    int test, device;
  } cases[] = {{"t3", 3, -1}, {"gt1", 1, 0}, {"g2t4", 4, 2}, {"g0t4", 4, 0}, {"t12", 12, -1}};
  for (const Case& c : cases) {
    // Zero is no expected test number, so a case whose number was never stored fails.
    int test = 0, device = -1;
    EXPECT_EQ(parse_benchmark_option(c.option, test, device), "") << c.option;
    EXPECT_EQ(test, c.test) << c.option;
    EXPECT_EQ(device, c.device) << c.option;
  }
}

// "No benchmark test selected" is kept for a "t" with nothing after it; a sign, as in "t-3",
// counts as invalid. The ten-digit device is refused although 1234567890 fits a 32-bit int.
TEST(BenchmarkOption, RejectedFormsNameTheirFault) {
  struct Case {
    const char* option;
    const char* message;
  } cases[] = {{"x", " Invalid benchmark test id"},  {"t0", " Invalid benchmark test id"},
               {"t", " No benchmark test selected"}, {"gt", " No benchmark test selected"},
               {"t1g2", " Invalid benchmark test id"}, {"gxt1", " Invalid benchmark test id"},
               {"xt1", " Invalid benchmark test id"},  {"g1234567890t1", " Invalid benchmark test id"},
               // Nothing may follow the test number.
               {"t3junk", " Invalid benchmark test id"}, {"g1t2x", " Invalid benchmark test id"},
               {"t3 ", " Invalid benchmark test id"},    {"t-3", " Invalid benchmark test id"}};
  for (const Case& c : cases) {
    int test = 0, device = -1;
    EXPECT_EQ(parse_benchmark_option(c.option, test, device), c.message) << c.option;
  }
}

TEST(BenchmarkDecks, GpuLinesGoBeforeTheTestText) {
  const std::string t3 = benchmark_deck_text(3, -1);
  // Searching backwards from position 0 can match only at the start, making this a prefix check.
  EXPECT_EQ(t3.rfind("*PARAMETER\nterm = 0.2\ndx   = 20\ndy   = 20\ndz   = 10\npo   = 3\n*UNIT_SYSTEM\nSI\n*TIME\n"
                     "[%term]\n*OUTPUT\n[%term/100], [%term/1000], [%term*2]\n*CHANGE_P-ORDER\n",
                     0),
            0u)
      << t3;
  // Device 0 adds no "*GPU_DEVICE" block; device 2 does.
  EXPECT_EQ(benchmark_deck_text(1, 0), "*GPU\n1, 1, 1, 1\n" + benchmark_deck_text(1, -1));
  EXPECT_EQ(benchmark_deck_text(4, 2), "*GPU\n1, 1, 1, 1\n*GPU_DEVICE\n2\n" + benchmark_deck_text(4, -1));
  // An unknown test number yields empty text, not an error.
  EXPECT_EQ(benchmark_deck_text(9, -1), "");
  // Every test ends its text with "*END"; the trailing blanks stay.
  for (int k = 1; k <= 8; ++k) {
    const std::string text = benchmark_deck_text(k, -1);
    // "*END\n" is five characters; on a shorter text the subtraction would wrap and substr would
    // throw.
    EXPECT_EQ(text.substr(text.size() - 5), "*END\n") << k;
  }
  EXPECT_NE(benchmark_deck_text(5, -1).find("\n1, 8600.0, 1.23e11, 0.3 \n"), std::string::npos);
  EXPECT_NE(benchmark_deck_text(8, -1).find("\ndmg_max = 1.0 - %Wc0/%Wc\n"), std::string::npos);
  // The catalogue counts from 0, the test numbers from 1.
  EXPECT_EQ(benchmark_catalogue()[5].title, "Smoothed-particle hydrodynamics");
}

TEST(BenchmarkDecks, NamesAreTwentyLettersOrDigitsAndDiffer) {
  const std::string a = random_deck_name(), b = random_deck_name();
  EXPECT_EQ(a.size(), 20u);
  EXPECT_EQ(a.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"), std::string::npos);
  // With 62 characters in 20 places, evenly drawn names practically never coincide.
  EXPECT_NE(a, b);
}

}  // namespace
