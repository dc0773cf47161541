// The output model of tests/output/output_model_fixture.h for the tests of
// the result output: it also resets the result-output state and the result
// database (that of an earlier test belongs to that test's folder).
#pragma once

#include "core/persist/result_database.h"
#include "core/persist/result_output.h"
#include "tests/output/output_model_fixture.h"

namespace output_test {

class ResultOutputModel : public OutputModel {
 protected:
  void SetUp() override {
    OutputModel::SetUp();
    reset_result_output_state();
    reset_result_database();
  }
};

}  // namespace output_test
