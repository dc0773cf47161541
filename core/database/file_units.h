// Open files keyed by unit number.
//
// Every writer and reader of the solver finds its file through the unit
// (channel) number it was opened on, e.g. the report "quentar.info" on 7, the
// side file "quentar.bnfo" on 98 and the log "quentar.att" on 99. Units 0, 5
// and 6 are always connected to standard error, input and output.
//
// Formatted units hold lines of text. Unformatted units hold sequential
// records: a 4-byte little-endian byte count L, the L data bytes, and L again.
//
// Sequential files end after the last record written: the first write after
// opening, rewinding or reading cuts the file at the current position (so an
// existing file opened with status "unknown" and written from its start holds
// only the new lines).
//
// The table is guarded by a mutex, so close_all_units() may be called from an
// error path while another thread writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

enum class UnitStatus {
  old_file,  // must exist
  new_file,  // must not exist; created
  unknown,   // opened when it exists, created otherwise
  replace,   // an existing file is emptied; created otherwise
  scratch,   // a nameless temporary file, removed on close
};

enum class UnitForm { formatted, unformatted };

enum class UnitPosition {
  rewind,  // start of the file
  append,  // end of the file
};

enum class UnitAction { readwrite, read, write };

struct UnitOptions {
  UnitStatus status = UnitStatus::unknown;
  UnitForm form = UnitForm::formatted;
  UnitPosition position = UnitPosition::rewind;
  UnitAction action = UnitAction::readwrite;
};

constexpr int kStderrUnit = 0;
constexpr int kStdinUnit = 5;
constexpr int kStdoutUnit = 6;

// Opens the file on the unit (a unit already open is closed first; the
// standard units cannot be reopened). With action readwrite a file that can
// only be read is opened for reading. The path is ignored for scratch files.
// On failure the unit stays closed, false is returned and *error (when given)
// names the file and the reason.
bool open_unit(int unit, const std::string& path, const UnitOptions& options = {},
               std::string* error = nullptr);

bool unit_is_open(int unit);
// The stream of the unit; nullptr when it is not open.
std::FILE* unit_file(int unit);
// The path the unit was opened with (empty for scratch and standard units).
std::string unit_path(int unit);

// Writes the text and a line end to a formatted unit; false when the unit is
// not open, is unformatted, or the write failed.
bool write_line(int unit, std::string_view text);
// Writes the text without a line end.
bool write_text(int unit, std::string_view text);
// Units whose rows are tables of numbers (the history files): a line
// written to such a unit that does not begin with "#" (headers and title
// tables do) and holds a field that is not a finite number ("NaN", "Inf",
// "Infinity", signed or not, as the fixed-width writers give a value that is
// not finite, or asterisks: a value that did not fit) is not written, and
// write_line returns true; the first such line is noted for the run, which
// ends with an error naming file and column. The marks stay across opening
// and closing the units.
void require_finite_rows(int first_unit, int last_unit);
struct NonFiniteRow {
  int unit = 0;    // 0 for a file written without a unit
  int column = 0;  // the field's number in the row, from 1; 0: no row held back
  std::string path;
};
// The first line held back (column 0 when none was).
NonFiniteRow first_non_finite_row();
// For the history files written without a unit: their writer, which finds
// the row not finite with first_non_finite_field, holds it back and notes it
// here (the first row noted counts).
void note_non_finite_row(const std::string& path, int column);
// Forgets the marks and the line held back (for tests).
void reset_finite_rows();
// The number (from 1) of the first field of a row that is not a finite
// number in the forms above (in any case: "nan" and "inf" too), 0 when every
// field is one. Fields are separated
// by blanks, or touch where a sign follows a digit and begins a mantissa
// ("0.1E+01-0.2E+01"; an exponent without the "E", "0.1-100", is not a field).
int first_non_finite_field(std::string_view row);

// Reads the next line of a formatted unit without its line end (a carriage
// return before it is dropped too); false at the end of the file or on error.
bool read_line(int unit, std::string& line);

// Writes one sequential record made of the pieces, in order.
bool write_record(int unit, std::initializer_list<std::span<const std::byte>> pieces);
bool write_record(int unit, std::span<const std::byte> data);

enum class RecordStatus { ok, end_of_file, error };
// Reads the next sequential record into data. end_of_file when the file ends
// before a record begins; error for a unit that is not open or unformatted,
// a truncated record, or length markers that do not agree.
RecordStatus read_record(int unit, std::vector<std::byte>& data);

// Positions the unit at the start of its file.
bool rewind_unit(int unit);
bool flush_unit(int unit);
// Closes the unit; delete_file removes the file afterwards (scratch files are
// always removed). Closing a unit that is not open does nothing. The standard
// units are only flushed.
bool close_unit(int unit, bool delete_file = false);

// Flushes every open unit and the standard streams.
void flush_all_units();

// Called when a write, flush or close of a file fails (not one of the
// standard streams; a close that deletes the file does not count), with the
// unit, its path and the error number, outside the lock of the unit table.
// The run installs a handler that names the file and ends the run; without
// one (nullptr, the default) the failing call only returns false.
using UnitFailureHandler = void (*)(int unit, const std::string& path, int error_number);
void set_unit_failure_handler(UnitFailureHandler handler);
// Flushes and closes every open unit (keeping the files); usable on any
// error path so that nothing written is lost.
void close_all_units();

// Ends the run after a failed open or write of a result file: names the
// unit, the file and the reason on the console, closes every unit (keeping
// what was written) and exits with status 1.
[[noreturn]] void result_file_io_error(int unit, std::string_view path, std::string_view reason);
