// The list of the 20 smallest critical element steps: ordering, capacity,
// ties, entries that are no limit, and the report lines.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "core/database/allocation.h"
#include "core/database/file_units.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/run_state.h"
#include "core/elements/smallest_time_steps.h"
#include "core/input/report_writers.h"
#include "core/mesh/element_types.h"
#include "core/mesh/model_counts.h"

namespace fs = std::filesystem;

namespace {

// The list is one global object, so it is emptied before and after each test and no entry passes
// from one test to the next. The ID tables make an expected ID tell both type and element number:
// hexl element 4 reads as 1004, tetl element 2 as 2002.
class SmallestSteps : public ::testing::Test {
 protected:
  void SetUp() override {
    db_reset_slot_tables();
    db_init();
    reset_model_counts();
    reset_smallest_time_steps();
    // 30 hexl elements with user IDs 1000 + e and 30 tetl with 2000 + e.
    db_extend_long("ip_hexl_i2u", 1, 30, "i");
    db_extend_long("ip_tetl_i2u", 1, 30, "i");
    for (int e = 1; e <= 30; ++e) {
      // The ip_ values are offsets into pool_i, and elements count from 1, hence the e - 1.
      pool_i[ip_hexl_i2u + e - 1] = 1000 + e;
      pool_i[ip_tetl_i2u + e - 1] = 2000 + e;
    }
  }
  void TearDown() override { reset_smallest_time_steps(); }

