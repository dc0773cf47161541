/*
 * Keeps one process-wide table from unit number to C stream and runs the line, record and
 * positioning calls on it under a single mutex. A transfer looks up its entry, lets prepare_write
 * or prepare_read settle the change between reading and writing, and then moves the bytes. A
 * failed write is noted while the lock is held and handed to the failure handler by finish after
 * the lock is released, because the handler may close the units and so needs the same lock. The
 * standard streams never enter the table: find_unit makes a temporary entry for them. Lines for
 * marked units also pass a test for non-finite numbers before they reach the file.
 */
#include "core/database/file_units.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "core/database/exit.h"

namespace {

// The entry owns its stream but has no destructor that closes it, so whoever erases an entry must
// close the file first.
struct Unit {
  std::FILE* file = nullptr;
  std::string path;
  UnitForm form = UnitForm::formatted;
  bool regular = false;         // a regular file (can be cut)
  // False in a new entry, so the first write after an open goes through the cut in prepare_write.
  bool last_was_write = false;  // the last transfer was a write
};

// Guards the table, the failure handler, the finite-row marks and the held-back row. It is not
// recursive: code that holds it must not call a function that takes it.
std::mutex units_mutex;

// Never destroyed, so that an exit-time handler can still close the units.
std::unordered_map<int, Unit>& units() {
  static auto* table = new std::unordered_map<int, Unit>;
  return *table;
}

bool is_standard_unit(int unit) { return unit == kStderrUnit || unit == kStdinUnit || unit == kStdoutUnit; }

std::FILE* standard_stream(int unit) {
  switch (unit) {
    case kStderrUnit: return stderr;
    case kStdinUnit: return stdin;
    default: return stdout;
  }
}

// A standard unit is formatted and never cut; it is looked up afresh each time
// so that redirections of the standard streams are followed.
Unit* find_unit(int unit, Unit& standard) {
  if (is_standard_unit(unit)) {
    // The flag last_was_write is set to true so that prepare_write returns at once and never seeks
    // or cuts a standard stream. The entry lives in the caller's object, so the returned pointer
    // is good only as long as that object.
    standard = Unit{standard_stream(unit), std::string(), UnitForm::formatted, false, true};
    return &standard;
  }
  auto it = units().find(unit);
  return it == units().end() ? nullptr : &it->second;
}

UnitFailureHandler failure_handler = nullptr;

// A failed write, flush or close of a file, noted under the lock and handed
// to the handler after it is released (the handler closes the units).
struct Failure {
  // Holds copies of the path and the handler, since the table entry may be erased before the
  // handler runs.
  int unit = 0;
  std::string path;
  int error_number = 0;
  UnitFailureHandler handler = nullptr;
};

// Relies on the caller having set errno to 0 before the operation, so that an old error is not
// reported; EIO stands in when the library set none. A standard unit leaves the failure empty, and
// finish then only returns false.
void note_failure(std::optional<Failure>& failure, int unit, const Unit& u) {
  if (is_standard_unit(unit)) return;
  const int error_number = errno != 0 ? errno : EIO;
  failure = Failure{unit, u.path.empty() ? std::string("scratch file") : u.path, error_number, failure_handler};
}

// Call this with units_mutex released: a handler that ends in close_all_units would otherwise
// block on it.
bool finish(bool ok, const std::optional<Failure>& failure) {
  if (failure && failure->handler != nullptr) failure->handler(failure->unit, failure->path, failure->error_number);
  return ok;
}

// Before a write: after an open, a rewind or a read, the file is cut at the
// current position, so a sequential file ends after its last record.
bool prepare_write(Unit& u) {
  if (u.last_was_write) return true;
  u.last_was_write = true;
  // Pipes and terminals have no length to cut.
  if (!u.regular) return true;
  if (std::fseek(u.file, 0, SEEK_CUR) != 0) return false;  // required between read and write
  if (std::fflush(u.file) != 0) return false;
  // The position must be taken after the flush, when stream and descriptor agree. In a file of 100
  // bytes, a write after reading 40 gives here = 40 and drops the last 60; a write straight after
  // opening at the start gives 0 and drops all 100. A unit open only for reading fails at
  // ftruncate.
  const off_t here = ftello(u.file);
  if (here < 0) return false;
  return ftruncate(fileno(u.file), here) == 0;
}

// C requires a flush or a positioning call between output and the input that follows it. Clearing
// the flag makes the next write cut the file again.
void prepare_read(Unit& u) {
  if (!u.last_was_write) return;
  u.last_was_write = false;
  std::fflush(u.file);
  std::fseek(u.file, 0, SEEK_CUR);
}

void close_entry(Unit& u) {
  if (u.file != nullptr) std::fclose(u.file);
  u.file = nullptr;
}

// Shifts give the same byte order on every host: 300 becomes 44, 1, 0, 0, and get_le32 restores it
// as 44 + 1 * 256.
void put_le32(unsigned char* p, std::uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}

std::int32_t get_le32(const unsigned char* p) {
  const std::uint32_t v = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                          (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
  return static_cast<std::int32_t>(v);
}

void set_error(std::string* error, const std::string& path, int err) {
  if (error != nullptr) *error = fmt::format("{}: {}", path, std::strerror(err));
}

}  // namespace

bool open_unit(int unit, const std::string& path, const UnitOptions& options, std::string* error) {
  if (is_standard_unit(unit)) {
    if (error != nullptr) *error = fmt::format("unit {} is a standard stream", unit);
    return false;
  }
  std::lock_guard<std::mutex> lock(units_mutex);
  auto it = units().find(unit);
  if (it != units().end()) {
    close_entry(it->second);
    units().erase(it);
  }

  Unit u;
  u.form = options.form;
  if (options.status == UnitStatus::scratch) {
    // The path stays empty, which tells close_unit that there is no name to remove.
    u.file = std::tmpfile();
    if (u.file == nullptr) {
      set_error(error, "scratch file", errno);
      return false;
    }
    u.regular = true;
    units()[unit] = std::move(u);
    return true;
  }

  // The file is opened by descriptor because no plain fopen mode creates a missing file yet keeps
  // an existing one and starts at its beginning: "r+" needs the file, "w+" empties it and "a+"
  // writes at its end.
  int access = O_RDWR;
  const char* mode = "r+";
  if (options.action == UnitAction::read) {
    access = O_RDONLY;
    mode = "r";
  } else if (options.action == UnitAction::write) {
    access = O_WRONLY;
    mode = "w";  // fdopen never truncates
  }
  int create = 0;
  switch (options.status) {
    case UnitStatus::old_file: create = 0; break;
    case UnitStatus::new_file: create = O_CREAT | O_EXCL; break;
    case UnitStatus::unknown: create = O_CREAT; break;
    case UnitStatus::replace: create = O_CREAT | O_TRUNC; break;
    case UnitStatus::scratch: break;
  }
  int fd = ::open(path.c_str(), access | create | O_CLOEXEC, 0666);
  // Only the statuses that accept an existing file as it is fall back to reading; new_file and
  // replace have to write.
  if (fd < 0 && options.action == UnitAction::readwrite && (errno == EACCES || errno == EROFS) &&
      (options.status == UnitStatus::old_file || options.status == UnitStatus::unknown)) {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    mode = "r";
  }
  if (fd < 0) {
    set_error(error, path, errno);
    return false;
  }
  struct stat st {};
  // A directory can be opened for reading, so it has to be refused here.
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    set_error(error, path, EISDIR);
    return false;
  }
  // On success the stream owns the descriptor and fclose closes it; on failure it is still ours to
  // close, and errno is saved first because close may change it.
  u.file = fdopen(fd, mode);
  if (u.file == nullptr) {
    const int err = errno;
    ::close(fd);
    set_error(error, path, err);
    return false;
  }
  u.regular = S_ISREG(st.st_mode);
  u.path = path;
  // At the end of the file the cut before the first write removes nothing, so the old contents
  // stay.
  if (options.position == UnitPosition::append) std::fseek(u.file, 0, SEEK_END);
  units()[unit] = std::move(u);
  return true;
}

