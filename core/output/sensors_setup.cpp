// Set-up of the sensor commands: the records are allocated from the command
// counts, filled, and the per-step writers installed (again after a
// restart dump was read, from the counts it carries).
#include "core/database/allocation.h"
#include "core/input/keyword_codes.h"
#include "core/mesh/model_counts.h"
#include "core/output/history_output.h"
#include "core/output/result_output_state.h"
#include "core/output/sensors.h"
#include "core/output/user_outputs.h"
#include "core/records/setup_records.h"

void setup_sensors_and_user_outputs() {
  const std::int64_t sensors = setup_records::count(kCodeOutputSensor);
  model_counts.sensor_count = 0;
  sensor_counts = SensorCounts{};
  if (sensors > 0) {
    db_extend_long("ip_sensor_idata", 0, kSensorInts * sensors, "i");
    db_extend_long("ip_sensor_rdata", 0, kSensorReals * sensors, "r");
    db_extend_long("ip_sensor_title", 0, kSensorTitle * sensors, "c");
    setup_output_sensors();
  }
  const std::int64_t thickness = setup_records::count(kCodeOutputSensorThickness);
  if (thickness > 0) {
    db_extend_long("ip_sensor_thk_idata", 0, kThicknessSensorInts * thickness, "i");
    db_extend_long("ip_sensor_thk_rdata", 0, kThicknessSensorReals * thickness, "r");
    db_extend_long("ip_sensor_thk_face", 0, kThicknessSensorFaces * thickness, "i");
    setup_sensor_thickness();
  }
  const std::int64_t parts = setup_records::count(kCodeOutputSensorPart);
  if (parts > 0) {
    db_extend_long("ip_sensor_part_idata", 0, kPartSensorInts * parts, "i");
    db_extend_long("ip_sensor_part_rdata", 0, kPartSensorReals * parts, "r");
    setup_sensor_part(1);
    if (sensor_counts.part_nodes > 0) db_extend_long("ip_sensor_part_nlist", 0, sensor_counts.part_nodes, "i");
    if (sensor_counts.part_elements > 0)
      db_extend_long("ip_sensor_part_elist", 0, 2 * sensor_counts.part_elements, "i");
    setup_sensor_part(2);
  }
  // Extended sensors derive their values from the output sensors above.
  if (setup_records::count(kCodeOutputSensorExtended) > 0) setup_sensor_extended();
  install_sensor_hooks();
  // Curve histories and user collections.
  setup_user_outputs();
}

void install_sensor_hooks() {
  history_output_hooks.update_output_sensors = model_counts.sensor_count > 0 ? update_output_sensors : nullptr;
  history_output_hooks.update_thickness_sensors =
      model_counts.thickness_sensor_count > 0 ? update_thickness_sensors : nullptr;
  result_output_hooks.write_part_sensors = sensor_counts.part > 0 ? write_part_sensors : nullptr;
}
