#include "core/output/history_files.h"

#include <span>
#include <string_view>

#include "core/database/file_units.h"
#include "core/database/run_paths.h"
#include "core/input/units.h"
#include "core/integration/integration_state.h"
#include "core/materials/material_record.h"
#include "core/mesh/model_counts.h"
#include "core/output/column_headers.h"
#include "core/output/result_files.h"
#include "core/output/result_output.h"

namespace {

// One column-header line: its marker ('!' data, '.' abscissa or unused,
// '$' identifier), its text with the "*" where the label goes, and the label.
struct Column {
  char marker;
  std::string_view text;
  std::int32_t code;
};

// The data marker when the feature is present, the unused marker otherwise.
constexpr char active(bool present) { return present ? '!' : '.'; }

// ------------------------------------------------------------- banners

constexpr std::string_view kEnergyBanner[] = {
    "#------------|----------------------------------------------------------------|"
    "----------------------------------------------------------------|"
    "--------------------------------------|--------------------------------------|"
    "---------------------------------------------------|------------|-------------------------|"
    "------------|------------|",
    "#            |                        internal energy                         |"
    "                             kinetic energy                     |"
    "            external work             |            contact energy            |"
    "                 discrete particle                 |    SPH     |     rigid body joint    |"
    "            |            |",
    "#            |------------|------------|------------|------------|------------|------------|"
    "-------------------------|------------|------------|------------|------------|------------|"
    "------------|------------|------------|------------|------------|------------|------------|"
    "------------|------------|------------|            |            |",
    "#    time    |            |            |            |            |            |            |"
    "        deformable       | artificial |            |            |            |            |"
    "            |            |            |            |            |            |            |"
    " artificial |            |            |    SPR     |  balance   |",
    "#            |  elastic   |  plastic   |  thermal   |  chemical  |  fracture  |   rigid    |"
    "------------|------------|  contact   |   eroded   | mechanical |  thermal   |  damping   |"
    "  elastic   |  friction  |  damping   |  internal  |  kinetic   |  unburned  |    flux    |"
    " viscosity  |  elastic   | dissipated |            |            |",
    "#            |            |            |            |            |            |            |"
    "  physical  | m-scaling  |            |            |            |            |            |"
    "            |            |            |            |            |            |            |"
    "            |            |            |            |            |",
    "#------------|------------|------------|------------|------------|------------|------------|"
    "------------|------------|------------|------------|------------|------------|------------|"
    "------------|------------|------------|------------|------------|------------|------------|"
    "------------|------------|------------|------------|------------|",
};
constexpr std::string_view kPartBanner[] = {
    "#                                       ",
    "#------------|---------|------------|--------------------------------------|"
    "--------------------------------------|------------|------------|------------|"
    "--------------------------------------|--------------------------------------|"
    "--------------------------------------|--------------------------------------|"
    "--------------------------------------|------------|------------|---------|",
    "#            |         |            |                 mass                 |"
    "            kinetic energy            |            |            |            |"
    "                velocity              |              momentum                |"
    "           eroded momentum            |           center of gravity          |"
    "                spin                  |            |            |         |",
    "#    time    | part id |   volume   |------------|------------|------------|------------|"
    "------------|------------|   elastic  |  plastic   |  thermal   |------------|------------|"
    "------------|------------|------------|------------|------------|------------|------------|"
    "------------|------------|------------|------------|------------|------------|   max ms   |"
    "   min dt   |   eid   |",
    "#            |          |           |  physical  | m-scaling  |     %      |  physical  |"
    " m-scaling  |   eroded   |   energy   |    work    |   energy   |   x-dir    |   y-dir    |"
    "   z-dir    |   x-dir    |   y-dir    |   z-dir    |   x-dir    |   y-dir    |   z-dir    |"
    "    COGx    |    COGy    |    COGz    |     x      |     y      |     z      |            |"
    "            |         |",
    "#------------|---------|------------|------------|------------|------------|------------|"
    "------------|------------|------------|------------|------------|------------|------------|"
    "------------|------------|------------|------------|--------------------------------------|"
    "------------|------------|------------|------------|------------|------------|------------|"
    "------------|---------|",
};
constexpr std::string_view kContactBanner[] = {
    "#                                         ",
    "#------------|---------|------------|------------|------------|"
    "--------------------------------------|------------|--------------------------------------|"
    "------------|------------|------------|------------|---------|---------|------------|------------|",
    "#            |         |            |            |            |"
    "               energies               |            |              momentum                |"
    "            |            |            |            |         |         |            |            |",
    "#    time    |   id    |     fx     |     fy     |     fz     |------------|------------|"
    "------------| added mass |------------|------------|------------|    wkin    |     dt     |"
    "  max pene  |   max off  | nid pene|  nid dt |  heat flux |    area    |",
    "#            |         |            |            |            |  elastic   |  friction  |"
    "  damping   |            |     x      |     y      |     z      |            |            |"
    "            |            |         |         |            |            |",
    "#------------|---------|------------|------------|------------|------------|------------|"
    "------------|------------|------------|------------|------------|------------|------------|"
    "------------|------------|---------|---------|------------|------------|",
};
constexpr std::string_view kDtBanner[] = {
    "#                                                             ",
    "#--------------|--------------|--------------|--------------|--------------|--------------|"
    "--------------|--------------|--------------|--------------|--------------|---------|---------|"
    "------------|",
    "#     time     |      dt      |     dt_el    |    dt_sph    |   dt_blast   |  dt_contact  |"
    "  dt_spring   |  dt_thermal  |    dt_rbj    |   dt_rebar   |   dt_damper  |  ID_el  | num dt  |"
    " clock time |",
    "#--------------|--------------|--------------|--------------|--------------|--------------|"
    "--------------|--------------|--------------|--------------|--------------|---------|---------|"
    "------------|",
};
constexpr std::string_view kNodeBanner[] = {
    "#                                       ",
    "#------------|---------|------------|------------|------------|------------|------------|"
    "------------|------------|------------|------------|------------|------------|------------|"
    "------------|------------|------------|------------|",
    "#    time    |   nid   |     x      |     y      |     z      |     dx     |     dy     |"
    "     dz     |     vx     |     vy     |     vz     |     ax     |     ay     |     az     |"
    "     fx     |     fy     |     fz     |  impulse   |",
    "#------------|---------|------------|------------|------------|------------|------------|"
    "------------|------------|------------|------------|------------|------------|------------|"
    "------------|------------|------------|------------|",
};
constexpr std::string_view kElementBanner[] = {
    "#",
    "#------------|---------|---------|------------|------------|------------|------------|------------|"
    "------------|------------|------------|------------|------------|------------|------------|"
    "------------|------------|------------|",
    "#    time    |   id    |   ip    |   sig-xx   |   sig-yy   |   sig-zz   |   sig-xy   |   sig-yz   |"
    "   sig-zx   |   eps-xx   |   eps-yy   |   eps-zz   |   eps-xy   |   eps-yz   |   eps-zx   |"
    "     vol    |   eps_pl   |   damage   |",
    "#------------|---------|---------|------------|------------|------------|------------|------------|"
    "------------|------------|------------|------------|------------|------------|------------|"
    "------------|------------|------------|",
};
constexpr std::string_view kPrescribedBanner[] = {
    "#                                       ",
    "#------------|---------|------------|------------|------------|------------|------------|------------|"
    "------------|------------|------------|------------|------------|------------|------------|------------|"
    "------------|------------|",
    "#    time    |   id    |     f      |     t      |     d      |     v      |     fx     |     fy     |"
    "     fz     |     tx     |     ty     |     tz     |     dx     |     dy     |     dz     |     vx     |"
    "     vy     |     vz     |",
    "#------------|---------|------------|------------|------------|------------|------------|------------|"
    "------------|------------|------------|------------|------------|------------|------------|------------|"
    "------------|------------|",
};
constexpr std::string_view kRigidBanner[] = {
    "#                                                                     ",
    "#------------|---------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|",
    "#    time    |   id    |     dx     |     dy     |     dz     |     vx     |     vy     |     vz     |     ax     |     ay     |     az     |     rx     |     ry     |     rz     |    ohmx    |    ohmy    |    ohmz    |     fx     |     fy     |     fz     |     mx     |     my     |     mz     |    wext    |",
    "#------------|---------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|",
};
constexpr std::string_view kConnectorRigidBanner[] = {
    "#",
    "#------------|---------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|",
    "#    time    |   id    |     dx     |     dy     |     dz     |     vx     |     vy     |     vz     |     ax     |     ay     |     az     |     rx     |     ry     |     rz     |    ohmx    |    ohmy    |    ohmz    |     fx     |     fy     |     fz     |     mx     |     my     |     mz     |    wext    |",
    "#------------|---------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|",
};
constexpr std::string_view kSpringBanner[] = {
    "#                                                 ",
    "#------------|---------|------------|------------|------------|",
    "#    time    |   id    | elongation |   fdamp    |    ftot    |",
    "#------------|---------|------------|------------|------------|",
};
constexpr std::string_view kAddMassBanner[] = {
    "#",
    "#------------|---------|------------|------------|------------|------------|------------|------------|"
    "------------|------------|------------|------------|------------|",
    "#    time    |   id    |    mass    |    COGx    |    COGy    |    COGz    |     vx     |     vy     |"
    "     vz     |     ix     |     iy     |     iz     |     wk     |",
    "#------------|---------|------------|------------|------------|------------|------------|------------|"
    "------------|------------|------------|------------|------------|",
};
constexpr std::string_view kCsysBanner[] = {
    "#",
    "#------------|---------|---------|------------|------------|------------|------------|------------|"
    "------------|------------|------------|------------|------------|------------|------------|",
    "#    time    |   id    |  type   |     X0     |     Y0     |     Z0     |     Xx     |     Xy     |"
    "     Xz     |     Yx     |     Yy     |     Yz     |     Zx     |     Zy     |     Zz     |",
    "#------------|---------|---------|------------|------------|------------|------------|------------|"
    "------------|------------|------------|------------|------------|------------|------------|",
};

// ------------------------------------------------------------- columns

std::vector<Column> energy_columns(const HistoryFileCounts& c) {
  const bool particles = c.particle_domain_count != 0;
  const bool joints = c.joint_count != 0 || c.damper_count > 0;
  const bool point_connectors = c.spr_count != 0 || c.spot_weld_count != 0;
  const bool unburned_chemical = particles && c.powder_burn_flag == 1;
  constexpr std::int32_t E = kLabelEnergy;
  return {
      {'.', "Time*", kLabelTime},
      {'!', "Internal - elastic energy*", E},
      {'!', "Internal - plastic and viscous work*", E},
      {'!', "Internal - thermal energy*", E},
      {active(c.chemical_energy_flag == 1), "Internal - chemical energy*", E},
      {active(c.fracture_energy_flag == 1), "Internal - dissipated fracture and delamination energy*", E},
      {'!', "Kinetic  - rigid bodies*", E},
      {'!', "Kinetic  - physical energy of deformable bodies*", E},
      {'!', "Kinetic  - non-physical energy of deformable bodies*", E},
      {'!', "Kinetic  - non-physical due to artificial contact mass*", E},
      {'!', "Kinetic  - energy of free nodes and added mass*", E},
      {'!', "External - mechanical work*", E},
      {'!', "External - thermal work*", E},
      {'!', "External - artificial damping energy*", E},
      {'!', "Contact  - elastic energy*", E},
      {'!', "Contact  - friction energy*", E},
      {'!', "Contact  - damping energy*", E},
      {active(particles), "Discrete particle - internal energy*", E},
      {active(particles), "Discrete particle - kinetic energy*", E},
      {active(unburned_chemical),
       unburned_chemical ? "Discrete particle - unburned chemical energy*" : "Discrete particle - unburned energy*", E},
      {active(particles), "Discrete particle - energy flux across boundary*", E},
      {active(c.sph_particle_count != 0), "SPH - artificial viscosity energy*", E},
      {active(joints), "Joint and damper - elastic energy*", E},
      {active(joints), "Joint and damper - dissipated energy*", E},
      {active(point_connectors), "Point connector - dissipated energy*", E},
      {'!', "Energy balance*", E},
  };
}

std::vector<Column> contact_columns() {
  return {
      {'.', "Time*", kLabelTime},
      {'$', "Contact id*", kNoLabel},
      {'!', "Contact force in X-direction*", kLabelForce},
      {'!', "Contact force in Y-direction*", kLabelForce},
      {'!', "Contact force in Z-direction*", kLabelForce},
      {'!', "Elastic contact energy*", kLabelEnergy},
      {'!', "Friction energy*", kLabelEnergy},
      {'!', "Damping energy*", kLabelEnergy},
      {'!', "Added mass (artificial)*", kLabelMass},
      {'!', "Momentum in X-direction (artificial)*", kLabelMomentum},
      {'!', "Momentum in Y-direction (artificial)*", kLabelMomentum},
      {'!', "Momentum in Z-direction (artificial)*", kLabelMomentum},
      {'!', "Kinetic energy (artificial)*", kLabelEnergy},
      {'!', "Critical contact time step size*", kLabelTimeStepSize},
      {'!', "Largest contact penetration*", kLabelPenetration},
      {'!', "Largest contact offset*", kLabelDistance},
      {'.', "Id of the node that penetrates the most*", kNoLabel},
      {'.', "Id of node controlling time step size*", kNoLabel},
      {'!', "Heat transfer*", kLabelEnergy},
      {'!', "Contact area*", kLabelArea},
  };
}

std::vector<Column> node_columns(const HistoryFileCounts& c) {
  return {
      {'.', "Time*", kLabelTime},
      {'$', "Node id*", kNoLabel},
      {'!', "X-coordinate*", kLabelCoordinate},
      {'!', "Y-coordinate*", kLabelCoordinate},
      {'!', "Z-coordinate*", kLabelCoordinate},
      {'!', "X-displacement*", kLabelDisplacement},
      {'!', "Y-displacement*", kLabelDisplacement},
      {'!', "Z-displacement*", kLabelDisplacement},
      {'!', "X-velocity*", kLabelVelocity},
      {'!', "Y-velocity*", kLabelVelocity},
      {'!', "Z-velocity*", kLabelVelocity},
      {'!', "X-acceleration*", kLabelAcceleration},
      {'!', "Y-acceleration*", kLabelAcceleration},
      {'!', "Z-acceleration*", kLabelAcceleration},
      {'!', "X-force*", kLabelForce},
      {'!', "Y-force*", kLabelForce},
      {'!', "Z-force*", kLabelForce},
      {active(c.impulse_mode != 0), "Impulse intensity*", kLabelImpulseIntensity},
  };
}

std::vector<Column> rigid_columns() {
  return {
      {'.', "Time*", kLabelTime},
      {'$', "Rigid body (master) part id*", kNoLabel},
      {'!', "Displacement of the rigid body in X-direction*", kLabelDisplacement},
      {'!', "Displacement of the rigid body in Y-direction*", kLabelDisplacement},
      {'!', "Displacement of the rigid body in Z-direction*", kLabelDisplacement},
      {'!', "Velocity of the rigid body in X-direction*", kLabelVelocity},
      {'!', "Velocity of the rigid body in Y-direction*", kLabelVelocity},
      {'!', "Velocity of the rigid body in Z-direction*", kLabelVelocity},
      {'!', "Acceleration of the rigid body in X-direction*", kLabelAcceleration},
      {'!', "Acceleration of the rigid body in Y-direction*", kLabelAcceleration},
      {'!', "Acceleration of the rigid body in Z-direction*", kLabelAcceleration},
      {'!', "Rotation of the rigid body about X-axis*", kLabelRotation},
      {'!', "Rotation of the rigid body about Y-axis*", kLabelRotation},
      {'!', "Rotation of the rigid body about Z-axis*", kLabelRotation},
      {'!', "Spin of the rigid body about X-axis*", kLabelSpin},
      {'!', "Spin of the rigid body about Y-axis*", kLabelSpin},
      {'!', "Spin of the rigid body about Z-axis*", kLabelSpin},
      {'!', "Resulting force acting on the rigid body in X-direction*", kLabelForce},
      {'!', "Resulting force acting on the rigid body in Y-direction*", kLabelForce},
      {'!', "Resulting force acting on the rigid body in Z-direction*", kLabelForce},
      {'!', "Resulting torque about X-axis that is acting on the rigid body*", kLabelMoment},
      {'!', "Resulting torque about Y-axis that is acting on the rigid body*", kLabelMoment},
      {'!', "Resulting torque about Z-axis that is acting on the rigid body*", kLabelMoment},
      {'!', "External work*", kLabelEnergy},
  };
}

std::vector<Column> connector_rigid_columns() {
  return {
      {'.', "Time*", kLabelTime},
      {'$', "Rigid connector id*", kNoLabel},
      {'!', "Displacement of the connector in X-direction*", kLabelDisplacement},
      {'!', "Displacement of the connector in Y-direction*", kLabelDisplacement},
      {'!', "Displacement of the connector in Z-direction*", kLabelDisplacement},
      {'!', "Velocity of the connector in X-direction*", kLabelVelocity},
      {'!', "Velocity of the connector in Y-direction*", kLabelVelocity},
      {'!', "Velocity of the connector in Z-direction*", kLabelVelocity},
      {'!', "Acceleration of the connector in X-direction*", kLabelAcceleration},
      {'!', "Acceleration of the connector in Y-direction*", kLabelAcceleration},
      {'!', "Acceleration of the connector in Z-direction*", kLabelAcceleration},
      {'!', "Rotation of the connector about X-axis*", kLabelRotation},
      {'!', "Rotation of the connector about Y-axis*", kLabelRotation},
      {'!', "Rotation of the connector about Z-axis*", kLabelRotation},
      {'!', "Spin of the connector about X-axis*", kLabelSpin},
      {'!', "Spin of the connector about Y-axis*", kLabelSpin},
      {'!', "Spin of the connector about Z-axis*", kLabelSpin},
      {'!', "Resulting force acting on the connector in X-direction*", kLabelForce},
      {'!', "Resulting force acting on the connector in Y-direction*", kLabelForce},
      {'!', "Resulting force acting on the connector in Z-direction*", kLabelForce},
      {'!', "Resulting torque about X-axis that is acting on the connector*", kLabelMoment},
      {'!', "Resulting torque about Y-axis that is acting on the connector*", kLabelMoment},
      {'!', "Resulting torque about Z-axis that is acting on the connector*", kLabelMoment},
      {'!', "External work*", kLabelEnergy},
  };
}

std::vector<Column> prescribed_columns() {
  return {
      {'.', "Time*", kLabelTime},
      {'$', "Prescribed motion id*", kNoLabel},
      {'!', "Resultant reaction force*", kLabelForce},
      {'!', "Resultant reaction torque*", kLabelMoment},
      {'!', "Resultant displacement*", kLabelDisplacement},
      {'!', "Resultant velocity*", kLabelVelocity},
      {'!', "Reaction force in X-direction*", kLabelForce},
      {'!', "Reaction force in Y-direction*", kLabelForce},
      {'!', "Reaction force in Z-direction*", kLabelForce},
      {'!', "Reaction torque about X-axis*", kLabelMoment},
      {'!', "Reaction torque about Y-axis*", kLabelMoment},
      {'!', "Reaction torque about Z-axis*", kLabelMoment},
      {'!', "Displacement in X-direction*", kLabelDisplacement},
      {'!', "Displacement in Y-direction*", kLabelDisplacement},
      {'!', "Displacement in Z-direction*", kLabelDisplacement},
      {'!', "Velocity in X-direction*", kLabelVelocity},
      {'!', "Velocity in Y-direction*", kLabelVelocity},
      {'!', "Velocity in Z-direction*", kLabelVelocity},
  };
}

// The rows carry the total force before the damping force.
std::vector<Column> spring_columns() {
  return {
      {'.', "Time*", kLabelTime},
      {'$', "Spring id*", kNoLabel},
      {'!', "Elongation*", kLabelDisplacement},
      {'!', "Total force*", kLabelForce},
      {'!', "Damping force*", kLabelForce},
  };
}

std::vector<Column> add_mass_columns() {
  return {
      {'.', "Time*", kLabelTime},
      {'$', "Add mass id*", kNoLabel},
      {'!', "Mass*", kLabelMass},
      {'!', "X-coordinate*", kLabelCoordinate},
      {'!', "Y-coordinate*", kLabelCoordinate},
      {'!', "Z-coordinate*", kLabelCoordinate},
      {'!', "X-velocity*", kLabelVelocity},
      {'!', "Y-velocity*", kLabelVelocity},
      {'!', "Z-velocity*", kLabelVelocity},
      {'!', "X-momentum*", kLabelMomentum},
      {'!', "Y-momentum*", kLabelMomentum},
      {'!', "Z-momentum*", kLabelMomentum},
      {'!', "Kinetic energy*", kLabelEnergy},
  };
}

std::vector<Column> element_columns() {
  return {
      {'.', "Time*", kLabelTime},
      {'$', "Element id*", kNoLabel},
      {'$', "Integration point id*", kNoLabel},
      {'!', "Stress XX*", kLabelStress},
      {'!', "Stress YY*", kLabelStress},
      {'!', "Stress ZZ*", kLabelStress},
      {'!', "Stress XY*", kLabelStress},
      {'!', "Stress YZ*", kLabelStress},
      {'!', "Stress ZX*", kLabelStress},
      {'!', "Strain XX*", kNoLabel},
      {'!', "Strain YY*", kNoLabel},
      {'!', "Strain ZZ*", kNoLabel},
      {'!', "Strain XY*", kNoLabel},
      {'!', "Strain YZ*", kNoLabel},
      {'!', "Strain ZX*", kNoLabel},
      {'!', "Volume*", kLabelVolume},
      {'!', "Plastic strain*", kLabelEffectivePlasticStrain},
      {'!', "Damage*", kLabelDamage},
  };
}

std::vector<Column> part_columns() {
  return {
      {'.', "Time*", kLabelTime},
      {'$', "Part id*", kNoLabel},
      {'!', "Volume*", kLabelVolume},
      {'!', "Physical mass*", kLabelMass},
      {'!', "Artificial mass added in mass scaling*", kLabelMass},
      {'!', "Artificial mass (% of physical mass)*", kNoLabel},
      {'!', "Physical kinetic energy*", kLabelEnergy},
      {'!', "Non-physical kinetic energy*", kLabelEnergy},
      {'!', "Eroded kinetic energy*", kLabelEnergy},
      {'!', "Elastic energy*", kLabelEnergy},
      {'!', "Plastic and viscous work*", kLabelEnergy},
      {'!', "Thermal energy*", kLabelEnergy},
      {'!', "Velocity in X-direction*", kLabelVelocity},
      {'!', "Velocity in Y-direction*", kLabelVelocity},
      {'!', "Velocity in Z-direction*", kLabelVelocity},
      {'!', "Momentum in X-direction*", kLabelMomentum},
      {'!', "Momentum in Y-direction*", kLabelMomentum},
      {'!', "Momentum in Z-direction*", kLabelMomentum},
      {'!', "Momentum of eroded mass in X-direction*", kLabelMomentum},
      {'!', "Momentum of eroded mass in Y-direction*", kLabelMomentum},
      {'!', "Momentum of eroded mass in Z-direction*", kLabelMomentum},
      {'!', "X-center of gravity*", kLabelCoordinate},
      {'!', "Y-center of gravity*", kLabelCoordinate},
      {'!', "Z-center of gravity*", kLabelCoordinate},
      {'!', "Spin vector X-component*", kLabelSpin},
      {'!', "Spin vector Y-component*", kLabelSpin},
      {'!', "Spin vector Z-component*", kLabelSpin},
      {'!', "Highest element mass scaling level*", kNoLabel},
      {'!', "Critical element time step size*", kLabelTimeStepSize},
      {'.', "Id of element with the smallest critical time step size*", kNoLabel},
  };
}

std::vector<Column> dt_columns(const HistoryFileCounts& c) {
  constexpr std::int32_t S = kLabelTimeStepSize;
  return {
      {'.', "Time*", kLabelTime},
      {'!', "Time step size*", S},
      {active(c.element_count != 0), "Element time step size*", S},
      {active(c.sph_particle_count != 0), "SPH time step size*", S},
      {active(c.particle_domain_count != 0), "Discrete particle time step size*", S},
      {active(c.legacy_contact_count + c.contact_count + c.particle_domain_count != 0), "Contact time step size*", S},
      {active(c.spring_count != 0 || c.rebar_bar_count != 0 || c.spot_weld_count != 0), "Spring time step size*", S},
      {active(c.heat_conduction_element_count != 0), "Thermal time step size*", S},
      {active(c.joint_count != 0), "Rigid body joint time step size*", S},
      {active(c.rebar_bar_count != 0), "Rebar time step size*", S},
      {active(c.damper_count != 0), "Damper time step size*", S},
      {'.', "Id of element with the smallest critical time step size*", kNoLabel},
      {'!', "Number of time steps*", kNoLabel},
      {'!', "Clock time*", kLabelClockTime},
  };
}

std::vector<Column> csys_columns() {
  return {
      {'.', "Time*", kLabelTime},
      {'$', "Coordinate system id*", kNoLabel},
      {'.', "Coordinate system type*", kNoLabel},
      {'!', "X0*", kLabelCoordinate},
      {'!', "Y0*", kLabelCoordinate},
      {'!', "Z0*", kLabelCoordinate},
      {'!', "Xx*", kNoLabel},
      {'!', "Xy*", kNoLabel},
      {'!', "Xz*", kNoLabel},
      {'!', "Yx*", kNoLabel},
      {'!', "Yy*", kNoLabel},
      {'!', "Yz*", kNoLabel},
      {'!', "Zx*", kNoLabel},
      {'!', "Zy*", kNoLabel},
      {'!', "Zz*", kNoLabel},
  };
}

// ------------------------------------------------------------- files

// Who connects a file on a fresh run.
enum class Opener { here, feature_setup };

struct HistoryFileSpec {
  int unit;
  int entry;  // slot of the result-file table holding the path
  Opener opener;
};

// In unit order, as the files are prepared.
constexpr HistoryFileSpec kHistoryFiles[] = {
    {kEnergyOutUnit, kEnergyOutFile, Opener::here},
    {kContactOutUnit, kContactOutFile, Opener::feature_setup},
    {kRigidOutUnit, kRigidOutFile, Opener::feature_setup},
    {kPrescribedOutUnit, kPrescribedOutFile, Opener::feature_setup},
    {kNodeOutUnit, kNodeOutFile, Opener::here},
    {kElementOutUnit, kElementOutFile, Opener::here},
    {kPartOutUnit, kPartOutFile, Opener::feature_setup},
    {kDtOutUnit, kDtOutFile, Opener::here},
    {kSpringOutUnit, kSpringOutFile, Opener::here},
    {kCoordinateSystemOutUnit, kCoordinateSystemOutFile, Opener::feature_setup},
    {kConnectorRigidOutUnit, kConnectorRigidOutFile, Opener::feature_setup},
    {kAddMassOutUnit, kAddMassOutFile, Opener::feature_setup},
};

std::string file_path(const HistoryFileSpec& spec) {
  const std::string& path = result_file_path(spec.entry);
  return path.empty() ? output_path(result_file_spec(spec.entry).name) : path;
}

void open_or_stop(int unit, const std::string& path, const UnitOptions& options) {
  std::string error;
  if (!open_unit(unit, path, options, &error)) result_file_io_error(unit, path, error);
}

void write_header(const HistoryFileSpec& spec, const HistoryFileCounts& counts) {
  for (const std::string& line : history_file_header(spec.unit, counts, model_unit_system))
    if (!write_line(spec.unit, line)) result_file_io_error(spec.unit, unit_path(spec.unit), "the header cannot be written");
}

}  // namespace

