// Report-line writers: the labelled lines of the report file "quentar.info"
// (unit 7), the log of suspicious input parameters "quentar.att" (unit 99) and
// the records of the unformatted side file "quentar.bnfo" (unit 98).
//
// A line is a label field followed directly by a compact value text. The label
// field of width w shows the first w characters of a longer label and a
// shorter one right-aligned behind blanks. When the value text begins with
// "-", the label field is one column narrower, so that the digits of negative
// and positive values line up.
//
// Every writer does nothing while echo_enabled is 0 (the files are then never
// opened); echo_int, echo_real, echo_text, echo_real_unit, echo_single_real
// and echo_label also do nothing while echo_suppressed is 1.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Switch of all report output: 1 at start-up.
extern std::int32_t echo_enabled;
// Hides the echo of parameters of library materials while it is 1.
extern std::int32_t echo_suppressed;

constexpr int kReportUnit = 7;  // "quentar.info"
constexpr int kBnfoUnit = 98;   // "quentar.bnfo", unformatted
constexpr int kAttUnit = 99;    // "quentar.att"

// Maps an internal node index to its user node ID for the ID-list writers.
// Until the mesh installs its map the index is written as it is.
using NodeIndexMap = std::int32_t (*)(std::int32_t);
// Called by core/setup/setup_driver.cpp (setup_model).
void set_node_i2u_hook(NodeIndexMap map);  // nullptr restores the identity

// Restores the start-up state: echo_enabled 1, echo_suppressed 0, identity map.
void reset_report_writers();

// Opens the three report files in the output folder when echo_enabled is 1
// (otherwise opens nothing and succeeds): "quentar.info" appended to in a
// restart run and written anew otherwise; "quentar.bnfo" (unformatted) and
// "quentar.att" written anew. False when one cannot be opened; *error names it.
bool open_report_files(bool restart_run, std::string* error = nullptr);

// ------------------------------------------------------------ value texts

// The label field of width w (nothing for w <= 0).
void append_label_field(std::string& out, std::string_view label, int w);
// An integer in a 10-column field without its blanks ("**********" when it
// does not fit).
std::string report_int_text(std::int32_t value);
// A real in the compact form of echo_real (significant = 6) or of
// echo_real_unit (significant = 3): fixed point with trailing zeros removed
// when 1e-5 < |x| < 1e4 or x = 0, else one digit, 4 decimals and an exponent.
std::string report_real_text(double x, int significant = 6);

// ---------------------------------------------------------------- report

void echo_blank_line();
// A heading or label line without a value ("[ TIME ]", "  Transient explicit").
void echo_heading(std::string_view text);
// A report label: two blanks and the text, padded with blanks to 30
// characters; a longer label is kept whole.
std::string report_label(std::string_view text);
// A report label cut or padded to exactly `length` characters (none for a
// length below 1): the writers place it right-aligned in a 30-column field,
// so a 29-character label stands one column further right.
std::string fitted_report_label(std::string_view text, int length = 30);
// Label and integer; with show_value 0 the label field alone (an empty line
// when w is 0 too).
void echo_int(std::string_view label, std::int32_t value, int w, int show_value);
// Label and real; the fourth argument is not used.
void echo_real(std::string_view label, double value, int w, int show_value = 1);
// Label and text (cut at 160 characters, leading and trailing blanks removed);
// the label alone for a blank text. Flushes the report.
void echo_text(std::string_view label, std::string_view text, int w);
// Elements first .. last (1-based: element k is array[k - 1]; downwards when
// last < first; nothing when last is 0, and nothing for an index below 1,
// which lies outside the array), 8 per line in 10 columns each. Mode 0
// writes them as they are, mode 1 maps node indices to user IDs, other modes
// write nothing.
void echo_id_list(const std::int32_t* array, int first, int last, int mode);
// The same selection (mapped to user node IDs when map_nodes is not 0) as a
// compressed list: "1..3, 7, 9, 10", lines of two blanks and 100 columns.
void echo_id_ranges(const std::int32_t* array, int first, int last, int map_nodes);
// Label and up to 16 reals in 1PE12.4 form (more are not written).
void echo_real_list(std::string_view label, const double* values, int w, int n);
// Label, real with 3 significant digits, one blank and the 11-character unit
// text, all in a value field of v columns. Flushes the report.
void echo_real_unit(std::string_view label, double value, int w, int v, std::string_view unit_text);
// Label and a single-precision real in E12.4 form in a value field of v
// columns. Flushes the report.
void echo_single_real(std::string_view label, float value, int w, int v);
// The label field alone (an empty line when w is 0). Flushes the report.
void echo_label(std::string_view label, int w);

// -------------------------------------------------------------------- log

void att_blank_line();
// Label and integer in a left-aligned value field of exactly v columns; with
// v = 0 the label field alone (an empty line when w is 0 too).
void att_int(std::string_view label, std::int32_t value, int w, int v);
// Label and real in a value field of v columns: F12.8 for x in
// [9.999999747378752e-6, 1) or x = 0, else 1PE12.4 (no zeros removed).
void att_real(std::string_view label, double value, int w, int v);
// Label and the text (leading blanks moved to its end) in an Aw field of v
// columns.
void att_text(std::string_view label, std::string_view text, int w, int v);
void att_single_real(std::string_view label, float value, int w, int v);
void att_label(std::string_view label, int w);

// ------------------------------------------------------------- side file

// One record: kind, identifier, then the n values (none when n <= 0).
void bnfo_write_ints(std::int32_t kind, std::int32_t id, const std::int32_t* values, int n);
void bnfo_write_floats(std::int32_t kind, std::int32_t id, const float* values, int n);
void bnfo_write_doubles(std::int32_t kind, std::int32_t id, const double* values, int n);

// ---------------------------------------------------------------- helpers

// The integer left-aligned in 10 characters, blank-filled.
std::string format_int_left(std::int32_t value);
// Copies the title (its length n = title.size()) left-aligned into the first n
// characters of target (target grows to n when shorter). flag becomes 1 when
// the title holds a non-blank character; for a blank title it becomes 0 and
// those characters become "-no title-" (cut or blank-padded). An empty title
// leaves target unchanged and sets flag 0.
void copy_title(std::string_view title, std::string& target, int& flag);
