#include "core/setup/element_store.h"

#include <algorithm>
#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "core/fracture/trim_lines.h"
#include "core/database/allocation.h"
#include "core/database/file_units.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/sparse_memory.h"
#include "core/input/keyword_codes.h"
#include "core/input/message_codes.h"
#include "core/input/messages.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/id_lookup.h"
#include "core/materials/material_point.h"
#include "core/mesh/material_codes.h"
#include "core/mesh/material_history.h"
#include "core/mesh/model_counts.h"
#include "core/stages/element_activation.h"
#include "core/setup/element_checks.h"
#include "core/records/phase_states.h"
#include "core/records/run_settings.h"
#include "core/records/setup_records.h"
#include "core/setup/shell_elements.h"
#include "core/setup/state_mapping.h"

namespace {

int keyword_of(int type) { return kElementKeywordCodes[type - 1]; }

int input_count(int type) { return setup_records::count(keyword_of(type)); }

bool is_prism(int type) { return solid_family(type) == 2; }

std::int32_t& ccon1(int n) { return pool_i[ip_node_ccon1 + n - 1]; }

// Node IDs of a record's corner slots, with the position (from 1) of each in
// the record: the linear prism reads its sixth corner by the collapse rule.
int corner_positions(int type, int k, int* positions) {
  const int corners = kTypeCorners[type - 1];
  for (int c = 0; c < corners; ++c) positions[c] = c + 3;
  if (type == ELEMENT_PRIL && record_int(type, k, 7) == record_int(type, k, 8)) positions[5] = 9;
  return corners;
}

// An element ID must have an entry in the ID maps; its entry.
std::int64_t checked_element_entry(const ElementIdMap& map, int type, int k, std::int32_t id) {
  const std::int64_t j = map.entry(id);
  if (j == 0) input_error_value(keyword_of(type), k, 1, 1, kMessageInvalidElementId, 1, id);
  return j;
}


// Which optional arrays the model reads, worked out before the allocation
// opens its batch (the batch forbids reading the pools). ini_fmat holds a
// reference deformation: only the activation of elements (which resets it)
// and a state remap of deformation gradients write it; the kinematics read it
// only for an element whose inifmat_flg is set; a trim-line cut writes it for
// the cubic elements it re-references. The equation-of-state values
// of the points serve models with an equation of state alone (the material
// step passes no array to the others).
struct ArrayNeeds {
  bool initial_fmat;
  bool eos_data;
  bool fmat;
};

// Commands of a model whose points' deformation gradients serve the strain
// stage alone: nodes and solid elements, parts, materials, sets, curves and
// functions (an expression reads no point's F), motions and loads, initial
// velocities, symmetry planes, output of nodes and elements, the run
// settings and the transforms of included files. Any other command (section
// or J-integral output, material directions, trim lines, state export and
// remap, element activation, initial states, particles, devices, ...) keeps
// F per point.
constexpr int kCommandsWithoutStoredGradients[] = {
    kCodeNode,          kCodeMaterialCommands, kCodePart,         kCodeSetNode,      kCodeSetFace,
    kCodeSetElement,    kCodeBcMotion,         kCodeTime,         kCodeCurveCommand, kCodeFunction,
    kCodeInitialVelocity, kCodeLoadPressure,   kCodeLoadForce,    kCodeOutputElement, kCodeOutputNode,
    kCodeOutput,        kCodeBcSymmetry,       kCodeUnitSystemCommand, kCodeTransform, kCodeTransformEnd};

// Materials whose point update reads F: the library and Python materials
// and the hyperelastic and tissue models.
bool material_reads_gradient(int code) {
  return (code >= MAT_USER_1 && code <= MAT_USER_PYTHON_5) || code == MAT_MOONEY_RIVLIN ||
         code == MAT_TISSUE_DISPERSED || code == MAT_BERGSTROM_BOYCE;
}

// Whether every command of the model lies in the plain set above (element
// commands included), with no user library loaded and no node splitting.
bool plain_commands_only() {
  for (int c = 1; c <= kKeywordSubSlots; ++c) {
    if (setup_records::count(c) <= 0) continue;
    const auto* element = std::find(std::begin(kElementKeywordCodes), std::end(kElementKeywordCodes), c);
    if (element != std::end(kElementKeywordCodes)) continue;
    if (std::find(std::begin(kCommandsWithoutStoredGradients), std::end(kCommandsWithoutStoredGradients), c) ==
        std::end(kCommandsWithoutStoredGradients))
      return false;
  }
  return setup_options.user_library_loaded == 0 && model_counts.split_group_count == 0;
}

// Whether the points keep their deformation gradients from one stage to the
// next. Without a reader after the strain stage the kinematics and strains,
// which run in one pass over each block of elements, hand F on in a buffer
// of the thread (a linear hexahedron saves 576 bytes).
bool stored_gradients_needed() {
  if (!plain_commands_only()) return true;
  for (int m = 1; m <= model_counts.material_count; ++m)
    if (material_reads_gradient(pool_i[ip_mat_type + m - 1])) return true;
  return false;
}

// Whether the elastic points of the model keep 0 in all their history
// variables through the run, so that they need none stored: the viscous
// filter (parameter 9), the temperature (the reference temperature, no
// command that heats or sets it), the damage and initial damage (no damage
// criterion, no command that sets them). The plain set of commands sets and
// reads no point value; the devices take no elastic run without its ten
// values (the host updates it), so a device card in a restart is served.
bool elastic_history_stays_zero() {
  if (!plain_commands_only()) return false;
  for (int m = 1; m <= model_counts.material_count; ++m) {
    if (pool_i[ip_mat_type + m - 1] != MAT_ELASTIC) continue;
    const double* p = &pool_r[ip_mat_parm + std::int64_t{m - 1} * mat_slot::record_reals];
    if (p[9 - 1] != 0.0 || p[mat_slot::reference_temperature - 1] != 0.0 ||
        material_point::round_int(p[mat_slot::damage_criterion - 1]) != 0)
      return false;
  }
  return true;
}

ArrayNeeds array_needs() {
  // Initial element states (binary includes, "*INITIAL_STATE") set it too.
  return {element_activation_present() || remap_maps_deformation() || setup_records::count(kCodeTrim) > 0 ||
              setup_records::count(kCodeIncludeBinary) > 0 || setup_records::count(kCodeInitialState) > 0,
          model_flags.eos_active != 0, stored_gradients_needed()};
}

// Per-element sizes of the material-independent arrays (P points, N nodes).
// An array with a `wanted` need is allocated only when the model reads it
// (the element arrays of a model that never reads them stay absent).
struct ArraySpec {
  const char* suffix;
  const char* letter;
  std::int64_t (*entries)(int type);
  bool ArrayNeeds::*wanted = nullptr;
};

std::int64_t points(int type) { return kTypePoints[type - 1]; }
std::int64_t derivative_block(int type) {
  const bool nine = solid_family(type) == 1 || type == ELEMENT_PRIL;
  return (nine ? 9 : 12) * points(type);
}

constexpr ArraySpec kMaterialFreeArrays[] = {
    {"restart", "i", [](int) -> std::int64_t { return 1; }},
    {"i2u", "i", [](int) -> std::int64_t { return 1; }},
    {"node", "i", [](int t) -> std::int64_t { return kTypeNodes[t - 1]; }},
    {"pid", "i", [](int) -> std::int64_t { return 1; }},
    {"lochis", "i", [](int) -> std::int64_t { return 1; }},
    {"dxi_dx", "r", derivative_block},
    {"dxi_dy", "r", derivative_block},
    {"volume", "r", points},
    {"inivol", "r", points},
    {"mass", "r", [](int) -> std::int64_t { return 1; }},
    {"mscale", "r", [](int) -> std::int64_t { return 2; }},
    {"fmat", "r", [](int t) -> std::int64_t { return 9 * points(t); }, &ArrayNeeds::fmat},
    {"inifmat_flg", "i", [](int) -> std::int64_t { return 1; }},
    {"ini_fmat", "r", [](int t) -> std::int64_t { return 9 * points(t); }, &ArrayNeeds::initial_fmat},
    {"umat", "r", [](int t) -> std::int64_t { return 6 * points(t); }},
    {"rmat", "r", [](int t) -> std::int64_t { return 9 * points(t); }},
    {"stress", "r", [](int t) -> std::int64_t { return 6 * points(t); }},
    {"strain", "r", [](int t) -> std::int64_t { return 6 * points(t); }},
    {"deps", "r", [](int t) -> std::int64_t { return 6 * points(t); }},
    {"eint", "s", points},
};

constexpr ArraySpec kHistoryCompanionArrays[] = {
    {"energy", "s", [](int) -> std::int64_t { return 1; }},
    {"invflg", "i", [](int) -> std::int64_t { return 1; }},
    {"fail", "i", [](int) -> std::int64_t { return 1; }},
    {"ext", "i", [](int) -> std::int64_t { return 1; }},
    {"eosdata", "r", [](int t) -> std::int64_t { return 3 * points(t); }, &ArrayNeeds::eos_data},
    {"size_sf", "r", [](int t) -> std::int64_t { return solid_family(t) == 1 ? 4 : solid_family(t) == 2 ? 3 : 2; }},
    {"cluster_id", "i", [](int t) -> std::int64_t { return solid_family(t) == 1 ? 3 : solid_family(t) == 2 ? 2 : 1; }},
};

void allocate_type_array(int type, const char* suffix, const char* letter, std::int64_t per_element) {
  const std::int64_t n = per_element * model_counts.element_type_counts[type - 1];
  if (n <= 0) return;
  db_extend_long(std::string("ip_") + kElementTypeNames[type - 1] + "_" + suffix, 0, n, letter);
}

void allocate_type_array(int type, const ArraySpec& a, const ArrayNeeds& needs) {
  if (a.wanted != nullptr && !(needs.*a.wanted)) return;
  allocate_type_array(type, a.suffix, a.letter, a.entries(type));
}

// Part index by the first entry of the part list with the ID (0: none).
int first_part_index(std::int32_t part_id) { return part_u2i(part_id, 0); }

// Part index by the last entry of the part list with the ID (0: none).
int last_part_index(std::int32_t part_id) {
  int found = 0;
  for (int p = 1; p <= model_counts.part_count; ++p)
    if (pool_i[ip_part_i2u + p - 1] == part_id) found = p;
  return found;
}

}  // namespace

