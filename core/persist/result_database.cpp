/*
 * Writes the run's pool arrays as a result database: a main file with the model and a marker for
 * every state, and one further file per state with its fields. write_result_database counts the
 * model, sets up a context on its first call (a new database, or an existing one cut back for a
 * restart) and passes on to write_state; write_model_database makes a database of the bare model
 * once. Arrays come through length-checked lookups that give null for a short slot, and records
 * that need a missing array are left out. The contexts stay at file scope until
 * reset_result_database drops them.
 */
#include "core/persist/result_database.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <limits>
#include <numeric>
#include <utility>
#include <vector>

#include "core/database/exit.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/sph_settings.h"
#include "core/threads/team_threads.h"
#include "core/extensions/user_helpers.h"
#include "core/mesh/element_groups.h"
#include "core/mesh/element_types.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/material_history.h"
#include "core/mesh/model_counts.h"
#include "core/persist/result_records.h"
#include "core/persist/sph_fragments.h"
#include "core/rebar/rebar_records.h"

namespace {

// Element blocks are written tetrahedra first, then hexahedra, then prisms
// (linear, quadratic, cubic within each family), then shells.
// Record lengths of the feature arrays the connector records read:
// tied-node links (ip_merge_ifail), SPR connectors (ip_spr_idata,
// ip_spr_rdata) and rebar bars (ip_rebar_itruss).
constexpr int kTiedLinkInts = 10;
constexpr int kSprRecordInts = 50;
constexpr int kSprRecordReals = 60;
constexpr int kRebarInts = 100;
// Glue lines and spot-weld lists: records of 100 words, points of 20.
constexpr int kWeldListWords = 100;
constexpr int kWeldPointWords = 20;

// The entries are one-based element types, so the count and slot arrays are indexed with type - 1.
// That numbering interleaves the families (tetl, hexl, tetq, hexq, ...), so looping over 0 to 8
// instead of this table would change the order of the blocks in the files.
constexpr int kBlockOrder[9] = {ELEMENT_TETL, ELEMENT_TETQ, ELEMENT_TETC, ELEMENT_HEXL, ELEMENT_HEXQ,
                                ELEMENT_HEXC, ELEMENT_PRIL, ELEMENT_PRIQ, ELEMENT_PRIC};

// ------------------------------------------------------------ pool access

std::int64_t slot_length(PoolLetter letter, int slot) {
  // A slot ends where the next one starts, so the entry slot + 1 has to exist in the table as
  // well. Starts of 101 and 131 give a length of 30.
  return pool_slots[letter][slot + 1].first - pool_slots[letter][slot].first;
}

// The array of a slot when it holds at least `needed` entries, else null.
const std::int32_t* int_array(int slot, std::int64_t offset, std::int64_t needed) {
  // The slot is used for the length check and the offset for the address, so both arguments must
  // belong to the same array. A need of zero also gives null, which lets callers treat "nothing to
  // write" and "array not there" alike. The result points into the pool and is not a copy.
  return needed > 0 && slot_length(POOL_I, slot) >= needed ? pool_i + offset : nullptr;
}
const double* real_array(int slot, std::int64_t offset, std::int64_t needed) {
  return needed > 0 && slot_length(POOL_R, slot) >= needed ? pool_r + offset : nullptr;
}
const float* single_array(int slot, std::int64_t offset, std::int64_t needed) {
  return needed > 0 && slot_length(POOL_S, slot) >= needed ? pool_s + offset : nullptr;
}
const std::int32_t* type_int(const PerTypeArray& a, int type, std::int64_t needed) {
  return int_array(a.slot[type - 1], a.base(type), needed);
}
const double* type_real(const PerTypeArray& a, int type, std::int64_t needed) {
  return real_array(a.slot[type - 1], a.base(type), needed);
}

// ---------------------------------------------------------------- context

struct Context {
  // Declared before the writer, which is handed a raw pointer to it: members are destroyed in
  // reverse order, so the writer goes first and the names outlive it.
  std::unique_ptr<ResultVariableNames> names;
  std::unique_ptr<ResultDatabaseWriter> writer;
  std::string main_name;
  // write_state takes its output levels and switches from this copy, so changing them in a later
  // request has no effect on a database already begun. The counts, the state number, the times and
  // the vector groups do come from the current request.
  ResultDatabaseRequest settings;  // settings of the first call
  // Element-variable catalogue per solid type, built with the model.
  std::array<ElementVariableCatalogue, 9> catalogue{};
  // Stays false for a type that had no elements, or no part or failure array, when the database
  // was set up. The fields that depend on the catalogue are then left out for that type in later
  // states too.
  std::array<bool, 9> catalogue_built{};
  // SPH positions of the first state: the reference of SPH displacements.
  std::vector<float> sph_reference;
};

// Null means that the next write_result_database call is a first call and sets the database up.
std::unique_ptr<Context> state_context;
std::unique_ptr<Context> model_only_context;

// Counts of the model at this call.
struct Counts {
  // current_counts raises negative inputs to zero, so the loops and size products built on these
  // counts need no sign check.
  int nodes = 0;
  int parts = 0;
  int materials = 0;
  int shells = 0;
  int solids[9] = {};
  // SPH particles and discrete-particle part records; their tables are
  // written when these counts are positive.
  int sph = 0;
  int particles = 0;
  int particle_parts = 0;
  // Connector records: user springs, SPR connectors, tied-node links, and
  // rebar bars (records of ip_rebar_itruss, written when there are any).
  int springs = 0;
  int spr = 0;
  int tied_links = 0;
  int rebar = 0;
  int rebar_parts = 0;
  int glue_lines = 0;
  int spot_welds = 0;
  int fragments = 0;
  int groups = 0;     // G of the range table
};

// Collects the counts afresh for every call, because elements, particles or fragments may differ
// from state to state. The group count is the largest of the kinds and not their sum, since each
// kind numbers its range groups from the start: 12 parts and 20 SPR connectors give 20 groups.
Counts current_counts(const ResultDatabaseRequest& r) {
  Counts c;
  c.nodes = std::max(model_counts.node_count, 0);
  c.parts = std::max(model_counts.part_count, 0);
  c.materials = std::max(model_counts.material_count, 0);
  c.shells = std::max(model_counts.shell_count, 0);
  for (int t = 0; t < 9; ++t) c.solids[t] = std::max(model_counts.element_type_counts[t], 0);
  c.sph = std::max(sph_settings.particle_count, 0);
  c.particles = std::max(r.particle_count, 0);
  c.particle_parts = c.particles > 0 ? std::max(r.particle_parts, 0) : 0;
  c.springs = std::max(r.spring_count, 0);
  c.spr = std::max(r.spr_count, 0);
  c.tied_links = std::max(r.tied_link_count, 0);
  // There is no stored bar count; it follows from the slot length. 750 integers at 100 per bar
  // give 7 bars, the incomplete rest being dropped. The quotient is capped while still 64 bits
  // wide, so that the narrowing to int cannot overflow.
  c.rebar = static_cast<int>(std::min<std::int64_t>(slot_length(POOL_I, named_slot::ip_rebar_itruss) / kRebarInts,
                                                    std::numeric_limits<int>::max()));
  c.rebar_parts = static_cast<int>(std::min<std::int64_t>(
      slot_length(POOL_I, named_slot::ip_rebar_iglob) / kRebarInts, std::numeric_limits<int>::max()));
  // Rebar parts without bars write nothing and must not enlarge the group count below.
  if (c.rebar == 0) c.rebar_parts = 0;
  c.glue_lines = std::max(r.glue_line_count, 0);
  c.spot_welds = std::max(r.spot_weld_count, 0);
  // Fragments come of node splitting: a model without split-node groups has
  // one unbroken mesh and writes no fragment record.
  c.fragments = model_counts.split_group_count > 0 ? std::max(r.fragment_count, 0) : 0;
  // Every SPR connector is a range group of its own, every rebar part too.
  c.groups = std::max({c.parts, c.particle_parts, c.spr, c.rebar_parts});
  return c;
}

// The springs' IDs and end nodes (the first node of each side), when the
// spring arrays hold the user springs.
struct SpringEnds {
  const std::int32_t* ids = nullptr;
  std::vector<std::int32_t> first, second;
};

// Resolves both end nodes of each spring. The result is usable when ids is not null; that one
// pointer is the signal the caller tests, and the two vectors then hold one entry per spring.
SpringEnds spring_ends(const Counts& c) {
  SpringEnds s;
  const std::int64_t n = c.springs;
  s.ids = int_array(named_slot::ip_spring_i2u, ip_spring_i2u, n);
  // Pointer arrays of this kind have one entry more than there are springs, the last marking the
  // end of the last list, hence the n + 1.
  const std::int32_t* ptr_sn = int_array(named_slot::ip_spring_ptr_sn, ip_spring_ptr_sn, n + 1);
  const std::int32_t* ptr_mn = int_array(named_slot::ip_spring_ptr_mn, ip_spring_ptr_mn, n + 1);
  const std::int64_t sn_length = slot_length(POOL_I, named_slot::ip_spring_sn);
  const std::int64_t mn_length = slot_length(POOL_I, named_slot::ip_spring_mn);
  // Also taken for zero springs, as the lookups give null then. The ids are cleared because they
  // may have been found while a pointer array was missing.
  if (s.ids == nullptr || ptr_sn == nullptr || ptr_mn == nullptr) {
    s.ids = nullptr;
    return s;
  }
  // ptr[k] is a one-based position in the node list. With pointers 1, 4, 6 the second spring (k =
  // 1) reads entry 4, which is pool_i[base + 3]. A position outside the list or a node outside the
  // model gives 0, so the spring keeps its place in the record instead of shifting the ones behind
  // it.
  auto end_node = [&](const std::int32_t* ptr, std::int64_t length, std::int64_t base, std::int64_t k) {
    const std::int64_t at = ptr[k];
    const int node = at >= 1 && at <= length ? pool_i[base + at - 1] : 0;
    return node >= 1 && node <= c.nodes ? node : 0;
  };
  for (std::int64_t k = 0; k < n; ++k) {
    s.first.push_back(end_node(ptr_sn, sn_length, ip_spring_sn, k));
    s.second.push_back(end_node(ptr_mn, mn_length, ip_spring_mn, k));
  }
  return s;
}

void write_spring_records(ResultDatabaseWriter& w, const Counts& c) {
  if (c.springs <= 0) return;
  const SpringEnds s = spring_ends(c);
  if (s.ids != nullptr) write_springs(w, c.springs, s.ids, s.first.data(), s.second.data());
}

// With particles false, SPH and discrete particles do not count as content, because the model-only
// database does not write them. Nodes alone are enough to make a model non-empty.
bool model_empty(const Counts& c, bool particles) {
  const bool solids = std::any_of(std::begin(c.solids), std::end(c.solids), [](int n) { return n > 0; });
  return c.nodes == 0 && !solids && c.shells == 0 && (!particles || (c.sph == 0 && c.particles == 0));
}

bool file_exists(const std::string& path) {
  // The error-code overload reports a missing or unreadable path as false instead of throwing.
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

// Removes every "quentar*.qnt*" file of the output folder.
void remove_old_database(const std::string& folder) {
  const std::filesystem::path dir = folder.empty() ? std::filesystem::path(".") : std::filesystem::path(folder);
  std::error_code ec;
  // The paths are gathered first and removed afterwards, since it is unspecified whether a
  // directory iterator notices files that are removed while it runs.
  std::vector<std::filesystem::path> old;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    // The search for the extension starts behind the seven letters of the prefix. quentar.qnt and
    // quentar_0003.qnt match, quentar.bm does not.
    if (name.rfind("quentar", 0) == 0 && name.find(".qnt", 7) != std::string::npos) old.push_back(entry.path());
  }
  for (const auto& p : old) {
    std::filesystem::remove(p, ec);
    // A file that cannot be removed is reported and the loop goes on with the others; the run does
    // not stop for it.
    if (ec) {
      std::printf(" Error: cannot remove the old result database file %s\n", p.string().c_str());
      std::fflush(stdout);
    }
  }
}

int writer_flags(const ResultDatabaseRequest& r) {
  // Compression needs the value 1 exactly, while the reduced points are chosen by a point location
  // of 0. write_model_database does not use this function and passes its flag directly.
  return (r.compress == 1 ? kFlagCompressed : 0) | (r.point_location == 0 ? kFlagReducedPoints : 0);
}

// --------------------------------------------------------------- blocks

ElementBlockHeader block_header(int state, int type, const Counts& c, const std::int32_t* fail, float time,
                                float dt) {
  // The header is the shared description of a block: the writer calls for one block all take the
  // same one, so counts and point numbers agree between its records. Shells leave the point fields
  // at their defaults and count as active throughout, because they have no failure array here.
  ElementBlockHeader h;
  h.state = state;
  h.part_count = c.parts;
  h.group_count = c.groups;
  h.type_code = database_type_code(type);
  if (type == ELEMENT_SHELL) {
    h.element_count = c.shells;
    h.active_count = c.shells;
    h.nodes_per_element = kShellNodes;
  } else {
    const int t = type - 1;
    h.element_count = c.solids[t];
    // A failure entry of 0 marks an intact element, so the zeros are counted: 0, 0, 1, 0 gives 3
    // active out of 4. Without the array all elements count as active. The gap between the two
    // counts later decides whether a record of failed elements is written.
    h.active_count = fail != nullptr ? static_cast<int>(std::count(fail, fail + h.element_count, 0)) : h.element_count;
    // The model's own point count wins when it is positive; otherwise the type's table value
    // applies. The reduced count is capped by it, so it cannot exceed the points that are stored.
    h.points = model_counts.points_per_element[t] > 0 ? model_counts.points_per_element[t] : kTypePoints[t];
    h.reduced_points = std::min(output_points(type, true), h.points);
    h.nodes_per_element = kTypeNodes[t];
  }
  h.time = time;
  h.time_step = dt;
  return h;
}

struct BlockMesh {
  const std::int32_t* node = nullptr;
  const std::int32_t* part = nullptr;
  const std::int32_t* fail = nullptr;
};

// Looks up the mesh arrays of one block; each pointer can be null on its own. Callers need node
// and part for any block, and treat a null fail as an error for solids but as normal for shells,
// where it is left null on purpose.
BlockMesh block_mesh(int type, const Counts& c) {
  namespace ea = element_arrays;
  BlockMesh m;
  if (type == ELEMENT_SHELL) {
    m.node = int_array(named_slot::ip_shell_node, ip_shell_node, std::int64_t{c.shells} * kShellNodes);
    m.part = int_array(named_slot::ip_shell_pid, ip_shell_pid, c.shells);
    return m;
  }
  const std::int64_t n = c.solids[type - 1];
  m.node = type_int(ea::node, type, n * kTypeNodes[type - 1]);
  m.part = type_int(ea::pid, type, n);
  m.fail = type_int(ea::fail, type, n);
  return m;
}

// Material tables for the element writers, read at every state.
struct MaterialTables {
  std::array<std::int32_t, kMaterialTypeCodes> hist_count{};
  const std::int32_t* part_matid = nullptr;
  const std::int32_t* mat_type = nullptr;
  int materials = 0;
};

// Going from an element to its material type takes two steps, part to material and material to
// type. If either table is missing the material count becomes 0, so that nobody follows half the
// chain.
MaterialTables material_tables(const Counts& c) {
  MaterialTables m;
  for (int k = 0; k < kMaterialTypeCodes; ++k) m.hist_count[static_cast<std::size_t>(k)] = material_history_layout.row[k].hist_count;
  m.part_matid = int_array(named_slot::ip_part_matid, ip_part_matid, c.parts);
  m.mat_type = int_array(named_slot::ip_mat_type, ip_mat_type, c.materials);
  m.materials = m.mat_type != nullptr ? c.materials : 0;
  if (m.part_matid == nullptr) m.materials = 0;
  return m;
}

const std::int32_t* split_map(const Counts& c) {
  return int_array(named_slot::ip_split_n2m, ip_split_n2m, c.nodes);
}

// The model of the main file: node IDs, element blocks (connectivity unless
// the topology may change), SPH particles.
void write_model(Context& ctx, const Counts& c, bool run_info, bool with_connectivity) {
  // Starts the main file and leaves it open on return. The caller must close it before write_state
  // opens another file through the same writer, or may first add a marker, as write_model_database
  // does.
  ResultDatabaseWriter& w = *ctx.writer;
  w.open(ctx.main_name, false);
  w.write_header();
  if (run_info) {
    char labels[2][100], values[2][100];
    // The fields are fixed at 100 characters, padded with blanks and without a terminating zero.
    // Longer text is cut at 100.
    auto fill = [](char* field, const std::string& text) {
      std::memset(field, ' ', 100);
      std::memcpy(field, text.data(), std::min<std::size_t>(text.size(), 100));
    };
    fill(labels[0], "Solver Version");
    fill(values[0], ctx.settings.version_text);
    fill(labels[1], "Simulation Date");
    fill(values[1], ctx.settings.date_text);
    write_run_info(w, 2, labels, values);
  }
  if (c.nodes > 0) write_node_ids(w, c.nodes);
  write_spring_records(w, c);
  // SPR connectors and rebar bars are left out of the model-only database.
  if (run_info && c.spr > 0) {
    const std::int32_t* spr = int_array(named_slot::ip_spr_idata, ip_spr_idata, std::int64_t{kSprRecordInts} * c.spr);
    if (spr != nullptr) write_spr_ids(w, c.spr, spr);
  }
  if (run_info && c.rebar > 0) {
    const std::int32_t* bars = int_array(named_slot::ip_rebar_itruss, ip_rebar_itruss, std::int64_t{kRebarInts} * c.rebar);
    if (bars != nullptr) write_rebar_bars(w, c.rebar, bars);
  }
  const std::int32_t* map = split_map(c);
  // Skips a type without elements or without its node or part array. The IDs and parts then stay
  // out together, so there is no block with only half its description.
  auto block = [&](int type, int count) {
    if (count <= 0) return;
    const BlockMesh m = block_mesh(type, c);
    if (m.node == nullptr || m.part == nullptr) return;
    const ElementBlockHeader h = block_header(0, type, c, m.fail, 0.0f, 0.0f);
    write_element_ids(w, h);
    write_element_parts(w, h, m.part);
    // With node splitting the regular database leaves the connectivity out here, since
    // write_element_block_state writes it again in every state. The model-only database asks for
    // it in either case.
    if (with_connectivity) write_connectivity(w, h, map, c.nodes, m.node, ctx.settings.node_splitting != 0);
  };
  for (int type : kBlockOrder) block(type, c.solids[type - 1]);
  block(ELEMENT_SHELL, c.shells);
  if (run_info && c.sph > 0) {
    const std::int32_t* part = int_array(named_slot::ip_sph_part, ip_sph_part, c.sph);
    write_sph_numbering(w, c.sph);
    if (part != nullptr) write_sph_parts(w, c.sph, part);
  }
}

// Runs during set-up for a continued database as well: the catalogues live in the context and are
// not read back from the existing file. The failure, part and material tables are taken as they
// stand at that moment.
void build_catalogues(Context& ctx, const Counts& c) {
  const MaterialTables mt = material_tables(c);
  for (int type : kBlockOrder) {
    const int t = type - 1;
    if (c.solids[t] <= 0) continue;
    const BlockMesh m = block_mesh(type, c);
    if (m.part == nullptr || m.fail == nullptr) continue;
    ctx.catalogue[static_cast<std::size_t>(t)] = build_element_variable_catalogue(
        c.solids[t], m.fail, m.part, mt.part_matid, mt.part_matid != nullptr ? c.parts : 0, mt.mat_type, mt.materials);
    ctx.catalogue_built[static_cast<std::size_t>(t)] = true;
  }
}

// The nodal scalar fields of a state: name and values, in output order.
struct NodeScalar {
  std::string_view name;
  const float* values;
};

// The same list feeds the nodal records and the element ranges of a state, so the two cover the
// same fields. An array that is missing drops its field without affecting the others.
std::vector<NodeScalar> node_scalars(const Context& ctx, const Counts& c) {
  const ResultDatabaseRequest& s = ctx.settings;
  const std::int64_t n = c.nodes;
  std::vector<NodeScalar> out;
  auto add = [&](std::string_view name, const float* v) {
    if (v != nullptr) out.push_back({name, v});
  };
  add("Surface pressure", single_array(named_slot::ip_node_pressure, ip_node_pressure, n));
  add("Contact pressure", single_array(named_slot::ip_node_c_pressure, ip_node_c_pressure, n));
  add("Added mass (%)", single_array(named_slot::ip_node_mscale, ip_node_mscale, n));
  if (s.friction_output != 0) {
    add("Friction stress", single_array(named_slot::ip_node_tfric, ip_node_tfric, n));
    add("Normalized friction", single_array(named_slot::ip_node_nfric, ip_node_nfric, n));
    add("Friction energy", single_array(named_slot::ip_node_fricenrg, ip_node_fricenrg, n));
  }
  if (s.wear_output != 0) add("Contact wear", single_array(named_slot::ip_node_wear, ip_node_wear, n));
  if (s.forming_active != 0) {
    // The array holds three columns of n values one after the other. The thickness is the first
    // and the reduction the third: with 1000 nodes the reduction starts at index 2000.
    const float* thick = single_array(named_slot::ip_forming_thick, ip_forming_thick, 3 * n);
    add("Thickness reduction", thick != nullptr ? thick + 2 * n : nullptr);
    add("Thickness", thick);
  }
  if (s.impulse_output != 0) {
    // The name tells which kind of particle can have caused the impulse. The combined name is used
    // when both kinds are present and also when neither is.
    const char* name = (c.particles > 0 && c.sph == 0)   ? "Blast impulse intensity"
                       : (c.sph > 0 && c.particles == 0) ? "SPH impulse intensity"
                                                         : "Blast and SPH impulse intensity";
    add(name, single_array(named_slot::ip_node_impulse, ip_node_impulse, n));
  }
  return out;
}

// Writes one element block of a state in this order: connectivity if nodes may split, nodal ranges
// per part, element fields, failed elements. Shells stop after the nodal ranges. The scalars are
// those already gathered by write_state, so they are not looked up again for each block.
void write_element_block_state(Context& ctx, const Counts& c, int type, int state, float time, float dt,
                               const std::vector<NodeScalar>& scalars, const MaterialTables& mt) {
  namespace ea = element_arrays;
  ResultDatabaseWriter& w = *ctx.writer;
  const ResultDatabaseRequest& s = ctx.settings;
  const BlockMesh m = block_mesh(type, c);
  if (m.node == nullptr || m.part == nullptr) return;
  const bool solid = type != ELEMENT_SHELL;
  if (solid && m.fail == nullptr) return;
  const ElementBlockHeader h = block_header(state, type, c, m.fail, time, dt);

  if (s.node_splitting != 0 && solid) write_connectivity(w, h, split_map(c), c.nodes, m.node, true);

  // Nodal ranges over the block.
  const std::int64_t n3 = 3 * std::int64_t{c.nodes};
  const std::int32_t* status = int_array(named_slot::ip_node_free, ip_node_free, c.nodes);
  const double* coord = real_array(named_slot::ip_node_coord, ip_node_coord, n3);
  const double* initial = real_array(named_slot::ip_node_ini_coord, ip_node_ini_coord, n3);
  const double* velo = real_array(named_slot::ip_node_velo, ip_node_velo, n3);
  // Levels 0 to 2 add the coordinate and displacement ranges, and 0 and 2 add velocity and the
  // nodal scalars too. Any other level leaves the ranges of this block without nodal fields.
  const int level = s.node_output_level;
  if ((level >= 0 && level <= 2) && coord != nullptr) {
    add_element_node_vector_ranges(w, h, m.node, m.part, status, coord, nullptr, field_code::coordinates);
    if (initial != nullptr)
      add_element_node_vector_ranges(w, h, m.node, m.part, status, coord, initial, field_code::displacement);
    if (level != 1) {
      if (velo != nullptr) add_element_node_vector_ranges(w, h, m.node, m.part, status, velo, nullptr, field_code::velocity);
      for (const NodeScalar& ns : scalars) add_element_node_scalar_ranges(w, h, m.node, m.part, status, ns.values, ns.name);
    }
  }
  if (!solid) return;

  // Element fields.
  const int t = type - 1;
  const std::int64_t count = c.solids[t];
  // Size of the per-point arrays: 100 elements with 8 points make 800 points, which need 4800
  // stress values and 7200 rotation values. An array shorter than that is passed on as null.
  const std::int64_t points = std::int64_t{h.points} * count;
  ElementBlockArrays a;
  a.fail = m.fail;
  a.part = m.part;
  a.node = m.node;
  a.lochis = type_int(ea::lochis, type, count);
  a.stress = type_real(ea::stress, type, 6 * points);
  a.strain = type_real(ea::strain, type, 6 * points);
  {
    // The strain increments have no entry in the element library's table.
    static std::int64_t* const kDeps[9] = {&ip_tetl_deps, &ip_hexl_deps, &ip_tetq_deps, &ip_hexq_deps, &ip_tetc_deps,
                                          &ip_hexc_deps, &ip_pril_deps, &ip_priq_deps, &ip_pric_deps};
    // Must follow the same order as the table above, which is that of type - 1. The upper table
    // keeps addresses of the offsets and not their values: it is initialised once, and the offsets
    // read through it are then the current ones at each state.
    static constexpr int kDepsSlot[9] = {named_slot::ip_tetl_deps, named_slot::ip_hexl_deps, named_slot::ip_tetq_deps,
                                         named_slot::ip_hexq_deps, named_slot::ip_tetc_deps, named_slot::ip_hexc_deps,
                                         named_slot::ip_pril_deps, named_slot::ip_priq_deps, named_slot::ip_pric_deps};
    a.deps = real_array(kDepsSlot[t], *kDeps[t], 6 * points);
  }
  require_identity_tensors();
  a.rmat = type_real(ea::rmat, type, 9 * points);
  // The history has no fixed number of values per point at this place, so no needed size can be
  // checked. A non-empty slot is accepted and its length is handed to the writer along with the
  // pointer.
  a.history_length = slot_length(POOL_R, ea::history.slot[t]);
  a.history = a.history_length > 0 ? pool_r + ea::history.base(type) : nullptr;
  a.part_matid = mt.part_matid;
  a.mat_type = mt.mat_type;
  a.material_count = mt.materials;
  a.hist_count = mt.hist_count.data();
  a.hist_codes = kMaterialTypeCodes;

  const ElementVariableCatalogue& cat = ctx.catalogue[static_cast<std::size_t>(t)];
  const bool built = ctx.catalogue_built[static_cast<std::size_t>(t)];
  // Level 1 is the short list: effective stress, effective strain rate, and plastic strain and
  // damage where the catalogue marks them as present. Level 0 writes the whole catalogue and the
  // active user outputs. Other levels write no element field, but the failed elements below do not
  // depend on the level.
  if (s.element_output_level == 1) {
    write_element_derived_scalar(w, h, a, "Effective stress", field_code::stress);
    write_element_derived_scalar(w, h, a, "Effective strain rate", field_code::strain_rate);
    if (built)
      for (const ElementVariableEntry& e : cat)
        if (e.present && e.kind == kVariableScalar && (e.scalar_code == kPlasticStrainCode || e.scalar_code == kDamageCode))
          write_element_scalar_field(w, h, a, e.name, e.scalar_code);
  } else if (s.element_output_level == 0) {
    if (built) {
      for (const ElementVariableEntry& e : cat) {
        if (!e.present) continue;
        if (e.kind == kVariableScalar)
          write_element_scalar_field(w, h, a, e.name, e.scalar_code);
        else if (e.tensor_code == field_code::strain_rate)
          write_element_derived_scalar(w, h, a, e.name, e.tensor_code);
        else
          write_element_tensor_field(w, h, a, e.name, e.tensor_code);
      }
    }
    for (int i = 0; i < kNamedHistorySlots; ++i) {
      // The flat index i runs through the slots of one material before the next. With 10 slots per
      // material, i = 23 would be material 2, slot 3. The flat index itself is what the writer
      // receives.
      const int material = i / kUserOutputSlots, slot = i % kUserOutputSlots;
      if (user_material_outputs.active[material][slot] != 1) continue;
      // The name is a fixed-length field that need not end in a zero, hence the bounded length.
      const char* name = user_material_outputs.name[material][slot];
      write_element_named_variable(w, h, a, std::string_view(name, strnlen(name, kUserOutputNameLength)), i);
    }
  }
  if (h.element_count > h.active_count) write_failed_elements(w, h, m.fail);
}

// Discrete particles, per part record k (10 integers: ID, kind, count) over
// its consecutive particles; record k is range group k.
void write_particle_tables(Context& ctx, const Counts& c, int state) {
  ResultDatabaseWriter& w = *ctx.writer;
  const std::int64_t n = c.particles;
  const std::int32_t* parts = int_array(named_slot::ip_pdomain_ipart, ip_pdomain_ipart, 10 * std::int64_t{c.particle_parts});
  const std::int32_t* leak = int_array(named_slot::ip_pdomain_leak, ip_pdomain_leak, n);
  const float* coord = single_array(named_slot::ip_pdomain_coord, ip_pdomain_coord, 4 * n);
  // The initial positions are kept as x, y, z per particle; the records read
  // four values a particle, as the positions.
  const float* initial3 = single_array(named_slot::ip_pdomain_ini_coord, ip_pdomain_ini_coord, 3 * n);
  // The fourth value of each particle stays 0. Particle 2 (counted from 0) is copied from entries
  // 6 to 8 to entries 8 to 10, which gives the stride of the position array. Without initial
  // positions the vector stays empty and the pointer below null.
  std::vector<float> initial4(initial3 != nullptr ? static_cast<std::size_t>(4 * n) : 0, 0.0f);
  for (std::int64_t i = 0; initial3 != nullptr && i < n; ++i)
    for (int d = 0; d < 3; ++d) initial4[static_cast<std::size_t>(4 * i + d)] = initial3[3 * i + d];
  const float* initial = initial3 != nullptr ? initial4.data() : nullptr;
  const float* velo = single_array(named_slot::ip_pdomain_vout, ip_pdomain_vout, 4 * n);
  const float* pres = single_array(named_slot::ip_pdomain_pout, ip_pdomain_pout, n);
  const float* temp = single_array(named_slot::ip_pdomain_temp, ip_pdomain_temp, n);
  const float* burn = single_array(named_slot::ip_pdomain_bout, ip_pdomain_bout, n);
  // These eight arrays are needed together; if one is missing the state has no particle records at
  // all. Density and history are tested separately further down, since they are optional.
  if (parts == nullptr || leak == nullptr || coord == nullptr || initial == nullptr || velo == nullptr ||
      pres == nullptr || temp == nullptr || burn == nullptr)
    return;
  // Density and the three history blocks cover the particles from the first
  // one of the first part of kind above 4000.
  std::int64_t first = 0, dense_from = -1;
  for (int k = 0; k < c.particle_parts && dense_from < 0; ++k) {
    if (parts[10 * k + 1] > 4000) dense_from = first;
    first += parts[10 * k + 2];
  }
  // The length of the shortened arrays. With part counts 100, 50, 30 and the second part the first
  // above 4000, dense_from is 100 and dense is 80 of the 180 particles. A later part of a lower
  // kind still takes up room in these arrays, although its values are not written.
  const std::int64_t dense = dense_from >= 0 ? n - dense_from : 0;
  const float* dens = single_array(named_slot::ip_pdomain_dens, ip_pdomain_dens, dense);
  const float* hist = single_array(named_slot::ip_pdomain_hist, ip_pdomain_hist, 3 * dense);
  first = 0;
  for (int k = 0; k < c.particle_parts; ++k) {
    const int id = parts[10 * k], kind = parts[10 * k + 1], count = parts[10 * k + 2];
    // The start of each part is the sum of the counts before it, so after an impossible count no
    // later start can be relied on. The function ends here and the parts already written stay in
    // the file.
    if (count < 0 || first + count > n) return;
    const std::int32_t* flags = leak + first;
    write_particle_flags(w, state, flags, id, kind, count);
    write_particle_vector_field(w, state, k, flags, id, kind, field_code::coordinates, coord + 4 * first, count);
    add_particle_displacement_ranges(w, k, flags, id, initial + 4 * first, coord + 4 * first, count);
    write_particle_vector_field(w, state, k, flags, id, kind, field_code::velocity, velo + 4 * first, count);
    write_particle_scalar_field(w, state, k, flags, id, kind, pres + first, "Pressure", count);
    write_particle_scalar_field(w, state, k, flags, id, kind, temp + first, "Temperature", count);
    write_particle_scalar_field(w, state, k, flags, id, kind, burn + first, "Burn fraction", count);
    if (kind > 4000 && dens != nullptr && hist != nullptr && first >= dense_from) {
      // Position within the shortened arrays. The history holds three columns of dense values, so
      // with dense = 80 and at = 0 the three fields start at 0, 80 and 160.
      const std::int64_t at = first - dense_from;
      write_particle_scalar_field(w, state, k, flags, id, kind, dens + at, "Density", count);
      write_particle_scalar_field(w, state, k, flags, id, kind, hist + at, "Effective plastic strain", count);
      write_particle_scalar_field(w, state, k, flags, id, kind, hist + dense + at, "Effective stress", count);
      write_particle_scalar_field(w, state, k, flags, id, kind, hist + 2 * dense + at, "Damage", count);
    }
    first += count;
  }
}

// The history variables of the SPH particles that have a name, each under
// its own name, through `scalar`.
template <typename Scalar>
void write_sph_history_fields(const Counts& c, Scalar& scalar) {
  const std::int64_t n = c.sph;
  // The configured number of columns is limited to what the name tables can hold. Zero columns ask
  // for zero entries, so the lookup gives null and the function returns.
  const int columns = std::clamp(sph_settings.history_count, 0, kSphHistoryColumns);
  const float* history = single_array(named_slot::ip_sph_history, ip_sph_history, columns * n);
  if (history == nullptr) return;
  for (int j = 0; j < columns; ++j) {
    if (sph_settings.history_named[j] != 1) continue;
    const char* name = sph_settings.history_names[j];
    scalar(history + j * n, std::string_view(name, strnlen(name, kSphHistoryNameLength)), field_code::sph_scalar);
  }
}

// SPH fragments (kind 2), when the SPH formulation keeps stresses and
// history and a history variable holds the fragment IDs: one record per
// fragment other than 0, in ascending ID.
void write_sph_fragments(const Counts& c, ResultDatabaseWriter& w, int state) {
  const std::int64_t n = c.sph;
  const std::int32_t* idata = int_array(named_slot::ip_sph_idata, ip_sph_idata, 7);
  // The first test guards the later size products, the second must come before idata[6] is read.
  if (n <= 0 || idata == nullptr || idata[6] != 1000) return;
  const int column = sph_fragment_column(std::clamp(sph_settings.history_count, 0, kSphHistoryColumns),
                                         sph_settings.history_named, sph_settings.history_names);
  if (column < 0) return;
  // The array has to reach just past the column that is wanted: for column 2 and 500 particles the
  // IDs start at entry 1000 and 1500 entries are needed.
  const float* history = single_array(named_slot::ip_sph_history, ip_sph_history, (column + 1) * n);
  const float* coord = single_array(named_slot::ip_sph_coord, ip_sph_coord, 4 * n);
  const float* velo = single_array(named_slot::ip_sph_velo, ip_sph_velo, 4 * n);
  const float* density = single_array(named_slot::ip_sph_density, ip_sph_density, n);
  if (history == nullptr || coord == nullptr || velo == nullptr || density == nullptr) return;
  for (const SphFragment& f : collect_sph_fragments(n, history + column * n, coord, velo, density)) {
    if (f.id == 0) continue;
    float velocity[3], centre[3], spin[3];
    for (int i = 0; i < 3; ++i) {
      velocity[i] = static_cast<float>(f.velocity[i]);
      centre[i] = static_cast<float>(f.centre[i]);
      spin[i] = static_cast<float>(f.spin[i]);
    }
    write_fragment(w, state, 2, f.id, static_cast<int>(f.particles.size()), static_cast<float>(f.mass), velocity,
                   centre, spin, f.shape, f.particles.data());
  }
}

// SPH particles in ascending particle ID, ranged per SPH part.
void write_sph_tables(Context& ctx, const Counts& c, int state) {
  ResultDatabaseWriter& w = *ctx.writer;
  const std::int64_t n = c.sph;
  const std::int32_t* id = int_array(named_slot::ip_sph_id, ip_sph_id, n);
  const std::int32_t* part = int_array(named_slot::ip_sph_part, ip_sph_part, n);
  const std::int32_t* fail = int_array(named_slot::ip_sph_fail, ip_sph_fail, n);
  const std::int32_t* ghost = int_array(named_slot::ip_sph_ghost, ip_sph_ghost, n);
  const float* coord = single_array(named_slot::ip_sph_coord, ip_sph_coord, 4 * n);
  const float* velo = single_array(named_slot::ip_sph_velo, ip_sph_velo, 4 * n);
  const float* pres = single_array(named_slot::ip_sph_pres, ip_sph_pres, n);
  const float* density = single_array(named_slot::ip_sph_density, ip_sph_density, n);
  const float* surface = single_array(named_slot::ip_sph_free_surface, ip_sph_free_surface, n);
  if (id == nullptr || part == nullptr || fail == nullptr || coord == nullptr || velo == nullptr || pres == nullptr ||
      density == nullptr || surface == nullptr)
    return;
  // A permutation is sorted and the arrays stay where they are; the writer gets the order along
  // with the unsorted data. IDs 30, 10, 20 give the order 1, 2, 0. The stable sort keeps particles
  // of equal ID in storage order, so repeated runs give the same file.
  std::vector<std::int32_t> order(static_cast<std::size_t>(n));
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [id](int a, int b) { return id[a] < id[b]; });
  // SPH parts in order of first appearance.
  std::vector<std::int32_t> group(static_cast<std::size_t>(n)), group_ids, part_of_group;
  for (std::int64_t i = 0; i < n; ++i) {
    // Parts 7, 7, 3 give the groups 0, 0, 1. For a part not yet seen the distance to the end
    // equals the index it is about to get, so the group is stored first. The iterator must not be
    // used after the push_back, which can invalidate it.
    const auto it = std::find(part_of_group.begin(), part_of_group.end(), part[i]);
    group[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(it - part_of_group.begin());
    if (it == part_of_group.end()) {
      part_of_group.push_back(part[i]);
      group_ids.push_back(part_i2u(part[i]));
    }
  }
  const SphHeader h{state, c.sph, static_cast<std::int32_t>(group_ids.size()), c.groups};
  // The reference is taken at the first SPH state written through this context and kept
  // afterwards. If the number of particles changes the sizes no longer match, and the present
  // positions become the new reference, from which displacements start at zero again.
  if (ctx.sph_reference.size() != static_cast<std::size_t>(4 * n)) ctx.sph_reference.assign(coord, coord + 4 * n);
  write_sph_vector_field(w, h, order.data(), fail, group.data(), group_ids.data(), coord, ctx.sph_reference.data(),
                         "Coordinate", field_code::coordinates);
  if (ctx.settings.node_output_level == 0)
    write_sph_vector_field(w, h, order.data(), fail, group.data(), group_ids.data(), velo, nullptr, "Velocity",
                           field_code::velocity);
  std::vector<float> smoothing(static_cast<std::size_t>(n)), mass(static_cast<std::size_t>(n));
  bool free_surface = false;
  for (std::int64_t i = 0; i < n; ++i) {
    // The fourth value of a position is the smoothing length and that of a velocity the mass, so
    // both are copied out into plain columns for the scalar records.
    smoothing[static_cast<std::size_t>(i)] = coord[4 * i + 3];
    mass[static_cast<std::size_t>(i)] = velo[4 * i + 3];
    free_surface = free_surface || surface[i] > 0.0f;
  }
  const std::int32_t* idata = int_array(named_slot::ip_sph_idata, ip_sph_idata, 7);
  const float* stress = single_array(named_slot::ip_sph_stress, ip_sph_stress, 6 * n);
  auto scalar = [&](const float* v, std::string_view name, int code) {
    write_sph_scalar_field(w, h, order.data(), fail, group.data(), group_ids.data(), v, name, code);
  };
  if (idata != nullptr && idata[6] == 1000) write_sph_history_fields(c, scalar);
  if (idata != nullptr && idata[6] == 1000 && stress != nullptr) {
    static constexpr std::string_view kStress[6] = {"SPH Stress XX", "SPH Stress YY", "SPH Stress ZZ",
                                                    "SPH Stress XY", "SPH Stress YZ", "SPH Stress ZX"};
    for (int k = 0; k < 6; ++k) scalar(stress + k * n, kStress[k], field_code::sph_scalar);
  }
  scalar(pres, "Pressure", field_code::sph_scalar);
  scalar(density, "SPH density", field_code::sph_scalar);
  scalar(smoothing.data(), "SPH smoothing length", field_code::sph_scalar);
  // Mass and free surface appear only in states where at least one particle has a positive surface
  // value.
  if (free_surface) {
    scalar(mass.data(), "SPH mass", field_code::sph_mass);
    scalar(surface, "SPH free surface", field_code::sph_free_surface);
  }
  // The ghost array is optional, and the null test must come first. When no ghost is marked the
  // writer gets null in its place, and without failed particles either there is no record.
  const bool any_ghost = ghost != nullptr && std::any_of(ghost, ghost + n, [](int g) { return g > 0; });
  const bool any_failed = std::any_of(fail, fail + n, [](int f) { return f > 0; });
  if (any_ghost || any_failed) write_sph_failed(w, h, order.data(), fail, any_ghost ? ghost : nullptr);
}

// Rebar bars: activity, the five bar fields and the ranges of the bars'
// end nodes, per rebar part.
void write_rebar_tables(const Counts& c, ResultDatabaseWriter& w, int state) {
  // Both counts are needed: the bars carry the data, the parts give the range groups and their
  // IDs.
  if (c.rebar <= 0 || c.rebar_parts <= 0) return;
  RebarBarTable bars;
  bars.count = c.rebar;
  bars.ints = int_array(named_slot::ip_rebar_itruss, ip_rebar_itruss, std::int64_t{kRebarInts} * c.rebar);
  bars.reals = real_array(named_slot::ip_rebar_rtruss, ip_rebar_rtruss, std::int64_t{kRebarInts} * c.rebar);
  const std::int32_t* parts =
      int_array(named_slot::ip_rebar_iglob, ip_rebar_iglob, std::int64_t{kRebarInts} * c.rebar_parts);
  if (bars.ints == nullptr || bars.reals == nullptr || parts == nullptr) return;
  // The part IDs are picked out of the 100-word part records into a dense list. The word positions
  // are one-based, hence the - 1. The table keeps a plain pointer to this vector, which therefore
  // has to live until the last call that uses it.
  std::vector<std::int32_t> part_ids(static_cast<std::size_t>(c.rebar_parts));
  for (int p = 0; p < c.rebar_parts; ++p)
    part_ids[static_cast<std::size_t>(p)] = parts[std::int64_t{kRebarInts} * p + rebar_part_i::part_id - 1];
  bars.part_count = c.rebar_parts;
  bars.part_ids = part_ids.data();
  write_rebar_active(w, state, bars);
  write_rebar_field(w, state, bars, rebar_bar_r::diameter, "Diameter");
  write_rebar_field(w, state, bars, rebar_bar_r::damage, "Damage");
  write_rebar_field(w, state, bars, rebar_bar_r::plastic_strain, "Effective plastic strain");
  write_rebar_field(w, state, bars, rebar_bar_r::stress, "Axial stress");
  write_rebar_field(w, state, bars, rebar_bar_r::force, "Axial force");
  // Formats up to version 2 have no range table (write_state writes it above 2 only), so gathering
  // the node ranges would be wasted.
  if (w.version() <= 2) return;
  const std::int64_t n3 = 3 * std::int64_t{c.nodes};
  const std::int32_t* status = int_array(named_slot::ip_node_free, ip_node_free, c.nodes);
  const double* coord = real_array(named_slot::ip_node_coord, ip_node_coord, n3);
  const double* initial = real_array(named_slot::ip_node_ini_coord, ip_node_ini_coord, n3);
  const double* velo = real_array(named_slot::ip_node_velo, ip_node_velo, n3);
  if (coord != nullptr) {
    add_rebar_node_ranges(w, bars, c.nodes, status, coord, nullptr, field_code::coordinates);
    if (initial != nullptr) add_rebar_node_ranges(w, bars, c.nodes, status, coord, initial, field_code::displacement);
  }
  if (velo != nullptr) add_rebar_node_ranges(w, bars, c.nodes, status, velo, nullptr, field_code::velocity);
}

// Fragments of the fragment detection: fragment k's members follow those of
// the fragments before it in ip_frag_list (node indices, written as IDs).
void write_fragments(const Counts& c, ResultDatabaseWriter& w, int state) {
  const std::int64_t n = c.fragments;
  if (n <= 0) return;
  // The five result arrays and the counts are needed for every fragment, so one missing array
  // leaves out all fragment records.
  const float* mass = single_array(named_slot::ip_frag_mass, ip_frag_mass, n);
  const float* cog = single_array(named_slot::ip_frag_cog, ip_frag_cog, 3 * n);
  const float* velo = single_array(named_slot::ip_frag_velo, ip_frag_velo, 3 * n);
  const float* spin = single_array(named_slot::ip_frag_spin, ip_frag_spin, 3 * n);
  const float* shape = single_array(named_slot::ip_frag_shape, ip_frag_shape, 9 * n);
  const std::int32_t* num = int_array(named_slot::ip_frag_num, ip_frag_num, n);
  if (mass == nullptr || cog == nullptr || velo == nullptr || spin == nullptr || shape == nullptr || num == nullptr)
    return;
  const std::int64_t list_length = slot_length(POOL_I, named_slot::ip_frag_list);
  const std::int32_t* list = pool_i + ip_frag_list;
  std::vector<std::int32_t> members;
  std::int64_t first = 0;
  for (std::int64_t k = 0; k < n; ++k) {
    // A negative count is read as 0, so it cannot move the start of the following fragments
    // backwards.
    const std::int64_t count = num[k] > 0 ? num[k] : 0;
    // With counts 3 and 2 the second fragment takes list entries 3 and 4 (from 0). A fragment that
    // would run past the list ends the loop, because the starts of those behind it depend on it.
    // This check also covers the unchecked list pointer taken above.
    if (first + count > list_length) return;
    members.clear();
    for (std::int64_t m = first; m < first + count; ++m)
      members.push_back(list[m] >= 1 && list[m] <= c.nodes ? node_i2u(list[m]) : 0);
    write_fragment(w, state, 0, static_cast<int>(k + 1), static_cast<int>(count), mass[k], velo + 3 * k, cog + 3 * k,
                   spin + 3 * k, shape + 9 * k, members.data());
    first += count;
  }
}

void write_glue_lines(const Counts& c, ResultDatabaseWriter& w, int state) {
  if (c.glue_lines <= 0) return;
  const std::int32_t* lines =
      int_array(named_slot::ip_glue_line_idata, ip_glue_line_idata, std::int64_t{kWeldListWords} * c.glue_lines);
  const std::int64_t points = slot_length(POOL_R, named_slot::ip_glue_point_rdata) / kWeldPointWords;
  if (lines == nullptr) return;
  for (int l = 0; l < c.glue_lines; ++l) {
    const std::int32_t* li = lines + std::int64_t{kWeldListWords} * l;
    // The range is one-based and includes both ends: first 5 and last 8 are 4 points, starting at
    // word 80 of the point array. A line whose range fails the test below is still written, with a
    // count of 0 and a null pointer.
    const int first = li[1], last = li[2];
    // A line without points (or with points beyond the arrays) lists none.
    const bool laid = first >= 1 && last >= first && last <= points;
    write_glue_line(w, state, li[0], laid ? last - first + 1 : 0, li[3],
                    laid ? pool_r + ip_glue_point_rdata + std::int64_t{kWeldPointWords} * (first - 1) : nullptr);
  }
}

void write_spot_welds(const Counts& c, ResultDatabaseWriter& w, int state) {
  if (c.spot_welds <= 0) return;
  const std::int64_t stride = kWeldListWords;
  const std::int32_t* lists = int_array(named_slot::ip_sw_idata, ip_sw_idata, stride * c.spot_welds);
  const double* reals = real_array(named_slot::ip_sw_rdata, ip_sw_rdata, stride * c.spot_welds);
  // Each point has an integer and a real record, so the shorter of the two arrays limits how many
  // can be listed.
  const std::int64_t points = std::min(slot_length(POOL_I, named_slot::ip_sw_point_idata),
                                       slot_length(POOL_R, named_slot::ip_sw_point_rdata)) / kWeldPointWords;
  if (lists == nullptr || reals == nullptr) return;
  for (int l = 0; l < c.spot_welds; ++l) {
    const std::int32_t* li = lists + stride * l;
    const int first = li[1], last = li[2];
    const bool laid = first >= 1 && last >= first && last <= points;
    // This is negative when first is 0, but it is added to a pointer only when the range has
    // passed the test above.
    const std::int64_t at = std::int64_t{kWeldPointWords} * (first - 1);
    write_spot_weld(w, state, li[0], laid ? last - first + 1 : 0, reals + stride * l + 6,
                    laid ? pool_i + ip_sw_point_idata + at : nullptr, laid ? pool_r + ip_sw_point_rdata + at : nullptr);
  }
}

// Writes the state's own file completely before the main file receives the marker, so that the
// main file does not announce a state whose fields have not been handed to the writer yet. The
// field writers gather the ranges on the way.
void write_state(Context& ctx, const Counts& c, int state, float time, float dt,
                 const std::vector<VectorGroupEntry>& vector_groups) {
  const AllocationLabel label("the fields of a result state of quentar.qnt");
  ResultDatabaseWriter& w = *ctx.writer;
  const ResultDatabaseRequest& s = ctx.settings;
  // Must come before the first field of the state: it clears the ranges of the previous state and
  // sizes the table for the groups of this one.
  w.ranges().reset(c.groups);
  w.open(state_file_name(ctx.main_name, state), false);
  // Everything that refers to nodes sits in this branch, elements and connectors included. A model
  // of particles alone goes straight to the SPH and particle tables below.
  if (c.nodes > 0) {
    const std::int64_t n3 = 3 * std::int64_t{c.nodes};
    const double* coord = real_array(named_slot::ip_node_coord, ip_node_coord, n3);
    if (coord != nullptr) write_node_vector_field(w, state, c.nodes, coord, "Coordinate", field_code::coordinates);
    const std::int32_t* status = int_array(named_slot::ip_node_free, ip_node_free, c.nodes);
    // A count of zero gives null here as well, so models without tied links, springs or SPR
    // connectors fall through these tests without a check of their own.
    const std::int32_t* tied = int_array(named_slot::ip_merge_ifail, ip_merge_ifail, std::int64_t{kTiedLinkInts} * c.tied_links);
    if (tied != nullptr) {
      write_failed_tied_nodes(w, state, c.tied_links, tied, status, c.nodes);
      write_failed_tied_values(w, state, c.tied_links, tied);
    }
    if (status != nullptr) write_inactive_nodes(w, state, c.nodes, status);
    const std::int32_t* spring_ids = int_array(named_slot::ip_spring_i2u, ip_spring_i2u, c.springs);
    const std::int32_t* spring_failed = int_array(named_slot::ip_spring_fail, ip_spring_fail, c.springs);
    if (spring_ids != nullptr && spring_failed != nullptr)
      write_failed_springs(w, state, c.springs, spring_ids, spring_failed);
    const std::int32_t* spr_ints = int_array(named_slot::ip_spr_idata, ip_spr_idata, std::int64_t{kSprRecordInts} * c.spr);
    const double* spr_reals = real_array(named_slot::ip_spr_rdata, ip_spr_rdata, std::int64_t{kSprRecordReals} * c.spr);
    if (spr_ints != nullptr && spr_reals != nullptr) {
      write_spr_state(w, state, c.spr, spr_reals);
      write_spr_damage(w, state, c.spr, spr_ints, spr_reals, "Damage");
    }
    write_rebar_tables(c, w, state);
    write_fragments(c, w, state);
    write_glue_lines(c, w, state);
    for (const VectorGroupEntry& e : vector_groups) {
      write_group_list(w, state, e.id, static_cast<int>(e.list.size()), e.list.data());
      write_group_vectors(w, state, e.id, e.value, static_cast<int>(e.vectors.size()), e.vectors.data());
    }
    write_spot_welds(c, w, state);
    // At level 1 the list is empty on purpose: it is passed to the element blocks all the same,
    // where it then adds no ranges.
    const std::vector<NodeScalar> scalars =
        (s.node_output_level == 0 || s.node_output_level == 2) ? node_scalars(ctx, c) : std::vector<NodeScalar>{};
    if (s.node_output_level == 0 || s.node_output_level == 2) {
      for (const NodeScalar& ns : scalars) write_node_scalar_field(w, state, c.nodes, ns.values, ns.name);
      const double* velo = real_array(named_slot::ip_node_velo, ip_node_velo, n3);
      if (velo != nullptr) write_node_vector_field(w, state, c.nodes, velo, "Velocity", field_code::velocity);
    }
    const MaterialTables mt = material_tables(c);
    for (int type : kBlockOrder)
      if (c.solids[type - 1] > 0) write_element_block_state(ctx, c, type, state, time, dt, scalars, mt);
    if (c.shells > 0) write_element_block_state(ctx, c, ELEMENT_SHELL, state, time, dt, scalars, mt);
  }
  if (c.sph > 0) write_sph_fragments(c, w, state);
  if (c.particles > 0 && s.particle_blast_active == 1 && s.node_output_level < 2) write_particle_tables(ctx, c, state);
  if (c.sph > 0) write_sph_tables(ctx, c, state);
  w.close();

  // Reopened to add to the existing content, where the open for a new file passes false.
  // keep_states_before looks for exactly these two records, the marker and the ranges.
  w.open(ctx.main_name, true);
  w.write_state_marker(state, time);
  if (w.version() > 2) write_range_table(w, state, c.groups, normalise_range_table(w.ranges()));
  w.close();
}

std::string main_file_name(const ResultDatabaseRequest& r, bool model_only) {
  const bool bm = r.benchmark != 0 && !model_only;
  // The folder is put in front as it is, so it must be empty or end with a separator.
  return r.folder + (bm ? "quentar.bm" : "quentar.qnt");
}

}  // namespace

