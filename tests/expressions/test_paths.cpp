// Paths (3-D curves): records, the ID table, points moved by their
// *TRANSFORM block, and the ID checks.
#include <gmock/gmock.h>

#include "core/expressions/paths.h"
#include "core/mesh/id_lookup.h"
#include "curve_test_support.h"

namespace {

using curve_test::DeckTest;
using ::testing::ElementsAre;

// Parses small decks with *PATH blocks, builds the path store and reads records and points
// straight from the pools. All paths share one list of points, and a record holds the path's ID
// with its first and last point in that list. parse_deck has to come before build_path_store.
class Paths : public DeckTest {
 protected:
  static std::vector<std::int32_t> record(std::int32_t m) {
    const std::int32_t* rec = pool_i + ip_lc3d_idat + kPathRecordInts * (m - 1);
    return {rec[0], rec[1], rec[2]};
  }
  // Points are numbered from 1 through all paths, with three reals each.
  static std::vector<double> point(std::int32_t p) {
    const double* xyz = pool_r + ip_lc3d_val + 3 * (p - 1);
    return {xyz[0], xyz[1], xyz[2]};
  }
};

TEST_F(Paths, RecordsPointsAndTransforms) {
  parse_deck(
      "*PATH\n3\n0, 0, 0\n1, 0, 0\n1, 1, 0\n"
      "*PATH\n8\n"
      "*TRANSFORM\nshift\n0, 0, 0\n0, 0, 0, 10, 0, 0\n"
      "*PATH\n5\n0, 0, 0\n0, 2, 0\n"
      "*TRANSFORM_END\n1\n");
  build_path_store();
  EXPECT_EQ(curve_store.path_count, 3);
  EXPECT_THAT(record(1), ElementsAre(3, 1, 3));
  EXPECT_THAT(record(2), ElementsAre(8, 4, 3));  // no points: last = first - 1
  EXPECT_THAT(record(3), ElementsAre(5, 4, 5));
  EXPECT_THAT(point(1), ElementsAre(0, 0, 0));
  EXPECT_THAT(point(3), ElementsAre(1, 1, 0));
  EXPECT_THAT(point(4), ElementsAre(10, 0, 0));  // moved by its block
  EXPECT_THAT(point(5), ElementsAre(10, 2, 0));
  EXPECT_EQ(lc3d_u2i(5), 3);
  EXPECT_EQ(lc3d_u2i(8), 2);
  EXPECT_EQ(lc3d_u2i(4), 0);
  std::int64_t values = 0;
  std::int32_t largest = 0;
  count_curve3d_points(1, values, largest);
  // Three points with three coordinates make 9; all five points of the deck would make 15.
  EXPECT_EQ(values, 9);
  EXPECT_EQ(largest, 8);
}

TEST_F(Paths, InvalidIdsEndTheRun) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"*PATH\n0\n0, 0, 0\n", "\\*PATH.*\n Invalid curve/function ID"},
      {"*PATH\n4\n0, 0, 0\n*PATH\n4\n1, 0, 0\n", "\\*PATH.*\n Multiply defined curve/function ID"},
  };
  for (const auto& [deck, expected] : cases) {
    SCOPED_TRACE(deck);
    // Parsing and building both run inside the check, because the error must end the run there.
    EXPECT_CONSOLE_EXIT(
        {
          parse_deck(deck);
          build_path_store();
        },
        expected);
  }
}

}  // namespace
