// Per-element-type accessors: each element type and point reaches its own
// block of its own array; other types give the documented defaults.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/mesh/element_accessors.h"
#include "core/mesh/element_exports.h"
#include "mesh_fixture.h"

namespace {

// Checks the element accessors against the raw pools: a value goes in through an accessor and is
// read at a computed pool offset, or is placed at the offset and read through the accessor. The
// ElementAccessors fixture allocates arrays for the nine solid types plus a few shell, bar, part
// and material arrays, so every test starts from the same layout. Accessors count elements, types
// and points from 1, while the offsets added to an array's base count from 0. With three elements
// per type, element 2 has a neighbour on both sides, where a wrong stride would show. The last two
// tests use the bare MeshPools fixture, because they need types without arrays.
constexpr int kElements = 3;

class ElementAccessors : public MeshPools {
 protected:
  void SetUp() override {
    MeshPools::SetUp();
    // Must be set before the loop below, which passes it on as the number of field values per
    // point; with 0 the field arrays would not be allocated at all.
    model_counts.field_count = 2;
    for (int type = 1; type <= 9; ++type) allocate_type(type, kElements, model_counts.field_count);
    // Arrays for two shells: four nodes, four edges and one face each.
    extend("ip_shell_pid", 2, "i");
    extend("ip_shell_node", 8, "i");
    extend("ip_shell_edge", 8, "i");
    extend("ip_shell_face", 2, "i");
    extend("ip_shell_mass", 2, "r");
    extend("ip_shell_volume", 2, "r");
    // Two bar records of 100 integers each, so integer 6 of bar 2 is entry 106.
    extend("ip_rebar_itruss", 200, "i");
    extend("ip_rebar_iglob", 100, "i");
    extend("ip_part_matid", 3, "i");
    extend("ip_part_eosid", 3, "i");
    extend("ip_mat_type", 2, "i");
    model_counts.shell_count = 2;
  }
};

// One per-point quantity: its array, values per point, and the accessor pair
// under test (write values of point k, read them back).
struct PointQuantity {
  const char* name;
  const PerTypeArray* array;
  // Values stored together for one point. The test's buffers hold nine, so a larger block needs
  // larger buffers.
  int block;
  bool runtime_points;
  // Arguments are element, type, point and values, in that order.
  std::function<void(int, int, int, const double*)> set;
  std::function<void(int, int, int, double*)> get;
};

}  // namespace

TEST_F(ElementAccessors, EveryPointQuantityFillsItsArrayInElementPointOrderForEveryType) {
  namespace ea = element_arrays;
  const PointQuantity quantities[] = {
      {"stress", &ea::stress, 6, false, set_ip_stress, get_ip_stress},
      {"strain", &ea::strain, 6, false, set_ip_strain, get_ip_strain},
      {"fmat", &ea::fmat, 9, false, set_ip_fmat, get_ip_fmat},
      {"ini_fmat", &ea::ini_fmat, 9, false, set_ip_initial_fmat, get_ip_initial_fmat},
      {"fields", &ea::field, 2, true,
       [](int e, int t, int k, const double* v) {
         // Fields are written one at a time by their number from 1, but read back together by
         // get_ip_fields.
         set_ip_field(e, t, k, 1, v[0]);
         set_ip_field(e, t, k, 2, v[1]);
       },
       get_ip_fields},
      {"volume", &ea::volume, 1, false, [](int e, int t, int k, const double* v) { set_ip_volume(e, t, k, v[0]); },
       [](int e, int t, int k, double* v) { v[0] = ip_volume_(&e, &t, &k); }},
      {"inivol", &ea::inivol, 1, false,
       [](int e, int t, int k, const double* v) { set_ip_initial_volume(e, t, k, v[0]); },
       [](int e, int t, int k, double* v) { v[0] = ip_initial_volume_(&e, &t, &k); }},
  };
  // The values are a running count, so a wrong stride, a swapped index or an overlap between two
  // blocks puts a wrong number somewhere in the array.
  for (const PointQuantity& q : quantities) {
    for (int type = 1; type <= 9; ++type) {
      const int points = kTypePoints[type - 1];
      // Restarts at 1 for each type, since each type has its own array.
      double next = 1;
      for (int e = 1; e <= kElements; ++e)
        for (int k = 1; k <= points; ++k) {
          double v[9];
          for (int c = 0; c < q.block; ++c) v[c] = next++;
          q.set(e, type, k, v);
        }
      // Written in element, point, component order: entry m holds m.
      const std::int64_t base = q.array->base(type);
      const int total = kElements * points * q.block;
      // Reads the pool directly, so a setter and getter that share the same wrong offset cannot
      // hide it from each other.
      for (int m = 0; m < total; ++m)
        ASSERT_EQ(pool_r[base + m], m + 1.0) << q.name << " type " << type << " entry " << m + 1;
      double got[9];
      q.get(2, type, points, got);
      // The first value of the last point of element 2. For hexl stress, with 8 points of 6
      // values, that is (8 + 7) * 6 + 1 = 91.
      EXPECT_EQ(got[0], ((1.0 * points) + points - 1) * q.block + 1) << q.name << " type " << type;
    }
  }
}

