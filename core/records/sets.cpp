/*
 * Reads the node, element, face and geometry sets straight from the keyword store, turns user IDs
 * into model indices and reports the sets. A command is a run of integers, set ID first, ended by
 * a separator, with its title in the character slot. Lookups go through cached position tables,
 * which have to be forgotten when a new set-up starts. The element and face builders run twice: a
 * counting pass returns the room needed, and pass 2 fills the arrays, so both passes must count
 * alike.
 */
#include "core/records/sets.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/database/allocation.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/input/attention.h"
#include "core/input/keyword_codes.h"
#include "core/input/keyword_store.h"
#include "core/input/message_codes.h"
#include "core/input/messages.h"
#include "core/input/parser.h"
#include "core/input/report_writers.h"
#include "core/mesh/element_types.h"
#include "core/mesh/faces.h"
#include "core/mesh/geometry.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/model_counts.h"
#include "core/records/setup_records.h"

namespace {

constexpr int kMembersPerLine = 8;
// A face is given by four node IDs, the fourth 0 when it has three corners. An entry of the split
// list takes twelve integers.
constexpr int kFaceGroup = 4;
constexpr int kSplitEntry = 12;
constexpr int kAttentionEmptyNodeSet = 8;
constexpr int kAttentionEmptyElementSet = 13;

// The length is the distance to the start of the next slot, so it is the allocated extent of the
// array and not a count of entries in use.
std::int64_t array_length(int slot) {
  return pool_slots[POOL_I][slot + 1].first - pool_slots[POOL_I][slot].first;
}

// Data line and field of member k (from 1) of a record with 8 members per
// line after the set-ID line (and the title line when there is one).
int member_line(int k, int title_flag) { return (k - 1) / kMembersPerLine + 2 + title_flag; }
// Member 9 of a record with a title is at line (9 - 1) / 8 + 2 + 1 = 4, field 8 % 8 + 1 = 1.
int member_field(int k) { return (k - 1) % kMembersPerLine + 1; }

// The flag is added to line numbers in error reports, because a title line moves the members down
// by one.
int title_flag_of(int code, int k) {
  std::string title;
  int flag = 0;
  copy_title(set_record_title(code, k), title, flag);
  return flag;
}

std::string display_title(int code, int k) {
  std::string title;
  int flag = 0;
  copy_title(set_record_title(code, k), title, flag);
  return title;
}

// Positions of the commands of one set keyword, found by one scan of the
// code's slot and kept while the slot keeps its place, length and command
// count (and until the next set-up starts): a deck of thousands of sets
// then locates each set and title in logarithmic or constant time instead of
// rescanning every earlier command on every lookup.
struct RecordIndex {
  const std::int32_t* data = nullptr;  // first integer of the slot when built
  std::int64_t filled = -1;
  // Real counts are clamped to 0 or more, so -1 keeps a fresh entry from passing as already built,
  // even for a code without commands.
  int count = -1;
  std::vector<std::int64_t> first;  // command k: position of its set ID at k - 1
  std::vector<std::int64_t> last;   // and of its last member
  // These are copies of the IDs. A set ID rewritten in place changes neither place, length nor
  // count, so it would go unnoticed here until the index is forgotten.
  std::vector<std::pair<std::int32_t, int>> by_id;  // (set ID, command), sorted
};

struct TitleIndex {
  const char* data = nullptr;
  std::int64_t filled = -1;
  int count = -1;
  std::vector<std::int64_t> at;  // command k: offset of its title at k - 1
};

std::unordered_map<int, RecordIndex> record_indexes;

// Set members that name no node or element, listed once each in set-up-only
// mode (every use of a set checks its members): keyed by command code,
// record and member position.
std::set<std::tuple<int, int, std::int64_t>> listed_member_errors;

// An invalid member of a set record at its line and field: in set-up-only
// mode it is listed once and left out of the set, so that the commands that
// use the set are still checked; otherwise it ends the run.
void invalid_member(int code, int record, int line, int field, int message, std::int32_t id, std::int64_t at) {
  if (!input_errors_passable()) input_error_value(code, record, line, field, message, 1, id);
  if (listed_member_errors.insert({code, record, at}).second) input_error_value(code, record, line, field, message, 0, id);
}
std::unordered_map<int, TitleIndex> title_indexes;

// The reference points into record_indexes; a later call for the same code may rebuild the entry
// behind it, and forgetting the index ends its life.
const RecordIndex& record_index(int code) {
  const SlotExtent slot = named_slot_extent("ip_ikey", "i", code);
  const int count = std::max(keyword_record_counts[code], 0);
  RecordIndex& index = record_indexes[code];
  const std::int32_t* data = pool_i + slot.first;
  if (index.data == data && index.filled == slot.filled && index.count == count) return index;
  index = RecordIndex{};
  index.data = data;
  index.filled = slot.filled;
  index.count = count;
  index.first.resize(static_cast<std::size_t>(count));
  index.last.resize(static_cast<std::size_t>(count));
  index.by_id.resize(static_cast<std::size_t>(count));
  const std::int64_t filled = slot.filled;
  // Positions count from 1. For the integers 7, 11, 12, separator, 8, 13, separator, command 1
  // gets first 1 and last 3, command 2 gets first 5 and last 6, and by_id becomes (7, 1), (8, 2).
  std::int64_t at = 1;
  for (int k = 1; k <= count; ++k) {
    // The search for the end starts behind the set ID, so a command without members gets last
    // equal to first.
    std::int64_t end = at + 1;
    while (end <= filled && data[end - 1] != kRecordSeparatorInt) ++end;
    index.first[k - 1] = at;
    index.last[k - 1] = end - 1;
    index.by_id[k - 1] = {set_int(code, at), k};
    if (at <= filled) {
      while (at <= filled && data[at - 1] != kRecordSeparatorInt) ++at;
      ++at;
    }
  }
  // Pairs with the same ID sort by command number, which lets record_of_set return the earliest
  // command.
  std::sort(index.by_id.begin(), index.by_id.end());
  return index;
}

const TitleIndex& title_index(int code) {
  const SlotExtent slot = named_slot_extent("ip_ckey", "c", code);
  const int count = std::max(keyword_record_counts[code], 0);
  TitleIndex& index = title_indexes[code];
  const char* data = pool_c + slot.first;
  if (index.data == data && index.filled == slot.filled && index.count == count) return index;
  index = TitleIndex{};
  index.data = data;
  index.filled = slot.filled;
  index.count = count;
  index.at.resize(static_cast<std::size_t>(count));
  std::int64_t at = 0;
  for (int k = 1; k <= count; ++k) {
    index.at[k - 1] = at;
    if (at < slot.filled) {
      // The separator is looked for only at steps of a whole title length, so the same character
      // inside a title does not end it. With title length L the second title starts at L + 1 when
      // the first fills one block.
      at += kSetTitleLength;
      while (at < slot.filled && data[at] != kRecordSeparatorChar) at += kSetTitleLength;
      at += 1;
    }
  }
  return index;
}

// Ordinal of the first command of the code whose set ID is set_id; 0 when none.
int record_of_set(int code, int set_id) {
  const RecordIndex& index = record_index(code);
  // Commands count from 1, so the pair with 0 sorts before every command of that ID. For commands
  // with IDs 5, 3, 5 the table is (3, 2), (5, 1), (5, 3), and set 5 gives command 1.
  const auto found = std::lower_bound(index.by_id.begin(), index.by_id.end(), std::pair<std::int32_t, int>{set_id, 0});
  return found != index.by_id.end() && found->first == set_id ? found->second : 0;
}

// Per entry of ids the number of earlier entries with the same value.
std::vector<int> earlier_equal_counts(const std::vector<std::int32_t>& ids) {
  // Sorting by value and then by position puts equal IDs side by side in deck order, and each one
  // counts one more than its left neighbour: 5, 3, 5, 5 gives 0, 0, 1, 2.
  std::vector<std::pair<std::int32_t, int>> sorted(ids.size());
  for (std::size_t k = 0; k < ids.size(); ++k) sorted[k] = {ids[k], static_cast<int>(k)};
  std::sort(sorted.begin(), sorted.end());
  std::vector<int> earlier(ids.size(), 0);
  for (std::size_t k = 1; k < sorted.size(); ++k)
    if (sorted[k].first == sorted[k - 1].first) earlier[sorted[k].second] = earlier[sorted[k - 1].second] + 1;
  return earlier;
}

// Node-set checks of a located record.
void check_node_set_members(int record, std::int64_t first, std::int64_t last) {
  // first is the position behind the set ID, so first > last means that the command has no member
  // fields at all.
  if (first > last) input_error(kKeywordSetNode, record, 1, 1, kMessageEmptySet, 1);
  const int flag = title_flag_of(kKeywordSetNode, record);
  for (std::int64_t at = first; at <= last; ++at) {
    const std::int32_t v = set_int(kKeywordSetNode, at);
    if (v == 0 || node_u2i(v, 0) != 0) continue;
    // Zero fields are skipped by the check but still counted here, otherwise the reported line and
    // field would not match the deck.
    const int k = static_cast<int>(at - first + 1);
    invalid_member(kKeywordSetNode, record, member_line(k, flag), member_field(k), kMessageInvalidNodeId, v, at);
  }
}

// Returns the element's index and sets its type, or returns 0 when the ID is outside 1 to the
// largest element ID or is unknown. The type has no meaning after a 0.
int element_pair(std::int32_t id, int& type) {
  if (id < 1 || id > model_counts.max_element_id) return 0;
  int index = 0;
  type = element_u2i(id, index, type);
  return type == 0 ? 0 : index;
}

void write_attention_empty(std::string_view text, int id, int flag) {
  att_int(text, id, static_cast<int>(text.size()), 10);
  att_blank_line();
  raise_warning_flag(flag);
}

}  // namespace

