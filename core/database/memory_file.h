// The memory-size file "quentar.mem": the pool lengths one run reached, read
// (and deleted) by the next fresh start so it creates its pools at that size.
#pragma once

#include <cstdint>
#include <string_view>

inline constexpr std::string_view kMemoryFileName = "quentar.mem";

// Writes the records "ca ", "sa ", "ia ", "ra ", each the key followed by the
// pool_length right-aligned in 10 columns (ten asterisks when it does not
// fit). Nothing is written, and nothing said, when the file cannot be opened.
void write_memory_file();

// Reads the file when it exists and then deletes it. Each record's key
// ("ia ", "ra ", "sa ", "ca ", case-sensitive) sets the matching size from
// columns 4-13 (blanks ignored, all blank reads 0); other keys are skipped,
// and the first unreadable value ends the reading. Sizes not given keep their
// values.
void read_memory_file(std::int64_t& int_size, std::int64_t& real_size, std::int64_t& single_size,
                      std::int64_t& char_size);

// Reads the integer of a value field with blanks ignored; false when it is not
// an integer. An all-blank field reads 0.
bool read_memory_value(std::string_view field, std::int64_t& value);