void count_input_elements() {
  for (int t = 1; t <= kSolidTypeCount; ++t) model_counts.element_type_counts[t - 1] = input_count(t);
  model_counts.shell_count = setup_records::count(kCodeShell);
}

void size_element_id_maps() {
  std::vector<std::int32_t> ids;
  for (int t = 1; t <= kSolidTypeCount; ++t)
    for (int k = 1; k <= input_count(t); ++k) ids.push_back(record_int(t, k, 1));
  const std::int64_t shell_stride = setup_records::int_stride(kCodeShell, 6);
  for (int r = 1; r <= setup_records::count(kCodeShell); ++r)
    ids.push_back(setup_records::int_at(kCodeShell, shell_stride, r, 1));
  allocate_element_id_maps(std::move(ids));
}

void max_element_id() {
  std::int32_t largest = 0;
  for (int t = 1; t <= kSolidTypeCount; ++t) {
    for (int k = 1; k <= input_count(t); ++k) {
      const std::int32_t id = record_int(t, k, 1);
      if (id < 1) input_error_value(keyword_of(t), k, 1, 1, kMessageInvalidElementId, 1, id);
      largest = std::max(largest, id);
    }
  }
  const std::int64_t shell_stride = setup_records::int_stride(kCodeShell, 6);
  for (int r = 1; r <= setup_records::count(kCodeShell); ++r) {
    const std::int32_t id = setup_records::int_at(kCodeShell, shell_stride, r, 1);
    if (id < 1) input_error_value(kCodeShell, r, 1, 1, kMessageInvalidElementId, 1, id);
    largest = std::max(largest, id);
  }
  model_counts.max_element_id = largest;
}

