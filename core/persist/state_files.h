// Binary state files of the state-0 export: element states of integration
// points and node velocities, read back at set-up through "*INCLUDE_BINARY".
//
// A file is a sequence of framed records (file_units.h). Record 1 is one
// int32, the block type (1 for a state block). Then sub-blocks follow until
// the end of the file, each a header record (int32 kind, int32 count) and its
// data records:
//   kinds 1000, 1001, 1003 (element states): count x 4 int32 (element user
//     ID, element type 1-9, integration point, material type code), then
//     count x m float64 with m = 46, 54, 83: volume, F by rows, six stresses,
//     six strains, h = m - 23 history values, energy;
//   kind 1002 (node velocities): count int32 node user IDs, then count x 3
//     float64 velocities;
//   kind 1004 (origin, count 1, first sub-block of the files of one export):
//     3 int32 (dump number, exported nodes, exported integration points),
//     then 1 float64, the time of the dump; files without it (written
//     before it existed) are read without the check it allows;
//   any other kind: the header alone.
// A record never exceeds the 32-bit length frame: a long block is written as
// several sub-blocks of the same kind.
#pragma once

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr std::int32_t kStateBlockType = 1;
inline constexpr std::int32_t kBlastParticleBlockType = 10;
inline constexpr std::int32_t kParticleBlockType = 12;

inline constexpr std::int32_t kStateKindShort = 1000;
inline constexpr std::int32_t kStateKindMedium = 1001;
inline constexpr std::int32_t kStateKindVelocity = 1002;
inline constexpr std::int32_t kStateKindFull = 1003;
inline constexpr std::int32_t kStateKindOrigin = 1004;
inline constexpr int kStateOriginInts = 3;

// Where the files of one export come from: the velocity file and the
// element-state file of one dump carry the same origin.
struct StateOrigin {
  std::int32_t dump = 0;
  std::int32_t nodes = 0;
  std::int32_t points = 0;
  double time = 0.0;
  bool operator==(const StateOrigin&) const = default;
};

inline constexpr int kStateEntryInts = 4;
inline constexpr int kStateFullReals = 83;
inline constexpr int kStateFullHistory = 60;

// Reals per entry of an element-state kind (0 for other kinds).
int state_entry_reals(std::int32_t kind);

// Entries per sub-block the writers use: well inside the 32-bit frame (3.2M
// entries of 83 reals would reach it) and small enough that a writer or
// reader holds no more than about 170 MB of one sub-block.
inline constexpr std::int64_t kStateSubBlockEntries = 250'000;

// Collects element-state entries and writes them in sub-blocks of kind 1003 on
// the unit, so that no more than one sub-block is held in memory.
class ElementStateWriter {
 public:
  ElementStateWriter(int unit, std::int64_t entries_per_block = kStateSubBlockEntries);
  // Appends one entry: 4 integers and 83 reals.
  void add(const std::int32_t* ints, const double* reals);
  // Writes what is left; false when a write failed.
  bool finish();
  bool ok() const { return ok_; }
  std::int64_t written() const { return written_; }

 private:
  void flush();
  int unit_;
  std::int64_t per_block_;
  std::vector<std::int32_t> ints_;
  std::vector<double> reals_;
  std::int64_t written_ = 0;
  bool ok_ = true;
};

// Writes record 1 (the block type).
bool write_state_block_type(int unit, std::int32_t type);
// Writes the origin sub-block (kind 1004).
bool write_state_origin(int unit, const StateOrigin& origin);
// Writes node velocities as sub-blocks of kind 1002.
bool write_velocity_blocks(int unit, const std::vector<std::int32_t>& ids, const std::vector<double>& velocities,
                           std::int64_t entries_per_block = kStateSubBlockEntries);

// Reads a state file back sub-block by sub-block.
// The records are kept as read (no second copy of a large sub-block); the
// accessors copy out one value or one entry.
struct StateSubBlock {
  std::int32_t kind = 0;
  std::int32_t count = 0;
  std::vector<std::byte> int_bytes;   // 4 int32 per entry (element states) or 1 (velocities)
  std::vector<std::byte> real_bytes;  // m float64 per entry or 3 per node

  std::int32_t int_at(std::int64_t k) const;
  double real_at(std::int64_t k) const;
  // Copies n reals from position k on.
  void reals(std::int64_t k, int n, double* out) const;
};

enum class StateReadStatus { ok, end, damaged };

// Reads the next sub-block of the unit (after the block type); `end` at the
// end of the file before a header, `damaged` for a header, count or record
// that does not agree with the format (error names what is wrong).
// `file_bytes` bounds the records a header may announce (a damaged count
// never makes the reader allocate more than the file holds).
StateReadStatus read_state_sub_block(int unit, StateSubBlock& block, std::string& error,
                                     std::int64_t file_bytes = INT64_MAX);

// Reads record 1; false when the file does not begin with one int32.
bool read_state_block_type(int unit, std::int32_t& type);
