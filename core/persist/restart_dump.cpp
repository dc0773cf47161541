#include "core/persist/restart_dump.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "core/database/allocation.h"
#include "core/database/named_arrays.h"
#include "core/database/pool_growth.h"
#include "core/database/pools.h"
#include "core/database/run_state.h"
#include "core/database/sparse_memory.h"
#include "core/database/timers.h"

namespace {

// Longest payload of one framing unit; longer records are split into
// continued subrecords whose leading length word is negative while another
// subrecord follows and whose trailing word is negative when one preceded.
constexpr std::int64_t kSubrecordLimit = std::numeric_limits<std::int32_t>::max() - 8;

// Largest pool a dump may declare (entries); anything above is a damaged file.
constexpr std::int64_t kPoolLimit = std::int64_t{1} << 40;

constexpr std::size_t kPoolElement[4] = {sizeof(std::int32_t), sizeof(double), sizeof(float), sizeof(char)};

// The value a pool position holds when nothing was stored there, as a byte:
// zero in the numeric pools, a blank in the character pool.
constexpr unsigned char kPoolEmptyByte[4] = {0, 0, 0, ' '};

// ---------------------------------------------------------------------------
// The sum of the dump's bytes

constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87ull;
constexpr std::uint64_t kPrime2 = 0xC2B2AE3D27D4EB4Full;
constexpr std::uint64_t kPrime3 = 0x165667B19E3779F9ull;
constexpr std::uint64_t kPrime4 = 0x85EBCA77C2B2AE63ull;
constexpr std::uint64_t kPrime5 = 0x27D4EB2F165667C5ull;

constexpr std::uint64_t rotl(std::uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }

std::uint64_t word_at(const unsigned char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

std::uint64_t lane_step(std::uint64_t lane, std::uint64_t word) { return rotl(lane + word * kPrime2, 31) * kPrime1; }

std::uint64_t fold_lane(std::uint64_t h, std::uint64_t lane) { return (h ^ lane_step(0, lane)) * kPrime1 + kPrime4; }

// One framing record holds the sum: length word 8, the sum, length word 8.
constexpr std::int64_t kChecksumRecordBytes = 4 + 8 + 4;

}  // namespace

RestartChecksum::RestartChecksum() : lane_{kPrime1 + kPrime2, kPrime2, 0, 0 - kPrime1} {}

void RestartChecksum::stripe(const unsigned char* p) {
  for (int k = 0; k < 4; ++k) lane_[k] = lane_step(lane_[k], word_at(p + 8 * k));
}

void RestartChecksum::add(const void* data, std::size_t bytes) {
  const unsigned char* p = static_cast<const unsigned char*>(data);
  total_ += bytes;
  if (pending_bytes_ > 0) {
    const std::size_t n = std::min(bytes, sizeof pending_ - pending_bytes_);
    std::memcpy(pending_ + pending_bytes_, p, n);
    pending_bytes_ += n;
    p += n;
    bytes -= n;
    if (pending_bytes_ < sizeof pending_) return;
    stripe(pending_);
    pending_bytes_ = 0;
  }
  for (; bytes >= 32; bytes -= 32, p += 32) stripe(p);
  if (bytes > 0) std::memcpy(pending_, p, bytes);
  pending_bytes_ = bytes;
}

std::uint64_t RestartChecksum::value() const {
  std::uint64_t h = kPrime5;
  if (total_ >= 32) {
    h = rotl(lane_[0], 1) + rotl(lane_[1], 7) + rotl(lane_[2], 12) + rotl(lane_[3], 18);
    for (const std::uint64_t lane : lane_) h = fold_lane(h, lane);
  }
  h += total_;
  // The bytes after the last full stripe: whole words, then one half word,
  // then single bytes.
  const unsigned char* p = pending_;
  std::size_t left = pending_bytes_;
  for (; left >= 8; left -= 8, p += 8) h = rotl(h ^ lane_step(0, word_at(p)), 27) * kPrime1 + kPrime4;
  if (left >= 4) {
    std::uint32_t half;
    std::memcpy(&half, p, 4);
    h = rotl(h ^ (std::uint64_t{half} * kPrime1), 23) * kPrime2 + kPrime3;
    left -= 4;
    p += 4;
  }
  for (; left > 0; --left, ++p) h = rotl(h ^ (*p * kPrime5), 11) * kPrime1;
  h ^= h >> 33;
  h *= kPrime2;
  h ^= h >> 29;
  h *= kPrime3;
  h ^= h >> 32;
  return h;
}

std::uint64_t restart_checksum(const void* data, std::size_t bytes) {
  RestartChecksum sum;
  sum.add(data, bytes);
  return sum.value();
}

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f != nullptr) std::fclose(f);
  }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// ---------------------------------------------------------------------------