void set_input_element(int k, int type, std::int32_t id, std::int32_t part, const std::int32_t* nodes) {
  record_int(type, k, 1) = id;
  record_int(type, k, 2) = part;
  for (int j = 0; j < kTypeNodes[type - 1]; ++j) record_int(type, k, j + 3) = nodes[j];
}

void count_corner_incidences() {
  for (int k = 1; k <= input_count(ELEMENT_PRIL); ++k)
    if (record_int(ELEMENT_PRIL, k, 7) == record_int(ELEMENT_PRIL, k, 8))
      record_int(ELEMENT_PRIL, k, 8) = record_int(ELEMENT_PRIL, k, 9);
  for (int t = 1; t <= kSolidTypeCount; ++t) {
    const int code = keyword_of(t);
    for (int k = 1; k <= input_count(t); ++k) {
      int positions[8];
      const int corners = corner_positions(t, k, positions);
      for (int c = 0; c < corners; ++c) {
        const int position = positions[c];
        const std::int32_t id = record_int(t, k, position);
        const int node = node_u2i(id, 0);
        if (node != 0) {
          ccon1(node) += 1;
          continue;
        }
        const int line = element_record_line(t, position);
        if (is_prism(t))
          input_error_value(code, k, line, position, kMessageBadNodalConnectivity, 1, record_int(t, k, 1));
        else
          input_error_value(code, k, line, position, kMessageInvalidNodeId, 1, id);
      }
    }
  }
}

