// The line list, the repeat list, the input-file names and the cursor of the
// keyword store.
#include "core/input/keyword_store.h"

#include <algorithm>
#include <cstring>

#include "core/database/allocation.h"
#include "core/database/named_arrays.h"
#include "core/database/pool_growth.h"
#include "core/database/pools.h"

// Appends command lines to slots of the shared character and integer pools, then hands them back
// in order through one cursor. A line is a text record plus a five-integer record holding its text
// offset, so text and integers must be appended in step with the counters here. The slot functions
// turn an array name and sub-slot into positions in the slot table, on which storing and the
// file-name list rest. Lines are stored first, walked next and released last, since release
// empties the list.
KeywordStore keyword_store;

void keyword_store_reset() { keyword_store = KeywordStore{}; }

// Zeroing the counters makes released lines unreachable: lookups by number find none and
// next_stored_line answers "*END". The repeat list's counters and the scopes keep their values.
void release_line_list() {
  db_release_keyword_block(kLineListSlot);
  db_release_pool_tail(POOL_C);
  keyword_store.line_count = 0;
  keyword_store.char_count = 0;
  keyword_store.cursor = 0;
}

SlotHandle named_slot_handle(std::string_view name, std::string_view letter, int sub_slot) {
  const int pool = pool_of_letter(letter);
  if (pool < 0) return {};
  const SlotRange range = db_slot_range(name, letter);
  // Sub-slots count from 1, and 0 is taken as 1: with range.first 200, sub-slots 0 and 1 both give
  // 200 and sub-slot 3 gives 202.
  const std::int64_t k = range.first + std::max(sub_slot, 1) - 1;
  if (k >= range.end || k >= kSlotTableSize) return {};
  return {pool, k};
}

SlotExtent slot_extent(const SlotHandle& handle) {
  if (handle.pool < 0) return {0, 0, 0};
  const PoolSlot& slot = pool_slots[handle.pool][handle.k];
  // Length runs to the start of the next slot, so entry k + 1 must be valid too. With first 101,
  // last 180 and the next slot at 261, filled is 80 and length 160.
  return {slot.first, slot.last - slot.first + 1, pool_slots[handle.pool][handle.k + 1].first - slot.first};
}

SlotExtent named_slot_extent(std::string_view name, std::string_view letter, int sub_slot) {
  return slot_extent(named_slot_handle(name, letter, sub_slot));
}

void truncate_named_slot(std::string_view name, std::string_view letter, int sub_slot, std::int64_t filled) {
  const int pool = pool_of_letter(letter);
  if (pool < 0) return;
  const SlotRange range = db_slot_range(name, letter);
  const std::int64_t k = range.first + std::max(sub_slot, 1) - 1;
  if (k >= range.end || k >= kSlotTableSize) return;
  PoolSlot& slot = pool_slots[pool][k];
  // A count of 0 puts the mark at first - 1, which slot_extent reads as empty; a negative count
  // changes nothing.
  if (filled >= 0 && slot.first + filled - 1 < slot.last) slot.last = slot.first + filled - 1;
}

void store_input_line(const InputLine& text, std::int32_t file_number, std::int32_t line_number,
                      std::int32_t extra_records, std::int32_t repeat_depth) {
  const bool repeat = repeat_depth > 0;
  std::int64_t& chars = repeat ? keyword_store.repeat_char_count : keyword_store.char_count;
  std::int32_t& lines = repeat ? keyword_store.repeat_line_count : keyword_store.line_count;
  const std::int32_t extra = extra_records == 1 ? 1 : 0;
  const std::int32_t width = kRecordLength * (1 + extra);

  // The slots of both lists, found once: every line appends to them.
  static const SlotHandle text_slot[2] = {named_slot_handle("ip_ckey", "c", kLineListSlot),
                                          named_slot_handle("ip_ckey", "c", kRepeatListSlot)};
  // These handles are resolved on the first call only, so the slots must exist before the first
  // line is stored.
  static const SlotHandle info_slot[2] = {named_slot_handle("ip_ikey", "i", kLineListSlot),
                                          named_slot_handle("ip_ikey", "i", kRepeatListSlot)};
  const SlotHandle& text_handle = text_slot[repeat ? 1 : 0];
  const SlotHandle& info_handle = info_slot[repeat ? 1 : 0];
  db_resize_slot("ip_ckey", text_handle.pool, text_handle.k, text.data(), width);
  if (!repeat) {
    // The five integers of the line list double when they run out: the list
    // is emptied once set-up is over, and every lengthening moves the later
    // arrays of the pool. The room it adds is never written before it is
    // used, so it costs address space only.
    const SlotExtent extent = slot_extent(info_handle);
    // The extent is read afresh for each line because growth changes it; the room is made before
    // the append below needs it.
    if (extent.filled + 5 > extent.length) {
      db_extend_long("ip_ikey", kLineListSlot, std::max<std::int64_t>(extent.length, kResizeMinimumStep), "i");
    }
  }
  // The offset is taken before the counter grows: lines of 80, 160 and 80 characters get offsets
  // 0, 80 and 240.
  const std::int32_t values[5] = {file_number, line_number, extra, static_cast<std::int32_t>(chars),
                                  keyword_store.current_scope};
  db_resize_slot("ip_ikey", info_handle.pool, info_handle.k, values, 5);
  lines += 1;
  chars += width;
}

