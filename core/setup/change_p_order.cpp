/*
 * Works through the commands one by one: reads the record, checks it, writes a target type into
 * the element ID map for the selected elements, then echoes the command. An element set is walked
 * through its ID list, while parts are found by scanning the input records of the six convertible
 * types. Both ways derive the target from the input type, not from an earlier target, so commands
 * do not add up: where two select the same element, the later one decides.
 */
#include "core/setup/change_p_order.h"

#include <cstdint>
#include <string>
#include <vector>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/input/keyword_codes.h"
#include "core/input/message_codes.h"
#include "core/input/messages.h"
#include "core/input/report_writers.h"
#include "core/mesh/element_exports.h"
#include "core/mesh/element_types.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/model_counts.h"
#include "core/setup/element_store.h"
#include "core/setup/setup_phases.h"
#include "core/records/setup_records.h"

namespace {

constexpr int kRecordInts = 4;
constexpr int kTitleLength = 80;
constexpr int kPartSetCapacity = 100000;


// Input types visited for a part selection, in this order.
constexpr int kConvertibleTypes[] = {ELEMENT_TETL, ELEMENT_HEXL, ELEMENT_TETQ, ELEMENT_HEXQ, ELEMENT_PRIL,
                                     ELEMENT_PRIQ};

struct Command {
  int entity_type;
  int entity_id;
  int order;
  int geometry;
  std::string title;
  int line;  // the data line: 2 when the command has a title
};

// Reads command o (1-based). The title buffer starts as 80 blanks, and copy_title sets the flag
// from which the data line for messages is derived.
Command read_command(int o) {
  const std::int64_t si = setup_records::int_stride(kCodeChangePOrder, kRecordInts);
  Command c{};
  c.entity_type = setup_records::int_at(kCodeChangePOrder, si, o, 1);
  c.entity_id = setup_records::int_at(kCodeChangePOrder, si, o, 2);
  c.order = setup_records::int_at(kCodeChangePOrder, si, o, 3);
  c.geometry = setup_records::int_at(kCodeChangePOrder, si, o, 4);
  int flag = 0;
  c.title.assign(kTitleLength, ' ');
  copy_title(setup_records::text_at(kCodeChangePOrder, kTitleLength, o), c.title, flag);
  c.line = flag == 1 ? 2 : 1;
  return c;
}

// Corner-node centroid of an input record; unknown nodes add nothing.
void record_centroid(int type, int k, double* xyz) {
  std::int32_t id, part;
  std::int32_t nodes[kMaxElementNodes];
  get_input_element(k, type, id, part, nodes);
  const int corners = kTypeCorners[type - 1];
  // Equal weights of 1/corners: 4 for tetrahedra, 8 for hexahedra and otherwise 6 for prisms.
  // Mid-side nodes of quadratic types take no part.
  const double weight = corners == 4 ? 0.25 : corners == 8 ? 0.125 : 0.16666666666666666;
  xyz[0] = xyz[1] = xyz[2] = 0.0;
  for (int c = 0; c < corners; ++c) {
    const int node = node_u2i(nodes[c], 0);
    if (node == 0) continue;
    // Node indices are 1-based with three reals each, so node 5 starts at offset 12.
    for (int j = 0; j < 3; ++j) xyz[j] += weight * pool_r[ip_node_coord + 3 * std::int64_t{node - 1} + j];
  }
}

// Takes the user ID of the element. An ID without a map entry is passed over silently here,
// whereas the element set branch reports it.
void set_target_type(std::int32_t element_id, int type) {
  const ElementIdMap map = element_id_map();
  const std::int64_t j = map.entry(element_id);
  if (j != 0) map.u2i(j)[2] = type;
}

}  // namespace

int p_order_target_type(int input_type, int order) {
  // An order outside 1-3 leaves the type as it is, so the caller has to reject it itself. Within
  // the range, ELEMENT_HEXQ gives ELEMENT_HEXL for 1, itself for 2 and ELEMENT_HEXC for 3.
  if (order < 1 || order > 3) return input_type;
  switch (input_type) {
    case ELEMENT_TETL:
    case ELEMENT_TETQ: return order == 1 ? ELEMENT_TETL : order == 2 ? ELEMENT_TETQ : ELEMENT_TETC;
    case ELEMENT_HEXL:
    case ELEMENT_HEXQ: return order == 1 ? ELEMENT_HEXL : order == 2 ? ELEMENT_HEXQ : ELEMENT_HEXC;
    case ELEMENT_PRIL:
    case ELEMENT_PRIQ: return order == 1 ? ELEMENT_PRIL : order == 2 ? ELEMENT_PRIQ : ELEMENT_PRIC;
    default: return input_type;
  }
}

