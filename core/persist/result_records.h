// The record writers of the result database: each builds one record and
// hands it to ResultDatabaseWriter::write_record, and the state writers add
// their variable ranges to the writer's range table.
//
// Node, element and part numbers in records are user IDs. Arrays are passed
// as plain pointers with element 1 (node 1, particle 1) at index 0.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/persist/result_db_writer.h"

// ------------------------------------------------------------ model records

// What every element-block writer gets.
struct ElementBlockHeader {
  std::int32_t state = 0;
  std::int32_t part_count = 0;   // P: part indices 1 .. P have user IDs
  std::int32_t group_count = 0;  // G of the range table
  std::int32_t element_count = 0;
  std::int32_t active_count = 0;
  std::int32_t points = 0;
  std::int32_t reduced_points = 0;
  std::int32_t nodes_per_element = 0;
  std::int32_t type_code = 0;  // database element type code
  float time = 0.0f;
  float time_step = 0.0f;
};

// Database element type code of a mesh element type (1-9, 100), 0 otherwise,
// and the way back.
int database_type_code(int element_type);
int element_type_from_code(int type_code);
// Points written per element of a mesh element type: all, or the reduced
// number when `reduced`.
int output_points(int element_type, bool reduced);

// Run information: pairs of label and value texts of 100 characters each;
// each field counts its characters up to the first NUL.
void write_run_info(ResultDatabaseWriter& w, int pairs, const char (*labels)[100], const char (*values)[100]);
void write_node_ids(ResultDatabaseWriter& w, int node_count);

// Record 1021 of a state: G, then per variable its name, source and code
// and its G group kinds, group IDs, minima and maxima. `entries` are the
// normalised ones (normalise_range_table): G per variable; a variable whose
// entries run on past G (two group kinds meeting) starts a new block.
void write_range_table(ResultDatabaseWriter& w, int state, int groups, const std::vector<RangeEntry>& entries);
void write_springs(ResultDatabaseWriter& w, int count, const std::int32_t* ids, const std::int32_t* first_nodes,
                   const std::int32_t* second_nodes);
void write_spr_ids(ResultDatabaseWriter& w, int count, const std::int32_t* records);    // 50 integers each
void write_rebar_bars(ResultDatabaseWriter& w, int count, const std::int32_t* records);  // 100 integers each
void write_element_ids(ResultDatabaseWriter& w, const ElementBlockHeader& h);
void write_element_parts(ResultDatabaseWriter& w, const ElementBlockHeader& h, const std::int32_t* part);
// split_map (may be null): per node the node it was split from, or 0; used
// for solid blocks when `remap`.
void write_connectivity(ResultDatabaseWriter& w, const ElementBlockHeader& h, const std::int32_t* split_map,
                        int node_count, const std::int32_t* node, bool remap);
void write_sph_numbering(ResultDatabaseWriter& w, int particle_count);
void write_sph_parts(ResultDatabaseWriter& w, int particle_count, const std::int32_t* part);

// ------------------------------------------------------------- node records

void write_node_vector_field(ResultDatabaseWriter& w, int state, int n, const double* values, std::string_view name,
                             int code);
void write_node_scalar_field(ResultDatabaseWriter& w, int state, int n, const float* values, std::string_view name);
// Record 1032 of the nodes whose status is 1; nothing when there is none.
void write_inactive_nodes(ResultDatabaseWriter& w, int state, int n, const std::int32_t* status);
// Tied-node entries of 10 integers: word 0 the node, word 2 the status (2:
// failed), word 3 the value. node_flags (may be null): per node, nonzero
// leaves the node out of record 1023.
void write_failed_tied_nodes(ResultDatabaseWriter& w, int state, int count, const std::int32_t* entries,
                             const std::int32_t* node_flags, int node_count);
void write_failed_tied_values(ResultDatabaseWriter& w, int state, int count, const std::int32_t* entries);

// ------------------------------------------------------- connector records

// Record 1027 of the springs whose failed flag is nonzero; nothing when
// none has failed.
void write_failed_springs(ResultDatabaseWriter& w, int state, int count, const std::int32_t* ids,
                          const std::int32_t* failed);
