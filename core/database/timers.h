// Numbered timer slots and the wall clock.
//
// A stage starts its slot before its work and stops it after; each stop adds
// the elapsed wall time into the entry of the timing table bound to the slot.
#pragma once

#include <chrono>
#include <cstdint>

struct TimerSlot {
  std::int64_t start_counter = 0;
  std::int64_t stop_counter = 0;
  std::int64_t frequency = 0;  // counter ticks per second
  float last_elapsed = 0.0f;   // seconds of the last start-stop interval
  float* accumulator = nullptr;
};

constexpr int kTimerSlots = 50;

// The slots of the stages, one name per slot; the text is the row of the
// timing report that shows the slot (slots marked "not reported" are timed
// but have no row of their own).
enum TimerId : int {
  kOutputTimer = 1,             // "output"
  kStrainTimer = 2,             // "strains and rotations"
  kStressUpdateTimer = 3,       // "stress update"
  kInternalForcesTimer = 4,     // "internal forces"
  kExternalForcesTimer = 5,     // "external forces"
  kContactForcesTimer = 6,      // "contact forces"
  kAccelerationTimer = 7,       // "acceleration"
  kTimeStepTimer = 8,           // "time step calculation"
  kRigidBodyTimer = 9,          // "rigid body update"
  kPrescribedMotionTimer = 10,  // "prescribed motion"
  kTimeIntegrationTimer = 11,   // "time integration"
  kStepTimer = 12,              // "total time of the loop"
  kParticleTimer = 13,          // "discrete particles"
  kGeometryTimer = 14,          // "geometry functions"
  kSphTimer = 15,               // "sph"
  kParticleContactTimer = 16,   // "particle contact"
  kSphContactTimer = 17,        // "sph contact"
  kNodeNormalsTimer = 18,       // "node normals (not reported)"
  kContactSetupTimer = 19,      // "contact setup"
  kContactKernelTimer = 21,     // "contact kernel and offsets (not reported)"
  kHeatConductionTimer = 23,    // "thermal heat conduction"
  kThermalContactTimer = 24,    // "thermal contact"
  kThermalLoadsTimer = 25,      // "thermal loads"
  kSplitDamageTimer = 48,       // "node splitting: damage (not reported)"
  kSplitDecisionTimer = 49,     // "node splitting: decisions (not reported)"
  kSplitNormalsTimer = 50,      // "node splitting: normals (not reported)"
};


// Reads the high-resolution counter (nanoseconds of a steady clock).
inline std::int64_t performance_counter() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
constexpr std::int64_t kCounterFrequency = 1'000'000'000;

// Makes slots 1..50, clears entries 1..50 of timing_table (1-based, at least
// 50 entries: timing_table[k-1] is entry k) and binds slot k to entry k.
void create_timer_slots(float* timing_table);
void free_timer_slots();
void timer_start(int id);
void timer_stop(int id);
// Stop-and-accumulate on a free-standing slot.
void timer_stop_record(TimerSlot& slot);
// The slot of an id, for code that reads its last elapsed time.
TimerSlot* timer_slot(int id);

// Seconds since the process started, with millisecond resolution.
void wall_clock_seconds(float& seconds);
