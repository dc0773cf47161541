/*
 * Turns the commands of a particle domain into checked tables, particle counts and domain records.
 * setup_particle_blast works in two passes over the same tables: pass 1 samples the sub-domain
 * volumes at random, and pass 2 reuses them to share out the particles alike. Within a pass the
 * commands are read, the occupancy grid is laid out, the requested particles are divided by
 * weighted mass, and the structure faces and nodes are collected. Face and node lists and the SPH
 * group table are written on pass 2 alone. The resulting counts go into particle_run_state, which
 * the particle routines read.
 */
#include "core/mesh/bucket_grid.h"
#include "core/input/message_codes.h"
#include "core/particles/particle_setup.h"
#include "core/particles/powder_burn.h"
#include "core/particles/structure_contact.h"
#include "core/particles/element_particles.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "core/database/allocation.h"
#include "core/database/file_units.h"
#include "core/database/fixed_format.h"
#include "core/input/message_catalogue.h"
#include "core/input/messages.h"
#include "core/input/report_writers.h"
#include "core/input/transforms.h"
#include "core/input/units.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/element_exports.h"
#include "core/mesh/geometry.h"
#include "core/mesh/faces.h"
#include "core/mesh/geometry_queries.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/model_counts.h"
#include "core/mesh/part_faces.h"
#include "core/output/result_files.h"
#include "core/output/sensor_files.h"
#include "core/records/entity_selection.h"
#include "core/input/keyword_codes.h"
#include "core/records/part_data.h"
#include "core/records/part_table.h"
#include "core/records/random_draws.h"
#include "core/records/run_settings.h"
#include "core/records/setup_records.h"

// One shared state for the run. setup_particle_blast resets and fills it on each pass, and the
// global particle numbering rests on its kind_counts.
ParticleRunState particle_run_state{};

// Built-in materials in SI units; the single-precision columns are kept as
// the float values widened to double.
const char* const kGasNames[kGasMaterials] = {"AIR", "VOID"};
// Rows follow kGasNames, as find_word returns the position plus one and the row is index - 1.
// Column 2, counted from 0, is the density that subdomain_weight reads.
const double kGasData[kGasMaterials][5] = {
    {double{1.4f}, 293.0, double{1.2f}, double{0.03f}, 0.0},
    {0.0, 0.0, 0.0, 0.0, 0.0},
};
const char* const kExplosiveNames[kExplosiveMaterials] = {
    "TNT", "C4", "M46", "USER", "PETN", "COMPA", "COMPB", "HMX", "OCTOL", "LX-10-1", "PBXN-9010", "TETRYL",
    "ANFO", "PBXN-110", "MCX-6100", "NSP-711"};
// The braces widen a single to double without a new rounding, so the f suffix on g, e and b
// matters: 1.29f becomes about 1.28999996, not 1.29. rho and d are plain doubles.
#define QP_HE(g, e, rho, b, d) {double{g}, double{e}, rho, double{b}, double{0.45f}, d}
const double kExplosiveData[kExplosiveMaterials][6] = {
    QP_HE(1.29f, 7.0e9f, 1630.0, 0.33f, 6930.0),   QP_HE(1.27f, 9.0e9f, 1601.0, 0.36f, 8193.0),
    QP_HE(1.40f, 7.05e9f, 1500.0, 0.27f, 7680.0),  QP_HE(0.0f, 0.0f, 0.0, 0.0f, 0.0),
    QP_HE(1.56f, 1.01e10f, 1770.0, 0.21f, 8300.0), QP_HE(1.40f, 8.9e9f, 1650.0, 0.27f, 8300.0),
    QP_HE(1.41f, 8.5e9f, 1717.0, 0.27f, 7980.0),   QP_HE(1.36f, 1.05e10f, 1891.0, 0.33f, 9110.0),
    QP_HE(1.51f, 9.6e9f, 1821.0, 0.24f, 8480.0),   QP_HE(1.63f, 1.04e10f, 1865.0, 0.21f, 8820.0),
    QP_HE(1.52f, 9.0e9f, 1787.0, 0.24f, 8390.0),   QP_HE(1.49f, 8.2e9f, 1730.0, 0.24f, 7910.0),
    QP_HE(1.26f, 2.9e9f, 782.0, 0.24f, 5000.0),    QP_HE(1.35f, 8.7e9f, 1672.0, 0.30f, 8330.0),
    QP_HE(1.46f, 7.637e9f, 1710.0, 0.24f, 7486.0), QP_HE(1.33f, 7.05e9f, 1500.0, 0.30f, 7680.0),
};
#undef QP_HE
const char* const kSoilNames[kSoilMaterials] = {"DRY", "WET", "USER"};
// Column 0 is the density. subdomain_weight does not read it for USER, whose density comes from
// real 7 of the command.
const double kSoilData[kSoilMaterials][10] = {
    {1620.0, 5.0e8, 0.5, 0.0, double{0.6f}, 0.0, 0.0, 0.0, 0.0, 0.0},
    {2020.0, 4.0e9, 0.0, double{0.005f}, 0.625, 0.0, 0.0, 0.0, 0.0, 0.0},
    {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0},
};

// Kinds lie one after another in the global numbering, so the counts before `kind` are summed:
// with 100, 50 and 20 particles, kind 3 starts at 151. A kind without particles gets the number at
// which the next one starts.
std::int32_t first_particle_of_kind(int kind) {
  std::int32_t first = 1;
  for (int k = 1; k < kind; ++k) first += particle_run_state.kind_counts[k - 1];
  return first;
}

const char* particle_kind_name(int kind) {
  static const char* const kNames[kParticleKinds] = {"Air", "High explosive", "Soil", "SPH"};
  return kind >= 1 && kind <= kParticleKinds ? kNames[kind - 1] : "";
}

