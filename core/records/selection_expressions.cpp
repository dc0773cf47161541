/*
 * Turns a stored expression line into one flag per node. The IDs stay in expression_ids and the
 * texts in the character pool under the same ordinal, so both are replaced together. Selection
 * splits the text into tokens, replaces each part, part set and geometry by a sorted node list,
 * and then reduces bracket groups from the inside out until the whole line is one group. The
 * caller's flag array doubles as scratch space until the final copy.
 */
#include "core/records/selection_expressions.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/database/allocation.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/expressions/tokenizer.h"
#include "core/input/input_line.h"
#include "core/input/message_codes.h"
#include "core/input/messages.h"
#include "core/mesh/element_types.h"
#include "core/mesh/model_counts.h"
#include "core/records/entity_selection.h"
#include "core/records/geometry_selection.h"

namespace {

constexpr std::int32_t kTokenPart = 6, kTokenPartSet = 7, kTokenGeometry = 9;
// A node list produced here; its id is the list's number.
constexpr std::int32_t kTokenNodeList = 12;

std::vector<std::int32_t> expression_ids;

// k counts from 1. The slice has no terminator and keeps its trailing blanks.
std::string stored_text(int k) {
  if (named_array_empty(POOL_C, named_slot::ip_logical_string)) return {};
  return std::string(pool_c + ip_logical_string + std::int64_t{kSelectionExpressionLength} * (k - 1),
                     kSelectionExpressionLength);
}

// Node lists (node indices in increasing order) and the room they may take
// together: four entries per node, the work array's share for lists.
struct Lists {
  // The increasing order is a precondition of the set intersection and union below, so a list
  // added here must be sorted.
  std::vector<std::vector<std::int32_t>> list;
  std::int64_t used = 0;
  std::int64_t capacity = 0;
  int command = 0;

  // The returned index stays good for the whole selection, because release empties a list but
  // keeps its place.
  int add(std::vector<std::int32_t> nodes) {
    used += static_cast<std::int64_t>(nodes.size());
    if (used > capacity) input_error(command, -1, -1, -1, kMessageNotEnoughMemory, 1);
    list.push_back(std::move(nodes));
    return static_cast<int>(list.size()) - 1;
  }
  void release(int k) {
    used -= static_cast<std::int64_t>(list[k].size());
    list[k].clear();
    list[k].shrink_to_fit();
  }
};

std::vector<std::int32_t> flagged(const std::int32_t* flags, int n) {
  std::vector<std::int32_t> nodes;
  for (int i = 0; i < n; ++i)
    if (flags[i] != 0) nodes.push_back(i + 1);
  return nodes;
}

}  // namespace

void store_selection_expressions(const std::int32_t* ids, const std::string_view* texts, int count) {
  expression_ids.assign(ids, ids + std::max(count, 0));
  if (count <= 0) return;
  const std::int64_t need = std::int64_t{kSelectionExpressionLength} * count;
  const std::int64_t have = pool_slots[POOL_C][named_slot::ip_logical_string + 1].first -
                            pool_slots[POOL_C][named_slot::ip_logical_string].first;
  // The array only grows; fewer expressions than before reuse the room they find.
  if (have < need) db_extend_long("ip_logical_string", 0, need - have, "c");
  for (int k = 0; k < count; ++k) {
    char* to = pool_c + ip_logical_string + std::int64_t{kSelectionExpressionLength} * k;
    // Blanks first, so that a short text leaves no tail of an earlier expression behind; a text
    // over 80 characters is cut.
    std::fill(to, to + kSelectionExpressionLength, ' ');
    std::copy_n(texts[k].data(), std::min<std::size_t>(texts[k].size(), kSelectionExpressionLength), to);
  }
}

int selection_expression_count() { return static_cast<int>(expression_ids.size()); }