bool unit_is_open(int unit) {
  if (is_standard_unit(unit)) return true;
  std::lock_guard<std::mutex> lock(units_mutex);
  return units().count(unit) != 0;
}

// The stream is used outside the lock and is valid only until the unit is closed or reopened.
// Writes made directly to it skip the cut and the finite-row test.
std::FILE* unit_file(int unit) {
  if (is_standard_unit(unit)) return standard_stream(unit);
  std::lock_guard<std::mutex> lock(units_mutex);
  auto it = units().find(unit);
  return it == units().end() ? nullptr : it->second.file;
}

std::string unit_path(int unit) {
  std::lock_guard<std::mutex> lock(units_mutex);
  auto it = units().find(unit);
  return it == units().end() ? std::string() : it->second.path;
}

namespace {

// The units whose rows must be finite, and the first row held back.
std::vector<bool>& finite_row_units() {
  static auto* marks = new std::vector<bool>;
  return *marks;
}
NonFiniteRow held_back_row;

bool put_text(int unit, std::string_view text, bool line_end) {
  std::optional<Failure> failure;
  bool ok = false;
  {
    std::lock_guard<std::mutex> lock(units_mutex);
    Unit standard;
    Unit* u = find_unit(unit, standard);
    // A wrong or unopened unit is not an output failure, so the handler is not called.
    if (u == nullptr || u->form != UnitForm::formatted) return false;
    const std::vector<bool>& marks = finite_row_units();
    // Only whole lines are tested, since a piece from write_text may end inside a number.
    if (line_end && unit >= 0 && static_cast<std::size_t>(unit) < marks.size() && marks[unit] &&
        (text.empty() || text.front() != '#')) {
      if (const int column = first_non_finite_field(text); column != 0) {
        // Returning before prepare_write leaves the file untouched, without even the cut.
        if (held_back_row.column == 0) held_back_row = NonFiniteRow{unit, column, u->path};
        return true;
      }
    }
    errno = 0;
    // The chain stops at the first failure, so nothing is written after a failed cut. The stream
    // is buffered: a full disk may show only at a later flush or close, which therefore note
    // failures too.
    ok = prepare_write(*u) && std::fwrite(text.data(), 1, text.size(), u->file) == text.size() &&
         (!line_end || std::fputc('\n', u->file) != EOF);
    if (!ok) note_failure(failure, unit, *u);
  }
  return finish(ok, failure);
}

}  // namespace