// Reports a free text and then ends the run; callers carry on without a return and rely on that.
// Record 0 stands for no command record, and then file and line are left out of the header.
void particle_input_error_text(int command, int record, std::string_view text) {
  set_message_context(command, record, 1, 0);
  std::string file_name;
  int line = 0;
  int field = 0;
  const bool known = record != 0 && message_source_line(parent_command(command), file_name, line, field);
  std::string header = "Error in command *" + std::string(keyword_name(command));
  if (known) header += " at line " + std::to_string(line) + " in file " + std::string(trim_blanks(file_name));
  console_and_report_line("");
  console_and_report_line(" " + header);
  console_and_report_line(" " + std::string(text));
  console_and_report_line("");
  record_input_error(error_file_record(false, keyword_name(command), known, file_name, line, 0, text));
  end_run_after_input_error();
}

namespace {

constexpr int kSubDomainInts = 3;
constexpr int kSubDomainReals = 14;
constexpr int kSubDomainText = 90;
constexpr int kTitleLength = 80;
// Particles per unit mass relative to soil: a kilogram of gas or explosive gets ten times as many
// particles as a kilogram of soil.
constexpr int kWeightGas = 10, kWeightExplosive = 10, kWeightSoil = 1, kWeightSph = 3;

std::int64_t si_of(int code, std::int64_t fallback) { return setup_records::int_stride(code, fallback); }
std::int64_t sr_of(int code, std::int64_t fallback) { return setup_records::real_stride(code, fallback); }

int sub_int(int record, int j) {
  return setup_records::int_at(kCodeParticleSubDomain, si_of(kCodeParticleSubDomain, kSubDomainInts), record, j);
}
double sub_real(int record, int j) {
  return setup_records::real_at(kCodeParticleSubDomain, sr_of(kCodeParticleSubDomain, kSubDomainReals), record, j);
}
double sub_function(int record, int j) {
  return setup_records::function_at(kCodeParticleSubDomain, sr_of(kCodeParticleSubDomain, kSubDomainReals), record,
                                    j);
}
}  // namespace

