// The result database writer: frames records as chunks of the database
// files, compresses their payload with raw LZMA1 when compression is on, and
// collects the per-state variable ranges (range_table.h).
//
// Files: one main file (20-byte header, model records, then per output state
// a state marker and the range table) and one state file per output state
// (chunks only). Every record starts with an int32 tag and, in state
// records, the state number; its first 12 bytes are never compressed.
//
// Chunk layout (all little-endian):
//   plain       int32 L = 4 + record length, then the record
//   compressed  int32 L = 16 + block length, the record's first 12 bytes,
//               then the block: uint64 payload length, properties byte,
//               uint32 dictionary size, raw LZMA1 stream without end marker
// Benchmark databases write every L as 1.
//
// Every write is checked: a file that cannot be opened or written ends the
// run with a message naming the file (exit status 1). A record whose payload
// cannot be compressed is reported on standard output and written plain.
//
// Writing behind (write_behind): the writes and closes of the files go, in
// order, to one background thread, and the caller goes on with the time
// loop while the bytes are copied to the files (a state of a large model is
// hundreds of megabytes, a serial copy of a few tenths of a second). Files
// are still opened on the caller's thread, and only once the files of the
// state before the last are written and closed (the disk lags the run by a
// state at most); a failure of a background write ends the run when the
// writer opens its next file, at
// wait_for_result_writes (result_database.h) or at the end of the process,
// with the same message.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/persist/range_table.h"
#include "core/persist/result_variables.h"

inline constexpr int kResultDbVersion = 4;
inline constexpr int kResultDbHeaderBytes = 20;
inline constexpr int kRecordHeadBytes = 12;
inline constexpr int kCompressionBlockHead = 13;
inline constexpr int kFlagCompressed = 1;
inline constexpr int kFlagReducedPoints = 2;
inline constexpr int kNameFieldBytes = 40;

// Record tags.
namespace record_tag {
inline constexpr int state_marker = 1000;
inline constexpr int node_ids = 1004;
inline constexpr int element_ids = 1005;
inline constexpr int element_parts = 1006;
inline constexpr int node_vector = 1007;
inline constexpr int element_scalar = 1008;
inline constexpr int connectivity = 1009;
inline constexpr int element_tensor = 1010;
inline constexpr int sph_numbers = 1011;
inline constexpr int sph_parts = 1012;
inline constexpr int sph_vector = 1013;
inline constexpr int sph_scalar = 1014;
inline constexpr int failed_elements = 1016;
inline constexpr int failed_sph = 1018;
inline constexpr int node_scalar = 1020;
inline constexpr int ranges = 1021;
inline constexpr int run_info = 1022;
inline constexpr int failed_tied_nodes = 1023;
inline constexpr int failed_tied_values = 1024;
inline constexpr int springs = 1026;
inline constexpr int failed_springs = 1027;
inline constexpr int rebar_bars = 1029;
inline constexpr int inactive_nodes = 1032;
inline constexpr int spr_ids = 1033;
inline constexpr int spr_state = 1034;
inline constexpr int spr_damage = 1035;
inline constexpr int particle_flags = 1050;
inline constexpr int particle_scalar = 1051;
inline constexpr int particle_vector = 1052;
inline constexpr int rebar_active = 1030;
inline constexpr int rebar_field = 1031;
inline constexpr int fragment = 1053;
inline constexpr int glue_line = 1054;
inline constexpr int spot_weld = 1055;
inline constexpr int group_list = 1056;
inline constexpr int group_vectors = 1057;
}  // namespace record_tag

// Field codes of records and range entries.
namespace field_code {
inline constexpr int coordinates = 2000;
inline constexpr int velocity = 2001;
inline constexpr int acceleration = 2002;
inline constexpr int displacement = 2003;
inline constexpr int sph_free_surface = 3046;
inline constexpr int sph_mass = 3047;
inline constexpr int particle_scalar = 3996;
inline constexpr int sph_scalar = 3997;
inline constexpr int node_scalar = 3998;
inline constexpr int element_scalar = 3999;
inline constexpr int strain = 4000;
inline constexpr int stress = 4001;
inline constexpr int strain_rate = 4002;
inline constexpr int back_stress = 4003;
}  // namespace field_code

