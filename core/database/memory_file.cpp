/*
 * Carries the four pool lengths from one run to the next through a text file of fixed-width
 * records. The writer takes them from pool_state; the reader, which db_init calls before
 * allocating, overwrites only the sizes whose records parse. Both sides use the same two column
 * widths, so a layout change must reach writer and reader together.
 */
#include "core/database/memory_file.h"

#include <cstdio>
#include <fstream>
#include <string>

#include "core/database/pools.h"
#include "core/database/run_paths.h"

namespace {

constexpr std::size_t kKeyWidth = 3;
constexpr std::size_t kValueWidth = 10;

// The value right-aligned in the 10-column field, or ten asterisks.
std::string value_field(std::int64_t value) {
  std::string digits = std::to_string(value);
  // The minus sign takes a column too: -999999999 just fits, while -1000000000 has 11 characters
  // and becomes asterisks.
  if (digits.size() > kValueWidth) return std::string(kValueWidth, '*');
  return std::string(kValueWidth - digits.size(), ' ') + digits;
}

}  // namespace

void write_memory_file() {
  const std::string path = output_path(kMemoryFileName);
  std::FILE* file = std::fopen(path.c_str(), "w");
  if (file == nullptr) return;
  static constexpr struct {
    const char* key;
    int pool;
  } kRecords[] = {{"ca ", POOL_C}, {"sa ", POOL_S}, {"ia ", POOL_I}, {"ra ", POOL_R}};
  for (const auto& record : kRecords) {
    std::fprintf(file, "%s%s\n", record.key, value_field(pool_state.pool_length[record.pool]).c_str());
  }
  std::fflush(file);
  std::fclose(file);
}

bool read_memory_value(std::string_view field, std::int64_t& value) {
  std::string packed;
  for (char ch : field) {
    // Blanks vanish even between digits, so "1 2" reads as 12.
    if (ch != ' ') packed.push_back(ch);
  }
  std::size_t pos = 0;
  bool negative = false;
  if (pos < packed.size() && (packed[pos] == '+' || packed[pos] == '-')) {
    negative = packed[pos] == '-';
    ++pos;
    if (pos == packed.size()) return false;
  }
  std::int64_t result = 0;
  for (; pos < packed.size(); ++pos) {
    const char ch = packed[pos];
    if (ch < '0' || ch > '9') return false;
    result = result * 10 + (ch - '0');  // at most 10 digits: no overflow
  }
  value = negative ? -result : result;
  return true;
}

void read_memory_file(std::int64_t& int_size, std::int64_t& real_size, std::int64_t& single_size,
                      std::int64_t& char_size) {
  const std::string path = output_path(kMemoryFileName);
  std::ifstream file(path);
  if (!file.is_open()) return;
  std::string line;
  while (std::getline(file, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Pads short lines so that both substr calls get their full width; an empty line becomes a
    // blank key with value 0 and is skipped.
    line.resize(kKeyWidth + kValueWidth, ' ');
    const std::string_view record(line);
    const std::string_view key = record.substr(0, kKeyWidth);
    std::int64_t* target = nullptr;
    if (key == "ia ") {
      target = &int_size;
    } else if (key == "ra ") {
      target = &real_size;
    } else if (key == "sa ") {
      target = &single_size;
    } else if (key == "ca ") {
      target = &char_size;
    }
    std::int64_t value = 0;
    // Parsed whatever the key, so asterisks in the "sa " record end the loop and leave the later
    // ia and ra sizes as the caller set them.
    if (!read_memory_value(record.substr(kKeyWidth, kValueWidth), value)) break;
    if (target != nullptr) *target = value;
  }
  file.close();
  std::remove(path.c_str());
}
