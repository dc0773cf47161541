#include "core/input/keyword_codes.h"
// Local coordinate systems: set-up of the "*COORDINATE_SYSTEM_" commands
// into records, their report, the per-step update of node-based systems with
// the history file "coordinate_system.out", and the frame of any system.
//
// One record per system in command order: 20 integers in ip_csys_idat and
// 20 reals in ip_csys_rdat (model_counts.csys_count records).
//   integers  1 user ID, 2 type (0 fixed cartesian from two vectors, 1 node
//             based cartesian, 2 fixed cylindrical, 3 fixed cartesian from
//             three points), 3-5 node-based: internal indices of the origin
//             node, the x-direction node and the xy-plane node (0 = none)
//   reals     1-3 origin, 4-6 / 7-9 / 10-12 unit x, y and z axes (cylindrical:
//             central axis, then zeros after set-up), 13 node-based: distance
//             of node 2 from node 1 at set-up, 14 number of directions given,
//             15-17 node-based: velocity of the origin node
#pragma once

#include <string_view>

inline constexpr int kCsysInts = 20;
inline constexpr int kCsysReals = 20;
inline constexpr int kCsysHistoryUnit = 120;     // "coordinate_system.out"
inline constexpr std::string_view kCsysHistoryFile = "coordinate_system.out";

enum CsysType : int {
  CSYS_FIXED = 0,
  CSYS_NODE = 1,
  CSYS_CYLINDRICAL = 2,
  CSYS_POINTS = 3,
};

// What the history line needs from run control and the output driver. Until
// they install theirs, no history line is due and the time is 0.
struct CsysRunHooks {
  bool (*history_output_due)() = nullptr;
  double (*current_time)() = nullptr;
};
// Called by core/output/history_output.cpp (install_history_output).
void set_csys_run_hooks(const CsysRunHooks& hooks);

// Recomputes the node-based systems from the current node coordinates (origin
// at node 1, x towards node 2, xy plane through node 3) and stores the
// velocity of the origin node. Mode 1 (start of a time step) also appends one
// history line per system when the report output is on and a history line is
// due; mode 2 (set-up, after the velocity update) writes nothing.
void update_csys(int mode);
// The same on explicit arrays, each a pointer to its first entry.
void update_csys_arrays(const int* idat, double* rdat, int count, const double* coord, const double* velo, int mode);

// The frame of a system by user ID (by_id 1) or record number (by_id 0):
// type, origin, axes and the origin velocity (reals 15-17). An unknown ID with
// a non-zero command code is input error 13 of that command and ends the run;
// with command 0 the result is 0 (found: 1), the type -1 and zero vectors.
int get_csys(int key, int by_id, int command, int& type, double* origin, double* e1, double* e2, double* e3,
             double* w);

// Builds the records from the stored "*COORDINATE_SYSTEM_" commands (keyword
// slot 38: per command its ID, type and *TRANSFORM block number, nine reals
// and a 160-character title), in three passes:
//   pass 1 early in set-up, node IDs found among the stored "*NODE" records;
//   pass 2 once the node arrays exist;
//   pass 3 final records, node-ID checks, the "[ LOCAL COORDINATE SYSTEMS ]"
//          report and the title table of "coordinate_system.out".
// Sets model_counts.csys_count to the number of stored commands; the caller
// allocates ip_csys_idat and ip_csys_rdat with 20 entries per command first.
// Input errors (all end the run): a repeated ID ("Multiply defined systems"),
// parallel or zero axes of a fixed or cylindrical system and collinear points
// of a point system ("Invalid directions"), an unknown node of a node-based
// system in pass 3 ("Invalid node ID").
void setup_csys(int pass);
