#include "core/stages/time_step.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

#include "core/database/file_units.h"
#include "core/database/fixed_format.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/run_state.h"
#include "core/database/timers.h"
#include "core/threads/team_threads.h"
#include "core/elements/smallest_time_steps.h"
#include "core/expressions/curve_queries.h"
#include "core/input/report_writers.h"
#include "core/integration/integration_state.h"
#include "core/integration/nonfinite_values.h"
#include "core/materials/stress_update.h"
#include "core/mesh/element_steps.h"
#include "core/mesh/element_types.h"
#include "core/mesh/material_history.h"
#include "core/mesh/model_counts.h"
#include "core/mesh/nodal_masses.h"
#include "core/stages/geometry_update.h"
#include "core/records/part_table.h"
#include "core/records/run_settings.h"

TimeStepState time_step_state;
TimeStepHooks time_step_hooks;

namespace {

constexpr double kNoLimit = 1e20;
constexpr double kNoStepYet = 1e-20;

// Stored material type codes (internal type + 1).
constexpr int kRigidMaterial = 4;
constexpr int kDensityFieldMaterial = 29;

// Erosion code of an element whose step fell below its part's erosion step.
constexpr int kErosionSmallStep = 1;
// Analysis type code without the smallest-step report.
constexpr int kNoSmallestStepReport = 3;

constexpr int kMaterialParameters = 100;

// Contact records: reals per interface and the 0-based positions of the
// interface step (legacy real 7, surface real 3) and of the initial step of
// the first surface record (real 34).
constexpr int kLegacyContactReals = 50;
constexpr int kLegacyContactStep = 6;
constexpr int kContactReals = 100;
constexpr int kContactStep = 2;
constexpr int kContactInitialStep = 33;

constexpr int kSmsBlock = 64;

bool unset(double limit) { return limit >= kNoLimit; }
// A limit as dt.out and the row trigger see it: 0 when it is not set.
double shown(double limit) { return unset(limit) ? 0.0 : limit; }

// ---------------------------------------------------------- lumping weights

using WeightTable = std::array<std::array<double, kMaxElementNodes>, kSolidTypeCount>;

// The lumped fractions of the set-up by type and local node, gathered once
// for the mass-scaling pass: the added mass of an element goes to its nodes
// in the shares their own mass was given.
const WeightTable& lumping_weights() {
  static const WeightTable table = [] {
    WeightTable t{};
    for (int type = 1; type <= kSolidTypeCount; ++type)
      for (int k = 1; k <= kTypeNodes[type - 1]; ++k) t[type - 1][k - 1] = nodal_mass_fraction(type, k);
    return t;
  }();
  return table;
}

// ------------------------------------------------------- selective scaling

// Adds the matrix of an element's mass-scaling change (old -> new factor) to
// the global selective-mass-scaling matrix. Kept out of line: the block is
// large and only this rare path needs it.
[[gnu::noinline]] void sms_element_change(int e, int type, double s, double new_factor, double old_factor) {
  const TimeStepHooks& h = time_step_hooks;
  if (h.sms_element_matrix == nullptr || h.sms_assemble_element == nullptr) return;
  std::int32_t nodes[kMaxElementNodes] = {};
  float block[kSmsBlock * kSmsBlock] = {};
  h.sms_element_matrix(e, type, s, new_factor, old_factor, nodes, block);
  h.sms_assemble_element(type, nodes, block);
}

double add_ten_percent(double x) { return 1.1 * x; }

// ------------------------------------------------------------ contact step

// Smallest step of the contact interfaces of this step (1e20 when none).
double contact_interfaces_step(double time) {
  double c = kNoLimit;
  const int legacy = model_counts.legacy_contact_count;
  if (legacy > 0)
    if (const double* r = QN_REAL(ip_cont_rdata))
      for (int k = 0; k < legacy; ++k) c = std::min(c, r[std::int64_t{k} * kLegacyContactReals + kLegacyContactStep]);
  const int surface = model_counts.contact_count;
  const double* surface_records = surface > 0 ? QN_REAL(ip_csup_rdat) : nullptr;
  if (surface_records != nullptr) {
    for (int k = 0; k < surface; ++k) c = std::min(c, surface_records[std::int64_t{k} * kContactReals + kContactStep]);
    // The set-up's estimate from the contact segments counts at time 0 only.
    if (time == 0.0) c = std::min(c, surface_records[kContactInitialStep]);
  }
  if (geometry_run_state.particle_domains != 0) c = std::min(c, time_step_state.dt_particle_contact);
  return c;
}

// ------------------------------------------------------------- dt.out row

std::string history_row;  // reused: no allocation once it has grown

void put_row_real(std::string& out, double x) { put_es(out, x, 15, 7); }

void write_time_step_history() {
  TimeStepState& st = time_step_state;
  const RunClock& clock = run_clock;
  const double sph = shown(st.dt_sph);
  const double blast = shown(st.dt_blast);
  const double contact = shown(st.dt_contact);
  if (run_flags.log_on != 0) {
    const double change = std::max({std::fabs(clock.dt - st.last_dt) / st.last_dt, (sph - st.last_dt_sph) / st.last_dt_sph,
                                    (blast - st.last_dt_blast) / st.last_dt_blast,
                                    (contact - st.last_dt_contact) / st.last_dt_contact});
    const bool due = clock.ascii_output_clock >= clock.ascii_output_interval ||
                     (clock.time >= clock.t_end && run_flags.springback_active == 0) || change > 0.01;
    if (due) {
      if (clock.time == 0.0) {
        constexpr std::string_view heading = "[ SIMULATION OUTPUT ]";
        echo_int(heading, 0, static_cast<int>(heading.size()), 0);
        echo_blank_line();
      }
      time_step_history_row(history_row);
      write_line(kTimeStepHistoryUnit, history_row);
    }
  }
  st.last_dt = std::max(kNoStepYet, clock.dt);
  st.last_dt_sph = std::max(kNoStepYet, sph);
  st.last_dt_blast = std::max(kNoStepYet, blast);
  st.last_dt_contact = std::max(kNoStepYet, contact);
}

}  // namespace

// ---------------------------------------------------------------- state

