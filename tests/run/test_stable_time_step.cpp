// The default time step is stable on thin and coarse meshes.
// - StableTimeStep: for one cube, a free 6 x 1 x 1 bar and a 4 x 4 x 1 plate
//   of each solid type, set up in process from the deck the executable runs,
//   the largest eigenvalue of the operator the central-difference step
//   iterates is computed: velocities to coordinates by the coordinate update
//   (higher-order nodes by their stencils, interior nodes of cubic elements
//   by their interpolation weights), the element stage's own kinematics,
//   strain and internal-force routines with an isotropic elastic stress,
//   and the acceleration stage, which hands the forces back through the
//   stencils and divides by the assembled masses. The first step the
//   executable takes on the same mesh at the default factor must lie below
//   the central-difference limit 2 / omega_max and above 0.7 of it.
// - StepOfSmallElements: the same for a table of blocks with a flat, a
//   small or jittered elements (linear tetrahedra and hexahedra, nu = 0.3
//   and 0.49): below 0.92 of the limit, above the figure of each case.
// - FlatTetrahedra: such a block runs at that step and keeps its energy.
// - StableRuns: the bar and the plate of all nine solid types run free over
//   10^4 steps and keep their energy.
// - TimeStepDecks: the decks of tests/decks/time_step run over 10^4 to 10^5
//   steps and keep their energy and centre of gravity.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/integration/accelerations.h"
#include "core/integration/integration_state.h"
#include "core/integration/velocity_update.h"
#include "core/mesh/material_codes.h"
#include "tests/elements/element_test_support.h"
#include "tests/setup/setup_test_support.h"
#include "tests/support/history_file.h"
#include "tests/support/quentar_run.h"

using namespace element_test;

namespace {

// Steel, SI units; cells of 1 mm.
constexpr double kDensity = 7850.0;
constexpr double kYoung = 2.1e11;
constexpr double kPoisson = 0.3;
// The Poisson ratio of the decks and of the stress the limit is taken with.
double poisson = kPoisson;
constexpr double kCell = 1e-3;

struct MeshCase {
  const char* name;
  int nx, ny, nz;
};
constexpr MeshCase kMeshes[3] = {{"cube", 1, 1, 1}, {"bar", 6, 1, 1}, {"plate", 4, 4, 1}};

// Polynomial order of a type and the linear type of its family.
int order_of(int type) { return type <= 2 ? 1 : (type <= 4 ? 2 : (type <= 6 ? 3 : type - 6)); }
int linear_type(int type) {
  if (solid_family(type) == 0) return ELEMENT_TETL;
  return solid_family(type) == 1 ? ELEMENT_HEXL : ELEMENT_PRIL;
}

// Largest eigenvalue of a symmetric tridiagonal matrix (diagonal a, off-
// diagonal b) by bisection on its Sturm sequence.
double largest_tridiagonal_eigenvalue(const std::vector<double>& a, const std::vector<double>& b) {
  const std::size_t m = a.size();
  double lo = 0.0, hi = 0.0;
  for (std::size_t i = 0; i < m; ++i) {
    const double r = (i > 0 ? std::fabs(b[i - 1]) : 0.0) + (i + 1 < m ? std::fabs(b[i]) : 0.0);
    lo = std::min(lo, a[i] - r);
    hi = std::max(hi, a[i] + r);
  }
  // Eigenvalues above x.
  const auto above = [&](double x) {
    int count = 0;
    double d = 1.0;
    for (std::size_t i = 0; i < m; ++i) {
      const double off = i > 0 ? b[i - 1] * b[i - 1] : 0.0;
      d = a[i] - x - (i > 0 ? off / d : 0.0);
      if (d == 0.0) d = -1e-300;
      if (d < 0.0) ++count;
    }
    return static_cast<int>(m) - count;
  };
  for (int it = 0; it < 200 && hi - lo > 1e-14 * std::fabs(hi); ++it) {
    const double mid = 0.5 * (lo + hi);
    (above(mid) > 0 ? lo : hi) = mid;
  }
  return hi;
}

// The command file of the mesh: linear elements of the family, raised to
// the type's order by "*CHANGE_P-ORDER", steel, the default step factor.
// With `typed` the elements stand in the block the reader turns
// "*ELEMENT_SOLID" into (tetrahedra and prisms by their own nodes), for the
// keyword pass run in process.
std::string deck(int type, const PatchMesh& corners, const std::string& loading, bool typed = false) {
  std::ostringstream out;
  out.precision(9);
  out << "*UNIT_SYSTEM\nSI\n*NODE\n";
  for (std::size_t i = 0; i < corners.x.size(); ++i)
    out << i + 1 << ", " << corners.x[i][0] << ", " << corners.x[i][1] << ", " << corners.x[i][2] << ", 0\n";
  const std::size_t shape = corners.nodes.front().size();
  out << (!typed || shape == 8 ? "*ELEMENT_SOLID\n" : shape == 4 ? "*ELEMENT_LTET\n" : "*ELEMENT_LPRISM\n");
  for (std::size_t e = 0; e < corners.nodes.size(); ++e) {
    const std::vector<int>& c = corners.nodes[e];
    std::vector<int> eight;
    if (typed) {
      eight = c;
    } else if (c.size() == 4) {
      eight = {c[0], c[1], c[2], c[3], c[3], c[3], c[3], c[3]};
    } else if (c.size() == 6) {
      eight = {c[0], c[1], c[2], c[3], c[4], c[4], c[5], c[5]};
    } else {
      eight = c;
    }
    out << e + 1 << ", 1";
    for (int node : eight) out << ", " << node;
    out << "\n";
  }
  if (order_of(type) > 1) out << "*CHANGE_P-ORDER\n\"raise\"\n6, 1, " << order_of(type) << ", 0\n";
  out << "*PART\n\"p\"\n1, 1\n*MAT_ELASTIC\n\"steel\"\n1, " << kDensity << ", " << kYoung << ", " << poisson
      << "\n" << loading << "*END\n";
  return out.str();
}

// Output every `interval` (histories only) and the end time, with the
// default step factor.
std::string output_and_time(double interval, double end_time) {
  std::ostringstream out;
  out.precision(4);
  out << "*OUTPUT\n0.0, " << interval << "\n*TIME\n" << end_time << "\n";
  return out.str();
}

// The first step of the run (column 2 of the first row of dt.out).
double first_step(const std::string& text, const std::string& tag) {
  const std::filesystem::path folder = quentar_test::unique_test_folder("quentar_stable_step_" + tag);
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "mesh.k") << text;
  const quentar_test::RunResult r = quentar_test::run_quentar("i=mesh.k", folder);
  EXPECT_EQ(r.status, 0) << r.output;
  std::ifstream in(folder / "dt.out");
  double dt = -1.0;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream row(line);
    double time = 0.0;
    row >> time >> dt;
    break;
  }
  std::filesystem::remove_all(folder);
  return dt;
}

