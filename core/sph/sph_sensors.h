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

namespace sph {
// Set-up checks of the sensor commands: they need SPH particles
// (`particles`), at most four flow and four state sensors, a positive disc
// radius, and geometries that exist. Begins the state-sensor file anew.
void check_sph_sensors(bool particles);
}  // namespace sph
