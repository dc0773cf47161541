// User-ID look-ups: direct tables, record scans (first match wins) and the
// input errors of the validating look-ups.
#include <gtest/gtest.h>
#include <unistd.h>

#include "core/expressions/paths.h"
#include "core/mesh/element_exports.h"
#include "core/mesh/id_lookup.h"
#include "tests/mesh/mesh_fixture.h"

namespace {

// Checks the conversions between user IDs and internal indices on pools filled by hand. A test
// extends the arrays its look-ups read, writes IDs with set_int, whose positions count from 1,
// sets the counts that bound the search, and then calls the look-ups. Some look-ups index a table
// by the ID itself; others walk through records and return the first match. An ID that is not
// found gives 0, but the validating look-ups end the run when they are also given a nonzero
// command number.
class IdLookup : public MeshPools {
  const OwnOutputFolder output_;
};

// Runs a look-up that must end the run; its console output goes to stderr so
// the death test can read the message.
#define EXPECT_INPUT_ERROR(statement, pattern)   \
  EXPECT_EXIT(                                   \
      {                                          \
        dup2(2, 1);                              \
        statement;                               \
      },                                         \
      ::testing::ExitedWithCode(1), pattern)

}  // namespace

TEST_F(IdLookup, NodeTableUnknownIdsAreZeroAndReportedUnderACommand) {
  extend("ip_node_u2i", 10, "i");
  // The two tables differ in length: the one above is indexed by user ID and needs room up to the
  // largest ID, 10, while this one is indexed by node and needs one entry for each of the two
  // nodes.
  extend("ip_node_i2u", 2, "i");
  model_counts.max_node_id = 10;
  set_int(ip_node_u2i, 4, 1);
  set_int(ip_node_u2i, 10, 2);
  set_int(ip_node_i2u, 1, 4);
  set_int(ip_node_i2u, 2, 10);
  EXPECT_EQ(node_u2i(4, 0), 1);
  EXPECT_EQ(node_u2i(10, 0), 2);
  // 0 and -3 lie below the table and 11 beyond max_node_id, so they must be turned away before the
  // table is read. 5 is in range but has no node, and its entry is 0.
  for (int id : {0, -3, 11, 5}) EXPECT_EQ(node_u2i(id, 0), 0) << id;
  EXPECT_EQ(node_i2u(2), 10);
  EXPECT_EQ(node_i2u(0), 0);
  // The same four IDs with command number 35 end the run instead of returning 0.
  for (int id : {0, -3, 11, 5})
    EXPECT_INPUT_ERROR(node_u2i(id, 35), "Invalid node ID|message 16");
}

TEST_F(IdLookup, StoredNodeIdsAreSearchedInInputOrder) {
  extend("ip_ikey", 4, "i", 1);
  const int ids[4] = {7, 3, 9, 3};
  // pool_i is addressed from 0 at the start of the array, unlike set_int, so the first ID goes to
  // offset 0. The search still returns positions from 1: ID 3 stands second and fourth, and 2 is
  // the answer.
  for (int i = 0; i < 4; ++i) pool_i[ip_ikey[1] + i] = ids[i];
  keyword_record_counts[1] = 4;
  EXPECT_EQ(node_u2i_search(3), 2);
  EXPECT_EQ(node_u2i_search(9), 3);
  EXPECT_EQ(node_u2i_search(8), 0);
  // The test takes its four stored records back itself.
  keyword_record_counts[1] = 0;
}

