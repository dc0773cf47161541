/*
 * Reads particle snapshots named by include commands into the shared particle arrays, and writes
 * the current active particles out in the same record order. Both readers go through the includes
 * one at a time, skip those without the marker record, and take the header before the data. The
 * creation of particles runs in two passes: the first only adds up the header counts, the second
 * copies the data in behind the particles already present. The particle count in the settings is
 * the write position, so it moves on after each file. Records carry no names, so the read and
 * write sequences must change together.
 */
#include "core/sph/sph_state_files.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>

#include "core/database/allocation.h"
#include "core/database/file_units.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/run_paths.h"
#include "core/database/sph_settings.h"
#include "core/input/keyword_codes.h"
#include "core/input/parser.h"
#include "core/mesh/id_lookup.h"
#include "core/sph/sph_common.h"

namespace sph {

namespace {

constexpr int kNameLength = 80;
// The header is packed without padding: 4 + 8 + 4 + 4 + 8 = 28 bytes. The fields are therefore
// copied one by one and not as a whole struct.
constexpr std::size_t kHeaderBytes = 28;
constexpr std::int32_t kMaxFileParticles = 200'000'000;

// One "*INCLUDE_BINARY" file opened for reading; errors name the command.
class IncludeReader {
 public:
  explicit IncludeReader(int k) : k_(k), name_(include_binary_name(k)) {
    UnitOptions options;
    options.status = UnitStatus::old_file;
    options.form = UnitForm::unformatted;
    options.action = UnitAction::read;
    if (!open_unit(kSphStateUnit, name_, options)) sph_input_error(kCodeIncludeBinary, k, "Can not find file " + name_);
  }
  ~IncludeReader() { close_unit(kSphStateUnit); }
  IncludeReader(const IncludeReader&) = delete;
  IncludeReader& operator=(const IncludeReader&) = delete;

  // True when the first record is the SPH marker; a file whose first record
  // is something else is not an SPH state file.
  bool sph_file() {
    // This consumes the marker record, so it must be called exactly once, before header().
    if (read_record(kSphStateUnit, data_) != RecordStatus::ok || data_.size() < 4) return false;
    std::int32_t marker = 0;
    std::memcpy(&marker, data_.data(), 4);
    return marker == kStateFileMarker;
  }

  StateFileHeader header() {
    next(kHeaderBytes);
    StateFileHeader h;
    const std::byte* p = data_.data();
    std::memcpy(&h.count, p, 4);
    std::memcpy(&h.critical_time_step, p + 4, 8);
    std::memcpy(&h.dimension, p + 12, 4);
    std::memcpy(&h.history_count, p + 16, 4);
    std::memcpy(&h.smoothing_factor, p + 20, 8);
    // The negated comparisons also reject NaN, which a plain `<= 0.0` would let through. The bound
    // on the count keeps the later record sizes and index sums within range.
    if (h.count < 0 || h.count > kMaxFileParticles || h.dimension < 1 || h.dimension > 3 || h.history_count < 0 ||
        h.history_count > kSphHistoryColumns || !(h.smoothing_factor > 0.0) || !std::isfinite(h.smoothing_factor) ||
        !(h.critical_time_step > 0.0)) {
      damaged();
    }
    return h;
  }

  // The next record, which must hold `count` values of 4 bytes.
  template <typename T>
  const T* values(std::int64_t count) {
    static_assert(sizeof(T) == 4);
    // The returned pointer looks into the buffer that the next read refills, so the values must be
    // used or copied before another record is requested.
    next(static_cast<std::size_t>(4 * count));
    return reinterpret_cast<const T*>(data_.data());
  }

  [[noreturn]] void damaged() const {
    sph_input_error(kCodeIncludeBinary, k_, "The SPH state file " + name_ + " is damaged or incomplete");
  }

 private:
  void next(std::size_t bytes) {
    // The length must match exactly: a shorter or longer record means the sequence no longer fits
    // the header.
    if (read_record(kSphStateUnit, data_) != RecordStatus::ok || data_.size() != bytes) damaged();
  }

