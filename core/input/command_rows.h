// Read access to the parsed records of one command code in the keyword store:
// integers in ip_ikey, reals in ip_rkey, their function references in
// ip_rfcn and the title (or text) record in ip_ckey, one fixed-size record per
// command in input order. Positions are taken when the view is made; no
// allocation may happen while a view is in use.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/database/allocation.h"
#include "core/database/fixed_format.h"
#include "core/database/pools.h"
#include "core/input/keyword_store.h"

struct CommandRows {
  int count = 0;
  std::int64_t int_first = 0, real_first = 0, ref_first = 0, char_first = 0;
  int ints = 0, reals = 0, refs = 0, chars = 0;  // entries per record

  // Entry k (from 1) of record r (from 1); 0 beyond the record.
  std::int32_t int_at(int r, int k) const {
    return k <= ints ? pool_i[int_first + static_cast<std::int64_t>(r - 1) * ints + k - 1] : 0;
  }
  double real_at(int r, int k) const {
    return k <= reals ? pool_r[real_first + static_cast<std::int64_t>(r - 1) * reals + k - 1] : 0.0;
  }
  double ref_at(int r, int k) const {
    return k <= refs ? pool_r[ref_first + static_cast<std::int64_t>(r - 1) * refs + k - 1] : 0.0;
  }
  std::string_view text(int r) const {
    if (chars <= 0) return {};
    return {pool_c + char_first + static_cast<std::int64_t>(r - 1) * chars, static_cast<std::size_t>(chars)};
  }
  // Whether record r has a title line (its data lines start on line 2).
  bool titled(int r) const { return !trim_blanks(text(r)).empty(); }
};

// The view of a code; record sizes are the filled lengths divided by the
// record count.
inline CommandRows command_rows(int code) {
  CommandRows rows;
  rows.count = keyword_record_counts[code];
  if (rows.count <= 0) {
    rows.count = 0;
    return rows;
  }
  const auto take = [&](const char* name, const char* letter, std::int64_t& first, int& per) {
    const SlotExtent e = named_slot_extent(name, letter, code);
    first = e.first;
    per = e.filled > 0 ? static_cast<int>(e.filled / rows.count) : 0;
  };
  take("ip_ikey", "i", rows.int_first, rows.ints);
  take("ip_rkey", "r", rows.real_first, rows.reals);
  take("ip_rfcn", "r", rows.ref_first, rows.refs);
  take("ip_ckey", "c", rows.char_first, rows.chars);
  return rows;
}
