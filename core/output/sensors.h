// Sensors of the history output: output sensors at a point of the model
// ("*OUTPUT_SENSOR", sensor.out and the files of the particle, rebar and SPH
// sensors), thickness sensors ("*OUTPUT_SENSOR_THICKNESS",
// sensor_thickness.out) and part sensors ("*OUTPUT_SENSOR_PART",
// sensor_part.out).
//
// Every sensor keeps its whole state in its records in the work pools
// (SensorRecord: 20 integers, 50 reals and an 80-character title per output
// sensor; 100 integers and 100 reals per thickness or part sensor), so the
// restart dump carries it.
#pragma once

#include <cstdint>

inline constexpr int kCodeOutputSensor = 100;
inline constexpr int kCodeOutputSensorThickness = 161;
inline constexpr int kCodeOutputSensorPart = 165;

inline constexpr int kSensorInts = 20;
inline constexpr int kSensorReals = 50;
inline constexpr int kSensorTitle = 80;
inline constexpr int kThicknessSensorInts = 100;
inline constexpr int kThicknessSensorReals = 100;
inline constexpr int kThicknessSensorFaces = 1000;
inline constexpr int kPartSensorInts = 100;
inline constexpr int kPartSensorReals = 100;

// Sensor kinds (integer 20 of a SensorRecord).
inline constexpr int kSensorFiniteElement = 1;
inline constexpr int kSensorParticle = 2;
inline constexpr int kSensorRebar = 3;
inline constexpr int kSensorSph = 4;

struct SensorCounts {
  std::int32_t fe = 0;        // "*OUTPUT_SENSOR" lines other than -7, -8, -9
  std::int32_t particle = 0;  // PID -7
  std::int32_t rebar = 0;     // PID -8
  std::int32_t sph = 0;       // PID -9
  std::int32_t part = 0;      // "*OUTPUT_SENSOR_PART" sensors
  std::int64_t part_nodes = 0;
  std::int64_t part_elements = 0;
};
extern SensorCounts sensor_counts;

// Set-up of the three sensor commands of the command file (allocates their
// records, fills them, opens and heads their files, reports) and installs
// their per-step writers.
void setup_sensors_and_user_outputs();

// ------------------------------------------------------------ output sensors

void setup_output_sensors();
// Evaluates every finite-element sensor; with write flag 1 writes the rows
// of sensor.out when a history row is due.
void update_output_sensors(int write_flag);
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