// The fallback of 90 is the title plus ten characters, just enough for sub_material_word to cut
// out its field.
std::int64_t sub_text_width() {
  // The 80-character title, then the characters of the data fields.
  return keyword_record_chars[kCodeParticleSubDomain] > 0 ? kTitleLength + keyword_record_chars[kCodeParticleSubDomain]
                                                           : kSubDomainText;
}
namespace {

// The material word: the first word of the 10 characters after the title.
std::string sub_material_word(int record) {
  // Leading blanks are skipped and the word ends at a blank, comma or opening bracket, so a field
  // reading TNT,1 gives TNT. A blank or short text gives an empty word, which the callers report
  // as an invalid material.
  const std::string_view text = setup_records::text_at(kCodeParticleSubDomain, sub_text_width(), record);
  std::string_view word = text.size() > kTitleLength ? text.substr(kTitleLength, 10) : std::string_view{};
  const std::size_t start = word.find_first_not_of(' ');
  if (start == std::string_view::npos) return {};
  word = word.substr(start);
  const std::size_t end = word.find_first_of(" ,(");
  return std::string(word.substr(0, end));
}

int dom_int(int j) {
  return setup_records::int_at(kCodeParticleDomainCommand, si_of(kCodeParticleDomainCommand, 10), 1, j);
}
double dom_real(int j) {
  return setup_records::real_at(kCodeParticleDomainCommand, sr_of(kCodeParticleDomainCommand, 13), 1, j);
}

int find_word(const std::string& word, const char* const* names, int count) {
  for (int k = 0; k < count; ++k)
    if (word == names[k]) return k + 1;
  return 0;
}

// Stored material types the SPH-coupled particles accept: "*MAT_METAL",
// "*MAT_FLUID", "*MAT_JH_CERAMIC", "*MAT_HJC_CONCRETE".
bool sph_material_type(int type) { return type == 3 || type == 8 || type == 20 || type == 21; }

// Material index of an SPH-coupled sub-domain's material word; reports a
// word that is not an integer (3), an unknown ID (3) or a type the particles
// do not take (4).
int sph_material(int record, int kind) {
  const std::string word = sub_material_word(record);
  char* end = nullptr;
  const long id = word.empty() ? 0 : std::strtol(word.c_str(), &end, 10);
  // The order of the tests matters: for an empty word strtol does not run and end stays null.
  // Trailing characters, as in 12A, and numbers beyond a 32-bit integer are refused before the
  // cast below.
  if (word.empty() || end == nullptr || *end != '\0' || id <= 0 || id > 2147483647L)
    input_error(particle_kind_command(kind), record, 3, 1, kMessageInvalidMaterialId, 1);
  const int m = mat_u2i(static_cast<int>(id));
  if (m == 0) input_error(particle_kind_command(kind), record, 3, 1, kMessageInvalidMaterialId, 1);
  if (!sph_material_type(static_cast<int>(pool_i[ip_mat_type + m - 1])))
    input_error(particle_kind_command(kind), record, 3, 1, kMessageInvalidMaterialType, 1);
  return m;
}

// Unit factors of the model's system: mass, length and time units per SI unit.
struct UnitFactors {
  // In a model of tonnes, millimetres and seconds mass is 0.001 and length 1000, so density() is
  // 1e-12 and 1630 kg/m^3 becomes 1.63e-9.
  double mass, length, time;
  double density() const { return mass / (length * length * length); }
};
UnitFactors unit_factors() {
  const double* f = unit_system_table.model_unit_factors;
  return {f[1], f[2], f[3]};
}

// Per-sub-domain weight of the particle counts.
double subdomain_weight(const SubDomainSetupTables& t, int k, const UnitFactors& u) {
  // The weight is mass times the factor of the kind, and setup_particle_blast shares the requested
  // particles in proportion to it. Built-in densities are SI and are converted, while real 7 of a
  // user material and the parameter of an SPH material are taken in model units.
  const int kind = t.code[k] / 1000;
  const int index = t.code[k] % 1000;
  const double v = t.volume[k];
  switch (kind) {
    // The void gas gets weight 0 and so no particles, but it still claims volume from sub-domains
    // with a lower ID.
    case 1: return index == kVoidGas ? 0.0 : kGasData[index - 1][2] * u.density() * v * kWeightGas;
    case 2:
      return index == kUserExplosive ? t.real(k, 7) * v * kWeightExplosive
                                     : kExplosiveData[index - 1][2] * u.density() * v * kWeightExplosive;
    case 3: return index == kUserSoil ? t.real(k, 7) * v : kSoilData[index - 1][0] * u.density() * v * kWeightSoil;
    case 4: return material_parameter(index, 1) * v * kWeightSph;
    default: return 0.0;
  }
}

void write_contact_file_header(const std::int32_t* plist) {
  // Parts are listed in part order with a TOTAL after them, so plist must already be filled by
  // flag_contact_parts.
  if (echo_enabled == 0 || !unit_is_open(kParticleContactOutUnit)) return;
  write_title_table_heading(kParticleContactOutUnit, true);
  for (int p = 1; p <= model_counts.part_count; ++p) {
    if (plist[p - 1] == 0) continue;
    const std::string_view raw(pool_c + ip_part_title + std::int64_t{p - 1} * kPartTitleLength, kPartTitleLength);
    write_title_table_line(kParticleContactOutUnit, title_with_id(raw, plist[p - 1]), plist[p - 1], true);
  }
  write_title_table_line(kParticleContactOutUnit, "TOTAL", 0, true);
  write_sensor_line(kParticleContactOutUnit, "#");
}

// The material, geometry and reals of every sub-domain command, in
// ascending-ID order, checked; the collision width its kind asks for.
void read_subdomain_commands(SubDomainSetupTables& t, const std::vector<int>& order) {
  ParticleRunState& s = particle_run_state;
  const int ns = t.count;
  for (int k = 0; k < ns; ++k) {
    // Slot k of the tables follows the ascending IDs, while r is the record number of the command,
    // which the messages need.
    const int r = order[k];
    const int kind = sub_int(r, 2);
    const int command = particle_kind_command(kind);
    int index = 0;
    const std::string word = sub_material_word(r);
    if (kind == 1) index = find_word(word, kGasNames, kGasMaterials);
    if (kind == 2) index = find_word(word, kExplosiveNames, kExplosiveMaterials);
    if (kind == 3) {
      index = find_word(word, kSoilNames, kSoilMaterials);
      // Taking the maximum lets the most demanding kind set the width, whatever the order of the
      // commands.
      s.collision_width = std::max(s.collision_width, 30);
    }
    if (kind == 4) {
      index = sph_material(r, kind);
      s.collision_width = std::max(s.collision_width, 100);
    }
    if (index == 0) input_error(command, r, 3, 1, kMessageInvalidMaterialType, 1);
    // Kind and material share one number: 2003 is kind 2 with the third explosive, M46. The rest
    // of the set-up takes it apart with / 1000 and % 1000.
    t.code[k] = 1000 * kind + index;
    t.id[k] = sub_int(r, 1);
    t.geometry[k] = sub_int(r, 3);
    if (t.id[k] <= 0) input_error_value(command, r, 2, 1, kMessageInvalidValue, 1, t.id[k]);
    if (t.geometry[k] != 0) {
      GeometryParams params;
      if (get_geometry(t.geometry[k], 0, params) == 0) input_error(command, r, 3, 2, kMessageInvalidGeometryId, 1);
    }
    for (int j = 1; j <= kSubDomainReals; ++j) {
      const double value = sub_real(r, j);
      // Reals 1 to 6 are reported at position (3, j + 2) and the later ones at (4, j - 6): real 4
      // as (3, 6), real 9 as (4, 3).
      if (!std::isfinite(value)) input_error(command, r, j <= 6 ? 3 : 4, j <= 6 ? j + 2 : j - 6, kMessageInvalidValue, 1);
      t.reals[static_cast<std::size_t>(k) * kSubDomainReals + (j - 1)] = value;
    }
    // A user material's density weights its particle count.
    if (((kind == 2 && index == kUserExplosive) || (kind == 3 && index == kUserSoil)) && !(t.real(k, 7) > 0.0))
      input_error(command, r, 4, 1, kMessageInvalidValue, 1);
    // A user soil's grain stiffness must be positive; its friction,
    // damping ratio and shear cap must not be negative.
    if (kind == 3 && index == kUserSoil)
      for (int j = 8; j <= 12; ++j)
        if (j != 11 && (j == 8 ? !(t.real(k, j) > 0.0) : !(t.real(k, j) >= 0.0))) input_error(command, r, 4, j - 6, kMessageInvalidValue, 1);
    // A function number takes the place of real 11 with its sign turned, so one slot holds either
    // a value or a function. This has to follow the copy loop, which would overwrite it. Real 11
    // is left out of the sign checks for a user soil.
    if (sub_function(r, 11) != 0.0) t.reals[static_cast<std::size_t>(k) * kSubDomainReals + 10] = -sub_function(r, 11);
    // Particles bound to elements need a part as their region.
    if (nint(t.real(k, 4)) == 1 && kind <= 3) {
      // A region number of 0 is refused as well, before get_geometry is asked about it.
      GeometryParams params;
      if (t.geometry[k] == 0 || get_geometry(t.geometry[k], 0, params) != GEOMETRY_PART)
        particle_input_error_text(command, r,
                                  "Particles bound to elements (line 2, field 6 = 1) need a *GEOMETRY_PART region");
    }
  }
}

// Marks in plist (per part, its user ID) the structure parts of the
// domain's entity that the particles meet.
void flag_contact_parts(std::int32_t* plist, int entity_type, int entity_id) {
  // Each flagged part holds its own user ID and the others 0, so plist serves both as flag and as
  // number for the output. Type 0 leaves it empty, and the particles then meet no structure.
  std::fill(plist, plist + model_counts.part_count, 0);
  if (entity_type == 100 || entity_type == 7) {
    // Type 100 takes the set number -100 and ignores the entity ID.
    int set_id = entity_type == 100 ? -100 : entity_id;
    std::vector<std::int32_t> members(static_cast<std::size_t>(std::max(1, model_counts.part_count)));
    int n_members = 0;
    part_set_members(members.data(), n_members, set_id, kCodeParticleDomainCommand,
                     static_cast<int>(members.size()));
    if (set_id == -1) input_error(kCodeParticleDomainCommand, 1, 1, 2, kMessageInvalidPartSetId, 1);
    for (int m = 0; m < n_members; ++m) {
      // A set member without a part is skipped, whereas a single part that does not exist is an
      // error further down.
      const int p = part_u2i(members[m], 0);
      if (p > 0) plist[p - 1] = members[m];
    }
  } else if (entity_type == 6) {
    const int p = part_u2i(entity_id, 0);
    if (p == 0) input_error(kCodeParticleDomainCommand, 1, 1, 2, kMessageInvalidPartId, 1);
    plist[p - 1] = entity_id;
  } else if (entity_type != 0) {
    input_error(kCodeParticleDomainCommand, 1, 1, 1, kMessageInvalidEntityType, 1);
  }
}

// The distance grid of the structure (line 4 of the domain): its size on
// the first pass, its nodes' distances on the second.
void setup_distance_grid(int pass, const double* box, std::int32_t nodes, std::int32_t faces,
                         ParticleBlastCounts& counts) {
  ParticleRunState& s = particle_run_state;
  // The distance grid of the structure: nodes spanning the box, at least
  // two per axis so that every spacing is defined.
  counts.distance_grid = 0;
  counts.distance_cells = 0;
  s.distance_grid_mode = 0;
  if (dom_int(9) == 1) {
    double h = dom_real(13);
    // Without a given size the spacing aims at 20 nodes per particle. The maximum keeps the
    // divisor above zero when there are no particles.
    const double n20 = static_cast<float>(20.0 * std::max<std::int32_t>(s.particle_count, 1));
    if (h == 0.0) h = std::cbrt((box[3] - box[0]) * (box[4] - box[1]) * (box[5] - box[2]) / n20);
    std::int64_t n[3];
    double cells = 1.0;
    for (int d = 0; d < 3; ++d) {
      const double q = (box[d + 3] - box[d]) / h;
      // An edge of 1 with h = 0.3 gives 3.33 and so 4 nodes; an edge of 0.2 would give 1 and is
      // raised to 2. Quotients from 1e9 upwards are not cast but replaced by a count that the
      // limit below refuses.
      n[d] = q < 1e9 ? std::max<std::int64_t>(2, static_cast<std::int64_t>(q) + 1) : 1000000000;
      // Multiplied as doubles, the product cannot wrap around; the integer product further down is
      // formed only once the limit has been met.
      cells *= static_cast<double>(n[d]);
    }
    if (!(cells <= 1.0e8))
      particle_input_error_text(kCodeParticleDomainCommand, 1,
                                "The distance grid (line 4) would have more than 10^8 nodes: its cell size is too small");
    counts.distance_grid = 1;
    counts.distance_cells = n[0] * n[1] * n[2];
    s.distance_grid_mode = 1;
    // The field is sampled once from the starting geometry and its push has
    // no counterpart on the structure: it serves a structure held fixed in
    // every translation, whose supports take the reaction.
    if (pass == 2) {
      // A model without constraint codes has no node known to be fixed, so the first loaded node
      // already ends the run.
      const std::int32_t* bc = named_array_empty(POOL_I, named_slot::ip_node_bc) ? nullptr : pool_i + ip_node_bc;
      for (std::int32_t k = 0; k < nodes; ++k) {
        const std::int32_t node = pool_i[ip_pdomain_node + k];
        if (bc == nullptr || bc[node - 1] != 7)
          particle_input_error_text(kCodeParticleDomainCommand, 1,
                                    "The distance grid (line 4, field 1 = 1) is not supported for structure parts that "
                                    "can move: node " + std::to_string(pool_i[ip_node_i2u + node - 1]) +
                                        " of the loaded parts has not the constraint code 7 (fixed in x, y and "
                                        "z); only the constraint codes of *NODE count, a node held by *BC_MOTION or "
                                        "a rigid body is taken as moving");
      }
      for (int d = 0; d < 3; ++d) domain_int(45 + d) = static_cast<std::int32_t>(n[d]);
      domain_real(44) = static_cast<float>(h);
      build_structure_distance_grid(box, static_cast<int>(n[0]), static_cast<int>(n[1]), static_cast<int>(n[2]),
                                    pool_i + ip_pdomain_face, faces, pool_s + ip_pdomain_vdist, 4.0 * h);
    }
  }
}

}  // namespace