void check_duplicate_element_ids() {
  for (int t = 1; t <= kSolidTypeCount; ++t) {
    for (int k = 1; k <= input_count(t); ++k) {
      int positions[8];
      const int corners = corner_positions(t, k, positions);
      for (int c = 0; c < corners; ++c) {
        const int node = node_u2i(record_int(t, k, positions[c]), 0);
        if (node == 0) stop_setup(1);  // excluded by the corner check
        const std::int32_t d = ccon1(node);
        ccon1(node) = d - 1;
        pool_i[ip_node_ccon2 + 2 * std::int64_t{d - 1}] = record_int(t, k, 1);
      }
    }
  }
  const ElementIdMap map = element_id_map();
  std::vector<std::int32_t> ids;  // the IDs taken twice
  for (int t = 1; t <= kSolidTypeCount; ++t) {
    int accepted = 0;
    for (int k = 1; k <= input_count(t); ++k) {
      const std::int32_t id = record_int(t, k, 1);
      const std::int64_t j = checked_element_entry(map, t, k, id);
      std::int32_t* u2i = map.u2i(j);
      if (u2i[0] != 0) {
        ids.push_back(id);
        continue;
      }
      ++accepted;
      u2i[0] = accepted;
      u2i[1] = t;
      u2i[2] = t;
      std::int32_t* u2k = map.u2k(j);
      u2k[0] = k;
      u2k[1] = t;
    }
  }
  if (ids.empty()) return;
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  report_duplicated_element_ids(ids);
}

void recount_element_types() {
  const ElementIdMap map = element_id_map();
  for (std::int64_t j = 1; j <= map.entries; ++j) {
    const std::int32_t* u2i = map.u2i(j);
    const int s = u2i[1], d = u2i[2];
    if (s == 0 || s == ELEMENT_SHELL) continue;
    model_counts.element_type_counts[s - 1] -= 1;
    model_counts.element_type_counts[d - 1] += 1;
  }
}