// What of a pool is stored

// A stretch of a pool's used part: byte offset from position 1, byte count.
struct PoolExtent {
  std::int64_t at;
  std::int64_t bytes;
};

char* pool_base(int pool) {
  char* pools[4] = {reinterpret_cast<char*>(pool_i), reinterpret_cast<char*>(pool_r), reinterpret_cast<char*>(pool_s),
                    pool_c};
  // Pool position 1 is the first stored entry; position 0 is never used.
  return pools[pool] + kPoolElement[pool];
}

std::int64_t used_bytes(const PoolState& p, int pool) {
  return p.pool_used[pool] * static_cast<std::int64_t>(kPoolElement[pool]);
}

// The used part of a pool as the writer stores it, taken when the dump
// starts: a writer that goes on behind the caller reads the pools through
// this, not through the pool state the caller may go on with.
struct PoolView {
  const char* data;
  std::int64_t bytes;
  unsigned char empty;
  bool mapped;  // the pool's block is a mapping whose untouched pages read zero
};

std::array<PoolView, 4> pool_views() {
  std::array<PoolView, 4> out{};
  for (int pool = 0; pool < 4; ++pool)
    out[pool] = PoolView{pool_base(pool), used_bytes(pool_state, pool), kPoolEmptyByte[pool], pool_block_is_mapped(pool)};
  return out;
}

// True when the n bytes at p (n <= kRestartPoolBlock) are all `empty`: a
// comparison with a block of that value, which the C library does with wide
// loads and ends at the first difference.
bool holds_only(const char* p, std::int64_t n, unsigned char empty) {
  static const auto blocks = [] {
    std::array<std::array<char, kRestartPoolBlock>, 2> b;
    b[0].fill(0);
    b[1].fill(' ');
    return b;
  }();
  static_assert(kPoolEmptyByte[POOL_C] == ' ');
  const char* same = empty == 0 ? blocks[0].data() : blocks[1].data();
  return std::memcmp(p, same, static_cast<std::size_t>(n)) == 0;
}

// The blocks of the used part of a pool that hold anything but the empty
// value, neighbours joined into one extent. Pages of a numeric pool that were
// never written read zero without being looked at: reading them would give
// each a frame of its own (the tables of a small model are mostly such pages).
std::vector<PoolExtent> stored_extents(const PoolView& pool) {
  const char* data = pool.data;
  const std::int64_t bytes = pool.bytes;
  std::optional<UntouchedPages> untouched;
  if (pool.empty == 0 && bytes > 0 && pool.mapped) untouched.emplace(data, data + bytes);
  std::vector<PoolExtent> out;
  for (std::int64_t at = 0; at < bytes; at += kRestartPoolBlock) {
    const std::int64_t n = std::min(kRestartPoolBlock, bytes - at);
    if ((untouched && untouched->all(data + at, data + at + n)) || holds_only(data + at, n, pool.empty)) continue;
    if (!out.empty() && out.back().at + out.back().bytes == at) {
      out.back().bytes += n;
    } else {
      out.push_back(PoolExtent{at, n});
    }
  }
  return out;
}

// Number of slots of a table up to its highest one other than the empty
// (1, 0) of a table that was never used there.
std::int64_t slots_in_use(const PoolSlot* table) {
  std::int64_t n = kSlotTableSize;
  while (n > 0 && table[n].first == 1 && table[n].last == 0) --n;
  return n;
}

// Bytes a record of `bytes` payload bytes takes in the file with its framing.
std::int64_t framed_bytes(std::int64_t bytes) {
  const std::int64_t units = bytes == 0 ? 1 : (bytes + kSubrecordLimit - 1) / kSubrecordLimit;
  return bytes + 8 * units;
}

// ---------------------------------------------------------------------------
// Writing

class RecordWriter {
 public:
  explicit RecordWriter(std::FILE* f) : f_(f) {}
  bool ok() const { return ok_; }

