/*
 * Packs a run's output files into one file beside a restart dump and unpacks them again.
 * write_case_bundle gathers and sorts the text files, then sends them and the database files
 * through pack_file to a BundleWriter, which frames each as a record. extract_case_bundle walks
 * the same records by their lengths and creates the files that are not there yet. Both find the
 * bundle through case_bundle_name, and their problems become console warnings. drop_rows_at_time
 * stands apart: it shortens a table so that rows of a given time can be written again.
 */
#include "core/extensions/case_bundle.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr std::int32_t kTypeValue = 1;
constexpr std::int32_t kTypeText = 2;
constexpr std::int32_t kTypeBinary = 3;
constexpr std::int32_t kNameField = 40;
// Record length beyond the content: type and name.
constexpr std::int32_t kRecordHead = 4 + kNameField;
constexpr std::int32_t kFormatValue = 1;
// 2147483647 - 44 = 2147483603 bytes, the most for which content plus head still fits the 32-bit
// length.
constexpr std::int64_t kLargestContent = std::numeric_limits<std::int32_t>::max() - kRecordHead;
constexpr std::size_t kChunk = std::size_t{1} << 20;

const char* const kDatabaseFiles[] = {"quentar.qnt", "quentar_0000.qnt", "quentar.bnfo"};

struct FileCloser {
  // unique_ptr does not call this for a null pointer, so a failed fopen needs no special care. The
  // result of fclose is lost here; code that writes releases the pointer and closes the file
  // itself to see late write errors.
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

void warn(const std::string& bundle, const std::string& what) {
  std::printf(" Warning: case bundle %s: %s\n", bundle.c_str(), what.c_str());
  std::fflush(stdout);
}

// The folder text followed directly by a file name.
std::string folder_prefix(const std::string& folder) {
  // "out" becomes "out/", while "" stays empty so that names refer to the working directory and
  // not to the root.
  if (folder.empty() || folder.back() == '/') return folder;
  return folder + "/";
}

bool listed_name(const std::string& name) {
  // The text may stand anywhere in the name, so "run.out.1" counts too. "quentar.bnfo" does not
  // contain ".info" and is thus not packed a second time as text.
  return name.find(".out") != std::string::npos || name.find(".info") != std::string::npos;
}

// A record name the reader may turn into a file of the output folder.
bool plain_file_name(std::string_view name) {
  // Every name starting with ".." is refused, even "..a"; a name such as ".a" passes.
  if (name.empty() || name == "." || name.starts_with("..")) return false;
  return name.find('/') == std::string_view::npos && name.find('\\') == std::string_view::npos;
}

// Writes to a file it does not own. The first failed write sets failed_ for good and turns later
// calls into no-ops, so callers may check once after several writes.
class BundleWriter {
 public:
  explicit BundleWriter(std::FILE* f) : f_(f) {}
  bool failed() const { return failed_; }

  // Writes the head alone; the caller must follow with exactly `content` bytes, or the reader
  // loses its place. A content of 4 bytes gives the length 48.
  void head(std::int32_t type, const std::string& name, std::int64_t content) {
    const std::int32_t length = static_cast<std::int32_t>(content + kRecordHead);
    std::array<char, kNameField> field{};
    // At most 39 characters are copied into the zeroed field, so at least one NUL remains behind
    // the name.
    std::memcpy(field.data(), name.data(), std::min<std::size_t>(name.size(), kNameField - 1));
    put(&length, 4);
    put(&type, 4);
    put(field.data(), kNameField);
  }
  void put(const void* data, std::size_t bytes) {
    if (!failed_ && std::fwrite(data, 1, bytes, f_) != bytes) failed_ = true;
  }

 private:
  std::FILE* f_;
  bool failed_ = false;
};

// A skipped file lets the packing go on with the next one, while an unreadable one ends the loop
// it occurs in.
enum class Packed { ok, skipped, unreadable };

// One file as a record: text files end with a line end; a file of more bytes
// than a record length can frame, or whose name does not fit the name field,
// is left out with a warning.
Packed pack_file(BundleWriter& w, const std::string& bundle, const std::string& path, const std::string& name,
                 std::int32_t type, std::vector<char>& buffer) {
  File in(std::fopen(path.c_str(), "rb"));
  if (in == nullptr) return Packed::unreadable;
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec) return Packed::unreadable;
  // Leaving empty files out here also ensures that the seek to one byte before the end has a byte
  // to land on.
  if (size == 0) return Packed::skipped;
  if (name.size() > static_cast<std::size_t>(kNameField - 1)) {
    warn(bundle, name + " is left out: its name is longer than " + std::to_string(kNameField - 1) + " characters");
    return Packed::skipped;
  }
  bool add_line_end = false;
  if (type == kTypeText) {
    if (std::fseek(in.get(), -1, SEEK_END) != 0) return Packed::unreadable;
    add_line_end = std::fgetc(in.get()) != '\n';
    if (std::fseek(in.get(), 0, SEEK_SET) != 0) return Packed::unreadable;
  }
  // A text file of 10 bytes without a final line end gets a content of 11 and thus a record length
  // of 55.
  const std::uintmax_t content = size + (add_line_end ? 1 : 0);
  if (content > static_cast<std::uintmax_t>(kLargestContent)) {
    warn(bundle, name + " is left out: it is larger than a record can hold");
    return Packed::skipped;
  }
  // From here on the length is fixed, so the loop below writes exactly `size` bytes: a file that
  // grows meanwhile is cut there, and one that shrinks is filled up.
  w.head(type, name, static_cast<std::int64_t>(content));
  std::uintmax_t left = size;
  while (left > 0 && !w.failed()) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uintmax_t>(left, buffer.size()));
    if (std::fread(buffer.data(), 1, n, in.get()) != n) {
      // The file shrank while it was read: fill up so that the record keeps its length.
      warn(bundle, name + " could not be read to its end");
      std::fill_n(buffer.data(), n, '\0');
    }
    w.put(buffer.data(), n);
    left -= n;
  }
  if (add_line_end) w.put("\n", 1);
  return Packed::ok;
}

}  // namespace

