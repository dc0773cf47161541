#include "core/persist/result_db_writer.h"

#include <lzma.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <thread>

#include "core/database/exit.h"
#include "core/threads/team_threads.h"
#include "core/persist/result_database.h"

namespace {

// Encoder settings of every compressed block.
constexpr std::uint32_t kPreset = 5;
constexpr std::uint32_t kDictionary = 16u << 20;
constexpr std::uint32_t kLc = 3;
constexpr std::uint32_t kLp = 0;
constexpr std::uint32_t kPb = 2;
constexpr std::uint32_t kNiceLength = 32;

// The dictionary size a decoder is told: the smallest 2 * 2^i or 3 * 2^i
// (i from 11 to 30) not below the encoder's.
std::uint32_t stored_dictionary_size(std::uint32_t size) {
  for (int i = 11; i <= 30; ++i) {
    if ((2u << i) >= size) return 2u << i;
    if ((3u << i) >= size) return 3u << i;
  }
  return 0xFFFFFFFFu;
}

void put_le(std::uint8_t* at, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The encoder's allocator: blocks freed by one encoder are kept for the
// next, so the per-record encoders do not map, fault in and unmap fresh pages
// for their match-finder tables every time.
struct EncoderBlockCache {
  struct Entry {
    void* ptr = nullptr;
    std::size_t bytes = 0;
    bool in_use = false;
  };
  std::mutex mutex;
  Entry entries[16];

  static void* alloc(void* self, size_t count, size_t size) {
    auto* c = static_cast<EncoderBlockCache*>(self);
    const std::size_t bytes = count * size;
    std::lock_guard<std::mutex> lock(c->mutex);
    for (Entry& e : c->entries) {
      if (e.ptr != nullptr && !e.in_use && e.bytes == bytes) {
        e.in_use = true;
        return e.ptr;
      }
    }
    void* p = std::malloc(bytes);
    if (p == nullptr) return nullptr;
    // Track it in an empty entry, else in place of an idle one.
    Entry* slot = nullptr;
    for (Entry& e : c->entries)
      if (e.ptr == nullptr) {
        slot = &e;
        break;
      }
    if (slot == nullptr)
      for (Entry& e : c->entries)
        if (!e.in_use) {
          std::free(e.ptr);
          slot = &e;
          break;
        }
    if (slot != nullptr) *slot = {p, bytes, true};
    return p;
  }
  static void release(void* self, void* ptr) {
    if (ptr == nullptr) return;
    auto* c = static_cast<EncoderBlockCache*>(self);
    std::lock_guard<std::mutex> lock(c->mutex);
    for (Entry& e : c->entries) {
      if (e.ptr == ptr) {
        e.in_use = false;
        return;
      }
    }
    std::free(ptr);
  }
};

EncoderBlockCache encoder_cache;
const lzma_allocator kEncoderAllocator = {EncoderBlockCache::alloc, EncoderBlockCache::release, &encoder_cache};

void compression_failed(std::size_t out_size, std::size_t n) {
  std::printf("Error in compressing output file!\ncompressed size: %zu\nuncompressed size: %zu\n", out_size, n);
  std::fflush(stdout);
}

void print_file_failure(const char* what, const std::string& path, int err) {
  std::printf(" Error: cannot %s the result database file %s%s%s\n", what, path.c_str(), err != 0 ? ": " : "",
              err != 0 ? std::strerror(err) : "");
  std::fflush(stdout);
}

[[noreturn]] void file_failure(const char* what, const std::string& path) {
  print_file_failure(what, path, errno);
  exit_program(1);
}

// The thread that writes behind the writers: jobs (bytes for a file, or the
// close of a file) run in the order they came. At most kQueuedBytes wait at
// a time (besides one job): a caller that would exceed it waits, so states
// written faster than the disk takes them do not pile up in memory. After a
// failure the jobs' bytes are dropped (the files are still closed); the
// first failure is kept for the caller to report.
class BackgroundWriter {
 public:
  struct Job {
    std::FILE* file = nullptr;
    std::string path;
    bool close = false;
    std::uint8_t prefix[4 + kRecordHeadBytes];  // chunk length and record head
    std::size_t prefix_size = 0;
    std::unique_ptr<std::uint8_t[]> owned;
    std::size_t owned_size = 0;
    std::vector<std::uint8_t> block;
    std::size_t bytes() const { return prefix_size + owned_size + block.size(); }
  };
  struct Failure {
    bool set = false;
    std::string path;
    int error = 0;
  };

  void push(Job job) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!started_) {
      thread_ = std::thread([this] { run(); });
      started_ = true;
      std::atexit(finish_at_exit);
    }
    space_.wait(lock, [this] { return queued_ <= kQueuedBytes || (jobs_.empty() && !busy_); });
    queued_ += job.bytes();
    if (job.close) ++closes_;
    jobs_.push_back(std::move(job));
    work_.notify_one();
  }
  // Waits until every job given so far is done; the first failure, if any.
  Failure wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    space_.wait(lock, [this] { return jobs_.empty() && !busy_; });
    return failure_;
  }
  // Waits until at most `files` closes are still to come; the first
  // failure, if any. Bounds how far the files on disk may lag behind the
  // run, so a failed write ends it within a state or so, not after every
  // state that fitted into the queue.
  Failure settle(int files) {
    std::unique_lock<std::mutex> lock(mutex_);
    space_.wait(lock, [this, files] { return closes_ <= files || failure_.set; });
    return failure_;
  }

 private:
  static constexpr std::size_t kQueuedBytes = std::size_t{512} << 20;

  void run() {
    // Not named as a worker: it copies for a few steps at each state, and
    // the team, which takes the chunks of a thread held up, is better off
    // keeping its size than shrinking and growing again around it.
    for (;;) {
      Job job;
      bool dropped = false;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        work_.wait(lock, [this] { return !jobs_.empty(); });
        job = std::move(jobs_.front());
        jobs_.pop_front();
        busy_ = true;
        dropped = failure_.set;
      }
      const std::size_t bytes = job.bytes();
      int error = 0;
      bool failed = false;
      errno = 0;
      if (job.close) {
        const bool bad = std::ferror(job.file) != 0 || std::fflush(job.file) != 0;
        failed = std::fclose(job.file) != 0 || bad;
      } else if (!dropped) {
        failed = (job.prefix_size > 0 && std::fwrite(job.prefix, 1, job.prefix_size, job.file) != job.prefix_size) ||
                 (job.owned_size > 0 && std::fwrite(job.owned.get(), 1, job.owned_size, job.file) != job.owned_size) ||
                 (!job.block.empty() && std::fwrite(job.block.data(), 1, job.block.size(), job.file) != job.block.size());
      }
      if (failed) error = errno;
      // The bytes are freed before the next job is taken, outside the lock.
      job.owned.reset();
      std::vector<std::uint8_t>().swap(job.block);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        queued_ -= bytes;
        if (job.close) --closes_;
        busy_ = false;
        if (failed && !failure_.set) failure_ = Failure{true, job.path, error};
      }
      space_.notify_all();
    }
  }

  // The process ends with every file written: a failure found only now
  // makes the end a failure.
  static void finish_at_exit();

  std::mutex mutex_;
  std::condition_variable work_, space_;
  std::deque<Job> jobs_;
  std::size_t queued_ = 0;
  int closes_ = 0;  // close jobs queued or running
  bool busy_ = false;
  bool started_ = false;
  std::thread thread_;
  Failure failure_;
};

