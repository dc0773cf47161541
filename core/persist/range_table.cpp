/*
 * Widens per-group minimum and maximum entries as they are merged, then flattens a table of such
 * lists into one vector grouped by variable. Both steps search linearly, which preserves order of
 * first appearance. Normalising leaves the table untouched.
 */
#include "core/persist/range_table.h"

#include <algorithm>
#include <tuple>

bool range_entry_same_key(const RangeEntry& a, const RangeEntry& b) {
  return a.source == b.source && a.code == b.code && a.group_kind == b.group_kind && a.name == b.name;
}

void merge_range_entry(std::vector<RangeEntry>& list, const RangeEntry& entry) {
  for (RangeEntry& e : list) {
    if (e.group_id == entry.group_id && range_entry_same_key(e, entry)) {
      e.minimum = std::min(e.minimum, entry.minimum);
      e.maximum = std::max(e.maximum, entry.maximum);
      return;
    }
  }
  list.push_back(entry);
}

std::vector<RangeEntry> normalise_range_table(const RangeTable& table) {
  std::vector<const RangeEntry*> all;
  for (const auto& group : table.groups)
    for (const RangeEntry& e : group) all.push_back(&e);
  // Distinct (name, source, group kind) keys in order of first appearance.
  using Key = std::tuple<const std::string*, int, int>;
  // Keys point at names inside the table, so they hold only while its lists stay unchanged.
  std::vector<Key> keys;
  // The code is not compared, unlike in range_entry_same_key: entries differing only in code share
  // one variable.
  auto same = [](const Key& k, const RangeEntry& e) {
    return *std::get<0>(k) == e.name && std::get<1>(k) == e.source && std::get<2>(k) == e.group_kind;
  };
  for (const RangeEntry* e : all) {
    if (std::none_of(keys.begin(), keys.end(), [&](const Key& k) { return same(k, *e); }))
      keys.emplace_back(&e->name, e->source, e->group_kind);
  }
  std::vector<RangeEntry> out;
  out.reserve(keys.size() * static_cast<std::size_t>(std::max(table.group_count, 1)));
  for (const Key& k : keys) {
    int copied = 0;
    for (const RangeEntry* e : all) {
      if (!same(k, *e)) continue;
      RangeEntry c = *e;
      // An untouched RangeAccumulator has minimum 1e20 above maximum -1e20.
      if (c.minimum > c.maximum) c.minimum = c.maximum = 0.0f;
      out.push_back(c);
      ++copied;
    }
    // Padding up to G entries per variable.
    const RangeEntry last = out.back();
    // With G = 3 and one entry copied, two pads follow; more than G entries are all kept.
    for (; copied < table.group_count; ++copied) {
      RangeEntry pad = last;
      pad.minimum = pad.maximum = 0.0f;
      pad.group_kind = 0;
      pad.group_id = 0;
      out.push_back(pad);
    }
  }
  return out;
}