std::string state_file_name(const std::string& main_name, int k) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "_%04d", k);
  // The number goes before the extension: out/quentar.qnt with k = 3 gives out/quentar_0003.qnt. A
  // dot in front of the last slash belongs to a folder, so out.d/quentar becomes
  // out.d/quentar_0003. From 10000 on the number simply gets longer, and the buffer holds any int.
  const std::size_t dot = main_name.rfind('.');
  const std::size_t slash = main_name.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return main_name + digits;
  return main_name.substr(0, dot) + digits + main_name.substr(dot);
}

// Cuts the main file at the first marker or range record of state first_state or later, so that a
// continued run can append its own. With states 0 to 9 in the file and first_state 7, the records
// up to state 6 stay. The model in front is untouched, and so are the separate state files.
void keep_states_before(const std::string& path, int first_state) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return;
  std::int64_t at = kResultDbHeaderBytes;
  std::int64_t cut = -1;
  std::fseek(f, at, SEEK_SET);
  std::int32_t head[3];
  while (std::fread(head, 4, 3, f) == 3) {
    // The length covers the whole record including these three words, so adding it to the position
    // leads to the next record. The minimum of 12 also makes sure that the walk moves forward and
    // ends.
    const std::int32_t length = head[0];
    if (length < 12) break;  // benchmark files (length 1) or a damaged tail
    if ((head[1] == record_tag::state_marker || head[1] == record_tag::ranges) && head[2] >= first_state) {
      cut = at;
      break;
    }
    at += length;
    if (std::fseek(f, at, SEEK_SET) != 0) break;
  }
  std::fclose(f);
  // No such state in the file, so there is nothing to cut.
  if (cut < 0) return;
  std::error_code ec;
  std::filesystem::resize_file(path, static_cast<std::uintmax_t>(cut), ec);
  if (ec) {
    std::printf(" Error: cannot write the result database file %s: %s\n", path.c_str(), ec.message().c_str());
    std::fflush(stdout);
    // Going on would append the new states behind old ones with the same numbers, so the run ends
    // here with status 1.
    exit_program(1);
  }
}