  void record(const void* data, std::int64_t bytes) {
    const char* p = static_cast<const char*>(data);
    std::int64_t left = bytes;
    bool first = true;
    do {
      const std::int64_t n = std::min(left, kSubrecordLimit);
      const bool more = left > n;
      const std::int32_t lead = static_cast<std::int32_t>(more ? -n : n);
      const std::int32_t tail = static_cast<std::int32_t>(first ? n : -n);
      put(&lead, 4);
      put(p, n);
      put(&tail, 4);
      p += n;
      left -= n;
      first = false;
    } while (left > 0);
  }

  // One record gathered from several pieces.
  void record(std::span<const std::pair<const void*, std::size_t>> pieces) {
    std::vector<char> buffer;
    for (const auto& [data, bytes] : pieces) {
      const char* p = static_cast<const char*>(data);
      buffer.insert(buffer.end(), p, p + bytes);
    }
    record(buffer.data(), static_cast<std::int64_t>(buffer.size()));
  }

  std::uint64_t sum() const { return sum_.value(); }
  std::int64_t written() const { return written_; }

 private:
  // Bytes after which the file's written part is handed to the disk while
  // the writer goes on: the copy into the page cache and the disk's writing
  // overlap, instead of the sync before the rename waiting for all of it.
  static constexpr std::int64_t kWritebackStride = std::int64_t{64} << 20;

  void put(const void* data, std::int64_t bytes) {
    if (!ok_ || bytes == 0) return;
    if (std::fwrite(data, 1, static_cast<std::size_t>(bytes), f_) != static_cast<std::size_t>(bytes)) ok_ = false;
    sum_.add(data, static_cast<std::size_t>(bytes));
    written_ += bytes;
    if (ok_ && written_ - handed_ >= kWritebackStride) {
      if (std::fflush(f_) != 0) {
        ok_ = false;
        return;
      }
      // A hint only: where it is refused, the sync before the rename writes
      // everything (and reports what fails).
      ::sync_file_range(::fileno(f_), handed_, written_ - handed_, SYNC_FILE_RANGE_WRITE);
      handed_ = written_;
    }
  }

  std::FILE* f_;
  bool ok_ = true;
  RestartChecksum sum_;
  std::int64_t written_ = 0;
  std::int64_t handed_ = 0;
};

std::vector<char> control_block(std::span<const RestartBlock> blocks) {
  std::vector<char> out;
  auto put64 = [&out](std::int64_t v) {
    const char* p = reinterpret_cast<const char*>(&v);
    out.insert(out.end(), p, p + 8);
  };
  put64(kRestartDumpLayout);
  put64(static_cast<std::int64_t>(blocks.size()));
  for (const RestartBlock& b : blocks) put64(static_cast<std::int64_t>(b.bytes));
  for (const RestartBlock& b : blocks) {
    const char* p = static_cast<const char*>(b.data);
    out.insert(out.end(), p, p + b.bytes);
  }
  return out;
}

std::string padded_version(std::string_view text) {
  std::string v(text.substr(0, kRestartVersionLength));
  v.resize(kRestartVersionLength, ' ');
  return v;
}

// Records 1 to 9: everything but the pools, copied from the run state now.
void write_head_records(RecordWriter& w, const RestartDumpContent& c) {
  const std::string version = padded_version(c.version_text);
  w.record(version.data(), kRestartVersionLength);
  w.record(&pool_state, sizeof pool_state);
  const std::vector<char> reals = control_block(c.real_block);
  w.record(reals.data(), static_cast<std::int64_t>(reals.size()));
  const std::vector<char> ints = control_block(c.int_block);
  w.record(ints.data(), static_cast<std::int64_t>(ints.size()));
  for (int pool = 0; pool < 4; ++pool) {
    const std::int64_t n = slots_in_use(pool_slots[pool]);
    w.record(&pool_slots[pool][1], n * static_cast<std::int64_t>(sizeof(PoolSlot)));
  }
  for (int code = 1; code <= kKeywordSubSlots && w.ok(); ++code) {
    std::int64_t words[3];
    for (int j = 0; j < 3; ++j) words[j] = c.keyword_words[j] != nullptr ? c.keyword_words[j][code] : 0;
    const std::pair<const void*, std::size_t> pieces[] = {{&keyword_record_counts[code], 4}, {words, sizeof words}};
    w.record(pieces);
  }
  for (int k = 1; k <= kTimerSlots; ++k) w.record(&timing_table[k - 1], sizeof(float));
  w.record(c.material_history_layout, static_cast<std::int64_t>(c.material_history_bytes));
  w.record(c.header_keys, kRestartHeaderTableLength);
  w.record(c.header_values, kRestartHeaderTableLength);
}