HistoryFileCounts history_file_counts_from_model() {
  HistoryFileCounts c;
  c.contact_count = model_counts.contact_count;
  c.legacy_contact_count = model_counts.legacy_contact_count;
  c.joint_count = model_counts.joint_count;
  c.rigid_body_count = model_counts.rigid_body_count;
  // Connector bodies carry minus their connector ID as master part.
  if (!named_array_empty(POOL_I, named_slot::ip_rigid_pid))
    for (int b = 1; b <= c.rigid_body_count; ++b)
      if (pool_i[ip_rigid_pid + b - 1] < 0) ++c.rigid_connector_count;
  c.csys_count = model_counts.csys_count;
  c.thickness_sensor_count = model_counts.thickness_sensor_count;
  c.element_count = model_counts.solid_element_total;
  c.spr_count = integration_state.spr_count;
  c.damper_count = integration_state.damper_count;
  c.prescribed_motion_count = integration_state.presc_command_count;
  c.add_mass_count = integration_state.added_mass_count;
  // The node rows carry the impulse intensity under the same switch.
  c.impulse_mode = result_output_state.impulse_output;
  c.chemical_energy_flag = material_flags.burn_fraction_output;
  c.fracture_energy_flag = material_flags.fracture_energy_output;
  c.powder_burn_flag = material_flags.powder_burn;
  c.creep_flag = material_flags.creep_strain_output;
  c.phase_transformation_flag = material_flags.martensite_output;
  return c;
}

