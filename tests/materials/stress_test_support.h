// Shared set-up of the stress-update tests: fresh pools with material
// records, parts and the element arrays of one or more solid types, an
// erosion hook that records every erosion, and a driver that loads a
// one-point element in uniaxial stress through the dispatcher.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "core/database/allocation.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/extensions/user_helpers.h"
#include "core/materials/material_dispatch.h"
#include "core/materials/material_properties.h"
#include "core/materials/material_record.h"
#include "core/materials/material_states.h"
#include "core/materials/stress_update.h"
#include "core/mesh/element_types.h"
#include "core/mesh/material_history.h"
#include "core/mesh/model_counts.h"

namespace stress_test {

// Names in order of element type number less one. elements() puts them between "ip_" and the
// quantity, so type 1 with "stress" extends ip_tetl_stress. The offsets table in deps() relies on
// the same order.
inline const char* const kTypeNames[9] = {"tetl", "hexl", "tetq", "hexq", "tetc", "hexc", "pril", "priq", "pric"};

// The defaulted equality lets a test compare whole log entries.
struct Erosion {
  int e;
  int type;
  int code;
  bool operator==(const Erosion&) const = default;
};
// Log shared by the erosion hook, the tests and UniaxialDriver. SetUp empties it, and the driver
// cuts it back before each trial.
inline std::vector<Erosion> erosions;

// Also sets the element's fail flag to 1, so a test sees the erosion both in the log and in the
// element state.
inline void record_erosion(int e, int type, int code) {
  erosions.push_back({e, type, code});
  pool_i[element_arrays::fail.base(type) + e - 1] = 1;
}

using SlotValues = std::initializer_list<std::pair<int, double>>;

// The helpers are public and static so that drivers outside the fixture can call them. Order
// matters: materials and their types first, then parts, then elements, because elements() sizes
// the history from the material type of each part. Initialising the states and dispatching come
// last.
class StressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    db_reset_slot_tables();
    db_init();
    reset_model_counts();
    init_material_history_layout();
    reset_material_stage();
    reset_user_material_tables();
    material_hooks.erode_element = record_erosion;
    erosions.clear();
    // Default times; a test that needs a given strain rate sets dt itself, as MetalModelTest::pull
    // does with d / rate.
    material_clock = {1.0e-3, 1.0e-6};
  }


 public:
  // ---------------------------------------------------------------- records

  static void materials(int count) {
    allocate_material_records(count);
    model_counts.material_count = count;
  }
  static void set_material(int m, int stored_type, SlotValues slots) {
    pool_i[ip_mat_type + m - 1] = stored_type;
    pool_i[ip_mat_i2u + m - 1] = m;
    // Writes the listed slots only. A later set_elastic overwrites slots 1 to 3 and 42 to 44,
    // which is why one_point stores its slots a second time.
    for (const auto& [k, v] : slots) mat_parm(m, k) = v;
  }
  // Elastic constants into the slots the models read (G 43, K 44, E/2(1+nu) 42).
  static void set_elastic(int m, double E, double nu, double density = 7850.0) {
    mat_parm(m, 1) = density;
    mat_parm(m, 2) = E;
    mat_parm(m, 3) = nu;
    // Slots 42 and 43 get the same shear modulus. With E = 2.1e11 and nu = 0.3 it is about
    // 8.08e10, and the bulk modulus in slot 44 is 1.75e11. nu must stay below 0.5, where the bulk
    // modulus divides by zero.
    mat_parm(m, 42) = E / (2.0 * (1.0 + nu));
    mat_parm(m, 43) = E / (2.0 * (1.0 + nu));
    mat_parm(m, 44) = E / (3.0 * (1.0 - 2.0 * nu));
  }
  static void parts(int count) {
    db_extend("ip_part_matid", 1, count, "i");
    db_extend("ip_part_eosid", 1, count, "i");
    db_extend("ip_part_rdata", 1, 100 * count, "r");
    model_counts.part_count = count;
  }
  static void set_part(int p, int m, int eos = 0) {
    pool_i[ip_part_matid + p - 1] = m;
    pool_i[ip_part_eosid + p - 1] = eos;
  }
  // Both numbers count from 1 in blocks of 100: part 2, slot 12 is offset 111. The drivers save
  // and restore slot 12 as the part's energy.
  static double& part_real(int p, int k) { return pool_r[ip_part_rdata + 100 * (p - 1) + k - 1]; }
  static void equations_of_state(int count) { db_extend("ip_eos_parm", 1, 50 * count, "r"); }
  static double& eos_real(int e, int k) { return pool_r[ip_eos_parm + 50 * (e - 1) + k - 1]; }

  // ---------------------------------------------------------------- elements

  // Allocates `parts_of.size()` elements of a type, element e in part
  // parts_of[e - 1]; the history of each element is sized by its material's
  // layout; point volumes 1.
  static void elements(int type, const std::vector<int>& parts_of, int fields = 0) {
    const int t = type - 1;
    const int count = static_cast<int>(parts_of.size());
    const int p = kTypePoints[t];
    const std::string base = std::string("ip_") + kTypeNames[t] + "_";
    auto extend = [&](const char* q, std::int64_t n, const char* letter) {
      // Skips empty arrays, such as "field" when there are no fields.
      if (n > 0) db_extend_long(base + q, 1, n, letter);
    };
    for (const char* q : {"pid", "fail", "lochis", "restart"}) extend(q, count, "i");
    extend("node", std::int64_t{count} * kTypeNodes[t], "i");
    for (const char* q : {"esize", "mass"}) extend(q, count, "r");
    // Six values per element, not per point, unlike the stress and strain arrays.
    extend("stiffness", 6 * count, "r");
    for (const char* q : {"stress", "strain", "deps", "umat"}) extend(q, std::int64_t{count} * p * 6, "r");
    for (const char* q : {"fmat", "rmat"}) extend(q, std::int64_t{count} * p * 9, "r");
    extend("eosdata", std::int64_t{count} * p * 3, "r");
    extend("field", std::int64_t{count} * p * fields, "r");
    extend("volume", std::int64_t{count} * p, "r");
    extend("inivol", std::int64_t{count} * p, "r");
    extend("eint", std::int64_t{count} * p, "s");
    extend("thick", count, "s");
    std::int64_t history = 0;
    std::vector<int> first(static_cast<std::size_t>(count));
    for (int e = 1; e <= count; ++e) {
      // Start positions count from 1. Two one-point elements with 5 and 3 history values start at
      // 1 and 6, and the total is 8.
      first[static_cast<std::size_t>(e - 1)] = static_cast<int>(history + 1);
      history += std::int64_t{p} * history_count(parts_of[static_cast<std::size_t>(e - 1)]);
    }
    // Keeps at least one entry, so the array exists even when no material stores history.
    extend("history", std::max<std::int64_t>(history, 1), "r");
    model_counts.element_type_counts[t] = count;
    // One count for the whole model: with several element types, the last call decides it.
    model_counts.field_count = fields;
    for (int e = 1; e <= count; ++e) {
      pool_i[element_arrays::pid.base(type) + e - 1] = parts_of[static_cast<std::size_t>(e - 1)];
      pool_i[element_arrays::lochis.base(type) + e - 1] = first[static_cast<std::size_t>(e - 1)];
    }
    // Current and initial volumes are equal, so the volume ratio starts at 1.
    for (std::int64_t i = 0; i < std::int64_t{count} * p; ++i) {
      pool_r[element_arrays::volume.base(type) + i] = 1.0;
      pool_r[element_arrays::inivol.base(type) + i] = 1.0;
    }
  }
  // Goes from part to material to stored type to layout row. Material and type are both used less
  // one as indices, so both must be set, from 1, beforehand.
  static int history_count(int part) {
    const int m = pool_i[ip_part_matid + part - 1];
    return material_history_layout.row[pool_i[ip_mat_type + m - 1] - 1].hist_count;
  }

  // Index from 0 of a point across all elements of the type: with 4 points per element, element 2,
  // point 3 gives 6.
  static std::int64_t point(int type, int e, int k) {
    return static_cast<std::int64_t>(e - 1) * kTypePoints[type - 1] + (k - 1);
  }
  static double* stress(int type, int e, int k) {
    return pool_r + element_arrays::stress.base(type) + 6 * point(type, e, k);
  }
  static double* strain(int type, int e, int k) {
    return pool_r + element_arrays::strain.base(type) + 6 * point(type, e, k);
  }
  static double* deps(int type, int e, int k) {
    // Holds addresses of the offsets, not their values, so each call reads the current offset even
    // after arrays are extended.
    static std::int64_t* const offsets[9] = {&ip_tetl_deps, &ip_hexl_deps, &ip_tetq_deps, &ip_hexq_deps, &ip_tetc_deps,
                                             &ip_hexc_deps, &ip_pril_deps, &ip_priq_deps, &ip_pric_deps};
    return pool_r + *offsets[type - 1] + 6 * point(type, e, k);
  }
  static double* eosdata(int type, int e, int k) {
    return pool_r + element_arrays::eosdata.base(type) + 3 * point(type, e, k);
  }
  static double* history(int type, int e, int k) {
    const int part = pool_i[element_arrays::pid.base(type) + e - 1];
    // The points of an element lie one after another. With start position 6 and 3 values per
    // point, point 2 begins at offset 8.
    return pool_r + element_arrays::history.base(type) + (pool_i[element_arrays::lochis.base(type) + e - 1] - 1) +
           static_cast<std::int64_t>(k - 1) * history_count(part);
  }
  static float& eint(int type, int e, int k) { return pool_s[element_arrays::eint.base(type) + point(type, e, k)]; }
  static std::int32_t& fail(int type, int e) { return pool_i[element_arrays::fail.base(type) + e - 1]; }
  static double& stiffness(int type, int e, int j) {
    return pool_r[element_arrays::stiffness.base(type) + 6 * (e - 1) + j - 1];
  }
  // Copies as many values as the list holds; a shorter list leaves the remaining components as
  // they were.
  static void set6(double* to, std::initializer_list<double> v) { std::copy(v.begin(), v.end(), to); }

  // Strain increment d for every point of element e, added to its strain.
  static void load_element(int type, int e, std::initializer_list<double> d) {
    // The increment is overwritten but the strain accumulates: two loads of 0.001 leave an
    // increment of 0.001 and a strain of 0.002. Call dispatch after each load to keep stress and
    // strain in step.
    for (int k = 1; k <= kTypePoints[type - 1]; ++k) {
      set6(deps(type, e, k), d);
      double* s = strain(type, e, k);
      int i = 0;
      for (const double x : d) s[i++] += x;
    }
  }

  static void dispatch(int type) { material_dispatch(material_type_arrays(type), material_clock); }
  static void init_states() { init_material_states(); }
};

