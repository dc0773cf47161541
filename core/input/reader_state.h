// State of the command-file reader shared by its parts (the line loop, the
// include reader and the solid element conversion). Lives only while
// read_input_deck runs.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/input/conditionals.h"
#include "core/input/input_line.h"
#include "core/input/repeats.h"

// One open command file: the main file at level 0, each include one level
// further.
struct InputChannel {
  std::FILE* file = nullptr;
  std::string path;       // as opened
  std::string directory;  // where names written in this file start from ("" or ending in "/")
  dev_t device = 0;       // identity of the file, for the recursion test
  ino_t inode = 0;
  std::int32_t file_number = 0;
  bool at_start = true;   // nothing read yet (a byte-order mark may follow)
  bool at_end = false;
  // A file in binary form: its 80-character records in the binary include
  // buffer, from character binary_first of that slot.
  bool binary = false;
  std::int64_t binary_first = 0;
  std::int32_t record_number = 0;
  std::int32_t record_count = 0;
  // Text read from the file and not yet taken as lines, from buffer_start on;
  // file_done once the file gave its last characters.
  std::string buffer;
  std::size_t buffer_start = 0;
  bool file_done = false;
  // The last physical line, and one line given back to be read again.
  std::string last_raw;
  bool has_pushback = false;
  std::string pushback;
};

// What reading one physical line found.
struct ReadResult {
  bool end_of_file = false;
  bool overlong = false;         // text beyond column 160
  std::int32_t extra_records = 0;  // 1 when columns 81-160 hold text
};

inline constexpr int kTableModeOff = 0;
inline constexpr int kTableModeFirstLine = 1;
inline constexpr int kTableModeRows = 2;
inline constexpr int kPythonModeOff = 0;
inline constexpr int kPythonMaterial = 1;
inline constexpr int kPythonScript = 2;

struct ReaderState {
  std::vector<InputChannel> channels;
  std::vector<std::int32_t> line_counters;  // per file number (entry 0 unused)

  // Modes set by command lines; command lines clear them all, other "~"
  // lines all but the Python mode.
  int table_mode = kTableModeOff;
  bool element_mode = false;
  int element_shape = 0;  // shape of the last generated element block
  bool shell_thickness_mode = false;
  bool parameter_mode = false;
  int parameter_kind = 0;
  int python_mode = kPythonModeOff;
  int data_line_counter = 0;  // lines of a "*FUNCTION" block

  int brace_depth = 0;
  std::int32_t brace_file = 0;  // the outermost open "{" line
  std::int32_t brace_line = 0;
  bool section = false;  // an "@" or "!" section up to the next command line

  ConditionalStack conditions;

  // "~begin_scope" lines not closed yet, innermost last, with the channel
  // level of the file that holds them.
  struct OpenScope {
    std::int32_t file_number = 0;
    std::int32_t line_number = 0;
    int owner = 0;
  };
  std::vector<OpenScope> open_scopes;

  int repeat_depth = 0;
  int repeat_entry_count = 0;
  RepeatEntry repeat_entries[kMaxRepeatEntries];

  std::int32_t library_id_base = 0;
  std::int32_t current_table = 0;  // number of the table whose rows are read
};

extern ReaderState reader_state;

// The channel being read.
InputChannel& current_channel();
int current_level();

// Reads the next physical line of the current file into a 160-column line:
// counted, a "#" note outside double quotes cut, a line whose first non-blank
// character is "#", "$", "*" or "~" moved to column 1. Records of a binary
// file are taken as they are.
ReadResult read_input_line(InputLine& line);

// The next physical line of the current file as it stands (counted, nothing
// cut or moved); false at the end of the file.
bool read_raw_line(std::string& raw);

// Gives the line read last back to the current file: it is read again next
// and its count is taken back.
void unread_last_line();

// Stores a line under the current file and line number (in the repeat list
// while a repeat block is open).
void reader_store(const InputLine& line, std::int32_t extra_records);

// The current file number and its line count.
std::int32_t current_file_number();
std::int32_t current_line_number();

// Opens a command file as the next channel (the directory of names written in
// it is the directory part of its path) and registers it; the caller has
// checked that it exists.
void push_channel(InputChannel channel);