std::string case_bundle_name(const std::string& dump_name) {
  // "run_01.dmp" gives "run_01.dat"; a name of fewer than four characters gives just ".dat".
  return dump_name.substr(0, dump_name.size() >= 4 ? dump_name.size() - 4 : 0) + ".dat";
}

void write_case_bundle(const std::string& output_folder, const std::string& dump_name) {
  const std::string folder = folder_prefix(output_folder);
  const std::string bundle = case_bundle_name(dump_name);
  std::vector<std::string> names;
  std::error_code ec;
  // The error_code forms keep a missing or unreadable folder from throwing; the loop then ends
  // with the names found so far.
  for (fs::directory_iterator it(folder.empty() ? fs::path(".") : fs::path(folder), ec), end; !ec && it != end;
       it.increment(ec)) {
    std::error_code type_error;
    if (!it->is_regular_file(type_error) || type_error) continue;
    const std::string name = it->path().filename().string();
    if (listed_name(name)) names.push_back(name);
  }
  // Directory order is unspecified; sorting gives the same record order for the same files.
  std::sort(names.begin(), names.end());
  const bool have_database = File(std::fopen((folder + kDatabaseFiles[0]).c_str(), "rb")) != nullptr;
  std::error_code ignored;
  if (!have_database && names.empty()) {
    // A bundle of an earlier dump under this name would not match this dump.
    fs::remove(bundle, ignored);
    return;
  }
  bool ok = true;
  {
    File out(std::fopen(bundle.c_str(), "wb"));
    if (out == nullptr) {
      warn(bundle, "the file cannot be created");
      ok = false;
    } else {
      BundleWriter w(out.get());
      w.head(kTypeValue, "QUENTAR DATABASE DATA", 4);
      w.put(&kFormatValue, 4);
      std::vector<char> buffer(kChunk);
      bool stopped = false;
      for (const std::string& name : names) {
        if (w.failed()) break;
        // Stopping leaves a valid but shorter bundle: pack_file reports unreadable before it
        // writes a head, so no half record remains.
        if (pack_file(w, bundle, folder + name, name, kTypeText, buffer) == Packed::unreadable) {
          warn(bundle, name + " cannot be read; the files after it are not packed");
          stopped = true;
          break;
        }
      }
      for (const char* name : kDatabaseFiles) {
        if (stopped || w.failed()) break;
        // A missing database file ends this loop without a warning; the records already written
        // are kept.
        if (pack_file(w, bundle, folder + name, name, kTypeBinary, buffer) == Packed::unreadable) break;
      }
      ok = !w.failed() && std::fflush(out.get()) == 0;
      // Releasing the pointer avoids a second close by File, and the result shows errors that
      // appear only when the last data goes out.
      if (std::fclose(out.release()) != 0) ok = false;
      if (!ok) warn(bundle, "a write failed; the bundle is removed");
    }
  }
  // Comes after the inner block, so the file is closed by now. It also clears an older bundle that
  // could not be opened for writing.
  if (!ok) fs::remove(bundle, ignored);
}