class OperatorLimit : public setup_test::SetupTest {
 protected:
  // The mesh set up in process from the deck the executable runs; the
  // element stage's reference kinematics at the initial coordinates.
  void set_up_model(std::string text, int type) {
    // The keyword pass of the test takes the unit system by its number.
    text.replace(text.find("*UNIT_SYSTEM\nSI\n"), 16, "*UNIT_SYSTEM\n1\n");
    parse(text);
    setup_model();
    ASSERT_GT(model_counts.element_type_counts[type - 1], 0);
    kinematics_by_type(solid_arrays_reference(type), ElementStepInfo{});
    const SolidArrays a = solid_arrays(type);
    for (std::int64_t k = 0; k < points_of(type); ++k) a.inivol[k] = a.volume[k];
  }

  static std::int64_t points_of(int type) {
    return std::int64_t{model_counts.element_type_counts[type - 1]} * kTypePoints[type - 1];
  }

  // The accelerations the step gives to the velocity field q at the initial
  // coordinates x0: the coordinate update moves every node by q over a unit
  // step (higher-order nodes by their stencils, interior nodes of cubic
  // elements by their interpolation weights), the element stage's
  // kinematics and strain and an isotropic elastic stress of the total
  // strain (engineering shear) give the nodal forces, and the acceleration
  // stage hands them through the stencils to the nodes that carry mass.
  static std::vector<double> accelerations(int type, const std::vector<double>& x0, const std::vector<double>& q) {
    const std::int64_t n3 = 3 * std::int64_t{model_counts.node_count};
    std::copy(x0.begin(), x0.end(), pool_r + ip_node_coord);
    std::copy(q.begin(), q.end(), pool_r + ip_node_velo);
    integration_state.dt = 1.0;
    update_coordinates();
    const SolidArrays a = solid_arrays(type);
    for (std::int64_t k = 0; k < points_of(type); ++k)
      for (int i = 0; i < 6; ++i) {
        a.umat[6 * k + i] = i < 3 ? 1.0 : 0.0;
        a.strain[6 * k + i] = 0.0;
      }
    ElementStepInfo step;
    step.time = 1.0e-3;
    step.dt = 1.0e-3;
    kinematics_by_type(a, step);
    strain_increment_by_type(a, step);
    const double g = kYoung / (2.0 * (1.0 + poisson));
    const double lambda = kYoung * poisson / ((1.0 + poisson) * (1.0 - 2.0 * poisson));
    for (std::int64_t k = 0; k < points_of(type); ++k) {
      const double* e = a.strain + 6 * k;
      double* s = a.stress + 6 * k;
      const double trace = e[0] + e[1] + e[2];
      for (int i = 0; i < 3; ++i) s[i] = lambda * trace + 2.0 * g * e[i];
      for (int i = 3; i < 6; ++i) s[i] = g * e[i];
    }
    std::fill(pool_r + ip_node_force, pool_r + ip_node_force + n3, 0.0);
    std::fill(pool_r + ip_node_acc, pool_r + ip_node_acc + n3, 0.0);
    internal_forces_by_type(a);
    nodal_accelerations();
    return std::vector<double>(pool_r + ip_node_acc, pool_r + ip_node_acc + n3);
  }

