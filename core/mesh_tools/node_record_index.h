// Node ID -> position of its stored "*NODE" record, for the generators that
// edit the keyword store before the node tables exist. Dense IDs get a
// direct table; sparse ones (a largest ID far above the number of records)
// a sorted list searched by halving, so a model numbered up to 2^31 never
// sizes a table by its largest ID. A duplicated ID maps to its last record.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/input/keyword_registry.h"
#include "core/input/keyword_codes.h"
#include "core/records/setup_records.h"

class NodeRecordIndex {
 public:
  // Index of the stored "*NODE" records as they stand now.
  void build() {
    using namespace setup_records;
    const int n = count(kCodeNode);
    const std::int64_t si = int_stride(kCodeNode, 1);
    largest_id_ = 0;
    for (int k = 1; k <= n; ++k) largest_id_ = std::max(largest_id_, int_at(kCodeNode, si, k, 1));
    dense_.clear();
    sparse_.clear();
    if (std::int64_t{largest_id_} <= 4 * std::int64_t{n} + 1024) {
      dense_.assign(static_cast<std::size_t>(largest_id_) + 1, 0);
      for (int k = 1; k <= n; ++k) {
        const std::int32_t id = int_at(kCodeNode, si, k, 1);
        if (id > 0) dense_[static_cast<std::size_t>(id)] = k;
      }
      sparse_mode_ = false;
      return;
    }
    sparse_.reserve(static_cast<std::size_t>(n));
    for (int k = 1; k <= n; ++k) {
      const std::int32_t id = int_at(kCodeNode, si, k, 1);
      if (id > 0) sparse_.emplace_back(id, k);
    }
    // Stable: of equal IDs the last record stays last, and lookup takes it.
    std::stable_sort(sparse_.begin(), sparse_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    sparse_mode_ = true;
  }

  // Record position (from 1) of the node ID; 0 when no record has it.
  int position(std::int32_t id) const {
    if (id <= 0 || id > largest_id_) return 0;
    if (!sparse_mode_) return dense_[static_cast<std::size_t>(id)];
    auto it = std::upper_bound(sparse_.begin(), sparse_.end(), id,
                               [](std::int32_t v, const auto& e) { return v < e.first; });
    if (it == sparse_.begin() || (it - 1)->first != id) return 0;
    return (it - 1)->second;
  }

  std::int32_t largest_id() const { return largest_id_; }

 private:
  std::int32_t largest_id_ = 0;
  bool sparse_mode_ = false;
  std::vector<int> dense_;
  std::vector<std::pair<std::int32_t, int>> sparse_;
};
