/*
 * Turns the contact structure named by the command into flat lists of faces and nodes, and checks
 * that structure against the plane of two-dimensional particles. The named part or set becomes one
 * flag per internal part; the flagged parts yield the faces, and collecting those also marks their
 * nodes. Both passes run the same steps, so the counts of pass 1 are the sizes pass 2 fills. The
 * plane check reads the stored face count and list, so it has to come after pass 2.
 */
#include "core/sph/sph_contact_setup.h"

#include <algorithm>
#include <vector>

#include "core/input/keyword_codes.h"
#include "core/input/message_codes.h"
#include "core/mesh/bucket_grid.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/sph_settings.h"
#include "core/mesh/part_faces.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/model_counts.h"
#include "core/records/entity_selection.h"
#include "core/sph/sph_common.h"

namespace sph {

ContactCounts setup_sph_contact(int pass, double* box) {
  const SphCommand command = sph_command();
  ContactCounts counts;
  // The contact part list, as flags over the internal part indices.
  std::vector<std::int32_t> listed(static_cast<std::size_t>(std::max(model_counts.part_count, 0)) + 1, 0);
  int listed_count = 0;
  switch (command.contact_type) {
    case 0: sph_settings.contact_active = 0; break;
    case ENTITY_PART: {
      sph_settings.contact_active = 1;
      // The part of the contact structure is field 2 of the command's line 1.
      const int p = part_u2i(command.contact_id, 0);
      if (p < 1) sph_field_error(1, 2, kMessageInvalidPartId, command.contact_id);
      listed[p - 1] = 1;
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
        // A set member with no internal index is passed over, while a single part without one is
        // reported as an error above.
        if (p < 1) continue;
        // Flags make a part named twice count once: members 7, 7, 9 give a count of 2.
        if (listed[p - 1] == 0) ++listed_count;
        listed[p - 1] = 1;
      }
      break;
    }
    default:
      sph_settings.contact_active = 1;
      console_line(" Error:  Contact not correctly defined in *SPH.");
      sph_catalogue_error(kCodeSph, 1, kMessageInvalidEntityType, command.contact_type);
  }
  sph_settings.contact_part_count = listed_count;
  if (pass == 2) pool_s[ip_sph_rdata + 44] = static_cast<float>(command.r[3]);

  const int nodes = std::max(model_counts.node_count, 0);
  std::vector<std::uint8_t> marked(static_cast<std::size_t>(nodes) + 1, 0);
  if (listed_count > 0) {
    // Every face of the listed parts, internal ones too: the particle
    // contact itself skips the faces that are no longer external.
    const std::vector<std::int32_t> faces = faces_of_flagged_parts(listed.data(), false, marked.data());
    counts.faces = static_cast<int>(faces.size());
    if (pass == 2) std::copy(faces.begin(), faces.end(), pool_i + ip_sph_cont_face);
  }
  for (int j = 1; j <= nodes; ++j) {
    if (marked[j] == 0) continue;
    ++counts.nodes;
    if (pass != 2) continue;
    // The counter has already moved on, hence the -1. Walking the marks in node order lists a node
    // once, in increasing number, however many faces share it.
    pool_i[ip_sph_cont_node + counts.nodes - 1] = j;
    widen_box(box, pool_r + ip_node_coord + 3 * std::int64_t{j - 1});
  }
  if (pass == 2) {
    pool_i[ip_sph_idata + 1] = counts.nodes;
    pool_i[ip_sph_idata + 2] = counts.faces;
  }
  return counts;
}

void check_plane_contact_structure() {
  if (sph_settings.contact_active != 1) return;
  const std::int32_t faces = pool_i[ip_sph_idata + 2];
  for (std::int32_t j = 0; j < faces; ++j) {
    std::int32_t nodes[16] = {};
    const int count = face_value_nodes(pool_i + ip_face_1, pool_i + ip_face_4, pool_i + ip_face_5,
                                       pool_i[ip_sph_cont_face + j], nodes);
    // The bounds start inverted, so a face that yields no nodes keeps lo above zero and cannot
    // pass the test.
    double lo = 1e300, hi = -1e300;
    for (int m = 0; m < count; ++m) {
      const double z = pool_r[ip_node_coord + 3 * (std::int64_t{nodes[m]} - 1) + 2];
      lo = std::min(lo, z);
      hi = std::max(hi, z);
    }
    // One crossing face is enough. Heights -0.5 to 0.5 pass and so do 0 to 1, while a face lying
    // wholly in the plane has lo equal to hi and does not count.
    if (lo <= 0.0 && hi >= 0.0 && lo < hi) return;
  }
  sph_input_error(kCodeSph, 1,
                  "*SPH: no face of the contact structure crosses the plane z = 0 of the two-dimensional SPH "
                  "particles");
}

}  // namespace sph