// Drops both contexts before waiting, so that writes still under way when the writers go are
// finished on return. The next call of either write function then behaves like a first call.
void reset_result_database() {
  state_context.reset();
  model_only_context.reset();
  wait_for_result_writes();
}

void write_result_database(const ResultDatabaseRequest& request) {
  const Counts c = current_counts(request);
  // Leaves before any context is made, so a model that gets its first content later is still set
  // up properly at that later call.
  if (model_empty(c, true)) return;
  // The counter runs from 1 and the states from 0: counter 8 is state 7. A counter of 0 is held at
  // state 0.
  const int state = std::max(request.state_counter - 1, 0);
  if (state_context == nullptr) {
    auto ctx = std::make_unique<Context>();
    ctx->settings = request;
    ctx->main_name = main_file_name(request, false);
    const bool exists = file_exists(ctx->main_name);
    // A restarted run continues the database only if its main file is there; otherwise it begins a
    // new one. In that case first_state remembers the state at which it starts.
    const bool continued = request.restart != 0 && exists;
    int first_state = 0;
    if (request.restart != 0 && !exists) first_state = state;
    if (!continued && request.benchmark == 0 && exists) remove_old_database(request.folder);
    ctx->names = std::make_unique<ResultVariableNames>();
    ctx->writer = std::make_unique<ResultDatabaseWriter>(kResultDbVersion, writer_flags(request), request.benchmark,
                                                         ctx->names.get());
    // With threads to spare the states are written behind the time loop.
    ctx->writer->write_behind(stage_thread_limit() > 1);
    // Needed on both paths below, and before write_state, which reads the catalogues.
    build_catalogues(*ctx, c);
    if (continued) {
      // The present state is written again by this very call, so the old one and those after it
      // have to go first.
      keep_states_before(ctx->main_name, state);
    } else {
      write_model(*ctx, c, true, request.node_splitting == 0);
      ctx->writer->close();
      // A database begun by a restarted run still starts with a state 0.
      if (first_state != 0) write_state(*ctx, c, 0, 0.0f, 0.0f, {});
    }
    // Stored only after the set-up is complete; from then on calls go straight to the write below.
    state_context = std::move(ctx);
  }
  write_state(*state_context, c, state, static_cast<float>(request.time), static_cast<float>(request.time_step),
              request.vector_groups);
}