// ----------------------------------------------------------------

void setup_particle_blast(int pass, SubDomainSetupTables& t, ParticleBlastCounts& counts) {
  // The pool slices for the sub-domain order, the part flags, the node and face pointers and the
  // domain record are written on both passes, so they have to exist before pass 1.
  ParticleRunState& s = particle_run_state;
  const int ns = setup_records::count(kCodeParticleSubDomain);
  const UnitFactors u = unit_factors();

  // Files of the set-up: the sub-domain list and the contact part table.
  if (pass == 1 && echo_enabled != 0) {
    open_sensor_file(kParticleSubDomainOutUnit, kParticleSubDomainOutFile);
    open_sensor_file(kParticleContactOutUnit, kParticleContactOutFile);
  }
  if (ns > kMaxSubDomains)
    particle_input_error_text(particle_kind_command(sub_int(kMaxSubDomains + 1, 2)), kMaxSubDomains + 1,
                              "More than 100 particle sub-domains are not supported");

  // Unique sub-domain IDs.
  for (int a = 1; a <= ns; ++a)
    for (int b = a + 1; b <= ns; ++b)
      if (sub_int(a, 1) == sub_int(b, 1))
        input_error_value(particle_kind_command(sub_int(a, 2)), a, 2, 1, kMessageMultiplyDefinedSubDomainId, 1, sub_int(a, 1));
  // The reserve blocks of the parts whose eroded elements become particles.
  count_part_reserves(t);
  // Reserve blocks share the limit with the commands, so this check has to wait until
  // count_part_reserves has filled t.reserves.
  if (ns + static_cast<int>(t.reserves.size()) > kMaxSubDomains)
    particle_input_error_text(kCodeParticleDomainCommand, 1,
                              "More than 100 particle sub-domains are not supported (with the reserve blocks of "
                              "the parts whose eroded elements become particles)");

  // A domain needs something to fill it: sub-domain commands, parts whose
  // eroded elements become particles, or powder-burn grains.
  if (pass == 1 && ns == 0 && t.reserves.empty() && powder_burn_gas_slots() == 0)
    particle_input_error_text(kCodeParticleDomainCommand, 1,
                              "The domain has no sub-domain: add *PARTICLE_AIR, *PARTICLE_HE, *PARTICLE_SOIL or "
                              "*PARTICLE_SPH commands that fill it");

  if (setup_records::count(kCodeParticleCleanup) == 1) {
    const double cleanup = setup_records::first_real(kCodeParticleCleanup, 1);
    if (!std::isfinite(cleanup) || cleanup < 0.0) input_error(kCodeParticleCleanup, 1, 1, 1, kMessageInvalidValue, 1);
    domain_real(49) = static_cast<float>(cleanup);
  }

  // Domain parameters.
  const int entity_type = dom_int(1);
  int entity_id = dom_int(2);
  const double requested = dom_real(1);
  const double friction = dom_real(2);
  double penalty = dom_real(3);
  // The default is a pressure per length in SI units. In a model of tonnes, millimetres and
  // seconds it becomes 1e13 * 0.001 / 1e6 = 1e4.
  if (penalty == 0.0) penalty = double{1.0e13f} * u.mass / (u.time * u.time * u.length * u.length);
  double end_time = dom_real(6);
  if (end_time == 0.0) end_time = 1.0e20;
  double lo[3] = {dom_real(7), dom_real(8), dom_real(9)};
  double hi[3] = {dom_real(10), dom_real(11), dom_real(12)};
  // Only the two corners are transformed, so the box of a rotated domain stays aligned with the
  // axes and spans the moved corners.
  if (dom_int(10) != 0) {
    transform_point(lo, dom_int(10));
    transform_point(hi, dom_int(10));
  }
  double box[6];
  for (int d = 0; d < 3; ++d) {
    box[d] = std::min(lo[d], hi[d]);
    box[d + 3] = std::max(lo[d], hi[d]);
  }
  // The upper limit of 2e9 lets the number be cast to a 32-bit integer below, and the negated
  // comparison also refuses not-a-number.
  if (!(requested >= 1.0) || !std::isfinite(requested) || requested > 2.0e9)
    input_error(kCodeParticleDomainCommand, 1, 1, 3, kMessageInvalidValue, 1);
  if (!(friction >= 0.0) || !std::isfinite(friction)) input_error(kCodeParticleDomainCommand, 1, 1, 4, kMessageInvalidValue, 1);
  if (!(penalty >= 0.0) || !std::isfinite(penalty)) input_error(kCodeParticleDomainCommand, 1, 1, 5, kMessageInvalidValue, 1);
  for (int j = 4; j <= 6; ++j)
    if (!std::isfinite(dom_real(j)) || dom_real(j) < 0.0) input_error(kCodeParticleDomainCommand, 1, 1, j + 2, kMessageInvalidValue, 1);
  for (int d = 0; d < 3; ++d)
    if (!(box[d + 3] > box[d]) || !std::isfinite(box[d]) || !std::isfinite(box[d + 3]))
      input_error(kCodeParticleDomainCommand, 1, 2, d + 1, kMessageInvalidValue, 1);
  // Particle positions are single precision: a corner beyond 1e30 has no
  // finite single-precision value, nor a box volume a finite product.
  constexpr double kLargestCorner = 1.0e30;
  for (int d = 0; d < 3; ++d) {
    if (!(std::abs(lo[d]) <= kLargestCorner)) input_error(kCodeParticleDomainCommand, 1, 2, d + 1, kMessageInvalidValue, 1);
    if (!(std::abs(hi[d]) <= kLargestCorner)) input_error(kCodeParticleDomainCommand, 1, 2, d + 4, kMessageInvalidValue, 1);
  }
  // The corners as given: the upper one above the lower one on every axis
  // (a transformation may reflect the box, which is why the transformed
  // corners are sorted above; the corners the user writes are not).
  for (int d = 0; d < 3; ++d)
    if (std::isfinite(dom_real(7 + d)) && std::isfinite(dom_real(10 + d)) && dom_real(10 + d) < dom_real(7 + d))
      input_error(kCodeParticleDomainCommand, 1, 2, d + 4, kMessageInvalidValue, 1);
  for (int j = 3; j <= 8; ++j)
    if (dom_int(j) < 0 || dom_int(j) > 2) input_error(kCodeParticleDomainCommand, 1, 3, j - 2, kMessageInvalidValue, 1);
  if (dom_int(9) != 0 && dom_int(9) != 1)
    particle_input_error_text(kCodeParticleDomainCommand, 1, "The distance-grid switch (line 4, field 1) must be 0 or 1");
  if (!(dom_real(13) >= 0.0) || !std::isfinite(dom_real(13)))
    particle_input_error_text(kCodeParticleDomainCommand, 1,
                              "The distance-grid cell size (line 4, field 2) must not be negative");
  // The run state starts afresh on each pass. The reset of collision_width has to come before
  // read_subdomain_commands, which raises it.
  s.model_switch = 1;
  s.particle_count = 0;
  s.wall_energy = s.contact_energy = s.friction_energy = 0.0;
  for (double& w : s.work_totals) w = 0.0;
  s.critical_contact_step = 1.0e20;
  s.collision_width = 1;
  const std::int32_t n_requested = static_cast<std::int32_t>(requested);

  // No binary include holds a particle domain: the include reader of
  // particle blocks is not part of this system yet, so the counts start at 0.
  std::int32_t include_counts[kParticleKinds] = {0, 0, 0, 0};

  // Ascending-ID order of the commands.
  std::vector<int> order(static_cast<std::size_t>(ns));
  for (int k = 0; k < ns; ++k) order[k] = k + 1;
  // Ascending IDs also settle who owns an overlap: estimate_subdomain_volumes gives it to the
  // later slot, that is, to the higher ID.
  std::stable_sort(order.begin(), order.end(), [](int a, int b) { return sub_int(a, 1) < sub_int(b, 1); });
  t.count = ns;
  t.id.assign(ns, 0), t.geometry.assign(ns, 0), t.code.assign(ns, 0), t.n.assign(ns, 0), t.record = order;
  t.reals.assign(static_cast<std::size_t>(ns) * kSubDomainReals, 0.0);
  // Cleared on pass 1 only, since pass 2 still needs the sampled values.
  if (pass == 1) t.volume.assign(ns + 1, 0.0);
  for (int k = 0; k < ns; ++k) pool_i[ip_pdomain_subid + k] = order[k];

  // Materials, geometries and reals of the sub-domains.
  read_subdomain_commands(t, order);

  // Coarse geometry grid, about one cell per 100 particles, and the sampled
  // volumes.
  const double dx = box[3] - box[0], dy = box[4] - box[1], dz = box[5] - box[2];
  const float nc = static_cast<float>(std::min(n_requested, 50000000));
  // c is the number of cells per unit length. A box of 2 x 1 x 1 with 10^6 particles gives
  // cbrt(10^6 / 200) = 17.1 and so 35 x 18 x 18 cells.
  const double c = std::cbrt(nc / (dx * dy * dz * 100.0));
  // The negated test sends not-a-number to the cap as well, so it is not cast.
  auto cells = [](double v) {
    return !(v < 1.0e6) ? std::int32_t{1000000} : static_cast<std::int32_t>(v) + 1;
  };
  t.cells[0] = cells(dx * c), t.cells[1] = cells(dy * c), t.cells[2] = cells(dz * c);
  // The grid is held to 10^6 cells per sub-domain, as the occupancy flags.
  while (t.cell_count() > kOccupancyCellsPerSubDomain) {
    // Taking a tenth off the longest axis each time lowers the total while the counts of the three
    // axes draw closer together.
    std::int32_t* largest = std::max_element(t.cells, t.cells + 3);
    *largest = std::max(1, static_cast<std::int32_t>(*largest * 0.9));
  }
  for (int d = 0; d < 3; ++d) domain_int(35 + d) = t.cells[d];
  if (pass == 1) estimate_subdomain_volumes(t, box);

  // Particle counts by weight.
  std::vector<double> w(ns, 0.0);
  double sum = 0.0;
  for (int k = 0; k < ns; ++k) sum += (w[k] = subdomain_weight(t, k, u));
  // The weight one particle stands for. In SI units 1 m^3 of air weighs 1.2 * 10 = 12 and 0.001
  // m^3 of TNT 1630 * 0.001 * 10 = 16.3; 10000 particles are then shared as 4240 and 5760.
  const double mean_weight = sum / static_cast<float>(std::max(n_requested, 1));
  std::int64_t total = 0;
  for (int k = 0; k < ns; ++k) {
    const double share = mean_weight > 0.0 ? w[k] / mean_weight : 0.0;
    // A share that is not finite or is too large for the integer counts as none.
    t.n[k] = std::isfinite(share) && share < 2.0e9 ? std::max(0, nint(share)) : 0;
    total += t.n[k];
  }
  // Rounding can overshoot: 5 particles over three equal shares of 1.67 round to 2 each, 6 in all.
  // Scaling by 5/6 and truncating then gives 1 each, so the total may end below the request. The
  // guard bounds the number of rounds.
  for (int guard = 0; total > n_requested && guard < 1000; ++guard) {
    const float scale = static_cast<float>(n_requested) / static_cast<float>(total);
    total = 0;
    for (int k = 0; k < ns; ++k) total += (t.n[k] = static_cast<std::int32_t>(t.n[k] * scale));
  }
  std::int32_t kinds[kParticleKinds] = {include_counts[0], include_counts[1], include_counts[2], include_counts[3]};
  for (int k = 0; k < ns; ++k) kinds[t.code[k] / 1000 - 1] += t.n[k];
  // The gas particles of the powder-burn grains head the gas block.
  kinds[0] += powder_burn_gas_slots();
  std::int64_t reserved = 0;
  for (const PartReserve& r : t.reserves) reserved += r.n;
  // Summed in 64 bits and checked before the reserves are added to the 32-bit counts, which could
  // overflow otherwise.
  if (reserved + kinds[0] + kinds[1] + kinds[2] + kinds[3] > 2000000000)
    particle_input_error_text(kCodeParticleDomainCommand, 1,
                              "The reserve particles of the parts (part real 44) make more than 2*10^9 particles");
  for (const PartReserve& r : t.reserves) kinds[r.code / 1000 - 1] += r.n;
  // Soil from reserve blocks has no sub-domain command, so read_subdomain_commands has not raised
  // the width for it.
  if (kinds[2] > 0) s.collision_width = std::max(s.collision_width, 30);
  for (int d = 0; d < kParticleKinds; ++d) counts.kinds[d] = kinds[d];
  // The serial structure contact serves the SPH-coupled particles alone:
  // soil particles would pass through the structure unseen.
  if (run_settings.developer_reals[1] == 1.0 && kinds[2] > 0)
    particle_input_error_text(kCodeDeveloperReals, 1,
                              "Field 2 = 1 (serial structure contact of SPH-coupled particles) is not supported "
                              "with soil particles in the *PARTICLE_DOMAIN: they would get no structure contact");

  // SPH-coupled groups.
  int sph_groups = 0;
  for (int k = 0; k < ns; ++k) sph_groups += t.code[k] / 1000 == 4 ? 1 : 0;
  counts.sph_subdomains = sph_groups;
  counts.sph_history = 0;
  if (pass == 2) {
    int g = 0;
    std::int32_t next = 1;
    for (int k = 0; k < ns; ++k) {
      if (t.code[k] / 1000 != 4) continue;
      std::int32_t* rec = pool_i + ip_pdomain_isph + std::int64_t{g} * kSphGroupFields;
      const int m = t.code[k] % 1000;
      rec[0] = m;
      rec[1] = pool_i[ip_mat_type + m - 1];
      // First and last are counted from 1 within the SPH groups, not in the global numbering:
      // groups of 100 and 50 particles get 1 .. 100 and 101 .. 150.
      rec[2] = next;
      rec[3] = next + t.n[k] - 1;
      rec[4] = nint(t.real(k, 1));
      next += t.n[k];
      counts.sph_history += std::int64_t{10} * t.n[k];
      ++g;
    }
  }

  // Domain record.
  for (int d = 0; d < kParticleKinds; ++d) domain_int(1 + d) = kinds[d];
  domain_int(16) = 1;
  for (int j = 0; j < 6; ++j) domain_int(20 + j) = dom_int(3 + j);
  domain_int(27) = 1, domain_int(30) = 0, domain_int(32) = 1, domain_int(34) = 0;
  domain_int(40) = sph_groups;
  domain_int(44) = dom_int(9);
  for (int j = 0; j < 6; ++j) domain_real(1 + j) = domain_real(71 + j) = static_cast<float>(box[j]);
  domain_real(18) = static_cast<float>(friction);
  // The penalty is stored with a negative sign, which readers of this slot have to expect.
  domain_real(19) = static_cast<float>(-std::abs(penalty));
  domain_real(26) = static_cast<float>(end_time);
  domain_real(27) = static_cast<float>(dom_real(4));
  domain_real(28) = static_cast<float>(dom_real(5));

  // Structure parts in contact.
  std::int32_t* plist = pool_i + ip_pdomain_plist;
  flag_contact_parts(plist, entity_type, entity_id);
  if (pass == 1) write_contact_file_header(plist);

  // Faces and nodes in contact.
  std::vector<std::uint8_t> node_mark(static_cast<std::size_t>(model_counts.node_count) + 1, 0);
  const std::vector<std::int32_t> contact_faces = faces_of_flagged_parts(plist, true, node_mark.data());
  const std::int32_t faces = static_cast<std::int32_t>(contact_faces.size());
  if (pass == 2) {
    for (std::int32_t j = 1; j <= faces; ++j) {
      pool_i[ip_pdomain_face + j - 1] = contact_faces[j - 1];
      // The inverse map, from a face number to its place in the contact list: with contact faces
      // 12 and 40, face 12 gets 1 and face 40 gets 2.
      pool_i[ip_pdomain_face_g2c + contact_faces[j - 1] - 1] = j;
    }
  }
  // Nodes are counted on both passes but stored on the second. Walking the marks by node number
  // gives a node shared by several faces once, in ascending order.
  std::int32_t nodes = 0;
  for (int n = 1; n <= model_counts.node_count; ++n) {
    if (node_mark[n] == 0) continue;
    ++nodes;
    if (pass == 2) pool_i[ip_pdomain_node + nodes - 1] = n;
  }
  // One block each, given as its first position and one past its last, both 1-based; with no nodes
  // the two are equal.
  pool_i[ip_pdomain_ptr_node] = 1, pool_i[ip_pdomain_ptr_node + 1] = nodes + 1;
  pool_i[ip_pdomain_ptr_face] = 1, pool_i[ip_pdomain_ptr_face + 1] = faces + 1;
  // With option word 11 the device particle module couples the particles
  // to the structure faces: the contact polygons of the model or, without a
  // contact, its own triangles of these faces. Its candidate polygons per
  // particle share the contact-list length, which must hold the several
  // triangles (and the neighbouring faces) a particle near the structure
  // can reach.
  if (faces > 0 && run_settings.beta_option == kParticleCouplingOption) {
    // The host particle contact stands aside for the device module: without
    // the particles on the device nothing would couple them.
    if (run_settings.gpu_particles < 1)
      particle_input_error_text(kCodeBeta, 1,
                                "Option word 11 hands the particle-structure contact to the GPU particle module, "
                                "which is not on (*GPU field 3)");
    s.collision_width = std::max(s.collision_width, 15);
  }
  counts.nodes = nodes;
  counts.faces = faces;

  s.subdomain_records = ns;
  // The total has to be set before setup_distance_grid is called, which derives its default
  // spacing from it.
  s.particle_count = kinds[0] + kinds[1] + kinds[2] + kinds[3];
  for (int d = 0; d < kParticleKinds; ++d) s.kind_counts[d] = kinds[d];
  s.sph_subdomains = sph_groups;
  setup_distance_grid(pass, box, nodes, faces, counts);
}

