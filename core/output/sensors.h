// Sensors of the history output: output sensors at a point of the model
// ("*OUTPUT_SENSOR", sensor.out and the files of the particle, rebar and SPH
// sensors), thickness sensors ("*OUTPUT_SENSOR_THICKNESS",
// sensor_thickness.out) and part sensors ("*OUTPUT_SENSOR_PART",
// sensor_part.out) and extended sensors ("*OUTPUT_SENSOR_EXTENDED", one
// file per group of values that Python functions derive from a range of
// output sensors).
//
// Every sensor keeps its whole state in its records in the work pools
// (SensorRecord: 20 integers, 50 reals and an 80-character title per output
// sensor; 100 integers and 100 reals per thickness or part sensor), so the
// restart dump carries it.
#pragma once

#include <cstdint>
#include <vector>


inline constexpr int kSensorInts = 20;
inline constexpr int kSensorReals = 50;
inline constexpr int kSensorTitle = 80;
inline constexpr int kThicknessSensorInts = 100;
inline constexpr int kThicknessSensorReals = 100;
inline constexpr int kThicknessSensorFaces = 1000;
inline constexpr int kPartSensorInts = 100;
inline constexpr int kPartSensorReals = 100;
// Extended sensors: per group 100 integers, 100 reals and its file name; per
// sensor of a group's range 100 integers and 100 reals. A group's file name
// is the title (160 characters at most), "_", the ID (10) and ".out".
inline constexpr int kExtendedGroupInts = 100;
inline constexpr int kExtendedGroupReals = 100;
inline constexpr int kExtendedGroupName = 176;
inline constexpr int kExtendedEntryInts = 100;
inline constexpr int kExtendedEntryReals = 100;
// The arguments of "update" (values, 24 sensor quantities, curves) and its
// results both fit into this many reals.
inline constexpr int kExtendedArguments = 100;
inline constexpr int kExtendedQuantities = 24;
inline constexpr int kExtendedCurves = 5;

// Sensor kinds (integer 20 of a SensorRecord).
inline constexpr int kSensorFiniteElement = 1;
inline constexpr int kSensorParticle = 2;
inline constexpr int kSensorRebar = 3;
inline constexpr int kSensorSph = 4;

// The sensor counts of the model. They change only at set-up, and the restart
// dump carries them so that a continued run writes the same sensor rows.
struct SensorCounts {
  std::int32_t fe = 0;        // "*OUTPUT_SENSOR" lines other than -7, -8, -9
  std::int32_t particle = 0;  // PID -7
  std::int32_t rebar = 0;     // PID -8
  std::int32_t sph = 0;       // PID -9
  std::int32_t part = 0;      // "*OUTPUT_SENSOR_PART" sensors
  std::int32_t extended_groups = 0;  // "*OUTPUT_SENSOR_EXTENDED" commands
  std::int64_t part_nodes = 0;
  std::int64_t part_elements = 0;
  std::int64_t extended_entries = 0;  // sensor IDs of all the groups' ranges
};
static_assert(sizeof(SensorCounts) == 48, "no padding: the restart dump copies the counts byte for byte");
extern SensorCounts sensor_counts;

// Set-up of the sensor commands of the command file (allocates their
// records, fills them, opens and heads their files, reports) and installs
// their per-step writers.
void setup_sensors_and_user_outputs();
// Installs the per-step writers of the sensors that sensor_counts and the
// model counts hold: after set-up, and after a restart dump was read.
void install_sensor_hooks();

// ------------------------------------------------------------ output sensors

void setup_output_sensors();
// Evaluates every finite-element sensor; with write flag 1 writes the rows
// of sensor.out when a history row is due.
void update_output_sensors(int write_flag);

// Sets marks[n - 1] = 1 for the node each sensor reads by its own index
// every step (the nearest node of a finite-element sensor, which gives its
// normal, impulse and pressure; the node of a rebar sensor). The sensor's
// motion is interpolated from its element's corners. marks holds one entry
// per node.
void mark_sensor_nodes(std::vector<char>& marks);
// Temperature (real 9) of the sensor with this user ID (by_id != 0) or of
// this internal index; 0 when there is none.
double sensor_value(int number, int by_id);

// --------------------------------------------------------- thickness sensors

void setup_sensor_thickness();
void update_thickness_sensors();

// -------------------------------------------------------------- part sensors

// Pass 1 counts the node and element entries into sensor_counts (and heads
// the file), pass 2 fills the lists and reports.
void setup_sensor_part(int pass);
void write_part_sensors();

// ---------------------------------------------------------- extended sensors

// Allocates the group and entry records from the command counts, fills
// them, registers each group's "init" and "update" Python functions, heads
// each group's file and stores the starting values.
void setup_sensor_extended();
// Once per step: every group calls "update" for each of its sensors and, at
// its output interval (and from the termination time on), appends one row per
// sensor to its file.
void sensor_extended_step();
