// particle_contact.out: at each history output time one row per structure
// part in contact with the particle domain (the impulse of each particle
// kind, the largest penetration and the soil and SPH contact forces of the
// last contact step), then the total row with part ID 0.
#include <algorithm>
#include <string>

#include "core/database/file_units.h"
#include "core/database/fixed_format.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/run_state.h"
#include "core/mesh/element_types.h"
#include "core/mesh/model_counts.h"
#include "core/output/result_files.h"
#include "core/particles/structure_contact.h"

namespace {

void write_contact_row(double t, std::int32_t id, const double* f, double penetration, std::string& line) {
  line.clear();
  put_e(line, t, 13, 6);
  put_i(line, id, 10);
  for (int d = 0; d < 3; ++d) put_e(line, f[d] + f[3 + d] + f[6 + d] + f[9 + d], 13, 5);
  for (int k = 0; k < 12; ++k) put_e(line, f[k], 13, 5);
  put_e(line, penetration, 13, 5);
  for (int k = 14; k < 20; ++k) put_e(line, f[k], 13, 5);
  if (!write_line(kParticleContactOutUnit, line))
    result_file_io_error(kParticleContactOutUnit, unit_path(kParticleContactOutUnit), "the history row cannot be written");
}

}  // namespace

void write_particle_contact() {
  if (named_array_empty(POOL_I, named_slot::ip_pdomain_plist) || !unit_is_open(kParticleContactOutUnit)) return;
  const double t = run_clock.time;
  const std::int32_t* plist = pool_i + ip_pdomain_plist;
  const double* ascii = pool_r + ip_pdomain_ascii;
  double sums[20] = {};
  double largest = 0.0;
  std::string line;
  for (std::int32_t k = 0; k < model_counts.part_count; ++k) {
    if (plist[k] == 0) continue;
    const double* f = ascii + 20 * std::int64_t{k};
    write_contact_row(t, plist[k], f, f[13], line);
    for (int j = 0; j < 20; ++j)
      if (j != 12 && j != 13) sums[j] += f[j];
    largest = std::max(largest, f[13]);
  }
  write_contact_row(t, 0, sums, largest, line);
}