void reset_time_step_state() { time_step_state = TimeStepState{}; }

bool time_step_usable() {
  const double dt = run_clock.dt;
  const double time = run_clock.time;
  const double first = time_step_state.first_dt;
  return dt > kTimeStepFloor && std::isfinite(dt) && time + dt > time && !std::isnan(time_step_state.dt_el) &&
         !(dt < kTimeStepCollapseRatio * first);
}

void reset_time_step_hooks() { time_step_hooks = TimeStepHooks{}; }

double lumping_weight(int type, int k) {
  if (!is_solid_type(type) || k < 1 || k > kTypeNodes[type - 1]) return 0.0;
  return lumping_weights()[type - 1][k - 1];
}

double smoothed_contact_step(double c, double p) {
  if (unset(c) || unset(p)) return c;
  return std::min(c, 0.99 * p + 0.01 * c);
}

// --------------------------------------------------------------- arrays

TimeStepTypeArrays time_step_arrays(int type) {
  namespace ea = element_arrays;
  TimeStepTypeArrays a;
  if (!is_solid_type(type)) return a;
  a.type = type;
  a.nodes = kTypeNodes[type - 1];
  const int count = model_counts.element_type_counts[type - 1];
  if (count <= 0) return a;
  a.count = count;
  a.node = pool_i + ea::node.base(type);
  a.fail = pool_i + ea::fail.base(type);
  a.pid = pool_i + ea::pid.base(type);
  a.i2u = pool_i + ea::i2u.base(type);
  a.esize = pool_r + ea::esize.base(type);
  a.stiffness = pool_r + ea::stiffness.base(type);
  a.mscale = pool_r + ea::mscale.base(type);
  a.mass = ea::mass.empty(POOL_R, type) ? nullptr : pool_r + ea::mass.base(type);
  a.tstiff = ea::tstiff.empty(POOL_R, type) ? nullptr : pool_r + ea::tstiff.base(type);
  a.sms = model_flags.sms_active == 0 || ea::sms.empty(POOL_S, type) ? nullptr : pool_s + ea::sms.base(type);
  return a;
}

TimeStepModelArrays time_step_model_arrays() {
  TimeStepModelArrays m;
  m.part_rdata = QN_REAL(ip_part_rdata);
  m.part_matid = QN_INT(ip_part_matid);
  m.mat_type = QN_INT(ip_mat_type);
  m.mat_parm = QN_REAL(ip_mat_parm);
  return m;
}

double mass_scaling_target() {
  const TimeStepState& st = time_step_state;
  double t_ms = std::min(std::max(st.dt_min, 0.0), st.dt_blast);
  if (run_clock.dt != kNoStepYet) t_ms = std::min(t_ms, 1.1 * run_clock.dt / run_settings.time_step_scale_factor);
  return t_ms;
}

// ---------------------------------------------------------- element pass

namespace {

// Chunks of the booking pass. Most chunks need nothing but the smallest of
// their elements' steps: one part, no rigid or density-field material, no
// heat conduction, no step that is not a number, below the part's erosion
// step or below the mass-scaling target. The team sums those up (and clears
// their elements' scaling factors, as the booking would); the booking then
// takes each such chunk at once.
constexpr int kBookingChunk = 512;
struct ChunkSummary {
  double min_step;  // smallest step of the chunk's intact elements
  int first;        // 0-based element with that step, the first of them; -1: none smaller than any limit
  int part;         // the part of the chunk's intact elements
  int special;      // 1: booked element by element
};

// The wave-speed factor of the last element, kept while the next elements
// have the same moduli, density and scaling to the last bit (the factor is a
// function of those alone, so the kept one is the one they would get).
struct KeptFactor {
  bool set = false;
  std::uint64_t g = 0, k = 0, rho = 0, s = 0;  // bits of the inputs
  double f = 0.0;
  double of(double g_e, double k_e, double rho_e, double s_e) {
    const std::uint64_t bg = std::bit_cast<std::uint64_t>(g_e), bk = std::bit_cast<std::uint64_t>(k_e),
                        br = std::bit_cast<std::uint64_t>(rho_e), bs = std::bit_cast<std::uint64_t>(s_e);
    if (!set || bg != g || bk != k || br != rho || bs != s) {
      set = true;
      g = bg;
      k = bk;
      rho = br;
      s = bs;
      f = wave_speed_factor(g_e, k_e, rho_e, s_e);
    }
    return f;
  }
};

// The summary of the chunk of elements [begin, end) from their steps.
ChunkSummary summarise_chunk(const TimeStepTypeArrays& a, const TimeStepModelArrays& m, const double* steps,
                             double t_ms, bool erosion_on, int begin, int end) {
  ChunkSummary sum{std::numeric_limits<double>::infinity(), -1, 0, 0};
  for (int e0 = begin; e0 < end; ++e0) {
    if (a.fail[e0] == 1) continue;
    const int pid = a.pid[e0];
    if (sum.part == 0) sum.part = pid;
    const int material = m.part_matid[pid - 1];
    const int code = material > 0 ? m.mat_type[material - 1] : 0;
    const double d = steps[e0];
    const double* part = m.part_rdata + std::int64_t{pid - 1} * kPartRecordReals;
    if (pid != sum.part || code == kRigidMaterial || code == kDensityFieldMaterial ||
        (a.tstiff != nullptr && a.tstiff[e0] != 0.0) || d != d || (erosion_on && d < part[kPartErosionStep]) ||
        t_ms > d) {
      sum.special = 1;
      return sum;
    }
    if (d < sum.min_step) {
      sum.min_step = d;
      sum.first = e0;
    }
  }
  for (int e0 = begin; e0 < end; ++e0)
    if (a.fail[e0] != 1) a.mscale[2 * std::int64_t{e0}] = 0.0;
  return sum;
}

// The steps of every element with its own modulus and density from the
// material table (not failed, not rigid, no density field), on a team, and
// with `summarise` the summaries of their chunks in the same pass; the pass
// over the elements that follows books them in element order. Null steps
// when the elements are too few for a team.
struct TeamSteps {
  const double* steps = nullptr;
  const ChunkSummary* chunks = nullptr;
};

TeamSteps team_element_steps(const TimeStepTypeArrays& a, const TimeStepModelArrays& m, double t_ms, bool erosion_on,
                             bool summarise) {
  if (!element_stage_threads_pay(a.count)) return {};
  const int count = (a.count + kBookingChunk - 1) / kBookingChunk;
  auto* step = static_cast<double*>(
      team_scratch(TeamScratch::element_values, static_cast<std::size_t>(a.count) * sizeof(double)));
  auto* chunks = summarise ? static_cast<ChunkSummary*>(team_scratch(
                                 TeamScratch::partial_sums, static_cast<std::size_t>(count) * sizeof(ChunkSummary)))
                           : nullptr;
  QUENTAR_STAGE_REGION(true)
  {
    KeptFactor kept;
    QUENTAR_FOR
    for (int c = 0; c < count; ++c) {
      const int begin = c * kBookingChunk, end = std::min(a.count, begin + kBookingChunk);
      for (int e0 = begin; e0 < end; ++e0) {
        step[e0] = 0.0;
        if (a.fail[e0] == 1) continue;
        const int material = m.part_matid[a.pid[e0] - 1];
        const int code = material > 0 ? m.mat_type[material - 1] : 0;
        if (code == kRigidMaterial || code == kDensityFieldMaterial) continue;
        const double s = a.sms != nullptr ? static_cast<double>(a.sms[2 * std::int64_t{e0}]) : 0.0;
        const double* stiff = a.stiffness + 6 * std::int64_t{e0};
        const double rho = material > 0 ? m.mat_parm[std::int64_t{material - 1} * kMaterialParameters] : 0.0;
        step[e0] = damped_step(a.esize[e0], kept.of(stiff[0], stiff[1], rho, s), stiff[2], stiff[3]);
      }
      if (chunks != nullptr) chunks[c] = summarise_chunk(a, m, step, t_ms, erosion_on, begin, end);
    }
  }
  return {step, chunks};
}

}  // namespace

