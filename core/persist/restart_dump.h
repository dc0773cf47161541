// Restart dumps: a binary snapshot of the whole run state from which a later
// run continues ("d=").
//
// A dump is a sequence of records, each framed by its payload length (int32,
// little-endian) before and after it, in this order:
//   1  the 25-character version text of the solver that wrote it;
//   2  the pool descriptor (PoolState, 16 int64);
//   3  the real control block: the dump layout number (int64), the byte count
//      of every state block of the real part (int64 each), then the blocks;
//   4  the integer control block, framed the same way;
//   5  the slot tables, one record per pool (i, r, s, c): slots 1 .. n with
//      their first and last position (2 int64 each), where n is the highest
//      slot other than the empty (1, 0) that every slot above it holds;
//   6  the keyword code table: for code k = 1 .. kKeywordSubSlots one record of
//      the record count (int32) and the record-layout words of the code;
//   7  the accumulated seconds of timer slots 1 .. 50, one float32 each;
//   8  the material history layout (one record);
//   9  the header name table: 300 key characters, then 300 value characters;
//   10 the stored extents of each pool's used part (i, r, s, c): a record of
//      their count (int64), then a record of (byte offset from position 1,
//      byte count) pairs (int64), in rising order without overlap. The used
//      part is cut into blocks of kRestartPoolBlock bytes; a block that holds
//      nothing but the pool's empty value (zero bytes, blanks in the character
//      pool) is left out: fixed-size tables of a small model are mostly empty;
//   11 one record per extent, pool by pool, with the extent's bytes;
//   12 the sum (uint64, restart_checksum) of every byte of the file before it.
//
// (Dumps of layout 1 held the slot tables as one record per slot and pool and
// the keyword code table before the control blocks; the reader finds their
// layout number there to refuse them.)
//
// The writer writes to "<name>.tmp", syncs it and renames it over the dump
// only when every record was written, so a run that dies while dumping
// leaves the last good dump in place. While it writes it hands every 64 MB
// written to the disk, so that the disk writes while the writer copies.
// The reader checks the layout number, then the sum of the whole file, then every length word against what the
// layout expects and the extents against the pool sizes and the file size
// before anything is allocated or copied; nothing of the run state changes before the whole
// file has been read and checked, except the pools, which are re-created
// (left-out blocks holding the empty value again) only after the checks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// Changes whenever the order or the size of anything in a dump changes; a
// dump of another layout is refused.
inline constexpr std::int64_t kRestartDumpLayout = 10;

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

// Granularity (bytes) at which the used part of a pool is searched for empty
// blocks.
inline constexpr std::int64_t kRestartPoolBlock = 256;

// The sum a dump keeps of its bytes: 64-bit words in four independent lanes
// (each word multiplied, rotated and multiplied again), the lanes, the length
// and the tail bytes folded together at the end and mixed so that every input
// bit reaches every output bit. Summing a text in pieces gives the sum of the
// whole text.
class RestartChecksum {
 public:
  RestartChecksum();
  void add(const void* data, std::size_t bytes);
  std::uint64_t value() const;

 private:
  void stripe(const unsigned char* p);
  std::uint64_t lane_[4];
  unsigned char pending_[32] = {};
  std::size_t pending_bytes_ = 0;
  std::uint64_t total_ = 0;
};

// The sum of `bytes` bytes at `data` in one piece.
std::uint64_t restart_checksum(const void* data, std::size_t bytes);

// Writes the dump file `path` (through "<path>.tmp"). Returns false with the
// reason in `error` when a write, the close or the rename failed; the
// temporary file is then removed and an older dump under `path` stays.
bool write_restart_file(const std::string& path, const RestartDumpContent& content, std::string* error);

// The same file, written partly behind the caller: the records up to the
// pools are written (copied from the run state) before it returns, the pools
// and everything after them by a background thread, which reads the pools
// where they are: nothing may change, move or free them until
// finish_restart_file has returned. False with the reason when the file
// cannot even be opened. A dump still pending from an earlier call is
// finished first (its failure is this call's). A process that ends with a
// dump pending waits for it and ends with status 1 when it failed.
bool start_restart_file(const std::string& path, const RestartDumpContent& content, std::string* error);

// True from start_restart_file until finish_restart_file.
bool restart_file_pending();

struct RestartFileResult {
  bool ok = false;
  std::string error;        // the reason when !ok
  std::uint64_t bytes = 0;  // the size of the complete file
};

// Waits for the dump of start_restart_file: its size once it is complete
// under its name, or the reason it failed (the temporary file removed).
// Without a pending dump: ok, 0 bytes.
RestartFileResult finish_restart_file();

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