// The position counts from 1 within the code's integers. The result refers to the pool itself, so
// assigning to it changes the stored command, and it must not be kept while the pool may move.
std::int32_t& set_int(int code, std::int64_t position) { return pool_i[ip_ikey[code] + position - 1]; }

std::string_view set_record_title(int code, int k) {
  const TitleIndex& index = title_index(code);
  std::int64_t at = 0;
  if (k >= 1 && k <= index.count) {
    at = index.at[k - 1];
  } else {
    // An ordinal above the indexed count is reached by stepping over titles one at a time, as the
    // index does; one below 1 gives the first title.
    for (int r = 1; r < k && at < index.filled; ++r) {
      at += kSetTitleLength;
      while (at < index.filled && index.data[at] != kRecordSeparatorChar) at += kSetTitleLength;
      at += 1;
    }
  }
  // A title that does not fit completely in the filled part comes back as an empty view, never as
  // a partial one. Otherwise the view points into the pool and lasts only as long as the text
  // there.
  if (at + kSetTitleLength > index.filled) return {};
  return {index.data + at, static_cast<std::size_t>(kSetTitleLength)};
}

// Returns the position of the set ID, not of the first member. Callers add 1 to reach the members,
// or 2 for geometry sets, and read up to and including last.
std::int64_t set_record_range(int code, int k, std::int64_t& last) {
  const RecordIndex& index = record_index(code);
  if (k >= 1 && k <= index.count) {
    last = index.last[k - 1];
    return index.first[k - 1];
  }
  const std::int64_t filled = index.filled;
  const std::int32_t* data = index.data;
  std::int64_t at = 1;
  for (int r = 1; r < k && at <= filled; ++r) {
    while (at <= filled && data[at - 1] != kRecordSeparatorInt) ++at;
    ++at;
  }
  // If the walk ran past the filled part, this gives last equal to the returned position, which
  // callers see as a set without members.
  std::int64_t end = at + 1;
  while (end <= filled && data[end - 1] != kRecordSeparatorInt) ++end;
  last = end - 1;
  return at;
}