// If k were used for tetl, point 2 of element 2 would land on the block of element 3.
TEST_F(ElementAccessors, TetlHasOnePointWhateverK) {
  const double s[6] = {1, 2, 3, 4, 5, 6};
  set_ip_stress(2, 1, 1, s);
  double out[6];
  get_ip_stress(2, 1, 2, out);
  EXPECT_EQ(out[5], 6.0);
  // Pressure is minus the mean of the three normal stresses: -(1 + 2 + 3) / 3 = -2.
  EXPECT_DOUBLE_EQ(ip_pressure(2, 1, 3), -2.0);
  // The third element's block is untouched by any k on element 2.
  add_ip_stress(2, 1, 5, s);
  EXPECT_EQ(pool_r[element_arrays::stress.base(1) + 12], 0.0);
  // 1 from the set plus 1 from the add: k = 5 still reached the block of element 2.
  EXPECT_EQ(pool_r[element_arrays::stress.base(1) + 6], 2.0);
}

TEST_F(ElementAccessors, AddScaleAndPressureTouchOnlyTheirBlock) {
  const double s[6] = {-3, -6, -9, 1, 1, 1};
  set_ip_stress(1, 4, 27, s);
  add_ip_stress(1, 4, 27, s);
  // The add doubles the normal stresses to -6, -12 and -18; their mean is -12, so the pressure is
  // 12.
  EXPECT_DOUBLE_EQ(ip_pressure(1, 4, 27), 12.0);
  // Point 1 of element 2 directly follows point 27 of element 1, so a scaling loop that ran one
  // point too far would turn its -3 into -1.5.
  set_ip_stress(2, 4, 1, s);
  scale_element_stress(1, 4, 0.5);
  double out[6];
  get_ip_stress(1, 4, 27, out);
  EXPECT_EQ(out[0], -3.0);
  get_ip_stress(2, 4, 1, out);
  EXPECT_EQ(out[0], -3.0);  // element 2 not scaled
  // The last block of the pric strain array. The expected 1 relies on newly allocated entries
  // starting at zero.
  add_ip_strain(3, 9, 28, s);
  get_ip_strain(3, 9, 28, out);
  EXPECT_EQ(out[3], 1.0);
}

TEST_F(ElementAccessors, OtherTypesGiveDefaults) {
  // Filled with nonzero values first, to tell an output that is cleared from one that is left
  // alone: stress is cleared, the deformation gradient below keeps its 7.
  double s[6] = {9, 9, 9, 9, 9, 9};
  get_ip_stress(1, 100, 1, s);
  for (double v : s) EXPECT_EQ(v, 0.0);
  double f[9] = {7, 7, 7, 7, 7, 7, 7, 7, 7};
  get_ip_fmat(1, 100, 1, f);
  EXPECT_EQ(f[0], 7.0);
  EXPECT_EQ(element_external_flag(1, 100), -1);
  EXPECT_EQ(element_external_flag(1, 200), -1);
  // The neutral factor, so a caller can multiply by it for any type.
  EXPECT_EQ(element_mass_scale(1, 100), 1.0);
  EXPECT_EQ(element_fail_flag(1, 0), 0);
  // Type 10 lies just past the nine solid types, as type 0 above lies just before them.
  EXPECT_EQ(ip_pressure(1, 10, 1), 0.0);
  EXPECT_EQ(element_part(1, 300), 0);
  EXPECT_EQ(element_mat(1, 200), 0);
}

