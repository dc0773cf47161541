// The data-line parser: reads the data lines that follow one command line,
// cuts each into fields as the command's formats say, turns every field into
// an integer, a real, a text or a list of integers (plain numbers, %name
// parameters, inline expressions in square brackets, "fcn"/"fld" function
// references, quoted names), applies the active transformation block and
// unit-conversion block, and appends the values to the command's slot of the
// keyword store:
//   ip_ikey(c)  leading record ID, integer fields (a list: count, values)
//   ip_rkey(c)  real fields ("*FUNCTION": then 100 captured parameter values)
//   ip_ckey(c)  record name (80 or 160 characters), text fields at their width
//   ip_ifcn(c), ip_rfcn(c)  function references parallel to the integer and
//               real fields (commands that keep them)
//   ip_ipos(c)  file and line number of the first line of every record
// Variable-length records end with -14378 / -1.0e20 / "*" (and -14378 /
// -1.0e20 in ip_ifcn / ip_rfcn). keyword_record_counts[c] counts the records.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/database/allocation.h"
#include "core/input/input_line.h"
#include "core/input/keyword_registry.h"
#include "core/input/keyword_store.h"

// Separator values of variable-length records.
inline constexpr std::int32_t kRecordSeparatorInt = -14378;
inline constexpr double kRecordSeparatorReal = -1.0e20;
inline constexpr char kRecordSeparatorChar = '*';
// Message number (without a text) of a command with no data line.
inline constexpr int kMissingDataMessage = -14378;

// Record shape of each command code, written every time the command is
// parsed: integers, reals and characters of one record. Integers count the
// integer fields, the leading ID and the separator; reals the real fields and
// the separator; characters the widths of the text items and the separator.
// Record names, list fields and the reals captured by "*FUNCTION" are not
// counted.
extern std::int64_t keyword_record_ints[kKeywordSubSlots + 1];
extern std::int64_t keyword_record_reals[kKeywordSubSlots + 1];
extern std::int64_t keyword_record_chars[kKeywordSubSlots + 1];

// One field of a record: kind 'i', 'e', 'a' or 'L', its format line (1 to 11)
// and its width.
struct RecordField {
  char kind;
  std::int32_t line;
  std::int32_t width;
};

// The fields of one record in order, at most 1000, decoded from the format
// block: each item is an optional repeat count, a kind letter and a width
// (both 1 when absent); what follows the width (".3") is ignored.
std::vector<RecordField> decode_formats(const CommandDescription& description);

// What the registry hands in and gets back with every command.
struct ParseState {
  InputLine line{};                  // the command line; on return the next command or directive line
  StoredLinePosition position{};     // file and line number of the line in `line`
  std::int32_t unit_system = 0;      // system of the innermost open conversion block, 0 for none
  std::int32_t transform_block = 0;  // transformation-block number of the current position
  std::int32_t progress = 2;         // percentage shown by the progress line of the pass
};

// Parses the data lines of one command (the command line is in state.line).
// Input errors end the run.
void parse_data_lines(const CommandDescription& description, ParseState& state);

// The number of lines (a name line, an ID line) before the first data line
// of record k of command code `code`, as the reader read them: 0 for a
// record that starts with its data. Kept from the keyword pass until the
// next one; -1 when the record was not read with name or ID lines in view
// (commands without them, records of other passes).
int lines_before_data(int code, int k);
// Forgets them (start of the keyword pass).
void forget_lines_before_data();

// Whether a line is a lone record ID: the ID, or 0 when the line is not an ID
// line. An ID written as "[...]" or "%name" is evaluated as an inline
// expression with the transformation-block number.
std::int32_t read_leading_id(const InputLine& line, std::int32_t transform_block);

// Exchanges integers 1-4 with integers 5-8 (the node halves of a hexahedron).
void swap_node_halves(std::int32_t* nodes);
// The same when count is 8; other counts leave the values unchanged.
void swap_node_halves(std::int32_t* nodes, int count);

// 1-based position of the word of `text` in a list of item_count items of
// item_length characters each (compared blank-padded); 0 when it is absent.
// The word is at most 10 characters of the text (its trimmed length, or
// max_length when that is 10 or more), cut before its first blank, ",", "(".
int find_word_in_list(std::string_view text, int max_length, std::string_view list, int item_length,
                      int item_count);

// The integer between the first "(" and the first ")" of the text; 0 when a
// parenthesis is missing, ")" comes first or the text there is no integer.
std::int32_t read_parenthesized_integer(std::string_view text);

// Whether a number whose field ends with the character `last` goes on in the
// next field, which begins with `first` (a value of fixed columns that runs
// on into the next field).
bool number_runs_on(char last, char first);