// The listed errors go together with the positions: their keys are command ordinals and positions,
// which mean something else in another deck.
void forget_set_record_index() {
  record_indexes.clear();
  title_indexes.clear();
  listed_member_errors.clear();
}

namespace {
// Keyed by the ordinal of the node-set command, not by its set ID, and holding user node IDs.
// Several generators may add to one command.
std::unordered_map<int, std::vector<std::int32_t>> generated_members;
}  // namespace

void add_generated_set_members(int k, const std::vector<std::int32_t>& node_ids) {
  if (node_ids.empty()) return;
  std::vector<std::int32_t>& list = generated_members[k];
  list.insert(list.end(), node_ids.begin(), node_ids.end());
}

const std::vector<std::int32_t>& generated_set_members(int k) {
  // A shared empty list lets the function return a reference for a command without generated
  // members and without creating an entry for it.
  static const std::vector<std::int32_t> none;
  const auto it = generated_members.find(k);
  return it == generated_members.end() ? none : it->second;
}

void forget_generated_set_members() { generated_members.clear(); }

// Hands back the member positions of the first command with this ID. An unknown ID becomes -1 with
// both positions 0, so a caller that needs the ID afterwards must keep its own copy. Node sets
// also have their members checked on each call.
void find_set_in_keywords(int& set_id, int code, std::int64_t& first, std::int64_t& last) {
  first = last = 0;
  const int record = record_of_set(code, set_id);
  if (record == 0) {
    set_id = -1;
    return;
  }
  first = set_record_range(code, record, last) + 1;
  if (code == kKeywordSetNode) check_node_set_members(record, first, last);
}