TEST_F(IdLookup, PartsMaterialsAndRigidBodies) {
  extend("ip_part_i2u", 3, "i");
  extend("ip_part_matid", 3, "i");
  extend("ip_mat_i2u", 2, "i");
  extend("ip_mat_type", 2, "i");
  extend("ip_eos_i2u", 1, "i");
  extend("ip_rigid_pid", 2, "i");
  model_counts.part_count = 3;
  model_counts.material_count = 2;
  model_counts.rigid_body_count = 2;
  const int part_ids[3] = {20, 30, 20};
  for (int p = 1; p <= 3; ++p) {
    set_int(ip_part_i2u, p, part_ids[p - 1]);
    // Parts 1 and 3 use material 1 and part 2 uses material 2, which alone gets a type.
    // part_mat_type(2) therefore has to go from part 2 to material 2 to type 3.
    set_int(ip_part_matid, p, p == 2 ? 2 : 1);
  }
  set_int(ip_mat_i2u, 1, 100);
  set_int(ip_mat_i2u, 2, 200);
  set_int(ip_mat_type, 2, 3);
  set_int(ip_eos_i2u, 1, 77);
  // This array runs from rigid body to part, so rigid_body_of_part has to search it: part 2 is
  // found at entry 2, and part 1 is in no entry and gives 0.
  set_int(ip_rigid_pid, 1, 3);
  set_int(ip_rigid_pid, 2, 2);

  EXPECT_EQ(part_u2i(20, 0), 1);  // duplicate ID: the first part
  EXPECT_EQ(part_u2i(30, 0), 2);
  EXPECT_EQ(part_u2i(40, 0), 0);
  EXPECT_EQ(part_i2u(2), 30);
  EXPECT_EQ(part_i2u(0), 0);
  EXPECT_EQ(part_mat(2), 2);
  EXPECT_EQ(part_mat_type(2), 3);
  EXPECT_EQ(mat_u2i(200), 2);
  EXPECT_EQ(mat_u2i(300), 0);
  EXPECT_EQ(mat_i2u(1), 100);
  EXPECT_EQ(mat_type(2), 3);
  EXPECT_EQ(eos_i2u(1), 77);
  EXPECT_EQ(eos_i2u(0), 0);
  EXPECT_EQ(rigid_body_of_part(2), 2);
  EXPECT_EQ(rigid_body_of_part(1), 0);
  // The blank after the 1 keeps the pattern from accepting message 10 or 13.
  EXPECT_INPUT_ERROR(part_u2i(40, 10), "Invalid part ID|message 1 ");
}

TEST_F(IdLookup, CoordinateSystemsAndTheCatalogueSpelling) {
  extend("ip_csys_idat", 40, "i");
  model_counts.csys_count = 2;
  set_int(ip_csys_idat, 1, 5);
  set_int(ip_csys_idat, 2, 1);
  // Records are 20 integers long, so the second starts at 21, with the ID in its first integer and
  // the type in its second.
  set_int(ip_csys_idat, 21, 8);
  set_int(ip_csys_idat, 22, 2);
  EXPECT_EQ(csys_u2i(8, 0), 2);
  EXPECT_EQ(csys_type(2), 2);
  EXPECT_EQ(csys_u2i(6, 0), 0);
  // The pattern has to follow the message letter for letter, so this spelling can change only
  // together with it.
  EXPECT_INPUT_ERROR(csys_u2i(6, 12), "Invalid coodinate system ID|message 13");
}

TEST_F(IdLookup, RecordScansUseTheirStrideAndKey) {
  // The stride is the number of integers in a record and the key is the position of the ID within
  // it, counted from 1. Joints are the one kind here whose ID is not first.
  struct Scan {
    const char* array;
    int stride;
    int key;
    int* count;
    int (*lookup)(int);
  };
  const Scan scans[] = {
      {"ip_lc_idat", 10, 1, &model_counts.curve_count, curve_u2i_search},
      {"ip_field_idata", 10, 1, &model_counts.field_count, field_u2i},
      {"ip_table_idata", 100, 1, &model_counts.table_count, table_u2i},
      {"ip_sensor_idata", 20, 1, &model_counts.sensor_count, sensor_u2i},
      {"ip_sensor_thk_idata", 100, 1, &model_counts.thickness_sensor_count, sensor_thickness_u2i},
      {"ip_joint_idata", 100, 7, &model_counts.joint_count, joint_u2i},
  };
  for (const Scan& s : scans) extend(s.array, 3 * s.stride, "i");
  // Must stay in the order of scans, since both are read with the same index. Addresses are kept
  // so that the offsets are read when they are used.
  const std::int64_t* offsets[] = {&ip_lc_idat,      &ip_field_idata,      &ip_table_idata,
                                   &ip_sensor_idata, &ip_sensor_thk_idata, &ip_joint_idata};
  for (std::size_t i = 0; i < std::size(scans); ++i) {
    const Scan& s = scans[i];
    *s.count = 3;
    // Every integer holds the decoy 12; the keys of records 1-3 are 11, 12, 12.
    for (int m = 1; m <= 3 * s.stride; ++m) set_int(*offsets[i], m, 12);
    // Only the key of record 1 differs from the decoy. A scan with a wrong stride or key position
    // would meet a 12 inside record 1 and return 1 where 2 is expected.
    set_int(*offsets[i], s.key, 11);
    EXPECT_EQ(s.lookup(11), 1) << s.array;
    EXPECT_EQ(s.lookup(12), 2) << s.array;
    set_int(*offsets[i], s.stride + s.key, 13);
    EXPECT_EQ(s.lookup(13), 2) << s.array;
    EXPECT_EQ(s.lookup(12), 3) << s.array;
    EXPECT_EQ(s.lookup(99), 0) << s.array;
    *s.count = 2;  // the scan stops at the count
    // Record 3 still holds the 12, so only the lowered count can hide it.
    EXPECT_EQ(s.lookup(12), 0) << s.array;
  }
  EXPECT_EQ(curve_i2u(1), 11);
  EXPECT_EQ(curve_i2u(0), 0);
}

