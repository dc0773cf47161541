/*
 * Checks the text side of the history output: the unit labels, the column header lines built from
 * them, and which result files a run opens, in what form. The label tests parse each unit text
 * with a small parser of their own and compare its size and dimension with the solver's unit
 * system table. The file tests share a fixture that points the global output folder at a temporary
 * directory and sets the global unit system; they then either ask for a header as a list of lines
 * or open the files and read them back. Reading back closes all units, so rows must be written
 * before that. Most expected headers are for a model with zero counts, and feature cases change
 * single counts from there.
 */
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/database/file_units.h"
#include "core/database/run_paths.h"
#include "core/input/units.h"
#include "core/output/column_headers.h"
#include "core/output/history_files.h"
#include "core/output/result_files.h"

namespace fs = std::filesystem;

namespace {

// ------------------------------------------------------------ unit labels

// A physical size: its value in SI units and its mass, length and time
// exponents.
struct Size {
  // Value of one such unit in SI, so a millimetre holds 1e-3 and a kilonewton 1e3.
  double si;
  // Exponents may be negative: a newton is kg*m/s^2 and holds 1, 1, -2.
  int m, l, t;
};

// Sizes multiply while exponents add; over() and power() follow the same algebra, so a compound
// unit carries its dimension along with its value.
Size times(Size a, Size b) { return {a.si * b.si, a.m + b.m, a.l + b.l, a.t + b.t}; }
Size over(Size a, Size b) { return {a.si / b.si, a.m - b.m, a.l - b.l, a.t - b.t}; }
// The value is raised to n and the exponents are multiplied by n: cm^2 becomes 1e-4 with a length
// exponent of 2.
Size power(Size a, int n) { return {std::pow(a.si, n), a.m * n, a.l * n, a.t * n}; }

// The units a label may name, with their SI values (independent of the
// solver's tables: one pound-force is 4.4482216152605 N, one inch 0.0254 m).
Size atom(const std::string& name) {
  // Both constants are exact by definition, and the inch-pound units below are all derived from
  // these two.
  constexpr double lbf = 4.4482216152605;
  constexpr double in = 0.0254;
  const Size kg{1, 1, 0, 0}, m{1, 0, 1, 0}, s{1, 0, 0, 1};
  // The derived units are built from kg, m and s, so their exponents come out of the algebra and
  // need no table.
  const Size N = over(times(kg, m), power(s, 2));
  const Size Pa = over(N, power(m, 2));
  const Size J = times(N, m);
  const Size W = over(J, s);
  // Changes only the size and keeps the exponents, which is all a prefix or a customary unit
  // needs.
  auto scaled = [](Size x, double f) { return Size{x.si * f, x.m, x.l, x.t}; };
  if (name == "kg") return kg;
  if (name == "tonne") return scaled(kg, 1e3);
  if (name == "g") return scaled(kg, 1e-3);
  // The slinch is lbf*s^2/in, the mass that one pound-force accelerates by one inch per second
  // squared: 4.4482 / 0.0254 is about 175.13 kg.
  if (name == "slinch") return scaled(kg, lbf / in);
  if (name == "m") return m;
  if (name == "mm") return scaled(m, 1e-3);
  if (name == "cm") return scaled(m, 1e-2);
  if (name == "in") return scaled(m, in);
  if (name == "s") return s;
  if (name == "ms") return scaled(s, 1e-3);
  if (name == "us") return scaled(s, 1e-6);
  if (name == "N") return N;
  if (name == "kN") return scaled(N, 1e3);
  if (name == "lbf") return scaled(N, lbf);
  if (name == "Pa") return Pa;
  // A dPa is g/(cm*s^2): 1e-3 / 1e-2 gives 0.1 Pa.
  if (name == "dPa") return scaled(Pa, 0.1);
  if (name == "kPa") return scaled(Pa, 1e3);
  if (name == "MPa") return scaled(Pa, 1e6);
  if (name == "GPa") return scaled(Pa, 1e9);
  // A Mbar is g/(cm*us^2): 1e-3 / (1e-2 * 1e-12) gives 1e11 Pa.
  if (name == "Mbar") return scaled(Pa, 1e11);
  // Pound-force per square inch, about 6894.76 Pa.
  if (name == "psi") return scaled(Pa, lbf / (in * in));
  if (name == "J") return J;
  if (name == "mJ") return scaled(J, 1e-3);
  if (name == "kJ") return scaled(J, 1e3);
  if (name == "MJ") return scaled(J, 1e6);
  if (name == "GJ") return scaled(J, 1e9);
  if (name == "W") return W;
  if (name == "mW") return scaled(W, 1e-3);
  if (name == "MW") return scaled(W, 1e6);
  if (name == "GW") return scaled(W, 1e9);
  // Needed for heat flux in a gram and microsecond system: g/us^3 is 1e-3 / 1e-18 = 1e15 W/m^2.
  if (name == "PW") return scaled(W, 1e15);
  // Torque and energy have the same exponents, so the dimension check cannot tell Nm from J; only
  // the exact text comparisons can.
  if (name == "Nm") return J;
  if (name == "Nmm") return scaled(J, 1e-3);
  if (name == "Ns") return times(N, s);
  if (name == "mNs") return scaled(times(N, s), 1e-3);
  // Dimensionless names have size 1 and zero exponents, so multiplying or dividing by them changes
  // nothing.
  if (name == "rad" || name == "1") return {1, 0, 0, 0};
  // ADD_FAILURE marks the test as failed but does not return, so a value still has to be handed
  // back.
  ADD_FAILURE() << "unknown unit " << name;
  // NAN fails the later EXPECT_NEAR as well, so an unknown name cannot pass for a matching size.
  return {NAN, 99, 99, 99};
}

// Reads a unit text such as "g*cm^2/us^2" or "g/(cm*us)".
class UnitParser {
 public:
  explicit UnitParser(std::string text) : text_(std::move(text)) {}
  // Parses one full expression and then checks that no text is left; without that check "m)" would
  // be accepted as "m".
  Size parse() {
    const Size result = term();
    EXPECT_EQ(pos_, text_.size()) << text_;
    return result;
  }

