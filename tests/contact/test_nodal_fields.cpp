// Nodal impulse and nodal contact fields on small hand-made node tables:
// tied nodes pass their sums to the nodes that carry them, split-node
// groups share theirs, areas and area factors divide them, and the friction
// energy and wear fields come from their accumulated sums.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/contact/nodal_fields.h"

namespace {

// Four nodes; node 4 depends on nodes 1 and 2 on level 1: as a free entry
// by stencil weights 0.5 and 0.5, or as a merged node by couplings 0.25
// and 0.75.
struct Tables {
  std::vector<std::int32_t> ptr_free{1, 1}, list_free{0}, ptr_node{1, 1}, list_node{0};
  std::vector<std::int32_t> icon1{1, 1, 1, 1, 3}, icon2{1, 2}, jcon1{1, 0, 1, 0, 1, 0, 1, 0, 3, 0}, jcon2{1, 2};
  std::vector<std::int32_t> n2f{-1, -1, -1, -1};
  std::vector<double> rcon2{0.5, 0.5}, scon2{0.25, 0.25, 0.0, 0.75, 0.75, 0.0};
  NodeConstraintTables t;
  explicit Tables(int mode) {  // 0: none, 1: free entry, 2: merged node
    if (mode == 1) {
      ptr_free = {1, 2};
      list_free = {4};
    } else if (mode == 2) {
      ptr_node = {1, 2};
      list_node = {4};
      n2f[3] = 0;
    }
    t.levels = mode == 0 ? 0 : 1;
    t.ptr_free = ptr_free.data();
    t.list_free = list_free.data();
    t.ptr_node = ptr_node.data();
    t.list_node = list_node.data();
    t.icon1 = icon1.data();
    t.icon2 = icon2.data();
    t.jcon1 = jcon1.data();
    t.jcon2 = jcon2.data();
    t.n2f = n2f.data();
    t.rcon2 = rcon2.data();
    t.scon2 = scon2.data();
  }
};

// One split group of nodes 1 and 2 (sub-groups as given); nodes 3, 4 free.
struct Split {
  std::vector<std::int32_t> idata, ptr{1, 3}, list, n2g{1, 1, 2, 1, 0, 0, 0, 0};
  SplitGroupTables s;
  Split(int subs, int sub1, int sub2) : idata(10, 0), list(24, 0) {
    idata[0] = subs;
    list[0] = 1;
    list[1] = sub1;
    list[12] = 2;
    list[13] = sub2;
    s.groups = 1;
    s.idata = idata.data();
    s.ptr = ptr.data();
    s.list = list.data();
    s.n2g = n2g.data();
  }
};

TEST(NodalTransfer, TiedNodesPassTheirValuesToTheCarryingNodes) {
  const double area[4] = {1, 1, 1, 1};
  struct Case {
    int mode;
    double want[4];
  } const cases[] = {{0, {1, 2, 3, 8}}, {1, {5, 6, 3, 0}}, {2, {3, 8, 3, 0}}};
  for (const Case& c : cases) {
    Tables t(c.mode);
    const double source[4] = {1, 2, 3, 8};
    double out[4] = {1, 2, 3, 8};
    transfer_to_master_nodes(t.t, area, 1, source, out, false);
    for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(out[i], c.want[i]) << "mode " << c.mode << " node " << i + 1;
  }
  // A free entry without area stays when the contact fields ask for area.
  Tables t(1);
  const double no_area[4] = {1, 1, 1, 0};
  const double source[4] = {0, 0, 0, 8};
  double out[4] = {0, 0, 0, 8};
  transfer_to_master_nodes(t.t, no_area, 1, source, out, true);
  EXPECT_DOUBLE_EQ(out[3], 8.0);
}

TEST(NodalTransfer, SplitGroupsShareTheirSums) {
  struct Case {
    int subs, sub1, sub2;
    double want1, want2;
  } const cases[] = {{1, 1, 1, 3, 3}, {2, 1, 1, 3, 3}, {2, 1, 2, 1, 2}};
  for (const Case& c : cases) {
    Split s(c.subs, c.sub1, c.sub2);
    double v[4] = {1, 2, 5, 7};
    share_in_split_groups(s.s, 1, v);
    EXPECT_DOUBLE_EQ(v[0], c.want1);
    EXPECT_DOUBLE_EQ(v[1], c.want2);
    EXPECT_DOUBLE_EQ(v[2], 5.0);
  }
}

struct Fields {
  std::vector<float> p{10, 0.05f, 4, 8}, t{3, 0.04f, 1, 2}, e{6, 0, 2, 0}, w{1, 2, 3, 4};
  std::vector<float> cp = std::vector<float>(4), tf = cp, nf = cp, fe = cp, wear = cp;
  NodalContactFields f;
  Fields() {
    f.nodes = 4;
    f.pressure_sum = p.data();
    f.friction_sum = t.data();
    f.energy_sum = e.data();
    f.wear_sum = w.data();
    f.c_pressure = cp.data();
    f.tfric = tf.data();
    f.nfric = nf.data();
    f.fricenrg = fe.data();
    f.wear = wear.data();
  }
};

TEST(NodalContactFields, ForceSumsBecomeValuesPerArea) {
  Fields x;
  Tables none(0);
  SplitGroupTables no_split;
  const double area[4] = {2, 1, 0.5, 0};
  const std::int32_t type[4] = {1, 7, 1, 1};
  fill_nodal_contact_fields(x.f, area, type, none.t, no_split, 1e-3);
  EXPECT_FLOAT_EQ(x.cp[0], 5.0f);
  EXPECT_FLOAT_EQ(x.tf[0], 1.5f);
  EXPECT_FLOAT_EQ(x.nf[0], 0.3f);
  EXPECT_FLOAT_EQ(x.fe[0], 3.0f);    // friction energy per area
  EXPECT_FLOAT_EQ(x.fe[2], 4.0f);
  EXPECT_FLOAT_EQ(x.cp[1], 0.05f);   // no factor without split groups
  EXPECT_FLOAT_EQ(x.nf[1], 0.0f);    // under 1 % of the largest contact pressure (8)
  EXPECT_FLOAT_EQ(x.cp[2], 8.0f);
  EXPECT_FLOAT_EQ(x.nf[2], 0.25f);
  EXPECT_FLOAT_EQ(x.cp[3], 0.0f);    // no area: nothing
  EXPECT_FLOAT_EQ(x.tf[3], 0.0f);
  EXPECT_FLOAT_EQ(x.wear[0], 0.5f);  // wear per area
  EXPECT_FLOAT_EQ(x.wear[3], 0.0f);
  EXPECT_FLOAT_EQ(x.w[3], 0.0f);     // the wear sum of a node without area is cleared

  // At time 0 the wear field is 0 everywhere.
  Fields y;
  fill_nodal_contact_fields(y.f, area, type, none.t, no_split, 0.0);
  for (float v : y.wear) EXPECT_EQ(v, 0.0f);
}

TEST(NodalContactFields, TiedNodesAndSplitGroupsMoveThePressure) {
  // Node 4, tied to nodes 1 and 2, passes its pressure on and reports 0.
  Fields x;
  Tables merged(2);
  SplitGroupTables no_split;
  const double area[4] = {1, 1, 1, 1};
  const std::int32_t type[4] = {1, 1, 1, 1};
  fill_nodal_contact_fields(x.f, area, type, merged.t, no_split, 1.0);
  EXPECT_FLOAT_EQ(x.cp[0], 10.0f + 2.0f);
  EXPECT_FLOAT_EQ(x.cp[1], 0.05f + 6.0f);
  EXPECT_FLOAT_EQ(x.cp[3], 0.0f);

  // In a model with split groups the area factor applies: node 3 of type 8
  // (outside the group) reports 0.93 times its pressure; the group shares
  // its sum over the summed area.
  Fields y;
  Tables none(0);
  Split s(1, 1, 1);
  const std::int32_t typed[4] = {1, 1, 8, 1};
  fill_nodal_contact_fields(y.f, area, typed, none.t, s.s, 1.0);
  EXPECT_FLOAT_EQ(y.cp[2], static_cast<float>(4.0 * 0.93));
  EXPECT_FLOAT_EQ(y.cp[0], 10.05f / 2.0f);
  EXPECT_FLOAT_EQ(y.cp[1], 10.05f / 2.0f);
}

TEST(NodalImpulse, PressureImpulsePerAreaAlongTheNormal) {
  // pforce holds force x time summed (the pressure pushes against the
  // outward normal +z): the impulse grows by |F| dt / area x factor.
  const double pforce[12] = {0, 0, -4, 0, 0, -4, 0, 0, 4, 0, 0, -4};
  const double area[4] = {2, 2, 2, 0};
  const double normal[12] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
  const std::int32_t type[4] = {1, 8, 1, 1};
  Tables none(0);
  SplitGroupTables no_split;
  struct Case {
    int clamp;
    float want[4];
  } const cases[] = {{0, {3, 2.86f, -1, 0}}, {1, {3, 2.86f, 1, 0}}};
  for (const Case& c : cases) {
    float impulse[4] = {1, 1, 1, 5};
    update_nodal_impulse_arrays(4, -1, pforce, impulse, c.clamp, area, normal, type, none.t, no_split, 1.0, 0.0);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(impulse[i], c.want[i]) << "clamp " << c.clamp << " node " << i + 1;
  }
}

}  // namespace
