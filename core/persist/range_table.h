// Per-state ranges (minimum and maximum) of every output variable per group
// (part, SPH group, rebar part, particle sub-domain), written after the state
// marker as record 1021 so that a reader sees all ranges without opening the
// state file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Sources of range entries.
inline constexpr int kRangeSourceElements = 1;
inline constexpr int kRangeSourceSph = 4;
inline constexpr int kRangeSourceRebar = 8;
inline constexpr int kRangeSourceSpr = 16;
inline constexpr int kRangeSourceParticles = 32;
// Group kinds.
inline constexpr int kGroupShellPart = 1;
inline constexpr int kGroupSolidPart = 2;
inline constexpr int kGroupSph = 4;
inline constexpr int kGroupRebarPart = 5;
inline constexpr int kGroupSprConnector = 6;
inline constexpr int kGroupParticleDomain = 7;

struct RangeEntry {
  std::string name;  // at most 40 characters are written
  float minimum = 0.0f;
  float maximum = 0.0f;
  std::int32_t source = 0;
  std::int32_t code = 0;
  std::int32_t group_kind = 0;
  std::int32_t group_id = 0;
};

// Source, code, group kind and name equal (the group ID is compared by the
// caller).
bool range_entry_same_key(const RangeEntry& a, const RangeEntry& b);
// Merges into the entry of the same group ID and key, else appends.
void merge_range_entry(std::vector<RangeEntry>& list, const RangeEntry& entry);

// One entry list per group index 0 .. G-1. Entries for a group index at or
// beyond G are dropped: the caller's G covers every group it collects.
struct RangeTable {
  int group_count = 0;
  std::vector<std::vector<RangeEntry>> groups;
  void reset(int g) {
    group_count = g > 0 ? g : 0;
    groups.assign(static_cast<std::size_t>(group_count), {});
  }
};

// Concatenates the group lists, orders them by variable (name, source, group
// kind in order of first appearance), zeroes ranges that saw nothing and pads
// every variable with zero entries up to G.
std::vector<RangeEntry> normalise_range_table(const RangeTable& table);

// Running minimum and maximum of one value.
struct RangeAccumulator {
  float minimum = 1e20f;
  float maximum = -1e20f;
  void add(float v) {
    if (v < minimum) minimum = v;
    if (v > maximum) maximum = v;
  }
  void zero() { minimum = maximum = 0.0f; }
};
