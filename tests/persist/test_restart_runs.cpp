// Restart dumps as users meet them: a deck runs to its end writing dumps,
// then runs continue from its first dump with "d=" in a copy of its folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/database/allocation.h"
#include "core/database/pools.h"
#include "core/database/timers.h"
#include "core/persist/restart_dump.h"
#include "tests/persist/result_db_reader.h"
#include "tests/support/history_file.h"
#include "tests/support/quentar_run.h"

namespace {

namespace fs = std::filesystem;
using quentar_test::RunFolder;

// The dump interval of the deck: the first dump falls at the end of the
// first step that reaches it.
constexpr double kDumpInterval = 3e-6;

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

std::vector<std::string> rows(const std::string& text) {
  std::vector<std::string> out;
  for (const std::string& line : lines_of(text))
    if (!line.empty() && line[0] != '#') out.push_back(line);
  return out;
}

int header_lines(const std::string& text) {
  int n = 0;
  for (const std::string& line : lines_of(text))
    if (!line.empty() && line[0] == '#') ++n;
  return n;
}

double row_time(const std::string& row) { return std::strtod(row.c_str(), nullptr); }

// The 0-based number of the record of the real control block.
constexpr std::int64_t kControlBlockRecord = 2;
// The 0-based number of the first record of the pools' contents: after the
// two control blocks, four slot tables, the keyword code table, the timers,
// the material history layout and the header name table.
constexpr std::int64_t kPoolRecord = 4 + 4 + kKeywordSubSlots + kTimerSlots + 1 + 2;

// Byte offset of the payload of record `k` (0-based) of a dump.
std::int64_t payload_offset(const std::string& dump, std::int64_t k) {
  std::int64_t at = 0;
  for (std::int64_t r = 0; r < k; ++r) {
    std::int32_t length = 0;
    std::memcpy(&length, dump.data() + at, 4);
    at += 8 + length;
  }
  return at + 4;
}

// The payloads of the records of a dump.
std::vector<std::string> records_of(const std::string& dump) {
  std::vector<std::string> out;
  for (std::size_t at = 0; at + 4 <= dump.size();) {
    std::int32_t length = 0;
    std::memcpy(&length, dump.data() + at, 4);
    out.push_back(dump.substr(at + 4, static_cast<std::size_t>(std::abs(length))));
    at += 8 + static_cast<std::size_t>(std::abs(length));
  }
  return out;
}

void write_text(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A dump changed on purpose gets the sum of its new bytes (over everything
// before the last record, which holds it).
void reseal(std::string& dump) {
  const std::size_t end = dump.size() - 16;
  const std::uint64_t sum = restart_checksum(dump.data(), end);
  std::memcpy(dump.data() + end + 4, &sum, 8);
}

// The head of a dump of the first layout, up to its real control block: the
// slot tables as one record per slot and pool and the keyword code table came
// before it.
std::string first_layout_head() {
  std::string out;
  auto record = [&out](const std::string& payload) {
    const std::int32_t n = static_cast<std::int32_t>(payload.size());
    out.append(reinterpret_cast<const char*>(&n), 4).append(payload).append(reinterpret_cast<const char*>(&n), 4);
  };
  record(std::string("quentar version 5.0.320  ").substr(0, 25));
  record(std::string(16 * 8, '\0'));
  const std::int64_t empty_slot[2] = {1, 0};
  for (int k = 0; k < 4 * kSlotTableSize; ++k) record(std::string(reinterpret_cast<const char*>(empty_slot), 16));
  for (int code = 0; code < kKeywordSubSlots; ++code) record(std::string(4 + 3 * 8, '\0'));
  const std::int64_t control[2] = {1, 0};
  record(std::string(reinterpret_cast<const char*>(control), 16));
  return out;
}

template <typename T>
void patch(std::string& bytes, std::int64_t at, T value) {
  std::memcpy(bytes.data() + at, &value, sizeof value);
}

class RestartRun : public RunFolder {
 protected:
  // One run of the deck to its end, shared by the tests, which copy it.
  static void SetUpTestSuite() {
    full_ = fs::temp_directory_path() / ("quentar_restart_full_" + std::to_string(::getpid()));
    fs::remove_all(full_);
    fs::create_directories(full_);
    full_run_ = quentar_test::run_quentar(
        "i='" + quentar_test::deck_path("restart", "hex_tet_dumps.k") + "'", full_);
  }
  static void TearDownTestSuite() { fs::remove_all(full_); }

  void SetUp() override {
    RunFolder::SetUp();
    ASSERT_EQ(full_run_.status, 0) << full_run_.output;
    fs::copy(full_, folder_, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  }

  std::string full_file(const std::string& name) const { return read_text(full_ / name); }

  static inline fs::path full_;
  static inline quentar_test::RunResult full_run_;
};

// The run continued from its first dump writes, after the rows that were
// there, exactly the rows that the uninterrupted run wrote after the dump,
// under the one header (curve histories and user collections included); the
// result database goes on numbering its states.
// The random numbers of "rnd" go on with the same sequence.
// Without the bundle beside the dump the files are continued as they are.
TEST_F(RestartRun, ContinuesFromItsFirstDumpAsIfNeverStopped) {
  fs::remove(folder_ / "quentar_database1.dat");
  const auto r = quentar_test::run_quentar("d=quentar_database1.bin", folder_);
  ASSERT_EQ(r.status, 0) << r.output;
  for (const char* name : {"energy.out", "part.out", "function_000007.out", "pulse_1.out", "nodes_3.out"}) {
    SCOPED_TRACE(name);
    const std::string before = full_file(name);
    const std::string after = file(name);
    EXPECT_EQ(header_lines(after), header_lines(before));
    const std::vector<std::string> old_rows = rows(before);
    const std::vector<std::string> new_rows = rows(after);
    ASSERT_GT(new_rows.size(), old_rows.size());
    std::vector<std::string> expected(old_rows);
    for (const std::string& row : old_rows)
      if (row_time(row) > kDumpInterval) expected.push_back(row);
    ASSERT_GT(expected.size(), old_rows.size() + 2);
    EXPECT_EQ(new_rows, expected);
  }

  // States 0, 1, ... in order at the times of the uninterrupted run's (no
  // state of the restart time written twice), each with its state file.
  using namespace result_db;
  const Database full = read_main(full_ / "quentar.qnt");
  const Database continued = read_main(folder_ / "quentar.qnt");
  std::vector<const Record*> old_markers, markers;
  for (const Record& rec : full.main.records)
    if (rec.tag() == 1000) old_markers.push_back(&rec);
  for (const Record& rec : continued.main.records)
    if (rec.tag() == 1000) markers.push_back(&rec);
  ASSERT_EQ(markers.size(), old_markers.size());
  for (std::size_t k = 0; k < markers.size(); ++k) {
    EXPECT_EQ(markers[k]->state(), static_cast<int>(k));
    EXPECT_EQ(markers[k]->f32_at(8), old_markers[k]->f32_at(8)) << "state " << k;
    if (k > 0) {
      EXPECT_GT(markers[k]->f32_at(8), markers[k - 1]->f32_at(8));
    }
    char state_file[32];
    std::snprintf(state_file, sizeof state_file, "quentar_%04zu.qnt", k);
    EXPECT_TRUE(fs::exists(folder_ / state_file)) << state_file;
  }
  EXPECT_EQ(markers.back()->f32_at(8), old_markers.back()->f32_at(8));

  // The slot tables and pools it carries into its next dump are the
  // uninterrupted run's, byte for byte (what a dump leaves out of a pool
  // holds the empty value again when it is read); so are those of the dump
  // of its last step, which is written while the run ends.
  for (const char* name : {"quentar_database2.bin", "quentar_database4.bin"}) {
    SCOPED_TRACE(name);
    const std::vector<std::string> old_dump = records_of(full_file(name));
    const std::vector<std::string> new_dump = records_of(file(name));
    ASSERT_EQ(new_dump.size(), old_dump.size());
    ASSERT_GT(new_dump.size(), kPoolRecord + 8);
    for (std::size_t k = 4; k < new_dump.size() - 1; ++k) {
      if (k >= 8 + kKeywordSubSlots && k < kPoolRecord) continue;  // timers and header: clock and date
      EXPECT_EQ(new_dump[k], old_dump[k]) << "record " << k;
    }
  }
  EXPECT_FALSE(fs::exists(folder_ / "quentar_database5.bin"));
}

// The dump and its bundle alone, copied into an empty folder, continue the
// run there: the bundle brings back the history files and the result
// database as they stood at the dump, so every history file ends as the
// uninterrupted run's, row for row (energy.out included), with 1 and with 4
// threads: no row of the dump time twice, none missing. The database holds
// the states of both parts of the run.
TEST_F(RestartRun, DumpAndItsBundleContinueTheRunInAnEmptyFolder) {
  ASSERT_TRUE(fs::exists(full_ / "quentar_database1.dat"));
  for (int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    for (const char* name : {"quentar_database1.bin", "quentar_database1.dat"}) fs::copy(full_ / name, folder_ / name);
    const auto r = quentar_test::run_quentar("d=quentar_database1.bin", folder_, quentar_test::with_threads(threads));
    ASSERT_EQ(r.status, 0) << r.output;
    for (const char* name : {"energy.out", "part.out", "function_000007.out", "pulse_1.out", "nodes_3.out"}) {
      SCOPED_TRACE(name);
      const std::string before = full_file(name);
      const std::string after = file(name);
      EXPECT_EQ(header_lines(after), header_lines(before));
      EXPECT_EQ(rows(after), rows(before));
    }

    using namespace result_db;
    const Database full = read_main(full_ / "quentar.qnt");
    const Database continued = read_main(folder_ / "quentar.qnt");
    std::vector<float> old_times, times;
    for (const Record& rec : full.main.records)
      if (rec.tag() == 1000) old_times.push_back(rec.f32_at(8));
    for (const Record& rec : continued.main.records)
      if (rec.tag() == 1000) times.push_back(rec.f32_at(8));
    EXPECT_EQ(times, old_times);
    EXPECT_TRUE(fs::exists(folder_ / "quentar_0000.qnt"));
  }
}

// A dump of a small model holds its few values, not the empty parts of the
// fixed-size tables (which made it tens of megabytes).
TEST_F(RestartRun, DumpOfASmallModelIsSmall) {
  EXPECT_LT(fs::file_size(folder_ / "quentar_database1.bin"), 512u * 1024u);
}

// A restart command file with "*TIME" moves the termination time.
TEST_F(RestartRun, RestartDeckSetsTheNewTerminationTime) {
  const auto r = quentar_test::run_quentar(
      "d=quentar_database1.bin i='" + quentar_test::deck_path("restart", "longer_time.k") + "'", folder_);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("Termination at time    1.5000000000000000E-005"), std::string::npos) << r.output;
  // The launcher file is written again with the new termination time.
  EXPECT_NE(file("quentar.launcher").find("\n tt     =  1.500E-05\n"), std::string::npos) << file("quentar.launcher");
  const std::vector<std::string> energy = rows(file("energy.out"));
  ASSERT_FALSE(energy.empty());
  EXPECT_GT(row_time(energy.back()), 1.4e-5);
}

// A restart command file's part sets replace those of the dump, so its
// "*OUTPUT" may name one of them; the user output files go on with rows up
// to the new termination time.
TEST_F(RestartRun, RestartDeckPartSetNamesTheExportedParts) {
  const auto r = quentar_test::run_quentar(
      "d=quentar_database1.bin i='" + quentar_test::deck_path("restart", "part_set_export.k") + "'", folder_);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("Termination at time    1.5000000000000000E-005"), std::string::npos) << r.output;
  for (const char* name : {"pulse_1.out", "nodes_3.out", "energy.out"}) {
    SCOPED_TRACE(name);
    const std::vector<std::string> continued = rows(file(name));
    ASSERT_FALSE(continued.empty());
    EXPECT_GT(row_time(continued.back()), 1.4e-5);
  }
}

// A springback phase asked for by the restart command file runs after the
// new termination time and brings the parts to rest.
TEST_F(RestartRun, RestartDeckSpringbackRunsAfterTheTerminationTime) {
  const auto r = quentar_test::run_quentar(
      "d=quentar_database1.bin i='" + quentar_test::deck_path("restart", "springback.k") + "'", folder_);
  ASSERT_EQ(r.status, 0) << r.output;
  const quentar_test::History energy = quentar_test::read_history(folder_ / "energy.out");
  const int k = energy.column("Kinetic  - physical energy of deformable bodies");
  ASSERT_GE(energy.rows.size(), 2u);
  double at_end_time = 0.0;
  for (const auto& row : energy.rows)
    if (row[0] <= 1.5e-5) at_end_time = row[k];
  ASSERT_GT(at_end_time, 1e-4);
  const auto& last = energy.rows.back();
  EXPECT_GT(last[0], 5e-5);
  EXPECT_LT(last[k], 0.01 * at_end_time) << "t = " << last[0];
}

// The checks of "*TIME", "*SPRINGBACK" and "*SET_PART" hold for a restart
// command file as for a model's: an error names the restart file and its
// line (a scale factor above 1 as one above 1 in a model); a
// termination time the dump has passed ends the run at once, normally.
TEST_F(RestartRun, RestartDeckValuesAreCheckedAgainstItsOwnLines) {
  const struct {
    const char* commands;
    int status;
    const char* message;  // in the output
    const char* att;      // in quentar.att, when not null
  } cases[] = {
      {"*OUTPUT\n1e-6, 2.5e-7, 3e-6\n0, 0, 7, 56\n",
       1, " Error in command *OUTPUT at line 3,4 in file refused.k\n Invalid part set ID\n", nullptr},
      {"*SET_PART\n\"a\"\n        55\n2\n*SET_PART\n\"b\"\n        55\n1\n",
       1, " Error in command *SET_PART at line 7,1 in file refused.k\n Multiply defined part set ID\n", nullptr},
      {"*TIME\n-1.5e-5\n", 1, " Error in command *TIME at line 2,1 in file refused.k\n Invalid value\n", nullptr},
      {"*TIME\n1.5e-5, -0.5\n", 1,
       " Error in command *TIME at line 2,2 in file refused.k\n Negative time step scale factor\n", nullptr},
      {"*SPRINGBACK\n-0.01, 2.5e-7\n", 1,
       " Error in command *SPRINGBACK at line 2,1 in file refused.k\n Invalid value\n", nullptr},
      {"*SPRINGBACK\n0.01, -2.5e-7\n", 1,
       " Error in command *SPRINGBACK at line 2,2 in file refused.k\n Invalid value\n", nullptr},
      {"*TIME\n1.5e-5, 2.0\n", 1,
       " Error in command *TIME at line 2,2 in file refused.k\n Time step scale factor must not be larger than 1\n",
       nullptr},
      {"*TIME\n1e-6\n", 0, " Termination at time ", nullptr},
  };
  const std::string copy = (folder_.parent_path() / (folder_.filename().string() + "_copy")).string();
  fs::remove_all(copy);
  fs::copy(folder_, copy, fs::copy_options::recursive);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.commands);
    fs::remove_all(folder_);
    fs::copy(copy, folder_, fs::copy_options::recursive);
    write_text(folder_ / "refused.k", std::string(c.commands) + "*END\n");
    const auto r = quentar_test::run_quentar("d=quentar_database1.bin i=refused.k", folder_);
    EXPECT_EQ(r.status, c.status) << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    if (c.att != nullptr) {
      EXPECT_NE(file("quentar.att").find(c.att), std::string::npos) << file("quentar.att");
    }
    if (c.status != 0) {
      EXPECT_EQ(r.output.find("Termination at time"), std::string::npos) << r.output;
    }
  }
  fs::remove_all(copy);
}

