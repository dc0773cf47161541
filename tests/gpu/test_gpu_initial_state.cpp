// Stresses given by "*INITIAL_STATE" on the emulated devices: the device
// update of prestressed blocks gives the CPU's element rows and energies,
// for a model whose pressure follows the strain, for the whole stress of
// the elastic model and for a pressure from the equation of state, held and
// released (a free block and a confined one).
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/gpu_compare.h"
#include "tests/support/prestressed_block.h"
#include "tests/support/quentar_run.h"

namespace {

using quentar_test::DeviceComparison;

TEST(GpuInitialState, PrestressedBlocksRunAsOnTheCpu) {
  struct Case {
    const char* what;
    const std::string& material;
    int code;
    quentar_test::Stress stress;
    std::string extra;
  };
  const std::vector<Case> cases = {
      {"elastic, six components, free", quentar_test::kElastic, 1, quentar_test::kGeneral, ""},
      {"Johnson-Cook, uniaxial, free", quentar_test::kJohnsonCook, 2, quentar_test::kUniaxial, ""},
      {"Johnson-Cook, hydrostatic, confined", quentar_test::kJohnsonCook, 2, quentar_test::kHydrostatic,
       "*BC_MOTION\n6, 1, 7\n"},
      {"Johnson-Cook with Gruneisen, compressed, free", quentar_test::kJohnsonCookEos, 2, quentar_test::kCompressed,
       ""},
  };
  const std::filesystem::path folder = quentar_test::unique_test_folder("gpu_initial_state");
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::filesystem::path here = folder / ("case" + std::to_string(++index));
    std::filesystem::create_directories(here);
    std::ofstream(here / "deck.k") << quentar_test::prestressed_block(2, c.material, c.code, c.stress, 4e-6, c.extra);
    const DeviceComparison d = quentar_test::compare_device_run(here, (here / "deck.k").string());
    EXPECT_EQ(d.cpu_status, 0) << d.cpu_output;
    EXPECT_EQ(d.gpu_status, 0) << d.gpu_output;
    EXPECT_TRUE(d.device_stresses);
    EXPECT_EQ(d.element, 0.0);
    EXPECT_EQ(d.energy, 0.0);
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
