// The lines of the launcher information file.
#include <gtest/gtest.h>

#include <string>

#include "core/output/launcher_info.h"

namespace {

TEST(LauncherInfo, NumbersStartInColumnElevenAndTimeIsInExponentForm) {
  LauncherInfo info;
  info.nodes = 1234;
  info.solids = 1234567890;  // ten digits fill the field and are not moved
  info.cpu_mb = 7;
  info.termination_time = 0.001;
  EXPECT_EQ(launcher_text(info),
            "[model_info]\n"
            " nodes  = 1234      \n"
            " solids = 1234567890\n"
            " shells = 0         \n"
            " blast  = 0         \n"
            " sph    = 0         \n"
            "[memory]    \n"
            " cpu    = 7         \n"
            " gpu    = 0         \n"
            "[time]      \n"
            " tt     =  1.000E-03\n");
}

}  // namespace
