// What the node-splitting deck tests share: the decks of tests/decks/fracture
// as text, edits of that text, the fragment records of a state file and a
// folder fixture that runs a command file text through the executable.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/persist/result_db_reader.h"
#include "tests/support/history_file.h"
#include "tests/support/quentar_run.h"

namespace split_decks {

inline std::string text_of(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The energy balance of energy.out: its first row (the energy the model
// starts with), the largest distance of a row from it and the largest
// external mechanical work of a row.
struct Balance {
  double initial = 0.0, swing = 0.0, work = 0.0;
  // The larger of the starting energy and the work: the scale of the run's
  // energy when the model is driven.
  double largest() const { return std::max(initial, work); }
};
inline Balance balance_of(const std::filesystem::path& folder) {
  const quentar_test::History energy = quentar_test::read_history(folder / "energy.out");
  EXPECT_EQ(energy.problems, "") << folder;
  Balance b;
  if (energy.rows.empty()) {
    ADD_FAILURE() << "no rows in " << folder / "energy.out";
    return b;
  }
  const int balance = energy.column("Energy balance");
  // The work column is there only when something works on the model.
  const auto w = std::find(energy.columns.begin(), energy.columns.end(), "External - mechanical work");
  const std::ptrdiff_t work = w == energy.columns.end() ? -1 : w - energy.columns.begin();
  b.initial = energy.rows.front()[balance];
  for (const auto& r : energy.rows) {
    b.swing = std::max(b.swing, std::fabs(r[balance] - b.initial));
    if (work >= 0) b.work = std::max(b.work, std::fabs(r[static_cast<std::size_t>(work)]));
  }
  return b;
}

// The state files of a run folder in order.
inline std::vector<std::filesystem::path> state_files(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> out;
  for (const auto& f : std::filesystem::directory_iterator(folder))
    if (f.path().filename().string().rfind("quentar_0", 0) == 0) out.push_back(f.path());
  std::sort(out.begin(), out.end());
  return out;
}

inline std::string deck_text(const std::string& deck) { return text_of(quentar_test::deck_path("fracture", deck)); }

// `text` with the first `from` replaced by `to` (a failed expectation when
// `from` is missing).
inline std::string edited(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// `text` without the "*CURVE" and "*BC_MOTION" commands that drive the end
// planes of bar_pulled_apart.k and block_pulled_apart.k: the body is free.
inline std::string without_drive(const std::string& text) {
  const std::size_t from = text.find("# The end planes keep their starting velocities");
  const std::size_t to = text.find("*OUTPUT_NODE\n", from);
  EXPECT_NE(from, std::string::npos);
  EXPECT_NE(to, std::string::npos);
  if (from == std::string::npos || to == std::string::npos) return text;
  return text.substr(0, from) + text.substr(to);
}

struct Fragment {
  float mass = 0.0f;
  float velocity[3] = {0.0f, 0.0f, 0.0f};
  std::vector<std::int32_t> members;
};

// Records 1053 of a state file.
inline std::vector<Fragment> fragments_of_state(const std::filesystem::path& main,
                                                const std::filesystem::path& state) {
  const result_db::Database db = result_db::read_main(main);
  const result_db::Walk walk = result_db::read_state(state, db.header);
  std::vector<Fragment> out;
  for (const auto& r : walk.records) {
    if (r.tag() != 1053) continue;
    Fragment f;
    f.mass = r.f32_at(16);
    for (int d = 0; d < 3; ++d) f.velocity[d] = r.f32_at(24 + 4 * static_cast<std::size_t>(d));
    for (std::size_t w = 24; 4 * w + 4 <= r.bytes.size(); ++w) f.members.push_back(r.i32(w));
    out.push_back(f);
  }
  return out;
}

class SplitDeckFolder : public quentar_test::RunFolder {
 protected:
  // Runs the command file text in the test folder (in a subfolder when
  // given) and expects a normal end.
  std::filesystem::path run_text(const std::string& text, const std::string& sub = "", int threads = 1) {
    const std::filesystem::path where = sub.empty() ? folder_ : folder_ / sub;
    std::filesystem::create_directories(where);
    std::ofstream(where / "deck.k") << text;
    const quentar_test::RunResult r = quentar_test::run_quentar("i=deck.k", where, quentar_test::with_threads(threads));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("Termination at time"), std::string::npos) << r.output;
    return where;
  }
};

}  // namespace split_decks