  // The nodal masses the acceleration stage divides by (its second mass
  // vector, left in the work area).
  static std::vector<double> assembled_masses() {
    const std::int64_t n = model_counts.node_count;
    const double* m2 = pool_r + ip_scratch_2 + 4 * n;
    return std::vector<double>(m2, m2 + n);
  }

  // omega_max^2 of the operator the central-difference step iterates, q ->
  // -a(q) (M^-1 R^T K R with R the stencils of the coordinate update), by
  // Lanczos with full reorthogonalisation on its symmetric form M^1/2 (.)
  // M^-1/2, the derivative taken by central differences.
  static double largest_eigenvalue(int type) {
    const int n = 3 * model_counts.node_count;
    const std::vector<double> x0(pool_r + ip_node_coord, pool_r + ip_node_coord + n);
    accelerations(type, x0, std::vector<double>(n, 0.0));
    const std::vector<double> mass = assembled_masses();
    std::vector<double> w(n);
    for (int i = 0; i < n; ++i) w[i] = 1.0 / std::sqrt(mass[i / 3]);
    const double h = 1e-7 * kCell;
    const auto apply = [&](const std::vector<double>& z) {
      double big = 0.0;
      for (int i = 0; i < n; ++i) big = std::max(big, std::fabs(z[i] * w[i]));
      std::vector<double> u(n);
      for (int i = 0; i < n; ++i) u[i] = z[i] * w[i] * h / big;
      const std::vector<double> plus = accelerations(type, x0, u);
      for (double& v : u) v = -v;
      const std::vector<double> minus = accelerations(type, x0, u);
      std::vector<double> y(n);
      for (int i = 0; i < n; ++i) y[i] = -(plus[i] - minus[i]) / (2.0 * h / big) / w[i];
      return y;
    };
    const int steps = std::min(n, 150);
    std::vector<std::vector<double>> q;
    std::vector<double> alpha, beta;
    Lcg rng;
    std::vector<double> v(n);
    for (double& x : v) x = rng.symmetric(1.0);
    const auto normalise = [](std::vector<double>& x) {
      double s = 0.0;
      for (double y : x) s += y * y;
      s = std::sqrt(s);
      for (double& y : x) y /= s;
      return s;
    };
    normalise(v);
    for (int j = 0; j < steps; ++j) {
      q.push_back(v);
      std::vector<double> r = apply(v);
      double a = 0.0;
      for (int i = 0; i < n; ++i) a += r[i] * v[i];
      alpha.push_back(a);
      for (int pass = 0; pass < 2; ++pass)
        for (const std::vector<double>& p : q) {
          double c = 0.0;
          for (int i = 0; i < n; ++i) c += r[i] * p[i];
          for (int i = 0; i < n; ++i) r[i] -= c * p[i];
        }
      const double b = normalise(r);
      if (b < 1e-10 * std::fabs(alpha.front()) || j + 1 == steps) break;
      beta.push_back(b);
      v = r;
    }
    beta.resize(alpha.size() - 1);
    return largest_tridiagonal_eigenvalue(alpha, beta);
  }
};