TEST_F(ElementAccessors, ElementLevelDataPerTypeShellAndTruss) {
  namespace ea = element_arrays;
  // Part and material chain: hexl element 2 in part 3 with material 2.
  pool_i[ea::pid.base(2) + 1] = 3;
  // The part index leads to material 2 and equation of state 5; the material index then leads to
  // type 29.
  set_int(ip_part_matid, 3, 2);
  set_int(ip_part_eosid, 3, 5);
  set_int(ip_mat_type, 2, 29);
  EXPECT_EQ(element_part(2, 2), 3);
  EXPECT_EQ(element_mat(2, 2), 2);
  EXPECT_EQ(element_mat_type(2, 2), 29);
  EXPECT_EQ(element_eos(2, 2), 5);
  // Shell part from ip_shell_pid; a bar's part index from its rebar part
  // record (integer 6 of the bar), whose integer 2 is the part index.
  set_int(ip_shell_pid, 2, 1);
  // Bar 2 points to rebar part 1, whose record names part 3, so the bar shares the equation of
  // state 5 of that part.
  set_int(ip_rebar_itruss, 100 + 6, 1);
  set_int(ip_rebar_iglob, 2, 3);
  EXPECT_EQ(element_part(2, 100), 1);
  EXPECT_EQ(element_part(2, 200), 3);
  EXPECT_EQ(element_eos(2, 200), 5);

  // Edges and faces: local numbers within the element's block; a shell has one face.
  pool_i[ea::edge.base(7) + 9 + 8] = 44;  // pril element 2, edge 9
  pool_i[ea::face.base(4) + 6 * 2 + 5] = 55;  // hexq element 3, face 6
  set_int(ip_shell_face, 2, 66);
  set_int(ip_shell_edge, 4 + 3, 77);
  EXPECT_EQ(element_edge(9, 2, 7), 44);
  EXPECT_EQ(element_face(6, 3, 4), 55);
  // Local face 4 is asked for, yet the shell's single face comes back.
  EXPECT_EQ(element_face(4, 2, 100), 66);
  EXPECT_EQ(element_edge(3, 2, 100), 77);

  // Flags.
  set_element_fail_flag(3, 5, 1);
  EXPECT_EQ(pool_i[ea::fail.base(5) + 2], 1);
  EXPECT_EQ(element_fail_flag_checked(3, 5), 1);
  set_element_restart_flag(1, 9);
  EXPECT_EQ(element_restart_flag(1, 9), 1);
  // Marks one element, then clears without naming it: the clearing call takes no element or type.
  mark_element_external(2, 6);
  EXPECT_EQ(element_external_flag(2, 6), 1);
  clear_element_external();
  EXPECT_EQ(element_external_flag(2, 6), 0);
  pool_i[ea::cluster_id.base(8) + 2] = 12;
  EXPECT_EQ(element_cluster_id(3, 8), 12);
  int mnodes[18];
  for (int i = 0; i < 18; ++i) mnodes[i] = 100 + i;
  set_element_mnodes(2, 8, mnodes);
  EXPECT_EQ(pool_i[ea::mnode.base(8) + 18], 100);
  EXPECT_EQ(pool_i[ea::mnode.base(8) + 35], 117);
  // First entry of element 3: writing the 18 nodes of element 2 must stop before it.
  EXPECT_EQ(pool_i[ea::mnode.base(8) + 36], 0);

  // Reals.
  pool_r[ea::mass.base(3) + 1] = 2.5;
  set_real(ip_shell_mass, 1, 0.75);
  EXPECT_EQ(element_mass(2, 3), 2.5);
  EXPECT_EQ(element_mass(1, 100), 0.75);
  // Two values per element, so element 3 starts at offset 4.
  pool_r[ea::mscale.base(1) + 4] = 3.0;  // tetl element 3, first value
  EXPECT_EQ(element_mass_scale(3, 1), 3.0);
  // Six values per element: offset 6 + 4 is the fifth value of element 2.
  pool_r[ea::stiffness.base(2) + 6 + 4] = 8.0;
  EXPECT_EQ(element_stiffness(2, 2, 5), 8.0);
  pool_r[ea::esize.base(6) + 2] = 0.1;
  EXPECT_EQ(element_esize(3, 6), 0.1);
  set_element_tstiff(1, 4, 4.5);
  EXPECT_EQ(get_element_tstiff(1, 4), 4.5);
  set_element_thickness(2, 9, 0.1);
  // Thickness is kept in the single precision pool, so 0.1 comes back rounded to float and would
  // not equal the double 0.1.
  EXPECT_EQ(element_thickness(2, 9), static_cast<double>(0.1f));
  set_element_dmgb(2, 1, 4, 0.3);  // tetl: one value, j ignored
  EXPECT_EQ(pool_r[ea::dmgb.base(1) + 1], 0.3);
  EXPECT_EQ(get_element_dmgb(2, 1, 1), 0.3);
  // For pril the index j does count: six values per element put j = 6 of element 2 at offset 6 +
  // 5.
  set_element_dmgb(2, 7, 6, 0.4);
  EXPECT_EQ(pool_r[ea::dmgb.base(7) + 6 + 5], 0.4);
}

