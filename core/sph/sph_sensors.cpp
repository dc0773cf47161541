#include "core/sph/sph_sensors.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/database/file_units.h"
#include "core/database/fixed_format.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/run_paths.h"
#include "core/database/run_state.h"
#include "core/database/sph_settings.h"
#include "core/input/message_codes.h"
#include "core/input/messages.h"
#include "core/loads/load_records.h"
#include "core/mesh/geometry.h"
#include "core/output/result_files.h"
#include "core/sph/sph_common.h"

namespace sph {
namespace {

constexpr int kFlowSlots = 4;
// Entries per particle in ip_sph_flow: the four flow sensors' marks, then
// the four state sensors' particle lists.
constexpr int kFlowStride = 2 * kFlowSlots;
constexpr char kStateFile[] = "sph_sensor_state.out";

// Level written by a water-level sensor whose geometry holds no particle
// (the file's banner says so).
constexpr double kNoWaterLevel = -1e20;

// "sph_sensor_state.out" in the output folder, opened at its first row of
// this process and kept open (a continued run appends to the file its first
// part wrote).
std::FILE* state_file = nullptr;
std::string state_path;

// The geometry of each sensor record, looked up once.
struct SensorGeometry {
  GeometryParams params;
  int type = 0;
};
struct SensorGeometries {
  bool resolved = false;
  std::vector<SensorGeometry> pressure, level, state;
};
SensorGeometries sensor_geometries;

void put_real(std::string& line, double x) { put_e(line, x, 13, 5); }

[[noreturn]] void state_file_error() {
  sph_input_error(kSphSensorStateCode, 0, "the SPH sensor file \"" + state_path + "\" cannot be written");
}

// Appends one line to "sph_sensor_state.out"; a file that is missing (a
// continued run in an empty folder) or begun at time 0 gets its header
// first. A file that cannot be written ends the run.
void append_state_row(const std::string& row, const char* const* header, int header_lines) {
  // A row with a value that is not finite is held back; the run ends with
  // an error naming file and column.
  if (const int column = first_non_finite_field(row); column != 0) {
    note_non_finite_row(output_path(kStateFile), column);
    return;
  }
  if (state_file == nullptr) {
    state_path = output_path(kStateFile);
    const bool fresh = run_clock.time == 0.0;
    std::FILE* probe = fresh ? nullptr : std::fopen(state_path.c_str(), "r");
    const bool exists = probe != nullptr;
    if (probe != nullptr) std::fclose(probe);
    state_file = std::fopen(state_path.c_str(), fresh || !exists ? "w" : "a");
    if (state_file == nullptr) state_file_error();
    if (fresh || !exists) {
      for (int k = 0; k < header_lines; ++k)
        if (std::fprintf(state_file, " %s\n", header[k]) < 0) state_file_error();
    }
  }
  if (std::fprintf(state_file, "%s\n", row.c_str()) < 0 || std::fflush(state_file) != 0) state_file_error();
}

void write_row(int unit, int id, double value) {
  if (!unit_is_open(unit)) return;
  std::string line;
  put_real(line, run_clock.time);
  put_i(line, id, 10);
  put_real(line, value);
  if (!write_line(unit, line)) result_file_io_error(unit, unit_path(unit), "the sensor row cannot be written");
}

// Integer fields of a sensor record: id, then the geometry id (and the
// follow flag of a state sensor).
std::int64_t sensor_ints(int code) {
  return code == kSphSensorFlowCode ? 1 : code == kSphSensorStateCode ? 3 : 2;
}

// Number of records before the first one whose id is 0.
int sensor_count(int code) {
  const int n = record_count(code);
  for (int k = 1; k <= n; ++k)
    if (record_int(code, sensor_ints(code), k, 1) == 0) return k - 1;
  return n;
}

void resolve_geometries(int code, std::vector<SensorGeometry>& out) {
  const int count = sensor_count(code);
  out.assign(static_cast<std::size_t>(std::max(count, 0)), SensorGeometry{});
  for (int k = 1; k <= count; ++k) {
    SensorGeometry& g = out[static_cast<std::size_t>(k - 1)];
    g.type = get_geometry(record_int(code, sensor_ints(code), k, 2), code, g.params);
  }
}

const SensorGeometries& geometries() {
  SensorGeometries& s = sensor_geometries;
  if (!s.resolved) {
    resolve_geometries(kSphSensorPressureCode, s.pressure);
    resolve_geometries(kSphSensorWaterLevelCode, s.level);
    resolve_geometries(kSphSensorStateCode, s.state);
    s.resolved = true;
  }
  return s;
}

struct Particles {
  std::int64_t n;
  const float* coord;
  const float* velo;
  const float* pres;
  const std::int32_t* fail;
  const float* history;
  std::int32_t* flow;
};

Particles particles() {
  return {sph_settings.particle_count, pool_s + ip_sph_coord, pool_s + ip_sph_velo, pool_s + ip_sph_pres,
          pool_i + ip_sph_fail,         pool_s + ip_sph_history, pool_i + ip_sph_flow};
}

bool inside(const Particles& p, std::int64_t i, const GeometryParams& g, int type) {
  const float* x = p.coord + 4 * i;
  const double point[3] = {x[0], x[1], x[2]};
  return point_in_geometry(point, g, type, 0.0);
}

void pressure_sensors(const Particles& p) {
  const std::vector<SensorGeometry>& sensors = geometries().pressure;
  const int count = static_cast<int>(sensors.size());
  // The pressure rows also go into "sph_sensor_state.out" when no state
  // sensor writes that file.
  const bool copy = sensor_count(kSphSensorStateCode) == 0;
  static const char* const kCopyHeader[] = {"#. Time", "#$ Sensor id", "#! Pressure"};
  for (int k = 1; k <= count; ++k) {
    const int id = record_int(kSphSensorPressureCode, 2, k, 1);
    const SensorGeometry& g = sensors[static_cast<std::size_t>(k - 1)];
    float sum = 0.0f;
    std::int64_t in = 0;
    for (std::int64_t i = 0; i < p.n; ++i) {
      if (p.fail[i] != 0 || !inside(p, i, g.params, g.type)) continue;
      sum += p.pres[i];
      ++in;
    }
    const double mean = in > 0 ? static_cast<double>(sum / static_cast<float>(in)) : 0.0;
    write_row(kSphSensorPressureOutUnit, id, mean);
    if (copy) {
      std::string line;
      put_real(line, run_clock.time);
      put_i(line, id, 10);
      put_real(line, mean);
      append_state_row(line, kCopyHeader, 3);
    }
  }
}

void water_level_sensors(const Particles& p) {
  const std::vector<SensorGeometry>& sensors = geometries().level;
  const int count = static_cast<int>(sensors.size());
  // Along the axis of the first gravity load; along z without one.
  const std::int32_t direction = load_state.gravity[0].direction;
  const int axis = direction >= 1 && direction <= 3 ? direction - 1 : 2;
  for (int k = 1; k <= count; ++k) {
    const int id = record_int(kSphSensorWaterLevelCode, 2, k, 1);
    const SensorGeometry& g = sensors[static_cast<std::size_t>(k - 1)];
    // The highest particle inside, also below 0; none inside writes the
    // marker level.
    bool any = false;
    float level = 0.0f;
    for (std::int64_t i = 0; i < p.n; ++i) {
      if (p.fail[i] != 0 || !inside(p, i, g.params, g.type)) continue;
      const float z = p.coord[4 * i + axis];
      if (!any || z > level) level = z;
      any = true;
    }
    write_row(kSphSensorWaterLevelOutUnit, id, any ? static_cast<double>(level) : kNoWaterLevel);
  }
}

void flow_sensors(const Particles& p) {
  const int count = std::min(sensor_count(kSphSensorFlowCode), kFlowSlots);
  for (int k = 1; k <= count; ++k) {
    const int id = record_int(kSphSensorFlowCode, 1, k, 1);
    float c[3], n[3];
    for (int d = 0; d < 3; ++d) {
      c[d] = static_cast<float>(record_real(kSphSensorFlowCode, 7, k, 1 + d));
      n[d] = static_cast<float>(record_real(kSphSensorFlowCode, 7, k, 5 + d));
    }
    const float radius = static_cast<float>(record_real(kSphSensorFlowCode, 7, k, 4));
    const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (len != 0.0f)
      for (float& x : n) x /= len;
    const float nn = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
    double& mass = sph_settings.flow_sums[k - 1];
    if (nn > 0.0f) {
      for (std::int64_t i = 0; i < p.n; ++i) {
        std::int32_t& mark = p.flow[kFlowStride * i + (k - 1)];
        if (mark != 0 || p.fail[i] != 0) continue;
        const float* x = p.coord + 4 * i;
        double dot = 0.0;
        for (int d = 0; d < 3; ++d) dot += static_cast<double>(n[d]) * (static_cast<double>(x[d]) - c[d]);
        const float t = -static_cast<float>(dot) / nn;
        float foot[3], r2 = 0.0f, side = 0.0f;
        for (int d = 0; d < 3; ++d) {
          foot[d] = x[d] + t * n[d];
          r2 += (foot[d] - c[d]) * (foot[d] - c[d]);
          side += n[d] * (x[d] - foot[d]);
        }
        if (std::sqrt(r2) < radius && side < 0.0f) {
          mass += static_cast<double>(p.velo[4 * i + 3]);
          mark = 1;
        }
      }
    }
    // Particles already behind the disc at the start are marked, not counted.
    if (run_clock.time == 0.0) mass = 0.0;
    write_row(kSphSensorFlowOutUnit, id, mass);
  }
}

void state_sensors(const Particles& p) {
  const int count = std::min(sensor_count(kSphSensorStateCode), kFlowSlots);
  const bool solid = pool_i[ip_sph_idata + 6] >= 1000;
  static const char* const kHeader[] = {"#. Time",       "#$ Sensor id",  "#! Position X",      "#! Position Y",
                                        "#! Position Z", "#! Velocity X", "#! Velocity Y",      "#! Velocity Z",
                                        "#! Pressure",   "#! Plastic Strain", "#! Von Mises Stress"};
  const std::vector<SensorGeometry>& sensors = geometries().state;
  for (int k = 1; k <= count; ++k) {
    const int id = record_int(kSphSensorStateCode, 3, k, 1);
    const int follow = record_int(kSphSensorStateCode, 3, k, 3);
    const SensorGeometry& g = sensors[static_cast<std::size_t>(k - 1)];
    std::int32_t* list = p.flow + kFlowSlots + (k - 1);
    if (run_clock.time == 0.0 || follow == 0) {
      for (std::int64_t i = 0; i < p.n; ++i) list[kFlowStride * i] = 0;
      std::int64_t at = 0;
      for (std::int64_t i = 0; i < p.n; ++i)
        if (p.fail[i] == 0 && inside(p, i, g.params, g.type)) list[kFlowStride * at++] = static_cast<std::int32_t>(i + 1);
    }
    float sum[9] = {};
    std::int64_t listed = 0;
    for (std::int64_t at = 0; at < p.n; ++at) {
      const std::int32_t j = list[kFlowStride * at];
      if (j < 1 || j > p.n) break;
      const std::int64_t i = j - 1;
      // A followed particle that has failed since leaves the mean.
      if (p.fail[i] != 0) continue;
      ++listed;
      for (int d = 0; d < 3; ++d) {
        sum[d] += p.coord[4 * i + d];
        sum[3 + d] += p.velo[4 * i + d];
      }
      sum[6] += p.pres[i];
      if (solid && sph_settings.history_count >= 2) {
        sum[7] += p.history[p.n + i];
        sum[8] += p.history[i];
      }
    }
    std::string line;
    put_real(line, run_clock.time);
    put_i(line, id, 10);
    const int values = solid ? 9 : 7;
    for (int v = 0; v < values; ++v)
      put_real(line, listed > 0 ? static_cast<double>(sum[v] / static_cast<float>(listed)) : 0.0);
    append_state_row(line, kHeader, solid ? 11 : 9);
  }
}

}  // namespace

void check_sph_sensors(bool particles) {
  const int codes[4] = {kSphSensorPressureCode, kSphSensorWaterLevelCode, kSphSensorFlowCode, kSphSensorStateCode};
  const char* names[4] = {"*SPH_SENSOR_PRESSURE", "*SPH_SENSOR_WATER_LEVEL", "*SPH_SENSOR_FLOW",
                          "*SPH_SENSOR_STATE"};
  for (int s = 0; s < 4; ++s) {
    const int code = codes[s];
    // A sensor ID is a user ID; a record of ID 0 would end the list and drop
    // the sensors behind it without a word.
    for (int k = 1; k <= record_count(code); ++k)
      if (record_int(code, sensor_ints(code), k, 1) < 1) input_error(code, k, 1, 1, kMessageInvalidValue, 1);
    const int count = sensor_count(code);
    if (count == 0) continue;
    if (!particles) sph_input_error(code, 1, std::string(names[s]) + " needs the particles of an *SPH command");
    if ((code == kSphSensorFlowCode || code == kSphSensorStateCode) && count > kFlowSlots) {
      sph_input_error(code, kFlowSlots + 1, "No more than 4 " + std::string(names[s]) + " commands allowed");
    }
    for (int k = 1; k <= count; ++k) {
      if (code == kSphSensorFlowCode) {
        const double radius = record_real(code, 7, k, 4);
        for (int j = 1; j <= 7; ++j)
          if (!std::isfinite(record_real(code, 7, k, j))) input_error(code, k, 1, 1 + j, kMessageInvalidValue, 1);
        if (!(radius > 0.0)) input_error(code, k, 1, 5, kMessageInvalidValue, 1);
        // The normal is taken in single precision, as the sensor uses it.
        float normal = 0.0f;
        for (int j = 5; j <= 7; ++j) {
          const float x = static_cast<float>(record_real(code, 7, k, j));
          normal += x * x;
        }
        // A normal of zero length (or one whose square overflows) gives no plane.
        if (!(normal > 0.0f) || !std::isfinite(normal)) input_error(code, k, 1, 6, kMessageInvalidValue, 1);
        continue;
      }
      // The geometry must exist (an unknown id is an error of the command).
      GeometryParams g;
      get_geometry(record_int(code, sensor_ints(code), k, 2), code, g);
    }
  }
  if (state_file != nullptr) std::fclose(state_file);
  state_file = nullptr;
  sensor_geometries = SensorGeometries{};
}

}  // namespace sph

void write_sph_sensors() {
  using namespace sph;
  if (sph_settings.particle_count == 0) return;
  const Particles p = particles();
  pressure_sensors(p);
  water_level_sensors(p);
  flow_sensors(p);
  state_sensors(p);
}
