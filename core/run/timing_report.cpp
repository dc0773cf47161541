#include "core/run/timing_report.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/database/file_units.h"
#include "core/database/fixed_format.h"
#include "core/database/progress.h"
#include "core/database/run_state.h"
#include "core/database/sph_settings.h"
#include "core/database/timers.h"
#include "core/input/attention.h"
#include "core/input/report_writers.h"
#include "core/integration/integration_state.h"
#include "core/integration/selective_mass.h"
#include "core/mesh/model_counts.h"
#include "core/particles/particle_domain.h"
#include "core/stages/element_pass.h"
#include "core/setup/final_phase.h"
#include "core/records/run_settings.h"

namespace {

// "*DEBUG" flag bit that splits the contact time into set-up, forces and the
// part the element stages did not cover.
constexpr int kDebugContactDetail = 4;

float timer_seconds(int id) { return timing_table[id - 1]; }

// A row "label" (30 columns, left-aligned) and the seconds in F10.3.
std::string seconds_row(std::string_view label, float seconds) {
  std::string row;
  put_left(row, label, 30);
  put_f(row, seconds, 10, 3);
  return row;
}

// A row "label" (30 columns) and a text without its trailing blanks.
std::string text_row(std::string_view label, std::string_view text) {
  std::string row;
  put_left(row, label, 30);
  row += trim_right(text);
  return row;
}

// Percentage with one decimal (F4.1) of a single-precision value. An exact
// tie goes to the even digit, as the single-precision report always printed
// it (12.5 of 1000 is "1.2"); a value too wide for four columns (99.95 to
// 99.99) gets the columns it needs instead of asterisks.
std::string percent_one_decimal(float percent) {
  double value = percent;
  const double tenths = value * 10.0;  // exact: a float times 10 fits a double
  const double whole = std::floor(tenths);
  if (tenths - whole == 0.5) value = (std::fmod(whole, 2.0) == 0.0 ? whole : whole + 1.0) / 10.0;
  std::string text;
  put_f(text, value, 4, 1);
  if (text.find('*') != std::string::npos) {
    text.clear();
    put_f(text, value, 0, 1);
  }
  return text;
}

// The contact workers' time the element and load stages did not cover.
float contact_difference() {
  return timer_seconds(kContactForcesTimer) - (timer_seconds(kStrainTimer) + timer_seconds(kStressUpdateTimer) + timer_seconds(kInternalForcesTimer) + timer_seconds(kExternalForcesTimer));
}

// A run shorter than this spends too little time in contact for GPU
// acceleration to be worth a note, whatever its share.
constexpr float kLongRunSeconds = 300.0f;
constexpr float kLargeContactShare = 1.0f / 3.0f;
constexpr int kAttentionCpuContact = 20;

}  // namespace

float contact_update_seconds() {
  const float covered = contact_difference() > 0.0f ? contact_difference() : 0.0f;
  return timer_seconds(kContactSetupTimer) + covered;
}

bool gpu_contact_advice_due(float contact_seconds, float total_seconds) {
  return total_seconds >= kLongRunSeconds && contact_seconds >= kLargeContactShare * total_seconds;
}

void advise_gpu_contact() {
  if (model_counts.contact_count == 0 || run_settings.gpu_contact != 0) return;
  const float contact = contact_update_seconds(), total = timer_seconds(kStepTimer);
  if (!gpu_contact_advice_due(contact, total)) return;
  std::string line = "Contact calculations took ";
  line += std::to_string(std::lround(100.0 * contact / total));
  line += " % of the run time, ";
  line += trim_blanks(total_time_text(total));
  line += ", on the CPU: GPU acceleration (*GPU) may shorten them.";
  att_label(line, static_cast<int>(line.size()));
  att_blank_line();
  raise_warning_flag(kAttentionCpuContact);
  print_attention_flag(kAttentionCpuContact);
}

std::string format_mass_share(double mass, double total) {
  const float m = static_cast<float>(mass);
  const float t = static_cast<float>(total);

  std::string percent;
  if (t == 0.0f) {
    percent = "0";
  } else {
    const float q = m / t;
    const float hundred_q = 100.0f * q;
    if (q < 0.9999f) {
      percent = percent_one_decimal(hundred_q);
    } else if (!(q <= 1e6f)) {  // beyond a million, or not a number (infinite masses)
      put_e(percent, hundred_q, 8, 1);
    } else {
      percent = std::to_string(std::lround(hundred_q));
    }
  }

  std::string text;
  if (0.01f < m && m < 1000.0f && m < 1e6f * t) {
    put_f(text, m, 10, 3);
  } else if (m > 0.0f) {
    put_e(text, m, 10, 3);
  } else {
    text = "       0.0";
  }
  text += "   (";
  text += trim_blanks(percent);
  text += "%)";
  text.resize(40, ' ');
  return text;
}

std::string total_time_text(float seconds) {
  const float e = seconds;
  const int h = static_cast<int>(e / 3600.0f);
  const int minutes_total = static_cast<int>(e / 60.0f);
  const int m = minutes_total - 60 * h;
  const int s = static_cast<int>(e) - 60 * minutes_total;

  std::string text;
  put_f(text, e, 10, 3);
  text += "   (";
  put_i(text, h, h <= 9 ? 1 : (h <= 99 ? 2 : 3));
  text += "h:";
  put_i(text, m, m <= 9 ? 1 : 2);
  text += "m:";
  put_i(text, s, s <= 9 ? 1 : 2);
  text += "s)";
  if (text.size() > 27) text.resize(27);
  return std::string(trim_right(text));
}