TEST_F(ElementAccessors, SelectiveMassScalingGettersFollowTheFlags) {
  set_element_sms1(2, 2, 1.5);
  set_element_sms2(2, 2, 2.5);
  // The setters store whatever the flags say; only the getters return 0 while their flag is off.
  EXPECT_EQ(pool_s[element_arrays::sms.base(2) + 2], 1.5f);
  EXPECT_EQ(get_element_sms1(2, 2), 0.0);
  EXPECT_EQ(get_element_sms2(2, 2), 0.0);
  model_flags.sms_second_flag = 1;
  // The second flag opens only the second value; the first one waits for sms_active.
  EXPECT_EQ(get_element_sms1(2, 2), 0.0);
  EXPECT_EQ(get_element_sms2(2, 2), 2.5);
  model_flags.sms_active = 1;
  EXPECT_EQ(get_element_sms1(2, 2), 1.5);
}

TEST_F(ElementAccessors, EnergyUsesRunTimePointCountsInSinglePrecision) {
  // Energy is packed by this count, not by the 8 points hexl was allocated with: element 3 is at
  // offset 2 instead of 16. The one-entry lists below are long enough only because the count is 1.
  model_counts.points_per_element[1] = 1;  // hexl run with one point per element
  add_ip_eint(3, 2, 1, 0.25);
  add_ip_eint(3, 2, 1, 0.5);
  EXPECT_EQ(pool_s[element_arrays::eint.base(2) + 2], 0.75f);
  double list[1];
  get_element_eint(3, 2, list);
  EXPECT_EQ(list[0], 0.75);
  const double set[1] = {0.1};
  set_element_eint(1, 2, set);
  EXPECT_EQ(pool_s[element_arrays::eint.base(2)], 0.1f);
}