// Never destroyed: its thread waits on it while the process ends.
BackgroundWriter& background_writer() {
  static BackgroundWriter* const writer = new BackgroundWriter;
  return *writer;
}

void BackgroundWriter::finish_at_exit() {
  const Failure f = background_writer().wait();
  if (!f.set) return;
  static bool reported = false;
  if (reported) return;
  reported = true;
  print_file_failure("write", f.path, f.error);
  std::fflush(nullptr);
  std::_Exit(1);
}

// The file is closed on the background thread after the bytes given before.
void close_behind(std::FILE* file, const std::string& path) {
  BackgroundWriter::Job job;
  job.file = file;
  job.path = path;
  job.close = true;
  background_writer().push(std::move(job));
}

// Ends the run when a background write has failed.
void end_on_failure(const BackgroundWriter::Failure& f) {
  if (!f.set) return;
  print_file_failure("write", f.path, f.error);
  exit_program(1);
}

}  // namespace

void RecordBuffer::grow(std::size_t more) {
  const std::size_t needed = size_ + more;
  if (needed <= capacity_) return;
  const std::size_t capacity = std::max(needed, 2 * capacity_);
  std::unique_ptr<std::uint8_t[]> bytes = std::make_unique_for_overwrite<std::uint8_t[]>(capacity);
  if (size_ > 0) std::memcpy(bytes.get(), bytes_.get(), size_);
  bytes_ = std::move(bytes);
  capacity_ = capacity;
}

