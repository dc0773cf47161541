/*
 * Writes the sub-blocks of a state file and reads them back, handing typed arrays to write_record
 * as byte spans. A file gets its block type first, then the origin, then data; a reader calls
 * read_state_block_type once and read_state_sub_block until it reports end. Element entries pass
 * through the buffers of ElementStateWriter, while velocities are cut into sub-blocks straight
 * from the caller's vectors. state_entry_reals gives the reader the entry size of an element kind,
 * so a new kind has to be entered there.
 */
#include "core/persist/state_files.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "core/database/file_units.h"

namespace {

template <typename T>
std::span<const std::byte> bytes_of(const T* data, std::int64_t count) {
  return {reinterpret_cast<const std::byte*>(data), static_cast<std::size_t>(count) * sizeof(T)};
}

bool write_header(int unit, std::int32_t kind, std::int32_t count) {
  const std::int32_t header[2] = {kind, count};
  return write_record(unit, bytes_of(header, 2));
}

}  // namespace

// The three kinds share 23 reals (volume 1, F 9, stresses 6, strains 6, energy 1), so 46, 54 and
// 83 leave 23, 31 and 60 history values.
int state_entry_reals(std::int32_t kind) {
  switch (kind) {
    case kStateKindShort: return 46;
    case kStateKindMedium: return 54;
    case kStateKindFull: return kStateFullReals;
    default: return 0;
  }
}

ElementStateWriter::ElementStateWriter(int unit, std::int64_t entries_per_block)
    : unit_(unit), per_block_(entries_per_block > 0 ? entries_per_block : kStateSubBlockEntries) {
  // The reservation stops at 65,536 entries; a larger sub-block grows its buffers as entries
  // arrive.
  ints_.reserve(static_cast<std::size_t>(kStateEntryInts * std::min<std::int64_t>(per_block_, 1 << 16)));
  reals_.reserve(static_cast<std::size_t>(kStateFullReals * std::min<std::int64_t>(per_block_, 1 << 16)));
}

void ElementStateWriter::add(const std::int32_t* ints, const double* reals) {
  ints_.insert(ints_.end(), ints, ints + kStateEntryInts);
  reals_.insert(reals_.end(), reals, reals + kStateFullReals);
  if (static_cast<std::int64_t>(ints_.size()) / kStateEntryInts >= per_block_) flush();
}

// After a failed write ok_ stays false and short-circuits the later ones, but written_ still
// counts their entries, so written() has to be read together with ok().
void ElementStateWriter::flush() {
  const std::int64_t n = static_cast<std::int64_t>(ints_.size()) / kStateEntryInts;
  if (n == 0) return;
  ok_ = ok_ && write_header(unit_, kStateKindFull, static_cast<std::int32_t>(n)) &&
        write_record(unit_, bytes_of(ints_.data(), n * kStateEntryInts)) &&
        write_record(unit_, bytes_of(reals_.data(), n * kStateFullReals));
  written_ += n;
  ints_.clear();
  reals_.clear();
}

// Must be called after the last add: no destructor writes a partly filled buffer. With an empty
// buffer no sub-block is written.
bool ElementStateWriter::finish() {
  flush();
  return ok_;
}

bool write_state_block_type(int unit, std::int32_t type) { return write_record(unit, bytes_of(&type, 1)); }

bool write_state_origin(int unit, const StateOrigin& origin) {
  const std::int32_t ints[kStateOriginInts] = {origin.dump, origin.nodes, origin.points};
  return write_header(unit, kStateKindOrigin, 1) && write_record(unit, bytes_of(ints, kStateOriginInts)) &&
         write_record(unit, bytes_of(&origin.time, 1));
}