std::vector<std::string> extract_case_bundle(const std::string& output_folder, const std::string& dump_name,
                                             const std::vector<std::string>& kept) {
  const std::string folder = folder_prefix(output_folder);
  const std::string bundle = case_bundle_name(dump_name);
  File in(std::fopen(bundle.c_str(), "rb"));
  std::vector<std::string> restored;
  if (in == nullptr) return restored;
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(bundle, ec);
  if (ec) return restored;
  std::vector<char> buffer(kChunk);
  std::uintmax_t at = 0;
  while (at + 4 <= size) {
    std::int32_t length = 0;
    if (std::fread(&length, 4, 1, in.get()) != 1) break;
    at += 4;
    // Four zero bytes between records are passed over.
    if (length == 0) continue;
    // The comparison with kRecordHead comes first and catches negative lengths, which would turn
    // into huge values in the unsigned comparison.
    if (length < kRecordHead || static_cast<std::uintmax_t>(length) > size - at) {
      warn(bundle, "a record length of " + std::to_string(length) + " does not fit the file; unpacking stops");
      return restored;
    }
    std::int32_t type = 0;
    char field[kNameField];
    if (std::fread(&type, 4, 1, in.get()) != 1 || std::fread(field, kNameField, 1, in.get()) != 1) break;
    std::uintmax_t left = static_cast<std::uintmax_t>(length - kRecordHead);
    // `at` already points behind the record, so each path that goes on must read the whole content
    // to keep the file position in step.
    at += static_cast<std::uintmax_t>(length);
    // strnlen stops at the field's end when no NUL is found; such a name has 40 characters and is
    // refused below.
    const std::string name(field, strnlen(field, kNameField));
    File out;
    if (type == kTypeText || type == kTypeBinary) {
      const fs::path target = folder + name;
      std::error_code status_error;
      const bool plain = name.size() < static_cast<std::size_t>(kNameField) && plain_file_name(name);
      // symlink_status does not follow links, so even a link to nothing counts as an existing
      // entry. `kept` is compared as text and must hold the same folder prefix plus name.
      const fs::file_status status = plain ? fs::symlink_status(target, status_error) : fs::file_status{};
      if (!plain) {
        warn(bundle, "a record named \"" + name + "\" is not a plain file name and is skipped");
      } else if (std::find(kept.begin(), kept.end(), target.string()) != kept.end() ||
                 fs::exists(status)) {
        // A file the run already writes (its report), or any entry already
        // in the output folder, stays as it is: the run continues it.
      } else {
        // Created anew only ("x"): a link or file made meanwhile is not followed.
        out.reset(std::fopen(target.c_str(), "wbx"));
        if (out == nullptr) warn(bundle, name + " cannot be written");
      }
    }
    bool failed = false;
    // Runs for skipped records too, with `out` null, to move on to the next length. After a failed
    // write the reading goes on for the same reason.
    while (left > 0) {
      const std::size_t n = static_cast<std::size_t>(std::min<std::uintmax_t>(left, buffer.size()));
      if (std::fread(buffer.data(), 1, n, in.get()) != n) {
        warn(bundle, "the file ends inside a record; unpacking stops");
        return restored;
      }
      if (out != nullptr && !failed && std::fwrite(buffer.data(), 1, n, out.get()) != n) failed = true;
      left -= n;
    }
    if (out != nullptr) {
      if (std::fclose(out.release()) != 0) failed = true;
      if (failed)
        warn(bundle, name + " could not be written completely");
      else
        restored.push_back(name);
    }
  }
  return restored;
}

// Works from the end towards the start and stops at the first line that is not a row of `time`.
// For "0.4 1\n0.5 2\n" and time 0.5, `end` moves from 12 to 6, the next row does not match, and
// the file is cut to 6 bytes.
void drop_rows_at_time(const std::string& path, double time) {
  std::string text;
  {
    File in(std::fopen(path.c_str(), "rb"));
    if (in == nullptr) return;
    char buffer[1 << 16];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, in.get())) > 0;) text.append(buffer, n);
  }
  // The rows of `time` at the end: lines not starting with "#" whose first
  // number is `time` to the six digits the tables print.
  std::size_t end = text.size();
  // Relative, to allow for rounding in print: 0.123456789 printed as 0.123457 differs by about
  // 2e-7, within 1.2e-6. For time 0 only an exact 0 matches.
  const double tolerance = 1e-5 * std::fabs(time);
  while (end > 0) {
    const std::size_t last = end - (text[end - 1] == '\n' ? 1 : 0);
    const std::size_t start = text.rfind('\n', last == 0 ? std::string::npos : last - 1);
    const std::size_t line = start == std::string::npos ? 0 : start + 1;
    const std::string row = text.substr(line, last - line);
    const std::size_t first = row.find_first_not_of(' ');
    if (first == std::string::npos || row[first] == '#') break;
    char* stop = nullptr;
    const double value = std::strtod(row.c_str() + first, &stop);
    // The number must be followed by a blank, a carriage return or the end of the row. The negated
    // comparison also stops at a NaN, for which a plain "greater than" would be false.
    if (stop == row.c_str() + first || (*stop != ' ' && *stop != '\0' && *stop != '\r') ||
        !(std::fabs(value - time) <= tolerance))
      break;
    end = line;
  }
  // Without a matching row the file is not touched.
  if (end == text.size()) return;
  std::error_code ec;
  fs::resize_file(path, end, ec);
  if (ec) warn(path, "the rows of the dump time could not be removed: " + ec.message());
}
