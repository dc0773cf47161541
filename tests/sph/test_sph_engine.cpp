// The SPH engine's kernel and bridge: the smoothing kernel integrates to one
// and its lattice gradient is exact in 1, 2 and 3 dimensions; the bridge
// measures, reports and releases its engine, and adds nothing without one.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ext/module_sph/cplus/sph_bridge.h"
#include "ext/module_sph/cplus/sph_kernels.h"

namespace {

using namespace sph_module;

// Lattice sums of the kernel (the integral of W) and of the gradient
// moment (minus the integral of x dW/dx) at the smoothing factors in use.
TEST(SphKernel, IntegratesToOneWithAnExactLatticeGradient) {
  for (const int dim : {1, 2, 3}) {
    for (const float factor : {1.3f, 1.6f, 2.0f}) {
      SCOPED_TRACE(std::to_string(dim) + "D, factor " + std::to_string(factor));
      const float h = factor;  // lattice spacing 1
      const float norm = kernel_norm(dim, h);
      const int reach = 5;
      double value = 0.0, moment = 0.0;
      for (int a = -reach; a <= reach; ++a)
        for (int b = dim >= 2 ? -reach : 0; b <= (dim >= 2 ? reach : 0); ++b)
          for (int c = dim >= 3 ? -reach : 0; c <= (dim >= 3 ? reach : 0); ++c) {
            const float r = std::sqrt(static_cast<float>(a * a + b * b + c * c));
            value += kernel_value(r / h, norm);
            if (r > 0.0f) moment -= kernel_gradient_over_r(r / h, h, norm) * a * a;
          }
      EXPECT_NEAR(value, 1.0, 0.01);
      EXPECT_NEAR(lattice_kernel_sum(dim, factor), value, 1e-6);
      // The scale makes the moment exactly one; it is a few per cent at most.
      const float scale = lattice_gradient_scale(dim, factor);
      EXPECT_NEAR(scale * moment, 1.0, 1e-5);
      EXPECT_NEAR(scale, 1.0f, 0.05f);
      EXPECT_FLOAT_EQ(kernel_norm_inv(dim, 1.0f / h), norm);
    }
  }
  // No support beyond 2h; a smoothing factor out of range keeps the plain
  // gradient.
  EXPECT_EQ(kernel_value(2.0f, 1.0f), 0.0f);
  EXPECT_EQ(kernel_gradient_over_r(2.5f, 1.0f, 1.0f), 0.0f);
  EXPECT_EQ(lattice_gradient_scale(3, 0.0f), 1.0f);
  EXPECT_EQ(lattice_gradient_scale(3, std::nanf("")), 1.0f);
  EXPECT_EQ(lattice_kernel_sum(3, 0.0f), 1.0f);
  EXPECT_EQ(lattice_kernel_sum(3, std::nanf("")), 1.0f);
}

// Create, step, measure and destroy a block of 27 particles at rest: the
// step keeps them at rest with a finite stable step, the memory estimate
// counts at least 1 MB while the engine lives and nothing before or after,
// and sph.info holds the module sections and the timing table.
TEST(SphBridge, EngineLifecycle) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "quentar_sph_bridge_test";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::string path = folder.string() + "/";
  std::int32_t mb = 0;
  sph_fluid_memory_mb(&mb);
  EXPECT_EQ(mb, 0);
  sph_fluid_destroy();  // nothing to destroy

