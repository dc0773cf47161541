// Transformation blocks: composite records and the accessors that apply them
// to points, lengths, vectors, tensors and IDs.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

#include "core/database/allocation.h"
#include "core/input/keyword_codes.h"
#include "core/input/transforms.h"
#include "reader_test_support.h"

namespace {

using Vec = std::array<double, 3>;

// Runs transformation blocks through the event and record code and checks what the accessors do to
// points, vectors, normals, tensors, lengths and IDs. The fixture's begin() files a block's data,
// opens an event and builds its record; end() closes the innermost open block and builds a record
// too. Both return an event number, by which the accessors pick the record. The current offsets
// and the name prefix are shared state that follows the events, so a test that doesn't want
// nesting has to call end() before its next begin().
struct Block {
  std::string title;
  Vec scale{0, 0, 0};
  Vec p{0, 0, 0}, q{0, 0, 0}, a{0, 0, 0}, b{0, 0, 0};
  std::array<std::int32_t, 5> offsets{0, 0, 0, 0, 0};
  std::int32_t mirror = 0;
};

class TransformTest : public reader_test::ReaderTest {
 protected:
  // Files the block as the parser does (record count + 1) and opens it.
  std::int32_t begin(const Block& block) {
    std::string title = block.title;
    title.resize(kTransformTitleLength, ' ');
    db_resize("ip_ckey", kCodeTransform, title.data(), kTransformTitleLength, "c");
    const std::int32_t ints[6] = {block.offsets[0], block.offsets[1], block.offsets[2],
                                  block.offsets[3], block.offsets[4], block.mirror};
    db_resize("ip_ikey", kCodeTransform, ints, 6, "i");
    // The order is fixed: scale in 0 to 2, p in 3 to 5, q in 6 to 8, a in 9 to 11 and b in 12 to
    // 14.
    double reals[15];
    for (int k = 0; k < 3; ++k) {
      reals[k] = block.scale[k];
      reals[3 + k] = block.p[k];
      reals[6 + k] = block.q[k];
      reals[9 + k] = block.a[k];
      reals[12 + k] = block.b[k];
    }
    db_resize("ip_rkey", kCodeTransform, reals, 15, "r");
    // The count is raised first, so its new value is the number of the block just filed.
    const std::int32_t record = ++keyword_record_counts[kCodeTransform];
    const std::int32_t n = transform_event_begin(record, 1, 1);
    // The accessors work on the built record, so this has to come before n is used; a number never
    // built leaves values alone.
    build_transform_record(n);
    return n;
  }

  std::int32_t end() {
    const std::int32_t n = transform_event_end(1, 1);
    build_transform_record(n);
    return n;
  }
};

Vec point(Vec x, std::int32_t k) {
  transform_point(x.data(), k);
  return x;
}

Vec vector(Vec v, std::int32_t k) {
  transform_vector(v.data(), k);
  return v;
}

void expect_near(const Vec& actual, const Vec& expected) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-12) << "component " << i;
}

TEST_F(TransformTest, BlockWithoutDataIsTheIdentity) {
  const std::int32_t k = begin(Block{});
  expect_near(point({1, 2, 3}, k), {1, 2, 3});
  expect_near(vector({1, 2, 3}, k), {1, 2, 3});
  double length = 2.5;
  transform_length(length, k);
  EXPECT_DOUBLE_EQ(length, 2.5);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(transform_current_offsets()[i], 0);
}

TEST_F(TransformTest, MovesRotatesAndMirrorsPoints) {
  Block turn;
  turn.p = {1, 0, 0};
  turn.q = {0, 0, 5};
  turn.a = {0, 1, 0};
  turn.b = {-1, 0, 0};
  const std::int32_t k = begin(turn);
  expect_near(point({1, 0, 0}, k), {0, 0, 5});
  // The block moves p to q and turns x into y: (2, 0, 0) - p = (1, 0, 0), turned to (0, 1, 0),
  // plus q gives (0, 1, 5).
  expect_near(point({2, 0, 0}, k), {0, 1, 5});
  end();

  Block mirrored = turn;
  mirrored.mirror = 1;
  const std::int32_t m = begin(mirrored);
  // The mirror flips z before q is added: (1, 0, 1) - p = (0, 0, 1) becomes (0, 0, -1), and adding
  // q gives z = 4.
  expect_near(point({1, 0, 1}, m), {0, 0, 4});
  EXPECT_EQ(transform_mirror_flag(m), 1);
  EXPECT_EQ(transform_mirror_flag(k), 0);
  // Vectors follow the block's geometry, mirroring included.
  expect_near(vector({0, 0, 1}, m), {0, 0, -1});
  expect_near(vector({1, 0, 0}, m), {0, 1, 0});
  expect_near(vector({0, 0, 1}, k), {0, 0, 1});
}

