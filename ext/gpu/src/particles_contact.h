// The particle-surface contact on the device: the discrete blast particles
// (gas, high explosive, soil and material particles) against the contact
// polygons of the structure. Each particle step hashes the polygon module's
// size groups on a grid over the particle domain, lists the polygons each
// particle may touch (broad phase), finds its one or two real contacts on
// the curved faces and applies its response (fine phase), and turns the
// reactions into nodal forces of the structure and per-face impulse and
// depth rows (force phase). It owns no particle or polygon arrays: it works
// on the polygon module's arrays and on those the particle module passes.
#pragma once

#include <cstdint>
#include <string>

#include "ext/gpu/cuda_src/particle_contact_kernels.h"
#include "ext/gpu/runtime/qgpu.h"
#include "ext/gpu/src/bridge_records.h"
#include "ext/gpu/runtime/cached_allocator.h"
#include "ext/gpu/src/module_timing.h"

class Poly;
struct PolygonGroup;

// What the particle module hands to every contact step (by value). Host
// pointers are the core's arrays; device arrays belong to the particle
// module.
struct ParticleContactStepParam {
  const std::int32_t* active = nullptr;       // host: polygon active flags, for the polygon search
  const std::int32_t* node_flags = nullptr;   // host: one flag per node, for the node box
  const float* normals = nullptr;             // host: polygon normals
  const double* coordinates = nullptr;        // host: node coordinates
  const double* node_forces_host = nullptr;   // host: 3 per node, copied to node_forces first
  std::int32_t* candidates = nullptr;         // limit x particles, entry (k, i) at k * particles + i
  std::uint32_t* counts = nullptr;            // 2 per particle: candidate counts, then the slot face keys
  const std::uint32_t* skip = nullptr;        // per particle: non-zero takes no part
  std::uint32_t* values = nullptr;            // 2 per particle: slot numbers sorted with the keys
  contact::Float4* slot_forces = nullptr;     // 2 per particle
  contact::Float4* particle_force = nullptr;  // per particle: accumulated force
  contact::Float4* velocity = nullptr;        // per particle: x, y, z, mass
  contact::Float4* position = nullptr;        // per particle: x, y, z, size
  const contact::Float4* reference_position = nullptr;
  const contact::Float4* reference_velocity = nullptr;
  float* depth = nullptr;                            // per particle: largest contact depth of the last step
  float* internal_energy = nullptr;                  // per particle, or null: takes the heat of the gas bounces
  float* stiffness_rate = nullptr;  // per particle, or null: work array of the step bound of the penalty contacts
  particles_contact::GasNeighbourGrid grid;  // the particle grid of the step (the bounce of gas particles)
  const std::uint32_t* face_output_index = nullptr;  // per boundary face: its output row
  contact::Float4* impulse[4] = {nullptr, nullptr, nullptr, nullptr};  // per row: gas, explosive, soil, material
  float* face_depth = nullptr;                                         // per row
  const std::uint32_t* node_start = nullptr;                           // per node: range of its face entries
  const std::uint32_t* node_end = nullptr;
  const std::uint32_t* entry_position = nullptr;  // 16 per boundary face
  contact::Float4* entry_forces = nullptr;        // 16 per boundary face, in node order
  double* node_forces = nullptr;                  // device: 3 per node
  double time_step = 0.0;
  double time = 0.0;
  std::int32_t particle_count = 0;
};

// Grid of one polygon group over the particle domain: box widened by half
// the group's tolerance, cells of about the group's width, at most
// `cell_limit` cells (never fewer than 1 per axis).
void particle_contact_grid(const float domain_box[6], const double origin[3], float tolerance, float width,
                           std::int64_t cell_limit, particles_contact::ParticleContactParams& out);

class ParticleSurfaceContact {
 public:
  // `domain_box` holds x0, y0, z0, x1, y1, z1 of the particle domain; the
  // record's two contact floats give the friction coefficient and the
  // penalty factor; flag value 4 adds the "ps ascii" timing row. `value`
  // (the particle module's option word) changes nothing in the contact.
  ParticleSurfaceContact(const ParticlesInitParam& record, const float* domain_box, int flags, int value,
                         const std::string& info_path);
  ParticleSurfaceContact(const ParticleSurfaceContact&) = delete;
  ParticleSurfaceContact& operator=(const ParticleSurfaceContact&) = delete;
  ~ParticleSurfaceContact();

  // Streams, events and the pinned constant block (the particle module's
  // allocation task). Returns the device status (0).
  int allocate();
  // The polygon module whose arrays the steps use (the particle module's
  // structure binding). Checks that its cell tables can hold the grids.
  int bind_polygons(Poly* poly);
  // One contact step; returns the largest candidate count of any particle
  // (0: no particle near a surface; the particles, node forces and face
  // rows are then left as they were).
  int step(const ParticleContactStepParam& param, const std::uint64_t kind_start[4], int call_count);
  // Bound on the next time step from the penalty contacts of the last step
  // (with a stiffness_rate array; 1e20 without a penalty contact).
  double step_bound() const { return step_bound_; }
  // Appends the rows "ps sort", "ps broad", "ps fine", "ps force" and, with
  // flag value 4, "ps ascii" to the information file.
  void print_timing() const;
  void release();

 private:
  void search_group(const ParticleContactStepParam& param, const PolygonGroup& group);

  enum Row { kSort = 0, kBroad, kFine, kForce, kAscii };
  std::int32_t limit_ = 0;
  std::int64_t cell_limit_ = 0;
  std::int32_t nodes_ = 0;
  std::int32_t faces_ = 0;
  float domain_[6] = {};
  float friction_ = 0.0f;
  float penalty_ = 0.0f;
  int flags_ = 0;
  int value_ = 0;
  std::string info_path_;
  Poly* poly_ = nullptr;
  ModuleTiming timing_[5];
  qgpu::Stream stream_[6] = {};
  qgpu::Event event_[6] = {};
  CachedAllocator allocator_;
  particles_contact::ParticleContactParams* constants_ = nullptr;  // pinned host block
  // Face ranges of the force phase when the polygon module's cell tables
  // are shorter than the face count + 1.
  std::uint32_t* face_start_ = nullptr;
  std::uint32_t* face_end_ = nullptr;
  bool allocated_ = false;
  double step_bound_ = 1e20;
};