void setup_change_p_order() {
  const int commands = setup_records::count(kCodeChangePOrder);
  for (int o = 1; o <= commands; ++o) {
    Command c = read_command(o);
    // The field numbers passed here are those of the record: 1 entity type, 2 entity ID, 3 order,
    // 4 geometry.
    auto fail = [&](int field, int message) { input_error(kCodeChangePOrder, o, c.line, field, message, 1); };

    char type_name[20];
    // The name is taken before the next step rewrites type 100, so the report still shows the type
    // that was entered.
    entity_type_name(c.entity_type, type_name);
    // All parts are handled as a part set with the reserved ID -100, which the echo below prints
    // as 0.
    if (c.entity_type == 100) {
      c.entity_type = 7;
      c.entity_id = -100;
    }

    GeometryParams geometry{};
    int geometry_type = 0;
    if (c.geometry != 0) {
      set_message_context(kCodeChangePOrder, o, c.line, 4);
      geometry_type = get_geometry(c.geometry, kCodeChangePOrder, geometry);
      if (geometry_type == 5 || geometry_type == 8) fail(4, kMessageInvalidGeometryType);
    }
    if (c.order < 1 || c.order > 3) fail(3, kMessageInvalidPolynomialOrder);

    int converted = 0;
    if (c.entity_type == 5) {
      // The lookup works on a copy that is compared with -1 afterwards, so c.entity_id keeps the
      // entered ID for the echo.
      int set_id = c.entity_id;
      std::int64_t first = 0, last = 0;
      find_set_in_keywords(set_id, kCodeSetElement, first, last);
      if (set_id == -1) fail(2, kMessageInvalidElementSetId);
      // The positions are 1-based; if first stays 0, the loop does not run.
      for (std::int64_t at = first; at >= 1 && at <= last; ++at) {
        const std::int32_t g = pool_i[ip_ikey[kCodeSetElement] + at - 1];
        if (g == 0) continue;
        const ElementIdMap map = element_id_map();
        const std::int64_t j = map.entry(g);
        // Must come before the entry is read, since index 0 means the ID is not in the map.
        if (j == 0) fail(2, kMessageInvalidElementId);
        std::int32_t* u2i = map.u2i(j);
        if (u2i[0] == 0) fail(2, kMessageInvalidElementId);
        const int input_type = u2i[1];
        // Shells in the set keep their type.
        if (input_type != ELEMENT_SHELL) u2i[2] = p_order_target_type(input_type, c.order);
        ++converted;
      }
    } else {
      std::vector<std::int32_t> parts;
      if (c.entity_type == 6) {
        parts.push_back(c.entity_id);
      } else if (c.entity_type == 7) {
        // The buffer is sized to the full capacity for part_set_members to fill, then cut to the n
        // members found.
        parts.resize(kPartSetCapacity);
        int n = 0;
        int set_id = c.entity_id;
        part_set_members(parts.data(), n, set_id, 0, kPartSetCapacity);
        if (set_id == -1) fail(2, kMessageInvalidPartSetId);
        parts.resize(n);
        // Only a positive set ID must yield parts; the all-parts selection (-100) may be empty.
        if (n == 0 && c.entity_id > 0) fail(2, kMessageEmptySet);
      } else {
        fail(1, kMessageInvalidEntityType);
      }
      for (const std::int32_t part_id : parts) {
        set_message_context(kCodeChangePOrder, o, c.line, 2);
        if (parts.size() == 1 && part_u2i(part_id, 0) == 0) fail(2, kMessageInvalidPartId);
        for (const int type : kConvertibleTypes) {
          const int code = kElementKeywordCodes[type - 1];
          // The record length depends on the element type, so the stride is worked out anew for
          // each one.
          const std::int64_t si = setup_records::int_stride(code, kInputRecordInts[type - 1]);
          for (int k = 1; k <= setup_records::count(code); ++k) {
            if (setup_records::int_at(code, si, k, 2) != part_id) continue;
            if (c.geometry != 0) {
              double xyz[3];
              record_centroid(type, k, xyz);
              if (!point_in_geometry(xyz, geometry, geometry_type, 0.0)) continue;
            }
            set_target_type(setup_records::int_at(code, si, k, 1), p_order_target_type(type, c.order));
            ++converted;
          }
        }
      }
    }

    if (o == 1) {
      echo_heading("[ CHANGE POLYNOMIAL ORDER ]");
      echo_blank_line();
    }
    echo_text(report_label("TITLE"), c.title, 30);
    // The length is passed explicitly, so the 20-character name needs no terminating null.
    echo_text(report_label("Entity type"), std::string_view(type_name, sizeof type_name), 30);
    echo_int(report_label("Entity ID"), c.entity_id == -100 ? 0 : c.entity_id, 30, 1);
    echo_int(report_label("Polynomial order"), c.order, 30, 1);
    echo_int(report_label("Geometry ID"), c.geometry, 30, 1);
    echo_int(report_label("Converted elements"), converted, 30, 1);
    echo_blank_line();
  }
}