TEST_F(TransformTest, ScaleFactorsApplyToPointsVectorsAndLengths) {
  Block stretch;
  stretch.scale = {2, 0, 0};  // 0 means 1
  const std::int32_t k = begin(stretch);
  expect_near(point({1, 1, 1}, k), {2, 1, 1});
  expect_near(vector({1, 1, 0}, k), {2, 1, 0});
  // A length without a direction takes the mean scale of the three axes.
  double length = 1.0;
  transform_length(length, k);
  // The mean is the cube root of the product 2 * 1 * 1, about 1.26, not the arithmetic mean of
  // 1.33.
  EXPECT_NEAR(length, std::cbrt(2.0), 1e-12);
  end();

  Block uniform;
  uniform.scale = {3, 3, 3};
  uniform.a = {0, 0, 1};
  uniform.b = {1, 0, 0};
  const std::int32_t u = begin(uniform);
  length = 1.5;
  transform_length(length, u);
  EXPECT_NEAR(length, 4.5, 1e-12);
}

Vec normal(Vec n, std::int32_t k) {
  transform_normal(n.data(), k);
  return n;
}

// Scaling a normal like a vector would tilt it off the plane when the axis scales differ, so the
// result is checked against the images of points that lie in the plane.
TEST_F(TransformTest, PlaneNormalsStayNormalToTheTransformedPlane) {
  // The plane x + y = 1 through (1, 0, 0) and (0, 1, 0), normal (1, 1, 0).
  struct Case {
    const char* name;
    Block block;
    Vec n;
  };
  Block stretch;
  stretch.scale = {2, 0, 0};
  Block turned_stretch = stretch;
  turned_stretch.a = {0, 1, 0};
  turned_stretch.b = {-1, 0, 0};
  Block mirrored_stretch = stretch;
  mirrored_stretch.scale = {2, 3, 1};
  mirrored_stretch.mirror = 1;
  const Case cases[] = {
      {"identity", Block{}, {1, 1, 0}},
      {"stretched", stretch, {1, 1, 0}},
      {"turned and stretched", turned_stretch, {1, 1, 0}},
      {"mirrored and stretched", mirrored_stretch, {1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::int32_t k = begin(c.block);
    const Vec on_plane_a = point({1, 0, 0}, k), on_plane_b = point({0, 1, 0}, k), on_plane_c = point({0, 0, 1}, k);
    const Vec in_front = point({1, 1, 1}, k), origin = point({0, 0, 0}, k);
    const Vec n = normal(c.n, k);
    auto dot_from = [&](const Vec& from, const Vec& to) {
      return n[0] * (to[0] - from[0]) + n[1] * (to[1] - from[1]) + n[2] * (to[2] - from[2]);
    };
    // Normal to every line of the image plane, pointing to the same side,
    // and as long as given.
    EXPECT_NEAR(dot_from(on_plane_a, on_plane_b), 0.0, 1e-12);
    // With a z component the plane is x + y + z = 1, which holds (0, 0, 1). Without one the plane
    // is parallel to z, so the line from the origin to (0, 0, 1) serves as the second direction.
    if (c.n[2] != 0.0) {
      EXPECT_NEAR(dot_from(on_plane_a, on_plane_c), 0.0, 1e-12);
    } else {
      EXPECT_NEAR(dot_from(origin, on_plane_c), 0.0, 1e-12);
    }
    EXPECT_GT(dot_from(on_plane_a, in_front), 0.0);
    EXPECT_NEAR(std::hypot(n[0], n[1], n[2]), std::hypot(c.n[0], c.n[1], c.n[2]), 1e-12);
    end();
  }
  // Scale (2, 1, 1) turns the normal (1, 1, 0) towards (1, 2, 0).
  const std::int32_t k = begin(stretch);
  // Dividing by the scale gives (0.5, 1, 0); brought back to length sqrt(2) that is about (0.632,
  // 1.265, 0).
  const Vec n = normal({1, 1, 0}, k);
  EXPECT_NEAR(n[1], 2.0 * n[0], 1e-12);
  EXPECT_EQ(n[2], 0.0);
  expect_near(normal({0, 0, 3}, 0), {0, 0, 3});
}

TEST_F(TransformTest, TensorsAreTurnedIntoTheBlocksAxesWithoutScaling) {
  Block turn;
  turn.scale = {2, 2, 2};
  turn.a = {0, 1, 0};
  turn.b = {-1, 0, 0};
  const std::int32_t k = begin(turn);
  // Stress along the block's x axis is stress along global y.
  double stress[9] = {1, 0, 0, 0, 2, 0, 0, 0, 3};
  transform_tensor(stress, k);
  // The scale of 2 plays no part. x turns into y and y into -x, so the entries 1 and 2 swap
  // places; the minus sign cancels because the axis enters twice.
  const double turned[9] = {2, 0, 0, 0, 1, 0, 0, 0, 3};
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(stress[i], turned[i], 1e-12) << i;
  end();

  Block mirror;
  mirror.mirror = 1;
  const std::int32_t m = begin(mirror);
  // A shear in the x-z plane changes sign under the mirror in z; a stretch
  // keeps its positive determinant.
  double shear[9] = {0, 0, 1, 0, 0, 0, 1, 0, 0};
  transform_tensor(shear, m);
  // Entries 2 and 6 have one z index each and take the factor -1 once. Entry 8 has two, and (-1) *
  // (-1) leaves it positive.
  EXPECT_EQ(shear[2], -1.0);
  EXPECT_EQ(shear[6], -1.0);
  double stretch[9] = {1.1, 0, 0, 0, 1, 0, 0, 0, 1};
  transform_tensor(stretch, m);
  EXPECT_EQ(stretch[8], 1.0);
  double untouched[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  transform_tensor(untouched, 0);
  EXPECT_EQ(untouched[5], 6.0);
}

TEST_F(TransformTest, NestedBlocksComposeAndTheInnerEndRestoresTheOuter) {
  Block wing;
  wing.title = "  wing";
  wing.q = {10, 0, 0};
  wing.offsets = {1000, 1, 2, 3, 4};
  Block flap;
  flap.title = "flap";
  flap.scale = {2, 2, 2};
  flap.offsets = {100, 10, 20, 30, 40};
  flap.mirror = 1;

  const std::int32_t outer = begin(wing);
  EXPECT_EQ(transform_name_prefix(), "wing/");
  const std::int32_t inner = begin(flap);
  EXPECT_EQ(transform_name_prefix(), "wing/flap/");
  EXPECT_EQ(transform_current_offsets()[0], 1100);
  EXPECT_EQ(transform_current_offsets()[4], 44);
  // The inner block applies first: 1 * 2 + 10 = 12. The other order would give (1 + 10) * 2 = 22.
  expect_near(point({1, 0, 0}, inner), {12, 0, 0});
  std::int32_t node = 0, element = 0, part = 0;
  transform_id_offsets(node, element, part, inner);
  EXPECT_EQ(node, 1100);
  EXPECT_EQ(element, 11);
  EXPECT_EQ(part, 22);
  EXPECT_EQ(transform_mirror_flag(inner), 1);

  const std::int32_t after_inner = end();
  EXPECT_EQ(transform_name_prefix(), "wing/");
  EXPECT_EQ(transform_current_offsets()[0], 1000);
  expect_near(point({1, 0, 0}, after_inner), {11, 0, 0});
  EXPECT_EQ(transform_mirror_flag(after_inner), 0);

  const std::int32_t after_outer = end();
  EXPECT_EQ(transform_name_prefix(), "");
  EXPECT_EQ(transform_current_offsets()[0], 0);
  expect_near(point({1, 0, 0}, after_outer), {1, 0, 0});
  EXPECT_EQ(outer, 1);

  // An end without an open block records the identity.
  const std::int32_t stray = end();
  // Ends take event numbers as well: two begins, two ends and the stray end make 5.
  EXPECT_EQ(stray, 5);
  expect_near(point({1, 2, 3}, stray), {1, 2, 3});
  // Asking again for a built record changes nothing but the offsets.
  build_transform_record(inner);
  // The current offsets are those of the record asked for last, so the inner block's sum is back
  // although both blocks are closed.
  EXPECT_EQ(transform_current_offsets()[0], 1100);
  EXPECT_EQ(transform_record_count(), 5);
  // Block 0 and blocks never built leave values alone.
  expect_near(point({1, 2, 3}, 0), {1, 2, 3});
  expect_near(point({1, 2, 3}, 99), {1, 2, 3});
}

TEST_F(TransformTest, TooManyEventsIsAnInputError) {
  // An end counts towards the limit even with no block open, so ends alone can fill it; the next
  // event is the one refused.
  for (std::int32_t n = 1; n <= kMaxTransformEvents; ++n) transform_event_end(1, n);
  EXPECT_INPUT_ERROR(transform_event_end(1, 100001), "More than 100000 \\*TRANSFORM and \\*TRANSFORM_END lines");
}

}  // namespace