class StableTimeStep : public OperatorLimit, public ::testing::WithParamInterface<int> {};

TEST_P(StableTimeStep, StepLiesBetweenSevenTenthsOfTheLimitAndTheLimit) {
  const int type = GetParam();
  const Mat3 millimetres = {kCell, 0, 0, 0, kCell, 0, 0, 0, kCell};
  bool first = true;
  for (const MeshCase& c : kMeshes) {
    SCOPED_TRACE(c.name);
    if (!first) {
      TearDown();
      SetUp();
    }
    first = false;
    const PatchMesh corners = make_block(linear_type(type), c.nx, c.ny, c.nz, 0.0, 0.0, millimetres);
    ASSERT_NO_FATAL_FAILURE(set_up_model(deck(type, corners, output_and_time(1e-6, 1e-7), true), type));
    const double omega = std::sqrt(largest_eigenvalue(type));
    const double limit = 2.0 / omega;
    const double dt = first_step(deck(type, corners, output_and_time(20.0 * limit, 20.0 * limit)),
                                 std::string(kNames[type - 1]) + "_" + c.name);
    EXPECT_LT(dt, limit) << "2 / omega_max " << limit;
    EXPECT_GT(dt, 0.7 * limit) << "2 / omega_max " << limit;
  }
}

INSTANTIATE_TEST_SUITE_P(AllSolidTypes, StableTimeStep, ::testing::Range(1, 10), type_name);

// Meshes with small elements among larger ones, 3 x 3 x 3 blocks:
// - flat: the centre node of a block of linear tetrahedra moved towards the
//   face opposite it in one of its tetrahedra, to `size` of its height
//   there: a flat element whose nodes carry the masses of sound ones;
// - small: the corners of the centre cell moved towards its centre, to
//   `size` of its width: one small element (hexahedron) or cell of five or
//   six (tetrahedra) among larger, distorted ones;
// - jittered: every grid corner moved at random by up to `size` of a cell.
// The size of the small element alone gives a step far below the mesh's
// limit (0.30, 0.13 and 0.054 of it for flat tetrahedra at 0.2, 0.05 and
// 0.01); a linear-tetrahedron mesh also takes the bound of its stiffness
// over the nodal masses shared out among its elements (0.70, 0.79 and 0.86
// there, 0.69 for the small cell, 0.78 jittered, 0.75 for the flat one at
// nu = 0.49). The first step must lie below 0.92 of the limit (the margin
// of every mesh) and above the case's lower figure. What stays short: the
// size-based step of a regular mesh at nu = 0.49 (0.65 tetrahedra, 0.70
// hexahedra) and of a small hexahedron among large ones (0.10 and 0.29 at
// a tenth and three tenths of the cell).
enum class Defect { none, flat, small, jittered };
struct BoundCase {
  const char* name;
  int type;
  double nu;
  Defect defect;
  double size;
  double lowest;  // lowest step / limit
};

void PrintTo(const BoundCase& c, std::ostream* out) { *out << c.name; }

class StepOfSmallElements : public OperatorLimit, public ::testing::WithParamInterface<BoundCase> {
 protected:
  void TearDown() override {
    OperatorLimit::TearDown();
    poisson = kPoisson;
  }
};

PatchMesh defective_block(const BoundCase& c) {
  const Mat3 millimetres = {kCell, 0, 0, 0, kCell, 0, 0, 0, kCell};
  const double jitter = c.defect == Defect::jittered ? c.size : 0.0;
  PatchMesh corners = make_block(c.type, 3, 3, 3, jitter, 0.0, millimetres);
  if (c.defect == Defect::small) {
    for (Vec3& x : corners.x) {
      bool inner = true;
      for (int k = 0; k < 3; ++k) inner = inner && std::fabs(x[k] - 1.5 * kCell) < 0.6 * kCell;
      if (inner)
        for (int k = 0; k < 3; ++k) x[k] = 1.5 * kCell + c.size * (x[k] - 1.5 * kCell);
    }
  } else if (c.defect == Defect::flat) {
    // The node nearest the centre and the first tetrahedron around it.
    std::size_t centre = 0;
    const auto distance = [&](std::size_t i) {
      double d = 0.0;
      for (int k = 0; k < 3; ++k) d += (corners.x[i][k] - 1.5 * kCell) * (corners.x[i][k] - 1.5 * kCell);
      return d;
    };
    for (std::size_t i = 1; i < corners.x.size(); ++i)
      if (distance(i) < distance(centre)) centre = i;
    const auto around = std::find_if(corners.nodes.begin(), corners.nodes.end(), [&](const std::vector<int>& t) {
      return std::find(t.begin(), t.end(), static_cast<int>(centre) + 1) != t.end();
    });
    if (around == corners.nodes.end()) return corners;
    Vec3 face{0.0, 0.0, 0.0};
    for (const int node : *around)
      if (node != static_cast<int>(centre) + 1)
        for (int k = 0; k < 3; ++k) face[k] += corners.x[node - 1][k] / 3.0;
    for (int k = 0; k < 3; ++k) corners.x[centre][k] = face[k] + c.size * (corners.x[centre][k] - face[k]);
  }
  return corners;
}