namespace {

// Any other slot number counts as an empty list, which keeps callers from indexing the pools with
// it.
bool stored_line_exists(int list_slot, std::int32_t n) {
  const std::int32_t count = list_slot == kRepeatListSlot ? keyword_store.repeat_line_count
                             : list_slot == kLineListSlot ? keyword_store.line_count
                                                          : 0;
  return n >= 1 && n <= count;
}

}  // namespace

StoredLineInfo stored_line_info(int list_slot, std::int32_t n) {
  if (!stored_line_exists(list_slot, n)) return {0, 0, 0, 0, 0};
  const std::int32_t* words = pool_i + ip_ikey[list_slot] + 5 * (n - 1);
  return {words[0], words[1], words[2], words[3], words[4]};
}

// Leaves the cursor and the current scope alone, and returns tabs as they are stored.
InputLine stored_line_text(int list_slot, std::int32_t n) {
  if (!stored_line_exists(list_slot, n)) return make_input_line("");
  const StoredLineInfo info = stored_line_info(list_slot, n);
  const int width = kRecordLength * (1 + (info.extra_records == 1 ? 1 : 0));
  InputLine line;
  line.fill(' ');
  std::copy_n(pool_c + ip_ckey[list_slot] + info.text_offset, width, line.begin());
  return line;
}

// Only column 1 decides: after the cursor, a data line, a "$" line, a blank line and then "*NODE"
// give 2. The cursor does not move.
std::int64_t data_lines_ahead() {
  std::int64_t lines = 0;
  for (std::int32_t n = keyword_store.cursor + 1; n <= keyword_store.line_count; ++n) {
    const char first = pool_c[ip_ckey[kLineListSlot] + stored_line_info(kLineListSlot, n).text_offset];
    if (first == '*' || first == '~') break;
    if (first != '$' && first != '#') ++lines;
  }
  return lines;
}

StoredLinePosition next_stored_line(InputLine& buffer) {
  if (keyword_store.cursor >= keyword_store.line_count) {
    // Reading past the stored lines: hand out an end line rather than
    // whatever lies behind the list.
    buffer = make_input_line("*END");
    return {0, 0, 0};
  }
  // Advancing first makes the cursor the number of the line being handed out, as lines count from
  // 1.
  keyword_store.cursor += 1;
  const StoredLineInfo info = stored_line_info(kLineListSlot, keyword_store.cursor);
  keyword_store.current_scope = info.scope;
  const int width = kRecordLength * (1 + (info.extra_records == 1 ? 1 : 0));
  char* text = pool_c + ip_ckey[kLineListSlot] + info.text_offset;
  // Tabs read as blanks; most lines hold none, and a search costs less than
  // a pass that rewrites the stored text.
  if (std::memchr(text, '\t', static_cast<std::size_t>(width)) != nullptr) std::replace(text, text + width, '\t', ' ');
  buffer.fill(' ');
  std::copy_n(text, width, buffer.begin());
  return {info.file_number, info.line_number, info.extra_records};
}

// Longer names are cut to 100 characters. Names are not compared, so registering one twice gives
// two file numbers.
std::int32_t register_input_file(std::string_view name) {
  char padded[kFileNameLength];
  std::fill(std::begin(padded), std::end(padded), ' ');
  std::copy_n(name.begin(), std::min<std::size_t>(name.size(), kFileNameLength), padded);
  db_resize("ip_file_list", 1, padded, kFileNameLength, "c");
  return input_file_count();
}

std::int32_t input_file_count() {
  const SlotExtent extent = named_slot_extent("ip_file_list", "c", 1);
  return static_cast<std::int32_t>(std::max<std::int64_t>(extent.filled, 0) / kFileNameLength);
}

std::string input_file_name(std::int32_t f) {
  const SlotExtent extent = named_slot_extent("ip_file_list", "c", 1);
  // The end offset of name f: file 2 ends at 200 and so starts 100 characters into the slot. The
  // 64-bit product cannot overflow.
  const std::int64_t end = std::int64_t{f} * kFileNameLength;
  if (f < 1 || end > std::max(extent.filled, extent.length) || pool_c == nullptr) {
    return std::string(kFileNameLength, ' ');
  }
  return std::string(pool_c + extent.first + end - kFileNameLength, kFileNameLength);
}