 private:
  // Works from left to right with equal rank for '*' and '/', so "g/cm*us" would mean (g/cm)*us
  // and the divisor needs brackets. For "g*cm^2/us^2" the size is 1e-3 * 1e-4 / 1e-12 = 1e5 J,
  // with exponents 1, 2, -2.
  Size term() {
    Size result = factor();
    // A closing bracket also ends the loop, which returns control to the factor() that opened it.
    while (pos_ < text_.size() && (text_[pos_] == '*' || text_[pos_] == '/')) {
      const char op = text_[pos_++];
      const Size next = factor();
      result = op == '*' ? times(result, next) : over(result, next);
    }
    return result;
  }
  // Reads a bracketed term or a unit name, then an optional exponent that applies to the whole of
  // it. It calls term() for brackets, so they may be nested.
  Size factor() {
    Size base;
    if (pos_ < text_.size() && text_[pos_] == '(') {
      ++pos_;
      base = term();
      // At the end of the text the index yields the terminating null character, so a missing
      // bracket is reported as a mismatch.
      EXPECT_EQ(text_[pos_], ')') << text_;
      ++pos_;
    } else {
      // Digits belong to the name too, which lets "1" in a text such as "1/s" reach atom() as a
      // name. The loop stops at an operator, a bracket or '^'.
      std::string name;
      while (pos_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[pos_])) != 0)) name += text_[pos_++];
      base = atom(name);
    }
    if (pos_ < text_.size() && text_[pos_] == '^') {
      ++pos_;
      // Takes one digit without a sign: '2' - '0' gives 2. Negative powers have to be written as a
      // division.
      base = power(base, text_[pos_++] - '0');
    }
    return base;
  }
  std::string text_;
  // Index of the next unread character, shared by term() and factor(); each of them leaves it just
  // behind what it has read.
  std::size_t pos_ = 0;
};

// Covers every pairing of the listed codes with systems 1 to 7. A label whose unit has the right
// dimension but the wrong prefix fails on the size, and one of the wrong kind fails on the
// exponents.
TEST(UnitLabels, EveryUnitMatchesTheDimensionAndSizeOfItsUnitSystem) {
  // Mass, length and time exponents of each label code with a unit system.
  struct Dimension {
    std::int32_t code;
    // Exponents of the quantity itself, the same in every unit system; stress is mass / (length *
    // time^2), hence 1, -1, -2.
    int m, l, t;
  };
  const Dimension dimensions[] = {
      {kLabelMass, 1, 0, 0},         {kLabelDisplacement, 0, 1, 0}, {kLabelTime, 0, 0, 1},
      {kLabelDensity, 1, -3, 0},     {kLabelStress, 1, -1, -2},     {kLabelEnergy, 1, 2, -2},
      {kLabelVelocity, 0, 1, -1},    {kLabelAcceleration, 0, 1, -2}, {kLabelForce, 1, 1, -2},
      {kLabelStrainRate, 0, 0, -1},  {kLabelSpin, 0, 0, -1},        {kLabelMoment, 1, 2, -2},
      {kLabelMomentum, 1, 1, -1},    {kLabelImpulseIntensity, 1, -1, -1}, {kLabelVolume, 0, 3, 0},
      {kLabelArea, 0, 2, 0},         {kLabelTimeStepSize, 0, 0, 1}, {kLabelCoordinate, 0, 1, 0},
      {kLabelDistance, 0, 1, 0},     {kLabelPenetration, 0, 1, 0},  {kLabelImpulse, 1, 1, -1},
      {kLabelPressure, 1, -1, -2},   {kLabelFlow, 1, 0, -1},        {kLabelTorque, 1, 2, -2},
      {kLabelEnergyPerArea, 1, 0, -2}, {kLabelHeatFlux, 1, 0, -3},  {kLabelThickness, 0, 1, 0},
  };
  // Labels that carry no unit in a unit system.
  const std::set<std::pair<int, int>> without_unit = {{kLabelEnergyPerArea, 3}, {kLabelEnergyPerArea, 4}, {kLabelHeatFlux, 4}};
  // The factors read in the loop come from this table, so it has to be filled first.
  fill_unit_system_table();
  for (int system = 1; system <= 7; ++system) {
    // Entries 1, 2 and 3 are used below as the mass, length and time factors.
    const double* f = unit_system_table.systems[system].factors;  // system units per SI unit
    for (const Dimension& d : dimensions) {
      const std::string label = quantity_label(d.code, system);
      SCOPED_TRACE(label + " in system " + std::to_string(system));
      ASSERT_EQ(label.front(), '{');
      ASSERT_EQ(label.back(), '}');
      const std::size_t open = label.find('[');
      // These pairs must show no bracket at all, and as there is then no unit to parse, the loop
      // moves on to the next label.
      if (without_unit.count({d.code, system}) == 1) {
        EXPECT_EQ(open, std::string::npos);
        continue;
      }
      // Stops the test here, because the position is used as an index in the lines that follow.
      ASSERT_NE(open, std::string::npos);
      const std::size_t close = label.find(']', open);
      // The unit must end right before the closing brace. In "{Time [s]}", 10 characters long, the
      // ']' is at index 8.
      ASSERT_EQ(close, label.size() - 2);
      // Cuts out the text between the brackets: with '[' at 6 and ']' at 8 the length is 8 - 6 - 1
      // = 1, which leaves "s".
      const Size unit = UnitParser(label.substr(open + 1, close - open - 1)).parse();
      EXPECT_EQ(unit.m, d.m);
      EXPECT_EQ(unit.l, d.l);
      EXPECT_EQ(unit.t, d.t);
      // The factors count system units per SI unit, so 1/f is the SI size of one system unit. With
      // tonne, mm and s, stress gives 1e3 * (1e-3)^-1 * 1^-2 = 1e6 Pa, which matches MPa.
      const double expected = std::pow(1 / f[1], d.m) * std::pow(1 / f[2], d.l) * std::pow(1 / f[3], d.t);
      // Comparing the ratio with 1 makes the tolerance relative; the sizes span many powers of
      // ten, so an absolute one would not suit them all.
      EXPECT_NEAR(unit.si / expected, 1.0, 1e-6);
    }
  }
}

