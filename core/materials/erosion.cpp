#include "core/materials/erosion.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

#include "core/database/file_units.h"
#include "core/database/fixed_format.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/run_paths.h"
#include "core/database/run_state.h"
#include "core/materials/stress_update.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/element_exports.h"
#include "core/mesh/element_types.h"
#include "core/mesh/face_adjacency.h"
#include "core/mesh/faces.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/model_counts.h"

ErosionHooks erosion_hooks = {};

void reset_erosion_hooks() { erosion_hooks = ErosionHooks{}; }

namespace {

constexpr int kRecordWidth = 45;

// Header of the list, written once when the file is opened empty.
constexpr std::string_view kHeaderTop[] = {"#", "# List of eroded elements", "#", "# Erosion codes:"};
constexpr std::string_view kLegend[] = {
    "# 1 - small time step size",     "# 2 - large geometric strain", "# 3 - large volumetric strain",
    "# 4 - material failure",         "# 5 - negative volume",        "# 6 - programmed deactivation",
    "# 7 - invalid stress component", "# 8 - large strain increment",
};
constexpr std::string_view kHeaderBottom[] = {
    "#",
    "#------------|-----------|--------------|------|",
    "# element ID |  part ID  |     time     | code |",
    "#------------|-----------|--------------|------|",
};

std::int64_t int_array_length(int slot) { return pool_slots[POOL_I][slot + 1].first - pool_slots[POOL_I][slot].first; }

// Opens the list on its unit when it is not open yet. The file is opened for
// appending, so a list reopened in the same run keeps its earlier lines; the
// header goes only into an empty file. False when the file cannot be opened
// (nothing is reported; the erosion itself goes on).
bool open_eroded_list() {
  if (unit_is_open(kErodedElementsUnit)) return true;
  UnitOptions options;
  options.status = UnitStatus::unknown;
  options.position = UnitPosition::append;
  options.action = UnitAction::write;
  if (!open_unit(kErodedElementsUnit, output_path(kErodedElementsFile), options)) return false;
  std::FILE* file = unit_file(kErodedElementsUnit);
  if (file != nullptr && std::ftell(file) > 0) return true;
  for (std::string_view line : kHeaderTop) write_line(kErodedElementsUnit, line);
  std::string padded;
  for (std::string_view line : kLegend) {
    padded.assign(line);
    padded.resize(kRecordWidth, ' ');
    write_line(kErodedElementsUnit, padded);
  }
  for (std::string_view line : kHeaderBottom) write_line(kErodedElementsUnit, line);
  return true;
}

// (2x, i8, 4x, i8, 4x, e13.6e2, i6): element and part user IDs, the time and
// the code; 45 characters.
void write_eroded_record(int e, int type, int code) {
  if (!open_eroded_list()) return;
  const int id = element_i2u_(&e, &type);
  const int part = element_part(e, type);
  const int part_id = part > 0 ? part_i2u(part) : 0;
  // One buffer for every record: the callers erode from inside their element
  // loops, so a record must not allocate once the buffer has its width.
  static std::string line;
  line.clear();
  put_x(line, 2);
  put_i(line, id, 8);
  put_x(line, 4);
  put_i(line, part_id, 8);
  put_x(line, 4);
  put_e(line, run_clock.time, 13, 6, 2);
  put_i(line, code, 6);
  write_line(kErodedElementsUnit, line);
  flush_unit(kErodedElementsUnit);
}

// Faces of the element lose their partners across node splits, and its nodes
// their split-group entries (two integers per node).
void dissolve_split_links(int e, int type) {
  if (!named_array_empty(POOL_I, named_slot::ip_split_face_neigh)) {
    const std::int64_t faces_known = int_array_length(named_slot::ip_split_face_neigh);
    std::int32_t* neigh = pool_i + ip_split_face_neigh;
    int faces[6] = {};
    const int n = element_faces(e, type, faces);
    for (int i = 0; i < n; ++i) {
      const int f = faces[i];
      if (f < 1 || f > faces_known) continue;
      const int g = neigh[f - 1];
      if (g == 0) continue;
      neigh[f - 1] = 0;
      if (g >= 1 && g <= faces_known) neigh[g - 1] = 0;
    }
  }
  if (!named_array_empty(POOL_I, named_slot::ip_split_n2g)) {
    const std::int64_t nodes_known = int_array_length(named_slot::ip_split_n2g) / 2;
    std::int32_t* n2g = pool_i + ip_split_n2g;
    int nodes[kMaxElementNodes] = {};
    element_nodes_(&e, &type, nodes);
    // Groups held as one node get their copies back first (the element's
    // corners then address their own copies), so the groups are tied from
    // this step on and the other corners keep their links.
    for (int i = 0; i < kTypeNodes[type - 1]; ++i)
      if (nodes[i] >= 1 && nodes[i] <= nodes_known) release_split_group_of(nodes[i]);
    element_nodes_(&e, &type, nodes);
    for (int i = 0; i < kTypeNodes[type - 1]; ++i) {
      const std::int64_t node = split_corner_copy(e, type, nodes[i]);
      if (node < 1 || node > nodes_known) continue;
      n2g[2 * (node - 1)] = 0;
      n2g[2 * (node - 1) + 1] = 0;
    }
  }
}

}  // namespace

void erode_element(int e, int type, int code) {
  const bool solid = is_solid_type(type);
  // An index outside the type's elements names no element: nothing to erode.
  if (solid && (e < 1 || e > model_counts.element_type_counts[type - 1])) return;

  if (run_flags.erosion_to_particles == 1) {
    if (run_flags.gpu_element_state == 0 && erosion_hooks.sync_element_state_gpu != nullptr) {
      erosion_hooks.sync_element_state_gpu(1);
    }
    if (code >= erosion_code::small_time_step && code <= erosion_code::strain_increment &&
        erosion_hooks.eroded_element_to_particles != nullptr) {
      erosion_hooks.eroded_element_to_particles(e, type);
    }
  }

  if (run_flags.log_on != 0) write_eroded_record(e, type, code);

  run_flags.eroded_this_step = 1;
  // Only an element with faces changes the surface and the contact topology
  // when it goes.
  if (solid || type == ELEMENT_SHELL) {
    run_flags.surface_rebuild_state = 1;
    run_flags.topology_changed = 1;
  }

  if (!solid) return;
  pool_i[element_position(element_arrays::fail.base(type), e, 1)] = 1;
  if (node_splitting_active()) dissolve_split_links(e, type);
}

void check_geometric_strain_erosion(const double* strain, std::int32_t* fail, double limit, int npoints, int first,
                                    int last, int type, int code) {
  for (int e = first; e <= last; ++e) {
    if (fail[e - 1] == 1) continue;
    const double* s = strain + 6 * static_cast<std::int64_t>(e - 1) * npoints;
    const int erode = geometric_strain_erosion_element(s, npoints, limit, code);
    if (erode != 0) {
      erode_element_hooked(e, type, erode);
      fail[e - 1] = 1;
    }
  }
}

void check_volumetric_strain_erosion(const double* strain, std::int32_t* fail, double limit, int npoints, int first,
                                     int last, int type, int code) {
  for (int e = first; e <= last; ++e) {
    if (fail[e - 1] == 1) continue;
    const double* s = strain + 6 * static_cast<std::int64_t>(e - 1) * npoints;
    const int erode = volumetric_strain_erosion_element(s, npoints, limit, code);
    if (erode != 0) {
      erode_element_hooked(e, type, erode);
      fail[e - 1] = 1;
    }
  }
}
