#include "core/persist/restart_dump.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <vector>

#include "core/database/allocation.h"
#include "core/database/named_arrays.h"
#include "core/database/pool_growth.h"
#include "core/database/pools.h"
#include "core/database/run_state.h"
#include "core/database/timers.h"

namespace {

// Longest payload of one framing unit; longer records are split into
// continued subrecords whose leading length word is negative while another
// subrecord follows and whose trailing word is negative when one preceded.
constexpr std::int64_t kSubrecordLimit = std::numeric_limits<std::int32_t>::max() - 8;

// Largest pool a dump may declare (entries); anything above is a damaged file.
constexpr std::int64_t kPoolLimit = std::int64_t{1} << 40;

constexpr std::size_t kPoolElement[4] = {sizeof(std::int32_t), sizeof(double), sizeof(float), sizeof(char)};

// FNV-1a over every byte of a dump before its last record, which holds the
// sum: a dump damaged after it was written is refused instead of read.
constexpr std::uint64_t kChecksumStart = 14695981039346656037ull;
std::uint64_t checksum(std::uint64_t h, const void* data, std::size_t bytes) {
  const unsigned char* p = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < bytes; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f != nullptr) std::fclose(f);
  }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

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

 private:
  void put(const void* data, std::int64_t bytes) {
    if (!ok_ || bytes == 0) return;
    if (std::fwrite(data, 1, static_cast<std::size_t>(bytes), f_) != static_cast<std::size_t>(bytes)) ok_ = false;
    sum_ = checksum(sum_, data, static_cast<std::size_t>(bytes));
  }

 public:
  std::uint64_t sum() const { return sum_; }

 private:
  std::FILE* f_;
  bool ok_ = true;
  std::uint64_t sum_ = kChecksumStart;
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

void write_records(RecordWriter& w, const RestartDumpContent& c) {
  const std::string version = padded_version(c.version_text);
  w.record(version.data(), kRestartVersionLength);
  w.record(&pool_state, sizeof pool_state);
  for (int k = 1; k <= kSlotTableSize && w.ok(); ++k) {
    for (int pool = 0; pool < 4; ++pool) w.record(&pool_slots[pool][k], sizeof(PoolSlot));
  }
  for (int code = 1; code <= kKeywordSubSlots && w.ok(); ++code) {
    std::int64_t words[3];
    for (int j = 0; j < 3; ++j) words[j] = c.keyword_words[j] != nullptr ? c.keyword_words[j][code] : 0;
    const std::pair<const void*, std::size_t> pieces[] = {{&keyword_record_counts[code], 4}, {words, sizeof words}};
    w.record(pieces);
  }
  const std::vector<char> reals = control_block(c.real_block);
  w.record(reals.data(), static_cast<std::int64_t>(reals.size()));
  const std::vector<char> ints = control_block(c.int_block);
  w.record(ints.data(), static_cast<std::int64_t>(ints.size()));
  for (int k = 1; k <= kTimerSlots; ++k) w.record(&timing_table[k - 1], sizeof(float));
  w.record(c.material_history_layout, static_cast<std::int64_t>(c.material_history_bytes));
  w.record(c.header_keys, kRestartHeaderTableLength);
  w.record(c.header_values, kRestartHeaderTableLength);
  const void* pools[4] = {pool_i, pool_r, pool_s, pool_c};
  for (int pool = 0; pool < 4; ++pool) {
    const std::int64_t used = pool_state.pool_used[pool];
    const char* base = static_cast<const char*>(pools[pool]);
    // Pool position 1 is the first stored entry; position 0 is never used.
    w.record(used > 0 ? base + kPoolElement[pool] : nullptr, used * static_cast<std::int64_t>(kPoolElement[pool]));
  }
  const std::uint64_t sum = w.sum();
  w.record(&sum, sizeof sum);
}

// ---------------------------------------------------------------------------
// Reading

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

  // Reads the next record whatever its length (at most `limit` bytes).
  bool record_any(std::vector<char>& out, std::int64_t limit) {
    std::int32_t lead = 0;
    const long start = std::ftell(f_);
    const std::int64_t at = at_;
    const std::uint64_t sum = sum_;
    if (!get(&lead, 4) || lead < 0 || lead > limit) return false;
    std::fseek(f_, start, SEEK_SET);
    at_ = at;
    sum_ = sum;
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
    } else {
      sum_ = checksum(sum_, out, static_cast<std::size_t>(bytes));
    }
    at_ += bytes;
    return true;
  }

 public:
  std::uint64_t sum() const { return sum_; }

 private:
  std::uint64_t sum_ = kChecksumStart;
  std::FILE* f_;
  std::int64_t size_;
  std::int64_t at_ = 0;
};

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
    std::memcpy(b.data, record.data() + at, b.bytes);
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

}  // namespace