// Pins the exact wording, which the dimension check leaves open: it would accept "J" in place of
// "Nm".
TEST(UnitLabels, LabelsPerUnitSystem) {
  struct Case {
    std::int32_t code;
    // Values outside 1 to 7, here 0, 8 and -1, drop the unit of a label that depends on the
    // system. Labels with a fixed unit keep it, such as rotation in system 9 and clock time in
    // system 0.
    std::int32_t system;
    // An empty text is expected for codes that have no label, negative ones included.
    const char* label;
  };
  // A unit may mix prefixes and still fit its system: in system 5, with kg, mm and ms, impulse
  // intensity is 1 / (1e-3 * 1e-3) = 1e6 Pa*s, written as MPa*s although the time unit is ms.
  const Case cases[] = {
      {kLabelTime, 0, "{Time}"},
      {kLabelTime, 1, "{Time [s]}"},
      {kLabelTime, 3, "{Time [us]}"},
      {kLabelTime, 8, "{Time}"},
      {kLabelTime, -1, "{Time}"},
      {kLabelClockTime, 0, "{Time [s]}"},
      {kLabelClockTime, 5, "{Time [s]}"},
      {kLabelEnergy, 2, "{Energy [mJ]}"},
      {kLabelEnergy, 4, "{Energy [in*lbf]}"},
      {kLabelStress, 6, "{Stress [dPa]}"},
      {kLabelForce, 5, "{Force [kN]}"},
      {kLabelMomentum, 4, "{Momentum [lbf*s]}"},
      {kLabelImpulse, 4, "{Impulse [lbf*s]}"},
      {kLabelMomentum, 7, "{Momentum [mNs]}"},
      {kLabelImpulseIntensity, 5, "{Impulse intensity [MPa*s]}"},
      {kLabelImpulseIntensity, 3, "{Impulse intensity [g/(cm*us)]}"},
      {kLabelEnergyPerArea, 5, "{Energy per unit area [MJ/m^2]}"},
      {kLabelEnergyPerArea, 6, "{Energy per unit area [mJ/m^2]}"},
      {kLabelEnergyPerArea, 7, "{Energy per unit area [kJ/m^2]}"},
      {kLabelEnergyPerArea, 3, "{Energy per unit area}"},
      {kLabelHeatFlux, 3, "{Heat flux [PW/m^2]}"},
      {kLabelHeatFlux, 6, "{Heat flux [mW/m^2]}"},
      {kLabelHeatFlux, 4, "{Heat flux}"},
      {kLabelEffectivePlasticStrain, 0, "{Effective plastic strain [-]}"},
      {kLabelRotation, 9, "{Rotation [rad]}"},
      {kLabelDamage, 1, "{Damage [-]}"},
      {kLabelStrain, 2, "{Strain [-]}"},
      {kLabelTemperature, 4, "{Temperature [F]}"},
      {kLabelMass, 2, "{Mass [tonne]}"},
      {kNoLabel, 1, ""},
      {11, 1, ""},
      {34, 1, ""},
      {99, 2, ""},
      {101, 1, ""},
      {-6, 1, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(quantity_label(c.code, c.system), c.label) << c.code << " in " << c.system;
}

// The text up to the star is followed by one blank and the label; the star and whatever comes
// after it are dropped. Without a star the label goes to the end.
TEST(UnitLabels, HeaderLinesPutTheLabelWhereTheStarStands) {
  struct Case {
    const char* text;
    std::int32_t code;
    std::int32_t system;
    const char* line;
  };
  // Blanks in front of the star survive when a label follows, so "#$ Id *" gives two blanks before
  // the label. Without a label the trailing blanks are cut, and "#$ Id   *" becomes "#$ Id".
  const Case cases[] = {
      {"#. Time*", kLabelTime, 0, "#. Time {Time}"},
      {"#. Time*", kLabelClockTime, 0, "#. Time {Time [s]}"},
      {"#! Internal - elastic energy*", kLabelEnergy, 2, "#! Internal - elastic energy {Energy [mJ]}"},
      {"#$ Contact id*", kNoLabel, 1, "#$ Contact id"},
      {"#$ Id   *", kNoLabel, 1, "#$ Id"},
      {"#$ Id *", kLabelTime, 1, "#$ Id  {Time [s]}"},
      {"*", kLabelEnergy, 1, " {Energy [J]}"},
      {"#. x*anything after the star", kLabelTime, 1, "#. x {Time [s]}"},
      {"#. no star", kLabelTime, 1, "#. no star {Time [s]}"},
      {"#! Thing*", 11, 1, "#! Thing"},
      {"#! Thing*", 50, 1, "#! Thing"},
  };
  for (const Case& c : cases) EXPECT_EQ(column_header_line(c.text, c.code, c.system), c.line) << c.text;
}

// Here the text brings its own name and opening brace, and the function supplies only the unit and
// the closing brace.
TEST(UnitLabels, UserColumnsAppendOnlyTheUnit) {
  struct Case {
    const char* text;
    std::int32_t code;
    std::int32_t system;
    const char* label;
  };
  // The cases fix three outcomes: a unit in brackets with the brace closed, a closed brace after a
  // blank when system 0 gives no unit, and the bare name with a blank for codes that add nothing.
  // Blanks at the start and before the star are removed.
  const Case cases[] = {
      {"#.{Pressure*", kLabelPressure, 2, "#.{Pressure [MPa]}"},
      {"#.{Pressure*", kLabelPressure, 0, "#.{Pressure }"},
      {"#.{Pressure*", kNoLabel, 2, "#.{Pressure "},
      {"  #.{Pressure  *", kLabelPressure, 1, "#.{Pressure [Pa]}"},
      {"#.{I*", kLabelImpulseIntensity, 5, "#.{I [MPa*s]}"},
      {"#.{I*", kLabelMomentum, 4, "#.{I [lbf*s]}"},
      {"#.{A*", kLabelRotation, 0, "#.{A [rad]}"},
      {"#.{D*", kLabelDamage, 0, "#.{D [-]}"},
      {"#.{V*", 11, 1, "#.{V "},
      {"#.{F*", kLabelHeatFlux, 1, "#.{F "},
      {"#.{T*", kLabelClockTime, 1, "#.{T "},
  };
  // The argument order is code, system, text, whereas column_header_line() takes the text first.
  for (const Case& c : cases) EXPECT_EQ(user_column_label(c.code, c.system, c.text), c.label) << c.text;
  // The result is limited to 80 characters: 100 letters go in and exactly 80 come back.
  EXPECT_EQ(user_column_label(kLabelTime, 1, std::string(100, 'x') + "*").size(), 80U);
}

// ------------------------------------------------------------ history files

class HistoryFiles : public ::testing::Test {
 protected:
  // Gives each test an empty folder and the SI system. The paths and the unit system are globals,
  // so TearDown() has to put them back.
  void SetUp() override {
    // Process id and test name together keep tests that run at the same time in separate processes
    // out of each other's folders.
    dir_ = fs::temp_directory_path() / ("quentar_history_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process ids are reused, so a folder left by an earlier aborted run may exist; its files
    // would upset the checks on the set of file names.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // Each change of the folder in these tests is followed by set_result_file_names(), so that the
    // file paths follow the new folder.
    set_output_folder(dir_.string());
    set_result_file_names();
    model_unit_system = 1;
  }
  void TearDown() override {
    // Units are closed before the folder is deleted, so no unit stays open on a removed file when
    // the next test starts.
    close_all_units();
    model_unit_system = 0;
    set_output_folder("");
    set_result_file_names();
    fs::remove_all(dir_);
  }
  // Returns the lines without their newlines, or an empty list if the file does not exist. It
  // closes every open unit first, so that buffered output is on disk; a test that still wants to
  // write must do so before this call.
  std::vector<std::string> lines_of(const char* name) {
    close_all_units();
    std::ifstream in(dir_ / name);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // Yields bare file names in a set, so the order in which the directory is listed does not
  // matter.
  std::set<std::string> files() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.insert(e.path().filename().string());
    return names;
  }
  fs::path dir_;
};

// The energy.out and dt.out headers of a model in which every count and flag
// is 0, in the SI system.
const std::vector<std::string> kEnergyHeaderSi = {
    "#. Time {Time [s]}",
    "#! Internal - elastic energy {Energy [J]}",
    "#! Internal - plastic and viscous work {Energy [J]}",
    "#! Internal - thermal energy {Energy [J]}",
    "#. Internal - chemical energy {Energy [J]}",
    "#. Internal - dissipated fracture and delamination energy {Energy [J]}",
    "#! Kinetic  - rigid bodies {Energy [J]}",
    "#! Kinetic  - physical energy of deformable bodies {Energy [J]}",
    "#! Kinetic  - non-physical energy of deformable bodies {Energy [J]}",
    "#! Kinetic  - non-physical due to artificial contact mass {Energy [J]}",
    "#! Kinetic  - energy of free nodes and added mass {Energy [J]}",
    "#! External - mechanical work {Energy [J]}",
    "#! External - thermal work {Energy [J]}",
    "#! External - artificial damping energy {Energy [J]}",
    "#! Contact  - elastic energy {Energy [J]}",
    "#! Contact  - friction energy {Energy [J]}",
    "#! Contact  - damping energy {Energy [J]}",
    "#. Discrete particle - internal energy {Energy [J]}",
    "#. Discrete particle - kinetic energy {Energy [J]}",
    "#. Discrete particle - unburned energy {Energy [J]}",
    "#. Discrete particle - energy flux across boundary {Energy [J]}",
    "#. SPH - artificial viscosity energy {Energy [J]}",
    "#. Joint and damper - elastic energy {Energy [J]}",
    "#. Joint and damper - dissipated energy {Energy [J]}",
    "#. Point connector - dissipated energy {Energy [J]}",
    "#! Energy balance {Energy [J]}",
    "#------------|----------------------------------------------------------------|"
    "----------------------------------------------------------------|--------------------------------------|"
    "--------------------------------------|---------------------------------------------------|------------|"
    "-------------------------|------------|------------|",
};

// Fourteen column lines and four banner records. The second character is the column's mark: '!'
// for one in use, '.' for one whose feature is absent from the model. The spacer record is shorter
// than the others.
const std::vector<std::string> kDtHeaderSi = {
    "#. Time {Time [s]}",
    "#! Time step size {Time step size [s]}",
    "#. Element time step size {Time step size [s]}",
    "#. SPH time step size {Time step size [s]}",
    "#. Discrete particle time step size {Time step size [s]}",
    "#. Contact time step size {Time step size [s]}",
    "#. Spring time step size {Time step size [s]}",
    "#. Thermal time step size {Time step size [s]}",
    "#. Rigid body joint time step size {Time step size [s]}",
    "#. Rebar time step size {Time step size [s]}",
    "#. Damper time step size {Time step size [s]}",
    "#. Id of element with the smallest critical time step size",
    "#! Number of time steps",
    "#! Clock time {Time [s]}",
    "#" + std::string(61, ' '),
    "#--------------|--------------|--------------|--------------|--------------|--------------|--------------|"
    "--------------|--------------|--------------|--------------|---------|---------|------------|",
    "#     time     |      dt      |     dt_el    |    dt_sph    |   dt_blast   |  dt_contact  |  dt_spring   |"
    "  dt_thermal  |    dt_rbj    |   dt_rebar   |   dt_damper  |  ID_el  | num dt  | clock time |",
    "#--------------|--------------|--------------|--------------|--------------|--------------|--------------|"
    "--------------|--------------|--------------|--------------|---------|---------|------------|",
};

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  // The search resumes behind the inserted text. In system 5 the energy label is replaced by
  // itself, and resuming at the same position would find it again without end.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

TEST_F(HistoryFiles, AModelWithoutFeaturesGetsEnergyPartAndDtOutWithTheirExactHeaders) {
  // The first argument is 0 for a new run and 1 for a restart.
  open_history_files(0, HistoryFileCounts{});
  EXPECT_EQ(files(), (std::set<std::string>{"energy.out", "part.out", "dt.out"}));
  const std::vector<std::string> energy = lines_of("energy.out");
  // 26 columns and 7 banner records; the assertion stops the test before the loops could index
  // past the end.
  ASSERT_EQ(energy.size(), 26U + 7U);
  // The expected list has 27 entries, the columns and the first banner record. The remaining
  // records are checked by width only.
  for (std::size_t i = 0; i < kEnergyHeaderSi.size(); ++i) EXPECT_EQ(energy[i], kEnergyHeaderSi[i]) << i + 1;
  for (std::size_t i = 26; i < energy.size(); ++i) EXPECT_EQ(energy[i].size(), 339U) << i + 1;
  EXPECT_EQ(lines_of("dt.out"), kDtHeaderSi);
  const std::vector<std::string> part = lines_of("part.out");
  ASSERT_EQ(part.size(), 30U + 6U);
  EXPECT_EQ(part[1], "#$ Part id");
  EXPECT_EQ(part[5], "#! Artificial mass (% of physical mass)");
  EXPECT_EQ(part[15], "#! Momentum in X-direction {Momentum [Ns]}");
  EXPECT_EQ(part[24], "#! Spin vector X-component {Spin [rad/s]}");
  // Index 30 is the first record after the 30 columns, the short spacer, so the width check starts
  // at 31.
  EXPECT_EQ(part[30], "#" + std::string(39, ' '));
  for (std::size_t i = 31; i < part.size(); ++i) EXPECT_EQ(part[i].size(), 385U) << i + 1;
}

// Repeats the header check for system 0 and for 2 to 7, deriving the expected lines from the SI
// lists by swapping the labels.
TEST_F(HistoryFiles, HeadersFollowTheActiveUnitSystem) {
  struct Case {
    std::int32_t system;
    const char* time;
    const char* energy;
    const char* step;
  };
  const Case cases[] = {
      {0, "{Time}", "{Energy}", "{Time step size}"},
      {2, "{Time [s]}", "{Energy [mJ]}", "{Time step size [s]}"},
      {3, "{Time [us]}", "{Energy [g*cm^2/us^2]}", "{Time step size [us]}"},
      {4, "{Time [s]}", "{Energy [in*lbf]}", "{Time step size [s]}"},
      {5, "{Time [ms]}", "{Energy [J]}", "{Time step size [ms]}"},
      {6, "{Time [s]}", "{Energy [g*cm^2/s^2]}", "{Time step size [s]}"},
      {7, "{Time [ms]}", "{Energy [mJ]}", "{Time step size [ms]}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.system);
    // open_history_files() takes no unit system as an argument, so the global has to be set before
    // the call.
    model_unit_system = c.system;
    // Each pass writes into the same folder. A new run must replace the files of the pass before,
    // or the line counts below would not hold.
    open_history_files(0, HistoryFileCounts{});
    const std::vector<std::string> energy = lines_of("energy.out");
    const std::vector<std::string> dt = lines_of("dt.out");
    ASSERT_EQ(energy.size(), 33U);
    ASSERT_EQ(dt.size(), kDtHeaderSi.size());
    EXPECT_EQ(energy[0], std::string("#. Time ") + c.time);
    for (std::size_t i = 1; i < 26; ++i) EXPECT_EQ(energy[i], replace_all(kEnergyHeaderSi[i], "{Energy [J]}", c.energy));
    EXPECT_EQ(dt[0], std::string("#. Time ") + c.time);
    for (std::size_t i = 1; i < 11; ++i) EXPECT_EQ(dt[i], replace_all(kDtHeaderSi[i], "{Time step size [s]}", c.step));
    // The element id, the step count, the clock time and the banner must equal the SI list in
    // every system.
    for (std::size_t i = 11; i < dt.size(); ++i) EXPECT_EQ(dt[i], kDtHeaderSi[i]);  // clock time stays in seconds
  }
}

// Readers can rely on fixed column positions: a feature changes a column's mark or wording but
// never adds or removes a line.
TEST_F(HistoryFiles, FeaturesTurnTheirColumnsOnWithoutChangingTheLineCount) {
  struct Case {
    const char* what;
    // Applied to a fresh set of zero counts, so each case shows the effect of its own fields
    // alone.
    std::function<void(HistoryFileCounts&)> set;
    int unit;
    std::size_t line;  // 1-based
    const char* expected;
  };
  // Several rules show up only in pairs of cases. The chemical column reacts to flag 1 but not to
  // 2. A particle domain turns on the boundary flux but leaves the unburned energy off until
  // powder burn is set as well, and powder burn without a domain changes nothing in that line.
  const Case cases[] = {
      {"chemical", [](HistoryFileCounts& c) { c.chemical_energy_flag = 1; }, kEnergyOutUnit, 5,
       "#! Internal - chemical energy {Energy [J]}"},
      {"chemical flag 2", [](HistoryFileCounts& c) { c.chemical_energy_flag = 2; }, kEnergyOutUnit, 5,
       "#. Internal - chemical energy {Energy [J]}"},
      {"fracture", [](HistoryFileCounts& c) { c.fracture_energy_flag = 1; }, kEnergyOutUnit, 6,
       "#! Internal - dissipated fracture and delamination energy {Energy [J]}"},
      {"particles", [](HistoryFileCounts& c) { c.particle_domain_count = 2; }, kEnergyOutUnit, 20,
       "#. Discrete particle - unburned energy {Energy [J]}"},
      {"particles", [](HistoryFileCounts& c) { c.particle_domain_count = 2; }, kEnergyOutUnit, 21,
       "#! Discrete particle - energy flux across boundary {Energy [J]}"},
      {"powder burn", [](HistoryFileCounts& c) { c.particle_domain_count = 1; c.powder_burn_flag = 1; }, kEnergyOutUnit,
       20, "#! Discrete particle - unburned chemical energy {Energy [J]}"},
      {"powder burn alone", [](HistoryFileCounts& c) { c.powder_burn_flag = 1; }, kEnergyOutUnit, 20,
       "#. Discrete particle - unburned energy {Energy [J]}"},
      {"sph", [](HistoryFileCounts& c) { c.sph_particle_count = 5; }, kEnergyOutUnit, 22,
       "#! SPH - artificial viscosity energy {Energy [J]}"},
      {"joints", [](HistoryFileCounts& c) { c.joint_count = 1; }, kEnergyOutUnit, 24,
       "#! Joint and damper - dissipated energy {Energy [J]}"},
      {"dampers", [](HistoryFileCounts& c) { c.damper_count = 1; }, kEnergyOutUnit, 23,
       "#! Joint and damper - elastic energy {Energy [J]}"},
      {"spr", [](HistoryFileCounts& c) { c.spr_count = 1; }, kEnergyOutUnit, 25,
       "#! Point connector - dissipated energy {Energy [J]}"},
      {"spot welds", [](HistoryFileCounts& c) { c.spot_weld_count = 3; }, kEnergyOutUnit, 25,
       "#! Point connector - dissipated energy {Energy [J]}"},
      {"elements", [](HistoryFileCounts& c) { c.element_count = 8; }, kDtOutUnit, 3,
       "#! Element time step size {Time step size [s]}"},
      {"legacy contact", [](HistoryFileCounts& c) { c.legacy_contact_count = 1; }, kDtOutUnit, 6,
       "#! Contact time step size {Time step size [s]}"},
      {"particle contact", [](HistoryFileCounts& c) { c.particle_domain_count = 1; }, kDtOutUnit, 6,
       "#! Contact time step size {Time step size [s]}"},
      {"rebar bars", [](HistoryFileCounts& c) { c.rebar_bar_count = 1; }, kDtOutUnit, 7,
       "#! Spring time step size {Time step size [s]}"},
      {"rebar bars", [](HistoryFileCounts& c) { c.rebar_bar_count = 1; }, kDtOutUnit, 10,
       "#! Rebar time step size {Time step size [s]}"},
      {"heat", [](HistoryFileCounts& c) { c.heat_conduction_element_count = 4; }, kDtOutUnit, 8,
       "#! Thermal time step size {Time step size [s]}"},
      {"impulse", [](HistoryFileCounts& c) { c.impulse_mode = -1; }, kNodeOutUnit, 18,
       "#! Impulse intensity {Impulse intensity [Pa*s]}"},
      {"no impulse", [](HistoryFileCounts&) {}, kNodeOutUnit, 18, "#. Impulse intensity {Impulse intensity [Pa*s]}"},
      {"sensor impulse", [](HistoryFileCounts& c) { c.impulse_mode = 2; }, kSensorOutUnit, 13,
       "#! Impulse intensity {Impulse intensity [Pa*s]}"},
      {"no creep", [](HistoryFileCounts&) {}, kSensorOutUnit, 25, "#. Effective creep strain"},
      {"creep", [](HistoryFileCounts& c) { c.creep_flag = 1; }, kSensorOutUnit, 25, "#! Effective creep strain"},
      {"burn", [](HistoryFileCounts& c) { c.chemical_energy_flag = 1; }, kSensorOutUnit, 31, "#! Burn fraction"},
      {"martensite", [](HistoryFileCounts& c) { c.phase_transformation_flag = 1; }, kSensorOutUnit, 34,
       "#! Plastic strain in Martensite"},
      {"no air", [](HistoryFileCounts&) {}, kParticleDomainOutUnit, 2, "#. Kinetic energy - air {Energy [J]}"},
      {"air", [](HistoryFileCounts& c) { c.particle_air = 1; }, kParticleDomainOutUnit, 2,
       "#! Kinetic energy - air {Energy [J]}"},
      {"he", [](HistoryFileCounts& c) { c.particle_he = 1; }, kParticleDomainOutUnit, 22,
       "#! Z-momentum - high explosive {Momentum [Ns]}"},
      {"sph kind", [](HistoryFileCounts& c) { c.particle_sph = 1; }, kParticleContactOutUnit, 24,
       "#! Force in Z-direction from SPH {Force [N]}"},
      {"soil kind", [](HistoryFileCounts& c) { c.particle_soil = 1; }, kParticleSensorOutUnit, 11,
       "#! Soil density {Density [kg/m^3]}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HistoryFileCounts counts;
    // Header length for zero counts, taken before the feature is set, as the reference for the
    // comparison below.
    const std::size_t plain = history_file_header(c.unit, counts, 1).size();
    c.set(counts);
    const std::vector<std::string> lines = history_file_header(c.unit, counts, 1);
    ASSERT_EQ(lines.size(), plain);
    // The table counts lines from 1, the vector from 0.
    EXPECT_EQ(lines[c.line - 1], c.expected);
  }
}

// Guards the layout of each file with zero counts: the number of columns, the number of banner
// records and the width of the ruled ones.
TEST_F(HistoryFiles, HeaderColumnsAndBannerWidths) {
  struct Case {
    int unit;
    std::size_t columns;
    // Banner records follow the columns, so node.out with 18 columns and 4 records has 22 header
    // lines.
    std::size_t records;
    std::size_t width;
  };
  const Case cases[] = {
      {kNodeOutUnit, 18, 4, 232},
      {kElementOutUnit, 18, 4, 229},
      {kContactOutUnit, 20, 6, 252},
      {kCoordinateSystemOutUnit, 15, 4, 190},
      {kPartOutUnit, 30, 6, 385},
      {kEnergyOutUnit, 26, 7, 339},
      {kDtOutUnit, 14, 4, 199},
      {kPrescribedOutUnit, 18, 4, 232},
      {kAddMassOutUnit, 13, 4, 167},
      {kSensorOutUnit, 34, 4, 440},
      {kSensorRebarOutUnit, 16, 4, 206},
      {kSensorPartOutUnit, 14, 4, 180},
      {kSensorThicknessOutUnit, 9, 4, 115},
      {kSectionOutUnit, 23, 4, 297},
      {kJIntegralOutUnit, 4, 4, 50},
      {kRigidOutUnit, 24, 4, 310},
      {kConnectorRigidOutUnit, 24, 4, 310},
      {kRigidBodyJointOutUnit, 21, 4, 271},
      {kSprOutUnit, 12, 4, 154},
      {kSpringOutUnit, 5, 4, 63},
      {kDamperOutUnit, 9, 4, 115},
      {kSpotWeldOutUnit, 9, 4, 112},
      {kGlueLineOutUnit, 9, 4, 115},
      {kGlueSurfaceOutUnit, 10, 4, 128},
      {kMergeOutUnit, 10, 4, 128},
      {kRebarOutUnit, 7, 4, 89},
      {kLoadForceOutUnit, 7, 4, 89},
      {kLoadPressureOutUnit, 8, 4, 102},
      {kPrescribedThermalOutUnit, 4, 4, 50},
      {kLoadThermalSurfaceOutUnit, 5, 4, 63},
      {kPblastOutUnit, 16, 6, 209},
      {kPblastContactOutUnit, 15, 6, 193},
      {kPblastSensorOutUnit, 13, 4, 164},
      {kParticleDomainOutUnit, 29, 4, 375},
      {kParticleSubDomainOutUnit, 12, 4, 151},
      {kParticleContactOutUnit, 24, 6, 310},
      {kParticleSensorOutUnit, 14, 4, 177},
      {kSphSensorOutUnit, 14, 4, 180},
      {kSlowburnOutUnit, 5, 4, 63},
      {kSphContactOutUnit, 9, 6, 112},
      {kSphSensorPressureOutUnit, 3, 4, 37},
      {kSphSensorWaterLevelOutUnit, 3, 4, 37},
      {kSphSensorFlowOutUnit, 3, 4, 37},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unit);
    const std::vector<std::string> lines = history_file_header(c.unit, HistoryFileCounts{}, 1);
    ASSERT_EQ(lines.size(), c.columns + c.records);
    for (std::size_t i = 0; i < c.columns; ++i) {
      EXPECT_EQ(lines[i][0], '#');
      EXPECT_NE(std::string("!.$").find(lines[i][1]), std::string::npos) << lines[i];
      // Ids and other columns without a label must not keep the blanks that stood before the star.
      EXPECT_EQ(lines[i].back() == ' ', false) << lines[i];
    }
    // The banner's spacer record is the only record of another width.
    for (std::size_t i = c.columns; i < lines.size(); ++i) {
      // Only records with a '|' belong to the ruled table; the blank spacer has none and is
      // skipped.
      if (lines[i].find('|') != std::string::npos) {
        EXPECT_EQ(lines[i].size(), c.width) << i + 1;
      }
    }
  }
  const std::vector<std::string> element = history_file_header(kElementOutUnit, HistoryFileCounts{}, 1);
  EXPECT_EQ(element[2], "#$ Integration point id");
  EXPECT_EQ(element[9], "#! Strain XX");
  EXPECT_EQ(element[15], "#! Volume {Volume [m^3]}");
  EXPECT_EQ(element[16], "#! Plastic strain {Effective plastic strain [-]}");
  EXPECT_EQ(element[17], "#! Damage {Damage [-]}");
  // Index 18 is the first record after the 18 columns, and for this file the spacer is a lone '#'.
  EXPECT_EQ(element[18], "#");
  // System 2 is used here so that a prefixed length shows: acceleration reads mm/s^2 while force
  // stays N.
  const std::vector<std::string> node = history_file_header(kNodeOutUnit, HistoryFileCounts{}, 2);
  EXPECT_EQ(node[1], "#$ Node id");
  EXPECT_EQ(node[11], "#! X-acceleration {Acceleration [mm/s^2]}");
  EXPECT_EQ(node[16], "#! Z-force {Force [N]}");
  const std::vector<std::string> contact = history_file_header(kContactOutUnit, HistoryFileCounts{}, 4);
  EXPECT_EQ(contact[9], "#! Momentum in X-direction (artificial) {Momentum [lbf*s]}");
  EXPECT_EQ(contact[14], "#! Largest contact penetration {Penetration [in]}");
  EXPECT_EQ(contact[16], "#. Id of the node that penetrates the most");
  const std::vector<std::string> csys = history_file_header(kCoordinateSystemOutUnit, HistoryFileCounts{}, 1);
  EXPECT_EQ(csys[2], "#. Coordinate system type");
  EXPECT_EQ(csys[3], "#! X0 {Coordinate [m]}");
  EXPECT_EQ(csys[6], "#! Xx");
  // Units without a history header return an empty list, which callers can test for.
  EXPECT_TRUE(history_file_header(kErodedElementsInfoUnit, HistoryFileCounts{}, 1).empty());
  EXPECT_TRUE(history_file_header(144, HistoryFileCounts{}, 1).empty());
  // Soil particles switch units 107 and 110 to their soil variants.
  HistoryFileCounts soil;
  // Any of the soil layouts is shorter than the plain one: 10 columns in place of 16 for the first
  // unit, 6 in place of 15 for the second.
  soil.soil_particle_count = 4;
  EXPECT_EQ(history_file_header(kPblastOutUnit, soil, 1).size(), 10U + 6U);
  EXPECT_EQ(history_file_header(kPblastContactOutUnit, soil, 1).size(), 6U + 6U);
  EXPECT_EQ(history_file_header(kPblastContactOutUnit, soil, 1)[2],
            "#! Impulse in X-direction from soil {Impulse [Ns]}");
  const std::vector<std::string> section = history_file_header(kSectionOutUnit, HistoryFileCounts{}, 1);
  EXPECT_EQ(section[2], "#! Resultant force {Force [N]}");
  EXPECT_EQ(section[6], "#! Resultant moment {Moment [Nm]}");
  EXPECT_EQ(section[10], "#! Section area {Area [m^2]}");
  EXPECT_EQ(section[14], "#! Xx");
  // Energy per area in system 2 is tonne/s^2, or 1e3 J/m^2, and mJ/mm^2 is the same: 1e-3 / 1e-6 =
  // 1e3.
  const std::vector<std::string> j = history_file_header(kJIntegralOutUnit, HistoryFileCounts{}, 2);
  EXPECT_EQ(j[2], "#! J {Energy per unit area [mJ/mm^2]}");
  const std::vector<std::string> thickness = history_file_header(kSensorThicknessOutUnit, HistoryFileCounts{}, 1);
  EXPECT_EQ(thickness[5], "#! Thickness {Thickness [m]}");
  EXPECT_EQ(thickness[6], "#! X-direction");
  const std::vector<std::string> part = history_file_header(kSensorPartOutUnit, HistoryFileCounts{}, 1);
  EXPECT_EQ(part[8], "#! Strain XX");
  const std::vector<std::string> weld = history_file_header(kSpotWeldOutUnit, HistoryFileCounts{}, 1);
  EXPECT_EQ(weld[6], "#! Maximum damage");
  // This step size carries the plain time label, unlike the columns of dt.out.
  EXPECT_EQ(weld[8], "#! Critical time step size {Time [s]}");
  EXPECT_EQ(history_file_header(kSprOutUnit, HistoryFileCounts{}, 1)[6], "#! Torque about X-axis {Moment [Nm]}");
  EXPECT_EQ(history_file_header(kParticleContactOutUnit, HistoryFileCounts{}, 1)[18],
            "#. Force in X-direction from soil {Force [N]}");
}

TEST_F(HistoryFiles, FeatureFilesAreWrittenOnlyWhenTheModelHasTheFeature) {
  HistoryFileCounts counts;
  counts.node_history_count = 2;
  counts.element_history_count = 1;
  counts.contact_count = 1;
  counts.csys_count = 1;
  // The set-up of coordinate systems has opened its file with a title table.
  ASSERT_TRUE(open_unit(kCoordinateSystemOutUnit, result_file_path(kCoordinateSystemOutFile)));
  // Written before the history files are opened, so it shows whether the unit that is already open
  // is kept.
  ASSERT_TRUE(write_line(kCoordinateSystemOutUnit, "#% title table"));
  // Must go on writing to the open coordinate system unit; opening the file afresh would lose the
  // title line checked below.
  open_history_files(0, counts);
  EXPECT_EQ(files(), (std::set<std::string>{"energy.out", "part.out", "dt.out", "node.out", "element.out", "contact.out",
                                            "coordinate_system.out"}));
  const std::vector<std::string> csys = lines_of("coordinate_system.out");
  ASSERT_GE(csys.size(), 2U);
  EXPECT_EQ(csys[0], "#% title table");
  EXPECT_EQ(csys[1], "#. Time {Time [s]}");
  EXPECT_EQ(lines_of("contact.out")[1], "#$ Contact id");
  // Rebar couplings alone also need contact.out.
  HistoryFileCounts rebar;
  // Only the coupling count is set, so the need for the file cannot come from a contact.
  rebar.rebar_coupling_count = 1;
  EXPECT_TRUE(history_file_needed(kContactOutUnit, rebar));
  EXPECT_FALSE(history_file_needed(kContactOutUnit, HistoryFileCounts{}));
}

// Compares the complete set of needed units for each case, so a file that is opened without cause
// fails just as a missing one does.
TEST_F(HistoryFiles, EachFeatureFileFollowsItsCountsAndFlags) {
  struct Case {
    const char* what;
    std::function<void(HistoryFileCounts&)> set;
    // Units expected on top of the energy, part and time step files, which are added for every
    // case below.
    std::vector<int> needed;
  };
  const Case cases[] = {
      {"sensors", [](HistoryFileCounts& c) { c.fe_sensor_count = 1; c.rebar_sensor_count = 1; },
       {kSensorOutUnit, kSensorRebarOutUnit}},
      {"part and thickness sensors", [](HistoryFileCounts& c) { c.part_sensor_count = 2; c.thickness_sensor_count = 1; },
       {kSensorThicknessOutUnit, kSensorPartOutUnit}},
      {"sections and J-integrals", [](HistoryFileCounts& c) { c.section_count = 1; c.j_integral_count = 3; },
       {kSectionOutUnit, kJIntegralOutUnit}},
      {"connectors", [](HistoryFileCounts& c) { c.joint_count = 1; c.spr_count = 1; c.damper_count = 1; c.merge_count = 1; },
       {kSprOutUnit, kMergeOutUnit, kRigidBodyJointOutUnit, kDamperOutUnit}},
      {"welds and glue", [](HistoryFileCounts& c) { c.spot_weld_list_count = 1; c.glue_line_count = 1; c.glue_surface_count = 1; },
       {kGlueSurfaceOutUnit, kSpotWeldOutUnit, kGlueLineOutUnit}},
      {"loads", [](HistoryFileCounts& c) {
         c.load_force_count = 1; c.load_pressure_count = 1; c.bc_temperature_count = 1; c.load_thermal_surface_count = 1;
       },
       {kPrescribedThermalOutUnit, kLoadForceOutUnit, kLoadPressureOutUnit, kLoadThermalSurfaceOutUnit}},
      {"rebar", [](HistoryFileCounts& c) { c.rebar_part_count = 1; }, {kRebarOutUnit}},
      {"particle blast", [](HistoryFileCounts& c) { c.particle_domain_count = 1; c.particle_sensor_count = 1; },
       {kPblastContactOutUnit, kPblastOutUnit, kPblastSensorOutUnit}},
      {"particle domain", [](HistoryFileCounts& c) {
         // With particle_domain_flag set, the domain, sub-domain, contact and sensor files take
         // the place of the three blast files of the case above. The SPH sensor file appears here
         // as well, while the next case shows that its count alone is not enough.
         c.particle_domain_count = 1; c.particle_domain_flag = 1; c.particle_sensor_count = 1; c.sph_sensor_count = 1;
       },
       {kParticleDomainOutUnit, kParticleSubDomainOutUnit, kParticleContactOutUnit, kParticleSensorOutUnit,
        kSphSensorOutUnit}},
      {"sph sensor without a particle domain", [](HistoryFileCounts& c) { c.sph_sensor_count = 1; }, {}},
      {"powder burn", [](HistoryFileCounts& c) { c.powder_burn_flag = 1; }, {kSlowburnOutUnit}},
      {"sph", [](HistoryFileCounts& c) {
         c.sph_particle_count = 9; c.sph_pressure_sensor_count = 1; c.sph_water_level_sensor_count = 1;
         c.sph_flow_sensor_count = 1;
       },
       {kSphContactOutUnit, kSphSensorPressureOutUnit, kSphSensorWaterLevelOutUnit, kSphSensorFlowOutUnit}},
  };
  const std::set<int> always = {kEnergyOutUnit, kPartOutUnit, kDtOutUnit};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HistoryFileCounts counts;
    c.set(counts);
    std::set<int> expected(c.needed.begin(), c.needed.end());
    expected.insert(always.begin(), always.end());
    std::set<int> got;
    // Runs through the whole range of history units instead of just the expected ones, which is
    // how surplus files are caught.
    for (int unit = kFirstHistoryUnit; unit <= kLastHistoryUnit; ++unit)
      if (history_file_needed(unit, counts)) {
        got.insert(unit);
        // A needed file must also have a header, or it would be opened without any column
        // description.
        EXPECT_FALSE(history_file_header(unit, counts, 1).empty()) << unit;
      }
    EXPECT_EQ(got, expected);
  }
}

TEST_F(HistoryFiles, SoilParticlesWriteThePsoilFilesAndARestartReopensSectionsAndJIntegrals) {
  HistoryFileCounts counts;
  counts.particle_domain_count = 1;
  counts.soil_particle_count = 10;
  open_history_files(0, counts);
  const std::set<std::string> names = files();
  EXPECT_TRUE(names.count("psoil.out") == 1 && names.count("psoil_contact.out") == 1);
  // The sum is 0 only if neither of the plain blast files was written; the soil files replace
  // them.
  EXPECT_EQ(names.count("pblast.out") + names.count("pblast_contact.out"), 0U);
  EXPECT_EQ(lines_of("psoil.out")[1], "#! Kinetic energy in soil {Energy [J]}");
  close_all_units();

  // A second, separate set of counts, so the soil features of the first half do not carry over.
  HistoryFileCounts sections;
  sections.section_count = 1;
  sections.j_integral_count = 1;
  // The temporary stream is destroyed at the end of the statement, so the text is on disk before
  // the restart opens the file.
  std::ofstream(dir_ / "section.out") << "section header\n";
  std::ofstream(dir_ / "J_integral.out") << "j header\n";
  open_history_files(1, sections);
  ASSERT_TRUE(write_line(kSectionOutUnit, "section row"));
  ASSERT_TRUE(write_line(kJIntegralOutUnit, "j row"));
  // The old line comes first and the new row follows directly, which shows that a restart neither
  // empties the file nor repeats the header.
  EXPECT_EQ(lines_of("section.out"), (std::vector<std::string>{"section header", "section row"}));
  EXPECT_EQ(lines_of("J_integral.out"), (std::vector<std::string>{"j header", "j row"}));
}

TEST_F(HistoryFiles, ARestartAppendsToTheFilesOfTheInterruptedRun) {
  {
    // Stands in for the output of the interrupted run. part.out and contact.out are left out on
    // purpose, to exercise the case of a missing file.
    std::ofstream(dir_ / "energy.out") << "header\nrow 1\n";
    std::ofstream(dir_ / "dt.out") << "dt header\n";
    std::ofstream(dir_ / "node.out") << "not needed\n";
  }
  HistoryFileCounts counts;
  // Makes contact.out a needed file; node histories stay at 0, so node.out is not needed.
  counts.contact_count = 1;
  open_history_files(1, counts);
  // Has to hold before a row is written, and before lines_of() closes the unit.
  ASSERT_TRUE(unit_is_open(kEnergyOutUnit));
  ASSERT_TRUE(write_line(kEnergyOutUnit, "row 2"));
  EXPECT_EQ(lines_of("energy.out"), (std::vector<std::string>{"header", "row 1", "row 2"}));
  EXPECT_EQ(lines_of("dt.out"), (std::vector<std::string>{"dt header"}));
  // A file that the model does not need is left as it was, even though it lies in the output
  // folder.
  EXPECT_EQ(lines_of("node.out"), (std::vector<std::string>{"not needed"}));
  // Files missing at the restart start again with their full header.
  const std::vector<std::string> part = lines_of("part.out");
  // 30 columns and 6 banner records, the same as in a new run.
  ASSERT_EQ(part.size(), 36U);
  EXPECT_EQ(part[0], "#. Time {Time [s]}");
  // 20 columns and 6 banner records.
  EXPECT_EQ(lines_of("contact.out").size(), 26U);
}

TEST_F(HistoryFiles, AFileThatCannotBeOpenedEndsTheRun) {
  // This folder is never created, so opening the first file in it fails.
  set_output_folder((dir_ / "missing").string());
  set_result_file_names();
  // The statement runs in a child process, so its exit does not end the test program, and
  // redirecting its standard output touches only the child. The pattern is matched against
  // standard error, which is why standard output is sent there first. The ".*" covers the
  // temporary folder, whose name changes from run to run.
  EXPECT_EXIT(
      {
        ::dup2(STDERR_FILENO, STDOUT_FILENO);
        open_history_files(0, HistoryFileCounts{});
      },
      ::testing::ExitedWithCode(1), "input/output error on unit 100, file .*missing/energy.out");
}

}  // namespace
