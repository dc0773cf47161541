// Part and equation-of-state tables: ascending IDs, the part record fields,
// the "part.out" legend and the refused part definitions; the two-pass
// protocol's consistency check.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/mesh/model_counts.h"
#include "core/records/part_table.h"
#include "core/setup/setup_driver.h"
#include "core/records/two_pass.h"
#include "setup_test_support.h"

namespace {

using setup_test::elastic_material;
using setup_test::ints_at;

using PartTable = setup_test::SetupTest;

// A model with materials and parts only: the driver runs through.
TEST_F(PartTable, PartsInAscendingIdOrderWithTheirRecordFields) {
  // The IDs come in the order 30, 10, 20 and material 2 ahead of material 1, so a table kept in
  // input order would fail the checks below.
  parse(
      "*PART\n\"top plate\"\n30, 1, 0, 0.0, 90.0, 1e-7, 0.5, 0.6, -3, 0.01\n"
      "*PART\n10, 2, 0, 2.5\n"
      "*PART\n20, 1\n" +
      elastic_material(2) + elastic_material(1));
  setup_model();
  EXPECT_EQ(model_counts.part_count, 3);
  EXPECT_EQ(model_counts.max_part_id, 30);
  EXPECT_EQ(ints_at(ip_part_i2u, 3), (std::vector<std::int32_t>{10, 20, 30}));
  // Materials are numbered in ascending ID order: ID 1 is material 1.
  EXPECT_EQ(ints_at(ip_part_matid, 3), (std::vector<std::int32_t>{2, 1, 1}));
  // Part 30 sorts last of three, so its record starts two strides into the table.
  const double* p30 = pool_r + ip_part_rdata + 2 * kPartRecordReals;
  EXPECT_EQ(p30[1], 1.0);  // thickness 0 becomes 1
  // The input angle of 90 degrees is stored in radians, as pi/2.
  EXPECT_DOUBLE_EQ(p30[2], 1.5707963267948966);
  EXPECT_EQ(p30[5], 1e-7);
  EXPECT_EQ(p30[6], 0.5);
  EXPECT_EQ(p30[7], 0.6);
  // The -3 of the input arrives here as 3.0, without its sign.
  EXPECT_EQ(p30[43], 3.0);
  EXPECT_EQ(p30[44], 0.01);
  EXPECT_EQ(p30[48], 1.0);
  // Part 10 sorts first, so its record sits at offset 0. Its line ends after the thickness 2.5,
  // and slot 48 reads 0 where part 30 has 1.
  EXPECT_EQ(pool_r[ip_part_rdata + 1], 2.5);
  EXPECT_EQ(pool_r[ip_part_rdata + 48], 0.0);
  EXPECT_EQ(std::string(pool_c + ip_part_title + 2 * kPartTitleLength, 9), "top plate");
  EXPECT_EQ(std::string(pool_c + ip_part_title, 10), "-no title-");

  const std::string rule = "#" + std::string(92, '-') + "|" + std::string(8, '-') + "|";
  const std::string legend = file_text("part.out");
  // A row is "#%", a 90-character title field and the ID right-aligned in 10: "top plate (30)"
  // takes 14 characters, which leaves 76 spaces. A part without a title gets a blank field here,
  // not the "-no title-" of the table.
  EXPECT_EQ(legend, rule + "\n#" + std::string(43, ' ') + "title" + std::string(44, ' ') + "|   id   |\n" + rule +
                        "\n#%" + std::string(90, ' ') + "        10\n#%" + std::string(90, ' ') + "        20\n" +
                        "#%top plate (30)" + std::string(76, ' ') + "        30\n#%TOTAL" + std::string(85, ' ') +
                        "         0\n#\n");
}

TEST_F(PartTable, RefusedPartDefinitionsEndTheRun) {
  const struct {
    const char* deck;
    // The pattern skips the rest of the line naming PART and ties the message to the line after
    // it.
    const char* console;
  } cases[] = {
      {"*PART\n5, 1\n*PART\n5, 1\n", "PART[^\n]*\n Conflicting part definitions"},
      {"*PART\n5, 3\n", "PART[^\n]*\n Invalid material ID"},
      {"*PART\n5, 1, 4\n", "PART[^\n]*\n Invalid equation-of-state ID"},
      {"*PART\n-5, 1\n", "PART[^\n]*\n Invalid part ID"},
      // A negative volumetric erosion strain would erode every element at once.
      {"*PART\n5, 1, 0, 0.0, 0.0, 0.0, 0.0, -0.5\n", "PART[^\n]*\n Invalid value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.deck);
    EXPECT_CONSOLE_EXIT(
        {
          parse(c.deck + elastic_material(1));
          setup_model();
        },
        c.console);
  }
}

TEST_F(PartTable, EquationsOfStateInAscendingIdOrder) {
  parse(
      "*EOS_GRUNEISEN\n9, 1.0, 2.0\n"
      "*EOS_POLYNOMIAL\n4, 3.0\n"
      "*PART\n1, 1, 9\n" +
      elastic_material(1));
  setup_model();
  EXPECT_EQ(ints_at(ip_eos_i2u, 2), (std::vector<std::int32_t>{4, 9}));
  // ID 4, the polynomial, comes first with type 2; ID 9, the Gruneisen one, follows with type 1.
  EXPECT_EQ(ints_at(ip_eos_type, 2), (std::vector<std::int32_t>{2, 1}));
  EXPECT_EQ(pool_r[ip_eos_parm], 3.0);
  EXPECT_EQ(pool_r[ip_eos_parm + kEosParameters + 1], 2.0);
  // The part stores the position of its equation of state in the sorted table: ID 9 is entry 2.
  EXPECT_EQ(pool_i[ip_part_eosid], 2);
  EXPECT_EQ(model_flags.eos_active, 1);
}

TEST(TwoPass, FillPassMustWriteWhatTheCountPassCounted) {
  int allocated = 0;
  const PassCounts<2> counted = run_two_pass<2>(
      "a list",
      [](int pass, PassCounts<2>& sizes) {
        sizes[0] = 3;
        // The second size equals the pass number, so a second pass would disagree with the first.
        sizes[1] = pass;
      },
      [&](const PassCounts<2>& sizes) {
        allocated = static_cast<int>(sizes[0]);
        return false;  // nothing to fill: pass 2 never runs
      });
  EXPECT_EQ(allocated, 3);
  // The value 1 shows that the returned counts are those of pass 1.
  EXPECT_EQ(counted[1], 1);
  // Returning true lets pass 2 run, which reports 3, 2 against the counted 3, 1 and ends the run.
  EXPECT_CONSOLE_EXIT(run_two_pass<2>(
                         "a list",
                         [](int pass, PassCounts<2>& sizes) {
                           sizes[0] = 3;
                           sizes[1] = pass;
                         },
                         [](const PassCounts<2>&) { return true; }),
                     " Error: set-up of a list wrote 3, 2 entries where 3, 1 were counted");
}

}  // namespace