// Records 10 to 12: the extents and contents of the pools, then the sum.
void write_pool_records(RecordWriter& w, const std::array<PoolView, 4>& pools) {
  std::vector<PoolExtent> extents[4];
  for (int pool = 0; pool < 4; ++pool) {
    extents[pool] = stored_extents(pools[pool]);
    const std::int64_t count = static_cast<std::int64_t>(extents[pool].size());
    w.record(&count, sizeof count);
    w.record(extents[pool].data(), count * static_cast<std::int64_t>(sizeof(PoolExtent)));
  }
  for (int pool = 0; pool < 4 && w.ok(); ++pool) {
    for (const PoolExtent& e : extents[pool]) w.record(pools[pool].data + e.at, e.bytes);
  }
  const std::uint64_t sum = w.sum();
  w.record(&sum, sizeof sum);
}

// A dump file whose head is written: the rest goes on from here, on the
// caller's thread or behind it.
struct OpenDump {
  std::string path;
  std::string temporary;
  std::FILE* file = nullptr;
  RecordWriter writer{nullptr};
  std::array<PoolView, 4> pools{};
};

RestartFileResult failed_dump(const OpenDump& d, const char* what) {
  RestartFileResult r;
  r.error = std::string(what) + " " + d.path;
  std::error_code ignored;
  std::filesystem::remove(d.temporary, ignored);
  return r;
}

// Opens "<path>.tmp" and writes the head of the dump; false with the reason
// when the file cannot be opened.
bool open_dump(const std::string& path, const RestartDumpContent& content, OpenDump& d, RestartFileResult& failure) {
  d.path = path;
  d.temporary = path + ".tmp";
  d.file = std::fopen(d.temporary.c_str(), "wb");
  if (d.file == nullptr) {
    failure = failed_dump(d, "cannot open the restart dump file");
    return false;
  }
  // The many small records go out in large writes.
  std::setvbuf(d.file, nullptr, _IOFBF, std::size_t{1} << 20);
  d.writer = RecordWriter(d.file);
  d.pools = pool_views();
  write_head_records(d.writer, content);
  return true;
}

// Writes the pools and the sum, syncs, closes and renames the file over the
// dump; its size, or the reason it failed (the temporary file removed).
RestartFileResult complete_dump(OpenDump& d) {
  write_pool_records(d.writer, d.pools);
  // On disk before the rename, so the name never points at a lost file.
  const bool flushed = d.writer.ok() && std::fflush(d.file) == 0 && ::fsync(::fileno(d.file)) == 0;
  const bool closed = std::fclose(d.file) == 0;
  d.file = nullptr;
  if (!flushed || !closed) return failed_dump(d, "cannot write the restart dump file");
  std::error_code ec;
  std::filesystem::rename(d.temporary, d.path, ec);
  if (ec) return failed_dump(d, "cannot write the restart dump file");
  RestartFileResult r;
  r.ok = true;
  r.bytes = d.writer.written();
  return r;
}

// The dump whose pools a background thread writes (start_restart_file).
struct PendingDump {
  std::mutex mutex;
  std::unique_ptr<OpenDump> dump;
  std::thread thread;
  RestartFileResult result;
  bool pending = false;
  bool exit_hook = false;
};

PendingDump& pending_dump() {
  // Never destroyed: the exit hook waits on it while the process ends.
  static PendingDump* const p = new PendingDump;
  return *p;
}

// A process that ends with a dump still being written waits for it; a
// dump that failed makes the end a failure.
void finish_dump_at_exit() {
  PendingDump& p = pending_dump();
  {
    std::lock_guard<std::mutex> lock(p.mutex);
    if (!p.pending) return;
  }
  const RestartFileResult r = finish_restart_file();
  if (r.ok) return;
  std::printf(" Error: %s\n", r.error.c_str());
  std::fflush(nullptr);
  std::_Exit(1);
}

// ---------------------------------------------------------------------------
// Reading