// A dump of another solver version is read, with the attention lines.
TEST_F(RestartRun, DumpOfAnotherVersionIsReadWithAttention) {
  std::string dump = read_text(folder_ / "quentar_database1.bin");
  dump[4 + 8] = '9';  // "version 5.0.320" -> "version 9.0.320"
  reseal(dump);
  write_text(folder_ / "quentar_database1.bin", dump);
  const auto r = quentar_test::run_quentar("d=quentar_database1.bin", folder_);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find(" Using dump file that was generated with a different solver version"),
            std::string::npos)
      << r.output;
  EXPECT_NE(file("quentar.att").find("This version of the solver differs from the one generating the database file"),
            std::string::npos);
}

// Dumps that cannot be continued end the run with a message and status 1,
// before anything of them is used.
TEST_F(RestartRun, RefusesDumpsItCannotContinue) {
  const struct {
    const char* name;
    std::function<void(const fs::path&)> prepare;
    const char* message;
  } cases[] = {
      {"missing", [](const fs::path& f) { fs::remove(f / "quentar_database1.bin"); },
       "Error: cannot open the restart dump file quentar_database1.bin"},
      {"truncated",
       [](const fs::path& f) {
         const std::string dump = read_text(f / "quentar_database1.bin");
         write_text(f / "quentar_database1.bin", dump.substr(0, dump.size() / 2));
       },
       "is damaged or incomplete"},
      {"not a dump", [](const fs::path& f) { write_text(f / "quentar_database1.bin", "*NODE\n1, 0, 0, 0\n"); },
       "is damaged or incomplete"},
      {"pools larger than the file",
       [](const fs::path& f) {
         std::string dump = read_text(f / "quentar_database1.bin");
         const std::int64_t descriptor = payload_offset(dump, 1);
         patch<std::int64_t>(dump, descriptor + 8 * POOL_R, std::int64_t{1} << 38);      // capacity
         patch<std::int64_t>(dump, descriptor + 8 * (4 + POOL_R), std::int64_t{1} << 38);  // used
         write_text(f / "quentar_database1.bin", dump);
       },
       "is damaged or incomplete"},
      {"one byte changed in a pool",
       [](const fs::path& f) {
         std::string dump = read_text(f / "quentar_database1.bin");
         dump[dump.size() - 100] ^= 0x10;
         write_text(f / "quentar_database1.bin", dump);
       },
       "is damaged or incomplete"},
      {"another layout",
       [](const fs::path& f) {
         std::string dump = read_text(f / "quentar_database1.bin");
         patch<std::int64_t>(dump, payload_offset(dump, kControlBlockRecord), 999);
         write_text(f / "quentar_database1.bin", dump);
       },
       "was written with another dump layout (999)"},
      {"the first layout", [](const fs::path& f) { write_text(f / "quentar_database1.bin", first_layout_head()); },
       "was written with another dump layout (1)"},
      {"no result database and no bundle",
       [](const fs::path& f) {
         fs::remove(f / "quentar.qnt");
         fs::remove(f / "quentar_database1.dat");
       },
       "Error: Can not find quentar.qnt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder_);
    fs::copy(full_, folder_, fs::copy_options::recursive);
    const std::string energy = file("energy.out");
    c.prepare(folder_);
    const auto r = quentar_test::run_quentar("d=quentar_database1.bin", folder_);
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    EXPECT_EQ(file("energy.out"), energy);
  }
}

// A dump that cannot be written stops the run, and the temporary file of a
// dump never stays behind.
TEST_F(RestartRun, DumpThatCannotBeWrittenStopsTheRun) {
  EXPECT_FALSE(fs::exists(folder_ / "quentar_database1.bin.tmp"));
  fs::remove_all(folder_);
  fs::create_directories(folder_ / "quentar_database1.bin.tmp");  // no file can be made there
  const auto r = run_deck("restart", "hex_tet_dumps.k");
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("Error: cannot open the restart dump file"), std::string::npos) << r.output;
  EXPECT_FALSE(fs::exists(folder_ / "quentar_database1.bin"));
}

