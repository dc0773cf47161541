// The damage-templated metal-family device kernels that need no curve
// (Zerilli-Armstrong, HSS, visco-plastic, creep) against the host models,
// point by point on strain paths: every damage code gives the host's
// stress, history, failed point and element stiffness values bit for bit.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/materials/creep.h"
#include "core/materials/hss.h"
#include "core/materials/visco_plastic.h"
#include "core/materials/zerilli_armstrong.h"
#include "ext/gpu/cuda_src/kernel_mat_hss.h"
#include "ext/gpu/cuda_src/kernel_mat_visco_plastic.h"
#include "ext/gpu/cuda_src/kernel_mat_za.h"

namespace {

// Compares the bytes of the two numbers, not their values: +0.0 and -0.0 count as different, and a
// NaN equals a NaN of the same bits. An == would decide both cases the other way round.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof(double)) == 0; }

// Step k of a uniaxial stretch or of a simple shear.
void path_increment(int path, double* d) {
  // Clears all six components first, since the caller hands in the same array at each step and
  // leaves it unset before the first one.
  for (int i = 0; i < 6; ++i) d[i] = 0.0;
  if (path == 0) {
    // The trace is 1.5e-3 - 2 * 0.4e-3 = 0.7e-3 a step, so this path changes volume as well as
    // shape. After 30 steps the axial strain is 0.045.
    d[0] = 1.5e-3;
    d[1] = d[2] = -0.4e-3;
  } else {
    // The trace is zero here: the path loads the point by change of shape alone, up to 0.09 in
    // this component after 30 steps.
    d[3] = 3.0e-3;
  }
}

// Damage parameters 1-9 that make the criteria active on the paths,
// failure type 1.
void set_damage(std::vector<double>& m, int code) {
  const double p[9] = {0.3, 0.5, 0.4, 0.01, 0.5, 1.0, 293.0, 1356.0, 0.0};
  // Positions in the record count from 1 and the vector from 0, hence the "- 1" written out in
  // each index.
  m[80 - 1] = code;
  // Code 0 leaves the failure type at 0 too, so that the run without damage carries no failure
  // request.
  m[81 - 1] = code != 0 ? 1.0 : 0.0;
  // Fills positions 82 to 90, which the 100 entries made by elastic() have room for.
  for (int k = 0; k < 9; ++k) m[82 - 1 + k] = p[k];
  // Replaces the 0.01 the loop has just put at position 85, so it has to come after the loop.
  if (code == 12) m[82 - 1 + 3] = 2.0;  // the Hosford-Coulomb exponent n
}

// One model: its record, the history a point starts with, the host update
// of one point (nf, stiffness values s[0..3] out) and the device kernel of
// a damage code on point 0 of the parameter record.
struct ModelCase {
  const char* name;
  // The number of history slots compared after each step; start must hold at least as many.
  int history;
  std::function<std::vector<double>(int code)> record;
  std::vector<double> start;
  // The wrappers give the host models' differing argument lists one signature. Each stores its
  // stiffness values in s under the same index as the device's per-point array, which lets the
  // test compare s[j] with per_point[j].
  std::function<void(const double* S, const double* D, double* T, double* H, const double* M, std::int32_t& nf,
                     double* s, const MaterialStepValues& step)>
      host;
  std::function<void(const MetalFamilyParams& p, int code)> device;
  // Only the indices listed here are compared, so an array that a model's host wrapper does not
  // fill must stay off the list.
  std::vector<int> stiffness;  // the per-point arrays the device fills: 0 shear, 1 bulk, 2 aux, 3 damp
};

// A record of 100 zeros with the elastic entries set. Positions 42 and 43 both take the shear
// modulus and 44 the bulk modulus: e = 2.1e11 and nu = 0.3 give about 8.08e10 and 1.75e11.
std::vector<double> elastic(double rho, double e, double nu) {
  std::vector<double> m(100, 0.0);
  m[0] = rho;
  m[1] = e;
  m[2] = nu;
  m[42 - 1] = e / (2.0 * (1.0 + nu));
  m[43 - 1] = e / (2.0 * (1.0 + nu));
  m[44 - 1] = e / (3.0 * (1.0 - 2.0 * nu));
  m[75 - 1] = 293.0;
  return m;
}

std::vector<ModelCase> model_cases() {
  std::vector<ModelCase> cases;
  cases.push_back({"Zerilli-Armstrong", kZaHistoryLength,
                   [](int code) {
                     std::vector<double> m = elastic(8960.0, 1.2e11, 0.33);
                     // Thirteen values for positions 7 to 19, in order: inserting one would shift
                     // all that follow.
                     const double v[] = {6.5e7, 0.0, 1.0, 0.0, 0.5, 0.0, 8.9e8, 0.0, 0.0028, 0.000115, 0.0, 0.0, 1.0};
                     for (int k = 0; k < 13; ++k) m[7 - 1 + k] = v[k];
                     m[30 - 1] = 6.5e7;
                     m[72 - 1] = 383.0;
                     m[74 - 1] = 0.9;
                     set_damage(m, code);
                     return m;
                   },
                   {0.0, 1.5e8, 300.0, 0.0, 0.0},
                   [](const double* S, const double* D, double* T, double* H, const double* M, std::int32_t& nf,
                      double*, const MaterialStepValues& step) { update_mat_za(S, D, T, H, M, nf, step); },
                   [](const MetalFamilyParams& p, int code) {
                     // The damage code is a template argument of the kernel, but the test has it
                     // only at run time. with_damage_code calls the lambda with an object whose
                     // type carries the code, and decltype(d)::value reads it back as a constant.
                     with_damage_code(code, [&](auto d) { material::kernel_mat_za<decltype(d)::value>(p, 0); });
                   },
                   {}});
  // The test loop looks for this exact name to leave out some damage codes; a change here needs
  // the same change there.
  cases.push_back({"HSS", kHssHistoryLength,
                   [](int code) {
                     std::vector<double> m = elastic(7850.0, 2.1e11, 0.3);
                     m[7 - 1] = 3.0e8;
                     m[8 - 1] = 4.0e8;
                     m[9 - 1] = 0.3;
                     m[10 - 1] = 2.0e3;
                     m[11 - 1] = 1.0e-6;
                     m[13 - 1] = 8.0;  // the principal-stress surface of exponent 8
                     m[19 - 1] = 1.0e20;
                     m[23 - 1] = 0.05;
                     m[24 - 1] = 10.0;
                     m[72 - 1] = 460.0;
                     m[74 - 1] = 0.9;
                     set_damage(m, code);
                     return m;
                   },
                   [] {
                     // The lambda is called on the spot, so start holds the finished vector: zeros
                     // except for the slots set by hand.
                     std::vector<double> h(kHssHistoryLength, 0.0);
                     h[1] = 293.0;
                     h[20] = 1.0;
                     return h;
                   }(),
                   [](const double* S, const double* D, double* T, double* H, const double* M, std::int32_t& nf,
                      double* s, const MaterialStepValues& step) {
                     update_mat_hss(S, D, T, H, M, s[2], s[3], nf, step);
                   },
                   [](const MetalFamilyParams& p, int code) {
                     with_damage_code(code, [&](auto d) { material::kernel_mat_hss<decltype(d)::value>(p, 0); });
                   },
                   {2, 3}});
  cases.push_back({"visco-plastic", kViscoPlasticHistoryLength,
                   [](int code) {
                     std::vector<double> m = elastic(7850.0, 2.1e11, 0.3);
                     const double v[] = {2.0e8, 1.0e8, 20.0, 5.0e7, 2.0, 0.0, 0.0, 0.1, 0.2, 1.0, 293.0, 1800.0, 2.0};
                     for (int k = 0; k < 13; ++k) m[7 - 1 + k] = v[k];
                     m[72 - 1] = 460.0;
                     m[74 - 1] = 0.9;
                     set_damage(m, code);
                     return m;
                   },
                   [] {
                     std::vector<double> h(kViscoPlasticHistoryLength, 0.0);
                     h[3] = 400.0;
                     return h;
                   }(),
                   [](const double* S, const double* D, double* T, double* H, const double* M, std::int32_t& nf,
                      double* s, const MaterialStepValues& step) {
                     // The order of arguments differs from the HSS call: nf comes before the
                     // history, and the stiffness values go to s[2], s[0] and s[3], matching the
                     // list {0, 2, 3} below.
                     update_mat_visco_plastic(S, D, T, nf, H, M, s[2], s[0], s[3], step);
                   },
                   [](const MetalFamilyParams& p, int code) {
                     with_damage_code(code,
                                      [&](auto d) { material::kernel_mat_visco_plastic<decltype(d)::value>(p, 0); });
                   },
                   {0, 2, 3}});
  cases.push_back({"creep", kCreepHistoryLength,
                   [](int code) {
                     std::vector<double> m = elastic(7850.0, 2.1e11, 0.3);
                     const double v[] = {2.0e8, 4.0e8, 0.3, 3.0, 2.0e8, 1.0e9, 0.0, 2.0};
                     for (int k = 0; k < 8; ++k) m[7 - 1 + k] = v[k];
                     m[72 - 1] = 460.0;
                     m[74 - 1] = 0.9;
                     set_damage(m, code);
                     return m;
                   },
                   [] {
                     std::vector<double> h(kCreepHistoryLength, 0.0);
                     h[3] = 293.0;
                     h[12] = 2.0e8;
                     h[14] = 293.0;
                     // The host creep update takes no failed-point counter, so nf stays 0 for this
                     // model and the test's check of point_fail does not come into play.
                     return h;
                   }(),
                   [](const double* S, const double* D, double* T, double* H, const double* M, std::int32_t&,
                      double* s, const MaterialStepValues& step) { update_mat_creep(S, D, T, H, M, s[0], s[1], step); },
                   [](const MetalFamilyParams& p, int code) {
                     with_damage_code(code, [&](auto d) { material::kernel_mat_creep<decltype(d)::value>(p, 0); });
                   },
                   {0, 1}});
  return cases;
}

// Each model and damage code on both paths, 30 steps: the device kernel's
// stress, history, failed point and stiffness values are the host's bits,
// and the paths load the point into plasticity or creep.
TEST(GpuMetalPointKernels, DeviceKernelsOfEveryDamageCodeAreTheHostModels) {
  // Goes into both the device's parameter block and the host's step values; the two must be equal
  // for the results to agree in every bit.
  constexpr double kDt = 1e-6;
  for (const ModelCase& mc : model_cases()) {
    for (int code = 0; code < kDamageCodes; ++code) {
      for (int path = 0; path < 2; ++path) {
        if (code == 4 && path == 1) continue;  // criterion 4 refuses shear (the set-up refuses it for solids)
        // HSS runs with criteria 12 and 13 stay on the host (the set-up says so).
        if (std::string(mc.name) == "HSS" && !wide_kernel_damage_code(code)) continue;
        SCOPED_TRACE(std::string(mc.name) + ", damage code " + std::to_string(code) + ", path " +
                     std::to_string(path));
        const std::vector<double> m = mc.record(code);
        double strain[6] = {}, inc[6], host_t[6] = {}, dev_t[6] = {};
        // Each side carries its own stress and history from step to step, so a difference is not
        // hidden by restarting from the other side's state.
        std::vector<double> host_h = mc.start, dev_h = mc.start;
        std::int32_t point_fail = 0, elem_fail = 0;
        double per_point[4] = {};
        // The record holds pointers to the locals above and is set up once: the kernel sees each
        // step's new strain and increment through them. The arrays must therefore not be resized
        // or moved inside the step loop.
        MetalFamilyParams p;
        p.block = const_mat_record(m.data(), kDt);
        p.point_fail = &point_fail;
        p.elem_fail = &elem_fail;
        p.strain = strain;
        p.strain_inc = inc;
        p.stress = dev_t;
        p.history = dev_h.data();
        p.stiff_shear = &per_point[0];
        p.stiff_bulk = &per_point[1];
        p.stiff_aux = &per_point[2];
        p.stiff_damp = &per_point[3];
        MaterialStepValues step;
        step.dt = kDt;
        for (int k = 0; k < 30; ++k) {
          path_increment(path, inc);
          // The total strain is advanced before either update, so both receive the value at the
          // end of the step: 1.5e-3 axially in the first step of path 0.
          for (int i = 0; i < 6; ++i) strain[i] += inc[i];
          // Reset at each step, while point_fail keeps its value over the whole path.
          std::int32_t nf = 0;
          double s[4] = {};
          mc.host(strain, inc, host_t, host_h.data(), m.data(), nf, s, step);
          mc.device(p, code);
          // A mismatch ends the test here, as the later steps would start from states that already
          // differ.
          for (int i = 0; i < 6; ++i) ASSERT_TRUE(same_bits(host_t[i], dev_t[i])) << "step " << k << " stress " << i;
          for (int i = 0; i < mc.history; ++i) ASSERT_TRUE(same_bits(host_h[i], dev_h[i])) << "step " << k << " slot " << i;
          for (const int j : mc.stiffness) EXPECT_TRUE(same_bits(s[j], per_point[j])) << "stiffness " << j;
          // Checked in one direction only: a failure on the host must be flagged by the device,
          // but a flag without a host failure in that step is accepted, since the flag may come
          // from an earlier step.
          if (nf > 0) EXPECT_EQ(point_fail, 1);
        }
        // Guards against a path that stays elastic, where equal bits would say nothing of the
        // inelastic branches. Checking the host's slot is enough, because the device's has just
        // been found identical.
        EXPECT_NE(host_h[0], 0.0);
      }
    }
  }
}

}  // namespace
