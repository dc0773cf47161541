// Runs of extreme values through the executable: the run either ends
// normally with every value of every history file a finite number that a
// reader of the fixed-width format reads, or ends with status 1 and an error
// naming what went wrong, never with a crash; and the set-up refuses the
// values whose sign or order matters at their fields.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/history_file.h"
#include "tests/support/quentar_run.h"

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, just like an empty file, so a caller that
// must tell the two apart has to check for itself.
std::string read_text(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A deck of tests/decks/history_values (or of another deck folder, named as
// "folder/deck.k") with each `from` text replaced by its `to` text (every
// replacement must find its text).
std::string varied_deck(const std::string& deck, const std::vector<std::pair<std::string, std::string>>& changes) {
  // Only the first slash splits the name: "sections/bar_tension.k" gives the folder "sections" and
  // the deck "bar_tension.k", while "heavy_cube.k" has no slash and is looked up in
  // history_values.
  const std::size_t slash = deck.find('/');
  std::string text = read_text(slash == std::string::npos
                                   ? quentar_test::deck_path("history_values", deck)
                                   : quentar_test::deck_path(deck.substr(0, slash), deck.substr(slash + 1)));
  // The changes are applied in order, each to the result of the one before, and each replaces only
  // the first occurrence of its text. A `from` text must therefore be long enough to hit the
  // intended place first.
  for (const auto& [from, to] : changes) {
    const std::size_t at = text.find(from);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns a string. A missing text fails the test, and the remaining changes are
    // still applied.
    EXPECT_NE(at, std::string::npos) << deck << ": no \"" << from << "\"";
    if (at != std::string::npos) text.replace(at, from.size(), to);
  }
  return text;
}

// Every row field of every history file (*.out) of the folder that is not a
// finite number in the fixed-width forms (blank-separated or touching
// numbers, an exponent with "E" or, of three digits, without it): one line
// per problem, empty when there is none.
std::string unreadable_fields(const fs::path& folder) {
  // The exponent without a letter needs exactly three digits, which keeps touching numbers apart:
  // "1.000E+00-2.000E+00" gives two matches, while "0.100000+195" is one number, 0.1 times 10 to
  // the 195. Words such as "nan" or "inf" and a run of asterisks match nothing and so end up in
  // the gaps checked below. Static, so that the expression is compiled once.
  static const std::regex number(R"([-+]?(?:\d+\.\d*|\.\d+|\d+)(?:[EeDd][-+]?\d+|[-+]\d{3})?)");
  std::string problems;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() != ".out") continue;
    std::ifstream in(entry.path());
    std::string line;
    int number_of_line = 0;
    while (std::getline(in, line)) {
      ++number_of_line;
      // Blank lines and "#" lines hold no row fields. They are counted before being skipped, so
      // the reported number is the line's place in the file.
      if (line.empty() || line[0] == '#') continue;
      const std::string where = entry.path().filename().string() + ":" + std::to_string(number_of_line) + ": ";
      std::size_t end = 0;
      for (auto it = std::sregex_iterator(line.begin(), line.end(), number); it != std::sregex_iterator(); ++it) {
        // The text between the end of the previous match and the start of this one may hold blanks
        // only. In "nan 1.0" the match starts at the 1, the gap is "nan " and it is reported.
        const std::string gap = line.substr(end, static_cast<std::size_t>(it->position()) - end);
        if (gap.find_first_not_of(' ') != std::string::npos) problems += where + "\"" + gap + "\"\n";
        // The right form is not enough: 1.0E+999 looks like a number, but no finite double holds
        // it.
        const double value = quentar_test::history_number(it->str());
        if (!std::isfinite(value)) problems += where + it->str() + "\n";
        end = static_cast<std::size_t>(it->position() + it->length());
      }
      // Whatever follows the last match must be blank too. On a line without any match `end` is
      // still 0, so the whole line is checked here.
      if (line.substr(end).find_first_not_of(' ') != std::string::npos) problems += where + line.substr(end) + "\n";
    }
  }
  return problems;
}

