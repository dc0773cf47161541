// A material deck as a user runs it: the decks of one folder of tests/decks
// run through the executable in a folder of their own, with the readers of
// element.out and of the material report that the deck tests check.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/history_file.h"
#include "core/mesh/material_codes.h"
#include "tests/support/quentar_run.h"

namespace material_test {

class MaterialDeck : public quentar_test::RunFolder {
 protected:
  explicit MaterialDeck(std::string deck_folder) : deck_folder_(std::move(deck_folder)) {}

  void run(const std::string& deck) { run_to_end("i='" + quentar_test::deck_path(deck_folder_, deck) + "'"); }

  // Runs a deck that must stop in set-up with an input error; returns the
  // run's console output.
  std::string run_failing(const std::string& deck) const {
    const quentar_test::RunResult r = run_deck(deck_folder_, deck);
    EXPECT_NE(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("Termination at time"), std::string::npos) << r.output;
    return r.output;
  }

  // The one-element deck of expect_card_error.
  static std::string card_deck(const std::string& keyword, const std::string& card) {
    return "*UNIT_SYSTEM\nSI\n*NODE\n1, 0, 0, 0\n2, 0.001, 0, 0\n3, 0.001, 0.001, 0\n4, 0, 0.001, 0\n"
           "5, 0, 0, 0.001\n6, 0.001, 0, 0.001\n7, 0.001, 0.001, 0.001\n8, 0, 0.001, 0.001\n"
           "*ELEMENT_SOLID\n1, 1, 1, 2, 3, 4, 5, 6, 7, 8\n*PART\n1, 1\n*" +
           keyword + "\n\"card\"\n" + card + "\n*CURVE\n\"curve\"\n1\n0, 0\n1, 1e9\n*CURVE\n\"curve\"\n2\n" +
           "0, 0\n1, 1\n*TIME\n1e-6\n*END\n";
  }

  // Runs a one-element deck (a 1 mm cube, part 1 of material 1, curves 1
  // and 2 rising from (0, 0) to (1, 1e9) and (1, 1)) with one material card:
  // the keyword and its data lines, the first of them line 18 of the deck.
  // The run must stop at set-up with status 1 and leave an error record of
  // the keyword with `record` ("line,field#text" of the error file, or the
  // text alone for a message without a position).
  void expect_card_error(const std::string& keyword, const std::string& card, const std::string& record) const {
    std::filesystem::remove(folder_ / "quentar.err");
    std::ofstream(folder_ / "card.k") << card_deck(keyword, card);
    const quentar_test::RunResult r = quentar_test::run_quentar("i=card.k", folder_);
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_EQ(r.output.find("Termination at time"), std::string::npos) << r.output;
    const std::string errors = file("quentar.err");
    // The error file names the command as its message catalogue does.
    std::string name = keyword == "MAT_CONCRETE_2018" ? "MAT_CONCRETE" : keyword;
    if (keyword == "MAT_ORTHOTROPIC_2") name = "MAT_OTHOTROPIC_2";
    if (keyword == "MAT_MULTILAYER_ORTHOTROPIC") name = "MAT_MULTILAYER_OTHOTROPIC";
    EXPECT_NE(errors.find("#E#" + name), std::string::npos) << errors;
    // A positioned record names the deck file before its line and field.
    const bool positioned = record.find(',') < record.find('#');
    EXPECT_NE(errors.find((positioned ? "#card.k#" : "#") + record + "#"), std::string::npos) << errors;
  }

  // element.out rows at times after 0.
  quentar_test::History element_rows(std::size_t at_least) const {
    quentar_test::History h = quentar_test::read_history(folder_ / "element.out");
    EXPECT_EQ(h.problems, "");
    std::erase_if(h.rows, [](const std::vector<double>& r) { return !(r[0] > 0.0); });
    EXPECT_GE(h.rows.size(), at_least);
    return h;
  }

  // The rows of one element and integration point.
  static std::vector<std::vector<double>> point_rows(const quentar_test::History& h, int element, int point = 1) {
    const int id = h.column("Element id"), ip = h.column("Integration point id");
    std::vector<std::vector<double>> out;
    for (const auto& r : h.rows)
      if (std::lround(r[id]) == element && std::lround(r[ip]) == point) out.push_back(r);
    return out;
  }

  // The value of the first report line of a label ("  <label>", blanks,
  // the value).
  std::string report_value(const std::string& label) const {
    const std::string text = file("quentar.info");
    const std::string key = "\n  " + label + "  ";
    const std::size_t at = text.find(key);
    if (at == std::string::npos) return "(missing " + label + ")";
    const std::size_t end = text.find('\n', at + 1);
    std::string value = text.substr(at + key.size(), end - at - key.size());
    value.erase(0, value.find_first_not_of(' '));
    while (!value.empty() && value.back() == ' ') value.pop_back();
    return value;
  }

 private:
  std::string deck_folder_;
};

}  // namespace material_test