bool element_time_steps(const TimeStepTypeArrays& a, const TimeStepModelArrays& m, double t_ms, double& smallest,
                        int& element, int& type) {
  TimeStepState& st = time_step_state;
  const double time = run_clock.time;
  const bool at_time_zero = time == 0.0;
  const bool erosion_on = time > 0.0;
  const bool heat = st.heat_conduction != 0;
  const double scale_max = run_settings.max_mass_scaling_factor;
  const int t = a.type;

  double dt_crit = st.dt_crit;
  double dt_thermal = st.dt_thermal;
  double best = smallest;
  int best_element = element;
  int best_type = type;

  // Wave-speed factor of the last element computed without selective mass
  // scaling, and the G, K and density it belongs to (NaN: none yet).
  constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
  double last_g = kNone, last_k = kNone, last_rho = kNone, last_f = 0.0;
  const TeamSteps team = team_element_steps(a, m, t_ms, erosion_on, !at_time_zero);
  const double* steps = team.steps;
  bool eroded = false;

  // Books element e0's step: the smallest step and its element, the part
  // minima, erosion below the part's erosion step, mass scaling.
  auto book = [&](int e0) {
    if (a.fail[e0] == 1) return;
    const int e = e0 + 1;
    double* part = m.part_rdata + std::int64_t{a.pid[e0] - 1} * kPartRecordReals;
    const int material = m.part_matid[a.pid[e0] - 1];
    const int code = material > 0 ? m.mat_type[material - 1] : 0;
    const double h = a.esize[e0];
    const double tstiff = a.tstiff != nullptr ? a.tstiff[e0] : 0.0;

    if (code == kRigidMaterial) {
      // A rigid body limits the step only through its heat conduction, and
      // never below the mass-scaling target.
      if (heat && tstiff != 0.0) {
        dt_thermal = std::min(dt_thermal, 0.3 * h * h * tstiff);
        if (best > dt_thermal) {
          best = dt_thermal;
          best_element = e;
          best_type = t;
        }
        if (part[kPartMinStep] > dt_thermal) {
          part[kPartMinStep] = dt_thermal;
          part[kPartMinStepId] = a.i2u[e0];
        }
        dt_crit = std::min(dt_crit, std::max(dt_thermal, t_ms));
      }
      return;
    }

    const double s = a.sms != nullptr ? static_cast<double>(a.sms[2 * std::int64_t{e0}]) : 0.0;
    double d;
    if (steps != nullptr && code != kDensityFieldMaterial) {
      d = steps[e0];
    } else {
      const double* stiff = a.stiffness + 6 * std::int64_t{e0};
      const double g = stiff[0], k = stiff[1];
      const double rho = code == kDensityFieldMaterial ? element_density(e, t)
                         : material > 0 ? m.mat_parm[std::int64_t{material - 1} * kMaterialParameters]
                                        : 0.0;
      double f;
      if (s == 0.0 && g == last_g && k == last_k && rho == last_rho) {
        f = last_f;
      } else {
        f = wave_speed_factor(g, k, rho, s);
        if (s == 0.0) {
          last_g = g;
          last_k = k;
          last_rho = rho;
          last_f = f;
        }
      }
      d = damped_step(h, f, stiff[2], stiff[3]);
    }

    if (at_time_zero) keep_smallest_time_steps(d, e, t);

    if (tstiff != 0.0) {
      dt_thermal = std::min(dt_thermal, 0.3 * h * h * tstiff);
      d = std::min(d, dt_thermal);
    }

    double* mscale = a.mscale + 2 * std::int64_t{e0};
    if (erosion_on && d < part[kPartErosionStep]) {
      if (s != 0.0 && mscale[0] > 0.0) {
        st.sms_changed = 1;
        sms_element_change(e, t, s, 0.0, mscale[0]);
      }
      erode_element_hooked(e, t, kErosionSmallStep);
      eroded = true;
      return;
    }

    // A step that is not a number (a non-finite size or modulus) is the
    // smallest of all: it makes the new step unusable and names its element.
    if (d < best || (d != d && best == best)) {
      best = d;
      best_element = e;
      best_type = t;
    }
    if (d < part[kPartMinStep]) {
      part[kPartMinStep] = d;
      part[kPartMinStepId] = a.i2u[e0];
    }

    if (t_ms > d) {
      mscale[1] = std::max(mscale[0], mscale[1]);
      const double r = (t_ms / d) * (t_ms / d);
      double factor;
      if (r > scale_max) {
        factor = scale_max;
        d = std::sqrt(scale_max / r) * t_ms;
      } else {
        factor = r;
        d = t_ms;
      }
      mscale[0] = factor;
      if (factor > part[kPartMaxScale]) {
        part[kPartMaxScale] = factor;
        part[kPartMaxScaleId] = a.i2u[e0];
      }
    } else {
      mscale[0] = 0.0;
    }

    dt_crit = std::min(dt_crit, d);
  };

  const ChunkSummary* chunks = team.chunks;
  bool cleared = chunks != nullptr;
  if (chunks == nullptr) {
    for (int e0 = 0; e0 < a.count; ++e0) book(e0);
  } else {
    // In element order: a chunk summed up on the team books its smallest
    // step as its element would; the others (and all after an erosion,
    // which may change what follows) are booked element by element.
    const int count = (a.count + kBookingChunk - 1) / kBookingChunk;
    for (int c = 0; c < count; ++c) {
      const ChunkSummary& sum = chunks[c];
      if (sum.special != 0 || eroded) {
        cleared = false;
        const int end = std::min(a.count, (c + 1) * kBookingChunk);
        for (int e0 = c * kBookingChunk; e0 < end; ++e0) book(e0);
        continue;
      }
      if (sum.first < 0) continue;
      const double d = sum.min_step;
      double* part = m.part_rdata + std::int64_t{sum.part - 1} * kPartRecordReals;
      if (d < best) {
        best = d;
        best_element = sum.first + 1;
        best_type = t;
      }
      if (d < part[kPartMinStep]) {
        part[kPartMinStep] = d;
        part[kPartMinStepId] = a.i2u[sum.first];
      }
      dt_crit = std::min(dt_crit, d);
    }
  }

  st.dt_crit = dt_crit;
  st.dt_thermal = dt_thermal;
  smallest = best;
  element = best_element;
  type = best_type;
  return cleared && !eroded;
}