void require_finite_rows(int first_unit, int last_unit) {
  if (first_unit < 0 || last_unit < first_unit) return;
  std::lock_guard<std::mutex> lock(units_mutex);
  std::vector<bool>& marks = finite_row_units();
  // The vector is indexed by unit number and only grows here: units 20 to 25 on an empty vector
  // give 26 entries, the last six true. Earlier marks are kept.
  if (marks.size() <= static_cast<std::size_t>(last_unit)) marks.resize(static_cast<std::size_t>(last_unit) + 1, false);
  for (int u = first_unit; u <= last_unit; ++u) marks[u] = true;
}

NonFiniteRow first_non_finite_row() {
  std::lock_guard<std::mutex> lock(units_mutex);
  return held_back_row;
}

void note_non_finite_row(const std::string& path, int column) {
  std::lock_guard<std::mutex> lock(units_mutex);
  if (held_back_row.column == 0 && column > 0) held_back_row = NonFiniteRow{0, column, path};
}

void reset_finite_rows() {
  std::lock_guard<std::mutex> lock(units_mutex);
  finite_row_units().clear();
  held_back_row = NonFiniteRow{};
}

namespace {
bool row_digit(char c) { return c >= '0' && c <= '9'; }
bool row_blank(char c) { return c == ' ' || c == '\t'; }

// A field that the fixed-width writers give for a value that is not finite,
// or that did not fit.
bool non_finite_text(std::string_view f) {
  if (!f.empty() && (f.front() == '-' || f.front() == '+')) f.remove_prefix(1);
  // The longest word sought, "infinity", has 8 letters; longer fields become an empty string and
  // match none. "-Inf" loses its sign, becomes "inf" and is reported.
  std::string lower(f.size() <= 8 ? f : std::string_view());
  for (char& c : lower) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  if (lower == "nan" || lower == "inf" || lower == "infinity") return true;
  // A lone sign is empty by now and does not count as asterisks.
  return !f.empty() && f.find_first_not_of('*') == std::string_view::npos;
}
}  // namespace