void write_model_database(const ResultDatabaseRequest& request) {
  const Counts c = current_counts(request);
  // The second test makes this a one-time job: until a reset, later calls return without touching
  // the files.
  if (model_empty(c, false) || model_only_context != nullptr) return;
  auto ctx = std::make_unique<Context>();
  ctx->settings = request;
  // The copy is adjusted to what this database really is, in line with the fixed flags and the
  // benchmark value 0 passed to the writer below.
  ctx->settings.benchmark = 0;
  ctx->settings.compress = 0;
  ctx->main_name = main_file_name(request, true);
  if (file_exists(ctx->main_name)) remove_old_database(request.folder);
  ctx->names = std::make_unique<ResultVariableNames>();
  ctx->writer = std::make_unique<ResultDatabaseWriter>(kResultDbVersion, kFlagReducedPoints, 0, ctx->names.get());
  ResultDatabaseWriter& w = *ctx->writer;
  // The model with its connectivity (also with node splitting), then state 0.
  write_model(*ctx, c, false, true);
  // The main file is still open from write_model, so the marker goes straight in. No range table
  // follows, as no ranges are gathered for this database.
  w.write_state_marker(0, 0.0f);
  w.close();
  w.open(state_file_name(ctx->main_name, 0), false);
  const double* coord = real_array(named_slot::ip_node_coord, ip_node_coord, 3 * std::int64_t{c.nodes});
  if (coord != nullptr) write_node_vector_field(w, 0, c.nodes, coord, "Coordinate", field_code::coordinates);
  w.close();
  // Kept as the sign that the model has been written; nothing more is written through it.
  model_only_context = std::move(ctx);
}
