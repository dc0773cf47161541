#include "core/materials/material_dispatch.h"
#include "core/materials/stress_gradient.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <type_traits>
#include <vector>

#include "core/extensions/python.h"
#include "core/database/exit.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/run_state.h"
#include "core/elements/work_rates.h"
#include "core/mesh/material_codes.h"
#include "core/threads/team_threads.h"
#include "core/materials/composite_models.h"
#include "core/materials/elastic.h"
#include "core/materials/eos.h"
#include "core/materials/geo_models.h"
#include "core/materials/johnson_cook.h"
#include "core/materials/metal.h"
#include "core/materials/metal_models.h"
#include "core/materials/soft_models.h"
#include "core/materials/strain_erosion.h"
#include "core/materials/stress_update.h"
#include "core/mesh/element_types.h"
#include "core/mesh/material_history.h"
#include "core/mesh/model_counts.h"

namespace ea = element_arrays;

namespace {

constexpr int kMaterialSlots = mat_slot::record_reals;
constexpr int kPartReals = 100;

// Part record reals.
constexpr int kPartGeometricLimit = 7;
constexpr int kPartVolumetricLimit = 8;
constexpr int kPartInternalEnergy = 12;

// Erosion codes.
constexpr int kErodeMaterialFailure = 4;
constexpr int kErodeStrainIncrement = 8;

// Internal material types handled specially.

// ------------------------------------------------------------ helpers

// Position of point k (from 1) of element e (from 1).
inline std::int64_t point_of(const MaterialTypeArrays& a, int e, int k) {
  return static_cast<std::int64_t>(e - 1) * a.points + (k - 1);
}

inline void clear_stress(const MaterialTypeArrays& a, int e) {
  double* s = a.stress + 6 * point_of(a, e, 1);
  std::fill(s, s + 6 * a.points, 0.0);
}

// Erosion by the dispatcher: the erosion record and a cleared stress.
inline void erode_and_clear(const MaterialTypeArrays& a, int e, int code) {
  erode_element_hooked(e, a.type, code);
  a.fail[e - 1] = 1;
  clear_stress(a, e);
}

// Whether every strain increment component of element e is a number of at
// most 1 in magnitude: not NaN, |d| <= 1. All components of the element's
// points tested without branches, two per instruction (a bad increment is
// rare, so stopping at the first gains nothing; 6 per point make the count
// even).
inline bool strain_increments_within(const MaterialTypeArrays& a, int e) {
  using Two = double __attribute__((vector_size(16)));
  using Bits = std::int64_t __attribute__((vector_size(16)));
  const double* d = a.deps + 6 * point_of(a, e, 1);
  const int values = 6 * a.points;
  const Bits magnitude = {0x7fffffffffffffff, 0x7fffffffffffffff};
  const Two one = {1.0, 1.0};
  Bits within = {-1, -1};
  for (int j = 0; j + 1 < values; j += 2) {
    Bits x;
    std::memcpy(&x, d + j, sizeof x);
    x &= magnitude;
    Two m;
    std::memcpy(&m, &x, sizeof m);
    within &= m <= one;  // false for NaN
  }
  return within[0] != 0 && within[1] != 0;
}

// Step 4: a strain increment component that is NaN or above 1 in magnitude
// erodes the element with the large-strain-increment code. The test runs
// work-shared; the erosions follow on one thread in element order.
void check_strain_increments(const MaterialTypeArrays& a, const ElementRun& run) {
  const int n = run.last - run.first + 1;
  auto* bad = static_cast<std::uint8_t*>(team_scratch(TeamScratch::flags, static_cast<std::size_t>(n)));
  QUENTAR_BALANCED_FOR
  for (int i = 0; i < n; ++i) {
    const int e = run.first + i;
    bad[i] = a.fail[e - 1] == 0 && !strain_increments_within(a, e) ? 1 : 0;
  }
  QUENTAR_SINGLE
  {
    for (int i = 0; i < n; ++i) {
      if (bad[i] == 0) continue;
      erode_element_hooked(run.first + i, a.type, kErodeStrainIncrement);
      a.fail[run.first + i - 1] = 1;
    }
  }
}

// What one run shares: its part, material, model and equation of state.
struct RunContext {
  const MaterialTypeArrays* a;
  ElementRun run;
  int part;
  int material;
  int type;  // stored material type code
  int history;   // history reals per point
  double* parm;  // the material's 100 parameters
  const double* eos;  // the part's equation of state, or nullptr
  MaterialStepValues step;
  // The model loop also clears eroded elements' stress and books both halves
  // of the points' work (see run_model). With chunk_elements > 0 (whole
  // elements fill each fixed chunk of kSumChunk points) work receives the
  // chunks' sums, first halves at [0, chunks), second halves after them;
  // otherwise the points' terms, first halves at [0, n), second halves at
  // [n, 2 n) (n points of the run).
  bool book_work = false;
  // The booking pass also takes step 4 (check_strain_increments) for its
  // elements: an element with a bad increment is marked failed before its
  // stress is cleared, its erosion follows the pass, ahead of the others.
  bool check_increments = false;
  int chunk_elements = 0;
  double* work = nullptr;
};

// The formed values of the energy booking of point p (from 0) of the type,
// or null.
inline const double* rate_of(const MaterialTypeArrays& a, std::int64_t p) {
  return a.work_rate != nullptr ? a.work_rate + kWorkRateValues * (p - a.work_rate_from) : nullptr;
}

// Per element: the failed-point counter and the stiffness outputs s1 .. s4.
struct ElementOutputs {
  std::int32_t nf = 0;
  double s[4] = {0.0, 0.0, 0.0, 0.0};
  double gradient = 0.0;  // the element's irregularization value (METAL)
};

// Model policies: the point update, whether the quarter rule applies,
// whether the equation of state follows, and the stiffness slots written.
struct ElasticModel {
  static constexpr bool counts = true;
  static constexpr bool eos = false;
  static void point(const RunContext& c, int e, int k, double* h, ElementOutputs& o) {
    const MaterialTypeArrays& a = *c.a;
    const std::int64_t i = point_of(a, e, k);
    update_mat_elastic(a.strain + 6 * i, a.deps + 6 * i, a.stress + 6 * i, o.nf, h, c.parm, o.s[0], o.s[1], o.s[3],
                       c.step);
  }
  // All points of the element, the parameters read once.
  static void points(const RunContext& c, int e, double* h, ElementOutputs& o) {
    const MaterialTypeArrays& a = *c.a;
    const std::int64_t i = point_of(a, e, 1);
    update_mat_elastic_points(a.points, a.strain + 6 * i, a.deps + 6 * i, a.stress + 6 * i, o.nf, h, c.history,
                              c.parm, o.s[0], o.s[1], o.s[3], c.step);
  }
  static constexpr bool team = true;
  // Whether the element asks for a rebuild of the surface.
  static bool store(const RunContext&, double* stiffness, const ElementOutputs& o) {
    stiffness[0] = o.s[0];
    stiffness[1] = o.s[1];
    stiffness[3] = o.s[3];
    return o.nf > 0;
  }
};

struct JohnsonCookModel {
  static constexpr bool counts = true;
  static constexpr bool eos = true;
  static void point(const RunContext& c, int e, int k, double* h, ElementOutputs& o) {
    const MaterialTypeArrays& a = *c.a;
    const std::int64_t i = point_of(a, e, k);
    update_mat_jc(a.strain + 6 * i, a.deps + 6 * i, a.stress + 6 * i, o.nf, h, c.parm, c.step);
  }
  // All points of the element, the parameters read once.
  static void points(const RunContext& c, int e, double* h, ElementOutputs& o) {
    const MaterialTypeArrays& a = *c.a;
    const std::int64_t i = point_of(a, e, 1);
    update_mat_jc_points(a.points, a.strain + 6 * i, a.deps + 6 * i, a.stress + 6 * i, o.nf, h, c.history, c.parm,
                         c.step);
  }
  static constexpr bool team = true;
  static bool store(const RunContext&, double*, const ElementOutputs&) { return false; }
};

struct MetalModel {
  static constexpr bool counts = true;
  static constexpr bool eos = true;
  static void point(const RunContext& c, int e, int k, double* h, ElementOutputs& o) {
    const MaterialTypeArrays& a = *c.a;
    const std::int64_t i = point_of(a, e, k);
    const double* field = a.field != nullptr && a.field_count > 0 ? a.field + i * a.nfield : nullptr;
    update_mat_metal(a.strain + 6 * i, a.deps + 6 * i, a.stress + 6 * i, o.nf, h, c.parm, field,
                     field != nullptr ? a.field_count : 0, o.gradient, c.step);
  }
  // Its curve look-ups share the curve cache: one thread.
  static constexpr bool team = false;
  static bool store(const RunContext&, double*, const ElementOutputs&) { return false; }
};

// The advanced metal models. Those that look up curves share the curve
// cache and run on one thread.
struct ZerilliArmstrongModel {
  static constexpr bool counts = true;
  static constexpr bool eos = true;
  static constexpr bool team = false;
  static void point(const RunContext& c, int e, int k, double* h, ElementOutputs& o) {
    const std::int64_t i = point_of(*c.a, e, k);
    update_mat_za(c.a->strain + 6 * i, c.a->deps + 6 * i, c.a->stress + 6 * i, h, c.parm, o.nf, c.step);
  }
  static bool store(const RunContext&, double*, const ElementOutputs&) { return false; }
};

struct FormingModel {
  static constexpr bool counts = true;
  static constexpr bool eos = false;
  static constexpr bool team = false;
  static void point(const RunContext& c, int e, int k, double* h, ElementOutputs& o) {
    const std::int64_t i = point_of(*c.a, e, k);
    update_mat_forming(c.a->strain + 6 * i, c.a->deps + 6 * i, c.a->stress + 6 * i, o.nf, h, c.parm, c.step);
  }
  static bool store(const RunContext&, double*, const ElementOutputs&) { return false; }
};

struct CreepModel {
  static constexpr bool counts = false;
  static constexpr bool eos = false;
  static constexpr bool team = false;
  static void point(const RunContext& c, int e, int k, double* h, ElementOutputs& o) {
    const std::int64_t i = point_of(*c.a, e, k);
    update_mat_creep(c.a->strain + 6 * i, c.a->deps + 6 * i, c.a->stress + 6 * i, h, c.parm, o.s[0], o.s[1], c.step);
  }
  static bool store(const RunContext&, double* stiffness, const ElementOutputs& o) {
    stiffness[0] = o.s[0];
    stiffness[1] = o.s[1];
    return false;
  }
};

// Its point update touches only the point's data.
struct JcFieldModel {
  static constexpr bool counts = true;
  static constexpr bool eos = false;
  static constexpr bool team = true;
  static void point(const RunContext& c, int e, int k, double* h, ElementOutputs& o) {
    const std::int64_t i = point_of(*c.a, e, k);
    update_mat_jc_field(c.a->strain + 6 * i, c.a->deps + 6 * i, c.a->stress + 6 * i, o.nf, h, c.parm, c.step);
  }
  static bool store(const RunContext&, double*, const ElementOutputs&) { return false; }
};

// A failed point asks for a rebuild of the surface.
struct ViscoPlasticModel {
  static constexpr bool counts = true;
  static constexpr bool eos = false;
  static constexpr bool team = false;
  static void point(const RunContext& c, int e, int k, double* h, ElementOutputs& o) {
    const std::int64_t i = point_of(*c.a, e, k);
    update_mat_visco_plastic(c.a->strain + 6 * i, c.a->deps + 6 * i, c.a->stress + 6 * i, o.nf, h, c.parm, o.s[3],
                             o.s[0], o.s[2], c.step);
  }
  static bool store(const RunContext&, double* stiffness, const ElementOutputs& o) {
    stiffness[0] = o.s[0];
    stiffness[2] = o.s[2];
    stiffness[3] = o.s[3];
    return o.nf > 0;
  }
};

// Fails the element through its fail flag (one failed point is enough).
struct FormingRModel {
  static constexpr bool counts = false;
  static constexpr bool eos = false;
  static constexpr bool team = false;
  static void point(const RunContext& c, int e, int k, double* h, ElementOutputs&) {
    const std::int64_t i = point_of(*c.a, e, k);
    update_mat_forming_r(c.a->strain + 6 * i, c.a->deps + 6 * i, c.a->stress + 6 * i, c.a->fail[e - 1], h, c.parm,
                         e, k, c.step);
  }
  static bool store(const RunContext&, double*, const ElementOutputs&) { return false; }
};

struct TripModel {
  static constexpr bool counts = false;
  static constexpr bool eos = false;
  static constexpr bool team = false;
  static void point(const RunContext& c, int e, int k, double* h, ElementOutputs& o) {
    const std::int64_t i = point_of(*c.a, e, k);
    update_mat_trip(c.a->strain + 6 * i, c.a->deps + 6 * i, c.a->stress + 6 * i, h, c.parm, o.s[0], o.s[1], c.step);
  }
  static bool store(const RunContext& c, double* stiffness, const ElementOutputs& o) {
    return CreepModel::store(c, stiffness, o);
  }
};

struct HssModel {
  static constexpr bool counts = true;
  static constexpr bool eos = false;
  static constexpr bool team = false;
  static void point(const RunContext& c, int e, int k, double* h, ElementOutputs& o) {
    const std::int64_t i = point_of(*c.a, e, k);
    update_mat_hss(c.a->strain + 6 * i, c.a->deps + 6 * i, c.a->stress + 6 * i, h, c.parm, o.s[3], o.s[2], o.nf,
                   c.step);
  }
  static bool store(const RunContext&, double* stiffness, const ElementOutputs& o) {
    stiffness[2] = o.s[2];
    stiffness[3] = o.s[3];
    return false;
  }
};

struct TarnvelModel {
  static constexpr bool counts = true;
  static constexpr bool eos = false;
  static constexpr bool team = false;
  static void point(const RunContext& c, int e, int k, double* h, ElementOutputs& o) {
    const std::int64_t i = point_of(*c.a, e, k);
    update_mat_tarnvel(c.a->strain + 6 * i, c.a->deps + 6 * i, c.a->stress + 6 * i, h, c.parm, o.nf, c.step);
  }
  static bool store(const RunContext&, double*, const ElementOutputs&) { return false; }
};

// The irregularization value that METAL receives: computed from the
// material's damage irregularization factor (slot 99) and cap (slot 69).
double element_gradient(const RunContext& c, int e) {
  const double factor = c.parm[mat_slot::irregularization_factor - 1];
  if (factor == 0.0) return 0.0;
  const MaterialTypeArrays& a = *c.a;
  return stress_gradient_hexc(a.type, a.strain + 6 * point_of(a, e, 1), factor,
                              c.parm[mat_slot::irregularization_cap - 1]);
}

#include "core/materials/dispatch_geo_models.inc"
#include "core/materials/dispatch_soft_models.inc"
#include "core/materials/dispatch_composite_models.inc"

// The equation-of-state step of an element (after its points): slots 2 and
// 3 of the stiffness record from the tangent bulk modulus and the viscosity.
void element_eos(const RunContext& c, int e, double* stiffness) {
  const MaterialTypeArrays& a = *c.a;
  double k = 0.0;
  double x = c.type == MAT_FLUID ? stiffness[2] : 0.0;
  for (int p = 1; p <= a.points; ++p) {
    const std::int64_t i = point_of(a, e, p);
    eos_gruneisen_update(a.stress + 6 * i, a.deps + 6 * i, a.volume[i], a.inivol[i], c.eos, c.parm,
                         a.eosdata + kEosPointReals * i, k, x, c.step);
  }
  stiffness[1] = k;
  stiffness[2] = x;
}

// What an element of a run leaves for the one-thread pass after the model.
constexpr std::uint8_t kMarkPendingCode = 1;      // erode with the code in its fail flag
constexpr std::uint8_t kMarkMaterialFailure = 2;  // erode with code 4
constexpr std::uint8_t kMarkSurfaceRebuild = 4;   // raise the surface-rebuild signal
constexpr std::uint8_t kMarkStrainIncrement = kPassStrainIncrement;  // erode with the large-strain-increment code

// The model step of one element (6.a to 6.g but the erosions): the marks of
// what remains to be done.
template <typename Model>
std::uint8_t model_element(const RunContext& c, int e, int quarter) {
  const MaterialTypeArrays& a = *c.a;
  std::int32_t& flag = a.fail[e - 1];
  if (flag >= 2) return kMarkPendingCode;
  if (flag == 1) {
    clear_stress(a, e);
    return 0;
  }
  ElementOutputs o;
  if constexpr (std::is_same_v<Model, MetalModel>) o.gradient = element_gradient(c, e);
  double* h = a.history + (a.lochis[e - 1] - 1);
  if constexpr (requires { Model::points(c, e, h, o); }) {
    Model::points(c, e, h, o);
  } else {
    for (int k = 1; k <= a.points; ++k) Model::point(c, e, k, h + static_cast<std::int64_t>(k - 1) * c.history, o);
  }
  if (Model::counts && o.nf >= quarter) flag = 1;
  double* stiffness = a.stiffness + 6 * static_cast<std::int64_t>(e - 1);
  std::uint8_t mark = Model::store(c, stiffness, o) ? kMarkSurfaceRebuild : 0;
  if (Model::eos && c.eos != nullptr && a.eosdata != nullptr) element_eos(c, e, stiffness);
  if (flag > 0) mark |= kMarkMaterialFailure;
  return mark;
}

// One element of the booked model loop: the stress of an eroded element
// cleared, its points' first halves of the work, the model, the second
// halves; half(k, 1 or 2, w) receives the halves of point k (from 0). The
// erosions that follow the loop clear the stress of the elements they erode,
// so those elements' second half is booked with a zero stress, as it would
// be after them. The element's marks.
template <typename Model, typename Half>
std::uint8_t booked_model_element(const RunContext& c, int e, int quarter, Half half) {
  static constexpr double kZeroStress[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
  const MaterialTypeArrays& a = *c.a;
  if (a.fail[e - 1] == 1) clear_stress(a, e);
  const std::int64_t first_point = point_of(a, e, 1);
  for (int k = 0; k < a.points; ++k) {
    const std::int64_t p = first_point + k;
    half(k, 1, book_first_half_work(a.stress + 6 * p, a.deps + 6 * p, a.volume[p], rate_of(a, p), a.eint[p]));
  }
  const std::uint8_t mark = model_element<Model>(c, e, quarter);
  const bool cleared = (mark & (kMarkPendingCode | kMarkMaterialFailure)) != 0;
  for (int k = 0; k < a.points; ++k) {
    const std::int64_t p = first_point + k;
    half(k, 2, book_second_half_work(cleared ? kZeroStress : a.stress + 6 * p, a.deps + 6 * p, a.volume[p],
                                     rate_of(a, p), a.eint[p]));
  }
  return mark;
}

// The erosions and the signal an element's marks ask for.
void finish_element(const MaterialTypeArrays& a, int e, std::uint8_t mark) {
  if ((mark & kMarkSurfaceRebuild) != 0) material_signals.surface_rebuild = 1;
  if ((mark & kMarkPendingCode) != 0) erode_and_clear(a, e, a.fail[e - 1]);
  if ((mark & kMarkMaterialFailure) != 0) erode_and_clear(a, e, kErodeMaterialFailure);
}

// Steps 6.a to 6.g for every element of the run with a model policy. Models
// whose point update touches only the point's data run work-shared, the
// erosions (records and messages) then follow on one thread in element
// order; the others run on one thread.
template <typename Model>
void run_model(const RunContext& c) {
  const MaterialTypeArrays& a = *c.a;
  const int quarter = std::max(1, a.points / 4);
  if constexpr (!Model::team) {
    QUENTAR_SINGLE
    {
      for (int e = c.run.first; e <= c.run.last; ++e) finish_element(a, e, model_element<Model>(c, e, quarter));
    }
  } else {
    const int n = c.run.last - c.run.first + 1;
    auto* mark = static_cast<std::uint8_t*>(team_scratch(TeamScratch::flags, static_cast<std::size_t>(n)));
    if (c.book_work) {
      // One pass over each element's point data (booked_model_element).
      const std::int64_t points = static_cast<std::int64_t>(n) * a.points;
      // Element i of the run: its mark, and its points' two halves added to
      // first and second, or stored as terms.
      const auto element = [&](int i, double& first, double& second) {
        const int e = c.run.first + i;
        // Step 4 in the same pass: a bad increment fails the element before
        // its stress is cleared; its erosion follows the loop, ahead of the
        // others.
        const bool bad_increment = c.check_increments && a.fail[e - 1] == 0 && !strain_increments_within(a, e);
        if (bad_increment) a.fail[e - 1] = 1;
        const std::int64_t at = static_cast<std::int64_t>(i) * a.points;
        mark[i] = booked_model_element<Model>(c, e, quarter, [&](int k, int half, double w) {
          if (c.chunk_elements > 0) {
            (half == 1 ? first : second) += w;
          } else {
            c.work[(half == 1 ? 0 : points) + at + k] = w;
          }
        });
        if (bad_increment) mark[i] |= kMarkStrainIncrement;
      };
      if (c.chunk_elements > 0) {
        // The chunks' sums as team_chunk_sum forms them: from 0.0, point
        // by point in order.
        const int chunks = (n + c.chunk_elements - 1) / c.chunk_elements;
        // Chunks dealt out in turn, as the elements of the other heavy
        // stages are: a plastic zone at one end of the mesh is shared by
        // the whole team. A large model deals runs of neighbouring chunks
        // (as the other stages deal longer runs of elements); every
        // chunk's sums stay its own.
        const int per = std::max(1, dealt_chunk_elements(n) / c.chunk_elements);
        team_dealt_chunks((chunks + per - 1) / per, [&](int run) {
          const int end = std::min(chunks, (run + 1) * per);
          for (int chunk = run * per; chunk < end; ++chunk) {
            double first = 0.0, second = 0.0;
            const int last = std::min(n, (chunk + 1) * c.chunk_elements);
            for (int i = chunk * c.chunk_elements; i < last; ++i) element(i, first, second);
            c.work[chunk] = first;
            c.work[chunks + chunk] = second;
          }
        });
      } else {
        double unused = 0.0;
        QUENTAR_ELEMENT_FOR
        for (int i = 0; i < n; ++i) element(i, unused, unused);
      }
    } else {
      QUENTAR_ELEMENT_FOR
      for (int i = 0; i < n; ++i) mark[i] = model_element<Model>(c, c.run.first + i, quarter);
    }
    QUENTAR_SINGLE
    {
      // The strain-increment erosions first, as check_strain_increments
      // makes them before the model.
      for (int i = 0; i < n; ++i)
        if ((mark[i] & kMarkStrainIncrement) != 0) erode_element_hooked(c.run.first + i, a.type, kErodeStrainIncrement);
      for (int i = 0; i < n; ++i)
        if ((mark[i] & ~kMarkStrainIncrement) != 0) finish_element(a, c.run.first + i, mark[i]);
    }
  }
}

// User-library materials: the library routine per point; stiffness outputs
// are stored only when non-zero; a fail flag the routine sets erodes the
// element with code 4.
void run_user_library(const RunContext& c) {
  const MaterialTypeArrays& a = *c.a;
  const int number = c.type - MAT_USER_1 + 1;
  double dt = c.step.dt, time = c.step.time;
  std::int32_t type = a.type;
  for (int e = c.run.first; e <= c.run.last; ++e) {
    std::int32_t& flag = a.fail[e - 1];
    if (flag >= 2) {
      erode_and_clear(a, e, flag);
      continue;
    }
    if (flag == 1) {
      clear_stress(a, e);
      continue;
    }
    if (material_hooks.user_mat == nullptr) {
      // No user-material library was loaded for a user material.
      std::printf(" Error, couldn't find user material file!\n");
      std::fflush(stdout);
      exit_program(1);
    }
    double s1 = 0.0, s2 = 0.0, s4 = 0.0;
    // A material without history variables gets a scratch value.
    double no_history = 0.0;
    double* h = c.history > 0 ? a.history + (a.lochis[e - 1] - 1) : &no_history;
    std::int32_t element = e;
    for (int k = 1; k <= a.points; ++k) {
      const std::int64_t i = point_of(a, e, k);
      std::int32_t point = k;
      // An element type without a deformation gradient or stretch record
      // hands the library zeros, never a null array.
      double no_fmat[9] = {}, no_umat[6] = {};
      material_hooks.user_mat(number, a.strain + 6 * i, a.deps + 6 * i, a.stress + 6 * i,
                              a.fmat != nullptr ? a.fmat + 9 * i : no_fmat,
                              a.umat != nullptr ? a.umat + 6 * i : no_umat, &flag,
                              h + static_cast<std::int64_t>(k - 1) * c.history, c.parm, &s1, &s2, &s4, &element,
                              &point, &type, &dt, &time);
    }
    double* stiffness = a.stiffness + 6 * static_cast<std::int64_t>(e - 1);
    if (s1 != 0.0) stiffness[0] = s1;
    if (s2 != 0.0) stiffness[1] = s2;
    if (s4 != 0.0) stiffness[3] = s4;
    if (flag > 0) erode_and_clear(a, e, kErodeMaterialFailure);
  }
}

// Fail flags of a run before the Python call, to tell the elements that the
// script marks failed; grows to the longest run once.
std::vector<std::int32_t> python_flags;

// Python materials: one call for the whole run (before the element loop);
// afterwards pending codes are eroded with their code and elements the
// script marked failed (0 -> 1) are eroded with code 4.
void run_python(const RunContext& c) {
  const MaterialTypeArrays& a = *c.a;
  const int n = c.run.last - c.run.first + 1;
  if (material_hooks.python_mat != nullptr) {
    if (static_cast<int>(python_flags.size()) < n) python_flags.resize(static_cast<std::size_t>(n));
    std::copy(a.fail + (c.run.first - 1), a.fail + c.run.last, python_flags.begin());
    const std::int64_t i = point_of(a, c.run.first, 1);
    material_hooks.python_mat(c.type - MAT_USER_PYTHON_1 + 1, a.strain + 6 * i, a.deps + 6 * i, a.stress + 6 * i,
                              a.fmat != nullptr ? a.fmat + 9 * i : nullptr,
                              a.umat != nullptr ? a.umat + 6 * i : nullptr, a.fail + (c.run.first - 1),
                              a.history + (a.lochis[c.run.first - 1] - 1), c.parm,
                              a.stiffness + 6 * static_cast<std::int64_t>(c.run.first - 1), c.history, n, a.points,
                              a.type, c.step.dt, c.step.time);
    // A failed call leaves the stresses of this step as they were; the time
    // loop writes the results reached and ends the run.
    if (python_material_failure() != 0) material_stop_request(kStopPythonMaterial, c.run.first, 0, a.type, 0);
  }
  for (int e = c.run.first; e <= c.run.last; ++e) {
    std::int32_t& flag = a.fail[e - 1];
    if (flag >= 2) {
      erode_and_clear(a, e, flag);
    } else if (flag == 1) {
      const bool marked_now = material_hooks.python_mat != nullptr && python_flags[e - c.run.first] == 0;
      if (marked_now) {
        erode_and_clear(a, e, kErodeMaterialFailure);
      } else {
        clear_stress(a, e);
      }
    }
  }
}

// Types without a point update here (rigid, unnamed, rebar, powder burn and
// the models still to come): pending codes are eroded, eroded elements keep
// a zero stress.
void run_no_model(const RunContext& c) {
  const MaterialTypeArrays& a = *c.a;
  for (int e = c.run.first; e <= c.run.last; ++e) {
    std::int32_t& flag = a.fail[e - 1];
    if (flag >= 2) {
      erode_and_clear(a, e, flag);
    } else if (flag == 1) {
      clear_stress(a, e);
    }
  }
}

// Calls body(Model{}) with the policy of a stored material type; false
// for the types without one.
template <typename Body>
bool with_model(int type, Body body) {
  switch (type) {
    case MAT_ELASTIC: body(ElasticModel{}); return true;
    case MAT_JC: body(JohnsonCookModel{}); return true;
    case MAT_METAL: body(MetalModel{}); return true;
    case MAT_JH_CERAMIC: body(JhCeramicModel{}); return true;
    case MAT_HJC_CONCRETE: body(HjcConcreteModel{}); return true;
    case MAT_CERAMIC: body(CeramicModel{}); return true;
    case MAT_MCC: body(MccModel{}); return true;
    case MAT_CONCRETE: body(ConcreteModel{}); return true;
    case MAT_CONCRETE_2018: body(Concrete2018Model{}); return true;
    case MAT_MMC: body(MmcModel{}); return true;
    case MAT_GLASS: body(GlassModel{}); return true;
    case MAT_GRANULAR: body(GranularModel{}); return true;
    case MAT_GRANULAR_CAP: body(GranularCapModel{}); return true;
    case MAT_HOEK_BROWN: body(HoekBrownModel{}); return true;
    case MAT_ORTHOTROPIC: body(OrthotropicModel{}); return true;
    case MAT_COMPOSITE: body(CompositeModel<false>{}); return true;
    case MAT_COMPOSITE_WOVEN: body(CompositeModel<true>{}); return true;
    case MAT_CABLE: body(CableModel{}); return true;
    case MAT_COMPOSITE_DAMAGE: body(CompositeDamageModel{}); return true;
    case MAT_MULTILAYER_ORTHOTROPIC: body(MultilayerOrthotropicModel{}); return true;
    case MAT_ORTHOTROPIC_2: body(Orthotropic2Model{}); return true;
    case MAT_FABRIC: body(FabricModel{}); return true;
    case MAT_HYBRIX: body(HybrixModel{}); return true;
    case MAT_FORMING: body(FormingModel{}); return true;
    case MAT_CREEP: body(CreepModel{}); return true;
    case MAT_JC_FIELD: body(JcFieldModel{}); return true;
    case MAT_VISCO_PLASTIC: body(ViscoPlasticModel{}); return true;
    case MAT_FORMING_R: body(FormingRModel{}); return true;
    case MAT_ZA: body(ZerilliArmstrongModel{}); return true;
    case MAT_TRIP: body(TripModel{}); return true;
    case MAT_HSS: body(HssModel{}); return true;
    case MAT_TARNVEL: body(TarnvelModel{}); return true;
    case MAT_FOAM: body(FoamModel{}); return true;
    case MAT_FLUID: body(FluidModel{}); return true;
    case MAT_MOONEY_RIVLIN: body(MooneyRivlinModel{}); return true;
    case MAT_LEE_TARVER: body(LeeTarverModel{}); return true;
    case MAT_VISCOUS_FOAM: body(ViscousFoamModel{}); return true;
    case MAT_BERGSTROM_BOYCE: body(BergstromBoyceModel{}); return true;
    case MAT_TISSUE_DISPERSED: body(TissueDispersedModel{}); return true;
    default: return false;
  }
}

// Whether the type's model loop runs work-shared (and books the work).
bool team_model(int type) {
  bool team = false;
  with_model(type, [&](auto model) { team = decltype(model)::team; });
  return team;
}

// Called by every thread of the team (or one thread alone); user libraries,
// Python and the types without a model run on one thread. Python runs on the
// team's first thread (the thread that started the interpreter), the others
// wait for it.
void run_elements(const RunContext& c) {
  if (with_model(c.type, [&](auto model) { run_model<decltype(model)>(c); })) return;
  if (c.type >= MAT_USER_PYTHON_1 && c.type <= MAT_USER_PYTHON_5) {
    QUENTAR_PRAGMA(omp masked)
    run_python(c);
    QUENTAR_BARRIER
    return;
  }
  QUENTAR_SINGLE
  {
    if (c.type >= MAT_USER_1 && c.type <= MAT_USER_5) {
      run_user_library(c);
    } else {
      run_no_model(c);
    }
  }
}

// Whether the model's element with a failed point asks for a rebuild of
// the surface (its store policy, asked with one failed point).
bool failed_point_rebuilds_surface(int type) {
  bool rebuilds = false;
  with_model(type, [&](auto model) {
    RunContext c;
    double stiffness[6] = {};
    ElementOutputs o;
    o.nf = 1;
    rebuilds = decltype(model)::store(c, stiffness, o);
  });
  return rebuilds;
}

// GPU runs: whether the devices update the run (the devices hold the
// elements of the type, a material with a device model whose history fits
// it, the run's histories consecutive). The same answer on every thread of
// the team; the host updates every other run.
bool run_on_device(const MaterialTypeArrays& a, const ElementRun& run, const RunContext& c) {
  if (model_flags.gpu_stress == 0 || material_hooks.gpu_element_stress == nullptr ||
      material_hooks.gpu_material_on_device == nullptr || material_hooks.gpu_type_on_device == nullptr)
    return false;
  if (!is_solid_type(a.type) || !material_hooks.gpu_type_on_device(a.type)) return false;
  if (c.history < 0 || !material_hooks.gpu_material_on_device(c.type, c.history, c.parm)) return false;
  const std::int64_t span = static_cast<std::int64_t>(run.last - run.first) * a.points * c.history;
  return static_cast<std::int64_t>(a.lochis[run.last - 1]) - a.lochis[run.first - 1] == span;
}

// The device update of a run: the strain increment check, the stress of
// eroded elements cleared and the first half of the work on the host, the
// strain erosions and the model on the devices, the erosions they found,
// the second half of the work. A run the devices could not update after
// all ends the run: its stresses would stay frozen.
void device_run(const MaterialTypeArrays& a, const ElementRun& run, const RunContext& c, double* part_reals) {
  check_strain_increments(a, run);
  QUENTAR_SINGLE
  {
    for (int e = run.first; e <= run.last; ++e)
      if (a.fail[e - 1] == 1) clear_stress(a, e);
  }
  const std::int64_t first_point = point_of(a, run.first, 1);
  const std::int64_t points = static_cast<std::int64_t>(run.last - run.first + 1) * a.points;
  double& energy = part_reals[kPartInternalEnergy - 1];
  accumulate_internal_energy(a.stress + 6 * first_point, a.deps + 6 * first_point, a.volume + first_point,
                             a.eint + first_point, energy, points,
                             rate_of(a, first_point), 1);
  QUENTAR_SINGLE
  {
    MaterialDeviceRun d;
    d.first = run.first;
    d.last = run.last;
    d.code = c.type;
    d.parm = c.parm;
    d.eos = c.eos;
    d.eos_id = c.eos != nullptr ? a.part_eosid[c.part - 1] : 0;
    d.history_length = c.history;
    d.geometric_limit = part_reals[kPartGeometricLimit - 1];
    d.volumetric_limit = part_reals[kPartVolumetricLimit - 1];
    d.dt = c.step.dt;
    d.time = c.step.time;
    std::int32_t failed_point = 0;
    if (failed_point_rebuilds_surface(c.type)) d.failed_point = &failed_point;
    if (!material_hooks.gpu_element_stress(a, d)) {
      std::printf(
          " Error, the GPU could not update the stresses of elements %d to %d (element type %d, material type %d)\n",
          run.first, run.last, a.type, d.code);
      std::fflush(stdout);
      exit_program(1);
    }
    if (failed_point != 0) material_signals.surface_rebuild = 1;
    for (int e = run.first; e <= run.last; ++e)
      if (a.fail[e - 1] >= 2) erode_and_clear(a, e, a.fail[e - 1]);
  }
  accumulate_internal_energy(a.stress + 6 * first_point, a.deps + 6 * first_point, a.volume + first_point,
                             a.eint + first_point, energy, points,
                             rate_of(a, first_point), 2);
}

// What a run of a part with a material shares (part and material from 1).
RunContext run_context(const MaterialTypeArrays& a, const ElementRun& run, int part, int material,
                       const MaterialStepValues& step) {
  const int stored = a.mat_type[material - 1];
  RunContext c;
  c.a = &a;
  c.run = run;
  c.part = part;
  c.material = material;
  c.type = stored;
  c.history = (stored >= 1 && stored <= kMaterialTypeCodes) ? material_history_layout.row[stored - 1].hist_count : 0;
  c.parm = a.mat_parm + static_cast<std::int64_t>(material - 1) * kMaterialSlots;
  const int eos = a.part_eosid != nullptr ? a.part_eosid[part - 1] : 0;
  c.eos = (eos > 0 && a.eos_parm != nullptr) ? a.eos_parm + static_cast<std::int64_t>(eos - 1) * kEosRecordReals
                                            : nullptr;
  c.step = step;
  return c;
}

void dispatch_run(const MaterialTypeArrays& a, const ElementRun& run, const MaterialStepValues& step) {
  const int part = a.pid[run.first - 1];
  if (part <= 0) return;
  const int material = a.part_matid[part - 1];
  if (material <= 0) return;
  RunContext c = run_context(a, run, part, material, step);
  double* part_reals = a.part_rdata + static_cast<std::int64_t>(part - 1) * kPartReals;

  const bool rigid = c.type == MAT_RIGID;
  if (!rigid && run_on_device(a, run, c)) {
    device_run(a, run, c, part_reals);
    return;
  }
  // 4. Strain increments.
  // 3. Strain limits of the part.
  const double geometric = part_reals[kPartGeometricLimit - 1];
  const double volumetric = part_reals[kPartVolumetricLimit - 1];
  if (geometric != 0.0 || volumetric != 0.0) {
    QUENTAR_SINGLE
    {
      if (geometric != 0.0) {
        check_geometric_strain_erosion(a.strain, a.fail, geometric, a.points, run.first, run.last, a.type,
                                       erosion_code::geometric_strain);
      }
      if (volumetric != 0.0) {
        check_volumetric_strain_erosion(a.strain, a.fail, volumetric, a.points, run.first, run.last, a.type,
                                        erosion_code::volumetric_strain);
      }
    }
  }
  // Steps 4 to 7 in one pass over the elements where the model loop is
  // work-shared and an erosion reads nothing of the element's state (no
  // conversion of eroded elements to particles).
  c.book_work = !rigid && team_model(c.type) && run_flags.erosion_to_particles == 0;
  c.check_increments = c.book_work;
  if (!rigid && !c.book_work) check_strain_increments(a, run);

  const std::int64_t first_point = point_of(a, run.first, 1);
  const std::int64_t points = static_cast<std::int64_t>(run.last - run.first + 1) * a.points;
  double& energy = part_reals[kPartInternalEnergy - 1];
  if (c.book_work) {
    const int n = run.last - run.first + 1;
    c.chunk_elements = kSumChunk % a.points == 0 ? static_cast<int>(kSumChunk / a.points) : 0;
    if (c.chunk_elements > 0) {
      const int chunks = (n + c.chunk_elements - 1) / c.chunk_elements;
      c.work = static_cast<double*>(
          team_scratch(TeamScratch::element_values, static_cast<std::size_t>(2 * chunks) * sizeof(double)));
      run_elements(c);
      QUENTAR_SINGLE
      {
        for (int half = 0; half < 2; ++half) {
          double sum = 0.0;
          for (int chunk = 0; chunk < chunks; ++chunk) sum += c.work[half * chunks + chunk];
          energy += sum;
        }
      }
    } else {
      c.work = static_cast<double*>(
          team_scratch(TeamScratch::element_values, static_cast<std::size_t>(2 * points) * sizeof(double)));
      run_elements(c);
      add_booked_work(c.work, points, energy);
      add_booked_work(c.work + points, points, energy);
    }
    return;
  }

  // 5. Eroded elements carry no stress; first half of the work.
  QUENTAR_FOR
  for (int e = run.first; e <= run.last; ++e) {
    if (a.fail[e - 1] == 1) clear_stress(a, e);
  }
  if (!rigid) {
    accumulate_internal_energy(a.stress + 6 * first_point, a.deps + 6 * first_point, a.volume + first_point,
                               a.eint + first_point, energy, points,
                               rate_of(a, first_point), 1);
  }

  // 6. The model.
  run_elements(c);

  // 7. Second half of the work.
  if (!rigid) {
    accumulate_internal_energy(a.stress + 6 * first_point, a.deps + 6 * first_point, a.volume + first_point,
                               a.eint + first_point, energy, points,
                               rate_of(a, first_point), 2);
  }
}

// The probe of probe_element_stress.
bool probe_element(int type, int e, const double* strain, double* stress) {
  if (!is_solid_type(type)) return false;
  const MaterialTypeArrays a = material_type_arrays(type);
  if (e < 1 || e > a.count || a.fail[e - 1] != 0) return false;
  const int part = a.pid[e - 1];
  if (part <= 0) return false;
  const int material = a.part_matid[part - 1];
  if (material <= 0) return false;
  const int stored = a.mat_type[material - 1];
  if (stored == MAT_RIGID || stored < 1 || stored > kMaterialTypeCodes) return false;
  if (!with_model(stored, [](auto) {})) return false;

  // One element's copies: the model writes into them only.
  const int np = a.points;
  const int nh = material_history_layout.row[stored - 1].hist_count;
  const std::int64_t first = point_of(a, e, 1);
  auto copy_of = [](const double* from, std::int64_t n) {
    return from != nullptr ? std::vector<double>(from, from + n) : std::vector<double>();
  };
  std::vector<double> s(strain, strain + 6 * np), deps(static_cast<std::size_t>(6 * np), 0.0);
  std::vector<double> history = copy_of(a.history + (a.lochis[e - 1] - 1), std::int64_t{nh} * np);
  std::vector<double> fmat = copy_of(a.fmat != nullptr ? a.fmat + 9 * first : nullptr, 9 * np);
  std::vector<double> rmat = copy_of(a.rmat != nullptr ? a.rmat + 9 * first : nullptr, 9 * np);
  std::vector<double> umat = copy_of(a.umat != nullptr ? a.umat + 6 * first : nullptr, 6 * np);
  std::vector<double> eosdata = copy_of(a.eosdata != nullptr ? a.eosdata + kEosPointReals * first : nullptr,
                                        std::int64_t{kEosPointReals} * np);
  std::vector<double> stiffness = copy_of(a.stiffness + 6 * std::int64_t{e - 1}, 6);
  std::vector<float> eint(a.eint + first, a.eint + first + np);
  std::vector<float> gpu_dmg;
  if (a.gpu_dmg != nullptr) gpu_dmg.assign(a.gpu_dmg + first, a.gpu_dmg + first + np);
  std::int32_t pid = part, lochis = 1, fail = 0;

  MaterialTypeArrays b = a;
  b.count = 1;
  b.work_rate = nullptr;  // the probe books nothing of the step
  b.pid = &pid;
  b.lochis = &lochis;
  b.fail = &fail;
  b.stiffness = stiffness.data();
  b.esize = a.esize != nullptr ? a.esize + (e - 1) : nullptr;
  b.strain = s.data();
  b.deps = deps.data();
  b.stress = stress;
  b.fmat = fmat.empty() ? nullptr : fmat.data();
  b.rmat = rmat.empty() ? nullptr : rmat.data();
  b.umat = umat.empty() ? nullptr : umat.data();
  b.volume = a.volume + first;
  b.inivol = a.inivol + first;
  b.history = history.empty() ? nullptr : history.data();
  b.eint = eint.data();
  b.eosdata = eosdata.empty() ? nullptr : eosdata.data();
  b.field = a.field != nullptr ? a.field + first * a.nfield : nullptr;
  b.gpu_dmg = gpu_dmg.empty() ? nullptr : gpu_dmg.data();
  b.solid_group = nullptr;
  b.solid_group_length = 0;

  RunContext c;
  c.a = &b;
  c.run = ElementRun{1, 1};
  c.part = part;
  c.material = material;
  c.type = stored;
  c.history = nh;
  c.parm = a.mat_parm + static_cast<std::int64_t>(material - 1) * kMaterialSlots;
  const int eos = a.part_eosid != nullptr ? a.part_eosid[part - 1] : 0;
  c.eos = (eos > 0 && a.eos_parm != nullptr) ? a.eos_parm + static_cast<std::int64_t>(eos - 1) * kEosRecordReals
                                            : nullptr;
  // The first step of a run: time 0 and the start value of the time step.
  c.step = MaterialStepValues{0.0, 1e-20};
  const int quarter = std::max(1, np / 4);
  with_model(stored, [&](auto model) { model_element<decltype(model)>(c, 1, quarter); });
  return true;
}

}  // namespace

void rebook_second_half_work(int type, int e, double factor) {
  if (!is_solid_type(type)) return;
  const MaterialTypeArrays a = material_type_arrays(type);
  if (e < 1 || e > a.count) return;
  const int part = a.pid[e - 1];
  if (part <= 0) return;
  double change = 0.0;
  for (int k = 1; k <= a.points; ++k) {
    const std::int64_t p = point_of(a, e, k);
    float unused = 0.0f;
    const double w = book_second_half_work(a.stress + 6 * p, a.deps + 6 * p, a.volume[p], rate_of(a, p), unused);
    const double d = (factor - 1.0) * w;
    a.eint[p] = static_cast<float>(static_cast<double>(a.eint[p]) + d);
    change += d;
  }
  a.part_rdata[static_cast<std::int64_t>(part - 1) * kPartReals + kPartInternalEnergy - 1] += change;
}

bool probe_element_stress(int type, int e, const double* strain, double* stress) {
  return probe_element(type, e, strain, stress);
}

// ------------------------------------------------------------ dispatcher

void material_dispatch(const MaterialTypeArrays& a, const MaterialStepValues& step) {
  if (a.count <= 0) return;
  const std::int64_t all_points = static_cast<std::int64_t>(a.count) * a.points;
  eos_half_pressure_work(a.deps, a.volume, a.eosdata, all_points);
  ElementRunCursor cursor(a);
  ElementRun run;
  while (cursor.next(run)) dispatch_run(a, run, step);
  eos_half_pressure_work(a.deps, a.volume, a.eosdata, all_points);
}

double stress_gradient_hexc(int type, const double* element_strain, double factor, double cap) {
  return type == ELEMENT_HEXC ? hexc_stress_gradient(element_strain, factor, cap) : 0.0;
}

// ------------------------------------------------------------ element pass

// The stress update's part of the one pass over each block of elements
// (core/stages/element_pass.cpp): its runs, the elements of a block, and the
// erosions and energies that follow the pass.
#include "core/materials/dispatch_stress_pass.inc"