// The velocities hold three values per ID, in the order of the IDs. With the default size, 600,000
// IDs give blocks of 250,000, 250,000 and 100,000; an empty list writes nothing and returns true.
bool write_velocity_blocks(int unit, const std::vector<std::int32_t>& ids, const std::vector<double>& velocities,
                           std::int64_t entries_per_block) {
  const std::int64_t n = static_cast<std::int64_t>(ids.size());
  if (entries_per_block <= 0) entries_per_block = kStateSubBlockEntries;
  for (std::int64_t first = 0; first < n; first += entries_per_block) {
    const std::int64_t m = std::min(entries_per_block, n - first);
    if (!write_header(unit, kStateKindVelocity, static_cast<std::int32_t>(m)) ||
        !write_record(unit, bytes_of(ids.data() + first, m)) ||
        !write_record(unit, bytes_of(velocities.data() + 3 * first, 3 * m)))
      return false;
  }
  return true;
}

bool read_state_block_type(int unit, std::int32_t& type) {
  std::vector<std::byte> data;
  if (read_record(unit, data) != RecordStatus::ok || data.size() != sizeof type) return false;
  std::memcpy(&type, data.data(), sizeof type);
  return true;
}

std::int32_t StateSubBlock::int_at(std::int64_t k) const {
  std::int32_t v;
  std::memcpy(&v, int_bytes.data() + 4 * k, 4);
  return v;
}

double StateSubBlock::real_at(std::int64_t k) const {
  double v;
  std::memcpy(&v, real_bytes.data() + 8 * k, 8);
  return v;
}

void StateSubBlock::reals(std::int64_t k, int n, double* out) const {
  std::memcpy(out, real_bytes.data() + 8 * k, 8 * static_cast<std::size_t>(n));
}

StateReadStatus read_state_sub_block(int unit, StateSubBlock& block, std::string& error, std::int64_t file_bytes) {
  // The header is read into int_bytes to reuse its storage, so it has to be copied out before the
  // vectors are cleared.
  std::vector<std::byte>& data = block.int_bytes;
  const RecordStatus head = read_record(unit, data);
  if (head == RecordStatus::end_of_file) return StateReadStatus::end;
  if (head != RecordStatus::ok || data.size() != 2 * sizeof(std::int32_t)) {
    error = "a sub-block header is damaged or the file is truncated";
    return StateReadStatus::damaged;
  }
  std::int32_t header[2];
  std::memcpy(header, data.data(), sizeof header);
  block.kind = header[0];
  block.count = header[1];
  block.int_bytes.clear();
  block.real_bytes.clear();
  if (block.count < 0) {
    error = "a sub-block has a negative entry count";
    return StateReadStatus::damaged;
  }
  std::int64_t int_count = 0, real_count = 0;
  if (block.kind == kStateKindVelocity) {
    int_count = block.count;
    real_count = 3 * std::int64_t{block.count};
  } else if (block.kind == kStateKindOrigin) {
    int_count = kStateOriginInts * std::int64_t{block.count};
    real_count = block.count;
  } else if (const int m = state_entry_reals(block.kind); m > 0) {
    int_count = kStateEntryInts * std::int64_t{block.count};
    real_count = m * std::int64_t{block.count};
  } else {
    return StateReadStatus::ok;  // a kind without data records
  }
  // The 64-bit products cannot overflow for a 32-bit count. 1000 entries of kind 1003 need 4 *
  // 4000 + 8 * 83000 = 680,000 bytes; with a smaller file_bytes the header is refused before its
  // data records are read.
  if (4 * int_count + 8 * real_count > file_bytes) {
    error = "a sub-block announces more entries than the file holds";
    return StateReadStatus::damaged;
  }
  if (read_record(unit, block.int_bytes) != RecordStatus::ok ||
      static_cast<std::int64_t>(block.int_bytes.size()) != 4 * int_count ||
      read_record(unit, block.real_bytes) != RecordStatus::ok ||
      static_cast<std::int64_t>(block.real_bytes.size()) != 8 * real_count) {
    error = "a record of kind " + std::to_string(block.kind) + " is shorter than its count or the file is truncated";
    return StateReadStatus::damaged;
  }
  return StateReadStatus::ok;
}
