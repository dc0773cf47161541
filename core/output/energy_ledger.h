// The energy ledger: the model-wide energy totals that the stages book into
// (energy_totals), and the columns of the energy.out row that the history
// output builds from them and from the part records (EnergyColumn).
#pragma once

// Model-wide energy totals, each kept by the stage named and only read by
// the history output (kinetic_energy_total and kinetic_energy_physical are
// published by it). The restart dump keeps the block; a fresh run starts it
// at 0.
struct EnergyTotals {
  double rigid_kinetic_energy = 0.0;  // rigid-body update
  double spring_elastic_energy = 0.0, spring_kinetic_energy = 0.0, spring_dissipated_energy = 0.0;
  // Contact of every family; the history output driver clears the three
  // after each call with the report output on.
  double contact_elastic_energy = 0.0, contact_friction_energy = 0.0, contact_damping_energy = 0.0;
  double sph_viscosity_energy = 0.0;
  double particle_kinetic_energy = 0.0, particle_internal_energy = 0.0, particle_boundary_flux = 0.0;
  double particle_contact_friction_energy = 0.0, particle_contact_damping_energy = 0.0;
  double unburned_energy = 0.0;  // powder burn
  double thermal_work = 0.0;     // thermal loads and prescribed temperature
  double fracture_energy = 0.0;  // failing tied nodes and cohesive split faces
  double joint_elastic_energy = 0.0, joint_dissipated_energy = 0.0;
  double damper_elastic_energy = 0.0, damper_dissipated_energy = 0.0;
  double spr_dissipated_energy = 0.0;
  double glue_elastic_energy = 0.0, glue_dissipated_energy = 0.0;
  double weld_elastic_energy = 0.0, weld_dissipated_energy = 0.0;
  double rebar_dissipated_energy = 0.0;
  // Kinetic energy of eroded elements whose mass became no particles (their
  // free nodes are stopped): it stays in the balance as free-node energy.
  double free_node_kinetic_energy = 0.0;
  // Published by write_energy_and_part_output.
  double kinetic_energy_total = 0.0;     // all deformable kinetic energy, mass scaling included
  double kinetic_energy_physical = 0.0;  // deformable kinetic energy of the physical mass
};
extern EnergyTotals energy_totals;

// The energy columns of an energy.out row, after its time, in the order of
// the file's header (history_files.cpp: energy_columns): the index of a
// column in EnergyRows::energy (energy_rows.h). The comment names the
// totals and part sums each column holds.
enum EnergyColumn : int {
  // Internal energy.
  kElasticColumn,      // the parts' elastic energy, springs, glue and welds elastic, less SPH viscosity
  kPlasticColumn,      // plastic and viscous work of the parts, rebar and springs dissipated
  kThermalColumn,      // thermal energy of the parts
  kChemicalColumn,     // chemical energy of the parts
  kFractureColumn,     // fracture and delamination energy, glue dissipated
  // Kinetic energy.
  kRigidKineticColumn,     // rigid bodies
  kPhysicalKineticColumn,  // deformable bodies, physical mass (and the springs' masses)
  kScalingKineticColumn,   // deformable bodies, mass-scaling mass
  kContactMassColumn,      // the artificial contact masses
  kErodedKineticColumn,    // eroded elements, added mass and free nodes
  // External work.
  kExternalWorkColumn,  // mechanical work of loads and prescribed motion
  kThermalWorkColumn,   // thermal work
  kDampingColumn,       // artificial damping
  // Contact energy (both contact families and the particle contact).
  kContactElasticColumn,
  kContactFrictionColumn,
  kContactDampingColumn,
  // Discrete particles.
  kParticleInternalColumn,
  kParticleKineticColumn,
  kUnburnedColumn,       // unburned (chemical) energy
  kParticleFluxColumn,   // energy flux across the boundary
  kSphViscosityColumn,   // SPH artificial viscosity
  kJointElasticColumn,   // rigid-body joints and dampers, elastic
  kJointDissipatedColumn,  // rigid-body joints and dampers, dissipated
  kConnectorDissipatedColumn,  // point connectors (SPR and spot welds), dissipated
  kBalanceColumn,  // the energy balance: the sum of all energies less the external work
  kEnergyColumnCount
};
static_assert(kEnergyColumnCount == 25);