bool write_restart_file(const std::string& path, const RestartDumpContent& content, std::string* error) {
  const std::string temporary = path + ".tmp";
  auto fail = [&](const char* what) {
    if (error != nullptr) *error = std::string(what) + " " + path;
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    return false;
  };
  std::FILE* f = std::fopen(temporary.c_str(), "wb");
  if (f == nullptr) return fail("cannot open the restart dump file");
  RecordWriter w(f);
  write_records(w, content);
  // On disk before the rename, so the name never points at a lost file.
  const bool flushed = w.ok() && std::fflush(f) == 0 && ::fsync(::fileno(f)) == 0;
  const bool closed = std::fclose(f) == 0;
  if (!flushed || !closed) return fail("cannot write the restart dump file");
  std::error_code ec;
  std::filesystem::rename(temporary, path, ec);
  if (ec) return fail("cannot write the restart dump file");
  return true;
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

  auto staged = std::make_unique<Staged>();
  Staged& s = *staged;
  if (!r.record(s.version, kRestartVersionLength) || !r.record(&s.pools, sizeof s.pools) || !pool_sizes_valid(s.pools)) {
    result.error = corrupt;
    return result;
  }
  result.file_version.assign(s.version, kRestartVersionLength);
  result.version_differs = result.file_version != padded_version(content.version_text);

  s.slots.assign(static_cast<std::size_t>(kSlotTableSize + 1) * 4, PoolSlot{1, 0});
  for (int k = 1; k <= kSlotTableSize; ++k) {
    for (int pool = 0; pool < 4; ++pool) {
      if (!r.record(&s.slots[static_cast<std::size_t>(k) * 4 + pool], sizeof(PoolSlot))) {
        result.error = corrupt;
        return result;
      }
    }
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
  // The two control blocks: a dump of another layout is refused here, before
  // any of its values is used.
  const std::int64_t block_limit = 64 * 1024 * 1024;
  for (auto [record, blocks] : {std::pair{&s.reals, content.real_block}, std::pair{&s.ints, content.int_block}}) {
    if (!r.record_any(*record, block_limit)) {
      result.error = corrupt;
      return result;
    }
    std::int64_t layout = 0;
    const BlockCheck check = check_control_block(*record, blocks, &layout);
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
  bool fine = slots_valid(s);
  for (int k = 0; k < kTimerSlots && fine; ++k) fine = r.record(&s.timers[k], sizeof(float));
  s.history.resize(content.material_history_bytes);
  fine = fine && r.record(s.history.data(), static_cast<std::int64_t>(s.history.size()));
  fine = fine && r.record(s.keys, kRestartHeaderTableLength) && r.record(s.values, kRestartHeaderTableLength);
  // The four pool records must all be in the file before a pool is made.
  std::int64_t pool_bytes = 0;
  for (int pool = 0; pool < 4; ++pool) {
    const std::int64_t bytes = s.pools.pool_used[pool] * static_cast<std::int64_t>(kPoolElement[pool]);
    const std::int64_t units = bytes == 0 ? 1 : (bytes + kSubrecordLimit - 1) / kSubrecordLimit;
    pool_bytes += bytes + 8 * units;
  }
  pool_bytes += 8 + sizeof(std::uint64_t);  // the checksum record
  if (!fine || pool_bytes != r.remaining()) {
    result.error = corrupt;
    return result;
  }

  // Every check passed: re-create the pools at their dumped capacity and read
  // them in.
  static constexpr const char* kLetters[4] = {"i", "r", "s", "c"};
  pool_state = s.pools;
  for (int pool = 0; pool < 4; ++pool) {
    const std::int64_t capacity = pool_state.pool_length[pool];
    pool_state.pool_length[pool] = 0;
    db_alloc(capacity, kLetters[pool]);
  }
  char* pools[4] = {reinterpret_cast<char*>(pool_i), reinterpret_cast<char*>(pool_r),
                    reinterpret_cast<char*>(pool_s), pool_c};
  for (int pool = 0; pool < 4; ++pool) {
    const std::int64_t bytes = s.pools.pool_used[pool] * static_cast<std::int64_t>(kPoolElement[pool]);
    if (!r.record(bytes > 0 ? pools[pool] + kPoolElement[pool] : nullptr, bytes)) {
      result.error = corrupt;
      return result;
    }
  }
  for (int pool = 0; pool < 4; ++pool) pool_state.pool_used[pool] = s.pools.pool_used[pool];
  const std::uint64_t expected_sum = r.sum();
  std::uint64_t stored_sum = 0;
  if (!r.record(&stored_sum, sizeof stored_sum) || stored_sum != expected_sum) {
    result.error = corrupt;
    return result;
  }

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
