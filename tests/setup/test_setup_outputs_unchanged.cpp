// What set-up writes stays the same as set-up gets faster: every deck of
// examples/ and tests/decks/ runs in set-up-only mode ("m=4") and its
// quentar.info, quentar.att and history-file headers must match the texts
// stored in tests/setup/setup_outputs/. Lines that differ from run to run (the
// date and time banner, memory figures) are left out, and the source folder
// is written as "<source>".
//
// A change that alters these outputs on purpose regenerates the stored texts
// (QUENTAR_SETUP_OUTPUTS_BINARY names another executable to run, the build of
// the main branch, say):
//   QUENTAR_WRITE_SETUP_OUTPUTS=1 ./tests/test_setup --gtest_filter='*SetupOutputs*'
// Decks added after the texts were stored are listed but not compared until
// their text is stored.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/build_paths.h"

namespace fs = std::filesystem;

namespace {

const fs::path kSource = QUENTAR_SOURCE_DIR;
const fs::path kStored = kSource / "tests" / "setup" / "setup_outputs";

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void replace_all(std::string& text, const std::string& from, const std::string& to) {
  if (from.empty()) return;
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// Lines kept from one written file: every line of the reports, only the "#"
// header lines of a history file.
std::string kept_lines(const std::string& text, bool history) {
  static const std::regex banner(R"(\|\d{1,2}/\d{1,2}/\d{4} \d{1,2}:\d\d:\d\d [AP]M\|)");
  static const std::regex memory(R"(^ *(CPU|GPU|Used CPU memory|Used GPU memory): +[0-9.]+ *[KMG]?B *$)");
  std::string kept;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (history && (line.empty() || line[0] != '#')) continue;
    if (std::regex_search(line, banner) || std::regex_match(line, memory)) continue;
    kept += line;
    kept += '\n';
  }
  return kept;
}

// The stored name of a deck: its path below the source folder, "/" as "__".
std::string stored_name(const fs::path& deck) {
  std::string name = fs::relative(deck, kSource).generic_string();
  replace_all(name, "/", "__");
  return name + ".txt";
}

// Runs the deck in set-up-only mode from its own folder, writing into a
// folder of its own, and returns the kept lines of the files it wrote.
std::string setup_outputs(const fs::path& deck) {
  std::string pattern = (fs::temp_directory_path() / "quentar_setup_outputs_XXXXXX").string();
  const char* made = mkdtemp(pattern.data());
  EXPECT_NE(made, nullptr);
  const fs::path out = pattern;
  const char* other = std::getenv("QUENTAR_SETUP_OUTPUTS_BINARY");
  const std::string binary = other != nullptr ? other : QUENTAR_BINARY;
  const std::string command = "cd '" + deck.parent_path().string() + "' && OMP_NUM_THREADS=1 '" + binary +
                              "' i='" + deck.filename().string() + "' o='" + out.string() +
                              "' m=4 > /dev/null 2>&1";
  const int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status)) << deck;
  std::vector<fs::path> histories;
  for (const auto& entry : fs::directory_iterator(out))
    if (entry.path().extension() == ".out") histories.push_back(entry.path());
  std::sort(histories.begin(), histories.end());
  std::string all;
  auto add = [&](const fs::path& file, bool history) {
    if (!fs::exists(file)) return;
    all += "==== " + file.filename().string() + " ====\n";
    all += kept_lines(read_text(file), history);
  };
  add(out / "quentar.info", false);
  add(out / "quentar.att", false);
  for (const fs::path& h : histories) add(h, true);
  replace_all(all, out.string(), "<output>");
  replace_all(all, kSource.string(), "<source>");
  fs::remove_all(out);
  return all;
}

// The deck folders: examples/ and each folder of tests/decks/ (with the
// folders below it).
std::vector<std::string> deck_folders() {
  std::vector<std::string> folders = {"examples"};
  for (const auto& entry : fs::directory_iterator(kSource / "tests" / "decks"))
    if (entry.is_directory()) folders.push_back("tests/decks/" + entry.path().filename().string());
  std::sort(folders.begin(), folders.end());
  return folders;
}

std::vector<fs::path> decks_of(const std::string& folder) {
  std::vector<fs::path> decks;
  for (const auto& entry : fs::recursive_directory_iterator(kSource / folder))
    if (entry.is_regular_file() && entry.path().extension() == ".k") decks.push_back(entry.path());
  std::sort(decks.begin(), decks.end());
  return decks;
}

// The set-up outputs of the decks, found by a few set-ups at once (each
// runs the solver on one thread; the sanitizer pass runs them through its
// slower solver).
std::vector<std::string> outputs_of(const std::vector<fs::path>& decks) {
  std::vector<std::string> outputs(decks.size());
  std::atomic<std::size_t> next{0};
  const unsigned workers = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
  std::vector<std::thread> team;
  for (unsigned w = 0; w < workers; ++w)
    team.emplace_back([&] {
      for (std::size_t k = next++; k < decks.size(); k = next++) outputs[k] = setup_outputs(decks[k]);
    });
  for (std::thread& t : team) t.join();
  return outputs;
}

// One test per deck folder, so that no test runs hundreds of set-ups. Only
// decks with a stored text are set up (the others are listed); in writing
// mode every deck of the folder is.
class SetupOutputs : public ::testing::TestWithParam<std::string> {};

TEST_P(SetupOutputs, ReportsAndHistoryHeadersAreUnchanged) {
  const bool write = std::getenv("QUENTAR_WRITE_SETUP_OUTPUTS") != nullptr;
  if (write) fs::create_directories(kStored);
  std::vector<fs::path> decks;
  for (const fs::path& deck : decks_of(GetParam())) {
    if (write || fs::exists(kStored / stored_name(deck)))
      decks.push_back(deck);
    else
      std::printf("no stored set-up outputs for %s\n", deck.string().c_str());
  }
  const std::vector<std::string> outputs = outputs_of(decks);
  for (std::size_t k = 0; k < decks.size(); ++k) {
    const fs::path stored = kStored / stored_name(decks[k]);
    if (write)
      std::ofstream(stored, std::ios::binary) << outputs[k];
    else
      EXPECT_EQ(outputs[k], read_text(stored)) << decks[k];
  }
}

INSTANTIATE_TEST_SUITE_P(Folders, SetupOutputs, ::testing::ValuesIn(deck_folders()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string name = info.param.substr(info.param.rfind('/') + 1);
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

// The stored texts still cover a good share of the decks.
TEST(SetupOutputsStored, CoverAtLeastThirtyDecks) {
  int stored = 0;
  for (const std::string& folder : deck_folders())
    for (const fs::path& deck : decks_of(folder)) stored += fs::exists(kStored / stored_name(deck)) ? 1 : 0;
  EXPECT_GE(stored, 30);
}

}  // namespace