// One record under construction: little-endian appends. The bytes live in
// a buffer sized up front from the record's known length (the constructor's
// `reserve`), so an append is one bounds check and a memcpy; a record that
// outgrows it doubles the buffer.
class RecordBuffer {
 public:
  RecordBuffer() = default;
  explicit RecordBuffer(std::size_t reserve) { grow(reserve); }
  RecordBuffer(RecordBuffer&&) = default;
  RecordBuffer& operator=(RecordBuffer&&) = default;
  void put_int(std::int32_t v) { put_raw(&v, 4); }
  void put_float(float v) { put_raw(&v, 4); }
  void put_double(double v) { put_raw(&v, 8); }
  void put_byte(std::uint8_t v) { put_raw(&v, 1); }
  // n values in a row.
  void put_floats(const float* v, std::size_t n) { put_raw(v, 4 * n); }
  // n bytes appended for the caller to fill, every one of them (threads may
  // fill separate parts).
  std::uint8_t* extend(std::size_t n) {
    if (n > capacity_ - size_) grow(n);
    std::uint8_t* at = bytes_.get() + size_;
    size_ += n;
    return at;
  }
  void put_raw(const void* data, std::size_t n) {
    if (n > capacity_ - size_) grow(n);
    if (n > 0) std::memcpy(bytes_.get() + size_, data, n);
    size_ += n;
  }
  // Exactly 40 bytes: the name's characters (at most 40) and NUL padding.
  void put_name(std::string_view name);
  const std::uint8_t* data() const { return bytes_.get(); }
  std::size_t size() const { return size_; }
  // Hands the bytes over (size() of them); the buffer is empty afterwards.
  std::unique_ptr<std::uint8_t[]> release() {
    size_ = 0;
    capacity_ = 0;
    return std::move(bytes_);
  }

 private:
  // Room for at least `more` bytes beyond the current size.
  void grow(std::size_t more);

  std::unique_ptr<std::uint8_t[]> bytes_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// Compresses `n` payload bytes into a block (13-byte head and the raw LZMA1
// stream) in `block`, which gets at most `capacity` bytes. Returns false
// (after printing the three failure lines, when `report`) when the encoder
// cannot be set up or the stream does not fit.
bool lzma_compress_block(const std::uint8_t* payload, std::size_t n, std::size_t capacity,
                         std::vector<std::uint8_t>& block, bool report = true);

// Capacity the writer reserves for the block of an n-byte payload.
std::size_t compression_capacity(std::size_t n);

class ResultDatabaseWriter {
 public:
  ResultDatabaseWriter(int version, int flags, int benchmark, const ResultVariableNames* names);
  ~ResultDatabaseWriter();
  ResultDatabaseWriter(const ResultDatabaseWriter&) = delete;
  ResultDatabaseWriter& operator=(const ResultDatabaseWriter&) = delete;

  // Opens the path (truncating it, or appending when `append`); a file that
  // cannot be opened ends the run.
  void open(const std::string& path, bool append);
  // Flushes and closes the open file; a failed close ends the run.
  void close();
  void write_header();
  void write_state_marker(int state, float time);
  // With compression on, records are compressed in batches on all threads
  // (each record is one independent stream) and written in the order they
  // came: a batch is written when it grows large, and before any other write
  // or the close of the file.
  void write_record(const RecordBuffer& record);
  // The same; when writing behind, the record's bytes are handed to the
  // background thread instead of copied.
  void write_record(RecordBuffer&& record);
  // Writes and closes from now on run on the background thread (see above).
  void write_behind(bool on) { behind_ = on; }

  int version() const { return version_; }
  int flags() const { return flags_; }
  bool reduced_points() const { return (flags_ & kFlagReducedPoints) != 0; }
  const ResultVariableNames& names() const { return *names_; }

  // Range table of the state being written (range_table.h).
  RangeTable& ranges() { return ranges_; }
  // Adds one group's entry under the writer's lock (version above 2 only).
  void add_range(int group, const RangeEntry& entry);

  // Records written plain because their payload did not compress.
  std::int64_t plain_fallbacks() const { return plain_fallbacks_; }

 private:
  void put(const void* data, std::size_t n);
  // Frames one record (compressed block or plain chunk) into the file. When
  // writing behind, the block, or else the owned bytes of the record when
  // given, move to the background thread (other bytes are copied).
  void put_record(const std::uint8_t* bytes, std::size_t length, std::vector<std::uint8_t>* block,
                  std::unique_ptr<std::uint8_t[]>* owned = nullptr);
  // Compresses the waiting records and writes them in order.
  void flush_pending();

  // Records waiting for compression: bytes in a row, with each record's end.
  // A batch is compressed on a team from kParallelCompressionBytes, and
  // written when it reaches kPendingCompressionBytes.
  static constexpr std::size_t kParallelCompressionBytes = std::size_t{1} << 18;
  static constexpr std::size_t kPendingCompressionBytes = std::size_t{1} << 26;
  std::mutex pending_mutex_;
  std::vector<std::uint8_t> pending_;
  std::vector<std::size_t> pending_ends_;

  std::FILE* file_ = nullptr;
  std::string path_;
  bool behind_ = false;
  int version_;
  int flags_;
  int benchmark_;
  const ResultVariableNames* names_;
  std::mutex mutex_;
  RangeTable ranges_;
  std::int64_t plain_fallbacks_ = 0;
};