void RecordBuffer::put_name(std::string_view name) {
  const std::size_t n = std::min<std::size_t>(name.size(), kNameFieldBytes);
  const std::size_t field = kNameFieldBytes;
  if (field > capacity_ - size_) grow(field);
  std::uint8_t* at = bytes_.get() + size_;
  if (n > 0) std::memcpy(at, name.data(), n);
  std::memset(at + n, 0, field - n);
  size_ += field;
}

std::size_t compression_capacity(std::size_t n) {
  const std::size_t bound = n < 1024 ? 2 * n : static_cast<std::size_t>(1.1 * n);
  // The stream of a few bytes is longer than twice the bytes (the range
  // coder alone flushes five), and incompressible data grows a little: the
  // room never falls below the payload plus that overhead.
  return kCompressionBlockHead + std::max(bound, n + n / 16 + 64);
}

bool lzma_compress_block(const std::uint8_t* payload, std::size_t n, std::size_t capacity,
                         std::vector<std::uint8_t>& block, bool report) {
  block.assign(capacity, 0);
  if (capacity < kCompressionBlockHead) {
    if (report) compression_failed(0, n);
    return false;
  }
  put_le(block.data(), n, 8);
  lzma_options_lzma options;
  if (lzma_lzma_preset(&options, kPreset)) {
    if (report) compression_failed(0, n);
    return false;
  }
  // The block declares the 16 MiB dictionary; a payload shorter than that
  // never reaches back further than its own length, so the encoder works
  // with the smallest power of two covering the payload (at least 4 KiB).
  // The stream decodes the same with the declared dictionary, and the
  // encoder does not build the match-finder tables of 16 MiB for every record.
  options.dict_size = kDictionary;
  std::uint32_t working = 4096;
  while (working < n && working < kDictionary) working <<= 1;
  options.lc = kLc;
  options.lp = kLp;
  options.pb = kPb;
  options.nice_len = kNiceLength;
  options.ext_flags = 0;  // no end marker: the block head carries the length
  const lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  block[8] = static_cast<std::uint8_t>(options.lc + 9 * options.lp + 45 * options.pb);
  put_le(block.data() + 9, stored_dictionary_size(options.dict_size), 4);
  options.dict_size = working;

  lzma_stream strm = LZMA_STREAM_INIT;
  strm.allocator = &kEncoderAllocator;
  if (lzma_raw_encoder(&strm, filters) != LZMA_OK) {
    if (report) compression_failed(0, n);
    return false;
  }
  strm.next_in = payload;
  strm.avail_in = n;
  strm.next_out = block.data() + kCompressionBlockHead;
  strm.avail_out = capacity - kCompressionBlockHead;
  lzma_ret ret = LZMA_OK;
  // LZMA_FINISH runs until the stream ends or the output is full; the loop
  // is bounded by the output room, which shrinks on every LZMA_OK.
  do {
    ret = lzma_code(&strm, LZMA_FINISH);
  } while (ret == LZMA_OK && strm.avail_out > 0);
  const std::size_t written = strm.total_out;
  lzma_end(&strm);
  if (ret != LZMA_STREAM_END) {
    if (report) compression_failed(written, n);
    return false;
  }
  block.resize(kCompressionBlockHead + written);
  return true;
}

ResultDatabaseWriter::ResultDatabaseWriter(int version, int flags, int benchmark, const ResultVariableNames* names)
    : version_(version), flags_(flags), benchmark_(benchmark), names_(names) {}

