// Part sensors: the volume-weighted mean stress and strain of the solid
// elements whose nodes all belong to a part, one row of sensor_part.out per
// sensor at every history output.
#include <algorithm>
#include <string>
#include <vector>

#include "core/database/allocation.h"
#include "core/database/file_units.h"
#include "core/database/fixed_format.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/run_state.h"
#include "core/input/keyword_codes.h"
#include "core/input/message_codes.h"
#include "core/input/messages.h"
#include "core/input/report_writers.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/element_exports.h"
#include "core/mesh/element_types.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/model_counts.h"
#include "core/output/history_output.h"
#include "core/output/result_files.h"
#include "core/output/sensor_files.h"
#include "core/output/sensors.h"
#include "core/records/entity_selection.h"
#include "core/records/part_data.h"
#include "core/records/setup_records.h"

namespace {

// Collects the nodes and solid elements of each watched part into flat lists at setup and averages
// over them at output time. setup_sensor_part runs twice: pass 1 counts and opens the file, pass 2
// runs through the same loops and fills the lists, which must by then have room for the counts
// left in sensor_counts. write_part_sensors relies on the ranges in the sensor records and on that
// open file.
constexpr int kPartSensorTitle = 160;

std::int32_t* part_record(int k) { return pool_i + ip_sensor_part_idata + std::int64_t{kPartSensorInts} * (k - 1); }

}  // namespace

// The integer records are written in both passes and must exist before the first. The selection
// has to be identical in both, otherwise the stored ranges would not fit the lists.
void setup_sensor_part(int pass) {
  const int sensors = setup_records::count(kCodeOutputSensorPart);
  const bool log = history_output_on();
  std::vector<std::int32_t> marks(2 * static_cast<std::size_t>(std::max(model_counts.node_count, 1)), 0);
  if (pass == 1 && log) {
    open_sensor_file(kSensorPartOutUnit, kSensorPartOutFile);
    write_title_table_heading(kSensorPartOutUnit, true);
  }
  const std::int64_t si = setup_records::int_stride(kCodeOutputSensorPart, 2);
  std::int64_t nodes = 0, elements = 0;
  std::int32_t element_nodes[kMaxElementNodes];
  // A part sensor watches one part: an ID below 1 or a part field that names
  // no part (0 and negative values included) would only write zeros.
  refuse_sensor_ids_below_one(kCodeOutputSensorPart, si, kPartSensorTitle, sensors);
  for (int k = 1; k <= sensors; ++k) {
    const int id = setup_records::int_at(kCodeOutputSensorPart, si, k, 1);
    const int part_id = setup_records::int_at(kCodeOutputSensorPart, si, k, 2);
    if (part_u2i(part_id, 0) == 0) input_error_value(kCodeOutputSensorPart, k,
                        setup_records::first_data_line(kCodeOutputSensorPart, kPartSensorTitle, k), 2,
                        kMessageInvalidPartId, 1, part_id);
    // Selection starts afresh per sensor, so a node shared by two parts appears in the lists of
    // both sensors.
    std::fill(marks.begin(), marks.end(), 0);
    mark_part_nodes(part_id, marks.data());
    std::int32_t* rec = part_record(k);
    rec[0] = id;
    rec[1] = part_id;
    // Ranges are 1-based and inclusive, with the ends set after the loops. If the first sensor has
    // 8 nodes and 1 element, it holds 1 to 8 and 1 to 1, and the next starts at 9 and 2. An empty
    // range has its end one below its start.
    rec[2] = static_cast<std::int32_t>(nodes + 1);
    rec[4] = static_cast<std::int32_t>(elements + 1);
    std::string title;
    int titled = 0;
    copy_title(setup_records::text_at(kCodeOutputSensorPart, kPartSensorTitle, k), title, titled);
    if (pass == 1 && log) write_title_table_line(kSensorPartOutUnit, title_with_id(title, id), id, true);
    for (int n = 1; n <= model_counts.node_count; ++n) {
      if (marks[n - 1] == 0) continue;
      ++nodes;
      if (pass == 2) pool_i[ip_sensor_part_nlist + nodes - 1] = n;
    }
    for (int type = 1; type <= kSolidTypeCount; ++type) {
      const int count = model_counts.element_type_counts[type - 1];
      const int per = kTypeNodes[type - 1];
      for (int e = 1; e <= count; ++e) {
        element_nodes_(&e, &type, element_nodes);
        bool all = true;
        for (int j = 0; j < per && all; ++j) {
          const int n = element_nodes[j];
          // Membership goes by nodes and not by the element's own part number; the range test
          // keeps an unset node from indexing outside marks.
          all = n >= 1 && n <= model_counts.node_count && marks[n - 1] != 0;
        }
        if (!all) continue;
        ++elements;
        if (pass == 2) {
          // Elements are stored as pairs of index and type, since the index alone is unique only
          // within a type.
          pool_i[ip_sensor_part_elist + 2 * (elements - 1)] = e;
          pool_i[ip_sensor_part_elist + 2 * (elements - 1) + 1] = type;
        }
      }
    }
    rec = part_record(k);
    rec[3] = static_cast<std::int32_t>(nodes);
    rec[5] = static_cast<std::int32_t>(elements);
    if (pass == 2) {
      echo_int(report_label("SENSOR ID"), id, 30, 1);
      echo_text(report_label("TITLE"), title, 30);
      echo_int(report_label("Part ID"), part_id, 30, 1);
      echo_blank_line();
    }
  }
  // Running totals over all sensors, with shared nodes and elements counted once per sensor.
  sensor_counts.part = sensors;
  sensor_counts.part_nodes = nodes;
  sensor_counts.part_elements = elements;
}

// Writes nothing unless pass 1 opened the file, which it does only with history output on.
void write_part_sensors() {
  if (!unit_is_open(kSensorPartOutUnit) || named_array_empty(POOL_I, named_slot::ip_sensor_part_idata)) return;
  std::string line;
  for (int k = 1; k <= sensor_counts.part; ++k) {
    const std::int32_t* rec = part_record(k);
    double volume = 0.0, s_sum[6] = {}, e_sum[6] = {};
    // An empty range skips the loop, and the sensor then gets a row of zeros.
    for (std::int64_t j = rec[4]; j <= rec[5]; ++j) {
      int e = pool_i[ip_sensor_part_elist + 2 * (j - 1)];
      int type = pool_i[ip_sensor_part_elist + 2 * (j - 1) + 1];
      if (!is_solid_type(type)) continue;
      for (int p = 1; p <= kTypePoints[type - 1]; ++p) {
        // Each integration point counts with its volume: stresses of 100 and 200 at volumes 1 and
        // 3 give (100 + 600) / 4 = 175.
        const double v = ip_volume_(&e, &type, &p);
        double stress[6] = {}, strain[6] = {};
        global_ip_stress(e, type, p, stress);
        global_ip_strain(e, type, p, strain);
        volume += v;
        for (int c = 0; c < 6; ++c) {
          s_sum[c] += v * stress[c];
          e_sum[c] += v * strain[c];
        }
      }
    }
    // The lower bound avoids a division by zero when no volume was summed.
    const double denominator = std::max(volume, 1e-20);
    line.clear();
    // Row order: time, sensor ID, six mean stresses, six mean strains.
    put_e(line, run_clock.time, 13, 6);
    put_i(line, rec[0], 10);
    for (double s : s_sum) put_e(line, s / denominator, 13, 5);
    for (double s : e_sum) put_e(line, s / denominator, 13, 5);
    write_sensor_line(kSensorPartOutUnit, line);
  }
}
