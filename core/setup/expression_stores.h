// The stores of the expression language that model set-up builds from the
// command file: the "*MAP" grids and the "*TABLE" tables (count, allocate,
// fill, with the "[ TABLES ]" report), the list of field functions
// ("*FUNCTION_STATIC") and their values at the integration points.
#pragma once

// "*MAP": ip_map_idata (10 integers per map), the values counted, ip_map_val
// allocated and filled. Nothing without a *MAP.
void build_map_store();

// "*TABLE": ip_table_idata and ip_table_rdata (100 entries per table), the
// checks and the records, ip_table_val allocated, the values copied and
// reported. Nothing without a *TABLE.
void build_table_store();

// Field functions ("*FUNCTION_STATIC"): their count (the model's field
// count), ip_field_idata (10 integers per field function) allocated and
// their IDs listed.
void build_field_function_list();

// Evaluates every field function at every integration point into the
// per-type field arrays (allocated by the caller). From then on curve
// evaluation answers a field function with the value that the element code
// stores for the point being processed (model_phase 0).
void evaluate_field_functions();