// SPR connector records of 60 reals: record 1034 with reals 30 to 43 (from
// 0) of every connector, record 1035 with real 44 (the damage) under
// `name`, ranged per connector: group index k for connector k (from 0),
// group ID the connector's ID (integer 0 of its 50-integer record).
void write_spr_state(ResultDatabaseWriter& w, int state, int count, const double* reals);
void write_spr_damage(ResultDatabaseWriter& w, int state, int count, const std::int32_t* ints, const double* reals,
                      std::string_view name);

// Rebar bars (records of 100 integers and 100 reals, ip_rebar_itruss and
// ip_rebar_rtruss) and the part ID of every rebar part (from 0). A bar's
// rebar part (integer slot `rebar_part`, from 1) is its range group.
struct RebarBarTable {
  int count = 0;
  const std::int32_t* ints = nullptr;
  const double* reals = nullptr;
  int part_count = 0;
  const std::int32_t* part_ids = nullptr;
};
// Record 1030: per bar 1 when it has failed, else 0.
void write_rebar_active(ResultDatabaseWriter& w, int state, const RebarBarTable& bars);
// Record 1031: real slot `real_slot` (from 1) of every bar under `name`,
// ranged per rebar part over every bar.
void write_rebar_field(ResultDatabaseWriter& w, int state, const RebarBarTable& bars, int real_slot,
                       std::string_view name);
// Ranges per rebar part of a nodal vector (3 doubles per node, minus
// `reference` when given) over both end nodes of every bar; nodes whose
// status is 1 are left out. No record.
void add_rebar_node_ranges(ResultDatabaseWriter& w, const RebarBarTable& bars, int node_count,
                           const std::int32_t* status, const double* values, const double* reference, int field_code);

// ------------------------------------------------ fragments, glue and welds

// Record 1053, one fragment: kind 0 (members are nodes) or 2 (SPH
// particles); velocity, centre and spin three values each, shape nine.
void write_fragment(ResultDatabaseWriter& w, int state, int kind, int number, int member_count, float mass,
                    const float* velocity, const float* centre, const float* spin, const float* shape,
                    const std::int32_t* members);
// Record 1054, one glue line of `count` points: per point words 16, 17, 18
// (its position) and 12 (its damage) of its 20-real record, the first at
// `points`.
void write_glue_line(ResultDatabaseWriter& w, int state, int id, int count, std::int32_t value,
                     const double* points);
// Record 1055, one spot-weld list of `count` points: the list's two values,
// then per point integer word 0 of its 20-integer record and real words 13
// to 18 and 12 of its 20-real record.
void write_spot_weld(ResultDatabaseWriter& w, int state, int id, int count, const double* values,
                     const std::int32_t* point_ints, const double* point_reals);

// Records 1056 (the integer list) and 1057 (the value and the vectors, 3
// doubles each, written as floats) of one entry of a vector-group table.
void write_group_list(ResultDatabaseWriter& w, int state, int id, int count, const std::int32_t* list);
void write_group_vectors(ResultDatabaseWriter& w, int state, int id, int value, int value_count,
                         const double* values);

// ------------------------------------------------------ SPH and particles

struct SphHeader {
  std::int32_t state = 0;
  std::int32_t count = 0;        // particles
  std::int32_t part_count = 0;   // P: group indices below P have IDs
  std::int32_t group_count = 0;  // G
};
// order: storage indices (from 0) by ascending particle ID; group: group
// index (from 0) per particle; group_ids: user ID per group index; values 4
// per particle; reference (may be null) 4 per particle.
void write_sph_vector_field(ResultDatabaseWriter& w, const SphHeader& h, const std::int32_t* order,
                            const std::int32_t* failed, const std::int32_t* group, const std::int32_t* group_ids,
                            const float* values, const float* reference, std::string_view name, int code);
void write_sph_scalar_field(ResultDatabaseWriter& w, const SphHeader& h, const std::int32_t* order,
                            const std::int32_t* failed, const std::int32_t* group, const std::int32_t* group_ids,
                            const float* values, std::string_view name, int code);
