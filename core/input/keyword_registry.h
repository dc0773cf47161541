// The keyword registry: the pass over the stored command file that gives
// every command line its command code and the description of its data lines,
// and hands it to the data-line parser (parser.h), which files the values
// under the code in the keyword store.
//
// The vocabulary is the keyword table (keyword_table.def). A command code
// (1 to 170) is the sub-slot of the keyword store that holds the command's
// values; eleven codes are families whose member word gives a subtype.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "core/input/input_line.h"

// Format lines of a command and their width.
inline constexpr int kFormatLines = 11;
inline constexpr int kFormatLineLength = 30;
// Fields of one record at most (entries of id_kinds).
inline constexpr int kMaxRecordFields = 1000;

// ID offset kinds of a field inside a transformation block.
enum IdKind : std::int32_t {
  ID_NONE = 0,
  ID_NODE = 1,
  ID_ELEMENT = 2,
  ID_PART = 3,
  ID_MATERIAL = 4,
  ID_OTHER = 5,
  ID_BY_ENTITY_TYPE = -1,  // the kind named by the entity type read just before
};

// What the registry hands to the parser for one command line.
struct CommandDescription {
  std::int32_t code = 0;
  std::int32_t subtype = 0;
  // Format line n occupies characters 30 (n - 1) .. 30 n - 1, blank-padded.
  std::array<char, kFormatLines * kFormatLineLength> formats{};
  std::int32_t name_width = 0;  // 0, 1 (80 characters) or 2 (160)
  std::int32_t leading_id = 0;
  std::int32_t keeps_function_refs = 0;
  std::int32_t repeat_line = 0;
  std::int32_t subtype_field = 0;
  std::int32_t transform_field = 0;
  // Entry f (1-based) is the kind of field f; with leading_id entry 1 is the
  // leading ID's and field f's is entry f + 1.
  std::array<std::int32_t, kMaxRecordFields + 1> id_kinds{};
  std::int32_t allowed_on_restart = 0;

  CommandDescription() { formats.fill(' '); }
  std::string_view format_line(int n) const {
    return {formats.data() + (n - 1) * kFormatLineLength, kFormatLineLength};
  }
};

// Codes of the commands the registry and the parser treat specially.
inline constexpr int kCodeNode = 1;
inline constexpr int kCodeSolidHex = 3;  // ELEMENT_SOLID / ELEMENT_LHEX
inline constexpr int kCodeMaterial = 9;
inline constexpr int kCodeCurveCommand = 23;
inline constexpr int kCodeTransform = 74;
inline constexpr int kCodeActivateElement = 46;
inline constexpr int kCodeFunction = 76;
inline constexpr int kCodeUnitSystem = 82;
inline constexpr int kCodeContact = 110;
inline constexpr int kCodeOskeVarin = 140;
inline constexpr int kCodeTransformEnd = 142;
inline constexpr int kCodeOutputSection = 157;

// Message command id of a command: the code, or for the nine families with
// member names of their own a base plus the subtype (materials 1000, COMPONENT
// 2000, GEOMETRY 3000, COORDINATE_SYSTEM 4001, INITIAL_MATERIAL_DIRECTION
// 5000, PROP_DAMAGE 6000, PARTICLE 7000, MERGE_FAILURE 8000, EOS 9000).
std::int32_t message_command_id(std::int32_t code, std::int32_t subtype);

// Outcome of looking a command line up in the keyword table.
enum class LookupResult { found, obsolete, not_found };

// Looks the command line (an "*" in column 1) up by the matching rules of the
// table. found: `description` is filled. obsolete: `message` is the number of
// the message the line ends the run with. not_found: no row matches.
LookupResult lookup_command(const InputLine& line, CommandDescription& description, int& message);

// One decoded row of the keyword table, for tests and reports.
struct KeywordTableRow {
  std::int32_t code;
  std::int32_t subtype;
  std::string_view family;  // empty for a plain word
  std::string_view word;    // the member word of a family row
  std::int32_t match;       // 0: prefix; N: blank up to column N
  std::int32_t obsolete_message;
};
// Number of rows and row k (0-based) in search order.
int keyword_table_size();
KeywordTableRow keyword_table_row(int k);
// The description of row k (as lookup_command gives it).
CommandDescription keyword_table_description(int k);

// Set by the main program: 1 when the run starts from a restart dump; the
// registry then accepts only the commands allowed on a restart.
extern std::int32_t restart_run;

// The keyword pass: walks the line list of the keyword store from its first
// line to the stored "*END" line and files every command. Input errors end
// the run; a restart command file with a command a restart may not change
// ends it with " Error: command not allowed during restart" and status 1.
void parse_keywords();