// ---------------------------------------------------------------------------
// The dump at the end of a run

// The restart deck with its "*OUTPUT" intervals replaced by `intervals`.
std::string dump_deck(const std::string& intervals) {
  std::string text = read_text(quentar_test::deck_path("restart", "hex_tet_dumps.k"));
  const std::string line = "1e-6, 2.5e-7, 3e-6\n";
  const std::size_t at = text.find(line);
  if (at == std::string::npos) return {};
  return text.replace(at, line.size(), intervals + "\n");
}

// The size the lines " Restart dump <name>: <n> bytes" of `text` give, one
// entry per line.
std::vector<std::pair<std::string, std::uintmax_t>> dump_size_lines(const std::string& text) {
  std::vector<std::pair<std::string, std::uintmax_t>> out;
  const std::string head = " Restart dump ";
  for (const std::string& line : lines_of(text)) {
    if (!line.starts_with(head)) continue;
    const std::size_t colon = line.find(": ", head.size());
    if (colon == std::string::npos || !line.ends_with(" bytes")) {
      out.emplace_back(line, 0);
      continue;
    }
    out.emplace_back(line.substr(head.size(), colon - head.size()), std::strtoull(line.c_str() + colon + 2, nullptr, 10));
  }
  return out;
}

// The two elements fly apart freely: no load works on them, so the energy
// balance of every row stays at the kinetic energy they start with.
void expect_energy_kept(const fs::path& folder) {
  const quentar_test::History energy = quentar_test::read_history(folder / "energy.out");
  ASSERT_EQ(energy.problems, "");
  ASSERT_GE(energy.rows.size(), 10u);
  const auto balance = static_cast<std::size_t>(energy.column("Energy balance"));
  const double start = energy.rows.front()[balance];
  EXPECT_GT(start, 1e-4);
  EXPECT_EQ(energy.rows.back()[energy.column("External - mechanical work")], 0.0);
  for (const auto& row : energy.rows) EXPECT_NEAR(row[balance], start, 1e-4 * start) << "t = " << row[0];
}