// ------------------------------------------------ assembled-mass bound

namespace {

// The stable step of the assembled linear tetrahedra with their nodal
// masses, a bound that no mode of the mesh exceeds. Each node's mass m_n is
// shared out among its elements, element e taking mu_ea = m_a w_ea / W_a of
// it (w_ea > 0 the element's weight at the node, W_a their sum there), so
// that sum_e u_e.M_e u_e = u.M u with M_e = diag(mu_e). For an element with
// shape-function gradients g_a, volume V and moduli lambda, G, the strain
// energy is V (lambda (div u)^2 + 2 G |sym grad u|^2) with (Cauchy-Schwarz)
//   (div u)^2 = (sum_a g_a . u_a)^2 <= (sum_a |g_a|^2 / mu_a) u_e.M_e u_e,
//   |grad u|^2 = |sum_a u_a g_a^T|^2 <= lambda_max(sum_a g_a g_a^T / mu_a) u_e.M_e u_e,
// so u_e.K_e u_e <= nu_e u_e.M_e u_e with nu_e = V (lambda sum_a |g_a|^2 /
// mu_a + 2 G lambda_max(C_mu)), and no frequency of the mesh exceeds max_e
// sqrt(nu_e): the step 2 / sqrt(max_e nu_e) is a sound limit for any shares.
// A small or flat element among larger ones takes most of the mass of its
// nodes, whose step it thus gets, far above its own size-based one; in a
// regular mesh each element keeps about its own share, and the size-based
// step stands. The moduli are those of the element's stress update:
// lambda + 2 G = 4/3 G + K. (The same bound over the eight points of linear
// hexahedra lifts a small hexahedron among large ones from 0.10 to 0.45 of
// the mesh's limit only, at some five times the cost of their element stage
// a step: it is not used.)
std::vector<double> node_stiffness;  // W_n, reused

// A linear tetrahedron: its gradients times 6 V (c_a = 6 V g_a, in the node
// order of the element), 6 V and its moduli.
struct TetlStiffness {
  double c[4][3];
  double det = 0.0, lambda = 0.0, shear = 0.0;
};

// False when the element has no sound bound (rigid, density field, damping,
// heat, no volume). A failed element has zero moduli.
bool tetl_stiffness(const TimeStepTypeArrays& a, const TimeStepModelArrays& m, const double* coord, int e0,
                    TetlStiffness& t) {
  const int material = m.part_matid[a.pid[e0] - 1];
  const int code = material > 0 ? m.mat_type[material - 1] : 0;
  const double* stiff = a.stiffness + 6 * std::int64_t{e0};
  if (code == kRigidMaterial || code == kDensityFieldMaterial || stiff[2] != 0.0 ||
      (a.tstiff != nullptr && a.tstiff[e0] != 0.0))
    return false;
  t.lambda = t.shear = 0.0;
  if (a.fail[e0] != 1) {
    t.shear = stiff[0];
    t.lambda = std::max(0.0, stiff[1] - 2.0 / 3.0 * stiff[0]);
    if (!std::isfinite(t.shear) || !std::isfinite(t.lambda) || !(t.shear >= 0.0)) return false;
  }
  const std::int32_t* n = a.node + 4 * std::int64_t{e0};
  const double* x1 = coord + 3 * std::int64_t{n[0] - 1};
  double j[9];
  for (int c = 0; c < 3; ++c) {
    const double* xc = coord + 3 * std::int64_t{n[c + 1] - 1};
    for (int i = 0; i < 3; ++i) j[3 * c + i] = xc[i] - x1[i];
  }
  // Rows of the inverse of [x2 - x1, x3 - x1, x4 - x1] are the gradients of
  // L2, L3, L4: the cross products of the edges over the determinant; that
  // of L1 is minus their sum.
  double(&c)[4][3] = t.c;
  c[1][0] = j[4] * j[8] - j[5] * j[7], c[1][1] = j[5] * j[6] - j[3] * j[8], c[1][2] = j[3] * j[7] - j[4] * j[6];
  c[2][0] = j[7] * j[2] - j[8] * j[1], c[2][1] = j[8] * j[0] - j[6] * j[2], c[2][2] = j[6] * j[1] - j[7] * j[0];
  c[3][0] = j[1] * j[5] - j[2] * j[4], c[3][1] = j[2] * j[3] - j[0] * j[5], c[3][2] = j[0] * j[4] - j[1] * j[3];
  for (int i = 0; i < 3; ++i) c[0][i] = -(c[1][i] + c[2][i] + c[3][i]);
  t.det = j[0] * c[1][0] + j[1] * c[1][1] + j[2] * c[1][2];
  return t.det > 0.0 && std::isfinite(t.det);
}

// w_ea of every corner: the element's stiffness there, V (lambda + 2 G) |g_a|^2.
void corner_weights(const TetlStiffness& t, double* w) {
  for (int k = 0; k < 4; ++k) {
    const double* c = t.c[k];
    w[k] = (t.lambda + 2.0 * t.shear) * (c[0] * c[0] + c[1] * c[1] + c[2] * c[2]) / (6.0 * t.det);
  }
}

// A bound of the largest eigenvalue of a symmetric 3 x 3 matrix: its mean
// eigenvalue q plus twice p, p^2 the mean of their squared deviations over
// two (the closed form q + 2 p cos(phi) with cos(phi) <= 1), with a margin
// for its rounding. Exact where the two smaller eigenvalues are equal (the
// gradients of a flat element, a multiple of the identity), at most 4/3 of
// the largest otherwise.
inline double largest_eigenvalue_bound(const double (&a)[3][3]) {
  const double trace = a[0][0] + a[1][1] + a[2][2];
  const double off = a[0][1] * a[0][1] + a[0][2] * a[0][2] + a[1][2] * a[1][2];
  const double q = trace / 3.0;
  const double d0 = a[0][0] - q, d1 = a[1][1] - q, d2 = a[2][2] - q;
  const double p = std::sqrt((d0 * d0 + d1 * d1 + d2 * d2 + 2.0 * off) / 6.0);
  return (q + 2.0 * p) * (1.0 + 1e-12);
}

// nu_e of the element with the node shares mu.
double frequency_bound(const TetlStiffness& t, const double* mu) {
  double div = 0.0;
  double cc[3][3] = {};
  for (int k = 0; k < 4; ++k) {
    const double* g = t.c[k];
    const double inv = 1.0 / mu[k];
    div += (g[0] * g[0] + g[1] * g[1] + g[2] * g[2]) * inv;
    for (int r = 0; r < 3; ++r)
      for (int q = r; q < 3; ++q) cc[r][q] += g[r] * g[q] * inv;
  }
  cc[1][0] = cc[0][1], cc[2][0] = cc[0][2], cc[2][1] = cc[1][2];
  return (t.lambda * div + 2.0 * t.shear * largest_eigenvalue_bound(cc)) / (6.0 * t.det);
}

// nu_e of element e0 with the node sums W of its corners formed from the
// elements at them: one term of the mesh's maximum. NaN when an element at
// those nodes has no sound bound.
double frequency_bound_at_element(const TimeStepTypeArrays& a, const TimeStepModelArrays& m, const double* coord,
                                  const double* mass, int e0) {
  constexpr double kNoBound = std::numeric_limits<double>::quiet_NaN();
  const std::int32_t* ccon1 = QN_INT(ip_node_ccon1);
  const std::int32_t* ccon2 = QN_INT(ip_node_ccon2);
  if (ccon1 == nullptr || ccon2 == nullptr) return kNoBound;
  TetlStiffness own;
  if (!tetl_stiffness(a, m, coord, e0, own)) return kNoBound;
  double w[4], mu[4];
  corner_weights(own, w);
  const std::int32_t* n = a.node + 4 * std::int64_t{e0};
  for (int k = 0; k < 4; ++k) {
    const int i = n[k] - 1;
    double sum = 0.0;
    for (int l = ccon1[i]; l < ccon1[i + 1]; ++l) {
      const std::int32_t* pair = ccon2 + 2 * std::int64_t{l - 1};
      if (pair[1] != ELEMENT_TETL || pair[0] < 1 || pair[0] > a.count) return kNoBound;
      TetlStiffness t;
      if (!tetl_stiffness(a, m, coord, pair[0] - 1, t)) return kNoBound;
      double tw[4];
      corner_weights(t, tw);
      const std::int32_t* tn = a.node + 4 * std::int64_t{pair[0] - 1};
      for (int c = 0; c < 4; ++c)
        if (tn[c] == n[k]) sum += tw[c];
    }
    if (!(mass[i] > 0.0) || !(w[k] > 0.0) || !(sum > 0.0)) return kNoBound;
    mu[k] = mass[i] * w[k] / sum;
  }
  return frequency_bound(own, mu);
}

// An element's weights at its corners (its shares of the node masses in
// proportion), its term nu_e and what forms it.
struct CornerTerms {
  double w[4];
  double nu;
  bool sound;
  TetlStiffness element;
};

// The term nu_e of element e0, with the node sums W.
void element_term(const TimeStepTypeArrays& a, const double* mass, const double* sums, int e0, CornerTerms& c) {
  if (a.fail[e0] == 1 || !c.sound) {
    c.nu = a.fail[e0] == 1 ? 0.0 : std::numeric_limits<double>::quiet_NaN();
    return;
  }
  const std::int32_t* n = a.node + 4 * std::int64_t{e0};
  double mu[4];
  bool ok = true;
  for (int k = 0; k < 4; ++k) {
    const int i = n[k] - 1;
    mu[k] = mass[i] * c.w[k] / sums[i];
    ok = ok && mu[k] > 0.0 && std::isfinite(mu[k]);
  }
  c.nu = ok ? frequency_bound(c.element, mu) : std::numeric_limits<double>::quiet_NaN();
}

// The elements and nodes that the rounds of the shares change (see
// assembled_tetl_step), kept between steps so that the step allocates
// nothing once they have grown.
struct ShareRounds {
  std::vector<int> hot, changed, recomputed, nodes;
  std::vector<unsigned char> element_seen, node_seen;
};
ShareRounds share_rounds;

// The corner of element e0 at node index i (0 when none).
inline int corner_at(const TimeStepTypeArrays& a, int e0, int i) {
  const std::int32_t* n = a.node + 4 * std::int64_t{e0};
  for (int k = 0; k < 4; ++k)
    if (n[k] == i + 1) return k;
  return 0;
}

// The step of the bound for models of linear tetrahedra alone (0 for
// others, or when an element has no sound bound).
double assembled_tetl_step(const TimeStepTypeArrays (&types)[kSolidTypeCount], const TimeStepModelArrays& m,
                           double smallest, int element, int type) {
  const TimeStepTypeArrays& a = types[ELEMENT_TETL - 1];
  // The host's coordinates are those of the step only without the device
  // elements and time integration.
  if (a.count <= 0 || model_counts.shell_count != 0 || model_counts.rigid_body_count != 0 ||
      model_counts.joint_count != 0 || model_counts.split_group_count != 0 || model_flags.sms_active != 0 ||
      time_step_state.heat_conduction != 0 || time_step_state.dt_min > 0.0 || run_settings.gpu_time_integration > 0 ||
      run_settings.gpu_element_devices > 0)
    return 0.0;
  for (int t = 1; t <= kSolidTypeCount; ++t)
    if (t != ELEMENT_TETL && types[t - 1].count > 0) return 0.0;
  const double* coord = QN_REAL(ip_node_coord);
  const double* mass = QN_REAL(ip_node_mass);
  const std::int32_t* ccon1 = QN_INT(ip_node_ccon1);
  const std::int32_t* ccon2 = QN_INT(ip_node_ccon2);
  const int nodes = model_counts.node_count;
  if (coord == nullptr || mass == nullptr || ccon1 == nullptr || ccon2 == nullptr || nodes <= 0) return 0.0;
  // The mesh's bound is no lower than the term of its smallest element: in
  // a regular mesh that already gives a step below the size-based one, and
  // the passes over the mesh are not needed.
  if (type != ELEMENT_TETL || element < 1 || element > a.count) return 0.0;
  const double near = frequency_bound_at_element(a, m, coord, mass, element - 1);
  if (!(near > 0.0) || !(2.0 / std::sqrt(near) > smallest)) return 0.0;

  // The weights on the team; their sums at the nodes in element order, so
  // that they do not depend on the thread count; the terms on the team.
  auto* terms = static_cast<CornerTerms*>(
      team_scratch(TeamScratch::element_values, static_cast<std::size_t>(a.count) * sizeof(CornerTerms)));
  QUENTAR_STAGE_REGION(element_stage_threads_pay(a.count))
  QUENTAR_FOR
  for (int e0 = 0; e0 < a.count; ++e0) {
    CornerTerms& c = terms[e0];
    c.sound = tetl_stiffness(a, m, coord, e0, c.element);
    if (c.sound) {
      corner_weights(c.element, c.w);
    } else {
      for (double& w : c.w) w = std::numeric_limits<double>::quiet_NaN();
    }
    c.nu = 0.0;
  }
  if (node_stiffness.size() < static_cast<std::size_t>(nodes)) node_stiffness.resize(static_cast<std::size_t>(nodes));
  std::fill(node_stiffness.begin(), node_stiffness.begin() + nodes, 0.0);
  for (int e0 = 0; e0 < a.count; ++e0) {
    const std::int32_t* n = a.node + 4 * std::int64_t{e0};
    for (int k = 0; k < 4; ++k) {
      const double w = terms[e0].w[k];
      if (w != w) return 0.0;
      node_stiffness[n[k] - 1] += w;
    }
  }
  const double* sums = node_stiffness.data();
  QUENTAR_STAGE_REGION(element_stage_threads_pay(a.count))
  QUENTAR_FOR
  for (int e0 = 0; e0 < a.count; ++e0) element_term(a, mass, sums, e0, terms[e0]);
  // The maximum is exact in any order.
  double worst = 0.0;
  for (int e0 = 0; e0 < a.count; ++e0) {
    const double nu = terms[e0].nu;
    if (!(nu >= 0.0) || !std::isfinite(nu)) return 0.0;
    worst = std::max(worst, nu);
  }
  if (!(worst > 0.0)) return 0.0;

  // Any shares give a sound bound. The first ones follow the stiffness at
  // the nodes; rounds then move mass to the elements whose term is highest
  // (each weight times nu_e / max nu), which lowers the maximum: the step of
  // a flat tetrahedron among sound ones rises from about 0.57 to 0.70 of the
  // mesh's limit over the rounds. The rounds change only the elements at
  // the nodes of those whose term is above a quarter of the maximum, and form again
  // the sums at their nodes and the terms of the elements there, so they
  // cost little on a large mesh with a few small elements; where that
  // neighbourhood is a large part of the mesh they are left out.
  constexpr int kShareRounds = 10;
  constexpr double kHot = 0.25;
  ShareRounds& r = share_rounds;
  r.element_seen.assign(static_cast<std::size_t>(a.count), 0);
  if (r.node_seen.size() != static_cast<std::size_t>(nodes)) r.node_seen.assign(static_cast<std::size_t>(nodes), 0);
  r.hot.clear();
  r.changed.clear();
  r.recomputed.clear();
  r.nodes.clear();
  for (int e0 = 0; e0 < a.count; ++e0)
    if (terms[e0].nu >= kHot * worst) r.hot.push_back(e0);
  // Changed: the elements at the nodes of the hot ones (flagged 1).
  for (const int e0 : r.hot) {
    const std::int32_t* n = a.node + 4 * std::int64_t{e0};
    for (int k = 0; k < 4; ++k)
      for (int l = ccon1[n[k] - 1]; l < ccon1[n[k]]; ++l) {
        const int h = ccon2[2 * std::int64_t{l - 1}] - 1;
        if (r.element_seen[h] == 0) {
          r.element_seen[h] = 1;
          r.changed.push_back(h);
        }
      }
  }
  // Their nodes, and the elements there, whose terms change (flagged 2).
  for (const int e0 : r.changed) {
    const std::int32_t* n = a.node + 4 * std::int64_t{e0};
    for (int k = 0; k < 4; ++k)
      if (r.node_seen[n[k] - 1] == 0) {
        r.node_seen[n[k] - 1] = 1;
        r.nodes.push_back(n[k] - 1);
      }
  }
  for (const int i : r.nodes) {
    r.node_seen[i] = 0;
    for (int l = ccon1[i]; l < ccon1[i + 1]; ++l) {
      const int h = ccon2[2 * std::int64_t{l - 1}] - 1;
      if (r.element_seen[h] != 2) {
        r.element_seen[h] = 2;
        r.recomputed.push_back(h);
      }
    }
  }
  if (r.recomputed.size() > std::max<std::size_t>(4096, static_cast<std::size_t>(a.count) / 8))
    return 2.0 / std::sqrt(worst);
  // The terms of the elements the rounds leave alone stay as they are.
  double fixed = 0.0;
  for (int e0 = 0; e0 < a.count; ++e0)
    if (r.element_seen[e0] != 2) fixed = std::max(fixed, terms[e0].nu);
  for (int round = 1; round <= kShareRounds; ++round) {
    for (const int e0 : r.changed) {
      CornerTerms& c = terms[e0];
      for (double& w : c.w) w *= c.nu / worst;
    }
    for (const int i : r.nodes) {
      double sum = 0.0;
      for (int l = ccon1[i]; l < ccon1[i + 1]; ++l) {
        const int h = ccon2[2 * std::int64_t{l - 1}] - 1;
        sum += terms[h].w[corner_at(a, h, i)];
      }
      node_stiffness[i] = sum;
    }
    worst = fixed;
    for (const int e0 : r.recomputed) {
      element_term(a, mass, sums, e0, terms[e0]);
      const double nu = terms[e0].nu;
      if (!(nu >= 0.0) || !std::isfinite(nu)) return 0.0;
      worst = std::max(worst, nu);
    }
    if (!(worst > 0.0)) return 0.0;
  }
  return 2.0 / std::sqrt(worst);
}

}  // namespace

