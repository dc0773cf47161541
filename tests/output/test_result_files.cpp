/*
 * Runs the result file table against a temporary folder: how names join the output folder, which
 * unit an entry writes to, what a fresh start deletes and when buffered text reaches the disk. The
 * output folder, the file names and the open units outlive a single test, so the fixture resets
 * the folder and closes the units after each one. Tests set the folder first and build the names
 * second, because the paths combine both.
 */
#include "core/output/result_files.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "core/database/file_units.h"
#include "core/database/run_paths.h"

namespace fs = std::filesystem;

namespace {

class ResultFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process number and test name together keep tests that run at the same time out of each
    // other's folder.
    dir_ = fs::temp_directory_path() / ("quentar_result_files_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an earlier process with the same number may have left; a folder that does not
    // exist is no error here.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // Units are closed before the folder goes, so no open file is left inside it.
    close_all_units();
    set_output_folder("");
    fs::remove_all(dir_);
  }
  void use_folder() {
    set_output_folder(dir_.string());
    set_result_file_names();
  }
  // The temporary stream closes at the end of the statement, so the file is complete on disk when
  // this returns.
  void touch(std::string_view name) const { std::ofstream(dir_ / name) << "old run\n"; }
  // A file that cannot be opened gives an empty string, just like an empty file.
  static std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  fs::path dir_;
};

