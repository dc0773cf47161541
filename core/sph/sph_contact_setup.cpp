#include "core/sph/sph_contact_setup.h"

#include <algorithm>
#include <vector>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/sph_settings.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/model_counts.h"
#include "core/setup/entity_selection.h"
#include "core/sph/sph_common.h"

namespace sph {

ContactCounts setup_sph_contact(int pass, double* box) {
  const SphCommand command = sph_command();
  ContactCounts counts;
  // The contact part list, as flags over the internal part indices.
  std::vector<char> listed(static_cast<std::size_t>(std::max(model_counts.part_count, 0)) + 1, 0);
  int listed_count = 0;
  switch (command.contact_type) {
    case 0: sph_settings.contact_active = 0; break;
    case ENTITY_PART: {
      sph_settings.contact_active = 1;
      listed[part_u2i(command.contact_id, kCodeSph)] = 1;
      listed_count = 1;
      break;
    }
    case ENTITY_PART_SET: {
      sph_settings.contact_active = 1;
      const int size = part_set_size(command.contact_id);
      if (size < 0) sph_catalogue_error(kCodeSph, 1, 2, command.contact_id);
      std::vector<std::int32_t> members(static_cast<std::size_t>(std::max(size, 1)));
      int count = 0, set_id = command.contact_id;
      part_set_members(members.data(), count, set_id, kCodeSph, size);
      for (int i = 0; i < count; ++i) {
        const int p = part_u2i(members[i], kCodeSph);
        if (listed[p] == 0) ++listed_count;
        listed[p] = 1;
      }
      break;
    }
    default:
      sph_settings.contact_active = 1;
      sph_catalogue_error(kCodeSph, 1, kMessageInvalidEntity, command.contact_type);
  }
  sph_settings.contact_part_count = listed_count;
  if (pass == 2) pool_s[ip_sph_rdata + 44] = static_cast<float>(command.r[3]);

  const int nodes = std::max(model_counts.node_count, 0);
  std::vector<char> marked(static_cast<std::size_t>(nodes) + 1, 0);
  if (listed_count > 0) {
    for (int f = 1; f <= model_counts.face_count; ++f) {
      bool qualifies = false;
      for (int s = pool_i[ip_face_2 + f - 1]; s < pool_i[ip_face_2 + f] && !qualifies; ++s) {
        const std::int32_t* pair = pool_i + ip_face_3 + 2 * std::int64_t{s - 1};
        const int part = element_part(pair[0], pair[1]);
        qualifies = part >= 1 && part <= model_counts.part_count && listed[part] != 0;
      }
      if (!qualifies) continue;
      ++counts.faces;
      if (pass == 2) pool_i[ip_sph_cont_face + counts.faces - 1] = f;
      const std::int32_t* face = pool_i + ip_face_1 + 6 * std::int64_t{f - 1};
      for (int c = 0; c < 4; ++c) {
        const int node = c == 3 && face[3] == 0 ? face[2] : face[c];
        if (node >= 1 && node <= nodes) marked[node] = 1;
      }
      for (int s = pool_i[ip_face_4 + f - 1]; s < pool_i[ip_face_4 + f]; ++s) {
        const int node = pool_i[ip_face_5 + s - 1];
        if (node >= 1 && node <= nodes) marked[node] = 1;
      }
    }
  }
  for (int j = 1; j <= nodes; ++j) {
    if (marked[j] == 0) continue;
    ++counts.nodes;
    if (pass != 2) continue;
    pool_i[ip_sph_cont_node + counts.nodes - 1] = j;
    widen_box(box, pool_r + ip_node_coord + 3 * std::int64_t{j - 1});
  }
  if (pass == 2) {
    pool_i[ip_sph_idata + 1] = counts.nodes;
    pool_i[ip_sph_idata + 2] = counts.faces;
  }
  return counts;
}

}  // namespace sph
