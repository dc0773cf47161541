// Shared pieces of the SPH set-up: command codes, the "*SPH" command in the
// keyword store, access to the per-particle arrays and the error exits.
//
// Per-particle arrays are single precision and 1-based in the pools; the
// helpers here hand out 0-based pointers read from the offset variables at
// each call (pools move when they grow).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/sph_settings.h"
#include "core/input/keyword_registry.h"
#include "ext/module_sph/cplus/sph_part_words.h"

namespace sph {


inline constexpr int kPropStride = sph_part_words::kStride;
inline constexpr std::int32_t kStateFileMarker = 1000000;
inline constexpr int kMaxPartRuns = 100;

// Catalogue messages of "*SPH" and its neighbours.

// The "*SPH" command: header integers i1 (contact entity type), i2 (its id),
// i3 (formulation field) and reals r1..r4, then per part line two integers
// (part id, geometry id) and six reals (dx, dy, dz, alpha, beta, shifting).
struct SphPartLine {
  std::int32_t part_id;
  std::int32_t geometry_id;
  double s[6];
};
struct SphCommand {
  std::int32_t contact_type = 0;
  std::int32_t contact_id = 0;
  std::int32_t formulation_field = 0;
  double r[4] = {};
  int line_count = 0;
};
// The command's header; line_count counts its part lines.
SphCommand sph_command();
// Part line u (1 .. line_count).
SphPartLine sph_part_line(int u);
// Part id of the part line u; 0 outside 1 .. line_count.
std::int32_t sph_line_part_id(int u);

// Ends the run with a message about a command: the text on the console, in
// the report file and as a record of the error file, with the file and line
// of record k of the command (0: the command without a position). Status 1.
[[noreturn]] void sph_input_error(int command, int record, std::string_view text);

// The symmetry planes the particles mirror at (plane k: coordinate k = 0,
// the model on its positive side), from the planes of *BC_SYMMETRY. A
// defined plane that is not such a coordinate plane through the origin is
// an input error on *BC_SYMMETRY: the particle lattices and mirror walls
// know no other.
void sph_symmetry_planes(std::int32_t planes[3]);

// Whether this step writes a result state whatever the output clock says:
// the last step (the time advance cuts a step that would pass the
// termination time, or end within a hundredth of a step of it) and a
// requested state.
bool sph_state_due_now();
// A catalogue message with a value, naming record k of the command; status 1.
[[noreturn]] void sph_catalogue_error(int command, int record, int message, int value);
// The same for line and field of the *SPH command; status 1.
[[noreturn]] void sph_field_error(int line, int field, int message, int value);
// Checks the reals of part line u after dx: dy and dz (0 takes dx), the two
// artificial viscosity factors and the shifting factor must be finite and
// not negative; an input error names the field otherwise (status 1).
void check_sph_part_line_reals(int u, const SphPartLine& line);

// Records of fixed-length commands in the keyword store (k and j from 1),
// with the record shape the parser recorded (or the fallback when the
// command was never parsed).
int record_count(int code);
std::int32_t record_int(int code, std::int64_t fallback_ints, int k, int j);
double record_real(int code, std::int64_t fallback_reals, int k, int j);
// Function reference of real j of record k, rounded; 0 for a plain value.
std::int32_t record_function(int code, std::int64_t fallback_reals, int k, int j);

// Nearest integer of a stored real id, halves away from zero; 0 for values
// that are no 32-bit integer.
std::int32_t round_id(double x);

// A line on the console and in the report file.
void console_line(std::string_view text);

// Names a history column (1 .. 100).
void set_history_column_name(int column, std::string_view name);

// Smallest and largest values of the three coordinates of a box of six
// doubles (minimum x, y, z, maximum x, y, z).
inline void widen_box(double* box, const double* p) {
  for (int j = 0; j < 3; ++j) {
    if (p[j] < box[j]) box[j] = p[j];
    if (p[j] > box[3 + j]) box[3 + j] = p[j];
  }
}

}  // namespace sph