bool history_file_needed(int unit, const HistoryFileCounts& c) {
  switch (unit) {
    case kEnergyOutUnit:
    case kPartOutUnit:
    case kDtOutUnit:
      return true;
    case kContactOutUnit:
      return c.legacy_contact_count + c.contact_count + c.rebar_coupling_count != 0;
    case kNodeOutUnit:
      return c.node_history_count != 0;
    case kElementOutUnit:
      return c.element_history_count != 0;
    case kCoordinateSystemOutUnit:
      return c.csys_count != 0;
    case kPrescribedOutUnit:
      return c.prescribed_motion_count != 0;
    case kAddMassOutUnit:
      return c.add_mass_count != 0;
    case kSpringOutUnit:
      return c.spring_count != 0;
    case kRigidOutUnit:
      return c.rigid_body_count - c.rigid_connector_count > 0;
    case kConnectorRigidOutUnit:
      return c.rigid_connector_count != 0;
    default:
      return false;
  }
}

std::vector<std::string> history_file_header(int unit, const HistoryFileCounts& counts, std::int32_t unit_system) {
  std::vector<Column> columns;
  std::span<const std::string_view> banner;
  switch (unit) {
    case kEnergyOutUnit: columns = energy_columns(counts); banner = kEnergyBanner; break;
    case kContactOutUnit: columns = contact_columns(); banner = kContactBanner; break;
    case kNodeOutUnit: columns = node_columns(counts); banner = kNodeBanner; break;
    case kElementOutUnit: columns = element_columns(); banner = kElementBanner; break;
    case kPartOutUnit: columns = part_columns(); banner = kPartBanner; break;
    case kDtOutUnit: columns = dt_columns(counts); banner = kDtBanner; break;
    case kCoordinateSystemOutUnit: columns = csys_columns(); banner = kCsysBanner; break;
    case kPrescribedOutUnit: columns = prescribed_columns(); banner = kPrescribedBanner; break;
    case kAddMassOutUnit: columns = add_mass_columns(); banner = kAddMassBanner; break;
    case kSpringOutUnit: columns = spring_columns(); banner = kSpringBanner; break;
    case kRigidOutUnit: columns = rigid_columns(); banner = kRigidBanner; break;
    case kConnectorRigidOutUnit:
      columns = connector_rigid_columns();
      banner = kConnectorRigidBanner;
      break;
    default: return {};
  }
  std::vector<std::string> lines;
  lines.reserve(columns.size() + banner.size());
  for (const Column& column : columns) {
    std::string text = "#";
    text.push_back(column.marker);
    text.push_back(' ');
    text.append(column.text);
    lines.push_back(column_header_line(text, column.code, unit_system));
  }
  for (std::string_view record : banner) lines.emplace_back(record);
  return lines;
}

void open_history_files(int mode, const HistoryFileCounts& counts) {
  const bool restart = mode == 1;
  for (const HistoryFileSpec& spec : kHistoryFiles) {
    if (!history_file_needed(spec.unit, counts)) continue;
    const std::string path = file_path(spec);
    if (restart) {
      // The continued run extends the tables of the interrupted one.
      UnitOptions reopen{UnitStatus::old_file, UnitForm::formatted, UnitPosition::append};
      if (open_unit(spec.unit, path, reopen)) continue;
      const UnitStatus create = spec.opener == Opener::here ? UnitStatus::unknown : UnitStatus::new_file;
      open_or_stop(spec.unit, path, UnitOptions{create});
    } else if (spec.opener == Opener::here || !unit_is_open(spec.unit)) {
      // A file whose feature set-up did not connect it (no title table was
      // written) is opened here, so that its rows still have a file.
      open_or_stop(spec.unit, path, UnitOptions{UnitStatus::unknown});
    }
    write_header(spec, counts);
  }
}