void allocate_element_arrays(bool with_dmgb) {
  const ArrayNeeds needs = array_needs();
  const PoolMoveBatch batch;
  for (int t = 1; t <= kSolidTypeCount; ++t) {
    for (const ArraySpec& a : kMaterialFreeArrays) allocate_type_array(t, a, needs);
    if (with_dmgb) allocate_type_array(t, "dmgb", "r", kTypeDmgbBlock[t - 1]);
  }
  const std::int32_t shells = model_counts.shell_count;
  if (shells > 0) {
    db_extend("ip_shell_i2u", 0, shells, "i");
    db_extend("ip_shell_pid", 0, shells, "i");
    db_extend_long("ip_shell_node", 0, 4 * std::int64_t{shells}, "i");
    db_extend("ip_shell_volume", 0, shells, "r");
    db_extend("ip_shell_mass", 0, shells, "r");
  }
}

ElementStoreResult build_element_store() {
  ElementStoreResult result{};
  const int parts = std::max(model_counts.part_count, 1);
  const std::size_t columns = static_cast<std::size_t>(parts) + 1;
  std::vector<std::int32_t> offset(static_cast<std::size_t>(kSolidTypeCount) * columns, 0);
  auto counter = [&](int t, int p) -> std::int32_t& { return offset[(t - 1) * columns + p]; };

  // Pass 1: elements per (type, part); unknown parts are reported here.
  const ElementIdMap map = element_id_map();
  std::int32_t previous_part = INT_MIN;
  int p = 1;
  for (std::int64_t entry = 1; entry <= map.entries; ++entry) {
    const std::int32_t* u2i = map.u2i(entry);
    const int t = u2i[2];
    if (t == 0 || t == ELEMENT_SHELL) continue;
    const std::int32_t* u2k = map.u2k(entry);
    const int k = u2k[0], input_type = u2k[1];
    const std::int32_t part_id = record_int(input_type, k, 2);
    if (part_id != previous_part) {
      previous_part = part_id;
      const int code = keyword_of(input_type);
      set_message_context(code, k, 1, 2);
      p = first_part_index(part_id);
      if (p == 0) {
        if (setup_only_state.setup_only != 0) {
          input_error(code, k, 1, 2, kMessageInvalidPartId, 0);
          setup_only_state.model_only_state = 2;
        } else {
          input_error(code, k, 1, 2, kMessageInvalidPartId, 1);
        }
        p = 1;
      } else {
        // Only a part ID that names a part counts: a rejected one sizes no
        // table after the errors.
        result.largest_part_id = std::max(result.largest_part_id, part_id);
      }
    }
    counter(t, p) += 1;
  }
  // Start offsets: elements of the type in parts of lower index.
  for (int t = 1; t <= kSolidTypeCount; ++t) {
    std::int32_t sum = 0;
    for (int q = 0; q <= parts; ++q) {
      const std::int32_t n = counter(t, q);
      counter(t, q) = sum;
      sum += n;
    }
    model_counts.element_type_counts[t - 1] = 0;
  }

  // Pass 2: the per-type arrays.
  const bool part_error = setup_only_state.model_only_state == 2;
  previous_part = INT_MIN;
  int pid = 1;
  std::int32_t nodes[kMaxElementNodes];
  for (std::int64_t entry = 1; entry <= map.entries; ++entry) {
    std::int32_t* u2i = map.u2i(entry);
    const int t = u2i[2];
    if (t == 0 || t == ELEMENT_SHELL) continue;
    const std::int32_t id = map.id(entry);
    const std::int32_t* u2k = map.u2k(entry);
    const int k = u2k[0], input_type = u2k[1];
    model_counts.element_type_counts[t - 1] += 1;
    std::int32_t element_id, part_id;
    get_input_element(k, input_type, element_id, part_id, nodes);
    if (part_id != previous_part) {
      previous_part = part_id;
      p = first_part_index(part_id);
      if (p == 0) p = 1;
      pid = part_error ? 1 : last_part_index(part_id);
    }
    u2i[1] = t;
    const std::int32_t i = counter(t, p) + 1;
    counter(t, p) = i;
    u2i[0] = i;
    pool_i[element_position(element_arrays::i2u.base(t), i, 1)] = id;
    const int n = std::min(kTypeNodes[t - 1], kTypeNodes[input_type - 1]);
    const std::int64_t at = element_position(element_arrays::node.base(t), i, kTypeNodes[t - 1]);
    for (int j = 0; j < n; ++j) {
      // A quadratic or cubic element may be given by its corners alone: an
      // empty slot beyond the corners stays 0 until the mesh stage numbers
      // the node.
      if (nodes[j] == 0 && j >= kTypeCorners[t - 1]) {
        pool_i[at + j] = 0;
        continue;
      }
      const int node = node_u2i(nodes[j], 0);
      if (node == 0) {
        int position = j + 3;
        if (input_type == ELEMENT_PRIL && j == 5 && record_int(input_type, k, 7) == record_int(input_type, k, 8))
          position = 9;
        input_error_value(keyword_of(input_type), k, element_record_line(input_type, position), position,
                          kMessageInvalidNodeId, 1, nodes[j]);
      }
      pool_i[at + j] = node;
    }
    pool_i[element_position(element_arrays::pid.base(t), i, 1)] = pid;
  }

  // Pass 3: history blocks in element index order (a linear hexahedron of
  // an elastic material that keeps none saves 640 bytes).
  if (elastic_history_stays_zero()) keep_no_history(MAT_ELASTIC);
  for (int t = 1; t <= kSolidTypeCount; ++t) {
    std::int64_t length = 0;
    for (int i = 1; i <= model_counts.element_type_counts[t - 1]; ++i) {
      const int m = element_mat_type(i, t);
      if (m == 0) continue;
      const std::int64_t block =
          m <= kMaterialTypeCodes ? std::int64_t{material_history_layout.row[m - 1].hist_count} * points(t) : 0;
      // Block positions are 32-bit integers.
      if (length + 1 > INT32_MAX || length + block > INT32_MAX) {
        write_line(kStdoutUnit, std::string(" Error: the material history of the ") + kElementTypeNames[t - 1] +
                                    " elements exceeds 2147483647 values");
        stop_setup(1);
      }
      pool_i[element_position(element_arrays::lochis.base(t), i, 1)] = static_cast<std::int32_t>(length + 1);
      length += block;
    }
    result.history_lengths[t - 1] = length;
  }
  return result;
}

