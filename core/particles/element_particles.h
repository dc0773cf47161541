// Particles tied to the solid mesh.
//
// Parts whose record flags them (part real 44 positive: the number of
// reserve particles) get a reserve block of explosive or soil particles,
// parked outside the domain box and out of play; when an element of such a
// part erodes, the element's volume is filled with particles of its block
// that take over its mass, momentum and energy. Particles generated in a
// part region can also be bound to the part's elements: they ride with
// their element and are released when it fails.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SubDomainSetupTables;

// Domain integer that counts the particles bound to elements at set-up.
inline constexpr int kBoundParticlesInt = 50;

// The eroded-particle domain switch: parts whose real 44 is exactly 1.0 and
// that have solid elements turn the element-particle mode on; the geometry
// of a single "*PERODE" command is checked then.
void setup_eroded_particle_domain();

// Whether some part asks for particles from its eroded elements (real 44
// positive) and has solid elements.
bool parts_with_element_particles();

// The reserve records of the flagged parts, in part order, into the tables
// (counts and the mean element volume); checks the part values that size
// them. Sets the element-particle mode when a record was made.
void count_part_reserves(SubDomainSetupTables& tables);

// Places the reserve particles of every reserve record: the slots after
// next_slot[1] (explosive) and next_slot[2] (soil), their table records at
// the given positions, their titles and report blocks; lowers soil_step to
// the soil time-step candidates.
void place_part_reserves(const SubDomainSetupTables& tables, const double* box, std::int32_t* next_slot,
                         const int* positions, std::vector<std::string>& titles, double& soil_step);

// Binds the slots first .. first + count - 1 to the solid elements of the
// part with user ID part_id that contain them.
void bind_particles_to_part_elements(std::int32_t first, std::int32_t count, int part_id);

// SPH-coupled slots first .. last take the velocity of the part's material
// at their position; those outside every element of the part leave play.
void sph_velocity_from_part(std::int32_t first, std::int32_t last, int part_id);

// Releases the particles bound to element e of type `type`: their element
// link is cleared and they take the element's position and velocity at
// their natural coordinates. Returns the number released.
int release_element_particles(int e, int type);
// Releases particle i (from 1) from the element it is bound to.
void release_bound_particle(std::int32_t i);

// Turns eroded solid element e of type `type` into particles (released
// bound particles, or new particles of its part's reserve block).
void eroded_element_to_particles(int e, int type);
void fill_element_with_particles(int e, int type);

// The nodes no element holds any longer stop.
void clear_free_node_velocities();

// The blend factor alpha that gives particles of summed kinetic energy S2,
// drift energy Q and cross term S3 the kinetic energy T (their momentum
// already matched); 0 when no blend is needed. A value that is not a number
// ends the run with an error naming the numbers.
double soil_energy_blend(double T, double Q, double S2, double S3);