TEST_F(ResultFiles, PathsFollowTheOutputFolder) {
  struct Case {
    const char* folder;
    const char* energy_path;
    int prefix_length;
  };
  // Trailing blanks are dropped and one slash is added: "results   " gives 7 + 1 = 8. A slash
  // already there is kept, so "results/" gives 8 + 1 = 9. A blank folder adds no prefix at all.
  const Case cases[] = {
      {"", "energy.out", 0},
      {"   ", "energy.out", 0},
      {"results", "results/energy.out", 8},
      {"results   ", "results/energy.out", 8},
      {"results/", "results//energy.out", 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    set_output_folder(c.folder);
    set_result_file_names();
    EXPECT_EQ(result_file_path(kEnergyOutFile), c.energy_path);
    EXPECT_EQ(result_file_prefix_length(), c.prefix_length);
    EXPECT_EQ(output_folder().size(), static_cast<std::size_t>(c.prefix_length));
  }
  set_output_folder("out");
  set_result_file_names();
  EXPECT_EQ(result_file_path(kDtOutFile), "out/dt.out");
  EXPECT_EQ(result_file_path(kJIntegralOutFile), "out/J_integral.out");
  EXPECT_EQ(result_file_path(kMergeMarkerFile), "out/.quentar.merge");
  EXPECT_EQ(result_file_path(kDamperOutFile), "out/damper.out");
  // Numbers without a file name give an empty path, without the "out/" prefix.
  EXPECT_EQ(result_file_path(18), "");
  EXPECT_EQ(result_file_path(19), "");
  EXPECT_EQ(result_file_path(0), "");
  EXPECT_EQ(result_file_path(72), "");
}

TEST_F(ResultFiles, TheLogOptionEntryBelongsToTheMainProgram) {
  // Filled before the names are built, to show that building them neither overwrites this entry
  // nor puts the folder in front.
  result_file_slot(kLogOptionEntry) = "\"run.log\"";
  set_output_folder("out");
  set_result_file_names();
  EXPECT_EQ(result_file_path(kLogOptionEntry), "\"run.log\"");
  // Building the names leaves this entry alone, so the test has to empty it itself.
  result_file_slot(kLogOptionEntry).clear();
}

TEST_F(ResultFiles, EveryHistoryFileHasItsOwnUnit) {
  // Two units carry either the gas-and-explosive or the soil variant of a
  // particle file; every other file has a unit of its own.
  const std::set<std::pair<int, int>> shared = {{kPblastContactOutFile, kPsoilContactOutFile},
                                               {kPblastOutFile, kPsoilOutFile}};
  std::map<int, int> entry_of_unit;
  for (int k = 1; k <= kResultFileCount; ++k) {
    const int unit = result_file_spec(k).unit;
    if (unit < kFirstHistoryUnit || unit > kLastHistoryUnit) continue;
    // emplace keeps the first entry of a unit. As k rises, it->second is the lower number, which
    // matches the order of the pairs in shared.
    const auto [it, fresh] = entry_of_unit.emplace(unit, k);
    if (!fresh) {
      EXPECT_EQ(shared.count({it->second, k}), 1U) << "unit " << unit << " of entries " << it->second << " and " << k;
    }
  }
  EXPECT_EQ(entry_of_unit.count(122), 0U);
  EXPECT_EQ(result_file_spec(kEnergyOutFile).unit, kEnergyOutUnit);
  EXPECT_EQ(result_file_spec(kDtOutFile).unit, 108);
  EXPECT_EQ(result_file_spec(kAddMassOutFile).unit, 128);
  EXPECT_EQ(result_file_spec(kPrescribedOutFile).unit, 103);
  EXPECT_EQ(result_file_spec(kSensorPartOutFile).unit, 143);
  EXPECT_EQ(result_file_spec(kErodedElementsInfoFile).unit, 125);
}

TEST_F(ResultFiles, AFreshStartRemovesEveryHistoryFileOfAnEarlierRun) {
  use_folder();
  for (int k = 1; k <= kResultFileCount; ++k)
    if (!result_file_spec(k).name.empty()) touch(result_file_spec(k).name);
  delete_old_result_files();
  int deleted = 0;
  for (int k = 1; k <= kResultFileCount; ++k) {
    const ResultFileSpec& spec = result_file_spec(k);
    // Without a name the path below would be the folder itself, which exists.
    if (spec.name.empty()) continue;
    SCOPED_TRACE(std::string(spec.name));
    EXPECT_EQ(fs::exists(dir_ / spec.name), !spec.deleted_at_fresh_start);
    if (spec.deleted_at_fresh_start) ++deleted;
  }
  // The loop reads the same flag as the deletion and would accept a wrongly changed one; the fixed
  // count and the names below do not.
  EXPECT_EQ(deleted, 46);
  for (const char* gone : {"energy.out", "load_thermal_body.out", "glue_surface.out", "sensor_thickness.out", "damper.out"})
    EXPECT_FALSE(fs::exists(dir_ / gone)) << gone;
  for (const char* kept : {"quentar.info", "quentar_state0.k", "quentar.att", "eroded_elements.info", "quentar.err"})
    EXPECT_TRUE(fs::exists(dir_ / kept)) << kept;
  // Nothing is created: a folder without old files stays empty.
  fs::remove_all(dir_);
  fs::create_directories(dir_);
  delete_old_result_files();
  EXPECT_TRUE(fs::is_empty(dir_));
}

TEST_F(ResultFiles, AMissingOutputFolderEndsTheRun) {
  // This subfolder is never created, so the deletion fails at energy.out on unit 100.
  set_output_folder((dir_ / "missing").string());
  set_result_file_names();
  // The message goes to the console (standard output); the child sends it to
  // standard error, where the death test reads it.
  EXPECT_EXIT(
      {
        ::dup2(STDERR_FILENO, STDOUT_FILENO);
        delete_old_result_files();
      },
      ::testing::ExitedWithCode(1),
              "input/output error on unit 100, file .*missing/energy.out");
}

TEST_F(ResultFiles, FlushOnlyOnRequestAndOverEveryHistoryUnit) {
  use_folder();
  const int units[] = {kAttentionLogUnit, kEnergyOutUnit, kSensorThicknessOutUnit, kSensorPartOutUnit, kDamperOutUnit};
  for (int unit : units) {
    ASSERT_TRUE(open_unit(unit, (dir_ / ("u" + std::to_string(unit))).string()));
    ASSERT_TRUE(write_text(unit, "row"));
  }
  ASSERT_TRUE(open_unit(kInfoUnit, (dir_ / "info").string()));
  ASSERT_TRUE(write_text(kInfoUnit, "report"));
  // Only the value 1 asks for a flush; other values leave both the flag and the buffered text as
  // they are.
  for (std::int32_t idle : {0, 2, -1}) {
    std::int32_t flag = idle;
    flush_result_files(flag);
    EXPECT_EQ(flag, idle);
    EXPECT_EQ(slurp(dir_ / "u100"), "");
  }
  std::int32_t flag = 1;
  flush_result_files(flag);
  // The flush resets the flag, so one request is served once.
  EXPECT_EQ(flag, 0);
  for (int unit : units) EXPECT_EQ(slurp(dir_ / ("u" + std::to_string(unit))), "row") << unit;
  EXPECT_EQ(slurp(dir_ / "info"), "");  // the report is not a result file of the flush
}

}  // namespace
