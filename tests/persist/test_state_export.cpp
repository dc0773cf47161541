// The state-0 export at restart dumps and its re-reading: the exported deck
// with "*INCLUDE_BINARY" of the node velocities and the point states gives
// the model of the dump back; "*INITIAL_STATE" starts points in a given
// state; damaged, foreign and missing state files and bad records stop the
// run with an input error.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "core/database/file_units.h"
#include "core/mesh/material_codes.h"
#include "core/persist/state_files.h"
#include "tests/support/history_file.h"
#include "tests/support/quentar_run.h"

namespace {

namespace fs = std::filesystem;
using quentar_test::RunFolder;
using quentar_test::RunResult;
using quentar_test::read_history;
using quentar_test::History;

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void copy_into(const fs::path& from, const fs::path& to, const std::vector<std::string>& names) {
  fs::create_directories(to);
  for (const std::string& n : names) fs::copy_file(from / n, to / n, fs::copy_options::overwrite_existing);
}

// The row nearest to time t among rows.
std::vector<double> nearest(const std::vector<std::vector<double>>& rows, double t) {
  std::vector<double> best;
  for (const auto& r : rows)
    if (best.empty() || std::abs(r[0] - t) < std::abs(best[0] - t)) best = r;
  return best;
}

// The last z-velocity of a part in part.out (0 when it has no row).
double final_vz(const fs::path& part_out, int part) {
  const History h = read_history(part_out);
  const auto rows = h.rows_of("Part id", part);
  return rows.empty() ? 0.0 : rows.back()[h.column("Velocity in Z-direction")];
}

class StateExport : public RunFolder {
 protected:
  const std::vector<std::string> kExportFiles = {"quentar_state1.k", "quentar_state1.bin", "quentar_state_velo1.bin"};

  // Runs `deck` of tests/decks/export in the folder and the continuation deck
  // in folder/<sub> on the files of the first export.
  RunResult continue_in(const std::string& sub, const std::string& deck, int threads = 1) {
    const fs::path where = folder_ / sub;
    copy_into(folder_, where, kExportFiles);
    fs::copy_file(quentar_test::deck_path("export", deck), where / deck, fs::copy_options::overwrite_existing);
    return quentar_test::run_quentar("i=" + deck, where, quentar_test::with_threads(threads));
  }

