// Set-up of the load commands into the records of load_records.h, their
// reports in "quentar.info" and the title tables of "load_force.out" and
// "load_pressure.out".
//
// Two-pass routines: pass 1 checks and counts, the driver extends the record
// arrays, pass 2 writes the records and the report.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

// "*LOAD_FORCE": nodal load records (nodal_load_count), or slots of a rigid
// body's load table for a rigid part.
void setup_load_force(int pass);
// "*LOAD_GRAVITY": the gravity table; a fourth command is refused before any
// slot is written.
void setup_load_gravity();
// "*LOAD_CENTRIFUGAL": records and element lists; pass 1 returns the number
// of selected elements.
void setup_load_centrifugal(int pass, std::int64_t& element_count);
// "*LOAD_PRESSURE" and "*LOAD_SHEAR": face-load records. The shear routine
// returns its record count after pass 1.
void setup_load_pressure(int pass);
void setup_load_shear(int pass, std::int64_t& record_count);
// "*LOAD_AIR_BLAST": per-face record counters (zeroed before pass 1, kept
// for pass 2, which places the records grouped by face after the records on
// entry); the record count out.
void setup_load_air_blast(std::vector<std::int32_t>& counters, std::int64_t& record_count, int pass);

// "*PRESTRESS_BOLT" and "*PRESTRESS_BLIND_HOLE_BOLT": face_loads grows by
// the face-load records of the call (written in pass 2 after the
// face_load_count records on entry); load_state.bolt_count by the bolts.
void setup_prestress_bolt(std::int32_t& face_loads, int pass);
void setup_prestress_blind_hole_bolt(std::int32_t& face_loads, int pass);

// Face-load record k (from 1), cleared: its 10 integers and 10 reals.
struct FaceLoadSlot {
  std::int32_t* ints;
  double* reals;
};
FaceLoadSlot clear_face_load_record(std::int64_t k);

// Shared by the load set-ups: the attention lines of a curve used beyond its
// last point (curve user ID, the smaller of end time and termination time).
void check_curve_range(std::string_view keyword, int curve_id, double end_time);
// The message number of an entity of the type whose ID names nothing
// (" Invalid node ID", " Invalid node set ID", ...); " Invalid entity ID"
// for a type without a message of its own.
int missing_entity_message(int entity_type);
// One report line with a 30-character label ("  " + text).
void echo_load_int(std::string_view text, std::int32_t value);
void echo_load_real(std::string_view text, double value);
void echo_load_text(std::string_view text, std::string_view value);
// The first 31 characters of a title, or `blank` when it starts blank.
std::string_view report_title(std::string_view title, std::string_view blank);
// Opens a history file of a load command family and writes the three
// header lines of its title table.
void open_load_title_table(int unit, std::string_view name);
// One "#%" line of a title table (display title in 80 columns, ID in 10),
// and the closing "#".
void write_load_title_line(int unit, std::string_view title, int id);
void close_load_title_table(int unit);
