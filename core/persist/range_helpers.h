// Shared steps of the record writers that collect ranges per group.
#pragma once

#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/threads/team_threads.h"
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
  int values() const { return values_; }
  // Takes in the ranges of values that came after this one's: the first of
  // equal extremes stays, as if all had been fed here in order.
  void merge_following(const GroupRanges& later) {
    for (std::size_t i = 0; i < acc_.size() && i < later.acc_.size(); ++i) {
      if (later.acc_[i].minimum < acc_[i].minimum) acc_[i].minimum = later.acc_[i].minimum;
      if (later.acc_[i].maximum > acc_[i].maximum) acc_[i].maximum = later.acc_[i].maximum;
    }
  }

 private:
  int groups_;
  int values_;
  std::vector<RangeAccumulator> acc_;
};

// Work (element points or element nodes) of a record from which its packing
// runs on a team.
inline constexpr std::int64_t kParallelRecordWork = 4096;

// Runs body(first, last, ranges) over the items [0, n): on a team when the
// work reaches kParallelRecordWork, each thread over one contiguous part
// with ranges of its own, merged in order afterwards, so the ranges (and
// whatever the body writes for each item) are those of one pass in order.
template <typename Body>
void for_items_with_ranges(GroupRanges& ranges, std::int64_t n, std::int64_t work, Body body) {
#if defined(_OPENMP)
  const int threads = team_threads();
  if (work >= kParallelRecordWork && n > 1 && threads > 1) {
    std::vector<GroupRanges> parts(static_cast<std::size_t>(threads), GroupRanges(ranges.groups(), ranges.values()));
    int used = 1;
#pragma omp parallel num_threads(threads)
    {
      const int t = omp_get_thread_num(), team = omp_get_num_threads();
      if (t == 0) used = team;
      body(n * t / team, n * (t + 1) / team, parts[static_cast<std::size_t>(t)]);
    }
    for (int t = 0; t < used; ++t) ranges.merge_following(parts[static_cast<std::size_t>(t)]);
    return;
  }
#endif
  body(0, n, ranges);
}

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