  // The striking blocks of tests/decks/contact run whole (in folder/whole)
  // and exported 4 us into their impact (in the folder); the deck text, where
  // its output lines begin and where its "*CONTACT" begins.
  struct StrikingBlocks {
    bool ok = false;
    std::string blocks;
    std::size_t at = 0, contact = 0;
  };
  StrikingBlocks run_striking_blocks() {
    StrikingBlocks sb;
    sb.blocks = read_text(quentar_test::deck_path("contact", "striking_blocks.k"));
    const std::string tail = "*OUTPUT\n1.0, 2e-07\n*TIME\n0.00015\n";
    sb.at = sb.blocks.find(tail);
    sb.contact = sb.blocks.find("*CONTACT\n");
    if (sb.at == std::string::npos || sb.contact == std::string::npos) return sb;
    fs::create_directories(folder_ / "whole");
    std::ofstream(folder_ / "whole" / "whole.k") << sb.blocks;
    if (quentar_test::run_quentar("i=whole.k", folder_ / "whole", quentar_test::with_threads(1)).status != 0) return sb;
    std::string exported = sb.blocks;
    exported.replace(sb.at, tail.size(),
                     "*OUTPUT\n1.0, 2e-07, 5.4e-5\n0, 0, 0, 0, 2\n*OUTPUT_STATE\n100, 0\n*TIME\n5.4e-05\n");
    std::ofstream(folder_ / "export.k") << exported;
    sb.ok = quentar_test::run_quentar("i=export.k", folder_, quentar_test::with_threads(1)).status == 0;
    return sb;
  }
};

TEST_F(StateExport, ExportedDeckHoldsTheMeshAndNamesBothStateFiles) {
  run_to_end("i='" + quentar_test::deck_path("export", "pulled_pair.k") + "'");
  for (const std::string& n : kExportFiles) EXPECT_TRUE(fs::exists(folder_ / n)) << n;
  // No bolt pairs: the bolt deck exists and is empty.
  ASSERT_TRUE(fs::exists(folder_ / "quentar_state_bolt1.k"));
  EXPECT_EQ(fs::file_size(folder_ / "quentar_state_bolt1.k"), 0u);
  const std::string deck = read_text(folder_ / "quentar_state1.k");
  EXPECT_NE(deck.find("*INCLUDE_BINARY\nquentar_state_velo1.bin\n"), std::string::npos) << deck;
  EXPECT_NE(deck.find("*INCLUDE_BINARY\nquentar_state1.bin\n"), std::string::npos) << deck;
  // A linear tetrahedron fills the eight node fields with its fourth node.
  EXPECT_NE(deck.find("        20,         2,       105,       106,       107,       109,       109,       109,"
                      "       109,       109\n"),
            std::string::npos)
      << deck;
  EXPECT_NE(deck.find("        10,         1,       101,       102,"), std::string::npos) << deck;
  EXPECT_EQ(deck.substr(deck.size() - 5), "*END\n");

  // The origin of the export (dump 1, 9 nodes, 9 points, the dump time),
  // then one sub-block of 9 points (8 of the hexahedron, 1 of the
  // tetrahedron), tetrahedron first, 4 integers and 83 reals each.
  ASSERT_TRUE(open_unit(300, (folder_ / "quentar_state1.bin").string(),
                        {UnitStatus::old_file, UnitForm::unformatted, UnitPosition::rewind, UnitAction::read}));
  std::int32_t type = 0;
  ASSERT_TRUE(read_state_block_type(300, type));
  EXPECT_EQ(type, kStateBlockType);
  StateSubBlock block;
  std::string error;
  ASSERT_EQ(read_state_sub_block(300, block, error), StateReadStatus::ok) << error;
  ASSERT_EQ(block.kind, kStateKindOrigin);
  ASSERT_EQ(block.count, 1);
  EXPECT_EQ((std::vector<std::int32_t>{block.int_at(0), block.int_at(1), block.int_at(2)}),
            (std::vector<std::int32_t>{1, 9, 9}));
  EXPECT_GE(block.real_at(0), 3e-6);  // the first step past the dump interval
  EXPECT_LT(block.real_at(0), 4e-6);
  ASSERT_EQ(read_state_sub_block(300, block, error), StateReadStatus::ok) << error;
  EXPECT_EQ(block.kind, kStateKindFull);
  ASSERT_EQ(block.count, 9);
  std::vector<std::int32_t> first_two;
  for (int k = 0; k < 8; ++k) first_two.push_back(block.int_at(k));
  EXPECT_EQ(first_two, (std::vector<std::int32_t>{20, 1, 1, 2, 10, 2, 1, 2}));
  EXPECT_NEAR(block.real_at(0), 0.01 * 0.01 * 0.01 / 6.0, 1e-12);  // initial volume of the tetrahedron
  EXPECT_GT(block.real_at(82), 0.0);                                // its internal energy
  EXPECT_EQ(read_state_sub_block(300, block, error), StateReadStatus::end);
  close_unit(300);
}

// The time of the export in folder (the origin block of its state file).
double export_time(const fs::path& folder) {
  if (!open_unit(300, (folder / "quentar_state1.bin").string(),
                 {UnitStatus::old_file, UnitForm::unformatted, UnitPosition::rewind, UnitAction::read})) {
    ADD_FAILURE() << "no state file in " << folder;
    return 0.0;
  }
  std::int32_t type = 0;
  StateSubBlock block;
  std::string error;
  const bool read = read_state_block_type(300, type) && read_state_sub_block(300, block, error) == StateReadStatus::ok;
  close_unit(300);
  if (!read || block.kind != kStateKindOrigin || block.count < 1) {
    ADD_FAILURE() << "no origin in the state file of " << folder << ": " << error;
    return 0.0;
  }
  return block.real_at(0);
}

// The index of the row nearest to time t among rows.
std::size_t nearest_index(const std::vector<std::vector<double>>& rows, double t) {
  std::size_t best = 0;
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (std::abs(rows[i][0] - t) < std::abs(rows[best][0] - t)) best = i;
  return best;
}

// Rows of a history written every step hold, at time t(k), the positions
// x(k) and the half-step velocities v(k - 1/2). A dump at t(k) exports the
// state of its step's force pass, t(k - 1): the positions of row k - 1 and
// the velocity v(k - 1/2) - (v(k - 1/2) - v(k - 3/2)) dt(k - 1) / (dt(k - 2)
// + dt(k - 1)). The value of `column` in that state, k the row of the dump.
double value_at_export(const std::vector<std::vector<double>>& rows, std::size_t k, int column, bool velocity) {
  if (k < 2 || k >= rows.size()) {
    ADD_FAILURE() << "no two rows before the dump's";
    return 0.0;
  }
  if (!velocity) return rows[k - 1][column];
  const double late = rows[k][0] - rows[k - 1][0], early = rows[k - 1][0] - rows[k - 2][0];
  return rows[k][column] - (rows[k][column] - rows[k - 1][column]) * late / (early + late);
}

// The model-total row of part.out in `again` at its start has the momentum
// of the state exported in `first` (part.out written every step), within
// `share` of its largest component.
void expect_same_momentum(const fs::path& first, const fs::path& again, double share) {
  const History before = read_history(first / "part.out");
  const History after = read_history(again / "part.out");
  const auto total = before.rows_of("Part id", 0);
  const std::size_t k = nearest_index(total, export_time(first));
  const auto rows = after.rows_of("Part id", 0);
  ASSERT_FALSE(rows.empty());
  double size = 0.0;
  for (const char* axis : {"X", "Y", "Z"})
    size = std::max(size, std::abs(value_at_export(total, k, before.column(std::string("Momentum in ") + axis + "-direction"), true)));
  ASSERT_GT(size, 0.0);
  for (const char* axis : {"X", "Y", "Z"}) {
    const int c = before.column(std::string("Momentum in ") + axis + "-direction");
    EXPECT_NEAR(rows.front()[c], value_at_export(total, k, c, true), share * size) << axis;
  }
}

// The continued run starts where the first one was at the dump: node
// positions and velocities, point stresses and strains, kinetic energy.
TEST_F(StateExport, RereadModelStartsFromTheDumpState) {
  run_to_end("i='" + quentar_test::deck_path("export", "pulled_pair.k") + "'");
  const RunResult r = continue_in("again", "reread.k");
  ASSERT_EQ(r.status, 0) << r.output;
  const History old_nodes = read_history(folder_ / "node.out");
  const History new_nodes = read_history(folder_ / "again" / "node.out");
  const std::vector<double> start = new_nodes.rows_of("Node id", 109).front();
  ASSERT_EQ(start[0], 0.0);
  // The first dump follows the first step that reaches 3 us (the row at
  // 3.72 us); it holds the state at the start of that step.
  const int z = new_nodes.column("Z-coordinate"), vz = new_nodes.column("Z-velocity");
  const int dz = new_nodes.column("Z-displacement");
  const auto old_rows_109 = old_nodes.rows_of("Node id", 109);
  const std::size_t k = nearest_index(old_rows_109, export_time(folder_));
  EXPECT_NEAR(old_rows_109[k][0], 3.72e-6, 0.01e-6);
  EXPECT_NEAR(start[z], value_at_export(old_rows_109, k, z, false), 1e-9);
  // The deck's position (nine digits) is the one the node had then (z = 0.02
  // + its displacement), not the one of the dump's row, 7.5e-8 m on.
  const std::string deck = read_text(folder_ / "quentar_state1.k");
  const std::size_t line = deck.find("\n       109,");
  ASSERT_NE(line, std::string::npos);
  const double exported_z = std::stod(deck.substr(deck.rfind(',', deck.find('\n', line + 1)) + 1));
  EXPECT_NEAR(exported_z - 0.02, value_at_export(old_rows_109, k, dz, false), 2e-10);
  EXPECT_GT(std::abs(old_rows_109[k][dz] - old_rows_109[k - 1][dz]), 5e-8);
  const double velocity = value_at_export(old_rows_109, k, vz, true);
  EXPECT_NEAR(start[vz], velocity, 1e-4 * std::abs(velocity));
  EXPECT_GT(std::abs(start[vz]), 0.05);  // velocities restored, not at rest

  // The model's momentum comes back with the velocities.
  expect_same_momentum(folder_, folder_ / "again", 1e-3);

  // Shear stress and strain of every point of the hexahedron come back (the
  // point state of the exported step, at the positions the deck holds).
  const History old_elements = read_history(folder_ / "element.out");
  const History new_elements = read_history(folder_ / "again" / "element.out");
  const int xy = new_elements.column("Stress XY"), exy = new_elements.column("Strain XY");
  const auto old_rows = old_elements.rows_of("Element id", 10);
  const auto new_rows = new_elements.rows_of("Element id", 10);
  for (int ip = 1; ip <= 8; ++ip) {
    std::vector<double> before, after;
    for (const auto& row : old_rows)
      if (row[2] == ip && row[0] < old_rows_109[k][0] - 1e-9) before = row;  // last row before the dump's
    for (const auto& row : new_rows)
      if (row[2] == ip && row[0] == 0.0) after = row;
    ASSERT_FALSE(before.empty() || after.empty()) << ip;
    EXPECT_NEAR(after[xy], before[xy], 1e-4 * std::abs(before[xy]) + 1.0) << ip;
    EXPECT_NEAR(after[exy], before[exy], 1e-4 * std::abs(before[exy]) + 1e-12) << ip;
  }
}

// A Taylor impact exported at 30 us and continued for 30 us ends as the
// uninterrupted run; energies match at the dump and the balance is flat;
// 1 and 4 threads give the same continuation. The rod is the coarse one of
// tests/decks/metal/taylor_mesh_coarse.k, whose free-end centre is node 183.
TEST_F(StateExport, TaylorImpactContinuedFromItsExportEndsAsTheWholeRun) {
  run_to_end("i='" + quentar_test::deck_path("export", "taylor_export.k") + "'");
  const RunResult one = continue_in("one", "taylor_continue.k", 1);
  ASSERT_EQ(one.status, 0) << one.output;
  const RunResult four = continue_in("four", "taylor_continue.k", 4);
  ASSERT_EQ(four.status, 0) << four.output;
  EXPECT_EQ(read_text(folder_ / "one" / "node.out"), read_text(folder_ / "four" / "node.out"));
  EXPECT_EQ(read_text(folder_ / "one" / "element.out"), read_text(folder_ / "four" / "element.out"));

  const History whole = read_history(folder_ / "node.out");
  const History rest = read_history(folder_ / "one" / "node.out");
  const int z = whole.column("Z-coordinate");
  const double length = whole.rows_of("Node id", 183).back()[z];
  const double continued = rest.rows_of("Node id", 183).back()[z];
  EXPECT_LT(length, 0.0254 * 0.75);  // the rod did shorten
  EXPECT_NEAR(continued, length, 0.01 * length);

  const History e_whole = read_history(folder_ / "energy.out");
  const History e_rest = read_history(folder_ / "one" / "energy.out");
  const int total = e_whole.column("Energy balance");
  const double at_dump = nearest(e_whole.rows, 30.0e-6)[total];
  const double start = e_rest.rows.front()[total];
  EXPECT_NEAR(start, at_dump, 0.01 * at_dump);
  for (const auto& row : e_rest.rows) EXPECT_NEAR(row[total], start, 0.02 * start) << "t = " << row[0];
}

TEST_F(StateExport, InitialStateSetsOnePointsStressStrainAndEnergy) {
  run_to_end("i='" + quentar_test::deck_path("export", "initial_state.k") + "'");
  const History elements = read_history(folder_ / "element.out");
  const int xy = elements.column("Stress XY"), exy = elements.column("Strain XY");
  for (const auto& row : elements.rows_of("Element id", 10)) {
    if (row[0] != 0.0) continue;
    const bool given = row[2] == 1;
    EXPECT_NEAR(row[xy], given ? 5.0e6 : 0.0, 1.0) << row[2];
    EXPECT_NEAR(row[exy], given ? 1.0e-4 : 0.0, 1e-12) << row[2];
  }
  const History energy = read_history(folder_ / "energy.out");
  const int total = energy.column("Energy balance");
  const int plastic = energy.column("Internal - plastic and viscous work");
  const int elastic = energy.column("Internal - elastic energy");
  const auto& first = energy.rows.front();
  EXPECT_NEAR(first[plastic] + first[elastic], 0.25, 1e-4);
  for (const auto& row : energy.rows) EXPECT_NEAR(row[total], 0.25, 0.02 * 0.25) << "t = " << row[0];
}

// A point given its stress without an energy (0) starts with the energy that
// stress stores: the shear of 5 MPa on a point of 0.125 cm^3 of copper
// (G = 124 GPa / 2.68) stores tau^2 V / 2G = 33.8 uJ. The elastic energy of
// the first row holds it (the elastic model books its points' energies as
// its elastic energy), the plastic work never drops below zero, and the
// balance stays where it started while the point unloads.
TEST_F(StateExport, InitialStateWithoutEnergyStartsWithTheEnergyItsStressStores) {
  const std::string base = read_text(quentar_test::deck_path("export", "initial_state.k"));
  const std::string jc =
      "*MAT_JC\n1, 8960.0, 124.0e9, 0.34\n90.0e6, 292.0e6, 0.31, 0.025, 1.09, 293.0, 1356.0, 1.0\n383.0, 0.9\n";
  struct Case {
    const char* name;
    std::string material;
  };
  const Case cases[] = {{"Johnson-Cook", jc}, {"elastic", "*MAT_ELASTIC\n1, 8960.0, 124.0e9, 0.34\n"}};
  const double g = 124.0e9 / (2.0 * 1.34);
  const double stored = 5.0e6 * 5.0e6 / (2.0 * g) * 0.125e-6;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string deck = base;
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {jc, c.material}, {"0, 0, 0, 0, 0, 0, 0, 0.25\n", "0, 0, 0, 0, 0, 0, 0, 0.0\n"}, {"*TIME\n2e-6", "*TIME\n2e-5"}}) {
      const std::size_t at = deck.find(from);
      ASSERT_NE(at, std::string::npos) << from;
      deck.replace(at, from.size(), to);
    }
    std::ofstream(folder_ / "deck.k") << deck;
    const RunResult r = quentar_test::run_quentar("i=deck.k", folder_);
    ASSERT_EQ(r.status, 0) << r.output;
    const History energy = read_history(folder_ / "energy.out");
    ASSERT_EQ(energy.problems, "");
    ASSERT_GE(energy.rows.size(), 10u);
    const int total = energy.column("Energy balance");
    const int plastic = energy.column("Internal - plastic and viscous work");
    const int elastic = energy.column("Internal - elastic energy");
    const auto& first = energy.rows.front();
    EXPECT_NEAR(first[elastic], stored, 1e-4 * stored);
    // The plastic column is the work of the forces less the elastic energy
    // the points keep in single precision: an elastic material shows that
    // rounding (about 1e-7 of the stored energy, either sign), never more.
    for (const auto& row : energy.rows) {
      EXPECT_GE(row[plastic], -1e-6 * stored) << "t = " << row[0];
      EXPECT_GE(row[elastic], 0.0) << "t = " << row[0];
      EXPECT_NEAR(row[total], first[total], 1e-3 * stored) << "t = " << row[0];
    }
    const History parts = read_history(folder_ / "part.out");
    for (const auto& row : parts.rows_of("Part id", 1))
      EXPECT_GE(row[parts.column("Plastic and viscous work")], -1e-6 * stored) << "t = " << row[0];
  }
}