void allocate_history_arrays(const ElementStoreResult& store) {
  for (int t = 1; t <= kSolidTypeCount; ++t) {
    model_counts.history_lengths[t - 1] = static_cast<std::int32_t>(store.history_lengths[t - 1]);
  }
  model_flags.element_store_built = 1;
  const ArrayNeeds needs = array_needs();
  const PoolMoveBatch batch;
  for (int t = 1; t <= kSolidTypeCount; ++t) {
    if (store.history_lengths[t - 1] > 0)
      db_extend_long(std::string("ip_") + kElementTypeNames[t - 1] + "_history", 0, store.history_lengths[t - 1],
                     "r");
    for (const ArraySpec& a : kHistoryCompanionArrays) allocate_type_array(t, a, needs);
  }
}

namespace {

// Arrays of the surface that set-up fills and whose readers in the time loop
// are contact, pressure loads, expression intrinsics, sections, sensors,
// node splitting, trim lines, connectors, particles, SPH and devices: the
// edge lists and the element-to-edge maps, the node-to-face lists and the
// face centres, normals and sizes with the initial areas, the node normals
// and areas (also read by functions of curves) and the node radii that the
// normals of free nodes and the free-node contact read. Kept are the face
// corner records and their element lists, which the surface rebuild after
// an erosion reads to mark the external nodes and elements, and the face
// areas, from which the element sizes (and with them the time step) follow.
struct SurfaceTable {
  int pool;
  int slot;
};

constexpr SurfaceTable kUnreadSurfaceTables[] = {
    {POOL_I, named_slot::ip_edge_1},        {POOL_I, named_slot::ip_edge_2},
    {POOL_I, named_slot::ip_edge_3},        {POOL_I, named_slot::ip_edge_fptr},
    {POOL_I, named_slot::ip_edge_face},     {POOL_I, named_slot::ip_tetl_edge},
    {POOL_I, named_slot::ip_hexl_edge},     {POOL_I, named_slot::ip_tetq_edge},
    {POOL_I, named_slot::ip_hexq_edge},     {POOL_I, named_slot::ip_tetc_edge},
    {POOL_I, named_slot::ip_hexc_edge},     {POOL_I, named_slot::ip_pril_edge},
    {POOL_I, named_slot::ip_priq_edge},     {POOL_I, named_slot::ip_pric_edge},
    {POOL_I, named_slot::ip_node_face_ptr}, {POOL_I, named_slot::ip_node_face_list},
    {POOL_R, named_slot::ip_edge_size},     {POOL_R, named_slot::ip_edge_sharp},
    {POOL_R, named_slot::ip_face_center},   {POOL_R, named_slot::ip_face_ini_area},
    {POOL_R, named_slot::ip_face_size},
    {POOL_R, named_slot::ip_face_norm},     {POOL_R, named_slot::ip_node_norm},
    {POOL_R, named_slot::ip_node_area},     {POOL_R, named_slot::ip_node_rad},
};

char* pool_bytes(int pool, std::int64_t entry) {
  return pool == POOL_I ? reinterpret_cast<char*>(pool_i + entry) : reinterpret_cast<char*>(pool_r + entry);
}

// Zeros the array of a slot and hands its whole large pages back.
void clear_slot(int pool, int slot) {
  const std::int64_t first = pool_slots[pool][slot].first;
  const std::int64_t end = pool_slots[pool][slot + 1].first;
  if (end > first) clear_sparse(pool_bytes(pool, first), pool_bytes(pool, end));
}

}  // namespace

