// Deck runs of the mesh generators that edit the stored commands: a run
// with a thread count, report values, part masses, node positions of the
// first output row, and variants of a deck with one line replaced that must
// end with an input error.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../support/history_file.h"
#include "../support/quentar_run.h"

namespace mesh_deck {

class MeshDeck : public quentar_test::RunFolder {
 protected:
  explicit MeshDeck(std::string deck_folder) : deck_folder_(std::move(deck_folder)) {}

  // Runs a deck of the folder to its end with the thread count; returns the
  // histories for comparisons between runs.
  std::string run(const std::string& deck, const std::string& threads = "1") const {
    const quentar_test::RunResult r = run_deck(deck_folder_, deck, "", "env OMP_NUM_THREADS=" + threads);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("Termination at time"), std::string::npos) << r.output;
    return file("node.out") + file("element.out") + file("energy.out");
  }
  quentar_test::History history(const std::string& name) const { return quentar_test::read_history(folder_ / name); }

  // The value behind a report label after position `from` of quentar.info.
  double report_value(const std::string& label, std::size_t from = 0) const {
    const std::string info = file("quentar.info");
    const std::size_t at = info.find("\n  " + label, from);
    if (at == std::string::npos) return std::nan("");
    return std::strtod(info.c_str() + at + 3 + label.size(), nullptr);
  }
  double part_mass(int id) const {
    const std::string info = file("quentar.info");
    const std::size_t block =
        info.find("  PART ID                     " + std::to_string(id) + "\n", info.find("[ PART DATA ]"));
    return block == std::string::npos ? std::nan("") : report_value("Mass", block);
  }

  // Node ID -> (x, y, z) of the rows at time `time` of node.out (a
  // negative time: the last rows).
  std::map<int, std::vector<double>> positions_at(double time) const {
    const quentar_test::History h = history("node.out");
    if (time < 0.0 && !h.rows.empty()) time = h.rows.back()[0];
    const int id = h.column("Node id"), x = h.column("X-coordinate");
    std::map<int, std::vector<double>> out;
    for (const auto& r : h.rows)
      if (std::abs(r[0] - time) < 1e-12)
        out[static_cast<int>(r[static_cast<std::size_t>(id)])] = {r[static_cast<std::size_t>(x)],
                                                                  r[static_cast<std::size_t>(x) + 1],
                                                                  r[static_cast<std::size_t>(x) + 2]};
    return out;
  }

  // The text of a deck of the folder.
  std::string deck_text(const std::string& deck) const {
    std::ifstream in(quentar_test::deck_path(deck_folder_, deck));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Runs a command file given as text (written into the run folder).
  quentar_test::RunResult run_text(const std::string& text) const {
    std::ofstream(folder_ / "variant.k") << text;
    return quentar_test::run_quentar("i=variant.k", folder_);
  }

  // The deck with `line` replaced must end with an input error and the message.
  void expect_input_error(const std::string& deck, const std::string& line, const std::string& replacement,
                          const std::string& message) const {
    RunFolder::expect_input_error(deck_text(deck), {{line, replacement}}, message);
  }

  std::string deck_folder_;
};

}  // namespace mesh_deck
