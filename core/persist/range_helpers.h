// Shared steps of the record writers that collect ranges per group.
#pragma once

#include <cmath>
#include <string_view>
#include <vector>

#include "core/persist/result_db_writer.h"

// Running ranges of `values` quantities for each of G groups.
class GroupRanges {
 public:
  GroupRanges(int groups, int values)
      : groups_(groups > 0 ? groups : 0), values_(values), acc_(static_cast<std::size_t>(groups_ * values)) {}
  // Feeds quantity v of group g (from 0); groups outside 0 .. G-1 are left out.
  void add(int g, int v, float x) {
    if (g >= 0 && g < groups_) acc_[static_cast<std::size_t>(g * values_ + v)].add(x);
  }
  // The accumulators of group g (values in a row), null when g is outside
  // 0 .. G-1: a caller feeding many values of one group looks it up once.
  RangeAccumulator* group(int g) {
    return g >= 0 && g < groups_ ? acc_.data() + static_cast<std::size_t>(g * values_) : nullptr;
  }
  void zero_all() {
    for (RangeAccumulator& a : acc_) a.zero();
  }
  const RangeAccumulator& at(int g, int v) const { return acc_[static_cast<std::size_t>(g * values_ + v)]; }
  int groups() const { return groups_; }

 private:
  int groups_;
  int values_;
  std::vector<RangeAccumulator> acc_;
};

// One entry per group for quantity v under (name, source, code, group kind);
// group_id(g) gives the group's user ID.
template <typename GroupId>
void add_group_ranges(ResultDatabaseWriter& w, const GroupRanges& r, int v, std::string_view name, int source,
                      int code, int group_kind, GroupId group_id) {
  for (int g = 0; g < r.groups(); ++g) {
    RangeEntry e;
    e.name = std::string(name.substr(0, kNameFieldBytes));
    e.minimum = r.at(g, v).minimum;
    e.maximum = r.at(g, v).maximum;
    e.source = source;
    e.code = code;
    e.group_kind = group_kind;
    e.group_id = group_id(g);
    w.add_range(g, e);
  }
}

// Magnitude of three components in single precision.
inline float magnitude3(float x, float y, float z) { return std::sqrt(x * x + y * y + z * z); }
