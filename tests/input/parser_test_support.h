// Shared set-up of the keyword-pass tests: a fresh keyword store, decks
// stored line by line as the reader stores them, and read-back of the
// command slots.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/progress.h"
#include "core/input/expression_hooks.h"
#include "core/input/keyword_registry.h"
#include "core/input/material_cards.h"
#include "core/input/parser.h"
#include "core/input/parser_hooks.h"
#include "core/input/quantity_tables.h"
#include "core/input/repeats.h"
#include "core/input/transforms.h"
#include "core/input/units.h"
#include "keyword_test_support.h"

// Runs a statement that must end the process with status 1; its console
// (standard output) goes to standard error so that the messages can be
// matched.
#define EXPECT_CONSOLE_EXIT(statement, regex) \
  EXPECT_EXIT(                                \
      {                                       \
        std::fflush(stdout);                  \
        dup2(STDERR_FILENO, STDOUT_FILENO);   \
        statement;                            \
      },                                      \
      ::testing::ExitedWithCode(1), regex)

namespace parser_test {

// What the keyword pass of a fresh run starts from: no unit system, no
// restart, no conversion blocks, transforms, material cards, repeat
// counters or record counts, and fresh quantity tables.
inline void reset_keyword_pass_state() {
  model_unit_system = 0;
  restart_run = 0;
  convert_blocks_reset();
  transform_events_reset();
  material_cards_reset();
  std::fill(std::begin(repeat_cycle_counters), std::end(repeat_cycle_counters), 0);
  std::fill(std::begin(keyword_record_ints), std::end(keyword_record_ints), 0);
  std::fill(std::begin(keyword_record_reals), std::end(keyword_record_reals), 0);
  std::fill(std::begin(keyword_record_chars), std::end(keyword_record_chars), 0);
  create_quantity_tables();
  fill_quantity_tables();
}

// Start state of everything the keyword pass reads or writes.
inline void fresh_pass_state() {
  input_test::fresh_pools();
  input_test::fresh_messages();
  set_progress_output(0);
  reset_parser_hooks();
  reset_stand_in_parameters();
  define_input_parameter("seed", 1.0);
  bracket_expansion_enabled = 0;
  reset_keyword_pass_state();
}

// Stores the lines of a deck as the reader does (80 characters, 160 when
// columns 81-160 hold text) and ends the line list with "*END".
inline void store_deck(std::string_view text, std::string_view file_name = "deck.k") {
  const std::int32_t file = register_input_file(file_name);
  std::int32_t number = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    const InputLine line = make_input_line(text.substr(pos, end - pos));
    pos = end + 1;
    ++number;
    const bool long_line = !trim_blanks(line_view(line).substr(80)).empty();
    store_input_line(line, file, number, long_line ? 1 : 0, 0);
  }
  store_input_line(make_input_line("*END"), file, number + 1, 0, 0);
}

// Stores a deck and runs the keyword pass over it.
inline void parse_deck(std::string_view text) {
  store_deck(text);
  parse_keywords();
}

inline std::vector<std::int32_t> ints(const char* name, int code) {
  const SlotExtent e = named_slot_extent(name, "i", code);
  if (e.filled <= 0) return {};
  return {pool_i + e.first, pool_i + e.first + e.filled};
}
inline std::vector<double> reals(const char* name, int code) {
  const SlotExtent e = named_slot_extent(name, "r", code);
  if (e.filled <= 0) return {};
  return {pool_r + e.first, pool_r + e.first + e.filled};
}
inline std::string chars(int code) {
  const SlotExtent e = named_slot_extent("ip_ckey", "c", code);
  if (e.filled <= 0) return {};
  return {pool_c + e.first, static_cast<std::size_t>(e.filled)};
}
inline std::vector<std::int32_t> ikey(int code) { return ints("ip_ikey", code); }
inline std::vector<double> rkey(int code) { return reals("ip_rkey", code); }

inline std::string padded(std::string_view text, std::size_t width) {
  std::string out(text);
  out.resize(width, ' ');
  return out;
}

}  // namespace parser_test
