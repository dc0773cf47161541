/*
 * Dumps nodal coordinates to a formatted text file, or turns two such files into starting
 * velocities. exchange_node_positions picks the branch from its mode and works directly on the
 * coordinate and velocity arrays of the shared real pool. open_or_stop turns a blank-padded name
 * into an open unit, node_position_line builds an output line, and read_position takes one apart
 * with the same column layout, so those two must change together.
 */
#include "core/integration/node_positions.h"

#include <string>

#include "core/database/file_units.h"
#include "core/database/fixed_format.h"
#include "core/database/run_paths.h"
#include "core/input/keyword_codes.h"
#include "core/input/message_codes.h"
#include "core/input/messages.h"
#include "core/integration/integration_state.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/model_counts.h"

namespace {


std::string trimmed(std::string_view name) {
  // The explicit length 2 makes the null character part of the search set, so padding by blanks or
  // by nulls is cut from the end. A name of padding alone gives an empty string.
  const std::size_t end = name.find_last_not_of(" \0", std::string_view::npos, 2);
  const std::size_t begin = name.find_first_not_of(' ');
  if (end == std::string_view::npos || begin == std::string_view::npos) return {};
  return std::string(name.substr(begin, end - begin + 1));
}

std::string open_or_stop(int unit, std::string_view name, UnitAction action) {
  const std::string path = output_path(trimmed(name));
  UnitOptions options;
  options.action = action;
  if (action == UnitAction::read) options.status = UnitStatus::old_file;
  // A file written here stays inside the output folder.
  const std::string plain = trimmed(name);
  const bool escapes = !plain.empty() && (plain[0] == '/' || plain[0] == '\\' || plain == ".." ||
                                          plain.rfind("../", 0) == 0 || plain.rfind("..\\", 0) == 0 ||
                                          plain.find("/../") != std::string::npos ||
                                          plain.find("\\..\\") != std::string::npos);
  // Only writing is restricted: a file to be read may be named by a path that leads out of the
  // folder.
  if (action == UnitAction::write && escapes)
    result_file_io_error(unit, path, "the node-position file must lie inside the output folder");
  std::string error;
  // An empty name is refused before open_unit is tried, so error is still empty and the general
  // message is used.
  if (trimmed(name).empty() || !open_unit(unit, path, options, &error))
    result_file_io_error(unit, path, error.empty() ? "the node-position file cannot be opened" : error);
  return path;
}

// Node ID and position of the next line of a position file.
void read_position(int unit, const std::string& path, std::int32_t& id, double* xyz) {
  std::string line;
  if (!read_line(unit, line)) result_file_io_error(unit, path, "the node-position file ends too early");
  bool ok = read_field_int(line, 1, 8, id);
  // The fields start at columns 9, 25 and 41. After a failed field the rest are not parsed, so xyz
  // is complete only if ok is still true.
  for (int d = 0; d < 3; ++d) ok = ok && read_field_real(line, 9 + 16 * d, 16, 6, xyz[d]);
  if (!ok) result_file_io_error(unit, path, "unreadable line in the node-position file: " + line);
}

}  // namespace

std::string node_position_line(int id, const double* xyz) {
  std::string line;
  put_i(line, id, 8);
  for (int d = 0; d < 3; ++d) put_e(line, xyz[d], 16, 6);
  return line;
}

void exchange_node_positions(int mode, std::string_view first_file, std::string_view second_file) {
  const int n = model_counts.node_count;
  const double* x = pool_r + ip_node_coord;
  double* v = pool_r + ip_node_velo;
  if (mode == 2) {
    const std::string path = open_or_stop(kNodePositionUnitFirst, first_file, UnitAction::write);
    // Lines follow internal node order but carry user IDs, so reading maps each ID back through
    // node_u2i.
    for (int i = 1; i <= n; ++i)
      if (!write_line(kNodePositionUnitFirst, node_position_line(node_i2u(i), x + 3 * std::int64_t{i - 1})))
        result_file_io_error(kNodePositionUnitFirst, path, "the node-position file cannot be written");
    if (!close_unit(kNodePositionUnitFirst))
      result_file_io_error(kNodePositionUnitFirst, path, "the node-position file cannot be closed");
    return;
  }
  if (mode != 1) return;
  // Away from time 0 the files are not opened at all.
  if (integration_state.time != 0.0) {
    for (std::int64_t k = 0; k < 3 * std::int64_t{n}; ++k) v[k] = 0.0;
    return;
  }
  const double dt = integration_state.dt;
  const std::string first = open_or_stop(kNodePositionUnitFirst, first_file, UnitAction::read);
  const std::string second = open_or_stop(kNodePositionUnitSecond, second_file, UnitAction::read);
  for (int k = 1; k <= n; ++k) {
    std::int32_t id = 0, unused = 0;
    double p1[3], p2[3];
    read_position(kNodePositionUnitFirst, first, id, p1);
    read_position(kNodePositionUnitSecond, second, unused, p2);
    // An ID that names no node is an input error, never a write elsewhere.
    const int node = id >= 1 && id <= model_counts.max_node_id ? node_u2i(id, 0) : 0;
    // Velocities set from earlier lines stay in place when this exit is taken; k reports the line
    // number within the file.
    if (node < 1 || node > n) {
      close_unit(kNodePositionUnitFirst);
      close_unit(kNodePositionUnitSecond);
      input_error_value(kCodePositionExchange, 1, k, 1, kMessageInvalidNodeId, 1, id);
      return;
    }
    // First file minus second: 1.5 and 1.0 with dt 0.25 give 2.0, and a zero step gives 0 instead
    // of a division. A repeated ID overwrites its earlier value, and a node absent from the first
    // file keeps the velocity it had.
    for (int d = 0; d < 3; ++d) v[3 * std::int64_t{node - 1} + d] = dt != 0.0 ? (p1[d] - p2[d]) / dt : 0.0;
  }
  close_unit(kNodePositionUnitFirst);
  close_unit(kNodePositionUnitSecond);
}
