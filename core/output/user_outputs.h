// User output files: curve histories ("*OUTPUT_USER": the time history of
// load curves and functions, one file per command) and user collections
// ("*OUTPUT_USER_COLLECTION": one function evaluated at every node, element
// or part of a collection, written as snapshot files or history rows).
//
// Command c of "*OUTPUT_USER" writes on unit 400 + c; collection k writes on
// unit 400 + U + k, U being the number of "*OUTPUT_USER" commands.
#pragma once

#include <cstdint>

inline constexpr int kUserOutputFirstUnit = 400;

// Positions (from 1) of the integers of a collection's record.
namespace collection_int {
inline constexpr int id = 1;
inline constexpr int schedule = 2;        // 0 global, 1 ASCII, else dump interval and stop/dump requests
inline constexpr int file_mode = 3;       // 0 snapshots, 1 history rows, else nothing written
inline constexpr int point_type = 4;      // 0 nodes, 4 elements, 6 parts
inline constexpr int function_index = 5;  // internal index of the curve or function
inline constexpr int extensive = 6;       // elements: 0 volume mean, else volume integral
inline constexpr int first_point = 7;
inline constexpr int last_point = 8;
inline constexpr int output_count = 9;
}  // namespace collection_int
namespace collection_real {
inline constexpr int last_output_time = 1;  // time of the output that last advanced output_count
}  // namespace collection_real
inline constexpr int kCollectionRecordInts = 100;
inline constexpr int kCollectionRecordReals = 100;
inline constexpr int kCollectionNameLength = 160;
inline constexpr int kCurveHistoryNameLength = 160;
inline constexpr int kCurveHistoryRecordLength = 10;

// "*OUTPUT_USER" set-up pass 1 counts the records (one for the abscissa and
// one per column of every command); pass 2 fills ip_output_idat and
// ip_output_cdat, opens the files and writes their headers. An unknown curve
// or function, and a command without a column, are input errors.
void setup_output_user(int pass, std::int32_t& record_count);

// "*OUTPUT_USER_COLLECTION" set-up pass 1 counts the data points of all
// collections and writes the report heading; pass 2 fills the records, the
// point list and the names, opens the history files and writes the report.
// A function ID that names no curve or function is an input error.
void setup_user_collections(int pass, std::int32_t& point_count);

// Both set-ups with their allocations, in that order (model set-up).
void setup_user_outputs();

// One row per "*OUTPUT_USER" command at an ASCII output time.
void write_curve_histories();

// Every collection that is due writes its snapshot or its history row.
void write_user_collections();

// Restart: reopens the curve-history files and the collections' history
// files for appending; a missing file ends the run.
void reopen_user_output_files();

// Installs the writers of this file and the damage list in the output drivers.
void install_user_output_hooks();
