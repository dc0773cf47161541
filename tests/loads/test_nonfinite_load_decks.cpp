// Loads, prescribed motions, mass damping, added masses, springs, contact,
// sensors, particles and element activation whose curve or function stops giving a finite value (NaN or infinity) end the run with
// status 1 and an error naming the command, the curve and the time; the results up to then are written and
// hold finite values only.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/history_file.h"
#include "core/mesh/material_codes.h"
#include "tests/support/quentar_run.h"

namespace {

// A free 1 mm steel cube, node 7 and energies written every 0.2 us for
// 6 us, and the commands of a case.
std::string cube_deck(const std::string& commands) {
  return "*UNIT_SYSTEM\nSI\n*NODE\n1, 0, 0, 0\n2, 0.001, 0, 0\n3, 0.001, 0.001, 0\n4, 0, 0.001, 0\n"
         "5, 0, 0, 0.001\n6, 0.001, 0, 0.001\n7, 0.001, 0.001, 0.001\n8, 0, 0.001, 0.001\n"
         "*ELEMENT_SOLID\n1, 1, 1, 2, 3, 4, 5, 6, 7, 8\n*PART\n1, 1\n*MAT_ELASTIC\n1, 7850.0, 2.1e11, 0.3\n"
         "*SET_NODE\n\"face\"\n2\n2, 3, 6, 7\n" +
         commands + "*OUTPUT_NODE\n0, 7\n*OUTPUT\n1e-5, 2e-7\n*TIME\n6e-6\n*END\n";
}

class NonFiniteLoadDeck : public quentar_test::RunFolder {};

// The run ended with status 1 and the error that names the command, and the
// curve or function with the time it turned; returns that time (-1 when the
// error is missing).
double expect_ended_naming(const quentar_test::RunResult& r, const char* command, int expected_curve) {
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find(std::string("Error: Automatic termination of simulation: a value of ") + command +
                          " is not finite"),
            std::string::npos)
      << r.output;
  EXPECT_EQ(r.output.find("Termination at time"), std::string::npos) << r.output;
  const std::size_t at = r.output.find(" Curve or function");
  int curve = 0;
  double time = -1.0;
  if (at == std::string::npos ||
      std::sscanf(r.output.c_str() + at, " Curve or function %d at time %lf", &curve, &time) != 2) {
    ADD_FAILURE() << "no curve or function named\n" << r.output;
    return -1.0;
  }
  EXPECT_EQ(curve, expected_curve);
  return time;
}

// Each case: the commands and the command the error names. Function 5 is
// finite up to 2 us (a small force, velocity or gravity) and NaN after it;
// function 6 is infinite (1e308 * 1e308 t) from the start; the Python
// function returns NaN after 2 us.
TEST_F(NonFiniteLoadDeck, EndsTheRunNamingTheCommandWithTheResultsSoFar) {
  const std::string nan_after = "*FUNCTION\n\"nan after 2 us\"\n5\n1e-3*sqrt(2e-6 - t)\n";
  struct Case {
    std::string commands;
    const char* command;
    int curve;
    double after;  // the error's time is past it
  };
  const Case cases[] = {
      {"*LOAD_FORCE\n\"\"\n1\n0, 7, 1, 5, 1.0, 0, 0.0, 0.0\n" + nan_after, "*LOAD_FORCE", 5, 2e-6},
      {"*LOAD_FORCE\n\"\"\n1\n0, 7, 1, 6, 1.0, 0, 0.0, 0.0\n*FUNCTION\n\"overflow\"\n6\n1e308*1e308*t\n",
       "*LOAD_FORCE", 6, -1.0},
      {"*LOAD_GRAVITY\n\"\"\n3, 5, 0, 0\n" + nan_after, "*LOAD_GRAVITY", 5, 2e-6},
      {"*BC_MOTION\n\"face\"\n1, 2, 0, 0, 0, 0, 0.0, 0.0\n1, 1, 5, 1, 0\n0, 0, 0, 0.0, 0\n0, 0, 0, 0.0, 0\n"
       "0, 0, 0, 0.0, 0\n0, 0, 0, 0.0, 0\n0, 0, 0, 0.0, 0\n" +
           nan_after,
       "*BC_MOTION", 5, 2e-6},
      {"*LOAD_DAMPING\n\"\"\n6, 1, 5\n" + nan_after, "*LOAD_DAMPING", 5, 2e-6},
      {"*ADD_MASS\n\"\"\n1, 6, 1, fcn(5)\n" + nan_after, "*ADD_MASS", 5, 2e-6},
      {"*CONNECTOR_SPRING\n1, 1, 7, 0.001, fcn(5)\n" + nan_after, "*CONNECTOR_SPRING", 5, 2e-6},
      {"*SCRIPT_PYTHON\namplitude.py\n*LOAD_FORCE\n\"\"\n1\n0, 7, 1, 5, 1.0, 0, 0.0, 0.0\n"
       "*FUNCTION\n\"python\"\n5\namplitude.value(t)\n",
       "*LOAD_FORCE", 5, 2e-6},
  };
  int k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.commands);
    const std::filesystem::path sub = folder_ / ("case" + std::to_string(++k));
    std::filesystem::create_directories(sub);
    std::ofstream(sub / "deck.k") << cube_deck(c.commands);
    std::ofstream(sub / "amplitude.py") << "def value(t):\n    return float('nan') if t > 2e-6 else 1e-3\n";
    const auto r = quentar_test::run_quentar("i=deck.k", sub);
    const double time = expect_ended_naming(r, c.command, c.curve);
    EXPECT_GT(time, c.after);
    EXPECT_LT(time, 3e-6);

    // What was written holds finite values, and the energy balance of the
    // rows stays at that of the free cube (0 with no initial motion, a
    // small work of the load before the value turned).
    const auto energy = quentar_test::read_history(sub / "energy.out");
    ASSERT_FALSE(energy.rows.empty());
    const int eb = energy.column("Energy balance");
    for (const auto& row : energy.rows) {
      for (const double v : row) EXPECT_TRUE(std::isfinite(v)) << "t = " << row[0];
      EXPECT_LT(std::fabs(row[eb]), 1e-9) << "t = " << row[0];
    }
    const auto nodes = quentar_test::read_history(sub / "node.out");
    for (const auto& row : nodes.rows)
      for (const double v : row) EXPECT_TRUE(std::isfinite(v)) << "t = " << row[0];
  }
}