class EndOfRunDump : public RunFolder {};

// Without a dump interval (none, or 0) a run writes one dump, at its end, and
// says its name and size on the screen and in the report once it is
// complete; with an interval it writes one at every interval and one at its
// end, of which only the last is said; an interval beyond the termination
// time means no dump at all.
TEST_F(EndOfRunDump, WrittenWhenTheSettingsAskAndItsSizeReported) {
  const struct {
    const char* intervals;
    int dumps;             // files quentar_database1.bin .. <dumps>.bin
    const char* end_dump;  // the dump of the last step
  } cases[] = {
      {"1e-6, 2.5e-7", 1, "quentar_database1.bin"},
      {"1e-6, 2.5e-7, 0", 1, "quentar_database1.bin"},
      {"1e-6, 2.5e-7, 3e-6", 4, "quentar_database4.bin"},
      {"1e-6, 2.5e-7, 2e-5", 0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.intervals);
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    const std::string deck = dump_deck(c.intervals);
    ASSERT_FALSE(deck.empty());
    write_text(folder_ / "deck.k", deck);
    const auto r = quentar_test::run_quentar("i=deck.k", folder_);
    ASSERT_EQ(r.status, 0) << r.output;
    for (int n = 1; n <= 9; ++n) {
      const std::string name = "quentar_database" + std::to_string(n) + ".bin";
      EXPECT_EQ(fs::exists(folder_ / name), n <= c.dumps) << name;
      EXPECT_FALSE(fs::exists(folder_ / (name + ".tmp"))) << name;
    }
    const auto console = dump_size_lines(r.output);
    const auto report = dump_size_lines(file("quentar.info"));
    if (c.end_dump == nullptr) {
      EXPECT_TRUE(console.empty()) << r.output;
      EXPECT_TRUE(report.empty());
    } else {
      const std::uintmax_t size = fs::file_size(folder_ / c.end_dump);
      EXPECT_GT(size, 1000u);
      const std::vector<std::pair<std::string, std::uintmax_t>> expected{{c.end_dump, size}};
      EXPECT_EQ(console, expected) << r.output;
      EXPECT_EQ(report, expected);
      // Said after the termination line, when the dump is complete.
      EXPECT_LT(r.output.find("Termination at time"), r.output.find(" Restart dump "));
    }
    expect_energy_kept(folder_);
  }
}

