// The tokeniser: token codes, values, levels, request flags, ID rewriting and
// the reports of malformed expressions.
#include "core/expressions/tokenizer.h"

#include <gmock/gmock.h>

#include "expression_test_support.h"

namespace {

using expr_test::caret_report;
using expr_test::ExpressionTest;
using expr_test::literal;

// Runs expression text through tokenize_expression and compares the tokens, the level, the needs
// and the text left in the line. The helper tokenize copies the parallel arrays of the token list
// into vectors, so that whole results can be compared at once. Parameters and repeat counters have
// to be set up before the text that refers to them is read. Malformed text must end the run with a
// report, usually with a caret under the column at fault.
struct Tokenized {
  std::vector<std::int32_t> codes;
  std::vector<double> values;
  std::vector<std::int32_t> ids;
  std::vector<std::int32_t> indexed;
  std::int32_t level = 0;
  std::int32_t needs[kExpressionNeeds] = {};
  std::string text;
};

// The range handed on is 1 to the length of the text, both ends included. The line is read back
// only after the call, since rewriting IDs changes it in place.
Tokenized tokenize(std::string_view text, const std::int32_t (&offsets)[5] = {0, 0, 0, 0, 0}, int rewrite = 0,
                   int curve_exempt = 0) {
  Tokenized out;
  InputLine line = make_input_line(text);
  TokenList tokens;
  tokenize_expression(1, static_cast<std::int32_t>(text.size()), tokens, line, out.level, out.needs, curve_exempt,
                      offsets, rewrite);
  for (int i = 0; i < tokens.count; ++i) {
    out.codes.push_back(tokens.code[i]);
    out.values.push_back(tokens.value[i]);
    out.ids.push_back(tokens.id[i]);
    out.indexed.push_back(tokens.indexed[i]);
  }
  out.text = line_text(line);
  return out;
}

using Tokenizer = ExpressionTest;

TEST_F(Tokenizer, CodesAndLevels) {
  struct Case {
    const char* text;
    std::vector<std::int32_t> codes;
    std::int32_t level;
  };
  // "*-" and "/-" become one token each, while "^-" stays two, as does ">=". A blank between
  // numbers in brackets separates them without a token of its own, unlike a comma. The level
  // follows what the text reads: 0 for plain numbers, 1 for t, 3 for x.
  const Case cases[] = {
      {"sin(x)", {200, 1000, 3152, 1001}, 3},
      {"2*-3", {4000, 107, 4000}, 0},
      {"2/-3", {4000, 108, 4000}, 0},
      {"2^-3", {4000, 104, 101, 4000}, 0},
      {"1..5", {4000, 105, 4000}, 1},
      {"[1,2;3,4]", {1000, 4000, 106, 4000, 109, 4000, 106, 4000, 1001}, 1},
      {"[1 2;3 4]", {1000, 4000, 4000, 109, 4000, 4000, 1001}, 1},
      {"P12&G3", {6, 900, 9}, 1},
      {"PS4|NS5=N6", {7, 901, 11, 902, 10}, 1},
      {"ln(x)", {218, 1000, 3152, 1001}, 3},
      {"log(t)", {218, 1000, 3165, 1001}, 1},
      {"vabs", {3179}, 3},
      {"thetax", {3179}, 2},
      {"y !=2", {3153, 905, 4000}, 3},
      {"(y)!=2", {1000, 3153, 1001, 905, 4000}, 3},
      {"t !=2", {3165, 905, 4000}, 1},
      {"x >= 1", {3152, 903, 902, 4000}, 3},
      {"smooth_d(1,2,3)", {228, 1000, 4000, 106, 4000, 106, 4000, 1001}, 1},
      {"dist_surf(1)", {242, 1000, 4000, 1001}, 3},
      {"T_sensor(2)*2", {256, 1000, 4000, 1001, 102, 4000}, 1},
      {"sigyx+sigxz", {3194, 100, 3196}, 3},
      {"1.5e-3", {4000}, 0},
      {"\t2 + 3", {4000, 100, 4000}, 0},
  };
  for (const Case& c : cases) {
    const Tokenized t = tokenize(c.text);
    EXPECT_EQ(t.codes, c.codes) << c.text;
    EXPECT_EQ(t.level, c.level) << c.text;
  }
}

TEST_F(Tokenizer, LiteralsEntityIdsAndConstants) {
  // Counter r1 is the first element and r6 the sixth, which gives the 3 and 7 expected below.
  const std::int32_t counters[100] = {3, 0, 0, 0, 0, 7};
  bind_repeat_counters(counters);
  const Tokenized range = tokenize("1..5");
  // Operators take a place in the value list too, with the value 0.
  EXPECT_EQ(range.values, (std::vector<double>{1, 0, 5}));
  EXPECT_EQ(tokenize("pi").values, std::vector<double>{3.14159265359});
  EXPECT_EQ(tokenize("r1+r6").values, (std::vector<double>{3, 0, 7}));
  EXPECT_EQ(tokenize(".5").values, std::vector<double>{0.5});
  // The number after P or G goes to the token's ID, and the operator between them has ID 0.
  EXPECT_EQ(tokenize("P12&G3").ids, (std::vector<std::int32_t>{12, 0, 3}));
}

TEST_F(Tokenizer, IndexedParameterReference) {
  define("alpha = 1");
  define("v = 1, 2, 3");
  const std::int32_t v = parameter_named("v");
  const Tokenized t = tokenize("%v(2)+%alpha (1)");
  // A reference to parameter k has the code 4000 + k, and 4000 alone is a literal number. The seed
  // is entry 1 and alpha entry 2, so v is entry 3 and its code is 4003.
  EXPECT_EQ(t.codes, (std::vector<std::int32_t>{4000 + v, 1000, 4000, 1001, 100, 4000 + parameter_named("alpha"),
                                                1000, 4000, 1001}));
  // Only a bracket directly behind the name makes an element reference; the blank in "%alpha (1)"
  // prevents it.
  EXPECT_EQ(t.indexed, (std::vector<std::int32_t>{1, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(Tokenizer, ParameterNamesResolveThroughEnclosingScopes) {
  // Scopes 5 -> 2 -> 1 -> 0, and a sibling scope 3 of 2.
  keyword_store.scope_parent[2] = 1;
  keyword_store.scope_parent[3] = 1;
  keyword_store.scope_parent[5] = 2;
  const ParameterName a = make_parameter_name("a");
  const std::int32_t global = create_parameter(a, 0);
  const std::int32_t in_1 = create_parameter(a, 1);
  // Scope 5 gets its entry before scope 2, so the right answers below cannot come from the order
  // of the table.
  const std::int32_t in_5 = create_parameter(a, 5);
  const std::int32_t in_2 = create_parameter(a, 2);
  const std::int32_t only_3 = create_parameter(make_parameter_name("b"), 3);
  EXPECT_EQ(resolve_parameter(a, 5), in_5);
  EXPECT_EQ(resolve_parameter(a, 2), in_2);
  EXPECT_EQ(resolve_parameter(a, 1), in_1);
  EXPECT_EQ(resolve_parameter(a, 0), global);
  // Scope 3 is a sibling of scope 2 and not among the parents of 5, so its b stays hidden from
  // there.
  EXPECT_EQ(resolve_parameter(make_parameter_name("b"), 5), 0);
  EXPECT_EQ(resolve_parameter(make_parameter_name("b"), 3), only_3);
}

TEST_F(Tokenizer, RequestFlagsAndNeeds) {
  tokenize("we+amax");
  EXPECT_EQ(expression_request_flags.work_quantities, 1);
  EXPECT_EQ(expression_request_flags.max_acceleration, 1);
  // Nothing so far has used a nodal impulse; the flag is raised by mine_dry in the next
  // expression.
  EXPECT_EQ(expression_request_flags.nodal_impulse, 0);
  tokenize("mine_dry(1)+dmg_es(2)");
  EXPECT_EQ(expression_request_flags.nodal_impulse, 1);
  EXPECT_EQ(expression_request_flags.element_set_damage, 1);

  const Tokenized needs = tokenize("epsp+rate*T");
  EXPECT_EQ(needs.needs[0], 1);
  EXPECT_EQ(needs.needs[1], 1);
  EXPECT_EQ(needs.needs[2], 1);
  // These three names raise needs but leave the level at 0.
  EXPECT_EQ(needs.level, 0);

  EXPECT_EQ(tokenize("crv(1,t)").level, 2);
  // With curve_exempt set, the function call adds nothing to the level, which stays at the 1 of t.
  EXPECT_EQ(tokenize("fcn(1,t)", {0, 0, 0, 0, 0}, 0, 1).level, 1);
}

TEST_F(Tokenizer, TransformedIdsAreRewrittenInTheText) {
  struct Case {
    const char* text;
    std::int32_t part, other;
    int rewrite;
    const char* result;
  };
  // The new ID is written in round(1 + log10(ID)) columns. For 27 + 5 = 32 that is round(2.505) =
  // 3, which puts a blank in front; for 12 it is 2, and no blank appears. In the text with two IDs
  // the line has already grown by two characters when the second is reached, so the position must
  // move along with it.
  const Case cases[] = {
      {"vxp(7)", 100, 0, 1, "vxp(107)"},
      {"vxp(7)+vxp(8)", 100, 0, 1, "vxp(107)+vxp(108)"},
      {"vxp(7)", 0, 0, 1, "vxp(7)"},
      {"vxp(7)", 5, 0, 1, "vxp(12)"},
      {"vxp(27)", 5, 0, 1, "vxp( 32)"},
      {"vxp(7)", 100, 0, 0, "vxp(7)"},
      {"fxj(7)*2", 0, 500, 1, "fxj( 507)*2"},  // round(1 + log10(507)) = 4 columns
      // Only the entity ID itself is shifted, never a later number.
      {"vxp(%p+3)+vxp(4)", 100, 0, 1, "vxp(%p+3)+vxp(104)"},
      {"2*vxp(1)", 100, 0, 1, "2*vxp(101)"},
  };
  define("p = 1");
  for (const Case& c : cases) {
    // The part offset goes in the third place and the other offset in the fifth; vxp uses the
    // former and fxj the latter.
    const Tokenized t = tokenize(c.text, {0, 0, c.part, 0, c.other}, c.rewrite);
    EXPECT_EQ(t.text, c.result) << c.text;
  }
  // The token keeps the value written in the source.
  EXPECT_EQ(tokenize("vxp(7)", {0, 0, 100, 0, 0}, 1).values[2], 7.0);
}

TEST_F(Tokenizer, MalformedExpressionsAreReportedWithACaret) {
  struct Case {
    const char* text;
    int column;
  };
  // The column is that of the first character that cannot be read: the second point in "1.2.3",
  // the second e in "1e5e3". When a name is not recognised, it is the column where the name
  // starts, so "y!=2" fails at 1 although "y !=2" is accepted.
  const Case cases[] = {
      {"SIN(x)", 1},
      {"1.2.3", 4},
      {"1e5e3", 4},
      {"y!=2", 1},
      {"x\ty", 1},
      // An unknown character is a fault wherever it stands.
      {"ab", 1},
      {"1+2@3", 4},
      {"2*%nope", 3},
  };
  for (const Case& c : cases) {
    EXPECT_CONSOLE_EXIT(tokenize(c.text), caret_report("Invalid expression", c.text, c.column)) << c.text;
  }
}

TEST_F(Tokenizer, OtherTokenErrors) {
  EXPECT_CONSOLE_EXIT(tokenize("P&G3"), literal(" Invalid input format\n"));
  // An open bracket left over is reported at the end of the text, column 4.
  EXPECT_CONSOLE_EXIT(tokenize("(1+2"), caret_report("Unbalanced parentheses", "(1+2", 4));
  // Equal numbers of brackets are not enough: one that closes before any has opened is reported
  // where it stands.
  EXPECT_CONSOLE_EXIT(tokenize(")1+2("), caret_report("Unbalanced parentheses", ")1+2(", 1));
  const std::string long_name = "%" + std::string(41, 'a');
  EXPECT_CONSOLE_EXIT(tokenize(long_name), caret_report("Invalid expression", long_name, 1));
  // More tokens than a slot holds.
  std::string many;
  // 51 pairs and the last 1 make 103 tokens.
  for (int i = 0; i < 51; ++i) many += "1+";
  many += "1";
  EXPECT_CONSOLE_EXIT(tokenize(many), literal(" Invalid expression\n"));
  // A range that starts before the line.
  auto before_the_line = [] {
    InputLine line = make_input_line("1+2");
    TokenList tokens;
    std::int32_t level = 0;
    std::int32_t needs[kExpressionNeeds];
    const std::int32_t offsets[5] = {};
    // Columns count from 1, so a start of 0 is refused. The report then shows the text without a
    // caret.
    tokenize_expression(0, 3, tokens, line, level, needs, 0, offsets, 0);
  };
  EXPECT_CONSOLE_EXIT(before_the_line(), literal("\n\n Error: Invalid expression\n        1+2\n"));
}

}  // namespace