std::vector<std::string> timing_report_lines() {
  // Masses of the model; added mass below 1e-6 of the total counts as none.
  double total_mass = 0.0;
  double added_mass = 0.0;
  const int nodes = model_counts.node_count;
  if (const double* mass = QN_REAL(ip_node_mass); mass != nullptr) {
    for (int i = 0; i < nodes; ++i) total_mass += mass[i];
  }
  if (const double* added = QN_REAL(ip_node_addmass); added != nullptr) {
    for (int i = 0; i < nodes; ++i) added_mass += added[i];
  }
  // With selective mass scaling the mass scaling of the solids sits in its
  // matrix, not in the nodal added masses.
  if (sms_matrix_in_use()) added_mass += sms_added_mass();
  if (added_mass < 1e-6 * total_mass) added_mass = 0.0;
  const double eroded_mass = run_clock.eroded_mass;

  std::vector<std::string> lines;
  lines.emplace_back();
  lines.emplace_back(" TIMING INFORMATION");
  lines.push_back(seconds_row(" output", timer_seconds(kOutputTimer)));
  lines.push_back(seconds_row(" strains and rotations", timer_seconds(kStrainTimer)));
  lines.push_back(seconds_row(" stress update", timer_seconds(kStressUpdateTimer)));
  lines.push_back(seconds_row(" internal forces", timer_seconds(kInternalForcesTimer)));
  // Steps whose three element stages ran in one pass over the elements: the
  // three rows above then hold the pass's time in the shares of its parts.
  if (const std::int64_t steps = element_pass_steps(); steps > 0) {
    lines.push_back(text_row(" element stages in one pass", std::to_string(steps) + " steps"));
  }
  lines.push_back(seconds_row(" external forces", timer_seconds(kExternalForcesTimer)));
  if (model_counts.legacy_contact_count > 0) {
    lines.push_back(seconds_row(" contact update", timer_seconds(kContactForcesTimer)));
  }
  if (model_counts.contact_count > 0 || run_settings.rebar_contact_on != 0) {
    if ((run_settings.debug_level & kDebugContactDetail) != 0) {
      lines.push_back(seconds_row(" contact setup", timer_seconds(kContactSetupTimer)));
      lines.push_back(seconds_row(" contact forces", timer_seconds(kContactForcesTimer)));
      lines.push_back(seconds_row(" contact forces (diff)", contact_difference()));
    } else {
      lines.push_back(seconds_row(" contact update", contact_update_seconds()));
    }
  }
  if (particle_run_state.domain_count > 0) {
    lines.push_back(seconds_row(" discrete particles", timer_seconds(kParticleTimer)));
    lines.push_back(seconds_row(" particle contact", timer_seconds(kParticleContactTimer)));
  }
  if (sph_settings.particle_count > 0) {
    lines.push_back(seconds_row(" sph", timer_seconds(kSphTimer)));
    lines.push_back(seconds_row(" sph contact", timer_seconds(kSphContactTimer)));
  }
  lines.push_back(seconds_row(" acceleration", timer_seconds(kAccelerationTimer)));
  lines.push_back(seconds_row(" time step calculation", timer_seconds(kTimeStepTimer)));
  if (model_counts.rigid_body_count > 0) {
    lines.push_back(seconds_row(" rigid body update", timer_seconds(kRigidBodyTimer)));
  }
  lines.push_back(seconds_row(" prescribed motion", timer_seconds(kPrescribedMotionTimer)));
  lines.push_back(seconds_row(" time integration", timer_seconds(kTimeIntegrationTimer)));
  lines.push_back(seconds_row(" geometry functions", timer_seconds(kGeometryTimer)));
  if (final_phase_state.thermal != 0) {
    lines.push_back(seconds_row(" thermal heat conduction", timer_seconds(kHeatConductionTimer)));
    lines.push_back(seconds_row(" thermal contact", timer_seconds(kThermalContactTimer)));
    lines.push_back(seconds_row(" thermal loads", timer_seconds(kThermalLoadsTimer)));
  }
  lines.push_back(text_row(" total time", total_time_text(timer_seconds(kStepTimer))));
  if (added_mass > 0.0 || eroded_mass != 0.0) {
    lines.emplace_back();
    lines.emplace_back(" MODEL INFORMATION");
    lines.push_back(text_row(" added mass", format_mass_share(added_mass, total_mass)));
    lines.push_back(text_row(" eroded mass", format_mass_share(eroded_mass, total_mass)));
  }
  lines.emplace_back();
  return lines;
}

void print_timing_report() {
  const std::vector<std::string> lines = timing_report_lines();
  for (const std::string& line : lines) write_line(kStdoutUnit, line);
  if (run_flags.log_on != 0 && unit_is_open(kReportUnit)) {
    for (const std::string& line : lines) write_line(kReportUnit, line);
    flush_unit(kReportUnit);
  }
  flush_unit(kStdoutUnit);
  if (run_requests.stop == 0) print_time_estimate_update();
}

void print_time_estimate_update() {
  const double t = run_clock.time;
  const double t_end = run_clock.t_end;
  const double t_point = run_clock.estimate_time;
  if (!(t > t_point && t < t_end && t_end < 1e20)) return;
  float wall = 0.0f;
  wall_clock_seconds(wall);
  const double remaining =
      static_cast<double>(wall - run_clock.estimate_wall) * (t_end - t) / (t - t_point);
  run_clock.estimate_time = static_cast<float>(t);
  run_clock.estimate_wall = wall;
  // A huge (or invalid) estimate is shown as the largest count, not as an
  // overflowed integer.
  int seconds = INT_MAX;
  if (remaining < static_cast<double>(INT_MAX)) seconds = remaining > 0.0 ? static_cast<int>(remaining) : 0;
  print_time_estimate(seconds);
}