// A block resting on a plate under gravity, exported with its contact
// state and continued: the contact force goes on from the dump's.
TEST_F(StateExport, RestingBlockContinuesWithItsContactForce) {
  run_to_end("i='" + quentar_test::deck_path("export", "resting_block.k") + "'");
  const std::string deck = read_text(folder_ / "quentar_state1.k");
  EXPECT_NE(deck.find("*INITIAL_CONTACT\n   1,        14,"), std::string::npos) << deck;
  const RunResult r = continue_in("again", "resting_block_continue.k");
  ASSERT_EQ(r.status, 0) << r.output;
  const History old_contact = read_history(folder_ / "contact.out");
  const History new_contact = read_history(folder_ / "again" / "contact.out");
  const int fz = new_contact.column("Contact force in Z-direction");
  // The old rows from the dump on against the new rows from time 0.
  std::vector<std::vector<double>> after;
  for (const auto& row : old_contact.rows)
    if (row[0] > 0.5e-3 - 1e-12) after.push_back(row);
  ASSERT_GE(after.size(), 3u);
  ASSERT_GE(new_contact.rows.size(), 3u);
  for (std::size_t k = 0; k < 2; ++k)
    EXPECT_NEAR(new_contact.rows[k][fz], after[k][fz], 0.02 * std::abs(after[0][fz])) << k;
  EXPECT_GT(new_contact.rows[0][fz], 1.0);

  // Bad "*INITIAL_CONTACT" lines: an unknown node, a point beyond the points
  // of its slave face, lines without a "*CONTACT" definition, and nodes
  // that are no contact face.
  const std::string base = read_text(folder_ / "again" / "resting_block_continue.k");
  const std::string line = "   1,        14,        13,        11,         8,         5,         7,  1e-8, 0, 0, 0";
  struct Case {
    std::string from, to, message;
  };
  const std::vector<Case> cases = {
      {"*TIME", "*INITIAL_CONTACT\n   1,        99,        13,        11,         8,         5,         7,  1e-8, 0, 0, 0\n*TIME",
       "Invalid node ID"},
      {"*TIME", "*INITIAL_CONTACT\n  99,        14,        13,        11,         8,         5,         7,  1e-8, 0, 0, 0\n*TIME",
       "*INITIAL_CONTACT point 99 is outside 1 to"},
      {"*CONTACT\n\"friction\"\n        7\n         6         1         6         2       0.2\n0, 1e-9\n",
       "*INITIAL_CONTACT\n" + line + "\n", "needs a *CONTACT definition"},
      {"*TIME", "*INITIAL_CONTACT\n   1,        14,         1,         2,         8,         5,         7,  1e-8, 0, 0, 0\n*TIME",
       "*INITIAL_CONTACT slave nodes are not a face of a *CONTACT definition"},
      {"*TIME", "*INITIAL_CONTACT\n   1,        14,        13,        11,         8,         1,        14,  1e-8, 0, 0, 0\n*TIME",
       "*INITIAL_CONTACT master nodes are not a face of a *CONTACT definition"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::string text = base;
    const std::size_t at = text.find(c.from);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, c.from.size(), c.to);
    std::ofstream(folder_ / "again" / "variant.k") << text;
    const RunResult bad = quentar_test::run_quentar("i=variant.k", folder_ / "again");
    EXPECT_EQ(bad.status, 1) << bad.output;
    EXPECT_NE(bad.output.find(c.message), std::string::npos) << bad.output;
  }
}

