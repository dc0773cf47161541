// The keyword store: every stored line of the command files in reading order
// (the line list), the lines of open repeat blocks (the repeat list), the
// input-file names, the scope table, and the cursor through which the keyword
// registry walks the line list.
//
// The lines live in the keyword blocks of the pools: their text in ip_ckey,
// five integers per line in ip_ikey (file number, line number, extra records,
// text offset, scope number), under sub-slot 999 (line list) or 997 (repeat
// list). Parsed values of each command lie in the same blocks under the
// sub-slot of the command code; their record counts are keyword_record_counts
// (core/database/allocation.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/input/input_line.h"

inline constexpr int kRepeatListSlot = 997;
inline constexpr int kBinaryIncludeSlot = 998;
inline constexpr int kLineListSlot = 999;

// Characters of one stored-line record and of one input-file name.
inline constexpr int kRecordLength = 80;
inline constexpr int kFileNameLength = 100;
inline constexpr int kScopeTableSize = 1000;

struct KeywordStore {
  std::int32_t line_count = 0;         // lines in the line list
  std::int64_t char_count = 0;         // characters in the line list
  std::int32_t repeat_line_count = 0;  // lines in the repeat list
  std::int64_t repeat_char_count = 0;  // characters in the repeat list
  std::int32_t cursor = 0;             // lines of the line list handed out
  std::int32_t scope_counter = 1;      // scopes opened so far (1: outermost)
  std::int32_t current_scope = 1;
  std::int32_t enclosing_scope = 0;    // enclosing scope of the latest opened scope
  std::int32_t scope_parent[kScopeTableSize + 1] = {};  // scope -> enclosing scope
};

extern KeywordStore keyword_store;

// Start state: counters and cursor 0, scopes 1/1/0, parent table cleared.
void keyword_store_reset();

// Gives up the line list once every command is parsed: its text and line
// records (the parsed values, record positions and scopes stay), and the
// character pool's pages above what it still holds go back to the system.
// Set-up reads only the parsed values, and on a model of millions of
// elements the lines are hundreds of megabytes. Afterwards the list is empty.
void release_line_list();

// Appends one line: its first 80 characters (extra_records 0) or all 160
// (extra_records 1) to ip_ckey, then file number, line number, extra records,
// the list's character count before this line and the current scope to
// ip_ikey. Goes to the line list when repeat_depth is 0, otherwise to the
// repeat list; only that list's counters change.
void store_input_line(const InputLine& text, std::int32_t file_number, std::int32_t line_number,
                      std::int32_t extra_records, std::int32_t repeat_depth);

struct StoredLinePosition {
  std::int32_t file_number;
  std::int32_t line_number;
  std::int32_t extra_records;
};

// Lines of the line list after the cursor up to the next command line,
// without comment lines: the data lines the current command has left.
std::int64_t data_lines_ahead();

// Hands out the next line of the line list into `buffer` (columns 81-160
// blank for an 80-character line), makes the line's scope current and turns
// every TAB of the stored text into a blank, in the store too. Callers stop
// at the stored "*END" line; past the last stored line the buffer receives
// "*END" and the position is 0, 0, 0.
StoredLinePosition next_stored_line(InputLine& buffer);

// The five integers of stored line n (from 1) of a list (997 or 999); all 0
// for a line that does not exist.
struct StoredLineInfo {
  std::int32_t file_number;
  std::int32_t line_number;
  std::int32_t extra_records;
  std::int32_t text_offset;
  std::int32_t scope;
};
StoredLineInfo stored_line_info(int list_slot, std::int32_t n);

// Text of stored line n of a list, blank-padded to 160 columns (blank for a
// line that does not exist).
InputLine stored_line_text(int list_slot, std::int32_t n);

// Appends an input-file name (100 characters, blank-padded) to ip_file_list
// and returns its file number.
std::int32_t register_input_file(std::string_view name);

// Number of names in ip_file_list.
std::int32_t input_file_count();

// The 100-character name of file number f; blanks when there is no such file.
std::string input_file_name(std::int32_t f);

// Extent of one slot of a named array: its first position, the number of
// entries appended (fill mark - first + 1) and its length.
struct SlotExtent {
  std::int64_t first;
  std::int64_t filled;
  std::int64_t length;
};
SlotExtent named_slot_extent(std::string_view name, std::string_view letter, int sub_slot);
// The slot of a named array found once (pool -1: no such slot), for a caller
// that reads its extent once per record: the slot's place in the slot table
// stays while the arrays grow.
struct SlotHandle {
  int pool = -1;
  std::int64_t k = 0;
};
SlotHandle named_slot_handle(std::string_view name, std::string_view letter, int sub_slot);
SlotExtent slot_extent(const SlotHandle& slot);
// Moves the fill mark of the slot back to `filled` entries (no further than
// it is): the values appended after that are dropped.
void truncate_named_slot(std::string_view name, std::string_view letter, int sub_slot, std::int64_t filled);
