// Tables (*TABLE): up to eight columns of values in rows, read cell by cell
// by the expression intrinsic "table"; and the helper of the intrinsic
// "fuser".
//
//   ip_table_idata  100 int32 per table: 1 ID, 2 columns (1..8), 3 rows,
//                   4 first value in ip_table_val, 5 the definition's third
//                   integer (its errors report that plus 1 as their line)
//   ip_table_rdata  100 doubles per table, reserved
//   ip_table_val    the values, table after table, row by row
//
// Look-ups check the table ID, the row and the column: an unknown ID or a
// cell outside the table is an input error, never a read beside the data.
#pragma once

#include <cstdint>

inline constexpr int kTableRecordInts = 100;
inline constexpr int kTableMaxColumns = 8;

// Mode 1 writes "[ TABLES ]", checks the definitions, writes the records and
// counts the values; mode 2 copies the values and reports each table.
// value_count is the number of values counted (mode 1) or copied (mode 2).
// Input errors end the run. Model set-up allocates ip_table_idata and
// ip_table_rdata before mode 1 and ip_table_val between the modes.
void echo_tables(int mode, std::int64_t& value_count);

// args: table ID, row, column (rounded to the nearest integer, halves away
// from zero). While the command file is read and the model is set up the
// stored command data are read; from the start of the run the table store.
// An unknown ID (message " Invalid table ID") or a row or column outside the
// table (" Invalid value") is an input error that ends the run.
void table_value(const double* args, double& result);

// "fuser" with the three arguments that follow its mode: mode 1 gives the
// first; mode 2 gives the second times the third times the x velocity of the
// node whose user ID is the first (rounded); other modes give 0.
double fuser_value(std::int32_t mode, const double* args);