// The dump that a run without a dump interval writes at its end, with its
// bundle in an empty folder, continues the run to a later termination time:
// the history rows up to the dump are the first run's, the rows go on to the
// new end, and the continued run ends with a dump of its own, the next file
// of the cycle.
TEST_F(EndOfRunDump, ContinuesARunWithoutDumpInterval) {
  const fs::path first = folder_ / "first", continued = folder_ / "continued";
  for (const fs::path& f : {first, continued}) fs::create_directories(f);
  write_text(first / "deck.k", dump_deck("1e-6, 2.5e-7"));
  auto r = quentar_test::run_quentar("i=deck.k", first);
  ASSERT_EQ(r.status, 0) << r.output;
  for (const char* name : {"quentar_database1.bin", "quentar_database1.dat"}) fs::copy(first / name, continued / name);
  r = quentar_test::run_quentar(
      "d=quentar_database1.bin i='" + quentar_test::deck_path("restart", "longer_time.k") + "'", continued);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("Termination at time    1.5000000000000000E-005"), std::string::npos) << r.output;
  const auto said = dump_size_lines(r.output);
  ASSERT_EQ(said.size(), 1u) << r.output;
  EXPECT_EQ(said[0].first, "quentar_database2.bin");
  EXPECT_EQ(said[0].second, fs::file_size(continued / "quentar_database2.bin"));

  for (const char* name : {"energy.out", "nodes_3.out"}) {
    SCOPED_TRACE(name);
    const std::vector<std::string> before = rows(read_text(first / name));
    const std::vector<std::string> after = rows(read_text(continued / name));
    ASSERT_GT(after.size(), before.size() + 2);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin()));
    EXPECT_GE(row_time(after[before.size()]), 1e-5);
    for (std::size_t k = before.size(); k < after.size(); ++k) EXPECT_GT(row_time(after[k]), row_time(after[k - 1]));
    EXPECT_GT(row_time(after.back()), 1.4e-5);
  }
  // The first run cut its last step to half the others to end at 10 us; the
  // continued run starts with that step and lets it grow back. Its balance
  // keeps the band of one run to 15 us (3.5e-5 of the start measured, the
  // last printed digit, on both).
  expect_energy_kept(continued);
}

