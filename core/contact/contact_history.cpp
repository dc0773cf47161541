#include "core/contact/contact_history.h"

#include <algorithm>
#include <string>

#include "core/contact/contact_definitions.h"
#include "core/contact/contact_state.h"
#include "core/contact/nodal_fields.h"
#include "core/database/file_units.h"
#include "core/database/fixed_format.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/run_state.h"
#include "core/database/timers.h"
#include "core/mesh/element_types.h"
#include "core/mesh/model_counts.h"
#include "core/output/energy_history.h"
#include "core/output/history_output.h"
#include "core/output/result_files.h"
#include "core/output/result_output.h"

namespace {

constexpr int kContactForcesTimer = 6;
constexpr int kEveryStepWord = 17;

}  // namespace

void write_contact_history() {
  const int nc = model_counts.contact_count;
  if (nc <= 0 || named_array_empty(POOL_R, named_slot::ip_csup_rdat)) return;
  timer_start(kContactForcesTimer);
  const std::int32_t* idat = pool_i + ip_csup_idat;
  const double* rdat = pool_r + ip_csup_rdat;
  const bool write = history_output_step_due() || idat[kEveryStepWord - 1] == 1;
  if (write && unit_is_open(kContactOutUnit)) {
    const int nn = model_counts.node_count;
    const float* added = named_array_empty(POOL_S, named_slot::ip_csup_addmass) ? nullptr : pool_s + ip_csup_addmass;
    const double* v = pool_r + ip_node_velo;
    std::string line;
    for (int c = 1; c <= nc; ++c) {
      const std::int32_t* ir = idat + std::int64_t{c - 1} * kContactRecordInts;
      const double* rr = rdat + std::int64_t{c - 1} * kContactRecordReals;
      double mass = 0.0, mom[3] = {0.0, 0.0, 0.0}, kin = 0.0;
      if (added != nullptr)
        for (int n = 0; n < nn; ++n) {
          const double w = added[std::int64_t{n} * nc + (c - 1)];
          if (w == 0.0) continue;
          const double* vn = v + 3 * std::int64_t{n};
          mass += w;
          for (int d = 0; d < 3; ++d) mom[d] += w * vn[d];
          kin += 0.5 * w * (vn[0] * vn[0] + vn[1] * vn[1] + vn[2] * vn[2]);
        }
      line.clear();
      put_e(line, run_clock.time, 13, 6);
      put_i(line, ir[0], 10);
      for (int word = 13; word <= 18; ++word) put_e(line, rr[word - 1], 13, 5);
      put_e(line, mass, 13, 5);
      for (double m : mom) put_e(line, m, 13, 5);
      put_e(line, kin, 13, 5);
      put_e(line, rr[kContactStepWord - 1] > 1.0e19 ? 0.0 : rr[kContactStepWord - 1], 13, 5);
      put_e(line, rr[18], 13, 5);
      put_e(line, rr[29], 13, 5);
      put_i(line, ir[11], 10);
      put_i(line, 0, 10);
      put_e(line, rr[34], 13, 6);
      put_e(line, rr[35], 13, 6);
      write_line(kContactOutUnit, line);
    }
  }
  // Force-displacement rows belong to the legacy interfaces; without them
  // nothing goes to sensor.out, whose layout is that of the sensors.
  EnergyTotals& et = energy_totals;
  for (int c = 1; c <= nc; ++c) {
    const double* rr = rdat + std::int64_t{c - 1} * kContactRecordReals;
    et.contact_elastic_energy += rr[15];
    et.contact_friction_energy += rr[16];
    et.contact_damping_energy += rr[17];
  }
  timer_stop(kContactForcesTimer);
}

void install_contact_output_hooks() {
  history_output_hooks.write_contact_history = write_contact_history;
  result_output_hooks.update_nodal_contact_fields = [] { update_nodal_contact_fields(); };
  result_output_hooks.update_nodal_impulse = [] { update_nodal_impulse(); };
}