ResultDatabaseWriter::~ResultDatabaseWriter() {
  if (file_ == nullptr) return;
  flush_pending();
  if (behind_) {
    close_behind(file_, path_);
    return;
  }
  std::fclose(file_);
}

void ResultDatabaseWriter::open(const std::string& path, bool append) {
  if (file_ != nullptr) close();
  // A state writes its state file and then appends to the main file: the
  // files of the state before may still be on their way, no older ones.
  if (behind_) end_on_failure(background_writer().settle(2));
  path_ = path;
  errno = 0;
  file_ = std::fopen(path.c_str(), append ? "ab" : "wb");
  if (file_ == nullptr) file_failure("open", path);
}

void ResultDatabaseWriter::close() {
  if (file_ == nullptr) return;
  {
    std::lock_guard<std::mutex> lock(pending_mutex_);
    flush_pending();
  }
  std::FILE* f = file_;
  file_ = nullptr;
  if (behind_) {
    close_behind(f, path_);
    return;
  }
  errno = 0;
  const bool failed = std::ferror(f) != 0 || std::fflush(f) != 0;
  if (std::fclose(f) != 0 || failed) file_failure("write", path_);
}

void ResultDatabaseWriter::put(const void* data, std::size_t n) {
  if (n == 0) return;
  if (file_ == nullptr) return;  // no file open: nothing to write to
  if (behind_) {
    // Only the file header comes this way: a copy.
    BackgroundWriter::Job job;
    job.file = file_;
    job.path = path_;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    job.block.assign(bytes, bytes + n);
    background_writer().push(std::move(job));
    return;
  }
  errno = 0;
  if (std::fwrite(data, 1, n, file_) != n) file_failure("write", path_);
}

void ResultDatabaseWriter::write_header() {
  {
    std::lock_guard<std::mutex> lock(pending_mutex_);
    flush_pending();
  }
  std::uint8_t head[kResultDbHeaderBytes];
  std::memcpy(head, benchmark_ != 0 ? "QNBM" : "QNDB", 4);
  put_le(head + 4, static_cast<std::uint32_t>(version_), 4);
  put_le(head + 8, kResultDbHeaderBytes, 4);
  put_le(head + 12, static_cast<std::uint32_t>(flags_), 4);
  put_le(head + 16, static_cast<std::uint32_t>(static_cast<std::uint64_t>(std::time(nullptr)) & 0xFFFFFFFFu), 4);
  std::lock_guard<std::mutex> lock(mutex_);
  put(head, sizeof head);
}

void ResultDatabaseWriter::write_state_marker(int state, float time) {
  RecordBuffer r(kRecordHeadBytes);
  r.put_int(record_tag::state_marker);
  r.put_int(state);
  r.put_float(time);
  write_record(std::move(r));
}

void ResultDatabaseWriter::put_record(const std::uint8_t* bytes, std::size_t length, std::vector<std::uint8_t>* block,
                                      std::unique_ptr<std::uint8_t[]>* owned) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (behind_ && file_ != nullptr) {
    // One job per record: the chunk length (and the record head of a
    // block) in the job's prefix, the body handed over or copied.
    BackgroundWriter::Job job;
    job.file = file_;
    job.path = path_;
    const std::int32_t chunk = benchmark_ != 0 ? 1
                               : block != nullptr ? static_cast<std::int32_t>(block->size() + 16)
                                                  : static_cast<std::int32_t>(length + 4);
    std::memcpy(job.prefix, &chunk, 4);
    job.prefix_size = 4;
    if (block != nullptr) {
      std::memcpy(job.prefix + 4, bytes, kRecordHeadBytes);
      job.prefix_size += kRecordHeadBytes;
      job.block = std::move(*block);
    } else if (owned != nullptr) {
      job.owned = std::move(*owned);
      job.owned_size = length;
    } else {
      job.block.assign(bytes, bytes + length);
    }
    background_writer().push(std::move(job));
    return;
  }
  if (block != nullptr) {
    const std::int32_t chunk = benchmark_ != 0 ? 1 : static_cast<std::int32_t>(block->size() + 16);
    put(&chunk, 4);
    put(bytes, kRecordHeadBytes);
    put(block->data(), block->size());
    return;
  }
  const std::int32_t chunk = benchmark_ != 0 ? 1 : static_cast<std::int32_t>(length + 4);
  put(&chunk, 4);
  put(bytes, length);
}

