// The material dispatcher of one solid element type: walks the elements run
// by run (a run is a stretch of consecutive elements of one part, so of one
// material), calls the point update of the material's model for every
// active element, and around the models erodes elements whose strains are
// unusable, holds the stress of failed elements at zero, books the internal
// energy of each part, applies the equation-of-state pressure and turns
// failed points into element failure.
//
// Erosion codes used here: 2 large geometric strain, 3 large volumetric
// strain, 4 material failure, 8 large strain increment, and any pending code
// (2 .. 8) that another stage left in the fail flag. Whenever the dispatcher
// erodes an element it also clears the element's stress, and an element
// that a model marks failed (flag 1) is eroded with code 4, so a stress
// cleared for failure always comes with its erosion record.
//
// Fail flags: 0 active, 1 eroded (no stress, no model call), 2 .. 8 erosion
// pending with that code.
#pragma once

#include <cstdint>
#include <vector>

#include "core/materials/erosion.h"
#include "core/materials/material_point.h"

// The arrays of one element type and the shared model arrays, as plain
// pointers (element 1 at index 0). Optional arrays that the model does not
// have are null.
struct MaterialTypeArrays {
  int type = 0;     // element type code 1 .. 9
  int count = 0;    // elements of the type
  int points = 0;   // integration points per element
  int nfield = 1;   // stride of the field values: max(1, field count)
  int field_count = 0;
  // Per element.
  const std::int32_t* pid = nullptr;
  const std::int32_t* lochis = nullptr;  // first history entry (from 1)
  std::int32_t* fail = nullptr;
  double* stiffness = nullptr;  // 6 per element
  const double* esize = nullptr;
  // Per point.
  double* strain = nullptr;  // 6
  double* deps = nullptr;    // 6
  double* stress = nullptr;  // 6
  double* fmat = nullptr;    // 9
  double* rmat = nullptr;    // 9
  double* umat = nullptr;    // 6
  const double* volume = nullptr;
  const double* inivol = nullptr;
  double* history = nullptr;
  float* eint = nullptr;
  // The values of the energy booking the strain stage formed this step
  // (kWorkRateValues per point, work_rates.h), or null: the booking then
  // pairs the strain increment.
  const double* work_rate = nullptr;
  std::int64_t work_rate_from = 0;  // point index of work_rate[0]
  double* eosdata = nullptr;  // 3
  const double* field = nullptr;
  float* gpu_dmg = nullptr;
  // Shared.
  const std::int32_t* part_matid = nullptr;
  const std::int32_t* part_eosid = nullptr;
  const std::int32_t* mat_type = nullptr;  // stored type = internal + 1
  double* mat_parm = nullptr;              // 100 per material
  const double* eos_parm = nullptr;        // 50 per equation of state
  double* part_rdata = nullptr;            // 100 per part
  const std::int32_t* solid_group = nullptr;  // rows of 10
  std::int64_t solid_group_length = 0;
};

// The arrays of a type from the cached pool offsets (no look-up by name).
MaterialTypeArrays material_type_arrays(int type);

// One run of elements first .. last (from 1).
struct ElementRun {
  int first = 0;
  int last = 0;
};

// Walks the runs of a type: from the solid-group table when it is built
// (column = type, row g = first element of run g, the next row's entry ends
// it), else by scanning the part of each element.
class ElementRunCursor {
 public:
  explicit ElementRunCursor(const MaterialTypeArrays& a)
      : pid_(a.pid), group_table_(a.solid_group), group_length_(a.solid_group_length), type_(a.type),
        count_(a.count) {}
  bool next(ElementRun& run);

 private:
  const std::int32_t* pid_;
  const std::int32_t* group_table_;
  std::int64_t group_length_;
  int type_;
  int count_;
  int group_ = 0;
  int next_first_ = 1;
};

// The stresses the model of element e (from 1) of a solid type gives in the
// first step of a run (time 0, no strain increment) for the strains `strain`
// of its points (6 each) and their last stresses `stress` (6 each, in; the
// new stresses out). The model works on copies of the element's history and
// other state: nothing of the element changes. False, and `stress`
// untouched, for an eroded element and for materials without a point update
// here (rigid, user libraries, Python).
bool probe_element_stress(int type, int e, const double* strain, double* stress);

// The stress update of all elements of one type for one step.
void material_dispatch(const MaterialTypeArrays& a, const MaterialStepValues& step);

// The second half of the step's work that the stress update booked for
// element e of the type (from the stress it left) booked anew for that
// stress times factor, which the caller is about to store: the points'
// energies and the part's internal energy change by (factor - 1) times it.
// For elements whose stored stress is a multiple of their material's (held
// by an element deactivation), so that the booking is the work of the
// forces the stored stress gives.
void rebook_second_half_work(int type, int e, double factor);

// The stress update inside one pass over the blocks of a type's elements
// (the element pass of the time step, which forms each block's strains,
// stresses and forces in turn). It gives the bits of material_dispatch for
// types whose every run has a part and a material with a work-shared model
// (no rigid body, no user library or Python material) and no strain limits
// of its part, without devices or erosion into particles.
//
// The runs of the type (cleared first); false when a run cannot.
bool stress_pass_runs(const MaterialTypeArrays& a, std::vector<ElementRun>& runs);
// Elements first .. last (from 1) of `run`, by any thread: the halves of the
// pressure work, the strain-increment check, the model with the points'
// halves of the work into work (first halves at the point's index, second
// halves count x points further on), and marks[e - 1] what the erosions
// after the pass have to do (kPassStrainIncrement and the model's marks).
// An element to be eroded has a zero stress and a fail flag of 1 from here
// on (a pending code kept in codes[e - 1]), so that its forces are those
// after its erosion.
inline constexpr std::uint8_t kPassStrainIncrement = 8;
void stress_pass_elements(const MaterialTypeArrays& a, const ElementRun& run, int first, int last,
                          const MaterialStepValues& step, std::uint8_t* marks, std::int32_t* codes, double* work);
// After the pass, on one thread, run by run in the order of the stress
// update: the run's erosions (large strain increments, then the model's in
// element order) and the surface-rebuild signal.
void stress_pass_erosions(const MaterialTypeArrays& a, const ElementRun& run, const std::uint8_t* marks,
                          const std::int32_t* codes);
// The run's part energy gains both halves of its work, summed as the stress
// update sums them. Called by every thread of the team (or one alone).
void stress_pass_energies(const MaterialTypeArrays& a, const ElementRun& run, const double* work);

// Irregularization value of a hexc element (64 points) from the strains of
// its first and last eight points; 0 for every other type.
double stress_gradient_hexc(int type, const double* element_strain, double factor, double cap);
