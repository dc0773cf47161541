#include "core/mesh/material_codes.h"
// Prestressed blocks for the tests of given initial stresses ("*INITIAL_STATE"
// records, "*INITIAL_STRESS_FUNCTION" or
// "*INITIAL_STRESS_NODE"): a cube of linear hexahedra whose
// every integration point starts with one stress, and the materials of the
// main model families.
#pragma once

#include <array>
#include <sstream>
#include <string>

namespace quentar_test {

using Stress = std::array<double, 6>;

inline constexpr double kEdge = 0.01;
// Copper: K = E / (3 (1 - 2 nu)).
inline constexpr double kBulk = 124.0e9 / (3.0 * (1.0 - 2.0 * 0.34));
inline const std::string kElastic = "*MAT_ELASTIC\n1, 8960.0, 124.0e9, 0.34\n";
inline const std::string kJohnsonCook =
    "*MAT_JC\n1, 8960.0, 124.0e9, 0.34\n90.0e6, 292.0e6, 0.31, 0.025, 1.09, 293.0, 1356.0, 1.0\n383.0, 0.9\n";
inline const std::string kJohnsonCookEos =
    "*EOS_GRUNEISEN\n1, 1.49, 2.02\n*MAT_JC\n1, 8960.0, 124.0e9, 0.34, 0, 0, 1\n"
    "90.0e6, 292.0e6, 0.31, 0.025, 1.09, 293.0, 1356.0, 1.0\n383.0, 0.9\n";
inline const std::string kMetal = "*MAT_METAL\n1, 8960.0, 124.0e9, 0.34\n3\n*CURVE\n3\n0.0, 1e9\n1.0, 1e9\n";
inline const std::string kRigid = "*MAT_RIGID\n1, 8960.0, 124.0e9, 0.34\n";
inline const std::string kMooneyRivlin = "*MAT_MOONEY_RIVLIN\n1, 1100.0, 2.0e9\n0.5e6, 0.1e6, 0.2e6, 1.0e-3\n";

// The nodes and elements of a cube of edge 10 mm split into n x n x n
// linear hexahedra of part 1, after the unit system.
inline void write_block_mesh(std::ostringstream& d, int n) {
  const double h = kEdge / n;
  auto node = [n](int i, int j, int k) { return 1 + i + (n + 1) * (j + (n + 1) * k); };
  d << "*UNIT_SYSTEM\nSI\n*NODE\n";
  for (int k = 0; k <= n; ++k)
    for (int j = 0; j <= n; ++j)
      for (int i = 0; i <= n; ++i) d << node(i, j, k) << ", " << i * h << ", " << j * h << ", " << k * h << "\n";
  d << "*ELEMENT_SOLID\n";
  int e = 0;
  for (int k = 0; k < n; ++k)
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i)
        d << ++e << ", 1, " << node(i, j, k) << ", " << node(i + 1, j, k) << ", " << node(i + 1, j + 1, k) << ", "
          << node(i, j + 1, k) << ", " << node(i, j, k + 1) << ", " << node(i + 1, j, k + 1) << ", "
          << node(i + 1, j + 1, k + 1) << ", " << node(i, j + 1, k + 1) << "\n";
}

// The output of element 1 and the end of the run.
inline void write_block_end(std::ostringstream& d, double end_time, const std::string& extra) {
  d << extra << "*OUTPUT\n"
    << end_time << ", " << end_time / 50.0 << "\n*OUTPUT_ELEMENT\n4, 1\n*TIME\n"
    << end_time << "\n*END\n";
}

// A cube of edge 10 mm split into n x n x n linear hexahedra of part 1;
// every integration point starts with the stress s ("*INITIAL_STATE"
// records for material type code `code`, F = I, the geometric volume).
// Element 1 is written to element.out; `extra` adds commands.
inline std::string prestressed_block(int n, const std::string& material, int code, const Stress& s, double end_time,
                                     const std::string& extra = "") {
  std::ostringstream d;
  d.precision(9);
  const double h = kEdge / n;
  write_block_mesh(d, n);
  d << "*PART\n1, 1\n" << material;
  for (int el = 1; el <= n * n * n; ++el) {
    for (int p = 1; p <= 8; ++p) {
      d << "*INITIAL_STATE\n"
        << el << ", 2, " << p << ", " << code << ", " << h * h * h / 8.0 << ", 0\n"
        << "1.0, 0.0, 0.0\n0.0, 1.0, 0.0\n0.0, 0.0, 1.0\n";
      for (int i = 0; i < 6; ++i) d << s[i] << (i < 5 ? ", " : "\n");
      d << "0, 0, 0, 0, 0, 0\n";
      for (int line = 0; line < 3; ++line) d << "0, 0, 0, 0, 0, 0, 0, 0\n";
    }
  }
  write_block_end(d, end_time, extra);
  return d.str();
}

// The same cube given the stress s by "*INITIAL_STRESS_FUNCTION" on part
// 1: a constant function for each non-zero component (mode 0: replace).
inline std::string function_stressed_block(int n, const std::string& material, const Stress& s, double end_time,
                                           const std::string& extra = "") {
  std::ostringstream d;
  d.precision(9);
  write_block_mesh(d, n);
  d << "*PART\n1, 1\n" << material;
  for (int i = 0; i < 6; ++i)
    if (s[i] != 0.0) d << "*FUNCTION\n" << i + 1 << "\n" << s[i] << "\n";
  d << "*INITIAL_STRESS_FUNCTION\n6, 1";
  for (int i = 0; i < 6; ++i) d << ", " << (s[i] != 0.0 ? i + 1 : 0);
  d << "\n0\n";
  write_block_end(d, end_time, extra);
  return d.str();
}

// The same cube given the stress s at every node by "*INITIAL_STRESS_NODE"
// (scale 1); `nodes` adds data lines.
inline std::string node_stressed_block(int n, const std::string& material, const Stress& s, double end_time,
                                       const std::string& extra = "", const std::string& nodes = "") {
  std::ostringstream d;
  d.precision(9);
  write_block_mesh(d, n);
  d << "*PART\n1, 1\n" << material << "*INITIAL_STRESS_NODE\n1.0\n";
  for (int node = 1; node <= (n + 1) * (n + 1) * (n + 1); ++node) {
    d << node;
    for (int i = 0; i < 6; ++i) d << ", " << s[i];
    d << "\n";
  }
  d << nodes;
  write_block_end(d, end_time, extra);
  return d.str();
}

inline constexpr Stress kHydrostatic = {5e7, 5e7, 5e7, 0.0, 0.0, 0.0};
inline constexpr Stress kUniaxial = {5e7, 0.0, 0.0, 0.0, 0.0, 0.0};
inline constexpr Stress kCompressed = {-5e7, -5e7, -5e7, 0.0, 0.0, 0.0};
inline constexpr Stress kShearXY = {0.0, 0.0, 0.0, 2e7, 0.0, 0.0};
inline constexpr Stress kGeneral = {3e7, -1e7, 2e7, 1e7, -5e6, 2e6};

}  // namespace quentar_test
