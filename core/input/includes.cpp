// Include files: the lines of an "*INCLUDE" command, the framing lines, the
// opening of the include (text or binary form) and its registration.
#include "core/input/includes.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/database/allocation.h"
#include "core/database/fixed_format.h"
#include "core/input/keyword_store.h"
#include "core/input/message_catalogue.h"
#include "core/input/messages.h"
#include "core/input/normalise.h"
#include "core/input/reader.h"
#include "core/input/reader_state.h"

namespace {

constexpr int kCanNotFindFile = 138;      // " Can not find file"
constexpr int kRecursiveInclude = 139;    // " Can not open file recursively"
constexpr int kCanNotReadInput = 212;     // " Can not read input"
constexpr int kMissingInput = 245;        // " Missing input"
constexpr std::size_t kMaxPathLength = 1000;

[[noreturn]] void include_error(std::int32_t line_number, int message) {
  input_error(kIncludeCommand, 1, current_file_number(), line_number, message, 1);
  end_run_after_input_error();  // not reached: severity 1 ends the run
}

std::uint32_t little_endian(const unsigned char* bytes) {
  return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
         std::uint32_t{bytes[3]} << 24;
}

// A file in binary form begins with a record of one 4-byte integer: the
// length marker 4, the integer, the marker 4 again.
bool binary_form(std::FILE* file) {
  unsigned char head[12];
  const std::size_t n = std::fread(head, 1, sizeof head, file);
  std::rewind(file);
  return n == sizeof head && little_endian(head) == 4 && little_endian(head + 8) == 4;
}

// Reads the text records of a binary-form file into the binary include
// buffer; false when the file does not hold them as its first record says.
bool load_binary_include(std::FILE* file, std::int64_t& first, std::int32_t& record_count) {
  unsigned char head[16];
  if (std::fread(head, 1, sizeof head, file) != sizeof head) return false;
  const std::int64_t records = static_cast<std::int32_t>(little_endian(head + 4));
  if (records < 0 || little_endian(head + 12) != static_cast<std::uint64_t>(records * kRecordLength)) return false;
  first = named_slot_extent("ip_ckey", "c", kBinaryIncludeSlot).filled;
  std::vector<char> chunk(static_cast<std::size_t>(kRecordLength) * 1000);
  std::int64_t left = records * kRecordLength;
  while (left > 0) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(left, static_cast<std::int64_t>(chunk.size())));
    if (std::fread(chunk.data(), 1, n, file) != n) return false;
    db_resize("ip_ckey", kBinaryIncludeSlot, chunk.data(), static_cast<std::int32_t>(n), "c");
    left -= static_cast<std::int64_t>(n);
  }
  unsigned char tail[4];
  if (std::fread(tail, 1, sizeof tail, file) != sizeof tail ||
      little_endian(tail) != static_cast<std::uint64_t>(records * kRecordLength)) {
    return false;
  }
  record_count = static_cast<std::int32_t>(records);
  return true;
}

// The transformation text and the name line that follow the command.
struct IncludeName {
  std::string transformation;  // between the quotes of a quoted line
  std::string name;            // the file name as written
  std::int32_t line_number = 0;
};

IncludeName read_name_line(std::int32_t command_line) {
  IncludeName result;
  int braces = 0;
  std::string raw;
  for (;;) {
    if (!read_raw_line(raw)) include_error(command_line, kMissingInput);
    const std::string_view text = trim_left(raw);
    if (braces > 0) {
      if (!text.empty() && text[0] == '}') --braces;
      continue;
    }
    if (!text.empty() && text[0] == '{') {
      ++braces;
      continue;
    }
    if (!text.empty() && (text[0] == '$' || text[0] == '#')) continue;
    if (!text.empty() && text[0] == '"') {
      if (trim_right(text).size() > static_cast<std::size_t>(kLineLength)) {
        line_too_long(current_file_number(), current_line_number(), kLineLength);
      }
      int quoted = 0;
      std::string quoted_text;
      ProtectionMask mask;
      protect_line_fields(make_input_line(text), quoted, quoted_text, mask);
      if (quoted == 1) {
        result.transformation = quoted_text;
        continue;
      }
    }
    // A command or directive where the name belongs: the name is missing.
    if (!text.empty() && (text[0] == '*' || text[0] == '~')) include_error(command_line, kMissingInput);
    result.name = std::string(trim_blanks(text.substr(0, text.find('#'))));
    result.line_number = current_line_number();
    if (result.name.empty()) include_error(command_line, kMissingInput);
    return result;
  }
}