// A run continued from a dump keeps the energy balance of the run before it,
// whatever the step did around the dump: the end-of-run dump after the last
// step was cut to the termination time, a dump at an interval (no cut), and
// a dump at the end of a run continued just past such a cut, taken while the
// step grows back from it. The rows before each dump stay as they were.
TEST_F(EndOfRunDump, ContinuedRunsKeepTheEnergyBalance) {
  const struct {
    const char* name;
    const char* intervals;   // first run's "*OUTPUT" card 1
    const char* first_end;   // its termination time
    const char* dump;        // its dump the continuation starts from
    double dump_time;        // no later than the time of that dump
    std::vector<const char*> ends;  // termination times of the continuations
  } cases[] = {
      {"end-of-run dump after a cut step", "1e-6, 2.5e-7", "1e-5", "quentar_database1.bin", 1e-5, {"1.5e-5"}},
      {"interval dump", "1e-6, 2.5e-7, 3e-6", "1.5e-5", "quentar_database3.bin", 9e-6, {"1.5e-5"}},
      {"dump while the step grows back from a cut", "1e-6, 2.5e-7", "1e-5", "quentar_database1.bin", 1e-5,
       {"1.06e-5", "1.5e-5"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path top = folder_ / c.name;
    fs::path previous = top / "run0";
    fs::create_directories(previous);
    std::string deck = dump_deck(c.intervals);
    const std::string time = "*TIME\n1e-5\n";
    const std::size_t at = deck.find(time);
    ASSERT_NE(at, std::string::npos);
    write_text(previous / "deck.k", deck.replace(at, time.size(), "*TIME\n" + std::string(c.first_end) + "\n"));
    auto r = quentar_test::run_quentar("i=deck.k", previous);
    ASSERT_EQ(r.status, 0) << r.output;
    std::string dump = c.dump;
    double dump_time = c.dump_time;
    for (std::size_t k = 0; k < c.ends.size(); ++k) {
      const fs::path next = top / ("run" + std::to_string(k + 1));
      fs::create_directories(next);
      for (const std::string& name : {dump, dump.substr(0, dump.size() - 3) + "dat"}) fs::copy(previous / name, next / name);
      write_text(next / "more.k", "*TIME\n" + std::string(c.ends[k]) + "\n*END\n");
      r = quentar_test::run_quentar("d=" + dump + " i=more.k", next);
      ASSERT_EQ(r.status, 0) << r.output;
      const std::vector<std::string> before = rows(read_text(previous / "energy.out"));
      const std::vector<std::string> after = rows(read_text(next / "energy.out"));
      std::size_t kept = 0;
      while (kept < before.size() && row_time(before[kept]) < dump_time) ++kept;
      ASSERT_GT(kept, 5u);
      ASSERT_GT(after.size(), kept + 1);
      EXPECT_TRUE(std::equal(before.begin(), before.begin() + kept, after.begin()));
      for (std::size_t i = 1; i < after.size(); ++i) EXPECT_GT(row_time(after[i]), row_time(after[i - 1]));
      EXPECT_GT(row_time(after.back()), 0.9 * std::strtod(c.ends[k], nullptr));
      expect_energy_kept(next);
      const auto said = dump_size_lines(r.output);
      ASSERT_EQ(said.size(), 1u) << r.output;
      dump = said[0].first;
      dump_time = std::strtod(c.ends[k], nullptr);
      previous = next;
    }
  }
}

// A model given stresses at time 0 (a free cube released from a hydrostatic
// prestress): its balance counts the elastic energy of the given stresses
// and the share that centring the row of time 0 takes off the kinetic
// energy, both booked only at time 0. A run continued from a dump at an
// interval, and from the dump at the end of the run cut at that interval,
// writes the uninterrupted run's energy rows, so its balance stays where the
// model started it.
TEST_F(EndOfRunDump, ContinuedRunsKeepTheBalanceOfStressesGivenAtTimeZero) {
  std::string deck = read_text(quentar_test::deck_path("initial", "released_cube64.k"));
  const std::string output = "*OUTPUT\n4e-5, 1e-6\n";
  const std::size_t at = deck.find(output);
  ASSERT_NE(at, std::string::npos);
  deck.replace(at, output.size(), "*OUTPUT\n4e-5, 1e-6, 2e-5\n");
  const fs::path full = folder_ / "full";
  fs::create_directories(full);
  write_text(full / "deck.k", deck);
  auto r = quentar_test::run_quentar("i=deck.k", full);
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string expected = read_text(full / "energy.out");
  const quentar_test::History energy = quentar_test::read_history(full / "energy.out");
  ASSERT_GE(energy.rows.size(), 30u);
  const auto balance = static_cast<std::size_t>(energy.column("Energy balance"));
  const auto elastic = static_cast<std::size_t>(energy.column("Internal - elastic energy"));
  const double given = energy.rows.front()[balance];
  // The stored energy p^2 V / 2K of the prestress starts the balance.
  EXPECT_NEAR(given, 0.052457, 2e-4);
  EXPECT_NEAR(energy.rows.front()[elastic], given, 2e-4);
  for (const auto& row : energy.rows) EXPECT_NEAR(row[balance], given, 1e-3 * given) << "t = " << row[0];

  // From the dump at 20 us, with the uninterrupted run's files beside it.
  const fs::path interval = folder_ / "interval";
  fs::create_directories(interval);
  for (const char* name : {"quentar_database1.bin", "quentar_database1.dat"}) fs::copy(full / name, interval / name);
  r = quentar_test::run_quentar("d=quentar_database1.bin", interval);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(rows(read_text(interval / "energy.out")), rows(expected));

  // A first run that ends at 20 us, continued to 40 us.
  const fs::path first = folder_ / "first", second = folder_ / "second";
  for (const fs::path& f : {first, second}) fs::create_directories(f);
  std::string short_deck = deck;
  const std::string time = "*TIME\n4e-5\n";
  const std::size_t t = short_deck.find(time);
  ASSERT_NE(t, std::string::npos);
  write_text(first / "deck.k", short_deck.replace(t, time.size(), "*TIME\n2e-5\n"));
  r = quentar_test::run_quentar("i=deck.k", first);
  ASSERT_EQ(r.status, 0) << r.output;
  const auto said = dump_size_lines(r.output);
  ASSERT_EQ(said.size(), 1u) << r.output;
  const std::string dump = said[0].first;
  for (const std::string& name : {dump, dump.substr(0, dump.size() - 3) + "dat"}) fs::copy(first / name, second / name);
  write_text(second / "more.k", "*TIME\n4e-5\n*END\n");
  r = quentar_test::run_quentar("d=" + dump + " i=more.k", second);
  ASSERT_EQ(r.status, 0) << r.output;
  const quentar_test::History continued = quentar_test::read_history(second / "energy.out");
  ASSERT_GE(continued.rows.size(), energy.rows.size() - 1);
  EXPECT_GT(continued.rows.back()[0], 3.9e-5);
  for (const auto& row : continued.rows) EXPECT_NEAR(row[balance], given, 1e-3 * given) << "t = " << row[0];
}

// The dump of the last step is written while the run ends: when its bytes
// cannot be written (here the disk is full), the run ends with status 1
// naming the dump, no dump is left under its name, and the files of the
// run are complete.
TEST_F(EndOfRunDump, FailedWriteEndsTheRunWithStatusOne) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const std::string deck = dump_deck("1e-6, 2.5e-7");
  ASSERT_FALSE(deck.empty());
  write_text(folder_ / "deck.k", deck);
  fs::create_symlink("/dev/full", folder_ / "quentar_database1.bin.tmp");
  const auto r = quentar_test::run_quentar("i=deck.k", folder_);
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("Error: cannot write the restart dump file"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("Termination at time"), std::string::npos) << r.output;
  EXPECT_TRUE(dump_size_lines(r.output).empty()) << r.output;
  EXPECT_FALSE(fs::exists(folder_ / "quentar_database1.bin"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(folder_ / "quentar_database1.bin.tmp")));
  expect_energy_kept(folder_);
}

}  // namespace

