// Identity start values of the per-point tensors (rmat, umat, ini_fmat):
// set-up leaves them pending, and they are written once, by the team of the
// element stages or by the first reader, to the same values.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/threads/team_threads.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/element_groups.h"
#include "element_test_support.h"

namespace {

using element_test::ElementPools;

constexpr int kHexahedra = 9000;  // more than two shares of the team writing
constexpr int kTetrahedra = 700;

struct Tensor {
  const char* name;
  int block;
  std::vector<int> ones;
};
const Tensor kTensors[] = {{"rmat", 9, {0, 4, 8}},
                           {"ini_fmat", 9, {0, 4, 8}},
                           {"umat", 6, {0, 1, 2}}};

class IdentityTensors : public ElementPools {
 protected:
  void SetUp() override {
    ElementPools::SetUp();
    add_type(ELEMENT_HEXL, kHexahedra);
    add_type(ELEMENT_TETL, kTetrahedra);
  }
  void TearDown() override {
    omp_set_num_threads(saved_threads_);
    reset_team_threads();
    ElementPools::TearDown();
  }

  static const double* values(int type, const Tensor& tensor) {
    const std::int64_t slot =
        db_slot_range(std::string("ip_") + element_test::kNames[type - 1] + "_" + tensor.name, "r").first;
    return pool_r + pool_slots[POOL_R][slot].first;
  }

  // Every point of both types holds the identity, except the listed points
  // of the hexahedra's rmat, which hold `kept`.
  static void expect_identity(const std::string& label, const std::vector<std::int64_t>& kept_points = {},
                              double kept = 0.0) {
    for (const int type : {ELEMENT_HEXL, ELEMENT_TETL}) {
      const std::int64_t points = points_of(type);
      for (const Tensor& tensor : kTensors) {
        const double* v = values(type, tensor);
        std::int64_t wrong = 0;
        for (std::int64_t p = 0; p < points; ++p) {
          const bool keeps = type == ELEMENT_HEXL && std::string(tensor.name) == "rmat" &&
                             std::find(kept_points.begin(), kept_points.end(), p) != kept_points.end();
          for (int i = 0; i < tensor.block; ++i) {
            double want = 0.0;
            for (const int one : tensor.ones) want = one == i ? 1.0 : want;
            if (keeps) want = i == 1 ? kept : 0.0;
            if (std::memcmp(&v[p * tensor.block + i], &want, sizeof want) != 0) ++wrong;
          }
        }
        EXPECT_EQ(wrong, 0) << label << ": " << element_test::kNames[type - 1] << " " << tensor.name;
      }
    }
  }

  static void expect_all_zero(const std::string& label) {
    for (const int type : {ELEMENT_HEXL, ELEMENT_TETL})
      for (const Tensor& tensor : kTensors) {
        const double* v = values(type, tensor);
        const std::int64_t n = points_of(type) * tensor.block;
        std::int64_t nonzero = 0;
        for (std::int64_t i = 0; i < n; ++i) nonzero += v[i] != 0.0 ? 1 : 0;
        EXPECT_EQ(nonzero, 0) << label << ": " << tensor.name;
      }
  }

  int saved_threads_ = omp_get_max_threads();
};

// Each way the pending tensors get written: the time loop's team of 1, 2 or
// 4 threads, the kernels' arrays, and the accessors that read or write them.
TEST_F(IdentityTensors, WrittenOnceAndAlikeByTheTeamOrByTheFirstReader) {
  double sink[9];
  const struct {
    const char* label;
    int threads;
    std::function<void()> first_use;
  } cases[] = {
      {"team of 1", 1, [] { write_pending_identity_tensors(); }},
      {"team of 2", 2, [] { write_pending_identity_tensors(); }},
      {"team of 4", 4, [] { write_pending_identity_tensors(); }},
      {"kernel arrays", 1, [] { (void)solid_arrays(ELEMENT_HEXL); }},
      {"stretch", 1, [&] { get_ip_umat(3, ELEMENT_TETL, 1, sink); }},
      {"global stress", 1, [&] { global_ip_stress(1, ELEMENT_HEXL, 2, sink); }},
      {"initial gradient read", 1, [&] { get_ip_initial_fmat(1, ELEMENT_HEXL, 1, sink); }},
      {"initial gradient from F", 1, [] { invert_fmat_into_initial(kHexahedra, ELEMENT_HEXL); }},
  };
  for (const auto& c : cases) {
    SetUp();
    omp_set_num_threads(c.threads);
    reset_team_threads();
    // F of the last hexahedron is the identity, so is its inverse.
    const SolidArrays a = solid_arrays(ELEMENT_HEXL);
    for (int k = 0; k < 8; ++k)
      for (int i = 0; i < 9; ++i) a.fmat[std::int64_t{kHexahedra - 1} * 72 + 9 * k + i] = i % 4 == 0 ? 1.0 : 0.0;
    defer_identity_tensors();
    // The pass over the initial geometry leaves them pending.
    (void)solid_arrays_reference(ELEMENT_HEXL);
    EXPECT_TRUE(identity_tensors_pending()) << c.label;
    expect_all_zero(c.label);
    c.first_use();
    EXPECT_FALSE(identity_tensors_pending()) << c.label;
    expect_identity(c.label);
  }
}

// A tensor something stored after set-up left the tensors pending keeps its
// value (on a page written before and on one that was not); a tensor of
// zeros becomes the identity; a new model has nothing pending.
TEST_F(IdentityTensors, StoredTensorsKeepTheirValuesAndANewModelHasNonePending) {
  for (const int threads : {1, 3}) {
    SetUp();
    omp_set_num_threads(threads);
    reset_team_threads();
    defer_identity_tensors();
    double* r = const_cast<double*>(values(ELEMENT_HEXL, kTensors[0]));
    // Points 0 and 1 share a page; point 40,000 lies on a page of its own.
    const std::vector<std::int64_t> kept = {1, 40000, 8 * kHexahedra - 1};
    for (const std::int64_t p : kept) r[p * 9 + 1] = 0.5;
    write_pending_identity_tensors();
    expect_identity("threads " + std::to_string(threads), kept, 0.5);
  }
  defer_identity_tensors();
  reset_model_counts();
  EXPECT_FALSE(identity_tensors_pending());
}

}  // namespace