// Appends node indices to what the list already holds, in stored order and with repeats. An
// unknown set adds nothing, and members that name no node are passed over without a message.
void set_member_nodes(int set_id, std::vector<std::int32_t>& nodes) {
  const int record = record_of_set(kKeywordSetNode, set_id);
  if (record == 0) return;
  std::int64_t last = 0;
  const std::int64_t first = set_record_range(kKeywordSetNode, record, last) + 1;
  for (std::int64_t at = first; at <= last; ++at) {
    const std::int32_t v = set_int(kKeywordSetNode, at);
    const int node = v != 0 ? node_u2i(v, 0) : 0;
    if (node != 0) nodes.push_back(node);
  }
  for (const std::int32_t v : generated_set_members(record)) {
    const int node = node_u2i(v, 0);
    if (node != 0) nodes.push_back(node);
  }
}

// The code decides what output means: one flag per node, one flag per face, or pairs of element
// index and type. Flags are only ever set, so the caller must clear them first; for elements there
// must be room for two integers per member. The return value is the number of pairs, and 0 for the
// other kinds.
int mark_set_nodes(int& set_id, int code, std::int32_t* output) {
  std::int64_t first = 0, last = 0;
  find_set_in_keywords(set_id, code, first, last);
  if (set_id == -1) return 0;
  const int record = record_of_set(code, set_id);
  int pairs = 0;
  if (code == kKeywordSetNode) {
    for (std::int64_t at = first; at <= last; ++at) {
      const std::int32_t v = set_int(code, at);
      if (v == 0) continue;
      const int node = node_u2i(v, 0);
      if (node == 0) {
        // Listed by the member check (in set-up-only mode it goes on).
        if (!input_errors_passable()) input_error_value(code, record, -1, -1, kMessageInvalidNodeId, 1, v);
        continue;
      }
      output[node - 1] = 1;
    }
    // Generated members name nodes the generator wrote; one that a later
    // edit merged away is passed over.
    for (const std::int32_t v : generated_set_members(record)) {
      const int node = node_u2i(v, 0);
      if (node != 0) output[node - 1] = 1;
    }
  } else if (code == kKeywordSetFace) {
    // Only whole groups are read: seven integers give one face, and the last three are ignored.
    for (std::int64_t at = first; at + kFaceGroup - 1 <= last; at += kFaceGroup) {
      int corners[4];
      for (int j = 0; j < kFaceGroup; ++j) {
        const std::int32_t v = set_int(code, at + j);
        corners[j] = v != 0 ? node_u2i(v, 0) : 0;
      }
      // A group whose first node is zero or unknown is skipped, and below so is one that matches
      // no face; this reading of face sets reports neither.
      if (corners[0] == 0) continue;
      const int face = find_face_by_nodes_conn(pool_i + ip_node_ccon1, pool_i + ip_node_ccon2, pool_i + ip_face_1,
                                               corners);
      if (face != 0) output[face - 1] = 1;
    }
  } else if (code == kKeywordSetElement) {
    const int flag = title_flag_of(code, record);
    for (std::int64_t at = first; at <= last; ++at) {
      const std::int32_t v = set_int(code, at);
      if (v == 0) continue;
      int type = 0;
      const int index = element_pair(v, type);
      if (index == 0) {
        const int k = static_cast<int>(at - first + 1);
        invalid_member(code, record, member_line(k, flag), member_field(k), kCodeMaterialCommands, v, at);
        continue;
      }
      // Pairs are packed: zero and invalid members leave no gap, so pairs can be smaller than the
      // number of member fields.
      output[2 * pairs] = index;
      output[2 * pairs + 1] = type;
      ++pairs;
    }
  }
  return pairs;
}

