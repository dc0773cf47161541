// The default time step is stable on thin meshes: for one cube, a free
// 6 x 1 x 1 bar and a 4 x 4 x 1 plate of each linear solid type the largest
// eigenvalue of M^-1 K is computed (K applied by central differences of the
// element stage's own kinematics, strain and internal-force routines with an
// isotropic elastic stress, M the lumped nodal masses of the set-up), and
// the first step the executable takes on the same mesh at the default factor
// must lie below the central-difference limit 2 / omega_max and above 0.7 of
// it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/mesh/nodal_masses.h"
#include "tests/elements/element_test_support.h"
#include "tests/support/history_file.h"
#include "tests/support/quentar_run.h"

using namespace element_test;

namespace {

// Steel, SI units; cells of 1 mm.
constexpr double kDensity = 7850.0;
constexpr double kYoung = 2.1e11;
constexpr double kPoisson = 0.3;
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
std::string deck(int type, const PatchMesh& corners, const std::string& loading) {
  std::ostringstream out;
  out.precision(9);
  out << "*UNIT_SYSTEM\nSI\n*NODE\n";
  for (std::size_t i = 0; i < corners.x.size(); ++i)
    out << i + 1 << ", " << corners.x[i][0] << ", " << corners.x[i][1] << ", " << corners.x[i][2] << ", 0\n";
  out << "*ELEMENT_SOLID\n";
  for (std::size_t e = 0; e < corners.nodes.size(); ++e) {
    const std::vector<int>& c = corners.nodes[e];
    std::vector<int> eight;
    if (c.size() == 4) {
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
  out << "*PART\n\"p\"\n1, 1\n*MAT_ELASTIC\n\"steel\"\n1, " << kDensity << ", " << kYoung << ", " << kPoisson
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

class StableTimeStep : public ElementPools, public ::testing::WithParamInterface<int> {
 protected:
  // The lumped nodal masses of the set-up: each element's mass (density
  // times the sum of its point volumes) shared by the fractions of its type.
  static std::vector<double> lumped_masses(int type) {
    const SolidArrays a = solid_arrays(type);
    const int n = kTypeNodes[type - 1], points = kTypePoints[type - 1];
    std::vector<double> m(model_counts.node_count, 0.0);
    for (int e = 0; e < a.count; ++e) {
      double v = 0.0;
      for (int k = 0; k < points; ++k) v += a.volume[std::int64_t{e} * points + k];
      for (int k = 0; k < n; ++k) m[a.node[std::int64_t{e} * n + k] - 1] += lumped_mass_fraction(type, k + 1) * kDensity * v;
    }
    return m;
  }

  // The element stage's internal forces at x0 + u: fresh point states, the
  // kinematics and strain of one step, an isotropic elastic stress of the
  // total strain (engineering shear), the force assembly.
  static std::vector<double> internal_force(int type, const std::vector<Vec3>& x0, const std::vector<double>& u) {
    std::vector<Vec3> x = x0;
    for (std::size_t i = 0; i < x.size(); ++i)
      for (int d = 0; d < 3; ++d) x[i][d] += u[3 * i + d];
    set_coordinates(x);
    const SolidArrays a = solid_arrays(type);
    for (std::int64_t k = 0; k < points_of(type); ++k)
      for (int i = 0; i < 6; ++i) {
        a.umat[6 * k + i] = a.uinv[6 * k + i] = i < 3 ? 1.0 : 0.0;
        a.strain[6 * k + i] = 0.0;
      }
    strain_step(type);
    const double g = kYoung / (2.0 * (1.0 + kPoisson));
    const double lambda = kYoung * kPoisson / ((1.0 + kPoisson) * (1.0 - 2.0 * kPoisson));
    for (std::int64_t k = 0; k < points_of(type); ++k) {
      const double* e = a.strain + 6 * k;
      double* s = a.stress + 6 * k;
      const double trace = e[0] + e[1] + e[2];
      for (int i = 0; i < 3; ++i) s[i] = lambda * trace + 2.0 * g * e[i];
      for (int i = 3; i < 6; ++i) s[i] = g * e[i];
    }
    for (int i = 0; i < 3 * model_counts.node_count; ++i) pool_r[ip_node_force + i] = 0.0;
    internal_forces_by_type(a);
    return std::vector<double>(pool_r + ip_node_force, pool_r + ip_node_force + 3 * model_counts.node_count);
  }

  // omega_max^2 of M^-1 K by Lanczos with full reorthogonalisation on
  // M^-1/2 K M^-1/2.
  static double largest_eigenvalue(int type, const std::vector<Vec3>& x0) {
    const std::vector<double> mass = lumped_masses(type);
    const int n = 3 * model_counts.node_count;
    std::vector<double> w(n);
    for (int i = 0; i < n; ++i) w[i] = 1.0 / std::sqrt(mass[i / 3]);
    const double h = 1e-7 * kCell;
    const auto apply = [&](const std::vector<double>& q) {
      double big = 0.0;
      for (int i = 0; i < n; ++i) big = std::max(big, std::fabs(q[i] * w[i]));
      std::vector<double> u(n);
      for (int i = 0; i < n; ++i) u[i] = q[i] * w[i] * h / big;
      const std::vector<double> plus = internal_force(type, x0, u);
      for (double& v : u) v = -v;
      const std::vector<double> minus = internal_force(type, x0, u);
      // node_force holds minus the internal force: K u = -(F(u) - F(-u)) / 2.
      std::vector<double> y(n);
      for (int i = 0; i < n; ++i) y[i] = -(plus[i] - minus[i]) / (2.0 * h / big) * w[i];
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

TEST_P(StableTimeStep, StepLiesBetweenSevenTenthsOfTheLimitAndTheLimit) {
  const int type = GetParam();
  const Mat3 millimetres = {kCell, 0, 0, 0, kCell, 0, 0, 0, kCell};
  for (const MeshCase& c : kMeshes) {
    SCOPED_TRACE(c.name);
    SetUp();
    const PatchMesh mesh = make_block(type, c.nx, c.ny, c.nz, 0.0, 0.0, millimetres);
    install(type, mesh);
    set_up(type);
    const double omega = std::sqrt(largest_eigenvalue(type, mesh.x));
    const double limit = 2.0 / omega;
    const double dt = first_step(deck(type, make_block(linear_type(type), c.nx, c.ny, c.nz, 0.0, 0.0, millimetres),
                                      output_and_time(20.0 * limit, 20.0 * limit)),
                                 std::string(kNames[type - 1]) + "_" + c.name);
    EXPECT_LT(dt, limit) << "2 / omega_max " << limit;
    EXPECT_GT(dt, 0.7 * limit) << "2 / omega_max " << limit;
  }
}

// The types whose nodes all move by their own lumped mass and force. The
// higher-order nodes of the quadratic and cubic types are tied to the other
// nodes of their element by interpolation stencils, which the acceleration
// stage applies to forces and masses; their stability is shown by the runs
// of StableRuns.
INSTANTIATE_TEST_SUITE_P(LinearSolidTypes, StableTimeStep, ::testing::Values(1, 2, 7), type_name);

}  // namespace

namespace {

// Checks a free elastic run in `folder`: at least `steps` steps, nothing
// eroded, the largest energy balance of the last quarter of energy.out no
// more than 10 % above that of the first quarter (the balance swings with
// the kinetic energy taken half a step back; a growing mode would raise it
// without bound), and with `equipartition` the elastic energy averaging
// half the initial energy.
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
    if (i < rows / 4) early = std::max(early, e);
    if (i >= rows - rows / 4) late = std::max(late, e);
    mean_elastic += energy.rows[i][elastic] / static_cast<double>(rows);
  }
  EXPECT_LT(late, 1.1 * early) << "start " << start;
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
                         ::testing::Values(DeckCase{"free_bar_pulled.k", 10000, false},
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