// The data lines after the name line, up to the next command or directive
// line, which is given back to the including file.
void store_transformation_lines() {
  InputLine line;
  for (;;) {
    const ReadResult read = read_input_line(line);
    if (read.end_of_file) return;
    const char first = line[0];
    if (first == '*' || first == '~') {
      unread_last_line();
      return;
    }
    if (first == '$' || first == '#') continue;
    if (first == '{') {
      while (!read_input_line(line).end_of_file && line[0] != '}') {
      }
      continue;
    }
    if (read.overlong) {
      line_too_long(current_file_number(), current_line_number(), kLineLength);
    }
    reader_store(line, 1);
  }
}

bool already_open(dev_t device, ino_t inode) {
  for (const InputChannel& channel : reader_state.channels) {
    if (channel.device == device && channel.inode == inode) return true;
  }
  return false;
}

}  // namespace

std::string directory_part(std::string_view path) {
  const std::size_t cut = path.find_last_of("/\\");
  return cut == std::string_view::npos ? std::string() : std::string(path.substr(0, cut + 1));
}

std::string include_path(std::string_view name, std::string_view including_directory) {
  std::string path(name);
  std::replace(path.begin(), path.end(), '\\', '/');
  if (!path.empty() && path[0] == '/') return path;
  std::string directory(including_directory);
  std::replace(directory.begin(), directory.end(), '\\', '/');
  return directory + path;
}

void read_include(const InputLine& command_line, bool binary_form_command) {
  const std::int32_t including_file = current_file_number();
  const std::int32_t command_line_number = current_line_number();
  const IncludeName include = read_name_line(command_line_number);
  const std::string path = include_path(include.name, current_channel().directory);
  if (path.size() > kMaxPathLength) {
    reader_error(including_file, include.line_number,
                 "Include file name longer than " + std::to_string(kMaxPathLength) + " characters", kIncludeCommand);
  }

  if (binary_form_command) {
    // Read later by the binary include reader; only the names are stored.
    if (path.size() > static_cast<std::size_t>(kLineLength)) {
      reader_error(including_file, include.line_number,
                   "Include file name longer than " + std::to_string(kLineLength) + " characters", kIncludeCommand);
    }
    InputLine stored = command_line;
    std::fill(stored.begin() + kRecordLength, stored.end(), ' ');
    reader_store(stored, 0);
    reader_store(make_input_line(path), path.size() > static_cast<std::size_t>(kRecordLength) ? 1 : 0);
    return;
  }

  reader_store(make_input_line("*TRANSFORM"), 0);
  reader_store(make_input_line(include.transformation),
               include.transformation.size() > static_cast<std::size_t>(kRecordLength) ? 1 : 0);
  store_transformation_lines();

  if (current_level() >= kMaxIncludeNesting) {
    reader_error(including_file, include.line_number,
                 "More than " + std::to_string(kMaxIncludeNesting) + " nested include files", kIncludeCommand);
  }
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) {
    include_error(include.line_number, kCanNotFindFile);
  }
  // A device or a pipe may never end: only regular files are read.
  if (!S_ISREG(info.st_mode)) {
    reader_error(including_file, include.line_number, "Include file is not a regular file: " + path,
                 kIncludeCommand);
  }
  if (already_open(info.st_dev, info.st_ino)) include_error(include.line_number, kRecursiveInclude);
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) include_error(include.line_number, kCanNotFindFile);
  if (input_file_count() >= kMaxInputFiles) {
    std::fclose(file);
    reader_error(including_file, include.line_number,
                 "More than " + std::to_string(kMaxInputFiles) + " input files", kIncludeCommand);
  }

  InputChannel channel;
  if (binary_form(file)) {
    if (!load_binary_include(file, channel.binary_first, channel.record_count)) {
      std::fclose(file);
      include_error(include.line_number, kCanNotReadInput);
    }
    std::fclose(file);
    file = nullptr;
    channel.binary = true;
  }
  channel.file = file;
  channel.path = path;
  channel.directory = directory_part(path);
  channel.device = info.st_dev;
  channel.inode = info.st_ino;
  channel.file_number = register_input_file(path);
  const std::int32_t entry[2] = {including_file, include.line_number};
  db_resize("ip_file_tree", 1, entry, 2, "i");
  push_channel(std::move(channel));
}