int first_non_finite_field(std::string_view row) {
  int column = 0;
  std::size_t i = 0;
  const std::size_t n = row.size();
  while (i < n) {
    while (i < n && row_blank(row[i])) ++i;
    if (i == n) break;
    // One field: up to a blank, or up to a sign after a digit that begins a
    // mantissa (digits then a point, or a point).
    std::size_t end = i + 1;
    // Starting one past the field's first character keeps a leading sign in the field and
    // guarantees progress. In "0.1E+01-0.2E+01 NaN" the "+" follows "E" and does not split, the
    // "-" follows a digit and precedes "0.", so the fields are "0.1E+01", "-0.2E+01" and "NaN",
    // and the result is 3.
    while (end < n && !row_blank(row[end])) {
      if ((row[end] == '-' || row[end] == '+') && row_digit(row[end - 1])) {
        std::size_t k = end + 1;
        while (k < n && row_digit(row[k])) ++k;
        if (k < n && row[k] == '.') break;
      }
      ++end;
    }
    ++column;
    if (non_finite_text(row.substr(i, end - i))) return column;
    i = end;
  }
  return 0;
}

bool write_text(int unit, std::string_view text) { return put_text(unit, text, false); }

bool write_line(int unit, std::string_view text) { return put_text(unit, text, true); }

bool read_line(int unit, std::string& line) {
  std::lock_guard<std::mutex> lock(units_mutex);
  Unit standard;
  Unit* u = find_unit(unit, standard);
  if (u == nullptr || u->form != UnitForm::formatted) return false;
  prepare_read(*u);
  line.clear();
  char chunk[512];
  bool any = false;
  // A chunk takes at most 511 characters, so a line of 1200 arrives as 511, 511 and 178 plus the
  // line end.
  while (std::fgets(chunk, sizeof chunk, u->file) != nullptr) {
    any = true;
    const std::size_t len = std::strlen(chunk);
    if (len > 0 && chunk[len - 1] == '\n') {
      line.append(chunk, len - 1);
      // Tested on the joined line, because the carriage return may have ended the chunk before.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return true;
    }
    line.append(chunk, len);
  }
  if (any && !line.empty() && line.back() == '\r') line.pop_back();
  // A last line without a line end still counts as read; false means that no character was left.
  return any;
}

bool write_record(int unit, std::initializer_list<std::span<const std::byte>> pieces) {
  std::size_t total = 0;
  for (const auto& piece : pieces) total += piece.size();
  // The length is read back as a signed 32-bit number, so a longer record is refused before a byte
  // is written.
  if (total > static_cast<std::size_t>(INT32_MAX)) return false;
  std::optional<Failure> failure;
  bool ok = false;
  {
    std::lock_guard<std::mutex> lock(units_mutex);
    auto it = units().find(unit);
    if (it == units().end() || it->second.form != UnitForm::unformatted) return false;
    Unit& u = it->second;
    unsigned char marker[4];
    put_le32(marker, static_cast<std::uint32_t>(total));
    errno = 0;
    // Pieces of 8 and 12 bytes give the marker 20 and 28 bytes in the file; an empty record is
    // just two zero markers.
    ok = prepare_write(u) && std::fwrite(marker, 1, 4, u.file) == 4;
    for (const auto& piece : pieces) {
      if (ok && !piece.empty()) ok = std::fwrite(piece.data(), 1, piece.size(), u.file) == piece.size();
    }
    ok = ok && std::fwrite(marker, 1, 4, u.file) == 4;
    if (!ok) note_failure(failure, unit, u);
  }
  return finish(ok, failure);
}

// The braces select the overload that takes a list; without them the function would call itself.
bool write_record(int unit, std::span<const std::byte> data) { return write_record(unit, {data}); }

