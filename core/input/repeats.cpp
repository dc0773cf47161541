// Expansion of repeat blocks into the line list.
#include "core/input/repeats.h"

#include <cstdlib>

#include "core/database/fixed_format.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/input/conditionals.h"
#include "core/input/expression_hooks.h"
#include "core/input/keyword_store.h"
#include "core/input/message_catalogue.h"
#include "core/input/messages.h"
#include "core/input/reader.h"

// Replays the lines held in the repeat list into the line list once per cycle, entering nested
// blocks by recursion and storing a marker record ahead of each cycle. The counters are indexed by
// nesting level from 1: expansion sets them as it goes, and apply_repeat_marker sets them again
// from the stored markers, so a pass over the expanded lines sees the same cycle numbers. Emptying
// the repeat list resets its two pool slots together with the line and character counts.
std::int32_t repeat_cycle_counters[kRepeatCounterBlock + 1] = {};

namespace {

constexpr std::string_view kMarkerWord = "*REPEAT_CYCLE";

bool begins(std::string_view text, std::string_view word) { return text.substr(0, word.size()) == word; }

// The first entry after `index` that opens a non-empty block at repeat-list
// line l (nested blocks starting at the same line: the outermost comes first
// in table order); -1 when none does.
int nested_entry_at(const RepeatEntry* entries, int index, int count, std::int32_t l) {
  for (int j = index + 1; j < count; ++j) {
    // An empty block must be passed over: with last = first - 1 the caller would continue at last
    // + 1, the same line, and never advance.
    if (entries[j].first == l && entries[j].last >= entries[j].first) return j;
  }
  return -1;
}

void expand(const RepeatEntry* entries, int index, int count) {
  const RepeatEntry& entry = entries[index];
  set_message_context(kParameterLineCommand, 1, entry.file_number, entry.line_number);
  const std::int32_t cycles = evaluate_count_text(entry.count_text);
  // A count below 1 drops the whole block, nested blocks included, without even a marker.
  if (cycles < 1) return;
  if (entry.depth < 1 || entry.depth > kMaxRepeatNesting) {
    reader_error(entry.file_number, entry.line_number,
                 "More than " + std::to_string(kMaxRepeatNesting) + " nested ~repeat blocks");
  }

  // Each expansion has its own stack, so an "~if" opened inside the block must also be closed
  // inside it.
  ConditionalStack conditions;
  int kind = -1;  // parameter kind of the command in force, -1 none
  std::int32_t last_file = 0, last_line = 0;
  for (std::int32_t k = 1; k <= cycles; ++k) {
    repeat_cycle_counters[entry.depth] = k;
    store_input_line(repeat_marker_line(entry.depth, k), last_file, last_line, 0, 0);

    std::int32_t l = entry.first;
    while (l <= entry.last) {
      const int nested = nested_entry_at(entries, index, count, l);
      if (nested >= 0) {
        if (!conditions.skipping()) expand(entries, nested, count);
        l = entries[nested].last + 1;
        continue;
      }
      const StoredLineInfo info = stored_line_info(kRepeatListSlot, l);
      InputLine text = stored_line_text(kRepeatListSlot, l);
      l += 1;
      last_file = info.file_number;
      last_line = info.line_number;
      set_message_context(kParameterLineCommand, 1, info.file_number, info.line_number);

      const ConditionalDirective directive = conditional_directive(text);
      if (directive != ConditionalDirective::none) {
        apply_conditional(conditions, directive, text, info.file_number, info.line_number, 0);
        continue;
      }
      if (conditions.skipping()) continue;
      const std::string_view trimmed = trim_blanks(line_view(text));
      if (trimmed == "~begin_scope") {
        begin_scope(info.file_number, info.line_number);
        continue;
      }
      if (trimmed == "~end_scope") {
        end_scope(info.file_number, info.line_number);
        continue;
      }
      if (text[0] == '*') {
        kind = parameter_command_kind(line_view(text));
      } else if (kind >= 0) {
        // Definitions are evaluated during expansion, in line order, before the lines and nested
        // counts that follow them.
        read_parameter_definition(text, kind);
      }
      store_input_line(text, info.file_number, info.line_number, info.extra_records, 0);
    }
    // Tested after every cycle, so an open condition cannot carry over into the next one.
    if (conditions.depth > 0) {
      const ConditionalLevel& open = conditions.levels[conditions.depth];
      reader_error(open.file_number, open.line_number, "~if block is not closed by ~end_if");
    }
  }
}

}  // namespace

void expand_repeat_blocks(const RepeatEntry* entries, int index, int count) {
  if (index < 0 || index >= count) return;
  expand(entries, index, count);
}

void empty_repeat_list() {
  const std::int64_t text_slot = db_slot_range("ip_ckey", "c").first + kRepeatListSlot - 1;
  const std::int64_t int_slot = db_slot_range("ip_ikey", "i").first + kRepeatListSlot - 1;
  // Slots count from 1 within their range; last = first - 1 marks one as empty.
  pool_slots[POOL_C][text_slot].last = pool_slots[POOL_C][text_slot].first - 1;
  pool_slots[POOL_I][int_slot].last = pool_slots[POOL_I][int_slot].first - 1;
  keyword_store.repeat_line_count = 0;
  keyword_store.repeat_char_count = 0;
}

InputLine repeat_marker_line(std::int32_t level, std::int32_t cycle) {
  std::string text(kMarkerWord);
  // The word is padded to 19 characters so that level and cycle fill columns 20-29 and 30-39,
  // where read_repeat_marker looks for them.
  text.resize(19, ' ');
  put_i(text, level, 10);
  put_i(text, cycle, 10);
  return make_input_line(text);
}

bool read_repeat_marker(const InputLine& line, std::int32_t& level, std::int32_t& cycle) {
  const std::string_view text = line_view(line);
  // A line always has 160 columns; the first-column test keeps the word
  // comparison off every line that is no marker (this runs for every line).
  if (text[0] != kMarkerWord[0] || !begins(text, kMarkerWord)) return false;
  const std::string level_text(trim_blanks(text.substr(19, 10)));
  const std::string cycle_text(trim_blanks(text.substr(29, 10)));
  level = static_cast<std::int32_t>(std::strtol(level_text.c_str(), nullptr, 10));
  cycle = static_cast<std::int32_t>(std::strtol(cycle_text.c_str(), nullptr, 10));
  return true;
}

bool apply_repeat_marker(const InputLine& line) {
  std::int32_t level = 0, cycle = 0;
  // A blank or unreadable level converts to 0 and is refused here, before it can index the
  // counters.
  if (!read_repeat_marker(line, level, cycle) || level < 1 || level > kMaxRepeatNesting) return false;
  repeat_cycle_counters[level] = cycle;
  return true;
}
