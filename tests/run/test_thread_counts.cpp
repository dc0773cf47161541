// The number of threads never changes a result: a block of hexahedra (an
// elastic part with stiffness damping and a Johnson-Cook part) under a layer of
// linear tetrahedra under gravity, large enough that every element stage, the
// node loops with their work sums, the face and node-normal stages, the part
// sums and the packing of the result states run on a team, hits a rigid wall; the history files and the result
// states of runs on 1, 2, 4 and 8 threads must be equal byte for byte, also
// when the run chooses how its threads wait (OMP_WAIT_POLICY unset: the solver
// restarts itself with sleeping threads, arguments unchanged), and the
// compressed states (compressed on a team) likewise.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "core/threads/team_threads.h"
#include "core/mesh/material_codes.h"
#include "tests/support/quentar_run.h"

namespace {

constexpr int kCells = 23;       // cells along x and y (24 x 24 x 8 = 4,608 nodes)
constexpr int kHexLayers = 6;    // hexahedron layers; one tetrahedron layer on top
constexpr double kSize = 0.002;  // cell edge [m]
static_assert((kCells + 1) * (kCells + 1) * (kHexLayers + 2) >= kParallelNodes, "the node loops must run on a team");
static_assert(kCells * kCells * kHexLayers >= kParallelElements, "the element stages must run on a team");

int node_id(int i, int j, int k) { return 1 + i + (kCells + 1) * (j + (kCells + 1) * k); }

double coordinate(int i) { return i * kSize; }

// Six tetrahedra per cell along the cell's main diagonal, each listed with
// a positive volume.
void write_tetrahedra(std::ofstream& out, int k, int& id) {
  constexpr int kPaths[6][2] = {{1, 2}, {1, 4}, {2, 1}, {2, 4}, {4, 1}, {4, 2}};
  for (int j = 0; j < kCells; ++j)
    for (int i = 0; i < kCells; ++i)
      for (const auto& path : kPaths) {
        const int corner[4] = {0, path[0], path[0] | path[1], 7};
        int n[4];
        double x[4][3];
        for (int c = 0; c < 4; ++c) {
          const int di = corner[c] & 1, dj = (corner[c] >> 1) & 1, dk = (corner[c] >> 2) & 1;
          n[c] = node_id(i + di, j + dj, k + dk);
          x[c][0] = coordinate(i + di);
          x[c][1] = coordinate(j + dj);
          x[c][2] = coordinate(k + dk);
        }
        double a[3], b[3], c[3];
        for (int d = 0; d < 3; ++d) {
          a[d] = x[1][d] - x[0][d];
          b[d] = x[2][d] - x[0][d];
          c[d] = x[3][d] - x[0][d];
        }
        const double volume = a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
                              a[2] * (b[0] * c[1] - b[1] * c[0]);
        if (volume < 0.0) std::swap(n[1], n[2]);
        out << ++id << ", 3, " << n[0] << ", " << n[1] << ", " << n[2] << ", " << n[3] << "\n";
      }
}

void write_block(const std::filesystem::path& file) {
  std::ofstream out(file);
  out << "*NODE\n";
  for (int k = 0; k <= kHexLayers + 1; ++k)
    for (int j = 0; j <= kCells; ++j)
      for (int i = 0; i <= kCells; ++i)
        out << node_id(i, j, k) << ", " << coordinate(i) << ", " << coordinate(j) << ", " << coordinate(k) << "\n";
  out << "*ELEMENT_SOLID\n";
  int id = 0;
  for (int k = 0; k < kHexLayers; ++k)
    for (int j = 0; j < kCells; ++j)
      for (int i = 0; i < kCells; ++i)
        out << ++id << ", " << (k < kHexLayers / 2 ? 1 : 2) << ", " << node_id(i, j, k) << ", "
            << node_id(i + 1, j, k) << ", " << node_id(i + 1, j + 1, k) << ", " << node_id(i, j + 1, k) << ", "
            << node_id(i, j, k + 1) << ", " << node_id(i + 1, j, k + 1) << ", " << node_id(i + 1, j + 1, k + 1)
            << ", " << node_id(i, j + 1, k + 1) << "\n";
  out << "*ELEMENT_LTET\n";
  write_tetrahedra(out, kHexLayers, id);
  out << "*PART\n1, 1\n*PART\n2, 2\n*PART\n3, 2\n"
         "*MAT_ELASTIC\n1, 7850, 210e9, 0.3\n"
         "*MAT_JC\n2, 8960.0, 124.0e9, 0.34\n90.0e6, 292.0e6, 0.31, 0.025, 1.09, 293.0, 1356.0, 1.0\n383.0, 0.9\n"
         "*INITIAL_VELOCITY\n6, 1, 0.0, 0.0, -150.0, 0.0, 0.0, 0.0\n0.0, 0.0, 0.0, 0.0, 0.0, 0.0\n"
         "*BC_SYMMETRY\n7, 0, 0, 0, 0.0\n"
         "*LOAD_DAMPING\n\"stiffness damping of the elastic part\"\n6, 1, 0, 1.0e-6, 0.0\n"
         // Gravity: every node's external work terms enter the work sums.
         "*LOAD_GRAVITY\n\"g\"\n3, 9, 0, 0\n*CURVE\n\"g\"\n9\n0.0, 1000.0\n1.0, 1000.0\n"
         "*OUTPUT_ELEMENT\n4, 1\n*OUTPUT_ELEMENT\n4, 455\n*OUTPUT_ELEMENT\n4, 1000\n"
         "*OUTPUT_NODE\n0, 5\n"
         "*OUTPUT\n1.0e-6, 0.05e-6\n*TIME\n2.0e-6\n*END\n";
}

// The state records of the main result file (from the first state marker
// on: before it the model and the run's date), with the range tables.
std::string main_file_states(const std::string& bytes) {
  std::size_t at = 20;  // the file header
  while (at + 8 <= bytes.size()) {
    std::int32_t length = 0, tag = 0;
    std::memcpy(&length, bytes.data() + at, 4);
    std::memcpy(&tag, bytes.data() + at + 4, 4);
    if (tag == 1000) return bytes.substr(at);
    if (length < 12) break;
    at += static_cast<std::size_t>(length);
  }
  return {};
}

class ThreadCounts : public quentar_test::RunFolder {};

TEST_F(ThreadCounts, HistoryFilesAreEqualForOneTwoFourAndEightThreads) {
  write_block(folder_ / "block.k");
  struct Case {
    const char* threads;
    const char* wait;  // OMP_WAIT_POLICY, nullptr: unset
    bool compress;
  };
  const Case cases[] = {{"1", "passive", false}, {"2", "passive", false}, {"4", "passive", false},
                        {"8", "passive", false}, {"8", nullptr, false},  {"1", "passive", true},
                        {"8", "passive", true}};
  constexpr int kCases = sizeof(cases) / sizeof(cases[0]);
  constexpr int kStates = 3;  // states 0, 1 and 2
  std::array<std::string, kCases> energy, part, element, node, states;
  std::array<std::array<std::string, kStates>, kCases> state;
  const char* user_wait = std::getenv("OMP_WAIT_POLICY");
  const std::string saved_wait = user_wait != nullptr ? user_wait : "";
  for (int c = 0; c < kCases; ++c) {
    setenv("OMP_NUM_THREADS", cases[c].threads, 1);
    if (cases[c].wait != nullptr) {
      setenv("OMP_WAIT_POLICY", cases[c].wait, 1);
    } else {
      unsetenv("OMP_WAIT_POLICY");
    }
    const quentar_test::RunResult r =
        quentar_test::run_quentar(std::string("i='block.k'") + (cases[c].compress ? " --compress" : ""), folder_);
    ASSERT_EQ(r.status, 0) << r.output;
    energy[c] = file("energy.out");
    part[c] = file("part.out");
    element[c] = file("element.out");
    node[c] = file("node.out");
    states[c] = main_file_states(file("quentar.qnt"));
    for (int k = 0; k < kStates; ++k) state[c][k] = file("quentar_000" + std::to_string(k) + ".qnt");
  }
  unsetenv("OMP_NUM_THREADS");
  if (user_wait != nullptr) {
    setenv("OMP_WAIT_POLICY", saved_wait.c_str(), 1);
  } else {
    unsetenv("OMP_WAIT_POLICY");
  }
  // The runs did something: the files have rows.
  ASSERT_GT(energy[0].size(), 1000u);
  ASSERT_GT(part[0].size(), 1000u);
  ASSERT_GT(element[0].size(), 1000u);
  ASSERT_GT(states[0].size(), 100u);
  for (int c = 0; c < kCases; ++c)
    for (int k = 0; k < kStates; ++k) ASSERT_GT(state[c][k].size(), 1000u) << "state " << k << " of run " << c;
  // The compressed states are smaller than the plain ones.
  EXPECT_LT(state[5][1].size(), state[0][1].size());
  for (int c = 1; c < kCases; ++c) {
    const std::string run = std::string(cases[c].threads) + " threads, wait " +
                            (cases[c].wait ? cases[c].wait : "unset") + (cases[c].compress ? ", compressed" : "");
    EXPECT_TRUE(energy[c] == energy[0]) << run << ": energy.out differs";
    EXPECT_TRUE(part[c] == part[0]) << run << ": part.out differs";
    EXPECT_TRUE(element[c] == element[0]) << run << ": element.out differs";
    EXPECT_TRUE(node[c] == node[0]) << run << ": node.out differs";
    // Plain runs against the first, compressed ones against the first compressed.
    const int reference = cases[c].compress ? 5 : 0;
    if (c == reference) continue;
    EXPECT_TRUE(states[c] == states[reference]) << run << ": the state records of quentar.qnt differ";
    for (int k = 0; k < kStates; ++k)
      EXPECT_TRUE(state[c][k] == state[reference][k]) << run << ": quentar_000" << k << ".qnt differs";
  }
}

}  // namespace