  int k_;
  std::string name_;
  std::vector<std::byte> data_;
};

int include_count() { return keyword_record_counts[kCodeIncludeBinary]; }

// Ordinal of the first "*SPH" part line of a part id; 0 for none.
int first_line_of_part(std::int32_t part_id) {
  // Several lines may name the same part; the lowest ordinal wins.
  for (int u = 1; u <= sph_settings.part_count; ++u)
    if (sph_line_part_id(u) == part_id) return u;
  return 0;
}

}  // namespace

std::string include_binary_name(int k) {
  // The whole stored name: records are as wide as the longest path an
  // include line may give.
  const std::int64_t width =
      keyword_record_chars[kCodeIncludeBinary] > 0 ? keyword_record_chars[kCodeIncludeBinary] : kNameLength;
  // Names lie end to end at a fixed width: with width 80, command 2 starts at character 80. Only
  // trailing blanks and NULs are cut, so blanks inside a path survive.
  std::string name(pool_c + ip_ckey[kCodeIncludeBinary] + (k - 1) * width, static_cast<std::size_t>(width));
  while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.pop_back();
  return name;
}

std::vector<std::int32_t> scan_binary_includes() {
  std::vector<std::int32_t> runs;
  for (int k = 1; k <= include_count(); ++k) {
    IncludeReader file(k);
    // Other binary includes (element states, node velocities) are read and
    // checked by model set-up.
    if (!file.sph_file()) continue;
    const StateFileHeader h = file.header();
    // Overwritten per file, so the count of the last state file remains.
    sph_settings.binary_particle_count = h.count;
    const std::int32_t* ids = file.values<std::int32_t>(h.count);
    // Restarting from 0 for each file makes a part that ends one file and begins the next count as
    // two runs. Within a file, ids 5 5 7 5 give the runs 5, 7, 5.
    std::int32_t previous = 0;
    for (std::int32_t i = 0; i < h.count; ++i) {
      if (ids[i] == previous) continue;
      previous = ids[i];
      if (static_cast<int>(runs.size()) == kMaxPartRuns) {
        sph_input_error(kCodeIncludeBinary, k, "more than 100 part runs in the SPH state files");
      }
      runs.push_back(ids[i]);
    }
  }
  return runs;
}

IncludedParticles read_included_particles(int pass, std::int64_t stride) {
  IncludedParticles out;
  for (int k = 1; k <= include_count(); ++k) {
    IncludeReader file(k);
    if (!file.sph_file()) continue;
    const StateFileHeader h = file.header();
    // Every state file of a run holds particles of one dimension.
    if (out.any && h.dimension != out.dimension) {
      sph_input_error(kCodeIncludeBinary, k,
                      "SPH, dimension of " + include_binary_name(k) + " disagrees with the first state file");
    }
    out.any = true;
    out.dimension = h.dimension;
    out.history_count = h.history_count;
    sph_settings.binary_particle_count = h.count;
    // The smallest critical step of all the files is kept, whereas the smoothing factor and the
    // history count are those of the last file read.
    sph_settings.critical_time_step = std::min(sph_settings.critical_time_step, h.critical_time_step);
    sph_settings.smoothing_factor = h.smoothing_factor;
    const std::int64_t n0 = sph_settings.particle_count;
    // The sum is formed in 64 bits, and the limit ensures that it fits the 32-bit particle count
    // stored below.
    if (n0 + h.count > kMaxFileParticles) file.damaged();
    if (pass == 2) {
      // The arrays hold the particles the first pass counted: a file that
      // grew in between must not write beyond them.
      if (n0 + h.count > stride) {
        sph_input_error(kCodeSph, 1, "the two passes of the SPH set-up created different particle counts");
      }
      const std::int64_t c = h.count;
      const std::int32_t* ids = file.values<std::int32_t>(c);
      std::int32_t previous = 0, part = 0, line = 0;
      for (std::int64_t i = 0; i < c; ++i) {
        // The lookups run only where the id changes. The test for the first particle is needed
        // because an id of 0 would equal the starting value and skip them.
        if (ids[i] != previous || i == 0) {
          previous = ids[i];
          part = part_u2i(previous, kCodeSph);
          line = first_line_of_part(previous);
        }
        pool_i[ip_sph_part + n0 + i] = part;
        pool_i[ip_sph_geo + n0 + i] = line;
        // Particles are numbered by position, from 1 and across files: with 100 present, the first
        // one read gets 101.
        pool_i[ip_sph_id + n0 + i] = static_cast<std::int32_t>(n0 + i + 1);
      }
      for (int w = 0; w < 4; ++w) {
        const float* v = file.values<float>(c);
        for (std::int64_t i = 0; i < c; ++i) {
          // Coordinates must be finite and smoothing lengths positive: the
          // background grid is sized from the largest of them.
          if (!std::isfinite(v[i]) || (w == 3 && !(v[i] > 0.0f))) file.damaged();
          // The file holds one record per component, the pool four words per particle: with n0 =
          // 10, i = 2 and w = 3 the value goes to word 4 * 12 + 3 = 51.
          pool_s[ip_sph_coord + 4 * (n0 + i) + w] = v[i];
          if (w == 3) out.hmax = std::max(out.hmax, v[i]);
        }
      }
      for (int w = 0; w < 4; ++w) {
        const float* v = file.values<float>(c);
        for (std::int64_t i = 0; i < c; ++i) pool_s[ip_sph_velo + 4 * (n0 + i) + w] = v[i];
      }
      for (const std::int64_t offset : {ip_sph_density, ip_sph_pres, ip_sph_eint}) {
        const float* v = file.values<float>(c);
        std::copy(v, v + c, pool_s + offset + n0);
      }
      const std::int32_t* status = file.values<std::int32_t>(c);
      std::copy(status, status + c, pool_i + ip_sph_fail + n0);
      for (int j = 0; j < h.history_count; ++j) {
        const float* v = file.values<float>(c);
        // A column beyond those this run keeps is still read, because the stress records follow
        // it, but its values are dropped.
        if (j < sph_settings.history_count) std::copy(v, v + c, pool_s + ip_sph_history + j * stride + n0);
      }
      for (int j = 0; j < 6; ++j) {
        const float* v = file.values<float>(c);
        std::copy(v, v + c, pool_s + ip_sph_stress + j * stride + n0);
      }
    }
    // Done in both passes, so the next file starts behind this one.
    sph_settings.particle_count = static_cast<std::int32_t>(n0 + h.count);
  }
  return out;
}

void write_sph_state_file(double critical_time_step) {
  const std::int64_t n = sph_settings.particle_count;
  std::vector<std::int64_t> written;
  // Positions of the particles to save; every later record is gathered through this list, which
  // keeps the columns aligned.
  for (std::int64_t k = 0; k < n; ++k)
    if (pool_i[ip_sph_fail + k] == 0) written.push_back(k);
  const std::int64_t m = static_cast<std::int64_t>(written.size());
  ++sph_settings.state_file_count;
  const std::string path =
      output_path("quentar_state_sph" + std::to_string(sph_settings.state_file_count) + ".bin");
  UnitOptions options;
  options.status = UnitStatus::replace;
  options.form = UnitForm::unformatted;
  options.action = UnitAction::write;
  std::string error;
  if (!open_unit(kSphStateUnit, path, options, &error)) sph_input_error(kCodeSph, 0, "Cannot create sph state file: " + path);
  auto fail = [&path]() {
    close_unit(kSphStateUnit);
    sph_input_error(kCodeSph, 0, "Cannot write sph state file: " + path);
  };
  auto write = [&](const void* data, std::size_t bytes) {
    if (!write_record(kSphStateUnit, std::span<const std::byte>(static_cast<const std::byte*>(data), bytes))) fail();
  };
  const std::int32_t marker = kStateFileMarker;
  write(&marker, 4);
  std::byte header[kHeaderBytes];
  const std::int32_t count = static_cast<std::int32_t>(m);
  std::memcpy(header, &count, 4);
  std::memcpy(header + 4, &critical_time_step, 8);
  std::memcpy(header + 12, &sph_settings.dimension, 4);
  std::memcpy(header + 16, &sph_settings.history_count, 4);
  std::memcpy(header + 20, &sph_settings.smoothing_factor, 8);
  write(header, kHeaderBytes);

  std::vector<std::int32_t> ints(static_cast<std::size_t>(m));
  std::vector<float> reals(static_cast<std::size_t>(m));
  int line = -1;
  std::int32_t line_part = 0;
  for (std::int64_t i = 0; i < m; ++i) {
    // The array holds line ordinals, but the file stores part ids, which the reader maps back to
    // the lines of its own run.
    const int u = pool_i[ip_sph_geo + written[i]];
    if (u != line) {
      line = u;
      line_part = sph_line_part_id(u);
    }
    ints[i] = line_part;
  }
  write(ints.data(), 4 * ints.size());
  auto gather = [&](const float* base, int stride_words, std::int64_t offset) {
    // With 4 words per particle and offset 3, particle 7 is taken from word 31; a stride of 1
    // picks from a plain column.
    for (std::int64_t i = 0; i < m; ++i) reals[i] = base[stride_words * written[i] + offset];
    write(reals.data(), 4 * reals.size());
  };
  for (int w = 0; w < 4; ++w) gather(pool_s + ip_sph_coord, 4, w);
  for (int w = 0; w < 4; ++w) gather(pool_s + ip_sph_velo, 4, w);
  gather(pool_s + ip_sph_density, 1, 0);
  gather(pool_s + ip_sph_pres, 1, 0);
  gather(pool_s + ip_sph_eint, 1, 0);
  // Only particles with status 0 were selected, so the status record is all zeros.
  std::fill(ints.begin(), ints.end(), 0);
  write(ints.data(), 4 * ints.size());
  // Columns lie n apart, inactive particles included, so the step is n and not the number written.
  for (int j = 0; j < sph_settings.history_count; ++j) gather(pool_s + ip_sph_history + j * n, 1, 0);
  for (int j = 0; j < 6; ++j) gather(pool_s + ip_sph_stress + j * n, 1, 0);
  // The close is checked too, so a failure reported only at that point does not pass as a complete
  // file.
  if (!close_unit(kSphStateUnit)) sph_input_error(kCodeSph, 0, "Cannot write sph state file: " + path);
}

}  // namespace sph
