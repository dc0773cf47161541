// The history layout of every material type code: variables per point and
// the positions of the named variables, compared over all 100 codes with the
// published lists ("code:value", every code not listed is 0).
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "core/mesh/material_history.h"

namespace {

// Each item is split at its colon. std::stoi skips the blank after a comma, so " 2:4" gives code
// 2, value 4. A code listed twice keeps its last value: kVarB appends "3:27" after the "3:3" of
// kDamage, so code 3 expects 27.
std::map<int, int> entries(const std::string& list) {
  std::map<int, int> out;
  std::stringstream in(list);
  std::string item;
  while (std::getline(in, item, ',')) {
    const auto colon = item.find(':');
    out[std::stoi(item.substr(0, colon))] = std::stoi(item.substr(colon + 1));
  }
  return out;
}

// One checked column of the layout. The pointer to member lets the same loop read a different
// field of each row, and the name identifies the column in a failure message.
struct Column {
  const char* name;
  std::int32_t MaterialHistoryRow::*member;
  const char* values;
};

// Hybrix (43) keeps its damage in history 12, after the dissipated energy
// (10) and before the crush variable (13).
const std::string kDamage =
    "1:8, 2:4, 3:3, 6:15, 7:5, 20:4, 21:2, 22:9, 24:5, 26:1, 27:5, 29:18, 31:6, 32:2, 33:3, 34:8, 40:2, 41:4, "
    "43:12, 44:3, 45:10, 47:1, 50:5, 51:8, 52:3, 53:6";
// The damage positions, then the codes whose measure sits elsewhere.
const std::string kVarB = kDamage + ", 3:27, 9:7, 21:4, 23:10, 31:5, 34:3, 36:10, 37:10, 51:3, 53:5";

// Must stay below kDamage and kVarB: their c_str() pointers are taken here, and globals of one
// source file are initialised from top to bottom.
const Column kColumns[] = {
    {"history count", &MaterialHistoryRow::hist_count,
     "1:10, 2:7, 3:36, 4:1, 5:8, 6:27, 7:5, 8:1, 9:19, 20:6, 21:5, 22:10, 23:60, 24:15, 25:12, 26:11, 27:5, "
     "28:62, 29:22, 30:12, 31:6, 32:20, 33:20, 34:19, 36:39, 37:39, 39:2, 40:12, 41:5, 42:2, 43:17, 44:38, 45:18, "
     "46:15, 47:15, 48:27, 49:10, 50:21, 51:19, 52:20, 53:13"},
    {"orientation", &MaterialHistoryRow::pos_orientation, "3:16, 6:19, 9:11, 26:2, 30:1, 33:5, 36:1, 37:1, 43:1, 44:17"},
    {"damage", &MaterialHistoryRow::pos_damage, kDamage.c_str()},
    {"var b", &MaterialHistoryRow::pos_var_b, kVarB.c_str()},
    {"initial damage", &MaterialHistoryRow::pos_initial_damage, "31:3, 34:6, 51:6"},
    {"temperature", &MaterialHistoryRow::pos_temperature,
     "1:7, 2:3, 3:2, 4:1, 6:17, 8:1, 24:4, 28:62, 32:4, 33:4, 39:1, 41:3, 48:5, 50:2, 52:2"},
    {"var f", &MaterialHistoryRow::pos_var_f, "3:5, 50:6"},
    {"plastic strain", &MaterialHistoryRow::pos_plastic_strain,
     "2:1, 3:1, 6:1, 21:1, 24:1, 29:17, 31:1, 32:1, 33:1, 34:10, 40:5, 41:1, 48:21, 50:1, 51:10, 52:1, 53:1"},
    {"var c", &MaterialHistoryRow::pos_var_c, "2:6, 3:25, 29:4, 32:7, 33:2"},
    {"crack flag", &MaterialHistoryRow::pos_crack_flag, "53:13"},
};

}  // namespace

// Codes count from 1 and rows from 0, hence code - 1. A code missing from a list must hold 0, so a
// stray position fails as well as a wrong one.
TEST(MaterialHistoryLayout, EveryTypeCodeHasItsCountAndPositions) {
  init_material_history_layout();
  for (const Column& column : kColumns) {
    const std::map<int, int> expected = entries(column.values);
    for (int code = 1; code <= kMaterialTypeCodes; ++code) {
      const auto it = expected.find(code);
      EXPECT_EQ(material_history_layout.row[code - 1].*column.member, it == expected.end() ? 0 : it->second)
          << column.name << " of code " << code;
    }
  }
}

// Positions count from 1 and 0 means the type has no such variable, so the last valid position
// equals the history count.
TEST(MaterialHistoryLayout, PositionsStayInsideTheirBlock) {
  init_material_history_layout();
  for (int code = 1; code <= kMaterialTypeCodes; ++code) {
    const MaterialHistoryRow& row = material_history_layout.row[code - 1];
    for (const Column& column : kColumns) {
      if (column.member == &MaterialHistoryRow::hist_count) continue;
      const int first = row.*column.member;
      if (first == 0) continue;
      // An orientation takes nine consecutive values, every other variable one. Code 9 starts at
      // 11 and ends at 19, exactly its count of 19.
      const int last = column.member == &MaterialHistoryRow::pos_orientation ? first + 8 : first;
      EXPECT_LE(last, row.hist_count) << column.name << " of code " << code;
    }
  }
}

// The layout is global and this test writes to it, so each test here starts by initialising it
// again.
TEST(MaterialHistoryLayout, UserDeclarationsKeepOnlyTheFirstSixColumns) {
  init_material_history_layout();
  // A user material (code 12) and a Python material (code 16) declare their
  // variables between the two steps.
  MaterialHistoryRow& user = material_history_layout.row[12 - 1];
  user.hist_count = 12;
  user.pos_damage = 3;
  user.pos_plastic_strain = 2;
  user.pos_crack_flag = 4;
  material_history_layout.row[16 - 1].hist_count = 5;
  finish_material_history_layout();
  EXPECT_EQ(user.hist_count, 12);
  EXPECT_EQ(user.pos_damage, 3);
  // The finishing step clears these two declared positions of the user row, while the built-in
  // rows checked below keep theirs.
  EXPECT_EQ(user.pos_plastic_strain, 0);
  EXPECT_EQ(user.pos_crack_flag, 0);
  EXPECT_EQ(material_history_layout.row[16 - 1].hist_count, 5);
  EXPECT_EQ(material_history_layout.row[53 - 1].pos_crack_flag, 13);
  EXPECT_EQ(material_history_layout.row[2 - 1].pos_plastic_strain, 1);
}