  // Only the first count slots are copied, so what lies behind them never enters a comparison.
  static std::vector<int> ids() {
    const SmallestTimeSteps& l = smallest_time_steps;
    return std::vector<int>(l.id, l.id + l.count);
  }
  static std::vector<double> steps() {
    const SmallestTimeSteps& l = smallest_time_steps;
    return std::vector<double>(l.step, l.step + l.count);
  }
};

TEST_F(SmallestSteps, KeepsTheTwentySmallestInAscendingOrder) {
  // 25 elements with steps 25e-6, 24e-6, ..., 1e-6 (descending order of entry).
  for (int e = 1; e <= 25; ++e) keep_smallest_time_steps((26 - e) * 1e-6, e, ELEMENT_HEXL);
  ASSERT_EQ(smallest_time_steps.count, 20);
  for (int k = 0; k < 20; ++k) {
    EXPECT_DOUBLE_EQ(smallest_time_steps.step[k], (k + 1) * 1e-6) << k;
    // Element e came with step (26 - e)e-6, so slot k holds element 25 - k: slot 0 is 1025 with
    // 1e-6, slot 19 is 1006 with 20e-6. Elements 1 to 5, the first to come, have been pushed out.
    EXPECT_EQ(smallest_time_steps.id[k], 1000 + 25 - k) << k;
  }
  // A step equal to the largest entry of the full list does not enter; a
  // smaller one drops the largest.
  keep_smallest_time_steps(20e-6, 26, ELEMENT_HEXL);
  EXPECT_EQ(smallest_time_steps.id[19], 1006);
  keep_smallest_time_steps(0.5e-6, 27, ELEMENT_HEXL);
  EXPECT_EQ(smallest_time_steps.count, 20);
  EXPECT_EQ(smallest_time_steps.id[0], 1027);
  EXPECT_DOUBLE_EQ(smallest_time_steps.step[19], 19e-6);
}

TEST_F(SmallestSteps, EqualStepsKeepTheOrderInWhichTheyCame) {
  keep_smallest_time_steps(2e-6, 1, ELEMENT_TETL);
  keep_smallest_time_steps(1e-6, 2, ELEMENT_TETL);
  keep_smallest_time_steps(2e-6, 3, ELEMENT_HEXL);
  keep_smallest_time_steps(1e-6, 4, ELEMENT_HEXL);
  keep_smallest_time_steps(2e-6, 5, ELEMENT_TETL);
  // Each newcomer goes behind the entries equal to it, whatever its type: 2001, 1003 and 2005
  // share 2e-6 and stay in call order, after the two entries of 1e-6.
  EXPECT_EQ(ids(), (std::vector<int>{2002, 1004, 2001, 1003, 2005}));
  EXPECT_EQ(steps(), (std::vector<double>{1e-6, 1e-6, 2e-6, 2e-6, 2e-6}));
}

TEST_F(SmallestSteps, AStepThatIsNoLimitIsNoEntry) {
  // Elements without stiffness have an infinite step; they must not show up
  // as entries of ID 0 in the report.
  keep_smallest_time_steps(std::numeric_limits<double>::infinity(), 1, ELEMENT_HEXL);
  // A finite step of this size counts as no limit too, so a test for infinity alone would not be
  // enough.
  keep_smallest_time_steps(1e20, 2, ELEMENT_HEXL);
  keep_smallest_time_steps(std::numeric_limits<double>::quiet_NaN(), 3, ELEMENT_HEXL);
  EXPECT_EQ(smallest_time_steps.count, 0);
  keep_smallest_time_steps(3e-6, 4, ELEMENT_HEXL);
  EXPECT_EQ(ids(), std::vector<int>{1004});
}

TEST_F(SmallestSteps, EntryLineLayout) {
  struct Case {
    int id;
    double step;
    const char* line;
  };
  const Case cases[] = {
      // columns 1-2, 3-10 ID, 11-14, 15-26 step, 27-30
      {123, 1.5e-6, "  " "123     " "    " "  0.1500E-05" "    "},
      {12345678, 2.0e-3, "  " "12345678" "    " "  0.2000E-02" "    "},
      {7, 0.25, "  " "7       " "    " "  0.2500E+00" "    "},
  };
  for (const Case& c : cases) {
    const std::string line = smallest_time_step_line(c.id, c.step);
    // The fields add up to 2 + 8 + 4 + 12 + 4 = 30 characters. The mantissa starts with 0., so
    // 1.5e-6 prints with exponent -05.
    EXPECT_EQ(line.size(), 30u);
    EXPECT_EQ(line, c.line) << c.id;
  }
}

class SmallestStepsReport : public SmallestSteps {
 protected:
  void SetUp() override {
    SmallestSteps::SetUp();
    // Process ID and test name keep tests that run at the same time out of each other's files.
    dir_ = fs::temp_directory_path() / ("quentar_smallest_" + std::to_string(getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    reset_report_writers();
    reset_run_state();
    run_flags.log_on = 1;
    // A fatal failure here skips the test body, but TearDown still runs.
    ASSERT_TRUE(open_unit(kReportUnit, (dir_ / "quentar.info").string(), {.status = UnitStatus::replace}));
  }
  void TearDown() override {
    close_all_units();
    reset_report_writers();
    // One test switches the log off; the flag is global and would stay off for later tests.
    run_flags.log_on = 1;
    fs::remove_all(dir_);
    SmallestSteps::TearDown();
  }
  std::string report() {
    // The file is read through a second stream, which sees only what the unit has already written
    // out.
    flush_unit(kReportUnit);
    std::ifstream in(dir_ / "quentar.info");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  fs::path dir_;
};

TEST_F(SmallestStepsReport, PrintsHeadingColumnsAndOneLinePerEntry) {
  keep_smallest_time_steps(2.5e-7, 3, ELEMENT_HEXL);
  keep_smallest_time_steps(1.5e-6, 12, ELEMENT_TETL);
  report_smallest_time_steps();
  EXPECT_EQ(report(),
            "[ ELEMENTS WITH SMALLEST CRITICAL TIME STEPS ]\n"
            "\n"
            "  Element ID    Time step size\n"
            "  1003        " "  0.2500E-06    \n"
            "  2012        " "  0.1500E-05    \n"
            "\n");
}

TEST_F(SmallestStepsReport, NothingWithoutEntriesOrWithTheLogOff) {
  report_smallest_time_steps();
  keep_smallest_time_steps(1e-6, 1, ELEMENT_HEXL);
  run_flags.log_on = 0;
  report_smallest_time_steps();
  // One read covers both calls: the first had the log on but no entries, the second an entry but
  // the log off. Output from either would show here.
  EXPECT_EQ(report(), "");
}

}  // namespace