// One step of uniaxial stress on element 1 of the tetl type (one point):
// the axial strain increment d, the two lateral increments found by secant
// iteration so that the lateral stress vanishes. The element state is put
// back before each trial; erosions of trials are dropped.
class UniaxialDriver {
 public:
  // history is the number of history values of the point to save. It must cover those the model
  // changes, or trials would leak into each other.
  explicit UniaxialDriver(int history) : history_(history) {}

  void step(double d) {
    const Snapshot start = take();
    // Leaves the element in the state of this trial and returns the lateral y stress. z gets the
    // same strain increment but its stress is not checked, so the response must be equal in y and
    // z.
    auto trial = [&](double x) {
      restore(start);
      double* de = StressTest::deps(1, 1, 1);
      double* s = StressTest::strain(1, 1, 1);
      const double inc[6] = {d, x, x, 0.0, 0.0, 0.0};
      for (int i = 0; i < 6; ++i) {
        de[i] = inc[i];
        s[i] += inc[i];
      }
      StressTest::dispatch(1);
      return StressTest::stress(1, 1, 1)[1];
    };
    // The first guess keeps the volume constant, as in plastic flow; the second is the elastic
    // contraction for a Poisson's ratio of 0.3.
    double x0 = -0.5 * d, x1 = -0.3 * d;
    double f0 = trial(x0), f1 = trial(x1);
    // The tolerance reads the axial stress of the latest trial, which is the one at x1. That trial
    // also stands as the accepted step, so nothing is restored after the loop.
    for (int it = 0; it < 50 && std::fabs(f1) > 1.0e-9 * (1.0 + std::fabs(StressTest::stress(1, 1, 1)[0])); ++it) {
      // Equal values give no slope to divide by; this also covers d = 0, where both guesses
      // coincide.
      if (f1 == f0) break;
      const double x2 = x1 - f1 * (x1 - x0) / (f1 - f0);
      x0 = x1;
      f0 = f1;
      x1 = x2;
      f1 = trial(x1);
    }
  }