void ResultDatabaseWriter::flush_pending() {
  const std::size_t count = pending_ends_.size();
  if (count == 0) return;
  std::vector<std::vector<std::uint8_t>> blocks(count);
  std::vector<std::uint8_t> done(count, 0);
  auto begin_of = [this](std::size_t k) { return k == 0 ? std::size_t{0} : pending_ends_[k - 1]; };
  // Every record is its own stream: the blocks are the same whichever
  // thread makes them. Large records first, so no thread is left with the
  // biggest one at the end.
  std::vector<std::size_t> order(count);
  for (std::size_t k = 0; k < count; ++k) order[k] = k;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return pending_ends_[a] - begin_of(a) > pending_ends_[b] - begin_of(b);
  });
  const bool team = count > 1 && pending_.size() >= kParallelCompressionBytes;
  const std::int64_t jobs = static_cast<std::int64_t>(count);
#pragma omp parallel for schedule(dynamic, 1) if (team) num_threads(team_threads())
  for (std::int64_t j = 0; j < jobs; ++j) {
    const std::size_t k = order[static_cast<std::size_t>(j)];
    const std::size_t n = pending_ends_[k] - begin_of(k) - kRecordHeadBytes;
    done[k] = lzma_compress_block(pending_.data() + begin_of(k) + kRecordHeadBytes, n, compression_capacity(n),
                                  blocks[k], false)
                  ? 1
                  : 0;
  }
  for (std::size_t k = 0; k < count; ++k) {
    const std::uint8_t* bytes = pending_.data() + begin_of(k);
    const std::size_t length = pending_ends_[k] - begin_of(k);
    if (done[k] == 0) {
      // Compressed again on this thread for the failure lines, in the
      // order of the records; the payload is then kept as a plain chunk.
      const std::size_t n = length - kRecordHeadBytes;
      if (lzma_compress_block(bytes + kRecordHeadBytes, n, compression_capacity(n), blocks[k])) {
        put_record(bytes, length, &blocks[k]);
        continue;
      }
      ++plain_fallbacks_;
      put_record(bytes, length, nullptr);
      continue;
    }
    put_record(bytes, length, &blocks[k]);
  }
  pending_.clear();
  pending_ends_.clear();
}

void ResultDatabaseWriter::write_record(const RecordBuffer& record) {
  const std::uint8_t* bytes = record.data();
  const std::size_t length = record.size();
  if (file_ == nullptr) return;  // no file open: nothing to write to
  if ((flags_ & kFlagCompressed) != 0 && length > static_cast<std::size_t>(kRecordHeadBytes)) {
    std::lock_guard<std::mutex> lock(pending_mutex_);
    pending_.insert(pending_.end(), bytes, bytes + length);
    pending_ends_.push_back(pending_.size());
    if (pending_.size() >= kPendingCompressionBytes) flush_pending();
    return;
  }
  {
    std::lock_guard<std::mutex> lock(pending_mutex_);
    flush_pending();
  }
  put_record(bytes, length, nullptr);
}

void ResultDatabaseWriter::write_record(RecordBuffer&& record) {
  const bool plain = (flags_ & kFlagCompressed) == 0 || record.size() <= static_cast<std::size_t>(kRecordHeadBytes);
  if (!behind_ || !plain || file_ == nullptr) {
    write_record(static_cast<const RecordBuffer&>(record));
    return;
  }
  {
    std::lock_guard<std::mutex> lock(pending_mutex_);
    flush_pending();
  }
  const std::size_t length = record.size();
  std::unique_ptr<std::uint8_t[]> bytes = record.release();
  put_record(bytes.get(), length, nullptr, &bytes);
}

void wait_for_result_writes() { end_on_failure(background_writer().wait()); }

void ResultDatabaseWriter::add_range(int group, const RangeEntry& entry) {
  if (version_ <= 2) return;
  std::lock_guard<std::mutex> lock(mutex_);
  if (group < 0 || group >= ranges_.group_count) return;
  merge_range_entry(ranges_.groups[static_cast<std::size_t>(group)], entry);
}