// The thermal commands that evaluate a curve or function in the run: a
// prescribed temperature and a body heat source whose function turns NaN
// after 2 us end the run the same way (a free steel cube at 293 K with a
// thermal property).
TEST_F(NonFiniteLoadDeck, ThermalCommandsEndTheRunNamingTheCommand) {
  const std::string thermal = "*PROP_THERMAL\n\"steel\"\n1, 1.2e-5, 460.0, 50.0, 0.9, 293.0\n"
                              "*INITIAL_TEMPERATURE\n6, 1, 0, 293.0\n";
  const std::string nan_after = "*FUNCTION\n\"nan after 2 us\"\n5\n300 + 1e6*sqrt(2e-6 - t)\n";
  const struct {
    std::string commands;
    const char* command;
  } cases[] = {
      {"*BC_TEMPERATURE\n\"hot\"\n6, 1, 5, 1.0\n" + nan_after, "*BC_TEMPERATURE"},
      {"*LOAD_THERMAL_BODY\n\"heated\"\n1, 6, 1, 5, 1.0\n" + nan_after, "*LOAD_THERMAL_BODY"},
  };
  int k = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    const std::filesystem::path sub = folder_ / ("thermal" + std::to_string(++k));
    std::filesystem::create_directories(sub);
    std::string text = cube_deck(thermal + c.commands);
    const std::string plain = "1, 7850.0, 2.1e11, 0.3\n";
    text.replace(text.find(plain), plain.size(), "1, 7850.0, 2.1e11, 0.3, 0, 1\n");
    std::ofstream(sub / "deck.k") << text;
    const auto r = quentar_test::run_quentar("i=deck.k", sub);
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find(std::string("Error: Automatic termination of simulation: a value of ") + c.command +
                            " is not finite"),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find(" Curve or function           5 at time"), std::string::npos) << r.output;
    const auto energy = quentar_test::read_history(sub / "energy.out");
    ASSERT_FALSE(energy.rows.empty());
    for (const auto& row : energy.rows)
      for (const double v : row) EXPECT_TRUE(std::isfinite(v)) << "t = " << row[0];
  }
}

// The other commands that evaluate a curve or function during the run: the
// friction function of a contact, a curve handed to extended sensors, the
// activation function of *ACTIVATE_ELEMENT, the burn time of an explosive
// and the trigger of a detonation point. Each turns NaN after 2 us and ends
// the run the same way; before, the contact lost its friction, the sensors
// wrote NaN, the element stayed inactive and the explosive burnt at once,
// each without a word.
std::string particle_deck(const std::string& he, const std::string& detonation_time, const std::string& extra) {
  return "*UNIT_SYSTEM\nSI\n*PARTICLE_DOMAIN\n         0         0     10000       0.0       0.0       0.0       0.0       0.0\n"
         "       0.0       0.0       0.0       0.4       0.4       0.4\n"
         "         1         1         1         1         1         1\n         0       0.0         0\n"
         "*PARTICLE_AIR\n\"air\"\n         1\nAIR                0\n*PARTICLE_HE\n\"charge\"\n         2\n" +
         he + "\n*GEOMETRY_SPHERE\n\"charge\"\n         1         0\n       0.2       0.2       0.2      0.04       0.0\n"
         "       0.0\n*PARTICLE_DETONATION\n\"centre\"\n         1         0\n       0.2       0.2       0.2" +
         detonation_time + "       0.0       0.0         0\n" + extra +
         "*OUTPUT\n      1e-5     2e-7\n*TIME\n      6e-6\n*END\n";
}

