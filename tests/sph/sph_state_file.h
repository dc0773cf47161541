// Reads an SPH state file "quentar_state_sph<n>.bin" the way a later run
// reads it back: framed records of 4-byte little-endian lengths.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace sph_test {

struct StateFile {
  bool ok = false;
  std::vector<std::string> records;  // payloads in file order
  std::int32_t count = 0;
  double critical_time_step = 0.0;
  std::int32_t dimension = 0;
  std::int32_t history_count = 0;
  double smoothing_factor = 0.0;
  std::vector<std::int32_t> part;
  // x, y, z, h, vx, vy, vz, mass, density, pressure, energy (records 4-14).
  std::vector<float> value[11];
  // The history columns, then the stress xx, yy, zz, xy, yz, zx.
  std::vector<std::vector<float>> history;
  std::vector<float> stress[6];

  float x(int i) const { return value[0][i]; }
  float y(int i) const { return value[1][i]; }
  float z(int i) const { return value[2][i]; }
  float h(int i) const { return value[3][i]; }
  float v(int i, int j) const { return value[4 + j][i]; }
  float mass(int i) const { return value[7][i]; }
  double total_mass() const {
    double m = 0.0;
    for (float v : value[7]) m += v;
    return m;
  }
};

inline StateFile read_state_file(const std::filesystem::path& path) {
  StateFile s;
  std::ifstream in(path, std::ios::binary);
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t at = 0;
  while (at + 8 <= data.size()) {
    std::int32_t n = 0, tail = 0;
    std::memcpy(&n, data.data() + at, 4);
    if (n < 0 || at + 8 + static_cast<std::size_t>(n) > data.size()) return s;
    std::memcpy(&tail, data.data() + at + 4 + n, 4);
    if (tail != n) return s;
    s.records.push_back(data.substr(at + 4, static_cast<std::size_t>(n)));
    at += 8 + static_cast<std::size_t>(n);
  }
  if (at != data.size() || s.records.size() < 21 || s.records[1].size() != 28) return s;
  const char* h = s.records[1].data();
  std::memcpy(&s.count, h, 4);
  std::memcpy(&s.critical_time_step, h + 4, 8);
  std::memcpy(&s.dimension, h + 12, 4);
  std::memcpy(&s.history_count, h + 16, 4);
  std::memcpy(&s.smoothing_factor, h + 20, 8);
  if (s.count < 0 || s.history_count < 0 || s.records.size() != 21u + static_cast<std::size_t>(s.history_count))
    return s;
  // One 4-byte value per particle in each column record (none for an empty
  // file, whose records hold no bytes).
  const std::size_t bytes = 4 * static_cast<std::size_t>(s.count);
  for (int r = 2; r < 14; ++r)
    if (s.records[static_cast<std::size_t>(r)].size() != bytes) return s;
  s.part.resize(static_cast<std::size_t>(s.count));
  if (bytes > 0) std::memcpy(s.part.data(), s.records[2].data(), bytes);
  for (int r = 0; r < 11; ++r) {
    s.value[r].resize(static_cast<std::size_t>(s.count));
    if (bytes > 0) std::memcpy(s.value[r].data(), s.records[3 + static_cast<std::size_t>(r)].data(), bytes);
  }
  const auto column = [&](std::size_t record) {
    std::vector<float> v(static_cast<std::size_t>(s.count));
    if (bytes > 0 && s.records[record].size() == bytes) std::memcpy(v.data(), s.records[record].data(), bytes);
    return v;
  };
  for (int j = 0; j < s.history_count; ++j) s.history.push_back(column(15 + static_cast<std::size_t>(j)));
  for (int j = 0; j < 6; ++j) s.stress[j] = column(15 + static_cast<std::size_t>(s.history_count + j));
  s.ok = true;
  return s;
}

// A state file of the given part ids (one particle each, all other values 0
// but h 0.1, mass 1 and density 1000), as an earlier run would write it.
inline void write_state_file(const std::filesystem::path& path, const std::vector<std::int32_t>& parts,
                             std::int32_t dimension = 3, float x = 0.0f, float h = 0.1f) {
  std::ofstream out(path, std::ios::binary);
  auto record = [&out](const void* data, std::int32_t n) {
    out.write(reinterpret_cast<const char*>(&n), 4);
    out.write(static_cast<const char*>(data), n);
    out.write(reinterpret_cast<const char*>(&n), 4);
  };
  const std::int32_t marker = 1000000, m = static_cast<std::int32_t>(parts.size()), history = 4;
  const double dt = 1e-5, factor = 1.6;
  record(&marker, 4);
  char header[28];
  std::memcpy(header, &m, 4);
  std::memcpy(header + 4, &dt, 8);
  std::memcpy(header + 12, &dimension, 4);
  std::memcpy(header + 16, &history, 4);
  std::memcpy(header + 20, &factor, 8);
  record(header, 28);
  record(parts.data(), 4 * m);
  for (int r = 4; r <= 21 + history; ++r) {
    std::vector<float> v(parts.size(), 0.0f);
    if (r == 4) v.assign(parts.size(), x);
    if (r == 7) v.assign(parts.size(), h);
    if (r == 11) v.assign(parts.size(), 1.0f);
    if (r == 12) v.assign(parts.size(), 1000.0f);
    record(v.data(), 4 * m);
  }
}

}  // namespace sph_test