// True when the last record of the file holds the sum of every byte before
// it.
bool sum_matches(std::FILE* f, std::int64_t size) {
  if (size < kChecksumRecordBytes) return false;
  std::vector<unsigned char> buffer(std::size_t{1} << 20);
  RestartChecksum sum;
  for (std::int64_t left = size - kChecksumRecordBytes; left > 0;) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(left, buffer.size()));
    if (std::fread(buffer.data(), 1, n, f) != n) return false;
    sum.add(buffer.data(), n);
    left -= static_cast<std::int64_t>(n);
  }
  unsigned char last[kChecksumRecordBytes];
  if (std::fread(last, 1, sizeof last, f) != sizeof last) return false;
  std::int32_t lead = 0, tail = 0;
  std::uint64_t stored = 0;
  std::memcpy(&lead, last, 4);
  std::memcpy(&stored, last + 4, 8);
  std::memcpy(&tail, last + 12, 4);
  return lead == 8 && tail == 8 && stored == sum.value();
}

// The same, leaving the file at its start.
bool checksum_matches(std::FILE* f, std::int64_t size) {
  const bool matches = sum_matches(f, size);
  return std::fseek(f, 0, SEEK_SET) == 0 && matches;
}

class RecordReader {
 public:
  RecordReader(std::FILE* f, std::int64_t size) : f_(f), size_(size) {}

  std::int64_t remaining() const { return size_ - at_; }

  // Reads one record of exactly `bytes` payload bytes into `out` (may be
  // null to skip). False when the framing or the length differs.
  bool record(void* out, std::int64_t bytes) {
    char* p = static_cast<char*>(out);
    std::int64_t left = bytes;
    bool first = true;
    for (;;) {
      std::int32_t lead = 0;
      if (!get(&lead, 4)) return false;
      const bool more = lead < 0;
      const std::int64_t n = more ? -static_cast<std::int64_t>(lead) : lead;
      if (n > left || (more && n == left) || n > remaining()) return false;
      if (!get(p, n)) return false;
      std::int32_t tail = 0;
      if (!get(&tail, 4)) return false;
      if (tail != (first ? n : -n)) return false;
      if (p != nullptr) p += n;
      left -= n;
      first = false;
      if (!more) return left == 0;
    }
  }

  // Passes over the next record of one framing unit.
  bool skip() {
    std::int32_t lead = 0, tail = 0;
    return get(&lead, 4) && lead >= 0 && get(nullptr, lead) && get(&tail, 4) && tail == lead;
  }

  // Reads the next record whatever its length (at most `limit` bytes, one
  // framing unit).
  bool record_any(std::vector<char>& out, std::int64_t limit) {
    std::int32_t lead = 0;
    const long start = std::ftell(f_);
    const std::int64_t at = at_;
    if (!get(&lead, 4) || lead < 0 || lead > limit) return false;
    std::fseek(f_, start, SEEK_SET);
    at_ = at;
    out.resize(static_cast<std::size_t>(lead));
    return record(out.data(), lead);
  }

 private:
  bool get(void* out, std::int64_t bytes) {
    if (bytes == 0) return true;
    if (bytes > remaining()) return false;
    if (out == nullptr) {
      if (std::fseek(f_, static_cast<long>(bytes), SEEK_CUR) != 0) return false;
    } else if (std::fread(out, 1, static_cast<std::size_t>(bytes), f_) != static_cast<std::size_t>(bytes)) {
      return false;
    }
    at_ += bytes;
    return true;
  }

  std::FILE* f_;
  std::int64_t size_;
  std::int64_t at_ = 0;
};

// Dumps of the first layout held the slot tables as one record per slot and
// pool, then the keyword code table, before their real control block; its
// head (with the layout number) is read only to refuse such a dump by name.
bool read_first_layout_control_block(std::FILE* f, std::int64_t size, std::vector<char>& out) {
  if (std::fseek(f, 0, SEEK_SET) != 0) return false;
  RecordReader r(f, size);
  for (std::int64_t k = 0; k < 2 + 4 * std::int64_t{kSlotTableSize} + kKeywordSubSlots; ++k) {
    if (!r.skip()) return false;
  }
  return r.record_any(out, 64 * 1024 * 1024);
}

struct Staged {
  char version[kRestartVersionLength];
  PoolState pools;
  std::vector<PoolSlot> slots;  // [k * 4 + pool]
  std::vector<std::int32_t> keyword_counts;
  std::vector<std::int64_t> keyword_words;  // [code * 3 + j]
  std::vector<char> reals;
  std::vector<char> ints;
  float timers[kTimerSlots];
  std::vector<char> history;
  char keys[kRestartHeaderTableLength];
  char values[kRestartHeaderTableLength];
  std::vector<PoolExtent> extents[4];
};

enum class BlockCheck { ok, layout, size };