TEST_F(NonFiniteLoadDeck, ContactSensorActivationAndParticleCurvesEndTheRunNamingTheCommand) {
  const std::string nan_after = "*FUNCTION\n\"nan after 2 us\"\n5\n1e-3*sqrt(2e-6 - t)\n";
  const std::string negative_then_nan = "*FUNCTION\n\"negative, nan after 2 us\"\n5\n-1e-3*sqrt(2e-6 - t)\n";
  // A second cube 0.1 mm above the first, moving onto it at 100 m/s.
  const std::string second_cube =
      "*NODE\n11, 0, 0, 0.0011, 0\n12, 0.001, 0, 0.0011, 0\n13, 0.001, 0.001, 0.0011, 0\n14, 0, 0.001, 0.0011, 0\n"
      "15, 0, 0, 0.0021, 0\n16, 0.001, 0, 0.0021, 0\n17, 0.001, 0.001, 0.0021, 0\n18, 0, 0.001, 0.0021, 0\n"
      "*ELEMENT_SOLID\n2, 2, 11, 12, 13, 14, 15, 16, 17, 18\n*PART\n2, 1\n";
  const std::string onto_the_first = "*INITIAL_VELOCITY\n6, 2, 5.0, 0.0, -100.0, 0.0, 0.0, 0.0\n0.0, 0.0, 0.0, 0.0, 0.0, 0.0\n";
  struct Case {
    const char* label;
    std::string deck;
    const char* command;
    double after = 2e-6;  // the function turns NaN
  };
  // The cubes touch from 1 us on, for less than 1 us.
  const std::string contact_nan = "*FUNCTION\n\"nan after 1.1 us\"\n5\n0.2 + 1e-3*sqrt(1.1e-6 - t)\n";
  const Case cases[] = {
      {"contact friction", cube_deck(second_cube + onto_the_first + "*CONTACT\n1\n6, 1, 6, 2, fcn(5)\n" + contact_nan), "*CONTACT",
       1.1e-6},
      {"sensor curve",
       cube_deck("*SCRIPT_PYTHON\ncurve_sensor.py\n*OUTPUT_SENSOR\n1, 1, 0.0005, 0.0005, 0.0005\n"
                 "*OUTPUT_SENSOR_EXTENDED\n\"curve_sensor\"\n7\n1, 1, 0.0, 5\nlast\n" + nan_after),
       "*OUTPUT_SENSOR_EXTENDED"},
      // (the second cube keeps the model running while the first waits)
      {"activation", cube_deck(second_cube + "*ACTIVATE_ELEMENT\n\"late\"\n1, 6, 1, fcn(5)\n" + negative_then_nan),
       "*ACTIVATE_ELEMENT"},
      {"burn time",
       particle_deck("TNT                1    5000.0         5", "       0.0",
                     "*FUNCTION\n\"burn time, nan after 2 us\"\n5\n1e-5 + 1e-9*sqrt(2e-6 - t)\n"),
       "*PARTICLE_HE"},
      {"detonation trigger", particle_deck("TNT                1", "    fcn(5)", negative_then_nan),
       "*PARTICLE_DETONATION"},
  };
  int k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::filesystem::path sub = folder_ / ("user" + std::to_string(++k));
    std::filesystem::create_directories(sub);
    std::ofstream(sub / "deck.k") << c.deck;
    std::ofstream(sub / "curve_sensor.py")
        << "def init():\n    return [0.0]\n\n\ndef update(last, time, dt, q2, q3, damage, value, sxx, syy, szz, sxy,"
           " syz, szx, exx, eyy, ezz, exy, eyz, ezx, x, y, z, vx, vy, vz, curve):\n    return [curve]\n";
    const auto r = quentar_test::run_quentar("i=deck.k", sub);
    const double time = expect_ended_naming(r, c.command, 5);
    EXPECT_GT(time, c.after);
    EXPECT_LT(time, c.after + 1e-6);
    const auto energy = quentar_test::read_history(sub / "energy.out");
    ASSERT_FALSE(energy.rows.empty());
    for (const auto& row : energy.rows)
      for (const double v : row) EXPECT_TRUE(std::isfinite(v)) << "t = " << row[0];
  }
}

}  // namespace
