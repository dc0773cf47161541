// The field quantity tables, filled from quantity_tables.def.
#include "core/input/quantity_tables.h"

#include <iterator>
#include <string_view>

#include "core/database/allocation.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/input/units.h"

namespace {

// Finds the physical quantity of a command field in integer arrays of the shared pool and converts
// values by it. The enum numbers the arrays, so its order must match kTables and kTableEntries,
// which are indexed by it. fill_quantity_tables brings the arrays to full size and then writes the
// ranges of the .def file; field_quantity turns a command id into array and record, and
// table_entry reads the entry. A place outside a table gives 0, which convert_field_value takes as
// "leave the value alone".
enum Table : int { key, mat, eos, comp, geo, csys, idir, dmg, his, merge, kTableCount };

struct TableInfo {
  std::string_view name;
  // Points at the global offset instead of copying it, because an array can move when the pool
  // grows.
  std::int64_t* offset;
};

const TableInfo kTables[kTableCount] = {
    {"ip_key_unit", &ip_key_unit},   {"ip_mat_unit", &ip_mat_unit},   {"ip_eos_unit", &ip_eos_unit},
    {"ip_comp_unit", &ip_comp_unit}, {"ip_geo_unit", &ip_geo_unit},   {"ip_csys_unit", &ip_csys_unit},
    {"ip_idir_unit", &ip_idir_unit}, {"ip_dmg_unit", &ip_dmg_unit},   {"ip_his_unit", &ip_his_unit},
    {"ip_merge_unit", &ip_merge_unit},
};

struct FieldRange {
  Table table;
  std::int32_t record;
  std::int32_t first_field;
  std::int32_t last_field;
  std::int32_t quantity;
};

constexpr FieldRange kFieldRanges[] = {
#define QQ_FIELDS(table, record, first, last, quantity) {table, record, first, last, quantity},
#include "core/input/quantity_tables.def"
#undef QQ_FIELDS
};

constexpr std::int32_t kTableEntries[kTableCount] = {200000, 10000, 10000, 10000, 5000,
                                                     1000,   1000,  10000, 10000, 10000};

// Runs at compile time, since fill_quantity_tables stores without bounds checks. The whole record
// must fit: 10,000 entries allow records 1 to 100.
constexpr bool ranges_fit() {
  for (const FieldRange& r : kFieldRanges) {
    if (r.record < 1 || r.first_field < 1 || r.first_field > r.last_field ||
        r.last_field > kQuantityFieldsPerRecord ||
        std::int64_t{kQuantityFieldsPerRecord} * r.record > kTableEntries[r.table]) {
      return false;
    }
  }
  return true;
}
static_assert(ranges_fit(), "a field range lies outside its table");

// Slot of each table in the integer slot table, looked up once.
const std::int64_t* table_slots() {
  static const auto slots = [] {
    // The struct is there because a lambda can not return a plain array.
    struct {
      std::int64_t k[kTableCount];
    } s{};
    for (int t = 0; t < kTableCount; ++t) s.k[t] = db_slot_range(kTables[t].name, "i").first;
    return s;
  }();
  return slots.k;
}

std::int32_t table_entry(Table table, std::int32_t record, std::int32_t field) {
  if (record < 1 || field < 1 || field > kQuantityFieldsPerRecord || pool_i == nullptr) return 0;
  // Counted from 1: record 3, field 7 is element 207, read at offset + 206.
  const std::int64_t element = std::int64_t{kQuantityFieldsPerRecord} * (record - 1) + field;
  const std::int64_t k = table_slots()[table];
  // A slot ends where the next one starts, so the difference of the two starts is its length.
  const std::int64_t length = pool_slots[POOL_I][k + 1].first - pool_slots[POOL_I][k].first;
  if (element > length) return 0;
  return pool_i[*kTables[table].offset + element - 1];
}

}  // namespace

void create_quantity_tables() {
  // A second reading (restart) finds the tables at their size already.
  for (int t = 0; t < kTableCount; ++t) {
    const std::int64_t k = table_slots()[t];
    const std::int64_t length = pool_slots[POOL_I][k + 1].first - pool_slots[POOL_I][k].first;
    // Adds only the entries that are lacking, so a repeated call changes nothing.
    if (length < kTableEntries[t]) db_extend(kTables[t].name, 1, static_cast<std::int32_t>(kTableEntries[t] - length), "i");
  }
}

void fill_quantity_tables() {
  // The stores below rely on the tables having their full size.
  create_quantity_tables();
  for (const FieldRange& range : kFieldRanges) {
    // The final -1 lets the field number be added directly: record 2, field 1 lands at offset +
    // 100.
    const std::int64_t base = *kTables[range.table].offset +
                              std::int64_t{kQuantityFieldsPerRecord} * (range.record - 1) - 1;
    for (std::int32_t f = range.first_field; f <= range.last_field; ++f) pool_i[base + f] = range.quantity;
  }
}

// Id 1005 reads record 5 of the material table. Ids such as 1000 give record 0, which table_entry
// answers with 0. The history table has no id range and is reached through history_field_quantity.
std::int32_t field_quantity(std::int32_t id, std::int32_t field) {
  if (id >= 1 && id < 1000) return table_entry(key, id, field);
  if (id >= 1000 && id < 2000) return table_entry(mat, id - 1000, field);
  if (id >= 2000 && id < 3000) return table_entry(comp, id - 2000, field);
  if (id >= 3000 && id < 4000) return table_entry(geo, id - 3000, field);
  if (id >= 4000 && id < 5000) return table_entry(csys, id - 4000, field);
  if (id >= 5000 && id < 6000) return table_entry(idir, id - 5000, field);
  if (id >= 6000 && id < 7000) return table_entry(dmg, id - 6000, field);
  if (id >= 8001 && id < 9000) return table_entry(merge, id - 8000, field);
  if (id >= 9001 && id < 10000) return table_entry(eos, id - 9000, field);
  return 0;
}

std::int32_t history_field_quantity(std::int32_t record, std::int32_t field) {
  return table_entry(his, record, field);
}

// A field without a quantity returns its value untouched and does not reach unit_convert.
double convert_field_value(std::int32_t id, std::int32_t field, std::int32_t system, double value) {
  const std::int32_t quantity = field_quantity(id, field);
  return quantity == 0 ? value : unit_convert(value, quantity, system);
}