// Checks the head of a control block: the layout number, the block count and
// every block's size must be this build's.
BlockCheck check_control_block(const std::vector<char>& record, std::span<const RestartBlock> blocks,
                               std::int64_t* file_layout) {
  auto word = [&record](std::size_t k) {
    std::int64_t v = 0;
    std::memcpy(&v, record.data() + 8 * k, 8);
    return v;
  };
  if (record.size() < 16) return BlockCheck::size;
  *file_layout = word(0);
  if (word(0) != kRestartDumpLayout) return BlockCheck::layout;
  if (word(1) != static_cast<std::int64_t>(blocks.size()) || record.size() < 8 * (2 + blocks.size()))
    return BlockCheck::layout;
  std::size_t total = 8 * (2 + blocks.size());
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    if (word(2 + b) != static_cast<std::int64_t>(blocks[b].bytes)) return BlockCheck::layout;
    total += blocks[b].bytes;
  }
  return record.size() == total ? BlockCheck::ok : BlockCheck::size;
}

void copy_control_block(const std::vector<char>& record, std::span<const RestartBlock> blocks) {
  std::size_t at = 8 * (2 + blocks.size());
  for (const RestartBlock& b : blocks) {
    if (b.bytes > 0) std::memcpy(b.data, record.data() + at, b.bytes);
    at += b.bytes;
  }
}

bool pool_sizes_valid(const PoolState& p) {
  for (int pool = 0; pool < 4; ++pool) {
    const std::int64_t capacity = p.pool_length[pool];
    const std::int64_t used = p.pool_used[pool];
    if (capacity < 0 || capacity > kPoolLimit || used < 0 || used > capacity) return false;
    if (p.slot_count[pool] < 0 || p.slot_count[pool] > kSlotTableSize) return false;
    if (p.pool_min_growth[pool] < 0 || p.pool_min_growth[pool] > kPoolLimit) return false;
  }
  return true;
}

// Reads the slot table records; the slots above those stored are empty.
bool read_slots(RecordReader& r, Staged& s) {
  s.slots.assign(static_cast<std::size_t>(kSlotTableSize + 1) * 4, PoolSlot{1, 0});
  std::vector<char> record;
  for (int pool = 0; pool < 4; ++pool) {
    if (!r.record_any(record, kSlotTableSize * static_cast<std::int64_t>(sizeof(PoolSlot))) ||
        record.size() % sizeof(PoolSlot) != 0)
      return false;
    const std::size_t n = record.size() / sizeof(PoolSlot);
    for (std::size_t k = 1; k <= n; ++k)
      std::memcpy(&s.slots[k * 4 + pool], record.data() + (k - 1) * sizeof(PoolSlot), sizeof(PoolSlot));
  }
  return true;
}

bool slots_valid(const Staged& s) {
  for (int k = 1; k <= kSlotTableSize; ++k) {
    for (int pool = 0; pool < 4; ++pool) {
      const PoolSlot& slot = s.slots[static_cast<std::size_t>(k) * 4 + pool];
      // An empty slot reads (first, first - 1); every slot lies inside the pool.
      const std::int64_t limit = s.pools.pool_length[pool] + 1;
      if (slot.first < 1 || slot.first > limit || slot.last < slot.first - 1 || slot.last > limit) return false;
    }
  }
  return true;
}

// Reads the extent tables of the four pools: every extent lies inside the
// pool's used part, after the one before it.
bool read_extents(RecordReader& r, Staged& s) {
  for (int pool = 0; pool < 4; ++pool) {
    const std::int64_t used = used_bytes(s.pools, pool);
    std::int64_t count = 0;
    if (!r.record(&count, sizeof count) || count < 0 || count > used / kRestartPoolBlock + 1 ||
        count > r.remaining() / static_cast<std::int64_t>(sizeof(PoolExtent)))
      return false;
    std::vector<PoolExtent>& extents = s.extents[pool];
    extents.resize(static_cast<std::size_t>(count));
    if (!r.record(extents.data(), count * static_cast<std::int64_t>(sizeof(PoolExtent)))) return false;
    std::int64_t end = 0;
    for (const PoolExtent& e : extents) {
      if (e.at < end || e.bytes <= 0 || e.bytes > used - e.at) return false;
      end = e.at + e.bytes;
    }
  }
  return true;
}

}  // namespace