 private:
  // Covers these quantities only; others, such as eosdata, keep what a trial left in them.
  struct Snapshot {
    std::vector<double> stress, strain, history, stiffness;
    float eint;
    std::int32_t fail;
    // A length is enough, since the hook only appends to the log.
    std::size_t erosion_count;
    double part_energy;
  };
  Snapshot take() const {
    Snapshot s;
    s.stress.assign(StressTest::stress(1, 1, 1), StressTest::stress(1, 1, 1) + 6);
    s.strain.assign(StressTest::strain(1, 1, 1), StressTest::strain(1, 1, 1) + 6);
    s.history.assign(StressTest::history(1, 1, 1), StressTest::history(1, 1, 1) + history_);
    s.stiffness.assign(&StressTest::stiffness(1, 1, 1), &StressTest::stiffness(1, 1, 1) + 6);
    s.eint = StressTest::eint(1, 1, 1);
    s.fail = StressTest::fail(1, 1);
    s.erosion_count = erosions.size();
    s.part_energy = StressTest::part_real(1, 12);
    return s;
  }
  void restore(const Snapshot& s) const {
    std::copy(s.stress.begin(), s.stress.end(), StressTest::stress(1, 1, 1));
    std::copy(s.strain.begin(), s.strain.end(), StressTest::strain(1, 1, 1));
    std::copy(s.history.begin(), s.history.end(), StressTest::history(1, 1, 1));
    std::copy(s.stiffness.begin(), s.stiffness.end(), &StressTest::stiffness(1, 1, 1));
    StressTest::eint(1, 1, 1) = s.eint;
    // Without this, an erosion in one trial would carry over into the next.
    StressTest::fail(1, 1) = s.fail;
    erosions.resize(s.erosion_count);
    StressTest::part_real(1, 12) = s.part_energy;
  }
  int history_;
};

}  // namespace stress_test