void check_duplicate_set_ids(int code) {
  const int commands = keyword_record_counts[code];
  std::vector<std::int32_t> ids(commands);
  for (int k = 1; k <= commands; ++k) {
    std::int64_t last = 0;
    ids[k - 1] = set_int(code, set_record_range(code, k, last));
  }
  const std::vector<int> earlier = earlier_equal_counts(ids);
  // The inner loop runs once per earlier command with the same ID, so a first or single use
  // reports nothing.
  for (int k = 2; k <= commands; ++k)
    for (int j = 0; j < earlier[k - 1]; ++j) input_error(code, k, 1 + title_flag_of(code, k), 1, kMessageSetDefinedMoreThanOnce, 1);
}

// ---------------------------------------------------------- element sets

int element_set_count() { return static_cast<int>(array_length(named_slot::ip_element_set_id)); }

// The set-ID array is written in both passes and must exist before the first; the pointer and list
// arrays are touched only in pass 2. Pointers count from 1: two sets with 3 and 2 usable elements
// give pointers 1, 4, 6 and a size of 10 integers.
void build_element_sets(int pass, PassCounts<1>& sizes) {
  const int commands = keyword_record_counts[kKeywordSetElement];
  std::int64_t entries = 0;
  if (pass == 2) pool_i[ip_element_set_ptr] = 1;
  for (int e = 1; e <= commands; ++e) {
    std::int64_t last = 0;
    const std::int64_t first = set_record_range(kKeywordSetElement, e, last);
    pool_i[ip_element_set_id + e - 1] = set_int(kKeywordSetElement, first);
    for (std::int64_t at = first + 1; at <= last; ++at) {
      const std::int32_t v = set_int(kKeywordSetElement, at);
      if (v == 0) continue;
      int type = 0;
      const int index = element_pair(v, type);
      // Members without an element are left out in both passes alike; skipping them in only one
      // would make the list differ from the counted room.
      if (index == 0) continue;
      if (pass == 2) {
        pool_i[ip_element_set_list + 2 * entries] = index;
        pool_i[ip_element_set_list + 2 * entries + 1] = type;
      }
      ++entries;
    }
    if (pass == 2) pool_i[ip_element_set_ptr + e] = static_cast<std::int32_t>(entries + 1);
  }
  const std::vector<int> earlier =
      earlier_equal_counts(std::vector<std::int32_t>(pool_i + ip_element_set_id, pool_i + ip_element_set_id + commands));
  for (int k = 2; k <= commands; ++k)
    for (int j = 0; j < earlier[k - 1]; ++j)
      input_error_value(kKeywordSetElement, k, 1, 1, kMessageMultiplyDefinedElementSetId, 1, pool_i[ip_element_set_id + k - 1]);
  sizes[0] = 2 * entries;
}

void report_element_sets() {
  const int commands = keyword_record_counts[kKeywordSetElement];
  if (commands == 0) return;
  echo_heading("[ ELEMENT SETS ]");
  echo_blank_line();
  std::vector<std::int32_t> ids;
  for (int e = 1; e <= commands; ++e) {
    std::int64_t last = 0;
    const std::int32_t set_id = set_int(kKeywordSetElement, set_record_range(kKeywordSetElement, e, last));
    const std::string title = display_title(kKeywordSetElement, e);
    const int flag = title_flag_of(kKeywordSetElement, e);
    const int record = record_of_set(kKeywordSetElement, set_id);
    const std::int64_t first = set_record_range(kKeywordSetElement, record, last) + 1;
    ids.clear();
    for (std::int64_t at = first; at <= last; ++at) {
      const std::int32_t v = set_int(kKeywordSetElement, at);
      if (v == 0) continue;
      int type = 0;
      if (element_pair(v, type) == 0) {
        const int k = static_cast<int>(at - first + 1);
        input_error(kKeywordSetElement, e, member_line(k, flag), member_field(k), kMessageInvalidElementId, 1);
      }
      // User IDs are collected in stored order, with repeats, so the reported number counts
      // entries and not distinct elements.
      ids.push_back(v);
    }
    if (!ids.empty()) bnfo_write_ints(kBnfoElementSet, set_id, ids.data(), static_cast<int>(ids.size()));
    echo_int(report_label("SET ID"), set_id, 30, 1);
    echo_text(report_label("TITLE"), title, 30);
    echo_int(report_label("Number of elements"), static_cast<std::int32_t>(ids.size()), 30, 1);
    echo_blank_line();
    if (ids.empty()) write_attention_empty("Empty element set with id ", set_id, kAttentionEmptyElementSet);
  }
}

