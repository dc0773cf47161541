// Particle creation of the SPH set-up: the lattice of one "*SPH" part line
// over its geometry (box, sphere, pipe, part), the particle record, the
// smoothing length and the set-up estimate of the critical time step, and the
// selection of particles by part.
#pragma once

#include <cstdint>

#include "core/mesh/geometry.h"

namespace sph {

// Start values of the particles of one part line, from its material.
struct LineMaterial {
  double density = 0.0;
  double bulk_modulus = 0.0;
  double energy = 0.0;       // start specific internal energy
  int history_column[2] = {0, 0};  // history columns with start values (0: none)
  double history_value[2] = {0.0, 0.0};
};

// What a part line's generator needs besides its geometry.
struct LineContext {
  int pass = 1;               // 1 counts, 2 also writes the arrays
  int line = 0;               // u, ordinal of the part line
  int part_index = 0;         // internal part index
  int formulation = 1006;     // base formulation
  bool fluid_model = false;   // every part line of the model is a fluid without equation of state
  double spacing[3] = {};     // dx, dy, dz
  bool emitter = false;
  int emitter_side = 0;
  int symmetry[3] = {0, 0, 0};
  bool no_symmetry = true;
  const double* fill_box = nullptr;
  std::int64_t stride = 0;    // particle count the column-major arrays were registered for
  LineMaterial material;
};

// Running values of the creation over all part lines.
struct CreationState {
  float hmax = 0.0f;
  float line_h = 0.0f;  // smoothing length last computed for the current line
};

// Creates the particles of one part line (geometry type and record from the
// geometry look-up); raises the particle count, and in pass 2 writes the
// particle records after the particles already present.
void create_line_particles(const LineContext& line, int geometry_id, int type, const GeometryParams& g,
                           CreationState& state);

// Flags (sets to 1) every particle whose part has the user id.
void mark_part_particles(int part_id, std::int32_t* flags);

// Number of zero entries among the first particle_count entries.
std::int64_t count_zero_entries(const std::int32_t* values);

}  // namespace sph