// The striking blocks exported 4 us into their impact and continued: the
// continuation's first contact step is its full step, not a hundredth of
// it; it starts with the elastic energy of the exported step (the stresses
// and the positions of one time), the blocks end at the speeds of the
// whole run (within 0.01 m/s of the 10 m/s exchanged; the steps of the two
// runs differ by 6 %) and the balance of the continuation stays flat.
TEST_F(StateExport, ImpactContinuedMidContactEndsAsTheWholeRun) {
  const StrikingBlocks sb = run_striking_blocks();
  ASSERT_TRUE(sb.ok);
  const std::string& blocks = sb.blocks;
  const std::size_t at = sb.at, contact = sb.contact;
  fs::create_directories(folder_ / "again");
  copy_into(folder_, folder_ / "again", kExportFiles);
  std::ofstream(folder_ / "again" / "again.k")
      << "*UNIT_SYSTEM\nSI\n*INCLUDE\nquentar_state1.k\n*PART\n1, 1\n*PART\n2, 1\n*MAT_ELASTIC\n1, 7850, 210e9, 0.3\n"
      << blocks.substr(contact, at - contact) << "*OUTPUT\n1.0, 2e-07\n*TIME\n9.6e-05\n*END\n";
  const RunResult r = quentar_test::run_quentar("i=again.k", folder_ / "again", quentar_test::with_threads(1));
  ASSERT_EQ(r.status, 0) << r.output;

  const History dt = read_history(folder_ / "again" / "dt.out");
  ASSERT_FALSE(dt.rows.empty());
  const std::vector<double>& first = dt.rows.front();
  EXPECT_GT(first[dt.column("Contact time step size")], 0.5 * first[dt.column("Element time step size")]);
  for (const int part : {1, 2}) {
    const double whole = final_vz(folder_ / "whole" / "part.out", part);
    EXPECT_NEAR(final_vz(folder_ / "again" / "part.out", part), whole, 0.01) << "part " << part;
  }
  EXPECT_GT(final_vz(folder_ / "whole" / "part.out", 2), -2.0);
  const History energy = read_history(folder_ / "again" / "energy.out");
  const History exporting = read_history(folder_ / "energy.out");
  const int elastic = energy.column("Internal - elastic energy");
  ASSERT_FALSE(exporting.rows.empty());
  const double at_export = exporting.rows.back()[elastic];
  ASSERT_GT(at_export, 0.5);
  ASSERT_FALSE(energy.rows.empty());
  EXPECT_NEAR(energy.rows.front()[elastic], at_export, 1e-3 * at_export);
  const int balance = energy.column("Energy balance");
  const int kinetic = energy.column("Kinetic  - physical energy of deformable bodies");
  ASSERT_FALSE(energy.rows.empty());
  const double k0 = energy.rows.front()[kinetic];
  ASSERT_GT(k0, 1.0);
  for (const auto& row : energy.rows)
    EXPECT_NEAR(row[balance], energy.rows.front()[balance], 0.02 * k0) << "t = " << row[0];
}

