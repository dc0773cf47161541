// "*SMS": selective-mass-scaling parameters into the part records, and the
// set-up build of the mass-scaling matrix.
#include <algorithm>
#include <vector>

#include "core/input/transforms.h"
#include "core/input/keyword_codes.h"
#include "core/integration/integration_state.h"
#include "core/integration/selective_mass.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/model_counts.h"
#include "core/records/entity_selection.h"
#include "core/setup/global_settings.h"
#include "core/setup/setup_phases.h"
#include "core/records/setup_records.h"

namespace {
constexpr int kPartTargetStep = 4;  // part real: target time step
constexpr int kPartSmsFactor = 5;   // part real: SMS factor
}  // namespace

void setup_part_sms() {
  model_flags.sms_active = 0;
  const int commands = setup_records::count(kCodeSms);
  const int parts = model_counts.part_count;
  if (commands <= 0 || parts <= 0) return;
  const std::int64_t si = setup_records::int_stride(kCodeSms, 3);
  const std::int64_t sr = setup_records::real_stride(kCodeSms, 3);
  double* rdata = pool_r + ip_part_rdata;

  // The parts each command covers: a part ID or the members of a part set.
  std::vector<std::vector<std::int32_t>> covered(static_cast<std::size_t>(commands));
  std::vector<std::int32_t> members(static_cast<std::size_t>(parts));
  for (int k = 1; k <= commands; ++k) {
    int type = setup_records::int_at(kCodeSms, si, k, 1);
    int id = setup_records::int_at(kCodeSms, si, k, 2);
    const std::int32_t transform = si >= 3 ? setup_records::int_at(kCodeSms, si, k, 3) : 0;
    if (setup_records::real_at(kCodeSms, sr, k, 1) > 0.0) model_flags.sms_active = 1;
    integration_state.sms_start_time = setup_records::real_at(kCodeSms, sr, k, 3);
    if (type == ENTITY_ALL) {
      type = ENTITY_PART_SET;
      id = kAllParts;
    }
    if (type == ENTITY_PART) {
      std::int32_t node_offset = 0, element_offset = 0, part_offset = 0;
      transform_id_offsets(node_offset, element_offset, part_offset, transform);
      id += part_offset;
      part_u2i(id, kCodeSms);  // an unknown part is an input error of the command
      covered[k - 1].push_back(id);
    } else if (type == ENTITY_PART_SET) {
      int count = 0;
      part_set_members(members.data(), count, id, kCodeSms, parts);
      covered[k - 1].assign(members.begin(), members.begin() + std::max(count, 0));
    }
  }
  // A part covered by several commands keeps the values of the last one.
  for (int i = 1; i <= parts; ++i) {
    const std::int32_t uid = part_i2u(i);
    for (int k = 1; k <= commands; ++k) {
      const auto& c = covered[k - 1];
      if (std::find(c.begin(), c.end(), uid) == c.end()) continue;
      double* part = rdata + 100 * std::int64_t{i - 1};
      part[kPartTargetStep - 1] = setup_records::real_at(kCodeSms, sr, k, 2);
      part[kPartSmsFactor - 1] = setup_records::real_at(kCodeSms, sr, k, 1);
    }
  }
}

// Rows follow node order on the CPU; sms_build_system writes the order.
void sms_reorder_nodes() {}

void sms_build_matrix(int pass, PassCounts<1>& counts) { counts[0] = sms_build_system(pass); }