// -------------------------------------------------------------- node sets

void report_node_sets() {
  const int commands = keyword_record_counts[kKeywordSetNode];
  if (commands == 0) return;
  echo_heading("[ NODE SETS ]");
  echo_blank_line();
  const int nodes = model_counts.node_count;
  // The flags are all zero between sets: only the members' flags are read
  // and cleared again, so a deck of many sets costs its members, not its
  // sets times its nodes.
  std::vector<std::int32_t> flags(std::max(nodes, 1));
  std::vector<std::int32_t> ids;
  std::vector<std::int32_t> members;
  for (int k = 1; k <= commands; ++k) {
    std::int64_t last = 0;
    int set_id = set_int(kKeywordSetNode, set_record_range(kKeywordSetNode, k, last));
    // mark_set_nodes may turn set_id into -1, so the ID from the deck is kept for the report.
    const int reported = set_id;
    const std::string title = display_title(kKeywordSetNode, k);
    mark_set_nodes(set_id, kKeywordSetNode, flags.data());
    members.clear();
    if (set_id != -1) set_member_nodes(reported, members);
    ids.clear();
    // The sort fixes the output order by node index, whatever order the deck and the generators
    // gave.
    std::sort(members.begin(), members.end());
    for (const std::int32_t n : members) {
      // Clearing the flag at the first sight of a node drops repeats: members 4, 9, 4 are sorted
      // to 4, 4, 9 and list node 4 once. It also leaves the flags at zero for the next set.
      if (flags[n - 1] == 0) continue;
      flags[n - 1] = 0;
      ids.push_back(node_i2u(n));
    }
    if (!ids.empty()) bnfo_write_ints(kBnfoNodeSet, reported, ids.data(), static_cast<int>(ids.size()));
    echo_int(report_label("SET ID"), reported, 30, 1);
    echo_text(report_label("TITLE"), title, 30);
    echo_int(report_label("Number of nodes"), static_cast<std::int32_t>(ids.size()), 30, 1);
    echo_blank_line();
    if (ids.empty()) write_attention_empty("Empty node set with id ", reported, kAttentionEmptyNodeSet);
  }
}

// -------------------------------------------------------------- face sets

int face_set_count() { return static_cast<int>(array_length(named_slot::ip_face_set_id)); }

