/*
 * Turns the stored activation commands into a flat list of entries, one per command and selected
 * element, and runs through that list to take solid elements out of the model and bring them back.
 * Set-up walks the commands twice, first to count and then to fill the two pool arrays, so both
 * walks must select the same elements in the same order. The step pass decides per entry from
 * times or curves, and keeps its memory in the entry's state and held integers. The stress scaling
 * and the temporary failure marks read the same held integer, so they act on what the latest step
 * pass decided.
 */
#include "core/stages/element_activation.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/database/allocation.h"
#include "core/database/file_units.h"
#include "core/database/fixed_format.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/run_state.h"
#include "core/elements/element_kinematics.h"
#include "core/elements/solid_arrays.h"
#include "core/expressions/curve_queries.h"
#include "core/expressions/curves.h"
#include "core/expressions/expression_state.h"
#include "core/input/keyword_codes.h"
#include "core/input/message_codes.h"
#include "core/input/messages.h"
#include "core/input/report_writers.h"
#include "core/materials/elastic_energy.h"
#include "core/materials/erosion.h"
#include "core/materials/material_dispatch.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/element_exports.h"
#include "core/mesh/element_types.h"
#include "core/mesh/faces.h"
#include "core/mesh/model_counts.h"
#include "core/mesh/tensor_math.h"
#include "core/stages/time_step.h"
#include "core/records/entity_selection.h"
#include "core/records/part_table.h"
#include "core/records/setup_records.h"
#include "core/integration/nonfinite_values.h"

