#include "core/records/model_reservations.h"

#include <algorithm>
#include <iterator>

#include "core/mesh/id_lookup.h"
#include "core/mesh/model_counts.h"
#include "core/records/run_settings.h"

std::int32_t solid_element_count() {
  std::int32_t total = 0;
  for (const std::int32_t n : model_counts.element_type_counts) total += n;
  return total;
}

ReservationCounts reservation_counts() {
  ReservationCounts c;
  c.node_count = model_counts.node_count;
  std::copy(std::begin(model_counts.element_type_counts), std::end(model_counts.element_type_counts),
            c.element_type_counts);
  c.shell_count = model_counts.shell_count;
  c.total_element_count = solid_element_count() + model_counts.shell_count;
  // Entries of the ID maps: one per ID up to the largest where the IDs are
  // dense enough; sparse node IDs have none, sparse element IDs an ID and
  // five integers per element (reserved as two entries).
  c.node_id_range = direct_id_table(model_counts.max_node_id, model_counts.node_count) ? model_counts.max_node_id : 0;
  c.element_id_range = direct_id_table(model_counts.max_element_id, c.total_element_count)
                           ? model_counts.max_element_id
                           : static_cast<std::int32_t>(std::min<std::int64_t>(2 * std::int64_t{c.total_element_count},
                                                                              model_counts.max_element_id));
  c.face_count = model_counts.face_count;
  c.edge_count = model_counts.edge_count;
  c.part_count = model_counts.part_count;
  c.legacy_contact_count = model_counts.legacy_contact_count;
  c.contact_count = model_counts.contact_count;
  c.gpu_contact_flag = run_settings.gpu_contact;
  c.gpu_particle_flag = run_settings.gpu_particles;
  c.field_count = model_counts.field_count;
  std::copy(std::begin(model_counts.history_lengths), std::end(model_counts.history_lengths), c.history_lengths);
  return c;
}
