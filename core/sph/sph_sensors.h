// SPH sensors: the mean pressure of the particles inside a geometry
// ("*SPH_SENSOR_PRESSURE"), the highest particle inside a geometry along the
// gravity axis ("*SPH_SENSOR_WATER_LEVEL"), the mass that has crossed a
// disc ("*SPH_SENSOR_FLOW") and the mean state of a group of particles
// ("*SPH_SENSOR_STATE", rows in "sph_sensor_state.out"). One row per sensor
// at every output of the part summaries.
#pragma once

inline constexpr int kSphSensorPressureCode = 87;
inline constexpr int kSphSensorWaterLevelCode = 88;
inline constexpr int kSphSensorFlowCode = 122;
inline constexpr int kSphSensorStateCode = 123;

// Evaluates every SPH sensor and writes its row.
void write_sph_sensors();