namespace {

// A face-set group whose corners are split nodes names the face of the
// group entries nearest to the centroid of the given corners; the corners
// and the stored member IDs take that face's nodes.
void retarget_split_corners(std::int64_t at, int* corners) {
  const int count = corners[3] != 0 ? 4 : 3;
  bool any = false;
  // The second of the two integers kept per node is its split group, 0 for a node that was not
  // split. Without any split corner the given nodes are left as they are.
  for (int j = 0; j < count; ++j)
    if (pool_i[ip_split_n2g + 2 * std::int64_t{corners[j] - 1} + 1] != 0) any = true;
  if (!any) return;
  double centre[3] = {0.0, 0.0, 0.0};
  for (int j = 0; j < count; ++j)
    for (int d = 0; d < 3; ++d) centre[d] += pool_r[ip_node_coord + 3 * std::int64_t{corners[j] - 1} + d] / count;
  double best = 1e20;
  int chosen = 0;
  for (int j = 0; j < count; ++j) {
    const int group = pool_i[ip_split_n2g + 2 * std::int64_t{corners[j] - 1} + 1];
    if (group == 0) continue;
    // Groups and entries count from 1 and the upper pointer is exclusive: with pointers 1, 4, 6
    // group 2 owns entries 4 and 5, and entry 4 starts at offset 12 * 3 = 36.
    for (int entry = pool_i[ip_split_ptr + group - 1]; entry < pool_i[ip_split_ptr + group]; ++entry) {
      const std::int32_t* rec = pool_i + ip_split_list + kSplitEntry * std::int64_t{entry - 1};
      for (int m = 6; m <= 8; ++m) {
        const int f = rec[m];
        if (f == 0) continue;
        const double* c = pool_r + ip_face_center + 3 * std::int64_t{f - 1};
        const double dx = c[0] - centre[0], dy = c[1] - centre[1], dz = c[2] - centre[2];
        const double distance = std::sqrt(dx * dx + dy * dy + dz * dz);
        // The strict comparison keeps the first of several equally near faces, so the choice
        // depends on corner and entry order alone.
        if (distance < best) {
          best = distance;
          chosen = f;
        }
      }
    }
  }
  // Without a candidate the corners stay as given, and the caller's face lookup decides whether
  // they name a face.
  if (chosen == 0) return;
  const std::int32_t* face = pool_i + ip_face_1 + kFaceRecord * std::int64_t{chosen - 1};
  for (int j = 0; j < 4; ++j) {
    corners[j] = face[j];
    // Storing the new IDs lets later readers of the command find the same face. They replace
    // existing integers, so the indexed positions stay right. A zero fourth corner has no user ID
    // and is not written.
    if (j < 3 || face[j] != 0) set_int(kKeywordSetFace, at + j) = node_i2u(face[j]);
  }
}

// Prints the node IDs as they are stored at this moment, thus after any change for split nodes,
// and leaves out a zero fourth one. It ends the program.
[[noreturn]] void report_invalid_face(std::int64_t at) {
  std::string line = "Invalid face with nodes:";
  for (int j = 0; j < kFaceGroup; ++j) {
    const std::int32_t v = set_int(kKeywordSetFace, at + j);
    if (j == 3 && v == 0) break;
    line += fmt::format("{:10d}", v);
  }
  console_and_report_line("Error in command *SET_FACE");
  console_and_report_line(line);
  stop_setup(1);
}

}  // namespace

// The counting pass only counts groups of four and does not look at their nodes. Pass 2 resolves
// each group to a face index, fills list and pointers and writes the report, so the nodes, the
// faces and, with split groups, the face centres must be ready by then.
void build_face_sets(int pass, PassCounts<1>& sizes) {
  const int commands = keyword_record_counts[kKeywordSetFace];
  std::int64_t k = 0;
  if (pass == 2) pool_i[ip_face_set_ptr] = 1;
  for (int d = 1; d <= commands; ++d) {
    std::int64_t last = 0;
    const std::int64_t first = set_record_range(kKeywordSetFace, d, last);
    const std::int32_t set_id = set_int(kKeywordSetFace, first);
    pool_i[ip_face_set_id + d - 1] = set_id;
    const int flag = title_flag_of(kKeywordSetFace, d);
    const std::int64_t start = k;
    // Each face has its own data line, so the line number advances with the group, starting behind
    // the set-ID line and the title line if there is one.
    int line = 2 + flag;
    for (std::int64_t at = first + 1; at + kFaceGroup - 1 <= last; at += kFaceGroup, ++line) {
      ++k;
      if (pass != 2) continue;
      int corners[4];
      for (int j = 0; j < kFaceGroup; ++j) {
        const std::int32_t v = set_int(kKeywordSetFace, at + j);
        corners[j] = v != 0 ? node_u2i(v, 0) : 0;
        // A zero is accepted only as the fourth corner; a fourth ID that is not zero must name a
        // node like the other three.
        if (corners[j] == 0 && (j < 3 || v != 0))
          input_error(kKeywordSetFace, d, line, j + 1, kMessageInvalidNodeId, 1);
      }
      // This has to come before the lookup, which would otherwise search with the corners from
      // before the split.
      if (model_counts.split_group_count > 0) retarget_split_corners(at, corners);
      const int face = find_face_by_nodes_conn(pool_i + ip_node_ccon1, pool_i + ip_node_ccon2, pool_i + ip_face_1,
                                               corners);
      if (face == 0) report_invalid_face(at);
      pool_i[ip_face_set_list + k - 1] = face;
    }
    if (pass != 2) continue;
    pool_i[ip_face_set_ptr + d] = static_cast<std::int32_t>(k + 1);
    // The heading goes out with the first set, so a deck without face sets prints none.
    if (d == 1) {
      echo_heading("[ FACE SETS ]");
      echo_blank_line();
    }
    echo_int(report_label("FACE SET ID"), set_id, 30, 1);
    echo_text(report_label("TITLE"), display_title(kKeywordSetFace, d), 30);
    echo_int(report_label("Number of faces in set"), static_cast<std::int32_t>(k - start), 30, 1);
    echo_blank_line();
    if (k > start)
      bnfo_write_ints(kBnfoFaceSet, set_id, pool_i + ip_face_set_list + start, static_cast<int>(k - start));
  }
  sizes[0] = k;
}