RecordStatus read_record(int unit, std::vector<std::byte>& data) {
  std::lock_guard<std::mutex> lock(units_mutex);
  auto it = units().find(unit);
  if (it == units().end() || it->second.form != UnitForm::unformatted) return RecordStatus::error;
  Unit& u = it->second;
  prepare_read(u);
  unsigned char head[4];
  const std::size_t got = std::fread(head, 1, 4, u.file);
  // Only a file that ends exactly between records is a normal end; one to three marker bytes are
  // an error.
  if (got == 0 && std::feof(u.file)) return RecordStatus::end_of_file;
  if (got != 4) return RecordStatus::error;
  const std::int32_t length = get_le32(head);
  if (length < 0) return RecordStatus::error;
  // The length comes from the file: the buffer grows with the bytes actually
  // read, so a damaged length ends at the end of the file instead of sizing
  // a buffer of up to 2 GB first.
  constexpr std::size_t kChunk = std::size_t{1} << 24;
  const auto want = static_cast<std::size_t>(length);
  data.clear();
  // A length of 40,000,000 is read in steps of 16,777,216, 16,777,216 and 6,445,568 bytes. After
  // an error, data may hold part of a record.
  for (std::size_t done = 0; done < want;) {
    const std::size_t step = std::min(kChunk, want - done);
    data.resize(done + step);
    if (std::fread(data.data() + done, 1, step, u.file) != step) return RecordStatus::error;
    done += step;
  }
  unsigned char tail[4];
  if (std::fread(tail, 1, 4, u.file) != 4) return RecordStatus::error;
  if (get_le32(tail) != length) return RecordStatus::error;
  return RecordStatus::ok;
}

bool rewind_unit(int unit) {
  std::lock_guard<std::mutex> lock(units_mutex);
  auto it = units().find(unit);
  if (it == units().end()) return false;
  Unit& u = it->second;
  std::fflush(u.file);
  // A write that follows cuts the file at position 0 and so replaces all of it, while a read
  // leaves it whole.
  u.last_was_write = false;
  return std::fseek(u.file, 0, SEEK_SET) == 0;
}

bool flush_unit(int unit) {
  std::optional<Failure> failure;
  bool ok = false;
  {
    std::lock_guard<std::mutex> lock(units_mutex);
    Unit standard;
    Unit* u = find_unit(unit, standard);
    if (u == nullptr) return false;
    errno = 0;
    // The flag last_was_write is left alone, so writing goes on after a flush without a cut.
    ok = std::fflush(u->file) == 0;
    if (!ok) note_failure(failure, unit, *u);
  }
  return finish(ok, failure);
}

bool close_unit(int unit, bool delete_file) {
  if (is_standard_unit(unit)) return std::fflush(standard_stream(unit)) == 0;
  std::optional<Failure> failure;
  bool ok = false;
  {
    std::lock_guard<std::mutex> lock(units_mutex);
    auto it = units().find(unit);
    if (it == units().end()) return true;
    errno = 0;
    ok = std::fclose(it->second.file) == 0;
    // The stream is gone after fclose even when it reports a failure, so the pointer must not be
    // used again.
    it->second.file = nullptr;
    // A file that is deleted anyway loses nothing when its last write fails.
    if (!ok && !delete_file) note_failure(failure, unit, it->second);
    // The removal stands first in the expression so that it runs even when the close failed.
    if (delete_file && !it->second.path.empty()) ok = (std::remove(it->second.path.c_str()) == 0) && ok;
    units().erase(it);
  }
  return finish(ok, failure);
}

void flush_all_units() {
  std::optional<Failure> failure;
  {
    std::lock_guard<std::mutex> lock(units_mutex);
    for (auto& entry : units()) {
      errno = 0;
      // Every unit is flushed even after one fails, but only the first failure found is reported.
      if (std::fflush(entry.second.file) != 0 && !failure) note_failure(failure, entry.first, entry.second);
    }
    std::fflush(stdout);
    std::fflush(stderr);
  }
  finish(!failure, failure);
}

void set_unit_failure_handler(UnitFailureHandler handler) {
  std::lock_guard<std::mutex> lock(units_mutex);
  failure_handler = handler;
}

// Failed closes are not handed to the handler, so a handler may call this without being entered
// again.
void close_all_units() {
  std::lock_guard<std::mutex> lock(units_mutex);
  for (auto& entry : units()) close_entry(entry.second);
  units().clear();
  std::fflush(stdout);
  std::fflush(stderr);
}

// Must be called without units_mutex held, since close_all_units takes it. The nonzero status
// keeps exit_program from calling flush_all_units, so a further failure cannot lead back here.
void result_file_io_error(int unit, std::string_view path, std::string_view reason) {
  std::fflush(stdout);
  std::printf(" Error: input/output error on unit %d, file %.*s: %.*s\n", unit, static_cast<int>(path.size()),
              path.data(), static_cast<int>(reason.size()), reason.data());
  std::fflush(stdout);
  close_all_units();
  exit_program(1);
}