  std::int32_t n = 27;
  std::vector<float> coord(4 * 27), velo(4 * 27), force(4 * 27, 0.0f), density(27, 1000.0f), pres(27, 0.0f),
      eint(27, 0.0f), surface(27, 0.0f), history(1), stress(6 * 27), prop(60, 0.0f);
  std::vector<std::int32_t> fail(27, 0), geo(27, 1), ghost(27, 0), id(27);
  std::vector<double> accel(3 * 27, 0.0);
  for (int k = 0; k < 27; ++k) {
    coord[4 * k] = 0.1f * (k % 3);
    coord[4 * k + 1] = 0.1f * (k / 3 % 3);
    coord[4 * k + 2] = 0.1f * (k / 9);
    coord[4 * k + 3] = 0.13f;
    velo[4 * k + 3] = 1.0f;
    id[k] = k + 1;
  }
  prop[0] = 1000.0f;
  prop[1] = 2.2e6f;
  prop[3] = -1e15f;
  prop[5] = 0.1f;
  prop[26] = 1e15f;
  prop[30] = 8.0f;
  std::int32_t nparts = 1, restart = 0, cells = -1, dim = 3, formulation = 1, wall_code = 0, zero = 0, nhist = 1;
  std::int32_t grid[3] = {1, 1, 1};
  float cell = 0.26f, factor = 1.3f, rdata[6] = {};
  double wall_pos[6] = {};
  std::int32_t wall_type[6] = {};
  sph_fluid_create(path.c_str(), coord.data(), velo.data(), density.data(), pres.data(), prop.data(), ghost.data(),
                   fail.data(), geo.data(), eint.data(), history.data(), stress.data(), nullptr, rdata, grid, nullptr,
                   nullptr, &zero, &nparts, &restart, &cells, &n, &cell, &dim, &formulation, &wall_code, &factor,
                   wall_pos, wall_type, nullptr, nullptr, &zero, &nhist, &zero, &zero, &zero, id.data(), &zero, &zero,
                   path.size());
  ASSERT_TRUE(sph_fluid_exists());
  sph_fluid_memory_mb(&mb);
  EXPECT_EQ(mb, 1);

  float energy = -1.0f;
  double dt = 1e-5, dt_prev = 1e-5, dt_out = 0.0, time = 0.0, clocks[3] = {}, intervals[3] = {1, 1, 1}, work = 0.0;
  double gravity[3] = {};
  std::int32_t axes[3] = {0, 0, 0}, contact = 0, boundary = 0;
  sph_fluid_bind_accelerations(accel.data());
  sph_fluid_step(coord.data(), velo.data(), force.data(), pres.data(), eint.data(), density.data(), surface.data(),
                 fail.data(), geo.data(), prop.data(), &energy, stress.data(), history.data(), &dt, &dt_prev, &dt_out,
                 &time, &clocks[0], &clocks[1], &clocks[2], &intervals[0], &intervals[1], &intervals[2], &contact,
                 &boundary, gravity, axes, &work, id.data());
  EXPECT_EQ(energy, 0.0f);
  EXPECT_EQ(work, 0.0);
  // 0.3 h / (c (1 + 1.2 alpha)) with c = sqrt(2.2e6 / 1000).
  EXPECT_NEAR(dt_out, 0.3 * 0.13 / (std::sqrt(2200.0) * 1.12), 1e-9);
  for (int k = 0; k < 27; ++k) EXPECT_EQ(velo[4 * k], 0.0f) << k;

  sph_fluid_destroy();
  EXPECT_FALSE(sph_fluid_exists());
  std::int32_t after = 0;
  sph_fluid_memory_mb(&after);
  EXPECT_EQ(after, 0);
  std::ifstream in(folder / "sph.info");
  std::stringstream text;
  text << in.rdbuf();
  const std::string info = text.str();
  for (const char* line : {"[ SPH MODULE ]\n\n  QUENTAR SPH 3D module activated\n\n[ SPH FORMULATION ]\n\n"
                           "  Classic SPH formulation\n\n[ GPU DEVICE(S) IN USE ]\n\n  Using device: host CPU, ",
                           "[ SPH TIMING INFO ]\n", "  MODULE                     TOTAL     COMPUTE        SEND     RECEIVE\n",
                           "   momentum  ", "  Total time  "}) {
    EXPECT_NE(info.find(line), std::string::npos) << line << "\n" << info;
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