bool write_restart_file(const std::string& path, const RestartDumpContent& content, std::string* error) {
  RestartFileResult r;
  OpenDump d;
  if (open_dump(path, content, d, r)) r = complete_dump(d);
  if (!r.ok && error != nullptr) *error = r.error;
  return r.ok;
}

bool start_restart_file(const std::string& path, const RestartDumpContent& content, std::string* error) {
  // One dump at a time: an earlier one is complete before this one starts.
  if (restart_file_pending()) {
    const RestartFileResult earlier = finish_restart_file();
    if (!earlier.ok) {
      if (error != nullptr) *error = earlier.error;
      return false;
    }
  }
  RestartFileResult r;
  auto d = std::make_unique<OpenDump>();
  if (!open_dump(path, content, *d, r)) {
    if (error != nullptr) *error = r.error;
    return false;
  }
  PendingDump& p = pending_dump();
  std::lock_guard<std::mutex> lock(p.mutex);
  if (!p.exit_hook) p.exit_hook = std::atexit(finish_dump_at_exit) == 0;
  OpenDump* const dump = d.get();
  p.dump = std::move(d);
  p.result = RestartFileResult{};
  try {
    if (!p.exit_hook) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    p.thread = std::thread([dump] {
      const RestartFileResult done = complete_dump(*dump);
      PendingDump& q = pending_dump();
      std::lock_guard<std::mutex> guard(q.mutex);
      q.result = done;
    });
  } catch (const std::system_error&) {
    // No thread (or no exit hook to wait for one): the dump is completed here.
    r = complete_dump(*dump);
    p.dump.reset();
    if (!r.ok && error != nullptr) *error = r.error;
    return r.ok;
  }
  p.pending = true;
  return true;
}

bool restart_file_pending() {
  PendingDump& p = pending_dump();
  std::lock_guard<std::mutex> lock(p.mutex);
  return p.pending;
}

RestartFileResult finish_restart_file() {
  PendingDump& p = pending_dump();
  std::thread thread;
  {
    std::lock_guard<std::mutex> lock(p.mutex);
    if (!p.pending) return RestartFileResult{true, {}, 0};
    thread = std::move(p.thread);
  }
  if (thread.joinable()) thread.join();
  std::lock_guard<std::mutex> lock(p.mutex);
  p.pending = false;
  p.dump.reset();
  return p.result;
}