TEST_F(ElementAccessors, GlobalStressAndStrainRotateWithThePointRotation) {
  const int e = 2, type = 2, k = 3;
  const double strain[6] = {0, 0, 0, 0.02, 0, 0};
  set_ip_strain(e, type, k, strain);
  const std::int64_t r = point_position(element_arrays::rmat.base(type), e, 8, k, 9);
  // Entries 0, 4 and 8 are the diagonal, which makes this the identity: any change in the result
  // then comes from the strain convention alone.
  for (int i = 0; i < 9; ++i) pool_r[r + i] = (i % 4 == 0) ? 1.0 : 0.0;
  double out[6];
  global_ip_strain(e, type, k, out);
  // Stored shear strain is the engineering value, twice the tensor component, so 0.02 comes out as
  // 0.01 even without a rotation.
  EXPECT_DOUBLE_EQ(out[3], 0.01);

  // Quarter turn about z: local xx becomes global yy.
  const double rz[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
  for (int i = 0; i < 9; ++i) pool_r[r + i] = rz[i];
  const double stress[6] = {5, 0, 0, 0, 0, 0};
  set_ip_stress(e, type, k, stress);
  global_ip_stress(e, type, k, out);
  EXPECT_NEAR(out[0], 0.0, 1e-15);
  // A normal stress has no sense of direction, so a quarter turn either way gives the same 5 in
  // yy.
  EXPECT_NEAR(out[1], 5.0, 1e-15);
}

TEST_F(ElementAccessors, InitialDeformationGradient) {
  const int type = 9;
  for (int k = 1; k <= 28; ++k) {
    // The first entry differs from point to point, so an inverse taken from the wrong point is
    // noticed: point 28 has 29.
    const double f[9] = {1.0 + k, 0, 0, 0, 2, 0, 0.5, 0, 4};
    set_ip_fmat(2, type, k, f);
  }
  invert_fmat_into_initial(2, type);
  EXPECT_EQ(pool_i[element_arrays::inifmat_flg.base(type) + 1], 1);
  // The flag belongs to one element; element 1 was not inverted and stays at 0.
  EXPECT_EQ(pool_i[element_arrays::inifmat_flg.base(type)], 0);
  double inv[9];
  get_ip_initial_fmat(2, type, 28, inv);
  EXPECT_DOUBLE_EQ(inv[0], 1.0 / 29.0);
  EXPECT_DOUBLE_EQ(inv[4], 0.5);
  // With 29 and 4 on the diagonal and 0.5 beside them, the inverse holds -0.5 / (29 * 4) in the
  // same place.
  EXPECT_DOUBLE_EQ(inv[6], -0.5 / (29.0 * 4.0));

  const double g[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  set_ip_initial_fmat_checked(3, 5, 10, g);
  // The checked setter raises the element's flag as well as storing the values.
  EXPECT_EQ(pool_i[element_arrays::inifmat_flg.base(5) + 2], 1);
  double umat[6] = {3, 3, 3, 3, 3, 3};
  pool_r[point_position(element_arrays::umat.base(5), 3, 10, 10, 6)] = 1.25;
  get_ip_umat(3, 5, 10, umat);
  EXPECT_EQ(umat[0], 1.25);
}

TEST_F(ElementAccessors, EosEnergyIsTheSecondOfThree) {
  // A different number in the first slot, so reading the wrong one of the three fails.
  pool_r[point_position(element_arrays::eosdata.base(6), 3, 64, 64, 3)] = -7.5;
  pool_r[point_position(element_arrays::eosdata.base(6), 3, 64, 64, 3) + 1] = 1.0;
  EXPECT_EQ(ip_eos_energy(3, 6, 64), 1.0);
}

// A type whose arrays were never allocated: the checked members do nothing.
TEST_F(MeshPools, AbsentOptionalArraysAreNotTouched) {
  allocate_type(1, 2);  // only tetl exists
  namespace ea = element_arrays;
  // Confirms the premise before the pool is written to: hexl has no array, tetl has one. ASSERT
  // stops the test here if that does not hold.
  ASSERT_TRUE(ea::fail.empty(POOL_I, 2));
  ASSERT_FALSE(ea::fail.empty(POOL_I, 1));
  // Whatever lies at the empty array's position belongs to someone else.
  pool_i[ea::fail.base(2)] = 4242;
  pool_r[ea::fmat.base(2)] = 42.0;
  EXPECT_EQ(element_fail_flag_checked(1, 2), 0);
  set_element_fail_flag_checked(1, 2, 1);
  EXPECT_EQ(pool_i[ea::fail.base(2)], 4242);

  double f[9] = {7, 7, 7, 7, 7, 7, 7, 7, 7};
  get_ip_fmat(1, 2, 1, f);
  EXPECT_EQ(f[0], 7.0);
  double u[6] = {7, 7, 7, 7, 7, 7};
  get_ip_umat(1, 2, 1, u);
  // These calls reuse u without refilling it, so the 7 checked afterwards covers all three.
  global_ip_stress(1, 2, 1, u);
  global_ip_strain(1, 2, 1, u);
  EXPECT_EQ(u[0], 7.0);
  const double g[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  set_ip_initial_fmat_checked(1, 2, 1, g);
  EXPECT_EQ(pool_r[ea::fmat.base(2)], 42.0);
}

// Writing the initial deformation gradient of a type that set-up gave no
// ini_fmat would lose it without a word: the plain writers end the run.
TEST_F(MeshPools, InitialGradientWritersEndTheRunWithoutTheirArray) {
  allocate_type(1, 2);  // only tetl exists
  const double g[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  // The statement runs in a child process, so ending the run does not stop this test, and the
  // second check starts from the same pools.
  EXPECT_EXIT(set_ip_initial_fmat(1, 2, 1, g), ::testing::ExitedWithCode(1),
              "Internal error: initial deformation gradient written for element type 2");
  EXPECT_EXIT(invert_fmat_into_initial(1, 2), ::testing::ExitedWithCode(1),
              "Internal error: initial deformation gradient written for element type 2");
}