// ------------------------------------------------------------- mass pass

void distribute_mass_scaling(const TimeStepTypeArrays (&types)[9]) {
  TimeStepState& st = time_step_state;
  const TimeStepHooks& hooks = time_step_hooks;
  const int n = model_counts.node_count;
  const bool sms_on = model_flags.sms_active != 0;

  double* addmass = QN_REAL(ip_node_addmass);
  if (addmass != nullptr) {
    const double* addstat = QN_REAL(ip_node_addstat);
    QUENTAR_STAGE_REGION(node_stage_threads_pay(n))
    QUENTAR_FOR
    for (int i = 0; i < n; ++i) addmass[i] = addstat != nullptr ? addstat[i] : 0.0;
  }

  // Contact mass of the legacy interfaces enters the matrix as it grows
  // beyond what it already holds (the ratchet), with 10 % to spare.
  const int legacy = model_counts.legacy_contact_count;
  if (sms_on && legacy > 0 && integration_state.contact_mass_flag == 1) {
    const double* cmass = QN_REAL(ip_node_cmass);
    float* cont = QN_SINGLE(ip_cont_mass);
    if (cmass != nullptr && cont != nullptr) {
      for (int i = 0; i < n; ++i) {
        double sum = 0.0;
        for (int c = 0; c < legacy; ++c) sum += cmass[std::int64_t{c} * n + i];
        float* v = cont + 2 * std::int64_t{i};
        v[0] = static_cast<float>(sum);
        if (v[0] > v[1]) {
          const double increment = 1.1 * (static_cast<double>(v[0]) - static_cast<double>(v[1]));
          v[1] = static_cast<float>(static_cast<double>(v[1]) + increment);
          if (hooks.sms_add_nodal_mass != nullptr) hooks.sms_add_nodal_mass(i + 1, increment);
          st.sms_changed = 1;
        }
      }
    }
  }

  for (const TimeStepTypeArrays& a : types) {
    if (a.count <= 0 || a.factors_cleared) continue;
    const double* w = lumping_weights()[a.type - 1].data();
    for (int e0 = 0; e0 < a.count; ++e0) {
      if (a.fail[e0] == 1) continue;
      double* mscale = a.mscale + 2 * std::int64_t{e0};
      if (!(mscale[0] > 1.0)) continue;
      if (!sms_on) {
        if (addmass == nullptr || a.mass == nullptr) continue;
        const double added = (mscale[0] - 1.0) * a.mass[e0];
        const std::int32_t* nodes = a.node + std::int64_t{e0} * a.nodes;
        for (int k = 0; k < a.nodes; ++k)
          if (nodes[k] > 0) addmass[nodes[k] - 1] += added * w[k];
      } else if (mscale[0] > mscale[1]) {
        st.sms_changed = 1;
        const double x = add_ten_percent(mscale[0]);
        const double old = mscale[1];
        mscale[0] = x;
        mscale[1] = x;
        const double s = a.sms != nullptr ? static_cast<double>(a.sms[2 * std::int64_t{e0}]) : 0.0;
        sms_element_change(e0 + 1, a.type, s, x, old);
      }
    }
  }

  if (st.sms_changed != 0 && hooks.gpu_cg_set_matrix_values != nullptr)
    hooks.gpu_cg_set_matrix_values(QN_SINGLE(ip_sms_val));
}