namespace {

class ExportSelection : public RunFolder {};

// The part selection of "*OUTPUT" (entity type and ID, integers 3 and 4):
// unknown parts, part sets and entity types stop the run against the command.
TEST_F(ExportSelection, UnknownPartsSetsAndTypesStopTheRun) {
  const struct {
    const char* selection;
    int status;
    const char* message;
  } cases[] = {
      {"6, 2", 0, "Part ID in restart file"},
      {"100, 0", 0, "All parts in restart file"},
      {"6, 99", 1, " Invalid part ID"},
      {"7, 5", 1, " Invalid part set ID"},
      {"3, 1", 1, " Invalid entity type"},
  };
  std::ifstream in(quentar_test::deck_path("restart", "hex_tet_dumps.k"));
  const std::string deck((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.selection);
    std::string text = deck;
    text.replace(text.find("0, 0, 0, 0, 9"), 13, std::string("0, 0, ") + c.selection + ", 9");
    text.replace(text.find("\n1e-5\n"), 6, "\n1e-7\n");
    write_text(folder_ / "selection.k", text);
    const auto r = quentar_test::run_quentar("i=selection.k", folder_);
    EXPECT_EQ(r.status, c.status) << r.output;
    const std::string where = c.status == 0 ? file("quentar.info") : r.output;
    EXPECT_NE(where.find(c.message), std::string::npos) << where;
  }
}

}  // namespace

