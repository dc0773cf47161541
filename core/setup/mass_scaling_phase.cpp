/*
 * Sizes and fills the mass-scaling arrays in one fixed sequence, each block run only if its mode
 * or commands are present. Lists whose length is not known beforehand go through run_two_pass: a
 * counting pass, a callback that allocates from the counts, then a filling pass. The totals of the
 * matrix, clusters and rolling commands are left in mass_scaling_counts.
 */
#include "core/setup/mass_scaling_phase.h"

#include <string>

#include "core/database/allocation.h"
#include "core/input/keyword_codes.h"
#include "core/integration/integration_state.h"
#include "core/integration/sms_groups.h"
#include "core/mesh/element_types.h"
#include "core/mesh/model_counts.h"
#include "core/stages/geometry_update.h"
#include "core/setup/element_store.h"
#include "core/setup/global_settings.h"
#include "core/setup/setup_phases.h"
#include "core/records/run_settings.h"
#include "core/records/setup_records.h"
#include "core/records/two_pass.h"

MassScalingCounts mass_scaling_counts;

namespace {


// A count of zero makes no database call, so callers need not test for empty element types or
// lists.
void extend(const char* name, std::int64_t n, const char* letter) {
  if (n > 0) db_extend_long(name, 0, n, letter);
}

// Mode 1: node order, matrix pattern and values of the sparse system.
void setup_sparse_system() {
  const std::int64_t n = model_counts.node_count;
  extend("ip_sms_reorder", 2 * n, "i");
  // One entry more than there are nodes, so the last row also has an end.
  extend("ip_sms_row", n + 1, "i");
  // The renumbering comes first: the geometry and sizes are refreshed after it, and the matrix
  // pattern is built on the new order.
  sms_reorder_nodes();
  update_face_geometry();
  update_element_sizes_after_reorder();
  const PassCounts<1> nz = run_two_pass<1>("the mass-scaling matrix", sms_build_matrix, [n](const auto& c) {
    extend("ip_sms_col", c[0], "i");
    extend("ip_sms_bc", 3 * n, "i");
    if (run_settings.gpu_time_integration >= 1) {
      extend("ip_sms_acc", 3 * n, "r");
      extend("ip_sms_force", 3 * n, "r");
    }
    // Values and column indices share the counted length c[0], one value per stored column.
    extend("ip_sms_val", c[0], "s");
    extend("ip_sms_precon", n, "r");
    return true;
  });
  // The stored matrix keeps its one layout (1-based, upper triangle) in
  // every run, so a restart may switch the device solve on or off; the GPU
  // hand-over derives the device's 0-based full rows from it.
  mass_scaling_counts.matrix_nonzeros = static_cast<std::int32_t>(nz[0]);
}

}  // namespace

// Adapts the pass function to run_two_pass: sizes[0] receives the clusters, sizes[1] their node
// entries.
void setup_sms_clusters(int pass, PassCounts<2>& sizes) {
  setup_sms_clusters_pass(pass, sizes[0], sizes[1], setup_only_state.setup_only != 0);
}
void setup_sms_rolling(int pass, PassCounts<1>& sizes) { sizes[0] = setup_sms_rolling_pass(pass); }
void setup_sms_linear(int pass, PassCounts<1>& sizes) { sizes[0] = setup_sms_linear_pass(pass); }

void setup_mass_scaling() {
  const std::int64_t n = model_counts.node_count;
  // Clears the totals of an earlier set-up; those of skipped blocks stay 0.
  mass_scaling_counts = MassScalingCounts{};
  mass_scaling_counts.cluster_commands = setup_records::count(kCodeSmsClusterCommand);
  // Any nonzero mode gets two values per element, so 5 elements of a type take 10; only mode 1
  // also builds the sparse system.
  if (model_flags.sms_active != 0) {
    for (int t = 1; t <= kSolidTypeCount; ++t)
      extend((std::string("ip_") + kElementTypeNames[t - 1] + "_sms").c_str(),
             2 * std::int64_t{model_counts.element_type_counts[t - 1]}, "s");
  }
  extend("ip_sms_nsf", n, "r");
  if (model_flags.sms_active == 1) setup_sparse_system();
  if (mass_scaling_counts.cluster_commands != 0) {
    extend("ip_sms_cluster_sf", mass_scaling_counts.cluster_commands, "r");
    // For 3 clusters with 12 node entries this makes 4 pointers, 60 reals and 12 list entries,
    // plus one entry per node.
    const PassCounts<2> c = run_two_pass<2>("the mass-scaling clusters", setup_sms_clusters, [n](const auto& k) {
      extend("ip_sms_cluster_ptr", k[0] + 1, "i");
      extend("ip_sms_cluster_data", 20 * k[0], "r");
      extend("ip_sms_cluster_node", k[1], "i");
      extend("ip_sms_cluster_n2c", n, "i");
      // Set-up-only runs count the clusters but do not build them.
      return setup_only_state.setup_only == 0;
    });
    // No cluster data was filled, so the integration state must show none, while
    // mass_scaling_counts keeps the counted sizes.
    if (setup_only_state.setup_only != 0) integration_state.sms_cluster_count = 0;
    mass_scaling_counts.clusters = static_cast<std::int32_t>(c[0]);
    mass_scaling_counts.cluster_nodes = static_cast<std::int32_t>(c[1]);
  }
  mass_scaling_counts.rolling_commands = setup_records::count(kCodeSmsRollingCommand);
  if (mass_scaling_counts.rolling_commands >= 1) {
    const std::int64_t r = mass_scaling_counts.rolling_commands;
    extend("ip_sms_roll_idata", 100 * r, "i");
    extend("ip_sms_roll_rdata", 100 * r, "r");
    extend("ip_sms_roll_mark", n, "i");
    extend("ip_sms_roll_energy", n, "r");
    // Only the list length depends on the counting pass; the arrays above follow from the command
    // and node counts.
    run_two_pass<1>("the rolling terms", setup_sms_rolling, [](const auto& k) {
      extend("ip_sms_roll_list", k[0], "i");
      return true;
    });
  }
  // This count stays local and is not entered in mass_scaling_counts.
  const std::int64_t linear = setup_records::count(kCodeSmsLinearCommands);
  if (linear >= 1) {
    extend("ip_sms_l_idata", 100 * linear, "i");
    extend("ip_sms_l_rdata", 100 * linear, "r");
    run_two_pass<1>("the linear mass-scaling groups", setup_sms_linear, [](const auto& k) {
      extend("ip_sms_l_node", k[0], "i");
      return true;
    });
  }
  tied_node_step_factors();
}
