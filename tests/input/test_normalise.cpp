// Data-line normalisation: protection, upper-casing and word replacements.
#include <gtest/gtest.h>

#include <string>

#include "core/input/normalise.h"

namespace {

std::string normalised(const std::string& text) {
  InputLine line = make_input_line(text);
  normalise_data_line(line);
  return line_text(line);
}

TEST(Normalise, DataLineCases) {
  struct Case {
    const char* line;
    const char* expected;
  };
  const Case cases[] = {
      // Entity and direction words become codes, after upper-casing.
      {"ns,5", "1 ,5"},
      {"NSX,5", "NSX,5"},
      {"x,y,z", "1,2,3"},
      {"xyz", "  7"},
      {"1,zx", "1, 6"},
      {"rx,ry,rz", "4 ,5 ,6"},
      {"ps,7,v", "7 ,7,1"},
      {"rb,dp,le,cr", "-8,-7,10,41"},
      {"1,all", "1,100"},
      {"sph,1", " -9,1"},
      {"e,p,g,n,m,a,d", "4,6,9,0,2,0,2"},
      // Brackets keep their case; the field after them is plain.
      {"[x+1],y", "[x+1],2"},
      // Quoted texts are never touched.
      {"\"my title xy\"", "\"my title xy\""},
      {"1,\"Title all x\"", "1,\"Title all x\""},
      // Presets, as whole words in the first columns.
      {"FAST,3", "906 ,3"},
      {"crash", "904"},
      {"GENERAL,1", "  0    ,1"},
      {"CONTACT 1", "905     1"},
      {"CONTACT,1", "CONTACT,1"},
      {"TESTING,1", "TESTING,1"},
      // Pairs ignore word boundaries.
      {"1,BOXY", "1,BO 4"},
      // ALL and SPH only as whole, unprotected words.
      {"BALL", "BALL"},
      {"1,WALLS,SPHERE", "1,WALLS,SPHERE"},
      {"%WALL_T,2", "%WALL_T,2"},
      {"[ALL],1", "[ALL],1"},
      // Exponents stay plain and untouched.
      {"1.5e-3,2.0e+4", "1.5E-3,2.0E+4"},
      // Fields with operators keep their case.
      {"a-b,c", "a-b,C"},
      {"-x", "-X"},
      {"2*x,1", "2*x,1"},
      // Quantity and unit-system names become their codes.
      {"1,1,time,stress", "1,1, 3  , 5"},
      {"mmtons ", " 2"},
      {"1,timestep", "1,TIMESTEP"},
      // fcn and fld are protected even where they stand alone.
      {"fcn,fld", "fcn,fld"},
  };
  for (const Case& c : cases) EXPECT_EQ(normalised(c.line), c.expected) << c.line;
}

TEST(Normalise, ConvertLinesKeepTheirSystemName) {
  EXPECT_EQ(normalised("~convert_from_si"), "~CONVERT_FROM_SI");
  EXPECT_EQ(normalised("~CONVERT_FROM_MMTONS"), "~CONVERT_FROM_MMTONS");
}

TEST(Normalise, LinesWithoutTriggerLettersAreOnlyUpcased) {
  // "c" and "b" are no trigger letters: nothing is replaced.
  EXPECT_EQ(normalised("c,b"), "C,B");
}

TEST(Normalise, ProtectionMaskAndQuotedLines) {
  ProtectionMask mask;
  int quoted = -1;
  std::string text;
  protect_line_fields(make_input_line("  \"a [b] c\"  "), quoted, text, mask);
  EXPECT_EQ(quoted, 1);
  EXPECT_EQ(text, "a [b] c");
  EXPECT_EQ(mask[1], 0);
  EXPECT_EQ(mask[2], 1);
  EXPECT_EQ(mask[10], 1);
  EXPECT_EQ(mask[11], 0);

  protect_line_fields(make_input_line("1,\"x\",%p,fcn(2)"), quoted, text, mask);
  EXPECT_EQ(quoted, 0);
  EXPECT_EQ(text, "x");
  EXPECT_EQ(mask[0], 0);
  // A parameter reference without brackets protects the rest of the line.
  EXPECT_EQ(mask[6], 1);
  EXPECT_EQ(mask[159], 1);

  protect_line_fields(make_input_line("1,\"open"), quoted, text, mask);
  EXPECT_EQ(quoted, 0);
  EXPECT_EQ(mask[1], 0);
  EXPECT_EQ(mask[2], 1);
  EXPECT_EQ(mask[159], 1);

  protect_line_fields(make_input_line("fld(1),2"), quoted, text, mask);
  EXPECT_EQ(mask[0] + mask[1] + mask[2], 3);
  EXPECT_EQ(mask[3], 0);
}

TEST(Normalise, QuotedLineTextGoesThroughTheBracketExpander) {
  set_bracket_expander([](std::string_view text) { return std::string(text) + "!"; });
  ProtectionMask mask;
  int quoted = 0;
  std::string text;
  protect_line_fields(make_input_line("\"T[1+1]\""), quoted, text, mask);
  EXPECT_EQ(text, "T[1+1]!");
  protect_line_fields(make_input_line("1,\"T[1+1]\""), quoted, text, mask);
  EXPECT_EQ(text, "T[1+1]");
  set_bracket_expander(nullptr);
  protect_line_fields(make_input_line("\"T[1+1]\""), quoted, text, mask);
  EXPECT_EQ(text, "T[1+1]");
}

TEST(Normalise, UpcasingStopsAtTheGivenLength) {
  ProtectionMask mask{};
  InputLine line = make_input_line("abc,def,ghi");
  EXPECT_EQ(upcase_plain_fields(line, 6, mask), 2);
  EXPECT_EQ(line_text(line), "ABC,DEf,ghi");
}

}  // namespace
