// The values of one data line of the parser waiting to be appended to its
// command's slots (parser.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/database/allocation.h"
#include "core/input/keyword_store.h"

namespace parser_detail {

// Values of one data line waiting to be appended to the command's slots.
struct PendingValues {
  std::vector<std::int32_t> ints, ifcn;
  std::vector<double> reals, rfcn;
  std::string chars;
  bool room_made = false;
  // The slots the values go to, found once for the command's code.
  static constexpr const char* kSlotNames[5] = {"ip_ikey", "ip_ifcn", "ip_rkey", "ip_rfcn", "ip_ckey"};
  static constexpr const char* kSlotLetters[5] = {"i", "i", "r", "r", "c"};
  int slots_code = 0;
  SlotHandle slots[5];

  template <typename Values>
  void append(int n, int code, const Values& values) {
    if (values.empty()) return;
    const auto count = static_cast<std::int32_t>(values.size());
    if (slots[n].pool < 0) {
      db_resize(kSlotNames[n], code, values.data(), count, kSlotLetters[n]);
    } else {
      db_resize_slot(kSlotNames[n], slots[n].pool, slots[n].k, values.data(), count);
    }
  }

  void flush(int code) {
    // The first values of a command usually lengthen its empty slots, and
    // every lengthening moves the later arrays of the pool (the nodes and
    // elements read before it among them): the room of the first flush is
    // made in one batch, one move per pool, with the lengths the appends
    // alone give.
    if (!room_made) {
      room_made = true;
      const PoolMoveBatch batch;
      db_make_room("ip_ikey", code, static_cast<std::int64_t>(ints.size()), "i");
      db_make_room("ip_ifcn", code, static_cast<std::int64_t>(ifcn.size()), "i");
      db_make_room("ip_rkey", code, static_cast<std::int64_t>(reals.size()), "r");
      db_make_room("ip_rfcn", code, static_cast<std::int64_t>(rfcn.size()), "r");
    }
    if (slots_code != code) {
      slots_code = code;
      for (int n = 0; n < 5; ++n) slots[n] = named_slot_handle(kSlotNames[n], kSlotLetters[n], code);
    }
    append(0, code, ints);
    append(1, code, ifcn);
    append(2, code, reals);
    append(3, code, rfcn);
    append(4, code, chars);
    ints.clear();
    ifcn.clear();
    reals.clear();
    rfcn.clear();
    chars.clear();
  }
};

}  // namespace parser_detail