TEST_P(StepOfSmallElements, StepLiesBetweenTheCaseFigureAndTheMarginOfEveryMesh) {
  const BoundCase& c = GetParam();
  poisson = c.nu;
  const PatchMesh corners = defective_block(c);
  ASSERT_NO_FATAL_FAILURE(set_up_model(deck(c.type, corners, output_and_time(1e-6, 1e-7), true), c.type));
  const double limit = 2.0 / std::sqrt(largest_eigenvalue(c.type));
  const double dt = first_step(deck(c.type, corners, output_and_time(20.0 * limit, 20.0 * limit)), c.name);
  EXPECT_LT(dt, 0.92 * limit) << "2 / omega_max " << limit;
  EXPECT_GT(dt, c.lowest * limit) << "2 / omega_max " << limit;
}

INSTANTIATE_TEST_SUITE_P(
    Meshes, StepOfSmallElements,
    ::testing::Values(BoundCase{"tetl_regular", ELEMENT_TETL, 0.3, Defect::none, 0.0, 0.8},
                      BoundCase{"tetl_flat_0_2", ELEMENT_TETL, 0.3, Defect::flat, 0.2, 0.7},
                      BoundCase{"tetl_flat_0_05", ELEMENT_TETL, 0.3, Defect::flat, 0.05, 0.7},
                      BoundCase{"tetl_flat_0_01", ELEMENT_TETL, 0.3, Defect::flat, 0.01, 0.7},
                      BoundCase{"tetl_small_0_1", ELEMENT_TETL, 0.3, Defect::small, 0.1, 0.65},
                      BoundCase{"tetl_jittered", ELEMENT_TETL, 0.3, Defect::jittered, 0.3, 0.7},
                      BoundCase{"tetl_regular_nu049", ELEMENT_TETL, 0.49, Defect::none, 0.0, 0.6},
                      BoundCase{"tetl_flat_0_05_nu049", ELEMENT_TETL, 0.49, Defect::flat, 0.05, 0.7},
                      BoundCase{"hexl_regular", ELEMENT_HEXL, 0.3, Defect::none, 0.0, 0.8},
                      BoundCase{"hexl_small_0_1", ELEMENT_HEXL, 0.3, Defect::small, 0.1, 0.09},
                      BoundCase{"hexl_small_0_3", ELEMENT_HEXL, 0.3, Defect::small, 0.3, 0.25},
                      BoundCase{"hexl_jittered", ELEMENT_HEXL, 0.3, Defect::jittered, 0.3, 0.6},
                      BoundCase{"hexl_regular_nu049", ELEMENT_HEXL, 0.49, Defect::none, 0.0, 0.65}),
    [](const ::testing::TestParamInfo<BoundCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Checks a free elastic run in `folder`: at least `steps` steps, nothing
// eroded, the mean energy balance of the last quarter of energy.out no more
// than 25 % above that of the first quarter (the balance swings with the
// kinetic energy taken half a step back, by up to a few times the start in
// meshes whose energy lies in their highest modes; a growing mode would
// raise it by orders of magnitude), and with `equipartition` the elastic
// energy averaging half the initial energy.
void expect_steady_energy(const std::filesystem::path& folder, int steps, bool equipartition) {
  const quentar_test::History dt = quentar_test::read_history(folder / "dt.out");
  ASSERT_FALSE(dt.rows.empty());
  EXPECT_GE(dt.rows.back()[dt.column("Number of time steps")], steps);
  EXPECT_FALSE(std::filesystem::exists(folder / "eroded_elements.info") &&
               std::filesystem::file_size(folder / "eroded_elements.info") > 0);
  const quentar_test::History energy = quentar_test::read_history(folder / "energy.out");
  const int total = energy.column("Energy balance"), elastic = energy.column("Internal - elastic energy");
  const std::size_t rows = energy.rows.size();
  ASSERT_GE(rows, 80u);
  const double start = energy.rows.front()[total];
  ASSERT_GT(start, 0.0);
  double early = 0.0, late = 0.0, mean_elastic = 0.0;
  for (std::size_t i = 0; i < rows; ++i) {
    const double e = energy.rows[i][total];
    ASSERT_TRUE(std::isfinite(e)) << "row " << i;
    if (i < rows / 4) early += e / static_cast<double>(rows / 4);
    if (i >= rows - rows / 4) late += e / static_cast<double>(rows / 4);
    mean_elastic += energy.rows[i][elastic] / static_cast<double>(rows);
  }
  EXPECT_LT(late, 1.25 * early) << "start " << start;
  if (equipartition) EXPECT_NEAR(mean_elastic / start, 0.5, 0.15);
}

// Free elastic runs of at least 10^4 steps at the default factor on the bar
// and the plate of every solid type, stretched by the initial velocity
// vx = 500 (x - x_centre) 1/s: the total energy does not grow, nothing
// erodes, and the elastic energy averages half the initial kinetic energy
// (the free vibration shares it equally between the two).
class StableRuns : public quentar_test::RunFolder, public ::testing::WithParamInterface<int> {};

TEST_P(StableRuns, FreeBarAndPlateKeepTheirEnergy) {
  const int type = GetParam();
  const Mat3 millimetres = {kCell, 0, 0, 0, kCell, 0, 0, 0, kCell};
  constexpr int kSteps = 10000;
  for (const MeshCase& c : {kMeshes[1], kMeshes[2]}) {
    SCOPED_TRACE(c.name);
    const PatchMesh corners = make_block(linear_type(type), c.nx, c.ny, c.nz, 0.0, 0.0, millimetres);
    std::ostringstream velocity;
    velocity << "*INITIAL_VELOCITY\n6, 1, 0, 0, 0, 0, 0, 0\n" << 0.5 * c.nx * kCell << ", " << 0.5 * c.ny * kCell
             << ", " << 0.5 * c.nz * kCell << ", 500, 0, 0\n";
    const double dt = first_step(deck(type, corners, velocity.str() + output_and_time(1e-6, 20e-8)),
                                 std::string(kNames[type - 1]) + "_" + c.name);
    ASSERT_GT(dt, 0.0);
    const double end = 1.02 * kSteps * dt;
    std::ofstream(folder_ / "run.k") << deck(type, corners, velocity.str() + output_and_time(end / 200.0, end));
    run_to_end("i=run.k");
    expect_steady_energy(folder_, kSteps, true);
  }
}

INSTANTIATE_TEST_SUITE_P(AllSolidTypes, StableRuns, ::testing::Range(1, 10), type_name);

}  // namespace

namespace {

// The decks of tests/decks/time_step: meshes one element thick or of one or
// two elements, whose step from the element size alone was unstable, run at
// the default factor. Each keeps its energy and its centre of gravity (free
// and symmetric about it); those excited smoothly share their energy
// equally between elastic and kinetic.
struct DeckCase {
  const char* deck;
  int steps;
  bool equipartition;
};

void PrintTo(const DeckCase& c, std::ostream* out) { *out << c.deck; }

class TimeStepDecks : public quentar_test::RunFolder, public ::testing::WithParamInterface<DeckCase> {};

TEST_P(TimeStepDecks, FreeRunKeepsItsEnergyAndCentre) {
  const DeckCase& c = GetParam();
  const quentar_test::RunResult r = run_deck("time_step", c.deck);
  ASSERT_EQ(r.status, 0) << r.output;
  ASSERT_NE(r.output.find("Termination at time"), std::string::npos) << r.output;
  expect_steady_energy(folder_, c.steps, c.equipartition);
  const quentar_test::History part = quentar_test::read_history(folder_ / "part.out");
  ASSERT_GE(part.rows.size(), 2u);
  for (const char* axis : {"X", "Y", "Z"}) {
    const int g = part.column(std::string(axis) + "-center of gravity");
    EXPECT_NEAR(part.rows.back()[g], part.rows.front()[g], 1e-4 * (std::fabs(part.rows.front()[g]) + kCell)) << axis;
  }
}

INSTANTIATE_TEST_SUITE_P(Decks, TimeStepDecks,
                         ::testing::Values(DeckCase{"free_bar_pulled.k", 100000, false},
                                           DeckCase{"free_bar_stretched.k", 100000, true},
                                           DeckCase{"two_cubes_squeezed.k", 10000, false},
                                           DeckCase{"block_stretched.k", 10000, true}),
                         [](const ::testing::TestParamInfo<DeckCase>& info) {
                           std::string name = info.param.deck;
                           name.resize(name.size() - 2);
                           std::erase(name, '_');
                           return name;
                         });

}  // namespace

namespace {

// tests/decks/time_step/rubber_block_nu049.k: the critical step of the
// nearly incompressible block follows the swing of its highest modes; a step
// that rose and fell with it pumped energy into them (the elastic peaks of
// the run grew from 0.47 to 0.77 of the energy, a constant step 1 % lower
// kept them at 0.44 to 0.48). The step after start-up varies by no more
// than 0.5 %, the elastic peaks of each eighth of the run stay within 15 %
// of the first one's, and the balance holds.
class NearlyIncompressibleBlock : public quentar_test::RunFolder {};

TEST_F(NearlyIncompressibleBlock, HoldsItsStepAndItsElasticPeaks) {
  const quentar_test::RunResult r = run_deck("time_step", "rubber_block_nu049.k");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output.find("energy balance grew"), std::string::npos);
  const quentar_test::History steps = quentar_test::read_history(folder_ / "dt.out");
  ASSERT_EQ(steps.problems, "");
  ASSERT_GE(steps.rows.size(), 1000u);
  const int dt = steps.column("Time step size");
  // From a tenth of the run on, the cut last step left out.
  double low = 1e30, high = 0.0;
  for (std::size_t i = steps.rows.size() / 10; i + 1 < steps.rows.size(); ++i) {
    low = std::min(low, steps.rows[i][dt]);
    high = std::max(high, steps.rows[i][dt]);
  }
  ASSERT_GT(low, 0.0);
  EXPECT_LE(high / low - 1.0, 5e-3) << low << " to " << high;
  const quentar_test::History energy = quentar_test::read_history(folder_ / "energy.out");
  ASSERT_EQ(energy.problems, "");
  ASSERT_GE(energy.rows.size(), 1600u);
  const int elastic = energy.column("Internal - elastic energy"), b = energy.column("Energy balance");
  const double start = energy.rows.front()[b];
  ASSERT_GT(start, 0.0);
  const std::size_t eighth = energy.rows.size() / 8;
  std::vector<double> peaks(8, 0.0);
  for (std::size_t i = 0; i < 8 * eighth; ++i) {
    peaks[i / eighth] = std::max(peaks[i / eighth], energy.rows[i][elastic]);
    EXPECT_NEAR(energy.rows[i][b], start, 1e-3 * start) << "row " << i;
  }
  EXPECT_GT(peaks[0], 0.3 * start);
  for (int k = 1; k < 8; ++k) EXPECT_LE(peaks[k], 1.15 * peaks[0]) << "eighth " << k + 1;
}

}  // namespace

namespace {

// The flat tetrahedron of tests/decks/time_step/flat_tetrahedra.k among
// sound ones: the run takes about 2 x 10^4 steps over its 1 ms (the flat
// element's size alone would take 1.5 x 10^5) and keeps its energy within
// 0.1 % at every row.
using FlatTetrahedra = quentar_test::RunFolder;

TEST_F(FlatTetrahedra, RunTakesTheMeshStepAndKeepsItsEnergy) {
  const quentar_test::RunResult r = run_deck("time_step", "flat_tetrahedra.k");
  ASSERT_EQ(r.status, 0) << r.output;
  ASSERT_NE(r.output.find("Termination at time"), std::string::npos) << r.output;
  const quentar_test::History dt = quentar_test::read_history(folder_ / "dt.out");
  ASSERT_FALSE(dt.rows.empty());
  const double steps = dt.rows.back()[dt.column("Number of time steps")];
  EXPECT_GT(steps, 1.5e4);
  EXPECT_LT(steps, 3e4);
  EXPECT_GT(quentar_test::expect_free_body_balance(folder_, 1e-3), 0.1);
}

}  // namespace