// The striking blocks exported 4 us into their impact, from a mesh whose
// four-node faces are cut at set-up by where they lie: read again, the
// deformed mesh (and a small extra element of a block far off, which moves
// the centre of that part's faces) cuts many contact faces along the other
// diagonal or takes the other triangle first, and the contact lines, the
// exported ones and those of a build that cut every face along its diagonal
// 1-3, still name their points. Each continuation runs, ends at the speeds
// of the whole run and keeps its energy balance.
TEST_F(StateExport, ContactLinesReadOnFacesCutOtherwise) {
  const StrikingBlocks sb = run_striking_blocks();
  ASSERT_TRUE(sb.ok);
  const std::string& blocks = sb.blocks;
  const std::size_t at = sb.at, contact = sb.contact;
  const std::string state = read_text(folder_ / "quentar_state1.k");
  const std::size_t lines = state.find("*INITIAL_CONTACT\n");
  ASSERT_NE(lines, std::string::npos);
  const std::size_t lines_end = state.find("\n*", lines + 1);
  ASSERT_NE(lines_end, std::string::npos);
  const std::string old_cut = read_text(quentar_test::deck_path("export", "striking_blocks_old_cut.k"));

  struct Case {
    const char* name;
    bool old_lines;  // the lines of the build that cut along the diagonal 1-3
    int part;        // part of the extra element, 0 none
    double x, y;     // its corner
  };
  const Case cases[] = {
      {"as exported", false, 0, 0, 0},         {"part 1 centre moved", false, 1, 0.1, 0.03},
      {"part 2 centre moved", false, 2, -0.08, 0.1}, {"old cut", true, 0, 0, 0},
      {"old cut, part 1 centre moved", true, 1, 0.03, -0.1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path where = folder_ / (std::string("again_") + std::to_string(&c - cases));
    copy_into(folder_, where, kExportFiles);
    if (c.old_lines) {
      std::string text = state;
      text.replace(lines, lines_end + 1 - lines, old_cut.substr(old_cut.find("*INITIAL_CONTACT\n")));
      std::ofstream(where / "quentar_state1.k") << text;
    }
    std::string extra;
    if (c.part != 0) {
      // A 1 mm cube: its mass (8 mg) leaves the part's motion as it is.
      const double h = 0.001;
      extra = "*NODE\n";
      for (int k = 0; k < 8; ++k) {
        const double dx = (k % 4 == 1 || k % 4 == 2) ? h : 0.0, dy = (k % 4 >= 2) ? h : 0.0, dz = k >= 4 ? h : 0.0;
        extra += std::to_string(9001 + k) + ", " + std::to_string(c.x + dx) + ", " + std::to_string(c.y + dy) + ", " +
                 std::to_string(0.05 + dz) + "\n";
      }
      extra += "*ELEMENT_SOLID\n9001, " + std::to_string(c.part) + ", 9001, 9002, 9003, 9004, 9005, 9006, 9007, 9008\n";
    }
    std::ofstream(where / "again.k") << "*UNIT_SYSTEM\nSI\n*INCLUDE\nquentar_state1.k\n" << extra
                                     << "*PART\n1, 1\n*PART\n2, 1\n*MAT_ELASTIC\n1, 7850, 210e9, 0.3\n"
                                     << blocks.substr(contact, at - contact) << "*OUTPUT\n1.0, 2e-07\n*TIME\n9.6e-05\n*END\n";
    const RunResult r = quentar_test::run_quentar("i=again.k", where, quentar_test::with_threads(1));
    ASSERT_EQ(r.status, 0) << r.output;
    for (const int part : {1, 2}) {
      const double whole = final_vz(folder_ / "whole" / "part.out", part);
      EXPECT_NEAR(final_vz(where / "part.out", part), whole, 0.02) << "part " << part;
    }
    const History energy = read_history(where / "energy.out");
    ASSERT_FALSE(energy.rows.empty());
    const int balance = energy.column("Energy balance");
    const double k0 = energy.rows.front()[energy.column("Kinetic  - physical energy of deformable bodies")];
    ASSERT_GT(k0, 1.0);
    for (const auto& row : energy.rows)
      EXPECT_NEAR(row[balance], energy.rows.front()[balance], 0.02 * k0) << "t = " << row[0];
  }
}

// Ties carried by the export come back when its decks are read: nodes tied
// to faces ("*MERGE_NODE_TO_FACE" in the model deck) and the pre-stressed
// bolts (merges of two seed-node geometries in the bolt deck).
TEST_F(StateExport, TiesAndBoltsOfTheExportAreReadBack) {
  struct Case {
    std::string folder, deck, from, to, block, report;
  };
  const std::vector<Case> cases = {
      {"heat", "tied_blocks.k", "1.0, 0.0025\n", "1.0, 0.0025, 0.0025\n0, 0, 0, 0, 2\n*OUTPUT_STATE\n100, 0\n",
       "*MERGE_NODE_TO_FACE\n        11         5         6         7         8\n", "TITLE                       automatic merge"},
      {"loads", "bolt_nut.k", "0.0, 1e-03\n*TIME\n1e-02",
       "0.0, 1e-03, 2e-3\n0, 0, 0, 0, 2\n*OUTPUT_STATE\n100, 0\n*TIME\n2e-03",
       "*MERGE\n\"bolt (5,1)\"\nG, 10001, G, 10002\n*GEOMETRY_SEED_NODE\n10001\n71, 0, 95.0\n", "Number of merged nodes      8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.deck);
    std::string text = read_text(quentar_test::deck_path(c.folder, c.deck));
    const std::size_t at = text.find(c.from);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, c.from.size(), c.to);
    std::ofstream(folder_ / "exporting.k") << text;
    run_to_end("i=exporting.k");
    const bool bolts = c.deck == "bolt_nut.k";
    const std::string written = read_text(folder_ / (bolts ? "quentar_state_bolt1.k" : "quentar_state1.k"));
    EXPECT_NE(written.find(c.block), std::string::npos) << written;
    // The new run: the bolt deck included into the bolt model, or the
    // exported mesh in place of the mesh and its "*MERGE".
    if (bolts) {
      text.replace(text.rfind("*END"), 4, "*INCLUDE\nquentar_state_bolt1.k\n*END");
    } else {
      text.replace(text.find("*NODE"), text.find("*PART") - text.find("*NODE"), "*INCLUDE\nquentar_state1.k\n");
      text.erase(text.find("*MERGE\n"), text.find("*OUTPUT") - text.find("*MERGE\n"));
    }
    std::ofstream(folder_ / "reading.k") << text;
    run_to_end("i=reading.k");
    EXPECT_NE(read_text(folder_ / "quentar.info").find(c.report), std::string::npos);
    // The reading run's own export does not overwrite the deck it read: it
    // goes to "_quentar_state1.k" in the output folder.
    if (!bolts) {
      EXPECT_NE(read_text(folder_ / "_quentar_state1.k").find("*MERGE_NODE_TO_FACE"), std::string::npos);
      EXPECT_EQ(read_text(folder_ / "quentar_state1.k"), written);
    }
  }
}

// An output sensor on an element is exported at its current position and
// watches the continued run from there.
TEST_F(StateExport, SensorsAreExportedAtTheirCurrentPosition) {
  std::string text = read_text(quentar_test::deck_path("sensors", "plate_sensors.k"));
  const std::string output = "*OUTPUT\n0.0, 2e-05\n";
  text.replace(text.find(output), output.size(), "*OUTPUT\n0.0, 2e-05, 3e-4\n0, 0, 0, 0, 2\n*OUTPUT_STATE\n100, 0\n");
  std::ofstream(folder_ / "exporting.k") << text;
  run_to_end("i=exporting.k");
  const std::string deck = read_text(folder_ / "quentar_state1.k");
  const std::size_t at = deck.find("*OUTPUT_SENSOR\n\"centre\"\n         3,         1,");
  ASSERT_NE(at, std::string::npos) << deck;
  // The sensor at the plate's mid-plane moved down with the squeeze.
  const std::string line = deck.substr(at, deck.find('\n', deck.find("3,", at)) - at);
  const double z = std::strtod(line.substr(line.rfind(',') + 1).c_str(), nullptr);
  EXPECT_GT(z, 0.0);
  EXPECT_LT(z, 0.005 - 1e-6) << line;

  // The new run: the exported mesh and sensor in place of the old ones.
  text.replace(text.find("*NODE"), text.find("*PART") - text.find("*NODE"), "*INCLUDE\nquentar_state1.k\n");
  const std::size_t sensor = text.find("*OUTPUT_SENSOR\n\"centre\"");
  text.erase(sensor, text.find("*OUTPUT_SENSOR_PART") - sensor);
  std::ofstream(folder_ / "reading.k") << text;
  run_to_end("i=reading.k");
  const History sensors = read_history(folder_ / "sensor.out");
  ASSERT_FALSE(sensors.rows_of("Sensor id", 3).empty());
}

// The report section of a command in quentar.info, from its heading to the
// next blank line.
std::string report_section(const fs::path& folder, const std::string& heading) {
  const std::string info = read_text(folder / "quentar.info");
  const std::size_t at = info.find(heading);
  if (at == std::string::npos) return {};
  return info.substr(at, info.find("\n\n", info.find("\n", at) + 2) - at);
}

double kinetic_energy(const std::vector<double>& row, const History& h) {
  double sum = 0.0;
  for (std::size_t c = 0; c < h.columns.size(); ++c)
    if (h.columns[c].rfind("Kinetic", 0) == 0) sum += row[c];
  return sum;
}

// The selection of "*OUTPUT_STATE": type 0 with entity 0 (the defaults of
// both fields) and 100 export the whole model, 6 one part; type 0 with an
// entity, an unknown part and an unknown part set are refused against the
// field of "*OUTPUT_STATE" that holds them. The exported deck holds the
// elements of the selected parts and the set-up report says what the export
// holds.
TEST_F(StateExport, SelectionOfTheStateCommandPicksTheExportedParts) {
  const std::string base = read_text(quentar_test::deck_path("export", "resting_block.k"));
  const std::string command = "*OUTPUT_STATE\n100, 0\n";
  struct Case {
    const char* selection;
    const char* report;  // the report line, empty for a refused selection
    bool plate, block;   // elements of parts 1 and 2 in the export
    const char* error = "";  // message and field of a refused selection
    int field = 0;
  };
  const Case cases[] = {
      {"0, 0", "  All parts in restart file", true, true},
      {"0", "  All parts in restart file", true, true},
      {"100, 0", "  All parts in restart file", true, true},
      {"7, -100", "  Part set in restart file   -100", true, true},
      {"6, 2", "  Part ID in restart file     2", false, true},
      {"0, 2", "", false, false, " Invalid entity type", 1},
      {"6, 99", "", false, false, " Invalid part ID", 2},
      {"7, 5", "", false, false, " Invalid part set ID", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selection);
    fs::remove(folder_ / "quentar_state1.k");
    std::string text = base;
    ASSERT_NE(text.find(command), std::string::npos);
    text.replace(text.find(command), command.size(), std::string("*OUTPUT_STATE\n") + c.selection + "\n");
    std::ofstream(folder_ / "selection.k") << text;
    const RunResult r = quentar_test::run_quentar("i=selection.k", folder_);
    if (c.report[0] == '\0') {
      // The data line of the command, counted from 1.
      const std::size_t at = text.find("*OUTPUT_STATE\n");
      const long line = std::count(text.begin(), text.begin() + static_cast<long>(at), '\n') + 2;
      EXPECT_NE(r.status, 0) << r.output;
      EXPECT_NE(r.output.find("Error in command *OUTPUT_STATE at line " + std::to_string(line) + "," +
                              std::to_string(c.field) + " "),
                std::string::npos)
          << r.output;
      EXPECT_NE(r.output.find(std::string(c.error) + "\n"), std::string::npos) << r.output;
      EXPECT_FALSE(fs::exists(folder_ / "quentar_state1.k"));
      continue;
    }
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string report = report_section(folder_, "[ OUTPUT ]") + "\n";
    EXPECT_NE(report.find(std::string(c.report) + "\n"), std::string::npos) << report;
    const std::string deck = read_text(folder_ / "quentar_state1.k");
    EXPECT_EQ(deck.find("\n         1,         1,") != std::string::npos, c.plate) << deck;
    EXPECT_EQ(deck.find("\n         2,         2,") != std::string::npos, c.block) << deck;
    quentar_test::expect_energy_balance_within_work(folder_, 0.01);
  }
}

// A hinge between two rigid parts is exported with its coordinate system at
// its current place (codes as the command spells them, the unlimited
// rotation about x as 0, which the command reads as unlimited); read back it
// reports the same joint,
// and the pendulum goes on with the kinetic energy it had at the dump. A
// joint one of whose parts is not exported is left out.
TEST_F(StateExport, JointsBetweenExportedPartsAreReadBackWithTheirCoordinateSystems) {
  const std::string base = read_text(quentar_test::deck_path("connectors", "hinge_pendulum.k"));
  struct Case {
    const char* selection;
    bool joint;
  };
  for (const Case c : {Case{"100, 0", true}, Case{"6, 2", false}}) {
    SCOPED_TRACE(c.selection);
    std::string text = base;
    text.replace(text.find("*OUTPUT\n1e-2, 1e-2, 1.0\n"), 24,
                 std::string("*OUTPUT\n1e-2, 5e-5, 0.5\n0, 0, 0, 0, 2\n*OUTPUT_STATE\n") + c.selection + "\n");
    text.replace(text.find("*TIME\n4.0,"), 10, "*TIME\n0.6,");
    std::ofstream(folder_ / "exporting.k") << text;
    run_to_end("i=exporting.k");
    const std::string deck = read_text(folder_ / "quentar_state1.k");
    if (!c.joint) {
      EXPECT_EQ(deck.find("*RIGID_BODY_JOINT"), std::string::npos) << deck;
      EXPECT_EQ(deck.find("*COORDINATE_SYSTEM_FIXED"), std::string::npos) << deck;
      continue;
    }
    const std::string block =
        "*RIGID_BODY_JOINT\n\"hinge\"\n7\n"
        "         P,         1,         P,         2,       XYZ,        YZ,         1,         0\n"
        "  0.000E+00,  0.000E+00,  0.000E+00,  0.000E+00,  0.000E+00,  0.000E+00,  0.000E+00,  0.100E-01,  0.000E+00\n"
        "         0,         0,         0,  0.000E+00,  0.000E+00,  0.000E+00,         0,         0,         0\n"
        "*COORDINATE_SYSTEM_FIXED\n\"hinge-1\"\n"
        "         1,  0.00000E+00,  0.00000E+00,  0.00000E+00\n"
        "  1.000000,  0.000000,  0.000000,  0.000000,  1.000000,  0.000000\n";
    EXPECT_NE(deck.find(block), std::string::npos) << deck;

    // The new run: the exported mesh and joint in place of the old ones.
    text.replace(text.find("\n*NODE") + 1, text.find("\n*PART") - text.find("\n*NODE"), "*INCLUDE\nquentar_state1.k\n");
    text.erase(text.find("\n*COORDINATE_SYSTEM_FIXED") + 1,
               text.find("\n*BC_MOTION") - text.find("\n*COORDINATE_SYSTEM_FIXED"));
    text.erase(text.find("*INITIAL_VELOCITY"), text.find("*LOAD_GRAVITY") - text.find("*INITIAL_VELOCITY"));
    const fs::path where = folder_ / "reading";
    copy_into(folder_, where, kExportFiles);
    std::ofstream(where / "reading.k") << text;
    const RunResult r = quentar_test::run_quentar("i=reading.k", where);
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string report = report_section(folder_, "[ RIGID BODY JOINTS ]");
    ASSERT_NE(report.find("Rotational constraints      YZ"), std::string::npos) << report;
    EXPECT_EQ(report_section(where, "[ RIGID BODY JOINTS ]"), report);
    const History old_energy = read_history(folder_ / "energy.out");
    ASSERT_GT(kinetic_energy(nearest(old_energy.rows, 0.5), old_energy), 1e-4);
    expect_same_momentum(folder_, where, 1e-4);
  }
}

// The embedded bars of a stretched tie go to the rebar deck with their nodes
// at the current position and their state; a deck including both exports
// starts with the bars' axial stress of the dump (to the three digits of
// the deck) and keeps its energy balance.
TEST_F(StateExport, RebarDeckOfTheExportIsReadBack) {
  std::string text = read_text(quentar_test::deck_path("rebar", "reinforced_tie.k"));
  text.replace(text.find("*OUTPUT\n1.0, 2e-4, 4e-3\n"), 24,
               "*OUTPUT\n1.0, 2e-4, 4e-3\n0, 0, 0, 0, 2\n*OUTPUT_STATE\n100, 0\n");
  std::ofstream(folder_ / "exporting.k") << text;
  run_to_end("i=exporting.k");
  const std::string deck = read_text(folder_ / "quentar_state_rebar1.k");
  EXPECT_NE(deck.find("*ELEMENT_REBAR\n"
                      "        11,         2,       101,       102\n"
                      "        12,         2,       102,       103\n"
                      "        13,         2,       103,       104\n"
                      "        14,         2,       104,       105\n*INITIAL_STATE_REBAR\n"),
            std::string::npos)
      << deck;
  // The pulled end of the bar line has moved with the block.
  const std::size_t end_node = deck.find("\n       105,");
  ASSERT_NE(end_node, std::string::npos) << deck;
  const double x = std::strtod(deck.c_str() + end_node + 12, nullptr);
  EXPECT_GT(x, 0.4 + 1e-5);
  EXPECT_LT(x, 0.4 + 4e-5);

  text.replace(text.find("\n*NODE") + 1, text.find("\n*PART") - text.find("\n*NODE"),
               "*INCLUDE\nquentar_state1.k\n*INCLUDE\nquentar_state_rebar1.k\n");
  const fs::path where = folder_ / "reading", four = folder_ / "reading4";
  for (const fs::path& f : {where, four}) {
    copy_into(folder_, f, {"quentar_state1.k", "quentar_state1.bin", "quentar_state_velo1.bin", "quentar_state_rebar1.k"});
    std::ofstream(f / "reading.k") << text;
  }
  const RunResult r = quentar_test::run_quentar("i=reading.k", where, quentar_test::with_threads(1));
  ASSERT_EQ(r.status, 0) << r.output;
  // 4 threads continue the same way.
  ASSERT_EQ(quentar_test::run_quentar("i=reading.k", four, quentar_test::with_threads(4)).status, 0);
  for (const char* name : {"sensor_rebar.out", "rebar.out"}) EXPECT_EQ(read_text(four / name), read_text(where / name)) << name;
  const History old_sensor = read_history(folder_ / "sensor_rebar.out");
  const History new_sensor = read_history(where / "sensor_rebar.out");
  ASSERT_FALSE(new_sensor.rows.empty());
  const int stress = old_sensor.column("Axial stress");
  const double at_dump = nearest(old_sensor.rows, 4e-3)[stress];
  ASSERT_GT(at_dump, 1e7);
  EXPECT_NEAR(new_sensor.rows.front()[stress], at_dump, 5e-3 * at_dump);
  {
    SCOPED_TRACE("exporting run");
    quentar_test::expect_energy_balance_within_work(folder_, 0.05);
  }
  // The continued run starts with the stored energy of the dump and no work
  // done: its balance keeps the value it starts with.
  const History energy = read_history(where / "energy.out");
  ASSERT_GE(energy.rows.size(), 10u);
  const int balance = energy.column("Energy balance");
  const double done = energy.rows.back()[energy.column("External - mechanical work")];
  ASSERT_GT(done, 0.0);
  for (const auto& row : energy.rows)
    EXPECT_NEAR(row[balance], energy.rows.front()[balance], 0.05 * done) << "t = " << row[0];
}

// The velocity file and the element-state file of one export name their
// dump: the element states of another dump (a later time) beside them end
// the run with an input error naming both files; the files of one dump
// read as before.
TEST_F(StateExport, StateFilesOfDifferentDumpsAreRefused) {
  run_to_end("i='" + quentar_test::deck_path("export", "pulled_pair.k") + "'");
  ASSERT_TRUE(fs::exists(folder_ / "quentar_state2.bin"));
  EXPECT_EQ(continue_in("same", "reread.k").status, 0);
  std::string deck = read_text(folder_ / "quentar_state1.k");
  const std::string states = "*INCLUDE_BINARY\nquentar_state1.bin\n";
  const std::size_t at = deck.find(states);
  ASSERT_NE(at, std::string::npos);
  deck.replace(at, states.size(), "*INCLUDE_BINARY\nquentar_state2.bin\n");
  std::ofstream(folder_ / "quentar_state1.k") << deck;
  fs::create_directories(folder_ / "mixed");
  fs::copy_file(folder_ / "quentar_state2.bin", folder_ / "mixed" / "quentar_state2.bin");
  const RunResult r = continue_in("mixed", "reread.k");
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("Error in command *INCLUDE_BINARY"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("*INCLUDE_BINARY file quentar_state2.bin (dump 2 at time"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("does not belong with quentar_state_velo1.bin (dump 1 at time"), std::string::npos) << r.output;
  EXPECT_FALSE(fs::exists(folder_ / "mixed" / "energy.out"));
}

// Bad records and files end the run with an input error naming the command.
TEST_F(StateExport, BadInitialStatesAndBinaryIncludesAreInputErrors) {
  const std::string base = read_text(quentar_test::deck_path("export", "initial_state.k"));
  struct Case {
    std::string from, to, message;
  };
  const std::vector<Case> cases = {
      {"10, 2, 1, 2, 0.125e-6, 0", "10, 1, 1, 2, 0.125e-6, 0", "Wrong element type specified for element (10)"},
      {"10, 2, 1, 2, 0.125e-6, 0", "99, 2, 1, 2, 0.125e-6, 0", "Wrong element type specified for element (99)"},
      {"10, 2, 1, 2, 0.125e-6, 0", "10, 2, 9, 2, 0.125e-6, 0", "Integration point 9 of element 10 is outside 1 to 8"},
      {"10, 2, 1, 2, 0.125e-6, 0", "10, 2, 1, 2, 0.0, 0", "has a volume that is not positive"},
      {"1.0, 0.0, 0.0\n0.0, 1.0", "-1.0, 0.0, 0.0\n0.0, 1.0", "has no positive determinant"},
      {"*OUTPUT\n", "*INCLUDE_BINARY\nmissing.bin\n*OUTPUT\n", "Can not find file"},
      {"*OUTPUT\n", "*INCLUDE_BINARY\ntext.bin\n*OUTPUT\n", "text.bin is not a binary state file"},
      {"*OUTPUT\n", "*INCLUDE_BINARY\ncut.bin\n*OUTPUT\n", "cut.bin: a sub-block announces more entries than the file holds"},
      {"*OUTPUT\n", "*INCLUDE_BINARY\nforeign.bin\n*OUTPUT\n", "Wrong element type specified for element (77)"},
  };
  std::ofstream(folder_ / "text.bin") << "*NODE\n1, 0, 0, 0\n";
  // A state file cut inside its real record, and one whose point belongs to
  // an element the model does not have.
  {
    ASSERT_TRUE(open_unit(300, (folder_ / "cut.bin").string(), {UnitStatus::replace, UnitForm::unformatted}));
    ASSERT_TRUE(open_unit(301, (folder_ / "foreign.bin").string(), {UnitStatus::replace, UnitForm::unformatted}));
    const std::int32_t ints[4] = {77, 2, 1, 2};
    double reals[kStateFullReals] = {1e-7, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (const int unit : {300, 301}) {
      ElementStateWriter writer(unit);
      ASSERT_TRUE(write_state_block_type(unit, kStateBlockType));
      writer.add(ints, reals);
      ASSERT_TRUE(writer.finish());
    }
    close_unit(300);
    close_unit(301);
    fs::resize_file(folder_ / "cut.bin", fs::file_size(folder_ / "cut.bin") - 100);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::string text = base;
    const std::size_t at = text.find(c.from);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, c.from.size(), c.to);
    std::ofstream(folder_ / "variant.k") << text;
    const RunResult r = quentar_test::run_quentar("i=variant.k", folder_);
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
  }
}

// Sub-blocks bound the record length: a long block comes in several
// sub-blocks of the same kind, read back in order; a header with a negative
// count is damage, not a huge allocation.
TEST(StateFiles, LongBlocksAreSplitIntoSubBlocksAndReadBack) {
  const fs::path path = quentar_test::unique_test_folder("state_files.bin");
  ASSERT_TRUE(open_unit(300, path.string(), {UnitStatus::replace, UnitForm::unformatted}));
  ASSERT_TRUE(write_state_block_type(300, kStateBlockType));
  ElementStateWriter writer(300, 3);
  double reals[kStateFullReals] = {};
  for (std::int32_t k = 1; k <= 7; ++k) {
    const std::int32_t ints[4] = {k, 2, 1, 2};
    reals[0] = k;
    writer.add(ints, reals);
  }
  ASSERT_TRUE(writer.finish());
  ASSERT_TRUE(write_velocity_blocks(300, {5, 6, 7}, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 2));
  const std::int32_t bad_header[2] = {kStateKindFull, -5};
  ASSERT_TRUE(write_record(300, std::as_bytes(std::span(bad_header))));
  ASSERT_TRUE(rewind_unit(300));
  std::int32_t type = 0;
  ASSERT_TRUE(read_state_block_type(300, type));
  StateSubBlock block;
  std::string error;
  std::vector<std::int32_t> counts, ids;
  std::vector<double> velocities;
  StateReadStatus status;
  while ((status = read_state_sub_block(300, block, error)) == StateReadStatus::ok) {
    counts.push_back(block.count);
    if (block.kind == kStateKindFull)
      for (int i = 0; i < block.count; ++i) ids.push_back(block.int_at(4 * i));
    if (block.kind == kStateKindVelocity)
      for (int i = 0; i < 3 * block.count; ++i) velocities.push_back(block.real_at(i));
  }
  close_unit(300, true);
  EXPECT_EQ(counts, (std::vector<std::int32_t>{3, 3, 1, 2, 1}));
  EXPECT_EQ(ids, (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(velocities, (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(status, StateReadStatus::damaged);
  EXPECT_NE(error.find("negative"), std::string::npos);
}

}  // namespace