bool surface_tables_unread() {
  // Pressure loads read the face areas and normals, expression intrinsics
  // the face geometry and the node normals; shells keep their own faces.
  return plain_commands_only() && setup_records::count(kCodeLoadPressure) == 0 &&
         setup_records::count(kCodeFunction) == 0 && model_counts.shell_count == 0;
}

void release_unread_surface_tables(bool restarted) {
  if (!restarted) final_phase_state.surface_unread = surface_tables_unread() ? kSurfaceTablesReleased : 0;
  if (final_phase_state.surface_unread != kSurfaceTablesReleased) return;
  for (const SurfaceTable& t : kUnreadSurfaceTables) clear_slot(t.pool, t.slot);
  // No edge loop walks the emptied list.
  model_counts.edge_count = 0;
}

void release_step_gradients() {
  // The device stages upload and download the host's gradients.
  if (run_settings.gpu_element_devices > 0) return;
  static constexpr int kSlots[] = {named_slot::ip_tetl_dxi_dx, named_slot::ip_hexl_dxi_dx, named_slot::ip_tetq_dxi_dx,
                                   named_slot::ip_hexq_dxi_dx, named_slot::ip_tetc_dxi_dx, named_slot::ip_hexc_dxi_dx,
                                   named_slot::ip_pril_dxi_dx, named_slot::ip_priq_dxi_dx, named_slot::ip_pric_dxi_dx};
  for (const int slot : kSlots) clear_slot(POOL_R, slot);
}