// ----------------------------------------------------------------

void estimate_subdomain_volumes(SubDomainSetupTables& t, const double* box) {
  // Random points in the joint bounding box of the sub-domains are each given to at most one of
  // them; the fraction of hits times the volume of that box is the volume. The cells hit are
  // marked in t.occupancy on the way.
  const int ns = t.count;
  if (ns == 0) return;
  std::vector<GeometryParams> params(ns);
  std::vector<int> types(ns, 0);
  float lo[3] = {static_cast<float>(box[3]), static_cast<float>(box[4]), static_cast<float>(box[5])};
  float hi[3] = {static_cast<float>(box[0]), static_cast<float>(box[1]), static_cast<float>(box[2])};
  for (int k = 0; k < ns; ++k) {
    // A sub-domain without a region takes the whole domain box.
    float glo[3] = {static_cast<float>(box[0]), static_cast<float>(box[1]), static_cast<float>(box[2])};
    float ghi[3] = {static_cast<float>(box[3]), static_cast<float>(box[4]), static_cast<float>(box[5])};
    if (t.geometry[k] != 0) {
      types[k] = get_geometry(t.geometry[k], 0, params[k]);
      geometry_bounding_box(params[k], types[k], glo, ghi);
    }
    for (int d = 0; d < 3; ++d) lo[d] = std::min(lo[d], glo[d]), hi[d] = std::max(hi[d], ghi[d]);
  }
  for (int d = 0; d < 3; ++d) {
    // Regions may reach out of the domain, but samples are drawn inside it alone, where cell_of
    // has a cell for them.
    lo[d] = std::max(lo[d], static_cast<float>(box[d]));
    hi[d] = std::min(hi[d], static_cast<float>(box[d + 3]));
  }
  const double h_volume = std::max(0.0, double{hi[0]} - lo[0]) * std::max(0.0, double{hi[1]} - lo[1]) *
                          std::max(0.0, double{hi[2]} - lo[2]);
  const std::int64_t cells = t.cell_count();
  t.occupancy.assign(static_cast<std::size_t>(cells * ns + 1), 0);
  std::vector<std::int64_t> hits(ns, 0);
  std::int64_t samples = 0;
  const double ext[3] = {box[3] - box[0], box[4] - box[1], box[5] - box[2]};
  auto cell_of = [&](const double* p) {
    std::int64_t index[3];
    for (int d = 0; d < 3; ++d) {
      const double q = (p[d] - box[d]) / ext[d] * t.cells[d];
      index[d] = bucket_cell_index(q, t.cells[d]) - 1;
    }
    // x runs fastest here, unlike in ParticleCellGrid, where z does. A reader of t.occupancy has
    // to number the cells in the same way and add k * cells for sub-domain k.
    return index[0] + t.cells[0] * (index[1] + std::int64_t{t.cells[1]} * index[2]);
  };
  if (h_volume > 0.0) {
    while (samples < 10000000) {
      double p[3];
      for (int d = 0; d < 3; ++d) p[d] = lo[d] + (double{hi[d]} - lo[d]) * random_uniform();
      ++samples;
      // The slots are tried from the highest down, and the first match takes the point. A charge
      // with ID 2 inside air with ID 1 owns its points, and the volume of the air comes out
      // without the charge.
      for (int k = ns - 1; k >= 0; --k) {
        if (!point_in_geometry(p, params[k], types[k], 0.0)) continue;
        ++hits[k];
        t.occupancy[static_cast<std::size_t>(k * cells + cell_of(p))] = 1;
        break;
      }
      // Sampling ends early once the sub-domain with the fewest hits has more than 10^6. The test
      // runs every 100000 samples, as finding the minimum takes a scan of all counts.
      if (samples % 100000 == 0 && *std::min_element(hits.begin(), hits.end()) > 1000000) break;
    }
  }
  for (int k = 0; k < ns; ++k) {
    // For example, 2.5 million hits out of 10 million samples in a box of volume 4 make a volume
    // of 1.
    t.volume[k] = samples > 0 ? hits[k] * h_volume / static_cast<float>(samples) : 0.0;
    // Zero hits come from a region outside the domain or one wholly covered by sub-domains with
    // higher IDs.
    if (hits[k] == 0) input_error(particle_kind_command(t.code[k] / 1000), t.record[k], 3, 2, kMessageGeometryOutsideGlobalDomainOrCompletely, 1);
  }
  // A small last sub-domain is measured again in its own box.
  const int last = ns - 1;
  // Below a thousandth of the box, 10^7 samples give only about 10^4 hits or fewer, an error of
  // around 1 percent or more, so a second round samples its own box alone. This works for the last
  // slot because no later one can take points from it.
  if (ns > 0 && t.volume[last] < 0.001 * h_volume && types[last] != 0) {
    float glo[3], ghi[3];
    geometry_bounding_box(params[last], types[last], glo, ghi);
    double a[3], b[3];
    // The box is clipped to the domain, so only the part of the region inside it counts.
    for (int d = 0; d < 3; ++d) a[d] = std::max(double{glo[d]}, box[d]), b[d] = std::min(double{ghi[d]}, box[d + 3]);
    const double v = std::max(0.0, b[0] - a[0]) * std::max(0.0, b[1] - a[1]) * std::max(0.0, b[2] - a[2]);
    constexpr std::int64_t kSamples = 10000000;
    std::int64_t inside = 0;
    for (std::int64_t i = 0; i < kSamples && v > 0.0; ++i) {
      double p[3];
      for (int d = 0; d < 3; ++d) p[d] = a[d] + (b[d] - a[d]) * random_uniform();
      if (!point_in_geometry(p, params[last], types[last], 0.0)) continue;
      ++inside;
      // The denser sampling also marks cells that the first round did not hit.
      t.occupancy[static_cast<std::size_t>(last * cells + cell_of(p))] = 1;
    }
    t.volume[last] = v * static_cast<double>(inside) / static_cast<double>(kSamples);
  }
}