// ghost may be null (first form: failed particles only).
void write_sph_failed(ResultDatabaseWriter& w, const SphHeader& h, const std::int32_t* order,
                      const std::int32_t* failed, const std::int32_t* ghost);

// One discrete-particle sub-domain: `group` is its range-table group index.
void write_particle_flags(ResultDatabaseWriter& w, int state, const std::int32_t* flags, int id, int type_code,
                          int count);
void write_particle_vector_field(ResultDatabaseWriter& w, int state, int group, const std::int32_t* flags, int id,
                                 int type_code, int code, const float* values, int count);
void write_particle_scalar_field(ResultDatabaseWriter& w, int state, int group, const std::int32_t* flags, int id,
                                 int type_code, const float* values, std::string_view name, int count);
void add_particle_displacement_ranges(ResultDatabaseWriter& w, int group, const std::int32_t* flags, int id,
                                      const float* initial, const float* current, int count);

// ---------------------------------------------------------- element records

// The per-type arrays of one solid block and the material tables.
struct ElementBlockArrays {
  const std::int32_t* fail = nullptr;    // per element: 0 active
  const std::int32_t* part = nullptr;    // per element: part index from 1
  const std::int32_t* lochis = nullptr;  // per element: history offset from 1
  const std::int32_t* node = nullptr;    // nodes per element, consecutive
  const double* stress = nullptr;        // 6 per point
  const double* strain = nullptr;        // 6 per point, engineering shear
  const double* deps = nullptr;          // 6 per point, engineering shear
  const double* rmat = nullptr;          // 9 per point, by columns
  const double* history = nullptr;
  std::int64_t history_length = 0;       // entries of the history array
  // Materials: part -> material (from 1), material -> stored type code, and
  // history variables per point of each type code (index code - 1).
  const std::int32_t* part_matid = nullptr;
  const std::int32_t* mat_type = nullptr;
  int material_count = 0;
  const std::int32_t* hist_count = nullptr;
  int hist_codes = 0;
};

// Material type code of element e0 (from 0), 0 when it has none.
int block_material_code(const ElementBlockHeader& h, const ElementBlockArrays& a, int e0);

void write_element_scalar_field(ResultDatabaseWriter& w, const ElementBlockHeader& h, const ElementBlockArrays& a,
                                std::string_view name, int scalar_code);
// A named history variable (slot 0 .. 249) of the user materials.
void write_element_named_variable(ResultDatabaseWriter& w, const ElementBlockHeader& h,
                                  const ElementBlockArrays& a, std::string_view name, int slot);
void write_element_derived_scalar(ResultDatabaseWriter& w, const ElementBlockHeader& h, const ElementBlockArrays& a,
                                  std::string_view name, int code);
void write_element_tensor_field(ResultDatabaseWriter& w, const ElementBlockHeader& h, const ElementBlockArrays& a,
                                std::string_view name, int tensor_code);
void write_failed_elements(ResultDatabaseWriter& w, const ElementBlockHeader& h, const std::int32_t* fail);
// Ranges of a nodal vector (3 doubles per node, minus reference when given)
// and a nodal scalar over the block's nodes, per part; nodes with status 1
// are left out. shell: group kind 1 instead of 2.
void add_element_node_vector_ranges(ResultDatabaseWriter& w, const ElementBlockHeader& h, const std::int32_t* node,
                                    const std::int32_t* part, const std::int32_t* status, const double* values,
                                    const double* reference, int field_code);
void add_element_node_scalar_ranges(ResultDatabaseWriter& w, const ElementBlockHeader& h, const std::int32_t* node,
                                    const std::int32_t* part, const std::int32_t* status, const float* values,
                                    std::string_view name);
// The tensor of point j of element e0 in the global frame, in single
// precision: the six values (halved shear for strain) turned by the point's
// rotation; six zeros when any input is NaN. Returns false in that case.
bool rotate_point_tensor(const double* tensor, const double* rotation, bool strain, float* out);
