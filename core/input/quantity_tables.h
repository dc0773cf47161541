// Field quantity tables: which physical quantity (units.h) each field of each
// command holds, so that values inside "~CONVERT_FROM_" blocks can be
// converted. Ten integer arrays of records of 100 fields; entry (record r,
// field f) is element 100 (r - 1) + f.
#pragma once

#include <cstdint>

inline constexpr int kQuantityFieldsPerRecord = 100;

// Creates the ten arrays at their sizes (ip_key_unit 200,000 entries,
// ip_mat_unit, ip_eos_unit, ip_comp_unit, ip_dmg_unit, ip_his_unit,
// ip_merge_unit 10,000, ip_geo_unit 5,000, ip_csys_unit and ip_idir_unit
// 1,000), all zero.
void create_quantity_tables();

// Writes the non-zero entries into the arrays (already zero); ip_idir_unit
// stays zero.
void fill_quantity_tables();

// Quantity of field f (1-100) of the record with message command id `id`:
// below 1000 the command code in ip_key_unit; 1000-1999 materials, 2000-2999
// components, 3000-3999 geometries, 4000-4999 coordinate systems, 5000-5999
// material directions, 6000-6999 damage properties, 8001-8999 merge failures
// and 9001-9999 equations of state in their family tables. 0 for every other
// id, for fields outside 1 to 100 and for records beyond a table.
std::int32_t field_quantity(std::int32_t id, std::int32_t field);

// Quantity of field f of history-variable record r (binary include files).
std::int32_t history_field_quantity(std::int32_t record, std::int32_t field);

// A real value read in a conversion block of system `system`: converted by
// the quantity of its field when that is not 0.
double convert_field_value(std::int32_t id, std::int32_t field, std::int32_t system, double value);