namespace {

// Column k (from 0) of a history row.
double column(const std::string& row, int k) {
  std::istringstream in(row);
  double v = 0.0;
  for (int i = 0; i <= k; ++i) in >> v;
  return v;
}

}  // namespace

// Added mass takes part in the accelerations only: a free block under
// gravity with as much added mass as its own falls at g/2 from its first
// step on, whether gravity is to act on added mass or not (that is the
// static added mass of mass scaling), and a run continued from a dump goes
// on as the uninterrupted run (before, the added mass' row for the start
// time left it on the nodes for the first step's loads: the block fell at g
// in the first step of a run and of every continued run).
TEST(AddedMassRestart, BlockFallsAtHalfGravityAndContinuesAsIfNeverStopped) {
  const std::string deck = read_text(quentar_test::deck_path("restart", "added_mass_gravity.k"));
  ASSERT_FALSE(deck.empty());
  for (const char* gravity : {"3, 7, 0, 0", "3, 7, 1, 0"}) {
    SCOPED_TRACE(gravity);
    const fs::path base = fs::temp_directory_path() / ("quentar_added_mass_" + std::to_string(::getpid()));
    const fs::path full = base / "full", continued = base / "continued";
    fs::remove_all(base);
    for (const fs::path& f : {full, continued}) fs::create_directories(f);
    std::string text = deck;
    const std::size_t at = text.find("3, 7, 0, 0");
    ASSERT_NE(at, std::string::npos);
    write_text(full / "deck.k", text.replace(at, 10, gravity));
    auto r = quentar_test::run_quentar("i=deck.k", full);
    ASSERT_EQ(r.status, 0) << r.output;
    // Node 1: z acceleration (column 13) -g/2 in every row after the start,
    // z velocity (column 10) -g/2 (t - dt/2) at the steps' half times.
    const std::vector<std::string> node_rows = rows(read_text(full / "node.out"));
    ASSERT_GT(node_rows.size(), 8u);
    const double dt = row_time(node_rows[1]);
    for (std::size_t k = 1; k < node_rows.size(); ++k) {
      const double t = row_time(node_rows[k]);
      EXPECT_NEAR(column(node_rows[k], 13), -4.905, 1e-3) << node_rows[k];
      EXPECT_NEAR(column(node_rows[k], 10), -4.905 * (t - 0.5 * dt), 1e-9) << node_rows[k];
    }
    // Gravity's work goes into the kinetic energy of the block and of its
    // added mass: the balance stays where it starts.
    const quentar_test::History energy = quentar_test::read_history(full / "energy.out");
    ASSERT_EQ(energy.problems, "");
    ASSERT_GE(energy.rows.size(), 8u);
    const auto balance = static_cast<std::size_t>(energy.column("Energy balance"));
    const auto work = static_cast<std::size_t>(energy.column("External - mechanical work"));
    const double done = energy.rows.back()[work];
    EXPECT_GT(done, 1e-11);
    for (const auto& row : energy.rows)
      EXPECT_NEAR(row[balance], energy.rows.front()[balance], 1e-3 * done) << "t = " << row[0];
    for (const char* name : {"quentar_database1.bin", "quentar_database1.dat"}) fs::copy(full / name, continued / name);
    r = quentar_test::run_quentar("d=quentar_database1.bin", continued);
    ASSERT_EQ(r.status, 0) << r.output;
    for (const char* name : {"node.out", "energy.out", "add_mass.out"}) {
      SCOPED_TRACE(name);
      const std::vector<std::string> all = rows(read_text(full / name));
      const std::vector<std::string> after = rows(read_text(continued / name));
      ASSERT_EQ(after.size(), all.size());
      EXPECT_EQ(after, all);
    }
    fs::remove_all(base);
  }
}