// ----------------------------------------------------------- geometry sets

void check_and_report_geometry_sets() {
  const int commands = keyword_record_counts[kKeywordSetGeometry];
  if (commands == 0) return;
  std::vector<std::int32_t> ids(commands);
  for (int k = 1; k <= commands; ++k) {
    std::int64_t last = 0;
    ids[k - 1] = set_int(kKeywordSetGeometry, set_record_range(kKeywordSetGeometry, k, last));
  }
  const std::vector<int> earlier = earlier_equal_counts(ids);
  for (int k = 2; k <= commands; ++k)
    for (int j = 0; j < earlier[k - 1]; ++j)
        input_error(kKeywordSetGeometry, k, 1 + title_flag_of(kKeywordSetGeometry, k), 1, kMessageDuplicatedGeometrySetId,
                    1);
  // A geometry takes ten integers, with its user ID in the first.
  const int geometries = static_cast<int>(array_length(named_slot::ip_geo_idata) / 10);
  auto known = [&](std::int32_t id) {
    for (int g = 1; g <= geometries; ++g)
      if (pool_i[ip_geo_idata + 10 * std::int64_t{g - 1}] == id) return true;
    return false;
  };
  for (int k = 1; k <= commands; ++k) {
    std::int64_t last = 0;
    const std::int64_t first = set_record_range(kKeywordSetGeometry, k, last);
    const int flag = title_flag_of(kKeywordSetGeometry, k);
    // Members start two positions behind the set ID, since one more integer stands between them.
    // The subtraction below therefore numbers the first member 1.
    for (std::int64_t at = first + 2; at <= last; ++at) {
      const std::int32_t v = set_int(kKeywordSetGeometry, at);
      // A member may be negative; its sign does not matter for the check, so -5 needs geometry 5
      // to exist.
      if (v == 0 || known(std::abs(v))) continue;
      const int m = static_cast<int>(at - first - 1);
      input_error(kKeywordSetGeometry, k, member_line(m, flag), member_field(m), kMessageInvalidGeometryId, 1);
    }
  }
  std::vector<std::int32_t> members;
  for (int k = 1; k <= commands; ++k) {
    std::int64_t last = 0;
    const std::int64_t first = set_record_range(kKeywordSetGeometry, k, last);
    if (k == 1) {
      echo_heading("[ GEOMETRY SETS ]");
      echo_blank_line();
    }
    echo_int(report_label("SET ID"), ids[k - 1], 30, 1);
    echo_text(report_label("TITLE"), display_title(kKeywordSetGeometry, k), 30);
    echo_blank_line();
    members.clear();
    for (std::int64_t at = first + 2; at <= last; ++at) members.push_back(set_int(kKeywordSetGeometry, at));
    // The list is cut behind its last positive member: 3, -5, 7, 0, 0 shows the first three
    // entries, with -5 among them. A set without a positive member prints only the label.
    int shown = 0;
    for (int m = 1; m <= static_cast<int>(members.size()); ++m)
      if (members[m - 1] > 0) shown = m;
    echo_label(report_label("Geometries in set:"), 30);
    if (shown > 0) echo_id_list(members.data(), 1, shown, 0);
    echo_blank_line();
  }
}
