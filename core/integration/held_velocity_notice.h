// The notice of initial velocities set to 0 in directions that the model
// holds from the first step (a *NODE constraint code, a *BC_SYMMETRY plane,
// a *BC_MOTION fixed direction): each node goes to the attention file, the
// first one and their number to the console, and the attention summary
// gets the holder's flag. Set-up only.
#pragma once

#include <cstdio>
#include <string>
#include <utility>

#include "core/input/attention.h"
#include "core/input/report_writers.h"
#include "core/integration/integration_state.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/model_counts.h"

class HeldVelocityNotice {
 public:
  // `holder`: how the nodes are held, e.g. "fixed by its *NODE constraint
  // code"; `directions`: "fixed" or "held"; `flag`: the attention flag.
  HeldVelocityNotice(std::string holder, std::string directions, int flag)
      : holder_(std::move(holder)), directions_(std::move(directions)), flag_(flag) {}

  // Node index (from 1) whose velocity lost a held component.
  void add(int node) {
    const int id = node_i2u(node);
    if (found_++ == 0) first_ = id;
    const std::string text = "*INITIAL_VELOCITY: node " + std::to_string(id) + " is " + holder_ +
                             "; its initial velocity there is set to 0";
    att_label(text, static_cast<int>(text.size()));
  }

  void finish() const {
    if (found_ == 0) return;
    att_blank_line();
    raise_warning_flag(flag_);
    std::printf(" Warning: *INITIAL_VELOCITY: node %d is %s; its initial velocity in the %s directions is set to 0 (%d "
                "such nodes, see quentar.att)\n",
                first_, holder_.c_str(), directions_.c_str(), found_);
  }

 private:
  std::string holder_, directions_;
  int flag_;
  int found_ = 0, first_ = 0;
};

// With selective mass scaling from time 0 the coupled mass matrix spreads
// the change of a held component over the free nodes in the first step;
// dropped here alone, the held component would leave a velocity field the
// matrix gives kinetic energy the model never had. The symmetry planes and
// *BC_MOTION leave their components to the first step then.
inline bool coupled_mass_from_start() {
  return model_flags.sms_active != 0 && integration_state.sms_start_time <= 0.0;
}

// Attention flags of the three holders.
inline constexpr int kFlagVelocityOnFixedDirection = 43;
inline constexpr int kFlagVelocityOnSymmetryPlane = 61;
inline constexpr int kFlagVelocityOnHeldMotion = 62;
