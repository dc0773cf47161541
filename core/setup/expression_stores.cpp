/*
 * Sizes and fills the map, table and field-function arrays in pools. Record arrays are sized from
 * command counts; value arrays wait for the total that a first pass leaves in sizes[0], and a
 * second pass fills them.
 */
#include "core/setup/expression_stores.h"

#include "core/database/allocation.h"
#include "core/expressions/curves.h"
#include "core/expressions/expression_state.h"
#include "core/expressions/functions.h"
#include "core/expressions/maps.h"
#include "core/expressions/tables.h"
#include "core/input/keyword_codes.h"
#include "core/mesh/model_counts.h"
#include "core/records/setup_records.h"
#include "core/records/two_pass.h"

namespace {

void extend(const char* name, std::int64_t n, const char* letter) {
  // A negative length would shorten the array, so only growth passes.
  if (n > 0) db_extend_long(name, 0, n, letter);
}

void map_pass(int pass, PassCounts<1>& sizes) { setup_map_store(pass, sizes[0]); }
void table_pass(int pass, PassCounts<1>& sizes) { echo_tables(pass, sizes[0]); }
void field_pass(int pass, PassCounts<1>& sizes) {
  setup_field_functions(pass);
  // Read after the call above, which updates the count.
  sizes[0] = model_counts.field_count;
}

}  // namespace

void build_map_store() {
  model_counts.map_count = setup_records::count(kCodeMapCommand);
  if (model_counts.map_count == 0) return;
  // Widened before multiplying, so the product is formed in 64 bits; 3 maps at 10 integers take
  // 30.
  extend("ip_map_idata", std::int64_t{kMapRecordInts} * model_counts.map_count, "i");
  run_two_pass<1>("the maps", map_pass, [](const PassCounts<1>& c) {
    extend("ip_map_val", c[0], "r");
    return true;
  });
}

void build_table_store() {
  model_counts.table_count = setup_records::count(kCodeTableCommand);
  if (model_counts.table_count == 0) return;
  extend("ip_table_idata", std::int64_t{kTableRecordInts} * model_counts.table_count, "i");
  extend("ip_table_rdata", std::int64_t{kTableRecordInts} * model_counts.table_count, "r");
  run_two_pass<1>("the tables", table_pass, [](const PassCounts<1>& c) {
    extend("ip_table_val", c[0], "r");
    return true;
  });
}

void build_field_function_list() {
  // No early return here: the count is known only after the first pass.
  const PassCounts<1> fields = run_two_pass<1>("the field functions", field_pass, [](const PassCounts<1>& c) {
    extend("ip_field_idata", 10 * c[0], "i");
    return true;
  });
  model_counts.field_count = static_cast<std::int32_t>(fields[0]);
}

void evaluate_field_functions() {
  setup_field_functions(3);
  // Cleared last, because phase 0 answers from the stored values that the call above computes.
  expression_run_state.model_phase = 0;
}
