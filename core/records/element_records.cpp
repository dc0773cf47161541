/*
 * Finds the integers of stored solid element lines: the solid type gives the keyword code and line
 * length, and the stride built from both locates record k.
 */
#include "core/records/element_records.h"

#include "core/records/setup_records.h"

namespace {

int keyword_of(int type) { return kElementKeywordCodes[type - 1]; }

std::int64_t record_stride(int type) {
  return setup_records::int_stride(keyword_of(type), kInputRecordInts[type - 1]);
}

}  // namespace

std::int32_t& record_int(int type, int k, int j) {
  return setup_records::int_at(keyword_of(type), record_stride(type), k, j);
}

void get_input_element(int k, int type, std::int32_t& id, std::int32_t& part, std::int32_t* nodes) {
  id = record_int(type, k, 1);
  part = record_int(type, k, 2);
  const int n = kTypeNodes[type - 1];
  for (int j = 0; j < n; ++j) nodes[j] = record_int(type, k, j + 3);
  // Slot 7 is integer 9, since the nodes start at integer 3.
  if (type == ELEMENT_PRIL && nodes[4] == nodes[5]) nodes[5] = record_int(type, k, 9);
}