TEST_F(IdLookup, CurvesAndFunctionsAreScannedTogether) {
  extend("ip_lc_idat", 30, "i");
  model_counts.curve_count = 2;
  model_counts.function_count = 1;
  // Two curves of 10 integers fill 1 to 20, so the function's record starts at 21. Its index 3 is
  // the curve count plus 1; a scan ending at curve_count would not reach it.
  set_int(ip_lc_idat, 21, 500);  // the function after the curves
  EXPECT_EQ(curve_u2i_search(500), 3);
}

TEST_F(IdLookup, ElementTablesAndTypes) {
  allocate_type(2, 2);
  extend("ip_shell_i2u", 1, "i");
  extend("ip_element_u2i", 3 * 50, "i");
  extend("ip_element_u2k", 2 * 50, "i");
  model_counts.max_element_id = 50;
  pool_i[element_arrays::i2u.base(2) + 1] = 42;
  set_int(ip_shell_i2u, 1, 50);
  // Three integers belong to each user ID, so those of ID 42 start at 3 * 41 + 1. The pairs of
  // ip_element_u2k below follow the same rule with a width of 2.
  set_int(ip_element_u2i, 3 * 41 + 1, 2);
  set_int(ip_element_u2i, 3 * 41 + 3, 2);
  set_int(ip_element_u2k, 2 * 41 + 1, 9);
  set_int(ip_element_u2k, 2 * 41 + 2, 2);
  set_int(ip_element_u2k, 2 * 49 + 1, 1);
  set_int(ip_element_u2k, 2 * 49 + 2, 100);

  int index = -1, type = -1;
  EXPECT_EQ(element_u2i(42, index, type), 2);
  EXPECT_EQ(index, 2);
  EXPECT_EQ(element_u2i(43, index, type), 0);
  // The index of the earlier hit, 2, must be overwritten on a miss.
  EXPECT_EQ(index, 0);
  EXPECT_EQ(element_u2i(51, index, type), 0);
  EXPECT_EQ(element_u2i(0, index, type), 0);

  EXPECT_EQ(solid_element_i2u(2, 2), 42);
  EXPECT_EQ(solid_element_i2u(1, 100), 0);
  const int one = 1, shell = 100;
  EXPECT_EQ(element_i2u_(&one, &shell), 50);

  int a = -1, b = -1;
  // The arguments are index and type, not a user ID: element 2 of type 2 is first turned into ID
  // 42, whose pair is 9 and 2. The unknown type 200 further down clears both outputs.
  element_u2k_entry(2, 2, a, b);
  EXPECT_EQ(a, 9);
  EXPECT_EQ(b, 2);
  element_u2k_entry(1, 100, a, b);
  EXPECT_EQ(b, 100);
  element_u2k_entry(1, 200, a, b);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 0);
}

TEST_F(IdLookup, ThreeDimensionalCurvesByTable) {
  extend("ip_lc3d_u2i", 5, "i");
  set_int(ip_lc3d_u2i, 5, 2);
  EXPECT_EQ(lc3d_u2i(5), 2);
  EXPECT_EQ(lc3d_u2i(4), 0);
  EXPECT_EQ(lc3d_u2i(6), 0);
  EXPECT_EQ(lc3d_u2i(0), 0);
}

// A record is 5 + n integers long, so the next one is found only by adding up the lengths: the
// records start at offsets 0, 8 and 13.
TEST_F(IdLookup, PartCommandsStepOverRecordsOfDifferentLength) {
  // Record 1: n = 3 (8 integers), record 2: n = 0 (5 integers), record 3: n = 1.
  const int records[] = {3, 11, 0, 0, 0, 0, 0, 0, 0, 22, 0, 0, 0, 1, 33, 0, 0, 0, 0, 0};
  extend("ip_ikey", std::size(records), "i", 10);
  for (std::size_t i = 0; i < std::size(records); ++i) pool_i[ip_ikey[10] + static_cast<std::int64_t>(i)] = records[i];
  keyword_record_counts[10] = 3;
  model_counts.part_count = 3;
  EXPECT_EQ(part_command_index(11), 1);
  EXPECT_EQ(part_command_index(22), 2);
  EXPECT_EQ(part_command_index(33), 3);
  EXPECT_EQ(part_command_index(44), 0);
  // Three records are still stored, but the walk also ends at the part count, which hides the
  // third.
  model_counts.part_count = 2;
  EXPECT_EQ(part_command_index(33), 0);
  keyword_record_counts[10] = 0;
}