// ------------------------------------------------------------- dt.out

void time_step_history_row(std::string& out) {
  const TimeStepState& st = time_step_state;
  const RunClock& clock = run_clock;
  out.clear();
  put_row_real(out, clock.time);
  put_row_real(out, clock.dt);
  for (const double limit : {st.dt_el, st.dt_sph, st.dt_blast, st.dt_contact, st.dt_spring, st.dt_thermal, st.dt_rbj,
                             st.dt_rebar, st.dt_damper})
    put_row_real(out, shown(limit));
  int e = st.dt_el_element, type = st.dt_el_type;
  put_i(out, e > 0 && is_solid_type(type) ? pool_i[element_arrays::i2u.base(type) + e - 1] : 0, 10);
  put_i(out, st.num_dt, 10);
  put_es(out, static_cast<double>(timing_table[kStepTimer - 1]), 13, 5);
}

// ---------------------------------------------------------------- stage

void compute_time_step() {
  TimeStepState& st = time_step_state;
  RunClock& clock = run_clock;
  const RunSettings& rs = run_settings;
  const double time = clock.time;
  const TimeStepModelArrays m = time_step_model_arrays();

  // Part minima restart every step unless the part keeps them for the run.
  if (m.part_rdata != nullptr) {
    for (int p = 0; p < model_counts.part_count; ++p) {
      double* part = m.part_rdata + std::int64_t{p} * kPartRecordReals;
      if (part[kPartKeepMin] != 1.0) {
        part[kPartMinStepId] = 0.0;
        part[kPartMinStep] = kNoLimit;
      }
    }
  }

  st.sms_changed = 0;
  st.dt_min = rs.min_time_step;
  if (rs.min_time_step_function != 0) {
    // *TIME's function of the smallest step; a value that is not finite
    // ends the run naming the command (the fixed minimum holds meanwhile).
    const double value = load_curve(rs.min_time_step_function, time);
    if (finite_load_value(value, 21, rs.min_time_step_function)) st.dt_min = value;
  }
  st.dt_contact = smoothed_contact_step(contact_interfaces_step(time), st.dt_contact);

  // Limits of the other sources; contact and rebar never below dt_min.
  st.dt_thermal = kNoLimit;
  st.dt_crit = std::min({st.dt_blast, st.dt_spring, st.dt_sph, st.dt_point_contact, std::max(st.dt_min, st.dt_contact),
                         st.dt_rbj, st.dt_damper, std::max(st.dt_min, st.dt_rebar)});

  const double other_limits = st.dt_crit;
  double others = other_limits;  // the limits of this step that are not the elements'
  TimeStepTypeArrays types[kSolidTypeCount];
  for (int t = 1; t <= kSolidTypeCount; ++t) types[t - 1] = time_step_arrays(t);
  double smallest = kNoLimit;
  int element = 0, type = 0;
  if (m.part_rdata != nullptr && m.part_matid != nullptr && m.mat_type != nullptr) {
    const double t_ms = mass_scaling_target();
    for (TimeStepTypeArrays& a : types)
      if (a.count > 0) a.factors_cleared = element_time_steps(a, m, t_ms, smallest, element, type);
  }
  // Where the mesh's own sound limit is above its smallest element step,
  // it is the element limit (the element named stays the smallest one).
  if (!unset(smallest) && smallest > 0.0) {
    const double assembled = assembled_tetl_step(types, m, smallest, element, type);
    if (assembled > smallest) {
      st.dt_crit = std::min(other_limits, assembled);
      smallest = assembled;
    }
  }
  st.dt_el = smallest;
  st.dt_el_element = element;
  st.dt_el_type = type;
  // At time 0 the contact force stage runs before the element pass has set
  // the sizes and moduli, so its face steps lack the frequency of the
  // elements under the faces, which later steps add (w^2 = K / m + (2 /
  // t_e)^2). The same sum with the smallest element step bounds the first
  // step of faces that touch from the start.
  if (time == 0.0 && !unset(st.dt_contact) && !unset(st.dt_el) && st.dt_contact > 0.0 && st.dt_el > 0.0) {
    st.dt_contact = 1.0 / std::sqrt(1.0 / (st.dt_contact * st.dt_contact) + 1.0 / (st.dt_el * st.dt_el));
    st.dt_crit = std::min(st.dt_crit, std::max(st.dt_min, st.dt_contact));
    others = std::min(others, std::max(st.dt_min, st.dt_contact));
  }

  distribute_mass_scaling(types);

  if (time == 0.0 && rs.analysis_type != kNoSmallestStepReport) report_smallest_time_steps();

  // The new step: the smallest scaled element step of the last kStepWindow
  // steps (this one's included) and the scaled other limits of this step,
  // capped by the maximum step and the time left, and after the first step
  // at most 10 % above the last one. The element step follows the size of
  // the smallest element, which the highest mode of a coarse mesh makes
  // oscillate; a step that rose and fell with it pumped energy into that
  // mode (a rubber block of 3 x 3 x 3 hexahedra doubled its elastic peaks
  // over 2 x 10^4 steps, a constant step of the same size kept them flat).
  // Over a window longer than that swing the smallest step holds still;
  // falls are taken at once, rises once the window has passed, and a rise
  // of less than 1 % is not taken (the dips of the swing differ in depth
  // from window to window). The other limits (contact, particles,
  // connectors) follow their own events and are taken at once.
  clock.dt_prev = clock.dt;
  // A springback phase steps on past the termination time without the cap.
  // A run continued past a shorter termination time has no time left.
  const double left =
      run_flags.springback_active != 0 ? rs.max_time_step : std::max(0.0, (clock.t_end - time) * 1.00001);
  const double factor = rs.time_step_scale_factor;
  const double elements = st.dt_crit < others ? st.dt_crit : kNoLimit;
  const double scaled = std::min(factor * elements, rs.max_time_step);
  st.recent_steps[st.recent_next] = scaled;
  st.recent_next = (st.recent_next + 1) % kStepWindow;
  st.recent_count = std::min(st.recent_count + 1, kStepWindow);
  double smallest_recent = scaled;
  for (int i = 0; i < st.recent_count; ++i) smallest_recent = std::min(smallest_recent, st.recent_steps[i]);
  smallest_recent = std::min({smallest_recent, factor * st.dt_crit, rs.max_time_step});
  double next = std::min(smallest_recent, left);
  if (clock.dt != kNoStepYet) {
    if (next > clock.dt && next < 1.01 * clock.dt) next = clock.dt;
    next = std::min(next, 1.1 * clock.dt);
  }
  clock.dt = next;
  st.dt_peak = time != 0.0 ? std::max(0.99 * st.dt_peak, clock.dt) : clock.dt;
  if (rs.max_time_step_curve != 0) clock.dt = std::min(clock.dt, curve_interpolate(rs.max_time_step_curve, time));
  if (st.first_dt == 0.0 && clock.dt > kTimeStepFloor && std::isfinite(clock.dt)) st.first_dt = clock.dt;

  st.dt_el_prev = st.dt_el;
  ++st.num_dt;

  write_time_step_history();
  if (timer_slot(kTimeStepTimer) != nullptr) timer_stop(kTimeStepTimer);
}