void select_nodes_by_expression(int& id, std::int32_t* flags, int command) {
  int k = 0;
  // The first stored expression with the ID wins; k counts from 1 and 0 means none. On both early
  // returns below, flags is left as the caller passed it.
  for (std::size_t i = 0; i < expression_ids.size() && k == 0; ++i)
    if (expression_ids[i] == id) k = static_cast<int>(i) + 1;
  const int n = model_counts.node_count;
  if (k == 0 || n <= 0) {
    if (k == 0) id = -1;
    return;
  }
  InputLine line = make_input_line(stored_text(k));
  TokenList tokens{};
  std::int32_t level = 0, needs[kExpressionNeeds] = {};
  const std::int32_t offsets[5] = {0, 0, 0, 0, 0};
  tokenize_expression(1, kSelectionExpressionLength, tokens, line, level, needs, 0, offsets, 0);
  std::vector<std::int32_t> code(tokens.code, tokens.code + tokens.count);
  std::vector<std::int32_t> ref(tokens.id, tokens.id + tokens.count);

  // Every part, part set and geometry reference becomes a node list.
  Lists lists;
  // All references are expanded before any is combined, so they count together: with 1000 nodes
  // there is room for 4000 entries, and a fifth reference to the whole model would exceed it.
  lists.capacity = 4 * std::int64_t{n};
  lists.command = command;
  for (std::size_t t = 0; t < code.size(); ++t) {
    if (code[t] != kTokenPart && code[t] != kTokenPartSet && code[t] != kTokenGeometry) continue;
    std::fill(flags, flags + n, 0);
    int entity = ref[t];
    if (code[t] == kTokenPart) {
      mark_part_nodes(entity, flags);
    } else if (code[t] == kTokenPartSet) {
      mark_entity_nodes_complete(ENTITY_PART_SET, entity, flags, command);
    } else {
      mark_nodes_in_geometry(entity, flags, command);
    }
    // From here on ref holds an index into lists for this token, no longer an entity ID.
    ref[t] = lists.add(flagged(flags, n));
    code[t] = kTokenNodeList;
  }

  std::vector<std::int32_t> work(static_cast<std::size_t>(n));
  // Each round blanks one "(", so the loop ends. For "(P1 - P2) & G3" the first round leaves its
  // result at the token of P2; the second finds no bracket, skips the blanked ")" and intersects
  // that result with G3.
  for (;;) {
    // The innermost group: after the last "(" up to the first ")" behind it.
    int open = -1;
    for (int t = 0; t < static_cast<int>(code.size()); ++t)
      if (code[t] == kTokenOpen) open = t;
    // A "(" without a ")" behind it reaches to the end of the tokens.
    int close = static_cast<int>(code.size());
    if (open >= 0) {
      for (int t = open + 1; t < static_cast<int>(code.size()); ++t)
        if (code[t] == kTokenClose) {
          close = t;
          break;
        }
    }
    const int first = open + 1, last = close - 1;

    // Set operators: a list after "&" or "|" after an earlier list.
    for (int t = first; t <= last; ++t) {
      if (code[t] != kTokenNodeList) continue;
      int op = t - 1;
      while (op >= first && code[op] == kTokenEmpty) --op;
      if (op < first || (code[op] != kTokenAnd && code[op] != kTokenOr)) continue;
      int before = op - 1;
      while (before >= first && code[before] == kTokenEmpty) --before;
      if (before < first || code[before] != kTokenNodeList) continue;
      const std::vector<std::int32_t>& a = lists.list[ref[before]];
      const std::vector<std::int32_t>& b = lists.list[ref[t]];
      std::vector<std::int32_t> combined;
      if (code[op] == kTokenAnd) {
        std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(combined));
      } else {
        std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(combined));
      }
      // The combined list must be complete before this point, since the releases empty a and b,
      // and add may move the lists they refer to. Releasing first also frees the room that the
      // result is charged for.
      lists.release(ref[before]);
      lists.release(ref[t]);
      // The result takes the right operand's place, where the next operator finds it as its left
      // one. With P1 = {1, 2}, P2 = {3} and P3 = {2, 3}, "P1 | P2 & P3" gives {1, 2, 3} and then
      // {2, 3}.
      ref[t] = lists.add(std::move(combined));
      code[before] = kTokenEmpty;
      code[op] = kTokenEmpty;
    }

    // Additions and removals, left to right.
    std::fill(work.begin(), work.end(), 0);
    bool adding = true;
    int last_list = -1;
    for (int t = first; t <= last; ++t) {
      if (code[t] == kTokenPlus) {
        adding = true;
      } else if (code[t] == kTokenMinus) {
        adding = false;
      } else if (code[t] == kTokenNodeList) {
        // The last list naming a node decides: in "P1 - P2 + P3" a node in all three goes 1, 0, 1
        // and is selected. A sign holds until the next one.
        for (const std::int32_t node : lists.list[ref[t]]) work[node - 1] = adding ? 1 : 0;
        lists.release(ref[t]);
        last_list = t;
      } else {
        continue;
      }
      code[t] = kTokenEmpty;
    }
    if (open < 0) {
      std::copy(work.begin(), work.end(), flags);
      return;
    }
    code[open] = kTokenEmpty;
    if (close < static_cast<int>(code.size())) code[close] = kTokenEmpty;
    // An empty result still becomes a list, so that "(P1 - P1) & G3" selects nothing. A group that
    // held no list leaves only blanks.
    if (last_list >= 0) {
      code[last_list] = kTokenNodeList;
      ref[last_list] = lists.add(flagged(work.data(), n));
    }
  }
}
