// Shared set-up of the command-file reader tests: fresh pools, parameters and
// counters, small decks written into the private test folder, the fixtures
// under tests/decks/reader, and the line list read back as text.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/database/fixed_format.h"
#include "core/input/expression_hooks.h"
#include "core/input/keyword_store.h"
#include "core/input/python_hooks.h"
#include "core/input/reader.h"
#include "core/input/repeats.h"
#include "core/input/transforms.h"
#include "keyword_test_support.h"
#include "tests/support/build_paths.h"

// Runs a statement that must end the process with status 1 and matches the
// regex against what it printed (standard output goes to standard error).
#define EXPECT_INPUT_ERROR(statement, regex)                         \
  EXPECT_EXIT(                                                       \
      {                                                              \
        std::fflush(stdout);                                         \
        dup2(STDERR_FILENO, STDOUT_FILENO);                          \
        statement;                                                   \
      },                                                             \
      ::testing::ExitedWithCode(1), regex)

namespace reader_test {

inline std::string fixture(const std::string& relative) {
  return std::string(QUENTAR_SOURCE_DIR) + "/tests/decks/reader/" + relative;
}

// Writes a deck (creating its folders) under the test folder; returns its path.
inline std::string write_deck(const std::string& relative, const std::string& text) {
  const std::filesystem::path path = input_test::test_folder() / "decks" / relative;
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << text;
  return path.string();
}

// The texts of the line list, trailing blanks removed.
inline std::vector<std::string> stored_lines() {
  std::vector<std::string> lines;
  for (std::int32_t n = 1; n <= keyword_store.line_count; ++n) {
    lines.push_back(line_text(stored_line_text(kLineListSlot, n)));
  }
  return lines;
}

// The stored lines without the framing a main file gets at its end
// ("*TRANSFORM_END", "1") and the final "*END".
inline std::vector<std::string> deck_lines() {
  std::vector<std::string> lines = stored_lines();
  if (lines.size() >= 3 && lines.back() == "*END") lines.resize(lines.size() - 3);
  return lines;
}

inline void read_deck(const std::string& path) { read_input_deck({path}); }

// Reads a deck given as text (written as main.k under `folder`).
inline std::vector<std::string> read_text(const std::string& text, const std::string& folder = "case") {
  read_deck(write_deck(folder + "/main.k", text));
  return deck_lines();
}

class ReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    input_test::fresh_pools();
    input_test::fresh_messages();
    reset_stand_in_parameters();
    python_modules_reset();
    transform_events_reset();
    std::fill(std::begin(repeat_cycle_counters), std::end(repeat_cycle_counters), 0);
    std::filesystem::remove_all(input_test::test_folder() / "decks");
  }
};

}  // namespace reader_test
