// The result database of a run: the output driver hands over one state at
// every global output (write_result_database), or the model alone in the
// model-only mode (write_model_database). The first state of a fresh run
// removes the old database and writes the header and the model into the main
// file "quentar.qnt"; every state then writes its state file
// "quentar_0000.qnt", "quentar_0001.qnt", ... and appends its state marker and
// range table to the main file.
//
// A run with more than one thread writes the states behind the time loop
// (result_db_writer.h): wait_for_result_writes waits for the files.
//
// The model's arrays are read from the pools at every state (pools may have
// grown and moved since the last one); nothing keeps an array address
// between calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One entry of a state's vector-group table: an ID, an integer value, an
// integer list and 3-component vectors (records 1056 and 1057).
struct VectorGroupEntry {
  std::int32_t id = 0;
  std::int32_t value = 0;
  std::vector<std::int32_t> list;
  std::vector<double> vectors;
};

// What the output driver hands over with every call.
struct ResultDatabaseRequest {
  std::string folder;           // output folder, ending in "/" or empty
  std::int32_t state_counter = 0;  // output states including this one
  double time = 0.0;
  double time_step = 0.0;
  std::int32_t restart = 0;     // the run continues from a restart dump
  std::int32_t benchmark = 0;   // benchmark run: "quentar.bm", magic "QNBM"
  // "*OUTPUT" settings and "--compress".
  std::int32_t node_output_level = 0;
  std::int32_t element_output_level = 0;
  std::int32_t compress = 0;           // 1: compressed chunks
  std::int32_t point_location = 0;     // 0: reduced points per element
  // Output switches of the run.
  std::int32_t impulse_output = 0;
  std::int32_t friction_output = 0;
  std::int32_t wear_output = 0;
  std::int32_t forming_active = 0;
  std::int32_t node_splitting = 0;
  std::int32_t particle_blast_active = 0;
  // Discrete particles and their sub-domain records (range groups).
  std::int32_t particle_count = 0;
  std::int32_t particle_parts = 0;
  // Connector records of the model: user springs (the first entries of the
  // spring arrays), SPR connectors and tied-node links (ip_merge_ifail).
  std::int32_t spring_count = 0;
  std::int32_t spr_count = 0;
  std::int32_t tied_link_count = 0;
  // Glue lines and spot-weld lists (their line and list records), and the
  // fragments of the fragment detection (ip_frag_*) when the fragment list
  // is output.
  std::int32_t glue_line_count = 0;
  std::int32_t spot_weld_count = 0;
  std::int32_t fragment_count = 0;
  // The vector-group table of this state (records 1056 and 1057).
  std::vector<VectorGroupEntry> vector_groups;
  // Run information of the main file.
  std::string version_text;
  std::string date_text;
};

void write_result_database(const ResultDatabaseRequest& request);
void write_model_database(const ResultDatabaseRequest& request);

// Name of the state file of state k: the main file's name with "_" and k in
// at least four digits inserted before its last ".".
std::string state_file_name(const std::string& main_name, int k);

// A restarted run continues the database of its folder: the main file keeps
// its header, model and the states before `first_state`; the markers and
// range tables of later states (written after the dump the run restarted
// from) are cut, since the run writes those states again. Databases whose
// chunk lengths cannot be walked (benchmark runs) are kept as they are.
void keep_states_before(const std::string& path, int first_state);

// Forgets the database of this process (tests run several models in one
// process).
void reset_result_database();

// Waits until every state handed over is written and closed; a failed
// write ends the run with the file's message (defined with the writer).
void wait_for_result_writes();