// One run of the executable: a deck, the edits made to it and how the run must end. With no
// changes the deck runs as it stands.
struct ExtremeCase {
  const char* name;
  const char* deck;
  std::vector<std::pair<std::string, std::string>> changes;
  int status;
  const char* message;  // in the output; empty: the termination line
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case by its name;
// without it, a failure would show the raw bytes of the struct.
void PrintTo(const ExtremeCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface supplies only the parameter, so the test base class that TEST_P needs has to
// come through RunFolder.
class ExtremeRun : public quentar_test::RunFolder, public ::testing::WithParamInterface<ExtremeCase> {
 protected:
  quentar_test::RunResult run_case(const ExtremeCase& c) const {
    // The stream is a temporary, destroyed at the end of this statement. That flushes and closes
    // deck.k before the executable opens it; a named stream would still be open during the run.
    std::ofstream(folder_ / "deck.k") << varied_deck(c.deck, c.changes);
    return quentar_test::run_quentar("i=deck.k", folder_);
  }
};

TEST_P(ExtremeRun, EndsAsItShouldWithEveryHistoryValueFinite) {
  const ExtremeCase& c = GetParam();
  const quentar_test::RunResult r = run_case(c);
  // The checks are EXPECTs, so a wrong status does not hide what the output and the history files
  // show.
  EXPECT_EQ(r.status, c.status) << r.output;
  const std::string expected = *c.message != '\0' ? c.message : "Termination at time";
  EXPECT_NE(r.output.find(expected), std::string::npos) << r.output;
  // This is how the common C++ runtimes begin their message when an exception is not caught, so an
  // error exit has to be one the program made itself.
  EXPECT_EQ(r.output.find("terminate called"), std::string::npos) << r.output;
  // Applies to the runs that end with status 1 as well: the rows they wrote before stopping must
  // also be finite.
  EXPECT_EQ(unreadable_fields(folder_), "");
}

const char kInfiniteKinetic[] = "Error: Automatic termination of simulation due to infinite kinetic energy";

// The last argument turns each case name into the end of the test name, so names must be unique
// and hold only letters, digits and underscores. RunawayWithoutForming removes the *OUTPUT_FORMING
// command, showing that the error does not depend on it. RunawayForming1e200 checks just the
// beginning of the termination message and so leaves the reason open.
INSTANTIATE_TEST_SUITE_P(
    HistoryValues, ExtremeRun,
    ::testing::Values(
        ExtremeCase{"HeavyCube", "heavy_cube.k", {}, 0, ""},
        ExtremeCase{"LessHeavyCube", "heavy_cube.k", {{"1e200", "1e150"}}, 0, ""},
        ExtremeCase{"HeaviestCube", "heavy_cube.k", {{"1e200", "1e300"}}, 0, ""},
        ExtremeCase{"LightCube", "heavy_cube.k", {{"1e200", "1e-200"}}, 0, ""},
        ExtremeCase{"ErodingPair", "eroding_pair.k", {}, 0, ""},
        ExtremeCase{"RunawayForming", "runaway_forming.k", {}, 1, kInfiniteKinetic},
        ExtremeCase{"RunawayWithoutForming", "runaway_forming.k", {{"*OUTPUT_FORMING\n1\n", ""}}, 1,
                    kInfiniteKinetic},
        ExtremeCase{"RunawayForming1e200", "runaway_forming.k", {{"1e308", "1e200"}}, 1,
                    "Error: Automatic termination of simulation"},
        ExtremeCase{"HotReference", "hot_reference.k", {}, 0, ""},
        ExtremeCase{"ColdReference", "hot_reference.k", {{"1e308", "-1e308"}}, 0, ""},
        ExtremeCase{"TinySensor", "tiny_particle_sensor.k", {}, 0, ""},
        ExtremeCase{"SmallSensor", "tiny_particle_sensor.k", {{"1e-110", "1e-100"}}, 0, ""}),
    [](const ::testing::TestParamInfo<ExtremeCase>& info) { return std::string(info.param.name); });

class HistoryValueDeck : public quentar_test::RunFolder {
 protected:
  // Runs an unchanged deck that must end normally and reads one of its history files. A bad status
  // is only recorded, since the function has to return a value; callers therefore check `problems`
  // and the rows before using them.
  quentar_test::History run_and_read(const std::string& deck, const std::string& file) const {
    const quentar_test::RunResult r = run_deck("history_values", deck);
    EXPECT_EQ(r.status, 0) << r.output;
    return quentar_test::read_history(folder_ / file);
  }
};

// The inertia of a cube of density 1e200 has a determinant beyond the
// double range: its spin at rest is 0, and its mass (1e194 kg) is read back
// from the three-digit exponent.
TEST_F(HistoryValueDeck, TheSpinOfAnOverflowingInertiaIsZero) {
  // Mass over density is 1e194 / 1e200 = 1e-6 cubic metres, a cube of side 0.01 m. Its moment of
  // inertia, mass times side squared over 6, is about 1.7e189, and the product of three such
  // values is near 1e567, while a double ends near 1.8e308.
  const quentar_test::History part = run_and_read("heavy_cube.k", "part.out");
  ASSERT_EQ(part.problems, "");
  ASSERT_FALSE(part.rows.empty());
  const int mass = part.column("Physical mass");
  for (const auto& row : part.rows) {
    for (const char* spin : {"Spin vector X-component", "Spin vector Y-component", "Spin vector Z-component"})
      EXPECT_EQ(row[part.column(spin)], 0.0) << spin;
    // The tolerance is one unit in the last written digit: 0.000001 times 1e195 is 1e189.
    EXPECT_NEAR(row[mass], 1e194, 1e189);
  }
  // The raw text is searched because the parsed value cannot show which exponent form was written.
  // 0.100000+195 means 0.1e195, which is 1e194.
  EXPECT_NE(read_text(folder_ / "part.out").find("0.100000+195"), std::string::npos);
}

// A thermal energy beyond the single-precision range is written as it is:
// the part's row equals the model's row (part 0) and energy.out.
TEST_F(HistoryValueDeck, AThermalEnergyBeyondSinglePrecisionIsWrittenAsItIs) {
  const quentar_test::History part = run_and_read("hot_reference.k", "part.out");
  // Both files come from the one run above, so their rows can be compared one by one.
  const quentar_test::History energy = quentar_test::read_history(folder_ / "energy.out");
  ASSERT_EQ(part.problems, "");
  const auto cube = part.rows_of("Part id", 1);
  const auto model = part.rows_of("Part id", 0);
  ASSERT_FALSE(cube.empty());
  // The loop below indexes the three sets of rows with the same k, so unequal lengths have to stop
  // the test here rather than read past an end.
  ASSERT_EQ(cube.size(), model.size());
  ASSERT_EQ(cube.size(), energy.rows.size());
  const int thermal = part.column("Thermal energy");
  const int internal = energy.column("Internal - thermal energy");
  for (std::size_t k = 0; k < cube.size(); ++k) {
    // Single precision ends near 3.4e38, so a detour through it could not keep this value. The
    // tolerance of 1e300 is about three parts in a million.
    EXPECT_NEAR(cube[k][thermal], -3.5325e305, 1e300);
    // Compared without a tolerance: the part and the model must give the very same number, and so
    // must energy.out.
    EXPECT_EQ(cube[k][thermal], model[k][thermal]);
    EXPECT_EQ(cube[k][thermal], energy.rows[k][internal]);
  }
}

// A particle sensor whose sphere volume underflows holds no particle: its
// densities are 0.
TEST_F(HistoryValueDeck, TheDensitiesOfASensorTooSmallForItsVolumeAreZero) {
  // The cube of 1e-110 is 1e-330, below the smallest double of about 4.9e-324, so it becomes 0 and
  // a division by it would not be finite. The SmallSensor case above uses 1e-100, whose cube,
  // 1e-300, is still representable.
  const quentar_test::History sensor = run_and_read("tiny_particle_sensor.k", "particle_sensor.out");
  ASSERT_EQ(sensor.problems, "");
  ASSERT_FALSE(sensor.rows.empty());
  for (const auto& row : sensor.rows) {
    for (std::size_t c = 0; c < sensor.columns.size(); ++c) {
      // Leaving out the first letter lets the search match both "Density" and "density" in a
      // column title.
      if (sensor.columns[c].find("ensity") != std::string::npos) {
        EXPECT_EQ(row[c], 0.0) << sensor.columns[c];
      }
    }
  }
}

// The eroded elements' points keep rows of finite values, the same on every
// row after the erosion.
TEST_F(HistoryValueDeck, ErodedPointsKeepFiniteRows) {
  const quentar_test::History element = run_and_read("eroding_pair.k", "element.out");
  ASSERT_EQ(element.problems, "");
  const auto rows = element.rows_of("Element id", 1);
  // Guards the loop below, which would pass without checking anything if the element had no rows.
  ASSERT_GE(rows.size(), 16u);
  for (const auto& row : rows)
    for (const double v : row) EXPECT_TRUE(std::isfinite(v));
  // Shows that an erosion was recorded in this run; without one, the finite rows would say nothing
  // about eroded points. A missing file also fails here, since it reads as empty.
  ASSERT_FALSE(read_text(folder_ / "eroded_elements.info").empty());
}

// One deck that the set-up must refuse. `message` has a default, so a case lists a fifth value
// only when the error is not " Invalid value".
struct RefusedCase {
  const char* name;
  const char* deck;
  std::vector<std::pair<std::string, std::string>> changes;
  const char* where;  // the command, line and field of the error
  const char* message = " Invalid value";
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class RefusedInput : public quentar_test::RunFolder, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedInput, IsAnErrorAtItsField) {
  const RefusedCase& c = GetParam();
  std::ofstream(folder_ / "deck.k") << varied_deck(c.deck, c.changes);
  const quentar_test::RunResult r = quentar_test::run_quentar("i=deck.k", folder_);
  EXPECT_EQ(r.status, 1) << r.output;
  // Place and message are searched separately, so the test does not fix how the output arranges
  // them.
  EXPECT_NE(r.output.find(c.where), std::string::npos) << r.output;
  EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
}

// A sensor whose part field is 0 or a negative value that names no sensor
// kind is reported by ID and title only: the run goes on.
TEST_F(HistoryValueDeck, ASensorOfNoKindIsReportedOnly) {
  // The first entry equals the deck's own line, so that round runs the deck unchanged. Each round
  // starts again from the original deck, and the texts keep the ten-character columns of the
  // fixed-width fields.
  for (const char* line : {"         1        -1", "         1         0", "         1        -3"}) {
    SCOPED_TRACE(line);
    std::ofstream(folder_ / "deck.k") << varied_deck("particle_sensor_fields.k", {{"         1        -1", line}});
    const quentar_test::RunResult r = quentar_test::run_quentar("i=deck.k", folder_);
    EXPECT_EQ(r.status, 0) << r.output;
  }
}

// The line as it stands in particle_box.k, already inverted in x: field 1 is 0.0 and field 4 is
// -1.0. BoxInvertedInX therefore needs no change, and the other box cases replace the whole line.
const char kBox[] = "       0.0       0.0       0.0      -1.0       1.0       1.0";
const char kSensor[] = "         1        -1";
// The trailing comma makes the match end at a complete field, so a replacement cannot leave digits
// of the old fifth value behind.
const char kThermal[] = "3, 0.0, 450.0, 0.0, 0.9,";

INSTANTIATE_TEST_SUITE_P(
    HistoryValues, RefusedInput,
    ::testing::Values(
        RefusedCase{"BoxInvertedInX", "particle_box.k", {}, "*PARTICLE_DOMAIN at line 6,4"},
        RefusedCase{"BoxInvertedInY", "particle_box.k",
                    {{kBox, "       0.0       0.0       0.0       1.0      -1.0       1.0"}},
                    "*PARTICLE_DOMAIN at line 6,5"},
        RefusedCase{"BoxInvertedInZ", "particle_box.k",
                    {{kBox, "       0.0       0.0       0.5       1.0       1.0       0.2"}},
                    "*PARTICLE_DOMAIN at line 6,6"},
        RefusedCase{"FlatBox", "particle_box.k", {{kBox, "       0.0       0.0       0.0       0.0       1.0       1.0"}},
                    "*PARTICLE_DOMAIN at line 6,1"},
        RefusedCase{"SensorIdMinusOne", "particle_sensor_fields.k", {{kSensor, "        -1        -7"}},
                    "*OUTPUT_SENSOR at line 16,1"},
        RefusedCase{"SensorIdZero", "particle_sensor_fields.k", {{kSensor, "         0        -7"}},
                    "*OUTPUT_SENSOR at line 16,1"},
        RefusedCase{"SectionSamplingAboveMaximum", "sections/bar_tension.k",
                    {{"1, 6, 1, 1, 0, 0", "1, 6, 1, 1, 0, 2147483647"}}, "*OUTPUT_SECTION at line 205,6"},
        RefusedCase{"SectionSamplingBelowFaceMode", "sections/bar_tension.k",
                    {{"1, 6, 1, 1, 0, 0", "1, 6, 1, 1, 0, -2"}}, "*OUTPUT_SECTION at line 205,6"},
        RefusedCase{"JIntegralSamplingAboveMaximum", "sections/cracked_strip_short.k",
                    {{"1, 6, 1, 1, 0.006, 0, 0", "1, 6, 1, 1, 0.006, 0, 1000001"}},
                    "*OUTPUT_J_INTEGRAL at line 5187,7"},
        RefusedCase{"SectionIdZero", "sections/bar_tension.k", {{"1, 6, 1, 1, 0, 0", "0, 6, 1, 1, 0, 0"}},
                    "*OUTPUT_SECTION at line 205,1"},
        RefusedCase{"SectionIdMinusOne", "sections/bar_tension.k", {{"1, 6, 1, 1, 0, 0", "-1, 6, 1, 1, 0, 0"}},
                    "*OUTPUT_SECTION at line 205,1"},
        RefusedCase{"JIntegralIdZero", "sections/cracked_strip_short.k",
                    {{"1, 6, 1, 1, 0.006, 0, 0", "0, 6, 1, 1, 0.006, 0, 0"}}, "*OUTPUT_J_INTEGRAL at line 5187,1"},
        RefusedCase{"ThicknessSensorIdZero", "sensors/plate_sensors.k",
                    {{"5, 1, 0.05, 0.05, 0.005, 1", "0, 1, 0.05, 0.05, 0.005, 1"}},
                    "*OUTPUT_SENSOR_THICKNESS at line 34,1"},
        RefusedCase{"PartSensorIdZero", "sensors/plate_sensors.k", {{"\n7, 1\n", "\n0, 1\n"}},
                    "*OUTPUT_SENSOR_PART at line 41,1"},
        RefusedCase{"PartSensorIdMinusOne", "sensors/plate_sensors.k", {{"\n7, 1\n", "\n-1, 1\n"}},
                    "*OUTPUT_SENSOR_PART at line 41,1"},
        RefusedCase{"PartSensorPartZero", "sensors/plate_sensors.k", {{"\n7, 1\n", "\n7, 0\n"}},
                    "*OUTPUT_SENSOR_PART at line 41,2", " Invalid part ID"},
        RefusedCase{"PartSensorPartMinusOne", "sensors/plate_sensors.k", {{"\n7, 1\n", "\n7, -1\n"}},
                    "*OUTPUT_SENSOR_PART at line 41,2", " Invalid part ID"},
        RefusedCase{"PartSensorPartUndefined", "sensors/plate_sensors.k", {{"\n7, 1\n", "\n7, 2147483647\n"}},
                    "*OUTPUT_SENSOR_PART at line 41,2", " Invalid part ID"},
        RefusedCase{"ElementOutputIdNegative", "sensors/plate_sensors.k",
                    {{"*OUTPUT_ELEMENT\n4, 1", "*OUTPUT_ELEMENT\n4, -1"}}, "*OUTPUT_ELEMENT at line 45,2",
                    " Invalid element ID"},
        RefusedCase{"ElementOutputIdUndefined", "sensors/plate_sensors.k",
                    {{"*OUTPUT_ELEMENT\n4, 1", "*OUTPUT_ELEMENT\n4, 2147483647"}}, "*OUTPUT_ELEMENT at line 45,2",
                    " Invalid element ID"},
        RefusedCase{"ElementOutputSetUndefined", "sensors/plate_sensors.k",
                    {{"*OUTPUT_ELEMENT\n4, 1", "*OUTPUT_ELEMENT\n5, 99"}}, "*OUTPUT_ELEMENT at line 45,2",
                    " Invalid element set ID"},
        RefusedCase{"ThermalExpansionNegative", "hot_reference.k", {{kThermal, "3, -1.0, 450.0, 0.0, 0.9,"}},
                    "*PROP_THERMAL at line 21,2"},
        RefusedCase{"HeatCapacityNegative", "hot_reference.k", {{kThermal, "3, 0.0, -450.0, 0.0, 0.9,"}},
                    "*PROP_THERMAL at line 21,3"},
        RefusedCase{"ConductivityNegative", "hot_reference.k", {{kThermal, "3, 0.0, 450.0, -1.0, 0.9,"}},
                    "*PROP_THERMAL at line 21,4"},
        RefusedCase{"ConversionAboveOne", "hot_reference.k", {{kThermal, "3, 0.0, 450.0, 0.0, 1.5,"}},
                    "*PROP_THERMAL at line 21,5"},
        RefusedCase{"SensorRadiusNegative", "sensors/plate_sensors.k",
                    {{"3, 1, 0.05, 0.05, 0.005, 0,", "3, 1, 0.05, 0.05, 0.005, -1,"}}, "*OUTPUT_SENSOR at line 38,6"},
        RefusedCase{"SectionRadiusNegative", "sections/bar_tension.k", {{"1, 6, 1, 1, 0, 0", "1, 6, 1, 1, -1.0, 0"}},
                    "*OUTPUT_SECTION at line 205,5"},
        RefusedCase{"JIntegralRadiusZero", "sections/cracked_strip_short.k",
                    {{"1, 6, 1, 1, 0.006, 0, 0", "1, 6, 1, 1, 0.0, 0, 0"}}, "*OUTPUT_J_INTEGRAL at line 5187,5"},
        RefusedCase{"MotionBirthNegative", "sections/bar_tension.k",
                    {{"1, 2, 0, 0, 0, 0, 0.0, 0.0", "1, 2, 0, 0, 0, 0, -1.0, 0.0"}}, "*BC_MOTION at line 188,7"},
        RefusedCase{"SphFlowSensorIdZero", "sph/water_on_plate.k", {{"21, 0.0, 0.0, 0.15", "0, 0.0, 0.0, 0.15"}},
                    "*SPH_SENSOR_FLOW at line 101,1"},
        RefusedCase{"SphStateSensorIdMinusOne", "sph/water_on_plate.k", {{"\n22, 1, 1\n", "\n-1, 1, 1\n"}},
                    "*SPH_SENSOR_STATE at line 103,1"},
        RefusedCase{"SphPressureSensorIdZero", "sph/water_on_plate.k",
                    {{"*OUTPUT\n", "*SPH_SENSOR_PRESSURE\n0, 1\n*OUTPUT\n"}}, "*SPH_SENSOR_PRESSURE at line 105,1"},
        RefusedCase{"SphWaterLevelSensorIdMinusOne", "sph/water_on_plate.k",
                    {{"*OUTPUT\n", "*SPH_SENSOR_WATER_LEVEL\n-1, 1\n*OUTPUT\n"}},
                    "*SPH_SENSOR_WATER_LEVEL at line 105,1"},
        RefusedCase{"SphFlowSensorNegativeRadius", "sph/water_on_plate.k",
                    {{"21, 0.0, 0.0, 0.15, 0.3", "21, 0.0, 0.0, 0.15, -0.3"}}, "*SPH_SENSOR_FLOW at line 101,5"}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

}  // namespace