namespace {

// Stride of an entry in the integer and real pool arrays; both must match the field enums below,
// since allocation, access and the entry count all use them.
constexpr int kEntryInts = 6;
constexpr int kEntryReals = 3;
constexpr int kTitleLength = 160;
constexpr int kErosionCodeActivation = 6;
constexpr double kNever = 1e20;
// Indexed by type - 1: types 1 to 6 alternate tetrahedron and hexahedron, 7 to 9 are prisms.
// Higher-order elements are selected by their corners alone, so their other nodes don't matter.
constexpr int kCorners[9] = {4, 8, 4, 8, 4, 8, 6, 6, 6};
constexpr int kPoints[9] = {1, 8, 4, 27, 10, 64, 6, 9, 28};
constexpr int kLabelWidth = 30;

// Fields of an entry (0-based).
enum : int { kElement = 0, kType, kState, kOnCurve, kOffCurve, kHeld };
enum : int { kOnTime = 0, kOffTime, kXi };

// The length of a pool array is the distance from its slot's start to the next slot's start. The
// smaller of the two quotients is taken, so that an index below the count is valid in both arrays.
std::int64_t entry_count() {
  if (named_array_empty(POOL_I, named_slot::ip_activate_idata) ||
      named_array_empty(POOL_R, named_slot::ip_activate_rdata))
    return 0;
  const std::int64_t ints =
      pool_slots[POOL_I][named_slot::ip_activate_idata + 1].first - pool_slots[POOL_I][named_slot::ip_activate_idata].first;
  const std::int64_t reals =
      pool_slots[POOL_R][named_slot::ip_activate_rdata + 1].first - pool_slots[POOL_R][named_slot::ip_activate_rdata].first;
  return std::min(ints / kEntryInts, reals / kEntryReals);
}

// The index j counts from 0. The address is formed from the pool base at every call, so no pointer
// has to outlive a resizing of the pool.
std::int32_t* entry_ints(std::int64_t j) { return pool_i + ip_activate_idata + kEntryInts * j; }
double* entry_reals(std::int64_t j) { return pool_r + ip_activate_rdata + kEntryReals * j; }

// Type and element count from 1, the local node from 0; the node number returned counts from 1.
int element_node(int type, int e, int local) {
  return pool_i[element_arrays::node.base(type) + std::int64_t{e - 1} * kTypeNodes[type - 1] + local];
}

// Entity of a command, "ALL" as the part set of all parts.
struct Command {
  int id = 0;
  int entity_type = 0;
  int entity_id = 0;
  double on_time = 0.0, off_time = 0.0, xi = 0.0;
  int on_function = 0, off_function = 0;
  std::string title;
  int line = 1;  // the data line: 2 after a title line
};

// Reads command k (from 1) and replaces the stored shorthands, so that later code needs no special
// cases for a zero de-activation time or for "ALL".
Command stored_command(int k) {
  using namespace setup_records;
  const std::int64_t si = int_stride(kCodeActivateElement, 3), sr = real_stride(kCodeActivateElement, 3);
  Command c;
  c.id = int_at(kCodeActivateElement, si, k, 1);
  c.entity_type = int_at(kCodeActivateElement, si, k, 2);
  c.entity_id = int_at(kCodeActivateElement, si, k, 3);
  c.on_time = real_at(kCodeActivateElement, sr, k, 1);
  c.off_time = real_at(kCodeActivateElement, sr, k, 2);
  c.xi = real_at(kCodeActivateElement, sr, k, 3);
  // Function numbers are stored as reals, hence the rounding; without function data both stay 0,
  // which selects the fixed times.
  if (ip_rfcn[kCodeActivateElement] > 0) {
    c.on_function = nint(function_at(kCodeActivateElement, sr, k, 1));
    c.off_function = nint(function_at(kCodeActivateElement, sr, k, 2));
  }
  // A de-activation time of 0 means none. Left at 0, the test t >= off time would hold from the
  // first step and take the element out at once.
  if (c.off_time == 0.0) c.off_time = kNever;
  int flag = 0;
  copy_title(text_at(kCodeActivateElement, kTitleLength, k), c.title, flag);
  c.line = flag == 1 ? 2 : 1;
  if (c.entity_type == ENTITY_ALL) {
    c.entity_type = ENTITY_PART_SET;
    c.entity_id = -100;
  }
  return c;
}

// The entity type and id are passed separately because the command may carry the rewritten form:
// "ALL" is held there as part set -100, while the report shows what was stored.
void report_command(const Command& c, std::int64_t entries, int entity_type_given, int entity_id_given) {
  echo_int(report_label("COMMAND ID"), c.id, kLabelWidth, 1);
  echo_text(report_label("TITLE"), c.title, kLabelWidth);
  const char* name = entity_type_given == ENTITY_PART ? "Part"
                     : entity_type_given == ENTITY_PART_SET ? "Part set"
                     : entity_type_given == ENTITY_GEOMETRY ? "Geometry"
                                                            : nullptr;
  if (name != nullptr) echo_text(report_label("Entity type"), name, kLabelWidth);
  echo_int(report_label("Entity ID"), entity_id_given, kLabelWidth, 1);
  echo_int(report_label("Number of elements"), static_cast<std::int32_t>(entries), kLabelWidth, 1);
  if (c.on_function != 0) {
    echo_int(report_label("Activation function"), c.on_function, kLabelWidth, 1);
  } else {
    echo_real(report_label("Activation time"), c.on_time, kLabelWidth);
  }
  if (c.off_function != 0) {
    echo_int(report_label("De-activation function"), c.off_function, kLabelWidth, 1);
  } else {
    echo_real(report_label("De-activation time"), c.off_time, kLabelWidth);
  }
  echo_real(report_label("xi"), c.xi, kLabelWidth);
  echo_blank_line();
}

// ------------------------------------------------------------ the pass

// The value of curve c at the element: the evaluation point is the element's
// current and initial centroid. Curves of time alone are evaluated once per
// pass.
struct CurveCache {
  int curve = 0;
  double value = 0.0;
};

// One cached value is enough because the entries of a command follow each other and share their
// curves. A cache starts at curve 0, which the callers never ask for. Curves of a higher kind
// depend on the element and are evaluated for each one, after its position variables are set.
double curve_at_element(int c, int e, int type, double t, CurveCache& cache) {
  const int kind = curve_record(c)[curve_int::kind];
  if (kind <= 2 && cache.curve == c) return cache.value;
  double current[3], initial[3];
  element_centroid(e, type, current);
  element_initial_centroid(e, type, initial);
  set_position_variables(current, initial);
  // A value that is not finite ends the run naming the command; in this step
  // it neither switches the element on nor off.
  const double value = load_curve(c, t);
  finite_load_value(value, kCodeActivateElement, c);
  if (kind <= 2) cache = {c, value};
  return value;
}

// Makes the current shape the undeformed one: the gradient is taken without the stored initial F
// (apply 0) and its inverse is stored as the new one. For a point stretched to twice its length in
// x, F is diag(2, 1, 1) and diag(0.5, 1, 1) is stored, so their product is the identity.
void reset_reference_state(int e, int type) {
  for (int k = 1; k <= kPoints[type - 1]; ++k) {
    double f[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, inverse[9];
    element_deformation_gradient(e, type, k, f, 0);
    double det = 0.0;
    inv_3x3(f, inverse, det);
    set_ip_initial_fmat(e, type, k, inverse);
  }
}

// Returns a reference into the part's record, so the caller can change the stored energy in place.
double& part_internal_energy(int e, int type) {
  const int p = element_part(e, type);
  return pool_r[ip_part_rdata + std::int64_t{kPartRecordReals} * (p - 1) + 11];
}

// "Activating 3 elements at time 0.005" between blank lines, on the screen
// and in the report.
void announce(const char* verb, int n, double t) {
  std::string time;
  put_list_real(time, t);
  // The formatted number may carry blanks on both sides; they are cut so that the sentence has
  // single spaces.
  const std::size_t first = time.find_first_not_of(' ');
  time = time.substr(first == std::string::npos ? 0 : first);
  time.erase(time.find_last_not_of(' ') + 1);
  const std::string line =
      std::string(verb) + std::to_string(n) + (n == 1 ? " element at time " : " elements at time ") + time;
  const bool report = run_flags.log_on != 0 && unit_is_open(kReportUnit);
  for (const int unit : {kStdoutUnit, kReportUnit}) {
    if (unit == kReportUnit && !report) continue;
    write_line(unit, "");
    write_line(unit, line);
    write_line(unit, "");
  }
}

// The type is checked first because it indexes the element counts. The passes over the list skip
// an entry that fails here.
bool valid_entry(const std::int32_t* d) {
  return d[kType] >= 1 && d[kType] <= 9 && d[kElement] >= 1 && d[kElement] <= model_counts.element_type_counts[d[kType] - 1];
}

}  // namespace

// Both passes advance n identically; pass 2 uses it as the index of the entry to write. A command
// with an invalid entity adds no entries in either pass.
std::int64_t echo_element_activation(int pass) {
  const int commands = setup_records::count(kCodeActivateElement);
  if (pass == 2) {
    echo_int("[ ELEMENT ACTIVATION CRITERIA ]", 0, 31, 0);
    echo_blank_line();
  }
  std::vector<std::int32_t> flags(static_cast<std::size_t>(std::max(model_counts.node_count, 0)) + 1);
  std::int64_t n = 0;
  for (int k = 1; k <= commands; ++k) {
    Command c = stored_command(k);
    int on_curve = 0, off_curve = 0;
    if (c.on_function != 0) {
      // The entry keeps the internal curve index instead of the user's id, so the step pass needs
      // no lookup; 0 after the conversion means that the id is unknown.
      on_curve = curve_u2i(c.on_function, 0);
      if (on_curve == 0) input_error(kCodeActivateElement, k, c.line, 4, kMessageInvalidCurveId, 1);
    }
    if (c.off_function != 0) {
      off_curve = curve_u2i(c.off_function, 0);
      if (off_curve == 0) input_error(kCodeActivateElement, k, c.line, 5, kMessageInvalidCurveId, 1);
    }
    const int given_type = setup_records::int_at(kCodeActivateElement, setup_records::int_stride(kCodeActivateElement, 3), k, 2);
    std::fill(flags.begin(), flags.end(), 0);
    // Working copies, because the marking reports a bad type or id by setting it to -1.
    int type = c.entity_type, id = c.entity_id;
    mark_entity_nodes(flags.data(), type, id, 0);
    if (type == -1) {
      input_error(kCodeActivateElement, k, c.line, 2, kMessageInvalidEntityType, 1);
    } else if (id == -1) {
      input_error(kCodeActivateElement, k, c.line, 3, kMessageInvalidEntityId, 1);
    }
    if (type == -1 || id == -1) continue;  // set-up-only mode runs on
    const std::int64_t first = n;
    for (int t = 1; t <= 9; ++t) {
      for (int e = 1; e <= model_counts.element_type_counts[t - 1]; ++e) {
        // An element is selected when all its corners are marked: a hexahedron with 7 of 8 marked
        // corners is left out. The loop stops at the first unmarked corner, and the range check
        // comes before the flag is read.
        bool all = true;
        for (int a = 0; a < kCorners[t - 1] && all; ++a) {
          const int node = element_node(t, e, a);
          all = node >= 1 && node <= model_counts.node_count && flags[node - 1] != 0;
        }
        if (!all) continue;
        if (pass == 2) {
          std::int32_t* d = entry_ints(n);
          d[kElement] = e;
          d[kType] = t;
          d[kState] = 0;
          d[kOnCurve] = on_curve;
          d[kOffCurve] = off_curve;
          d[kHeld] = 0;
          double* r = entry_reals(n);
          r[kOnTime] = c.on_time;
          r[kOffTime] = c.off_time;
          r[kXi] = c.xi;
        }
        ++n;
      }
    }
    if (pass == 2) report_command(c, n - first, given_type, setup_records::int_at(kCodeActivateElement, setup_records::int_stride(kCodeActivateElement, 3), k, 3));
  }
  return n;
}

bool element_activation_present() { return setup_records::count(kCodeActivateElement) > 0; }

void setup_element_activation() {
  if (!element_activation_present()) return;
  const std::int64_t n = echo_element_activation(1);
  // Without entries the arrays are not allocated; pass 2 still runs to write the report and then
  // never reaches an entry.
  if (n > 0) {
    db_extend_long("ip_activate_idata", 0, kEntryInts * n, "i");
    db_extend_long("ip_activate_rdata", 0, kEntryReals * n, "r");
  }
  echo_element_activation(2);
}

void element_clear_fail(int element, int type) {
  if (type < 1 || type > 9) return;
  set_element_fail_flag_checked(element, type, 0);
  run_flags.surface_rebuild_state = 1;
}

void element_deformation_gradient(int element, int type, int k, double* f, int apply) {
  if (type < 1 || type > 9) return;
  const SolidArrays a = solid_arrays(type);
  switch (type) {
    // Type 1 has a single point, so k is not passed on; types 1, 3 and 5 take no apply argument.
    case 1: deformation_gradient_tetl(a, element, f); break;
    case 2: deformation_gradient_hexl(a, element, k, apply, f); break;
    case 3: deformation_gradient_tetq(a, element, k, f); break;
    case 4: deformation_gradient_hexq(a, element, k, apply, f); break;
    case 5: deformation_gradient_tetc(a, element, k, f); break;
    case 6: deformation_gradient_hexc(a, element, k, apply, f); break;
    case 7: deformation_gradient_pril(a, element, k, apply, f); break;
    case 8: deformation_gradient_priq(a, element, k, apply, f); break;
    default: deformation_gradient_pric(a, element, k, apply, f); break;
  }
}

// With activation at 0.005, de-activation at 0.01 and xi 0, the element is eroded at t = 0 and
// held with state 0. At 0.005 it comes back with state 1, and at 0.01 it is eroded again with
// state 2. Switching on needs state 0, so an entry brings its element back at most once.
int activate_elements(double t) {
  const std::int64_t n = entry_count();
  if (n == 0) return 0;
  int activated = 0, deactivated = 0;
  CurveCache on_cache, off_cache;
  for (std::int64_t j = 0; j < n; ++j) {
    std::int32_t* d = entry_ints(j);
    double* r = entry_reals(j);
    if (!valid_entry(d)) continue;
    const int e = d[kElement], type = d[kType];
    const double on_time = r[kOnTime], xi = r[kXi];
    // Once num_dt exceeds 2, an activation time of 0 is replaced by one never reached, so an
    // element taken out at the start can't return by time later. The local on_time was read
    // before, so this pass still tests with 0.
    if (on_time == 0.0 && time_step_state.num_dt > 2) r[kOnTime] = kNever;
    const int failed = element_fail_flag(e, type);
    const bool scaled = xi != 0.0;
    const bool held = d[kHeld] != 0;
    // An element eroded for another reason stays eroded.
    if (!scaled && failed == 1 && !held) continue;
    // Also reports whether the element has to start inactive, which matters at t = 0. A curve
    // value of exactly 0 switches on.
    auto on_test = [&](bool& negative_at_start) {
      if (d[kOnCurve] != 0) {
        const double v = curve_at_element(d[kOnCurve], e, type, t, on_cache);
        negative_at_start = v < 0.0;
        return v >= 0.0;
      }
      negative_at_start = on_time > 0.0;
      return t >= on_time;
    };
    auto off_test = [&]() {
      // Strictly greater than 0, unlike the activation test: a de-activation curve at 0 leaves the
      // element in.
      if (d[kOffCurve] != 0) return curve_at_element(d[kOffCurve], e, type, t, off_cache) > 0.0;
      return t >= r[kOffTime];
    };
    bool inactive = held;
    bool late_start = false;
    bool on = false;
    bool on_known = false;
    // At t = 0 an element whose activation lies ahead starts inactive although nothing holds it
    // yet. The result is kept, so the test below isn't run twice.
    if (t == 0.0) {
      on = on_test(late_start);
      on_known = true;
      if (late_start) inactive = true;
    }
    if (inactive && d[kState] == 0) {
      if (!on_known) on = on_test(late_start);
      if (on) inactive = false;
      // De-activation wins when both conditions hold: with activation at 0.01 and de-activation at
      // 0.005, the element stays out at t = 0.01.
      if (!inactive && off_test()) inactive = true;
    } else if (!inactive) {
      if (off_test()) inactive = true;
    }
    if (!scaled) {
      if (!held && inactive) {
        part_internal_energy(e, type) -= element_energies(e, type);
        erode_element(e, type, kErosionCodeActivation);
        d[kHeld] = 1;
        // An element taken out at t = 0 keeps its state and can still be activated later; one
        // taken out after the start gets state 2 and stays out.
        if (t != 0.0) d[kState] = 2;
        run_flags.contact_resetup = 1;
        ++deactivated;
      } else if (held && !inactive) {
        element_clear_fail(e, type);
        reset_reference_state(e, type);
        d[kHeld] = 0;
        d[kState] = 1;
        run_flags.contact_resetup = 1;
        ++activated;
      }
    } else {
      if (!held && inactive) {
        // The stress update divides a held element's stress by xi before
        // its material: the stored stress becomes xi times the stress, so
        // that the division gives the stress back and never grows it by 1/xi.
        scale_element_stress(e, type, xi);
        d[kHeld] = 1;
        if (t != 0.0) d[kState] = 2;
        run_flags.contact_resetup = 1;
        ++deactivated;
      } else if (held && !inactive) {
        d[kState] = 1;
        d[kHeld] = 0;
        run_flags.contact_resetup = 1;
        element_clear_fail(e, type);
        reset_reference_state(e, type);
        scale_element_stress(e, type, xi);
        ++activated;
      }
    }
  }
  // Changes at t = 0 are the starting condition and aren't announced, but they count in the
  // returned number.
  if (t != 0.0) {
    if (activated > 0) announce("Activating ", activated, t);
    if (deactivated > 0) announce("Deactivating ", deactivated, t);
  }
  return activated + deactivated;
}

void scale_activation_stress(int mode) {
  const std::int64_t n = entry_count();
  for (std::int64_t j = 0; j < n; ++j) {
    const std::int32_t* d = entry_ints(j);
    const double xi = entry_reals(j)[kXi];
    // Skipping xi = 0 leaves out erosion-mode entries and also keeps the division below defined.
    if (xi == 0.0 || d[kHeld] == 0 || !valid_entry(d)) continue;
    // The stress update booked the second half of the step's work with the
    // material's stress; the forces come from xi times it.
    if (mode == 1) rebook_second_half_work(d[kType], d[kElement], xi);
    // With xi 0.001 a stress of 200 becomes 0.2 in mode 1, and the other mode brings it back to
    // 200.
    scale_element_stress(d[kElement], d[kType], mode == 1 ? xi : 1.0 / xi);
  }
}

// Phase 1 raises held from 1 to 2 where it sets the mark, and phase 2 lowers it again. The value 2
// still counts as held for the other functions, which test for non-zero. Where two entries share
// an element, the second finds it already failed and leaves the mark to the first.
void mask_pending_activation(int phase) {
  const std::int64_t n = entry_count();
  for (std::int64_t j = 0; j < n; ++j) {
    std::int32_t* d = entry_ints(j);
    if (entry_reals(j)[kXi] == 0.0 || d[kHeld] == 0 || !valid_entry(d)) continue;
    if (phase == 1) {
      if (element_fail_flag(d[kElement], d[kType]) == 0) {
        set_element_fail_flag_checked(d[kElement], d[kType], 1);
        d[kHeld] = 2;
      }
    } else if (d[kHeld] == 2) {
      // Only the marks of phase 1: an element eroded in between stays eroded.
      set_element_fail_flag_checked(d[kElement], d[kType], 0);
      d[kHeld] = 1;
    }
  }
}
