// A run folder for the SPH deck tests: the decks of tests/decks/sph as text,
// edited copies of them, and runs of such a text through the executable.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/quentar_run.h"

namespace sph_test {

class SphDeckFolder : public quentar_test::RunFolder {
 protected:
  static std::string deck_text(const std::string& deck) {
    std::ifstream in(quentar_test::deck_path("sph", deck));
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // The text with the first place of each edit's first string replaced by
  // its second (a missing place fails the test).
  static std::string edited(std::string text, const std::vector<std::pair<std::string, std::string>>& edits) {
    for (const auto& [from, to] : edits) {
      const std::size_t at = text.find(from);
      EXPECT_NE(at, std::string::npos) << from;
      if (at != std::string::npos) text.replace(at, from.size(), to);
    }
    return text;
  }
  quentar_test::RunResult run_text(const std::string& text, const std::string& launcher = "") {
    std::ofstream(folder_ / "deck.k") << text;
    return quentar_test::run_quentar("i=deck.k", folder_, launcher);
  }
};

}  // namespace sph_test