RestartReadResult read_restart_file(const std::string& path, const RestartDumpContent& content) {
  RestartReadResult result;
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  File file(ec ? nullptr : std::fopen(path.c_str(), "rb"));
  if (file == nullptr) {
    result.error = " Error: cannot open the restart dump file " + path;
    return result;
  }
  RecordReader r(file.get(), static_cast<std::int64_t>(size));
  const std::string corrupt = " Error: the restart dump file " + path + " is damaged or incomplete";

  // The sum first, so that no size or count of a damaged file is ever used;
  // a dump of another layout is told as such even when its sum is another.
  const bool sum_ok = checksum_matches(file.get(), static_cast<std::int64_t>(size));
  auto staged = std::make_unique<Staged>();
  Staged& s = *staged;
  if (!r.record(s.version, kRestartVersionLength) || !r.record(&s.pools, sizeof s.pools)) {
    result.error = corrupt;
    return result;
  }
  result.file_version.assign(s.version, kRestartVersionLength);
  result.version_differs = result.file_version != padded_version(content.version_text);

  // The two control blocks: a dump of another layout is refused here, before
  // any of its values is used.
  const std::int64_t block_limit = 64 * 1024 * 1024;
  for (auto [record, blocks] : {std::pair{&s.reals, content.real_block}, std::pair{&s.ints, content.int_block}}) {
    std::int64_t layout = 0;
    BlockCheck check = r.record_any(*record, block_limit) ? check_control_block(*record, blocks, &layout)
                                                          : BlockCheck::size;
    if (check != BlockCheck::ok && record == &s.reals) {
      // Dumps of the first layout keep their control blocks further on.
      std::vector<char> first;
      if (read_first_layout_control_block(file.get(), static_cast<std::int64_t>(size), first)) {
        check = check_control_block(first, blocks, &layout);
        if (check != BlockCheck::layout) check = BlockCheck::size;
      }
    }
    if (check == BlockCheck::layout) {
      // Another layout number, or the same number over control blocks of
      // other sizes (a build whose state blocks changed).
      result.error = " Error: the restart dump file " + path + " was written with another dump layout (" +
                     std::to_string(layout) + ") than this solver reads (" + std::to_string(kRestartDumpLayout) +
                     ")";
      if (layout == kRestartDumpLayout) result.error += " and other control blocks";
      return result;
    }
    if (check != BlockCheck::ok) {
      result.error = corrupt;
      return result;
    }
  }
  if (!sum_ok || !pool_sizes_valid(s.pools) || !read_slots(r, s)) {
    result.error = corrupt;
    return result;
  }
  s.keyword_counts.assign(kKeywordSubSlots + 1, 0);
  s.keyword_words.assign(static_cast<std::size_t>(kKeywordSubSlots + 1) * 3, 0);
  for (int code = 1; code <= kKeywordSubSlots; ++code) {
    char buffer[4 + 3 * 8];
    if (!r.record(buffer, sizeof buffer)) {
      result.error = corrupt;
      return result;
    }
    std::memcpy(&s.keyword_counts[code], buffer, 4);
    std::memcpy(&s.keyword_words[static_cast<std::size_t>(code) * 3], buffer + 4, 3 * 8);
    bool negative = s.keyword_counts[code] < 0;
    for (int j = 0; j < 3; ++j) negative = negative || s.keyword_words[static_cast<std::size_t>(code) * 3 + j] < 0;
    if (negative) {
      result.error = corrupt;
      return result;
    }
  }
  bool fine = slots_valid(s);
  for (int k = 0; k < kTimerSlots && fine; ++k) fine = r.record(&s.timers[k], sizeof(float));
  s.history.resize(content.material_history_bytes);
  fine = fine && r.record(s.history.data(), static_cast<std::int64_t>(s.history.size()));
  fine = fine && r.record(s.keys, kRestartHeaderTableLength) && r.record(s.values, kRestartHeaderTableLength);
  fine = fine && read_extents(r, s);
  // Every extent record must be in the file before a pool is made.
  std::int64_t pool_bytes = kChecksumRecordBytes;
  for (int pool = 0; pool < 4 && fine; ++pool) {
    for (const PoolExtent& e : s.extents[pool]) pool_bytes += framed_bytes(e.bytes);
  }
  if (!fine || pool_bytes != r.remaining()) {
    result.error = corrupt;
    return result;
  }

  // Every check passed: re-create the pools at their dumped capacity (the
  // numeric ones hold zeros then) and read the stored extents in.
  static constexpr const char* kLetters[4] = {"i", "r", "s", "c"};
  pool_state = s.pools;
  for (int pool = 0; pool < 4; ++pool) {
    const std::int64_t capacity = pool_state.pool_length[pool];
    pool_state.pool_length[pool] = 0;
    db_alloc(capacity, kLetters[pool]);
  }
  std::fill(pool_c + 1, pool_c + 1 + s.pools.pool_used[POOL_C], static_cast<char>(kPoolEmptyByte[POOL_C]));
  for (int pool = 0; pool < 4; ++pool) {
    char* base = pool_base(pool);
    for (const PoolExtent& e : s.extents[pool]) {
      if (!r.record(base + e.at, e.bytes)) {
        result.error = corrupt;
        return result;
      }
    }
  }
  for (int pool = 0; pool < 4; ++pool) pool_state.pool_used[pool] = s.pools.pool_used[pool];

  for (int k = 1; k <= kSlotTableSize; ++k) {
    for (int pool = 0; pool < 4; ++pool) pool_slots[pool][k] = s.slots[static_cast<std::size_t>(k) * 4 + pool];
  }
  for (int code = 1; code <= kKeywordSubSlots; ++code) {
    keyword_record_counts[code] = s.keyword_counts[code];
    for (int j = 0; j < 3; ++j) {
      if (content.keyword_words[j] != nullptr)
        content.keyword_words[j][code] = s.keyword_words[static_cast<std::size_t>(code) * 3 + j];
    }
  }
  copy_control_block(s.reals, content.real_block);
  copy_control_block(s.ints, content.int_block);
  for (int k = 0; k < kTimerSlots; ++k) timing_table[k] = s.timers[k];
  if (!s.history.empty()) std::memcpy(content.material_history_layout, s.history.data(), s.history.size());
  if (content.header_keys != nullptr) std::memcpy(content.header_keys, s.keys, kRestartHeaderTableLength);
  if (content.header_values != nullptr) std::memcpy(content.header_values, s.values, kRestartHeaderTableLength);
  for (const char* letter : kLetters) db_refresh_pointers(letter);
  result.ok = true;
  return result;
}
