// Restart dumps: a binary snapshot of the whole run state from which a later
// run continues ("d=").
//
// A dump is a sequence of records, each framed by its payload length (int32,
// little-endian) before and after it, in this order:
//   1  the 25-character version text of the solver that wrote it;
//   2  the pool descriptor (PoolState, 16 int64);
//   3  the slot tables: for slot k = 1 .. kSlotTableSize, one record per pool
//      (i, r, s, c) with the slot's first and last position (2 int64);
//   4  the keyword code table: for code k = 1 .. kKeywordSubSlots one record of
//      the record count (int32) and the record-layout words of the code;
//   5  the real control block: the dump layout number (int64), the byte count
//      of every state block of the real part (int64 each), then the blocks;
//   6  the integer control block, framed the same way;
//   7  the accumulated seconds of timer slots 1 .. 50, one float32 each;
//   8  the material history layout (one record);
//   9  the header name table: 300 key characters, then 300 value characters;
//   10-13 the used part of the integer, double, single and character pools;
//   14 the FNV-1a sum (uint64) of every byte of the file before it.
//
// The writer writes to "<name>.tmp", syncs it and renames it over the dump
// only when every record was written, so a run that dies while dumping
// leaves the last good dump in place. The reader checks every length word
// against what the layout expects and the pool sizes against the file size
// before anything is allocated or copied, and the sum of the whole file;
// nothing of the run state changes before the whole file has been read and
// checked, except the pools, which are re-created only after the checks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// Changes whenever the order or the size of anything in a dump changes; a
// dump of another layout is refused.
inline constexpr std::int64_t kRestartDumpLayout = 2;

// One block of run state kept in a control block: plain data of a fixed
// size, copied byte for byte.
struct RestartBlock {
  const char* name;
  void* data;
  std::size_t bytes;
};

// What the caller keeps beyond the pools and the tables of the model database.
struct RestartDumpContent {
  std::string_view version_text;            // the solver's own, 25 characters at most
  std::span<const RestartBlock> real_block;  // record 5
  std::span<const RestartBlock> int_block;   // record 6
  void* material_history_layout = nullptr;   // record 8
  std::size_t material_history_bytes = 0;
  char* header_keys = nullptr;               // record 9: 300 characters each
  char* header_values = nullptr;
  // Record-layout words of the keyword codes 0 .. kKeywordSubSlots (ints,
  // reals and characters of one stored record), beside their record counts.
  std::int64_t* keyword_words[3] = {nullptr, nullptr, nullptr};
};

inline constexpr std::size_t kRestartVersionLength = 25;
inline constexpr std::size_t kRestartHeaderTableLength = 300;

// Writes the dump file `path` (through "<path>.tmp"). Returns false with the
// reason in `error` when a write, the close or the rename failed; the
// temporary file is then removed and an older dump under `path` stays.
bool write_restart_file(const std::string& path, const RestartDumpContent& content, std::string* error);

struct RestartReadResult {
  bool ok = false;
  std::string error;                 // the console line when !ok
  bool version_differs = false;      // written by another solver version
  std::string file_version;          // the version text of the dump
};

// Reads the dump `path` into the pools, the slot tables, the keyword code
// table, the timer totals and the content's blocks. On failure nothing of
// the run state has been changed and `error` names the file and the fault.
RestartReadResult read_restart_file(const std::string& path, const RestartDumpContent& content);
