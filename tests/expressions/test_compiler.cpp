// The compiler: the operation records it writes, the stored positions, and
// the compile errors.
#include "core/expressions/compiler.h"

#include <gmock/gmock.h>

#include "core/input/units.h"
#include "expression_test_support.h"

namespace {

using expr_test::caret_report;
using expr_test::ExpressionTest;
using expr_test::literal;
using expr_test::Record;

using Compiler = ExpressionTest;

// Each record lists pos_a, pos_b, pos_c, opcode, id_offset, pos_d, pos_e, count_a, count_b and
// negate, in the order the operations run. "2+3*4" therefore expects the multiplication (102)
// before the addition (100), although it stands later in the text. "2^3^2" works from left to
// right: its two power records (104) both end at position 1, giving 8^2 = 64.
TEST_F(Compiler, OperationRecords) {
  struct Case {
    const char* text;
    std::vector<Record> records;
  };
  // Some signs leave no negation record (opcode 5): "1,-2" expects no record at all, "x+-y"
  // becomes one subtraction (101), and -dot(...) sets the negate field, the last of the ten.
  const Case cases[] = {
      {"2+3", {{1, 3, 4, 100, 0, 1, 1, 1, 1}}},
      {"2*3+4", {{1, 1, 1, 102, 0, 3, 3}, {1, 5, 6, 100, 0, 1, 1, 1, 1}}},
      {"2+3*4", {{3, 5, 6, 102, 0, 3, 3}, {1, 5, 6, 100, 0, 1, 1, 1, 1}}},
      {"1-2+3", {{1, 1, 1, 101, 0, 3, 3, 1, 1}, {1, 5, 6, 100, 0, 1, 1, 1, 1}}},
      {"-x^2", {{2, 4, 2, 104}, {2, 0, 2, 5}}},
      {"-2", {{2, 0, 2, 5}}},
      {"2^3", {{1, 3, 1, 104}}},
      {"2^3^2", {{1, 3, 1, 104}, {1, 5, 1, 104}}},
      {"2*(3+4)", {{4, 4, 4, 100, 0, 6, 6, 1, 1}, {1, 4, 5, 102, 0, 1, 1}}},
      {"sin(1)", {{3, 0, 3, 200}}},
      {"sin(cos(x))", {{5, 0, 5, 201}, {5, 0, 5, 200}}},
      {"sin(x)+cos(y)", {{3, 0, 3, 200}, {8, 0, 8, 201}, {3, 3, 3, 100, 0, 8, 8, 1, 1}}},
      {"-sin(1)", {{4, 0, 4, 200}, {4, 0, 4, 5}}},
      {"+sin(x)", {{4, 0, 4, 200}}},
      {"sin(1, 2)", {{3, 0, 3, 200}}},
      {"max(1,2,3)", {{3, 7, 1, 215}}},
      {"rnd(1,2)", {{1, 0, 1, 247}}},
      {"we", {{1, 0, 1, 248}}},
      {"we()", {{1, 0, 1, 248}}},
      {"-dot([1,2,3],[4,5,6])", {{5, 0, 5, 267, 0, 17, 0, 0, 0, 1}}},
      {"[1,2,3]+[4,5,6]", {{2, 2, 6, 100, 0, 10, 14, 3, 3}}},
      {"1+[1,2]", {{1, 4, 6, 100, 0, 1, 1, 2, 1}}},
      {"1,-x", {{4, 0, 4, 5}}},
      {"1,-2", {}},
      {"1;-2", {}},
      {"[1,2;3,4]", {}},
      {"1,-max(2,3)", {{6, 8, 4, 215}, {4, 0, 4, 5}}},
      {"x+-y", {{1, 1, 1, 101, 0, 4, 5, 1, 1}}},
      {"-+3", {{3, 0, 3, 5}}},
      {"+-3", {{3, 0, 3, 5}}},
      {"-[1,2]", {{3, 0, 3, 5}}},
      {"transp(1 2 3 4)", {{3, 3, 6, 270, 0, 0, 0, 4}}},
      {"inv([1,2;3,4])", {{3, 3, 11, 272}}},
      {"2*inv([1,2;3,4])", {{5, 5, 13, 272}, {1, 6, 12, 102, 0, 1, 1}}},
      {"rotmat(0,0,1,90)", {{3, 3, 13, 271}}},
      // The sign of a literal after a separator waits for its power.
      {"1,-2^2", {{4, 6, 4, 104}, {4, 0, 4, 5}}},
      // A literal exponent takes its sign.
      {"x^-2", {{1, 3, 1, 104}}},
      {"x > -1", {{4, 0, 4, 5}}},
  };
  // The helpers share slot 2, so a compile has to replace what the previous text left there. The
  // cases that expect an empty list would expose a stale record.
  for (const Case& c : cases) {
    compile_text(c.text);
    EXPECT_EQ(records(), c.records) << c.text;
  }
}

TEST_F(Compiler, ListAndFunctionRecordsCarryTransformOffsets) {
  // Just the last of the five offsets is filled, so a 500 in a record can have come from nowhere
  // else.
  set_transform_offsets_provider([](std::int32_t, std::int32_t offsets[5]) { offsets[4] = 500; });
  compile_text("crv(1,t)", 1);
  // Even with transformation 1, crv keeps a zero id_offset, whereas fxj below takes the 500 with
  // transformation 1 and none with 0.
  EXPECT_EQ(records(), (std::vector<Record>{{3, 5, 1, 235}}));
  compile_text("fxj(7)", 1);
  EXPECT_EQ(records(), (std::vector<Record>{{3, 0, 3, 421, 500}}));
  compile_text("fxj(7)", 0);
  EXPECT_EQ(records(), (std::vector<Record>{{3, 0, 3, 421}}));
}

TEST_F(Compiler, StoredPositions) {
  define("M = 1, 2; 3, 4");
  define("V = 1, 2, 3, 4");
  define("s = 5");
  const std::int32_t m = parameter_named("M"), v = parameter_named("V"), s = parameter_named("s");
  // Element e of parameter k is stored as code 4000 + 20*(k - 1) + e, so the third value of
  // parameter 2 is 4023. The bases m1 and v1 are one below the code of the first element.
  const std::int32_t m1 = 4000 + 20 * (m - 1);

  compile_text("%M");
  // The matrix keeps its row break as a code of its own (109) between the second and third value.
  // The 0 before 999 is compared too, because stored_codes drops zeros at the end only.
  EXPECT_EQ(stored_codes(), (std::vector<std::int32_t>{998, m1 + 1, m1 + 2, 109, m1 + 3, m1 + 4, 0, 999}));
  compile_text("%s");
  // A parameter with one value is stored as its bare code, without the 998 and 999 that enclose M.
  EXPECT_EQ(stored_codes(), std::vector<std::int32_t>{4000 + 20 * (s - 1) + 1});

  compile_text("transp(%V)");
  const std::int32_t v1 = 4000 + 20 * (v - 1);
  EXPECT_EQ(stored_codes(), (std::vector<std::int32_t>{270, 1000, 998, v1 + 1, v1 + 2, v1 + 3, v1 + 4, 0, 999, 1001}));
  EXPECT_EQ(records(), (std::vector<Record>{{4, 4, 8, 270, 0, 0, 0, 4}}));

  compile_text("rotmat(0,0,1,90)");
  // Four arguments need four positions, yet the codes between 1000 and 1001 run from position 3 to
  // 13, the range that the rotmat record in OperationRecords names. A change to this layout must
  // change both tests.
  EXPECT_EQ(stored_codes(),
            (std::vector<std::int32_t>{271, 1000, 0, 0, 0, 0, 4000, 106, 4000, 106, 4000, 106, 4000, 1001}));

  // An indexed reference names one value; %V(2.5) is element 3.
  compile_text("%V(2.5)");
  EXPECT_EQ(stored_codes(), std::vector<std::int32_t>{v1 + 3});
  EXPECT_EQ(function_values(2)[0], 3.0);
}

// compile_text returns the level but hides the needs, so the first two cases call the compiler
// directly and pass the text length themselves. The level is cleared before each call, as
// compile_text does.
TEST_F(Compiler, LevelsNeedsAndValueCount) {
  std::int32_t level = 0, needs[kExpressionNeeds];
  InputLine line = make_input_line("epsp*fnorm");
  compile_expression(2, line, 1, 10, level, needs, 0, 0, 0);
  EXPECT_EQ(level, 3);
  EXPECT_EQ(needs[0], 0);

  level = 0;
  line = make_input_line("epsp*2");
  compile_expression(2, line, 1, 6, level, needs, 0, 0, 0);
  EXPECT_EQ(level, 0);
  EXPECT_EQ(needs[0], 1);

  compile_text("1,2;3,4");
  EXPECT_EQ(compiled_value_count, 4);
  compile_text("max(1,2)+sin(3)");
  EXPECT_EQ(compiled_value_count, 1);
}

// The conversion happens while compiling, so the unit table, kind and system must be set first.
// With dt in the expression, 1000 mm is stored as 1 m; "%L*2" reads no model data and keeps 1000.
TEST_F(Compiler, ParameterUnitsConvertWhereTheExpressionReadsModelData) {
  fill_unit_system_table();
  define("L = 1000");
  const std::int32_t l = parameter_named("L");
  parameter_unit_kind_of(l) = 2;    // a length
  parameter_unit_system_of(l) = 2;  // given in millimetres
  compile_text("%L*dt");
  EXPECT_DOUBLE_EQ(function_values(2)[0], 1.0);
  compile_text("%L*2");
  EXPECT_DOUBLE_EQ(function_values(2)[0], 1000.0);
}

TEST_F(Compiler, CompileErrors) {
  struct Case {
    const char* text;
    const char* message;
    // Counted from 1, as caret_report puts column - 1 blanks before the caret.
    int column;
  };
  define("a = 1, 2, 3");
  expression_variables[152] = -1.0;  // x, negative while compiling
  // Several cases sit just beyond a form that OperationRecords accepts: "2^3^2" compiles but a
  // third power does not, and "x^-2" compiles but "x^-y" does not.
  const Case cases[] = {
      {"[1,2,3]-[4,5]", "Invalid vector length in add or subtract operation", 8},
      {"cross([1,2],[3,4])", "Invalid vector length in cross product function", 1},
      {"max(1;2)", "Invalid expression", 6},
      {"table(1;2)", "Invalid expression", 8},
      {"smooth_d(1,2)", "Invalid expression", 1},
      {"5(x)", "Missing operator before left parenthesis", 2},
      {"(x) 5", "Missing operator after right parenthesis", 5},
      {"sqrt(-4)", "Can not take the square root of a negative number", 1},
      {"sqrt(x)", "Can not take the square root of a negative number", 1},
      {"sin x", "Invalid expression", 1},
      {"2*", "Invalid expression", 2},
      {"1..-", "Invalid expression", 4},
      // Constructs without a defined meaning.
      {"2^3^2^2", "Invalid expression", 6},
      {"1-[1,2]", "Invalid vector length in add or subtract operation", 2},
      {"x^-y", "Invalid expression", 3},
      {"[1,2]*[3,4]", "Invalid expression", 6},
      {"1/[1,2]", "Invalid expression", 2},
      {"inv(1,2,3)", "Invalid expression", 1},
      {"transp(1,2,3)", "Invalid expression", 1},
      {"max(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21)", "Invalid expression", 1},
      {"dot(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22)", "Invalid expression", 1},
  };
  for (const Case& c : cases) {
    // A compile error ends the process, so each case runs in a child process. The threadsafe style
    // chosen in SetUp runs the test again from its start there, which is why the parameter and x
    // are set before the loop.
    EXPECT_CONSOLE_EXIT(compile_text(c.text), caret_report(c.message, c.text, c.column)) << c.text;
  }
}

TEST_F(Compiler, AcceptedForms) {
  // A rejected text would end the process, so reaching SUCCEED is the check. sqrt(2-3) passes
  // although sqrt(-4) does not: its argument is an operation, not a value known while compiling.
  for (const char* text : {"crv(1;2)", "fld(1;2)", "sqrt(2-3)", "sqrt(-x)", "max(1,(2+3))", "1..2^3"}) {
    compile_text(text);
    SUCCEED() << text;
  }
}

TEST_F(Compiler, InvalidIndexAndMatmulShapesStopTheRun) {
  define("a = 1, 2, 3");
  // With three elements, -2.5, 4 and 0 fall outside 1 to 3, and a variable such as x is refused as
  // an index.
  for (const char* text : {"%a(-2.5)", "%a(4)", "%a(0)", "%a(x)"}) {
    EXPECT_CONSOLE_EXIT(compile_text(text), literal("\n\n Invalid index near line 3 in file deck.k\n")) << text;
  }
  // This pattern is not passed through literal(): " +" must stay a regex for one or more blanks,
  // so that the width of the printed sizes does not matter.
  EXPECT_CONSOLE_EXIT(compile_text("matmul([1,2,3],[1,2])"), "Error: matmul +3 +2 near line 3 in file deck\\.k\n");
}

}  // namespace
