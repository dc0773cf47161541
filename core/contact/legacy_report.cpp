// Report of the slave nodes that penetrate their master side at time 0, in
// the log of suspicious input parameters (quentar.att).
#include <cmath>
#include <string>
#include <string_view>

#include "core/contact/legacy_contact.h"
#include "core/database/fixed_format.h"
#include "core/database/run_state.h"
#include "core/input/attention.h"
#include "core/input/report_writers.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/model_counts.h"

namespace {

constexpr int kAttentionInitialPenetrations = 2;

// N counts the terminating zero of the literal, hence N - 1. The label's full length is passed as
// its width, so blanks at its end align the values.
template <std::size_t N>
void att_int_line(const char (&label)[N], int value) {
  att_int(std::string_view(label, N - 1), value, static_cast<int>(N - 1), 10);
}
template <std::size_t N>
void att_real_line(const char (&label)[N], double value) {
  att_real(std::string_view(label, N - 1), value, static_cast<int>(N - 1), 12);
}

double vector_length(const double* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

}  // namespace

// Runs only until time has advanced and needs the flags and vectors that the slave tests stored at
// time 0. The summary of all contacts must come before the second loop, because that loop
// overwrites the first component of each vector with its length.
void report_initial_penetrations() {
  if (run_clock.time > 0.0) return;
  const int n = model_counts.legacy_contact_count;
  if (n < 1 || named_array_empty(POOL_I, named_slot::ip_cont_inipflg)) return;
  const std::int32_t* snode = pool_i + ip_cont_snode;
  const std::int32_t* flag = pool_i + ip_cont_inipflg;
  double* mag = pool_r + ip_cont_inipmag;
  for (int c = 1; c <= n; ++c) {
    const int first = pool_i[ip_cont_ptr_sn + c - 1], end = pool_i[ip_cont_ptr_sn + c];
    int kept = 0, released = 0, node = 0;
    double largest = 0.0;
    for (int k = first; k < end; ++k) {
      if (flag[k - 1] == 0) continue;
      (flag[k - 1] == 1 ? kept : released) += 1;
      const double length = vector_length(mag + 3 * std::int64_t{k - 1});
      // Testing node for zero lets the first flagged entry in even if its length is 0, so a valid
      // node is always printed.
      if (node == 0 || length > largest) {
        largest = length;
        node = snode[k - 1];
      }
    }
    if (kept + released == 0) continue;
    att_int_line("There are initial penetrations in contact interface ", legacy_int(c, 1));
    att_real_line("  largest initial penetration:                            ", largest);
    att_int_line("  node with largest initial penetration:                  ", node_i2u(node));
    att_real_line("  maximum allowed initial penetration (including offset): ", legacy_real(c, 6) + legacy_real(c, 8));
    att_int_line("  total number of penetrating nodes:                      ", kept + released);
    att_int_line("  number of released nodes:                               ", released);
    att_blank_line();
    // The summary of set-up was printed before the first step: a flag
    // raised here is shown on its own, once.
    if (warning_flags[kAttentionInitialPenetrations] != 1) {
      raise_warning_flag(kAttentionInitialPenetrations);
      print_attention_flag(kAttentionInitialPenetrations);
    }
  }
  for (int c = 1; c <= n; ++c) {
    const int first = pool_i[ip_cont_ptr_sn + c - 1], end = pool_i[ip_cont_ptr_sn + c];
    bool listed = false;
    for (int k = first; k < end; ++k) {
      // Consecutive entries of the same slave node are handled once, through the first of them.
      if (k > first && snode[k - 1] == snode[k - 2]) continue;
      double* v = mag + 3 * std::int64_t{k - 1};
      if (flag[k - 1] == -1) {
        // The heading waits for the first released node, so contacts without any print nothing.
        if (!listed) {
          att_int_line("Released nodes in contact interface ", legacy_int(c, 1));
          static constexpr std::string_view kHead = "Slave node ID   Penetration vector  ";
          att_int(kHead, 0, static_cast<int>(kHead.size()), 0);
          listed = true;
        }
        std::string line;
        put_i(line, node_i2u(snode[k - 1]), 13);
        put_x(line, 1);
        // The stored vector is a negative gap times the face normal; with the sign turned it
        // points out of the master face.
        for (int d = 0; d < 3; ++d) put_e(line, -v[d], 12, 4);
        att_label(line, static_cast<int>(line.size()));
      }
      // Done for entries without a flag too. From here on the first component is a plain length,
      // which check_slave_on_face compares with the offset at later times.
      v[0] = vector_length(v);
    }
    if (listed) att_blank_line();
  }
}
