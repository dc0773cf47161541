// Trim holes: the point location in linear elements the thin-hole search
// uses, the face list around a node, and a hole drilled through a plate by
// the executable: the removed volume, the nodes on the hole's cylinder, a
// mesh that passes the volume checks and runs (the same for 1 and 4
// threads, energy balanced), and the input errors of the command.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/mesh_tools/point_location_linear.h"
#include "core/mesh/material_codes.h"
#include "core/mesh_tools/trim_holes.h"
#include "mesh_deck_support.h"

namespace {

TEST(PointInLinearElement, InsideOnTheBoundaryAndOutside) {
  const std::vector<double> tet = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
  // A sheared hexahedron: the top face moved by (0.3, 0.2) and raised.
  const std::vector<double> hex = {0, 0, 0, 2, 0, 0, 2, 1, 0, 0, 1, 0, 0.3, 0.2, 1.5, 2.3, 0.2, 1.5, 2.3, 1.2, 1.5, 0.3, 1.2, 1.5};
  // A prism along y: base 1-2-3-4 in z = 0 (x 0..1, y 0..2), ridge 5-6 at
  // x = 0, z = 1, so its section is the triangle x + z <= 1.
  const std::vector<double> prism = {0, 0, 0, 1, 0, 0, 1, 2, 0, 0, 2, 0, 0, 0, 1, 0, 2, 1};
  struct Case {
    const char* name;
    int type;
    const std::vector<double>* corners;
    std::vector<double> point;
    int inside;
  };
  const std::vector<Case> cases = {
      {"tet centre", 1, &tet, {0.25, 0.25, 0.25}, 1},
      {"tet face", 1, &tet, {0.3, 0.3, 0.0}, 1},
      {"tet corner", 1, &tet, {1.0, 0.0, 0.0}, 1},
      {"tet beyond the slanted face", 1, &tet, {0.4, 0.4, 0.3}, 0},
      {"hex inside near the sheared top", 2, &hex, {2.2, 1.1, 1.4}, 1},
      {"hex under the overhang", 2, &hex, {0.1, 0.05, 1.4}, 0},
      {"hex corner", 2, &hex, {2.3, 1.2, 1.5}, 1},
      {"hex far away", 2, &hex, {50.0, -40.0, 3.0}, 0},
      {"prism inside", 7, &prism, {0.3, 1.0, 0.3}, 1},
      {"prism above the slope", 7, &prism, {0.6, 1.0, 0.6}, 0},
      {"prism on the base", 7, &prism, {0.5, 1.0, 0.0}, 1},
      {"prism beyond an end", 7, &prism, {0.2, 2.2, 0.2}, 0},
      {"other types", 5, &tet, {0.25, 0.25, 0.25}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(point_in_linear_element(c.type, c.corners->data(), c.point.data()), c.inside) << c.name;
  // A flat hexahedron (all corners in one plane) is outside, not a crash.
  std::vector<double> flat = hex;
  for (std::size_t k = 2; k < flat.size(); k += 3) flat[k] = 0.0;
  const double p[3] = {1.0, 0.5, 0.0};
  EXPECT_EQ(point_in_linear_element(2, flat.data(), p), 0);
}

TEST(FindFaceInList, MatchesCornersInAnyOrder) {
  const std::vector<std::int32_t> list = {1, 2, 3, 4, 1, 7, 8, 9, 0, 2, 4, 3, 2, 1, 1};
  const std::int32_t turned[4] = {3, 4, 1, 2}, triangle[4] = {9, 7, 8, 0}, other[4] = {1, 2, 3, 5};
  EXPECT_EQ(find_face_in_list(turned, list), 1);
  EXPECT_EQ(find_face_in_list(triangle, list), 2);
  EXPECT_EQ(find_face_in_list(other, list), 0);
  EXPECT_EQ(find_face_in_list(turned, {}), 0);
}

class TrimDeck : public mesh_deck::MeshDeck {
 protected:
  TrimDeck() : MeshDeck("mesh_holes") {}

  // plate_hole.k with its output and time lines replaced by `to`. The deck
  // writes a result state every hundredth of its run, which no test reads;
  // the runs here write them only at the start and the end.
  std::string plate_deck(const std::string& to = "*OUTPUT\n1.0, 2e-06\n*TIME\n2.0e-05\n") const {
    std::string deck = deck_text("plate_hole.k");
    const std::string times = "*OUTPUT\n0.0, 2e-06\n*TIME\n2.0e-05\n";
    const std::size_t at = deck.find(times);
    EXPECT_NE(at, std::string::npos);
    if (at != std::string::npos) deck.replace(at, times.size(), to);
    return deck;
  }
};

TEST_F(TrimDeck, HoleThroughAPlateRemovesItsVolumeAndLinesTheCylinder) {
  const std::string deck = plate_deck();
  ASSERT_FALSE(HasFailure());
  const std::string one_thread = run_with_threads(deck, "1");
  ASSERT_FALSE(HasFailure());
  EXPECT_EQ(run_with_threads(deck, "4"), one_thread);
  const std::string info = file("quentar.info");
  const std::size_t block = info.find("[ TRIM HOLES ]");
  ASSERT_NE(block, std::string::npos) << info;
  EXPECT_NE(info.find("  TITLE                       drill\n  Command ID                  12\n"
                      "  Entity type                 Part",
                      block),
            std::string::npos)
      << info;
  EXPECT_EQ(report_value("Number of holes", block), 1);
  EXPECT_NEAR(report_value("Hole diameter", block), 6e-3, 1e-9);
  // No element of zero, negative or badly shaped volume is left.
  EXPECT_EQ(info.find("negative volume"), std::string::npos) << info;

  constexpr double kDensity = 7850.0, r = 3e-3, t = 2e-3;
  const double removed = 20e-3 * 20e-3 * t - part_mass(1) / kDensity;
  EXPECT_GT(removed, 0.0);
  EXPECT_NEAR(removed, std::numbers::pi * r * r * t, 0.05 * std::numbers::pi * r * r * t);
  EXPECT_LT(removed, std::numbers::pi * r * r * t);

  // Of the nodes around the axis those inside the hole stay where they were
  // (without elements), the others end on or outside the cylinder, a ring
  // of at least 16 around on each of the 3 node layers on it.
  const double x0 = 0.0, y0 = 0.0;
  int on_cylinder = 0, left_inside = 0;
  for (const auto& [node, x] : positions_at(0.0)) {
    const int i = (node - 1) % 21, j = (node - 1) / 21 % 21;
    const double before = std::hypot(i * 1e-3 - 10.5e-3, j * 1e-3 - 10.5e-3);
    const double radius = std::hypot(x[0] - x0, x[1] - y0);
    if (before < r) {
      EXPECT_NEAR(radius, before, 5e-8) << node;  // node.out has five digits
      ++left_inside;
      continue;
    }
    EXPECT_GT(radius, r * (1 - 5e-5)) << node;
    if (std::abs(radius - r) < 5e-5 * r) ++on_cylinder;
  }
  EXPECT_EQ(left_inside, 3 * 32);
  EXPECT_GE(on_cylinder, 48);
  quentar_test::expect_energy_balance_within_work(folder_, 0.02);
}

TEST_F(TrimDeck, QuadraticFacesOfTheHoleFollowTheCylinder) {
  // Straight faces between nodes on the cylinder leave about 1 % of the
  // hole's volume in the plate; the generated nodes of the quadratic faces
  // on the cylinder take it out.
  // The hole tags follow the nodes, not the order of their lines: the same
  // with the "*NODE" lines in reverse order.
  // plate_hole.k with its elements raised to quadratic order, run for 4 us.
  std::string deck = plate_deck("*OUTPUT\n1.0, 4e-07\n*TIME\n4.0e-06\n");
  deck.insert(deck.find("*TRIM_HOLE"), "*CHANGE_P-ORDER\n\"quadratic\"\n         6         1         2         0\n");
  const std::size_t from = deck.find("*NODE\n") + 6, to = deck.find("*ELEMENT_SOLID");
  std::vector<std::string> lines;
  for (std::size_t at = from; at < to;) {
    const std::size_t end = deck.find('\n', at);
    lines.push_back(deck.substr(at, end - at + 1));
    at = end + 1;
  }
  std::string reversed = deck.substr(0, from);
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) reversed += *it;
  reversed += deck.substr(to);
  for (const std::string* text : {&deck, &reversed}) {
    const quentar_test::RunResult run = run_text(*text);
    ASSERT_EQ(run.status, 0) << run.output;
    constexpr double kDensity = 7850.0, r = 3e-3, t = 2e-3;
    const double hole = std::numbers::pi * r * r * t;
    EXPECT_NEAR(20e-3 * 20e-3 * t - part_mass(1) / kDensity, hole, 0.003 * hole);
    EXPECT_EQ(file("quentar.info").find("negative volume"), std::string::npos);
    quentar_test::expect_energy_balance_within_work(folder_, 0.05);
  }
}

// Variants of the plate deck, each with its removed volume and where its
// nodes must lie:
// - a hole of 0.6 mm holds no node: the two hexahedra the axis runs through
//   go, and their 12 corners move onto the 0.3 mm cylinder (a square hole);
// - holes of 2.6 mm radius at x = -3 and 3 mm: the nodes at x = -0.5 and
//   0.5 mm (y = 0.5 mm) lie in one hole each, so the elements between them
//   stay, and those nodes go onto their own hole's cylinder (not left behind
//   inside a slot).
TEST_F(TrimDeck, ThinHolesAndNeighbouringHolesKeepTheirVolumeAndNodes) {
  constexpr double kDensity = 7850.0, t = 2e-3;
  const std::string line = "         6         1        31    6.0e-3    2.0e-3       0.0";
  const std::string table = "31, 3\n0.0, 0.0, 2.0e-3";
  struct Case {
    const char* name;
    std::string command, rows;
    double removed, within;
    std::function<void(const std::map<int, std::vector<double>>&)> check_nodes;
  };
  const double thin = 0.3e-3, wide = 2.6e-3;
  const Case cases[] = {
      {"hole thinner than the mesh", "         6         1        31    0.6e-3    2.0e-3       0.0", table,
       2.0 * thin * thin * t,  // the square with corners on the cylinder
       0.01,
       [&](const std::map<int, std::vector<double>>& p) {
         int on_cylinder = 0;
         for (const auto& [node, x] : p)
           if (std::abs(std::hypot(x[0], x[1]) - thin) < 1e-4 * thin) ++on_cylinder;
         EXPECT_EQ(on_cylinder, 12);
         EXPECT_NE(file("quentar.info").find("  Linear hexahedra            798\n"), std::string::npos);
       }},
      {"two holes with elements between", "         6         1        31    5.2e-3    2.0e-3       0.0",
       "31, 3\n-3.0e-3, 0.0, 2.0e-3\n3.0e-3, 0.0, 2.0e-3", 2.0 * std::numbers::pi * wide * wide * t, 0.05,
       [&](const std::map<int, std::vector<double>>& p) {
         EXPECT_EQ(report_value("Number of holes"), 2);
         for (int layer = 0; layer < 3; ++layer) {
           const int left = 1 + 10 + 21 * 11 + 441 * layer;  // (-0.5, 0.5) mm
           EXPECT_NEAR(std::hypot(p.at(left)[0] + 3e-3, p.at(left)[1]), wide, 1e-4 * wide) << left;
           EXPECT_NEAR(std::hypot(p.at(left + 1)[0] - 3e-3, p.at(left + 1)[1]), wide, 1e-4 * wide) << left + 1;
         }
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string deck = plate_deck();
    deck.replace(deck.find(line), line.size(), c.command);
    deck.replace(deck.find(table), table.size(), c.rows);
    const quentar_test::RunResult run = run_text(deck);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(file("quentar.info").find("negative volume"), std::string::npos);
    // The report gives the mass to six digits: about 1e-12 m^3 for the thin
    // hole.
    EXPECT_NEAR(20e-3 * 20e-3 * t - part_mass(1) / kDensity, c.removed, c.within * c.removed);
    c.check_nodes(positions_at(0.0));
    quentar_test::expect_energy_balance_within_work(folder_, 0.02);
  }
}

// A second hole that starts beside the plate cuts nothing: the run goes on
// with the first hole cut as alone, and a warning names the command, the
// hole and where it starts, on the console, in quentar.att and in the
// attention summary.
TEST_F(TrimDeck, HoleBesideThePartIsReported) {
  std::string deck = plate_deck();
  const std::string rows = "31, 3\n0.0, 0.0, 2.0e-3";
  deck.replace(deck.find(rows), rows.size(), rows + "\n0.05, 0.05, 2.0e-3");
  const quentar_test::RunResult r = run_text(deck);
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string warning =
      "*TRIM_HOLE 12: hole 2 (row 2 of table 31, starting at (0.05, 0.05, 0.002)) cuts no element of part 1";
  EXPECT_NE(r.output.find(" Warning: " + warning + " near line 2145 in file"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find(" *TRIM_HOLE holes that cut no element, see quentar.att"), std::string::npos) << r.output;
  EXPECT_NE(file("quentar.att").find(warning), std::string::npos);
  EXPECT_EQ(r.output.find("hole 1 "), std::string::npos) << r.output;
  EXPECT_EQ(report_value("Number of holes"), 2);
  constexpr double kDensity = 7850.0, radius = 3e-3, t = 2e-3;
  const double removed = 20e-3 * 20e-3 * t - part_mass(1) / kDensity;
  EXPECT_NEAR(removed, std::numbers::pi * radius * radius * t, 0.05 * std::numbers::pi * radius * radius * t);
  quentar_test::expect_energy_balance_within_work(folder_, 0.02);
}

// The start point and axis of a hole (an axis of zero length: the table
// gives none), its diameter and length.
struct HoleRow {
  double x, y, z = 0.003;
  std::array<double, 3> axis{};
  double diameter = 0.006, length = 0.003;
};

// A steel plate of 30 x 30 x 3 mm from the origin, `cells` x `cells`
// linear hexahedra across and `layers` through the thickness, with one hole
// (by default of 6 mm diameter and 3 mm length started on its top, z = 3 mm,
// the table giving no axis); gravity pulls it down for 2 us.
std::string rim_plate(int cells, int layers, const HoleRow& hole) {
  std::ostringstream deck;
  deck << "*UNIT_SYSTEM\nSI\n*NODE\n";
  const int row = cells + 1, layer = row * row;
  for (int k = 0; k <= layers; ++k)
    for (int j = 0; j <= cells; ++j)
      for (int i = 0; i <= cells; ++i)
        deck << 1 + i + row * j + layer * k << ", " << 0.03 * i / cells << ", " << 0.03 * j / cells << ", "
             << 0.003 * k / layers << "\n";
  deck << "*ELEMENT_SOLID\n";
  int id = 0;
  for (int k = 0; k < layers; ++k)
    for (int j = 0; j < cells; ++j)
      for (int i = 0; i < cells; ++i) {
        const int a = 1 + i + row * j + layer * k, b = a + layer;
        deck << ++id << ", 1, " << a << ", " << a + 1 << ", " << a + 1 + row << ", " << a + row << ", " << b << ", "
             << b + 1 << ", " << b + 1 + row << ", " << b + row << "\n";
      }
  deck << "*PART\n\"plate\"\n1, 1\n*MAT_ELASTIC\n\"steel\"\n1, 7850.0, 2.1e11, 0.3\n"
       << "*TRIM_HOLE\n\"drill\"\n12\n6, 1, 31, " << hole.diameter << ", " << hole.length << ", 0\n*TABLE\n\"holes\"\n";
  const bool axis = hole.axis[0] != 0.0 || hole.axis[1] != 0.0 || hole.axis[2] != 0.0;
  deck << "31, " << (axis ? 6 : 3) << "\n" << hole.x << ", " << hole.y << ", " << hole.z;
  if (axis) deck << ", " << hole.axis[0] << ", " << hole.axis[1] << ", " << hole.axis[2];
  deck << "\n*LOAD_GRAVITY\n\"earth\"\n3, 1, 0, 0\n*CURVE\n\"g\"\n1\n0.0, 1.0e4\n1.0, 1.0e4\n"
       << "*OUTPUT\n0.0, 1e-07\n*TIME\n2e-6\n*END\n";
  return deck.str();
}

// A hole whose start point lies on the rim of a plate (an edge of the top,
// a corner, or the top's plane beside the plate) goes through the
// thickness, as one inside does: the axis is the top's inward normal, not
// a mean of the normals of the top and the side faces there. The removed
// volume is that of the hole inside the plate within a few per cent (the
// faces between nodes on the cylinder are flat), on a coarse and a fine
// mesh (the mass of the report and the volume of part.out). So does a hole
// inside whose wall runs through a line of nodes one element from the edge
// (those nodes are on the wall, not in the hole), a blind hole (the
// elements below its bottom stay) and a hole drilled into the side face.
TEST_F(TrimDeck, HoleOnTheRimOfAPlateRemovesItsPartInsideThePlate) {
  constexpr double r = 3e-3, t = 3e-3, kDensity = 7850.0;
  const double disc = std::numbers::pi * r * r;
  const double d = 1e-3;  // a centre 1 mm beside the plate: the segment of the disc inside
  const double segment = r * r * std::acos(d / r) - d * std::sqrt(r * r - d * d);
  // A hole into the side face at mid-thickness: the band of the disc
  // between the top and the bottom.
  const double h = t / 2, band = 2.0 * (h * std::sqrt(r * r - h * h) + r * r * std::asin(h / r));
  struct Case {
    const char* name;
    HoleRow hole;
    double volume;  // of the hole inside the plate
  };
  const Case cases[] = {
      {"inside", {0.015, 0.015}, disc * t},
      {"centred on the edge", {0.0, 0.015}, disc / 2 * t},
      {"centred 1 mm beside the edge", {-d, 0.015}, segment * t},
      {"centred on the corner", {0.0, 0.0}, disc / 4 * t},
      {"centred on the far corner", {0.03, 0.03}, disc / 4 * t},
      {"inside, its wall on the nodes one element from the edge", {0.0045, 0.015}, disc * t},
      {"blind, half the thickness", {0.015, 0.015, 0.003, {0, 0, -1}, 0.006, 0.0015}, disc * t / 2},
      {"into the side face", {0.0, 0.015, 0.0015, {1, 0, 0}, 0.006, 0.003}, band * 0.003},
  };
  for (const int cells : {20, 40}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (cells == 20 ? ", coarse" : ", fine"));
      const quentar_test::RunResult run = run_text(rim_plate(cells, cells / 10, c.hole));
      ASSERT_EQ(run.status, 0) << run.output;
      const double removed = 30e-3 * 30e-3 * t - part_mass(1) / kDensity;
      EXPECT_NEAR(removed, c.volume, 0.05 * c.volume);
      const quentar_test::History part = history("part.out");
      ASSERT_FALSE(part.rows_of("Part id", 1).empty());
      EXPECT_NEAR(part.rows_of("Part id", 1).front()[part.column("Volume")], 30e-3 * 30e-3 * t - c.volume,
                  0.05 * c.volume);
      EXPECT_EQ(file("quentar.info").find("negative volume"), std::string::npos);
      quentar_test::expect_energy_balance_within_work(folder_, 0.02);
    }
  }
}

// Area of the disc of radius r about (cx, cy) inside the rectangle
// [0, a] x [0, b], by strips across x.
double disc_in_rectangle(double cx, double cy, double r, double a, double b) {
  constexpr int kStrips = 4000;
  const double x0 = std::max(cx - r, 0.0), x1 = std::min(cx + r, a);
  if (!(x1 > x0)) return 0.0;
  const double h = (x1 - x0) / kStrips;
  double area = 0.0;
  for (int i = 0; i < kStrips; ++i) {
    const double x = x0 + (i + 0.5) * h, s = std::sqrt(std::max(r * r - (x - cx) * (x - cx), 0.0));
    area += std::max(std::min(cy + s, b) - std::max(cy - s, 0.0), 0.0) * h;
  }
  return area;
}

// The steel plate of 30 x 30 x 3 mm from the origin as "*COMPONENT_BOX"
// makes it (nx x ny x nz hexahedra), or the same grid with each hexahedron
// cut into six tetrahedra about its diagonal, and one hole along -z from
// the top or along +x from the side x = 0; gravity pulls it down for 6 us.
std::string box_plate(const std::array<int, 3>& n, bool tetrahedra, const HoleRow& hole) {
  std::ostringstream deck;
  deck << "*UNIT_SYSTEM\nSI\n*PART\n\"plate\"\n1, 1\n*MAT_ELASTIC\n\"steel\"\n1, 7850.0, 2.1e11, 0.3\n";
  if (!tetrahedra) {
    deck << "*COMPONENT_BOX\n\"plate\"\n1, 1, " << n[0] << ", " << n[1] << ", " << n[2]
         << "\n0.0, 0.0, 0.0, 0.03, 0.03, 0.003\n";
  } else {
    const int row = n[0] + 1, layer = row * (n[1] + 1);
    const auto id = [&](int i, int j, int k) { return 1 + i + row * j + layer * k; };
    deck << "*NODE\n";
    for (int k = 0; k <= n[2]; ++k)
      for (int j = 0; j <= n[1]; ++j)
        for (int i = 0; i <= n[0]; ++i)
          deck << id(i, j, k) << ", " << 0.03 * i / n[0] << ", " << 0.03 * j / n[1] << ", " << 0.003 * k / n[2] << "\n";
    deck << "*ELEMENT_SOLID\n";
    // The six paths from corner (0,0,0) to (1,1,1) along the axes; an odd
    // order of the axes turns the tetrahedron, so two of its nodes swap.
    const int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    const bool odd[6] = {false, true, true, false, false, true};
    int element = 0;
    for (int k = 0; k < n[2]; ++k)
      for (int j = 0; j < n[1]; ++j)
        for (int i = 0; i < n[0]; ++i)
          for (int o = 0; o < 6; ++o) {
            int p[3] = {i, j, k}, nodes[4];
            nodes[0] = id(p[0], p[1], p[2]);
            for (int s = 0; s < 3; ++s) {
              ++p[orders[o][s]];
              nodes[s + 1] = id(p[0], p[1], p[2]);
            }
            if (odd[o]) std::swap(nodes[1], nodes[2]);
            deck << ++element << ", 1, " << nodes[0] << ", " << nodes[1] << ", " << nodes[2] << ", " << nodes[3] << "\n";
          }
  }
  deck << "*TABLE\n\"holes\"\n101, 6\n" << hole.x << ", " << hole.y << ", " << hole.z << ", " << hole.axis[0] << ", "
       << hole.axis[1] << ", " << hole.axis[2] << "\n*TRIM_HOLE\n\"bore\"\n1\n6, 1, 101, " << hole.diameter << ", "
       << hole.length << ", 0.0\n*LOAD_GRAVITY\n\"earth\"\n3, 1, 0, 0\n*CURVE\n\"g\"\n1\n0.0, 1.0e4\n1.0, 1.0e4\n"
       << "*OUTPUT\n1.0, 2e-07\n*TIME\n6e-6\n*END\n";
  return deck.str();
}

// A hole near the part's edge keeps the part's outer surface where it is:
// the ligament between the hole and an edge it does not break through stays
// (it went, with the faces beside it pulled in: up to +80 % of the hole's
// volume), a hole that only grazes the plate takes no more than its sliver
// (nodes pulled onto its wall landed outside the plate, which grew), and
// below a blind hole whose bottom lies inside an element layer the floor
// stays (a one-layer plate lost its whole thickness, three layers ended in
// an element turned inside out); a hole into the side face of a plate three
// layers thick removed 3.5 times its volume. The kept volume (part.out at
// t = 0) is that of the plate less the hole inside it, within the bounds of
// each case: a few per cent where the elements are at most half the hole's
// radius, and where they are as large as its radius no more than the hole
// and not much less (the faces between the nodes on its wall are flat).
TEST_F(TrimDeck, HoleNearTheEdgeKeepsThePartsOuterSurface) {
  constexpr double t = 3e-3, plate = 30e-3 * 30e-3 * t;
  struct Case {
    const char* name;
    std::array<int, 3> mesh;
    bool tetrahedra;
    HoleRow hole;
    double low, high;  // bounds of the removed volume over the hole's inside the plate
  };
  const std::array<double, 3> down{0, 0, -1}, into_side{1, 0, 0};
  const Case cases[] = {
      {"ligament 1.5 mm, as coarse as the hole's radius", {10, 10, 1}, false, {0.0045, 0.015, t, down}, 0.85, 1.0},
      {"ligament 3 mm, as coarse as the hole's radius", {10, 10, 1}, false, {0.006, 0.015, t, down}, 0.88, 1.0},
      {"ligament 0.5 mm", {20, 20, 2}, false, {0.0035, 0.015, t, down}, 0.95, 1.01},
      {"ligament 0.1 mm", {30, 30, 3}, false, {0.0031, 0.015, t, down}, 0.95, 1.01},
      {"ligament 0.5 mm to the far edge", {20, 20, 2}, false, {0.015, 0.0265, t, down}, 0.95, 1.01},
      {"ligament 0.5 mm, tetrahedra", {20, 20, 2}, true, {0.0035, 0.015, t, down}, 0.95, 1.01},
      {"hole on the edge", {20, 20, 2}, false, {0.0, 0.015, t, down}, 0.95, 1.01},
      {"a sliver of 0.1 mm inside", {10, 10, 1}, false, {-0.0029, 0.015, t, down}, 0.0, 4.0},
      {"a sliver of 0.1 mm inside, tetrahedra", {10, 10, 1}, true, {-0.0029, 0.015, t, down}, 0.0, 4.0},
      {"blind, half of three layers", {20, 20, 3}, false, {0.015, 0.015, t, down, 0.006, 0.0015}, 0.95, 1.01},
      {"blind, half of three layers, tetrahedra", {20, 20, 3}, true, {0.015, 0.015, t, down, 0.006, 0.0015}, 0.88, 1.01},
      {"blind, half of one layer", {20, 20, 1}, false, {0.015, 0.015, t, down, 0.006, 0.0015}, 0.65, 1.01},
      {"into the side, three layers", {20, 20, 3}, false, {0.0, 0.015, 0.0015, into_side, 0.002, 0.005}, 0.6, 1.05},
      {"into the side, six layers", {30, 30, 6}, false, {0.0, 0.015, 0.0015, into_side, 0.002, 0.005}, 0.9, 1.01},
  };
  // One case after the other, each to its end or its first fatal failure.
  const auto check = [&](const Case& c) {
    const HoleRow& h = c.hole;
    const double r = h.diameter / 2;
    // The hole inside the plate: the disc inside the plate's face across
    // the axis, times the length inside the plate.
    const double hole = h.axis[2] != 0.0 ? disc_in_rectangle(h.x, h.y, r, 30e-3, 30e-3) * std::min(h.length, t)
                                         : disc_in_rectangle(h.y, h.z, r, 30e-3, t) * std::min(h.length, 30e-3);
    const quentar_test::RunResult run = run_text(box_plate(c.mesh, c.tetrahedra, h));
    ASSERT_EQ(run.status, 0) << run.output;
    const quentar_test::History part = history("part.out");
    ASSERT_FALSE(part.rows_of("Part id", 1).empty());
    const double kept = part.rows_of("Part id", 1).front()[part.column("Volume")];
    EXPECT_LE(kept, plate * (1 + 2e-6));  // part.out has six digits
    EXPECT_GE(plate - kept, c.low * hole - 5e-6 * plate);
    EXPECT_LE(plate - kept, c.high * hole + 5e-6 * plate);
    EXPECT_EQ(file("quentar.info").find("negative volume"), std::string::npos);
    quentar_test::expect_energy_balance_within_work(folder_, 0.02);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    check(c);
  }
}

TEST_F(TrimDeck, BadCommandsEndTheRun) {
  const std::string line = "         6         1        31    6.0e-3    2.0e-3       0.0";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"         6         1        32    6.0e-3    2.0e-3       0.0", "Invalid table ID (32)"},
      {"         6         1        31       0.0    2.0e-3       0.0", "Value must be larger than 0"},
      {"         6         1        31    6.0e-3   -2.0e-3       0.0", "Value must be larger than 0"},
      {"         6         1        31    6.0e-3    2.0e-3   -1.0e-3", "Invalid value"},
      // Nodes would move onto a cylinder beyond the range of node coordinates.
      {"         6         1        31    2.0e31    2.0e-3       0.0", "*TRIM_HOLE at line 2146,4"},
      {"         7         4        31    6.0e-3    2.0e-3       0.0", "Invalid part set ID (4)"},
      {"         6         8        31    6.0e-3    2.0e-3       0.0", "Invalid part ID (8)"},
      {"         5         1        31    6.0e-3    2.0e-3       0.0", "Invalid entity type"},
  };
  for (const auto& [replacement, message] : cases) {
    SCOPED_TRACE(replacement);
    expect_input_error("plate_hole.k", line, replacement, message);
  }
  // Holes that turn elements inside out end the run at the command, not
  // later at an element no command of the deck names: a padding that pulls
  // nodes past their neighbours (field 6), two holes too close for the
  // elements between them (the table, field 3).
  const struct {
    std::string command, rows, where;
  } inverted[] = {
      {"         6         1        31    6.0e-3    2.0e-3    2.0e-3", "31, 3\n0.0, 0.0, 2.0e-3",
       "#2146,6#Hole cut turns an element inside out (trim padding too large for the mesh)"},
      {"         6         1        31    5.2e-3    2.0e-3       0.0", "31, 3\n-2.0e-3, 0.0, 2.0e-3\n2.0e-3, 0.0, 2.0e-3",
       "#2146,3#Hole cut turns an element inside out (holes too close for the mesh between them)"},
  };
  for (const auto& c : inverted) {
    SCOPED_TRACE(c.command);
    RunFolder::expect_input_error(deck_text("plate_hole.k"), {{line, c.command}, {"31, 3\n0.0, 0.0, 2.0e-3", c.rows}},
                                  "Error in command *TRIM_HOLE at line 2146");
    const std::string err = file("quentar.err");
    EXPECT_NE(err.find("#E#TRIM_HOLE#"), std::string::npos) << err;
    EXPECT_NE(err.find(c.where), std::string::npos) << err;
    EXPECT_EQ(err.find("ELEMENT"), std::string::npos) << err;
  }
  expect_input_error("plate_hole.k", "31, 3\n0.0, 0.0, 2.0e-3", "31, 2\n0.0, 0.0", "Invalid value");
  // Nearest node inside the plate: the faces around it cancel, no axis.
  expect_input_error("plate_hole.k", "31, 3\n0.0, 0.0, 2.0e-3", "31, 3\n0.0, 0.0, 1.0e-3", "Invalid value (31)");
}

}  // namespace
