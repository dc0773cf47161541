// The contact stage of set-up around the contact families (which
// setup_contacts builds): the first pool reservation and the friction and
// pressure arrays every model carries; after the families, the neighbours
// of the external faces.
#include <algorithm>
#include <string>

#include "core/contact/analytic_bodies.h"
#include "core/database/allocation.h"

#include "core/database/reservations.h"
#include "core/mesh/face_adjacency.h"
#include "core/mesh/model_counts.h"
#include "core/setup/contact_phase.h"
#include "core/setup/setup_phases.h"
#include "core/records/run_settings.h"
#include "core/setup/setup_driver.h"

void setup_contact_preparation() {
  contact_phase_state.wear = 0;
  // The room for the contact faces is reserved only when contact is defined.
  const std::int64_t contacts = std::int64_t{model_counts.legacy_contact_count} + model_counts.contact_count;
  ReservationCounts counts = reservation_counts();
  if (contacts == 0) counts.face_count = 0;
  db_reserve_contact(1, contacts, 0, counts);

  // Nodal friction results and one slot of N values per interface of the
  // larger contact family, plus one, whatever the command file holds.
  const std::int64_t n = model_counts.node_count;
  const std::int64_t slots =
      std::int64_t{std::max(model_counts.legacy_contact_count, model_counts.contact_count)} + 1;
  for (const char* name : {"ip_node_nfric", "ip_node_tfric", "ip_node_fricenrg"})
    if (n > 0) db_extend_long(name, 0, n, "s");
  for (const char* name : {"ip_cont_pressure", "ip_cont_friction", "ip_cont_fricenrg"})
    if (n > 0) db_extend_long(name, 0, slots * n, "s");
}

void finish_contact_phase() {
  build_external_face_neighbours();
  setup_analytic_bodies();
}
