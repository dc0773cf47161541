// Column-header tables of the history files of nodes, elements, sensors,
// sections, coordinate systems, rigid bodies, connectors, loads, particles
// and SPH: per file its column-header lines in order and its banner.
#include "core/output/feature_history_headers.h"

#include "core/output/column_headers.h"
#include "core/output/result_files.h"

namespace {

// The data marker when the feature is present, the unused marker otherwise.
constexpr char active(bool present) { return present ? '!' : '.'; }

std::vector<HistoryColumn> node_columns(const HistoryFileCounts& c) {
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

constexpr std::string_view kNodeBanner[] = {
    "#                                       ",
    "#------------|---------|------------|------------|------------|------------|------------|-"
    "-----------|------------|------------|------------|------------|------------|------------|"
    "------------|------------|------------|------------|",
    "#    time    |   nid   |     x      |     y      |     z      |     dx     |     dy     | "
    "    dz     |     vx     |     vy     |     vz     |     ax     |     ay     |     az     |"
    "     fx     |     fy     |     fz     |  impulse   |",
    "#------------|---------|------------|------------|------------|------------|------------|-"
    "-----------|------------|------------|------------|------------|------------|------------|"
    "------------|------------|------------|------------|",
};
std::vector<HistoryColumn> element_columns() {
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

constexpr std::string_view kElementBanner[] = {
    "#",
    "#------------|---------|---------|------------|------------|------------|------------|------------|"
    "------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|",
    "#    time    |   id    |   ip    |   sig-xx   |   sig-yy   |   sig-zz   |   sig-xy   |   sig-yz   |"
    "   sig-zx   |   eps-xx   |   eps-yy   |   eps-zz   |   eps-xy   |   eps-yz   |   eps-zx   |     vol    |   eps_pl   |   damage   |",
    "#------------|---------|---------|------------|------------|------------|------------|------------|"
    "------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|",
};
std::vector<HistoryColumn> sensor_columns(const HistoryFileCounts& c) {
  return {
      {'.', "Time*", kLabelTime},
      {'$', "Sensor id*", kNoLabel},
      {'!', "X-coordinate*", kLabelCoordinate},
      {'!', "Y-coordinate*", kLabelCoordinate},
      {'!', "Z-coordinate*", kLabelCoordinate},
      {'!', "X-displacement*", kLabelDisplacement},
      {'!', "Y-displacement*", kLabelDisplacement},
      {'!', "Z-displacement*", kLabelDisplacement},
      {'!', "X-velocity*", kLabelVelocity},
      {'!', "Y-velocity*", kLabelVelocity},
      {'!', "Z-velocity*", kLabelVelocity},
      {'!', "Contact/applied pressure*", kLabelPressure},
      {active(c.impulse_mode != 0), "Impulse intensity*", kLabelImpulseIntensity},
      {'!', "Stress XX*", kLabelStress},
      {'!', "Stress YY*", kLabelStress},
      {'!', "Stress ZZ*", kLabelStress},
      {'!', "Stress XY*", kLabelStress},
      {'!', "Stress YZ*", kLabelStress},
      {'!', "Stress ZX*", kLabelStress},
      {'!', "Effective stress (von Mises)*", kLabelStress},
      {'!', "Pressure*", kLabelPressure},
      {'!', "First principal stress*", kLabelStress},
      {'!', "Pressure over yield stress*", kNoLabel},
      {'!', "Effective plastic strain*", kLabelEffectivePlasticStrain},
      {active(c.creep_flag == 1), "Effective creep strain*", kNoLabel},
      {'!', "Volumetric strain*", kLabelStrain},
      {'!', "Max principal surface strain*", kLabelStrain},
      {'!', "Min principal surface strain*", kLabelStrain},
      {'!', "Damage*", kLabelDamage},
      {'!', "Temperature*", kLabelTemperature},
      {active(c.chemical_energy_flag == 1), "Burn fraction*", kNoLabel},
      {active(c.phase_transformation_flag == 1), "Martensite fraction*", kNoLabel},
      {active(c.phase_transformation_flag == 1), "Plastic strain in Austenite*", kNoLabel},
      {active(c.phase_transformation_flag == 1), "Plastic strain in Martensite*", kNoLabel},
  };
}

constexpr std::string_view kSensorBanner[] = {
    "#",
    "#------------|---------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|",
    "#    time    |   id    |     x      |     y      |     z      |     dx     |     dy     |     dz     |     vx     |     vy     |     vz     | contact p  |    imp     |   sig-xx   |   sig-yy   |   sig-zz   |   sig-xy   |   sig-yz   |   sig-zx   |    seff    |     p      |    sig1    |    psy     |    epsp    |    epsc    |    epsv    |    eps1    |    eps2    |    dmg     |     T      |     F      |     X      |   epsp_1   |   epsp_m   |",
    "#------------|---------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|",
};
std::vector<HistoryColumn> sensor_rebar_columns() {
  return {
      {'.', "Time*", kLabelTime},
      {'$', "Sensor id*", kNoLabel},
      {'!', "X-coordinate*", kLabelCoordinate},
      {'!', "Y-coordinate*", kLabelCoordinate},
      {'!', "Z-coordinate*", kLabelCoordinate},
      {'!', "X-velocity*", kLabelVelocity},
      {'!', "Y-velocity*", kLabelVelocity},
      {'!', "Z-velocity*", kLabelVelocity},
      {'!', "Axial stress*", kLabelStress},
      {'!', "Shear stress*", kLabelStress},
      {'!', "Axial force*", kLabelForce},
      {'!', "Shear force*", kLabelForce},
      {'!', "Plastic strain*", kLabelEffectivePlasticStrain},
      {'!', "Plastic strain rate*", kLabelStrainRate},
      {'!', "Damage*", kLabelDamage},
      {'!', "Tangential slip*", kLabelDisplacement},
  };
}

constexpr std::string_view kSensorRebarBanner[] = {
    "#",
    "#------------|---------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|",
    "#    time    |   id    |     x      |     y      |     z      |     vx     |     vy     |     vz     |    sig     |    tau     |     Fn     |     Ft     |    eps     |    rate    |    dmg     |    slip    |",
    "#------------|---------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|",
};
std::vector<HistoryColumn> sensor_part_columns() {
  return {
      {'.', "Time*", kLabelTime},
      {'$', "Sensor id*", kNoLabel},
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
  };
}

constexpr std::string_view kSensorPartBanner[] = {
    "#",
    "#------------|---------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|",
    "#    time    |   id    |   sig_xx   |   sig_yy   |   sig_zz   |   sig_xy   |   sig_yz   |   sig_zx   |   eps_xx   |   eps_yy   |   eps_zz   |   eps_xy   |   eps_yz   |   eps_zx   |",
    "#------------|---------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|",
};
std::vector<HistoryColumn> sensor_thickness_columns() {
  return {
      {'.', "Time*", kLabelTime},
      {'$', "Sensor id*", kNoLabel},
      {'!', "X-coordinate*", kLabelCoordinate},
      {'!', "Y-coordinate*", kLabelCoordinate},
      {'!', "Z-coordinate*", kLabelCoordinate},
      {'!', "Thickness*", kLabelThickness},
      {'!', "X-direction*", kNoLabel},
      {'!', "Y-direction*", kNoLabel},
      {'!', "Z-direction*", kNoLabel},
  };
}

constexpr std::string_view kSensorThicknessBanner[] = {
    "#",
    "#------------|---------|------------|------------|------------|------------|------------|------------|------------|",
    "#    time    |   id    |     x      |     y      |     z      | thickness  |     nx     |     ny     |     nz     |",
    "#------------|---------|------------|------------|------------|------------|------------|------------|------------|",
};
std::vector<HistoryColumn> section_columns() {
  return {
      {'.', "Time*", kLabelTime},
      {'$', "Section id*", kNoLabel},
      {'!', "Resultant force*", kLabelForce},
      {'!', "Force in local X-direction*", kLabelForce},
      {'!', "Force in local Y-direction*", kLabelForce},
      {'!', "Force in local Z-direction*", kLabelForce},
      {'!', "Resultant moment*", kLabelMoment},
      {'!', "Moment about local X-axis*", kLabelMoment},
      {'!', "Moment about local Y-axis*", kLabelMoment},
      {'!', "Moment about local Z-axis*", kLabelMoment},
      {'!', "Section area*", kLabelArea},
      {'!', "X-center of gravity*", kLabelCoordinate},
      {'!', "Y-center of gravity*", kLabelCoordinate},
      {'!', "Z-center of gravity*", kLabelCoordinate},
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

constexpr std::string_view kSectionBanner[] = {
    "#",
    "#------------|---------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|",
    "#    time    |   id    |     F      |     Fx     |     Fy     |     Fz     |     M      |     Mx     |     My     |     Mz     |    area    |    COGx    |    COGy    |    COGz    |     Xx     |     Xy     |     Xz     |     Yx     |     Yy     |     Yz     |     Zx     |     Zy     |     Zz     |",
    "#------------|---------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|",
};
std::vector<HistoryColumn> j_integral_columns() {
  return {
      {'.', "Time*", kLabelTime},
      {'$', "J-integral id*", kNoLabel},
      {'!', "J*", kLabelEnergyPerArea},
      {'!', "Area*", kLabelArea},
  };
}

constexpr std::string_view kJIntegralBanner[] = {
    "#",
    "#------------|---------|------------|------------|",
    "#    time    |   id    |     J      |    Area    |",
    "#------------|---------|------------|------------|",
};
std::vector<HistoryColumn> coordinate_system_columns() {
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

constexpr std::string_view kCoordinateSystemBanner[] = {
    "#",
    "#------------|---------|---------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|",
    "#    time    |   id    |  type   |     X0     |     Y0     |     Z0     |     Xx     |     Xy     |     Xz     |     Yx     |     Yy     |     Yz     |     Zx     |     Zy     |     Zz     |",
    "#------------|---------|---------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|",
};
std::vector<HistoryColumn> rigid_columns() {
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

constexpr std::string_view kRigidBanner[] = {
    "#                                                                     ",
    "#------------|---------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|",
    "#    time    |   id    |     dx     |     dy     |     dz     |     vx     |     vy     |     vz     |     ax     |     ay     |     az     |     rx     |     ry     |     rz     |    ohmx    |    ohmy    |    ohmz    |     fx     |     fy     |     fz     |     mx     |     my     |     mz     |    wext    |",
    "#------------|---------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|",
};
std::vector<HistoryColumn> connector_rigid_columns() {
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

constexpr std::string_view kConnectorRigidBanner[] = {
    "#",
    "#------------|---------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|",
    "#    time    |   id    |     dx     |     dy     |     dz     |     vx     |     vy     |     vz     |     ax     |     ay     |     az     |     rx     |     ry     |     rz     |    ohmx    |    ohmy    |    ohmz    |     fx     |     fy     |     fz     |     mx     |     my     |     mz     |    wext    |",
    "#------------|---------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|",
};
std::vector<HistoryColumn> prescribed_columns() {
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

constexpr std::string_view kPrescribedBanner[] = {
    "#                                       ",
    "#------------|---------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|",
    "#    time    |   id    |     f      |     t      |     d      |     v      |     fx     |     fy     |     fz     |     tx     |     ty     |     tz     |     dx     |     dy     |     dz     |     vx     |     vy     |     vz     |",
    "#------------|---------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|",
};
std::vector<HistoryColumn> rigid_body_joint_columns() {
  return {
      {'.', "Time*", kLabelTime},
      {'$', "Joint id*", kNoLabel},
      {'!', "X-coordinate*", kLabelCoordinate},
      {'!', "Y-coordinate*", kLabelCoordinate},
      {'!', "Z-coordinate*", kLabelCoordinate},
      {'!', "Displacement in X-direction*", kLabelDisplacement},
      {'!', "Displacement in Y-direction*", kLabelDisplacement},
      {'!', "Displacement in Z-direction*", kLabelDisplacement},
      {'!', "Rotation about X-axis*", kLabelRotation},
      {'!', "Rotation about Y-axis*", kLabelRotation},
      {'!', "Rotation about Z-axis*", kLabelRotation},
      {'!', "Force in X-direction*", kLabelForce},
      {'!', "Force in Y-direction*", kLabelForce},
      {'!', "Force in Z-direction*", kLabelForce},
      {'!', "Torque about X-axis*", kLabelMoment},
      {'!', "Torque about Y-axis*", kLabelMoment},
      {'!', "Torque about Z-axis*", kLabelMoment},
      {'!', "Dissipated friction energy*", kLabelEnergy},
      {'!', "Elastic energy*", kLabelEnergy},
      {'!', "Translational penetration*", kLabelPenetration},
      {'!', "Rotational penetration*", kLabelRotation},
  };
}

constexpr std::string_view kRigidBodyJointBanner[] = {
    "#",
    "#------------|---------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|",
    "#    time    |   id    |     xc     |     yc     |     zc     |     dx     |     dy     |     dz     |     rx     |     ry     |     rz     |     fx     |     fy     |     fz     |     tx     |     ty     |     tz     | dissipated |  elastic   |  tr-pene   |  rot-pene  |",
    "#------------|---------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|",
};
std::vector<HistoryColumn> spr_columns() {
  return {
      {'.', "Time*", kLabelTime},
      {'$', "SPR id*", kNoLabel},
      {'!', "Damage*", kNoLabel},
      {'!', "Force in X-direction*", kLabelForce},
      {'!', "Force in Y-direction*", kLabelForce},
      {'!', "Force in Z-direction*", kLabelForce},
      {'!', "Torque about X-axis*", kLabelMoment},
      {'!', "Torque about Y-axis*", kLabelMoment},
      {'!', "Torque about Z-axis*", kLabelMoment},
      {'!', "Normal displacement*", kLabelDisplacement},
      {'!', "Shear displacement*", kLabelDisplacement},
      {'!', "Dissipated energy*", kLabelEnergy},
  };
}

constexpr std::string_view kSprBanner[] = {
    "#",
    "#------------|---------|------------|------------|------------|------------|"
    "------------|------------|------------|------------|------------|------------|",
    "#    time    |   id    |   damage   |     fx     |     fy     |     fz     |"
    "     tx     |     ty     |     tz     |     dn     |     ds     |   energy   |",
    "#------------|---------|------------|------------|------------|------------|"
    "------------|------------|------------|------------|------------|------------|",
};
// The rows carry the total force before the damping force.
std::vector<HistoryColumn> spring_columns() {
  return {
      {'.', "Time*", kLabelTime},
      {'$', "Spring id*", kNoLabel},
      {'!', "Elongation*", kLabelDisplacement},
      {'!', "Total force*", kLabelForce},
      {'!', "Damping force*", kLabelForce},
  };
}

constexpr std::string_view kSpringBanner[] = {
    "#                                                 ",
    "#------------|---------|------------|------------|------------|",
    "#    time    |   id    | elongation |   fdamp    |    ftot    |",
    "#------------|---------|------------|------------|------------|",
};
std::vector<HistoryColumn> damper_columns() {
  return {
      {'.', "Time*", kLabelTime},
      {'$', "Damper id*", kNoLabel},
      {'!', "Normal force*", kLabelForce},
      {'!', "Shear force*", kLabelForce},
      {'!', "Moment*", kLabelMoment},
      {'!', "Compression*", kLabelDisplacement},
      {'!', "Shear displacement*", kLabelDisplacement},
      {'!', "Elastic energy*", kLabelEnergy},
      {'!', "Dissipated energy*", kLabelEnergy},
  };
}

constexpr std::string_view kDamperBanner[] = {
    "#",
    "#------------|---------|------------|------------|------------|------------|------------|------------|------------|",
    "#    time    |   id    |     Fn     |     Ft     |     M      |     dc     |     ds     |     We     |     Wd     |",
    "#------------|---------|------------|------------|------------|------------|------------|------------|------------|",
};
std::vector<HistoryColumn> spot_weld_columns() {
  return {
      {'.', "Time*", kLabelTime},
      {'$', "List id*", kNoLabel},
      {'!', "Elastic energy*", kLabelEnergy},
      {'!', "Dissipated energy*", kLabelEnergy},
      {'!', "Largest tensile force*", kLabelForce},
      {'!', "Largest shear force*", kLabelForce},
      {'!', "Maximum damage*", kNoLabel},
      {'!', "Number of failed connectors*", kNoLabel},
      {'!', "Critical time step size*", kLabelTime},
  };
}

constexpr std::string_view kSpotWeldBanner[] = {
    "#",
    "#------------|---------|------------|------------|------------|------------|------------|---------|------------|",
    "#    time    |   id    |   enrg_e   |   enrg_d   |    F_n     |    F_t     |    dmg     |  nfail  |     dt     |",
    "#------------|---------|------------|------------|------------|------------|------------|---------|------------|",
};
std::vector<HistoryColumn> glue_line_columns() {
  return {
      {'.', "Time*", kLabelTime},
      {'$', "List id*", kNoLabel},
      {'!', "Elastic energy*", kLabelEnergy},
      {'!', "Dissipated energy*", kLabelEnergy},
      {'!', "Force in X-direction*", kLabelForce},
      {'!', "Force in Y-direction*", kLabelForce},
      {'!', "Force in Z-direction*", kLabelForce},
      {'!', "Maximum damage*", kNoLabel},
      {'!', "Delaminated area*", kLabelArea},
  };
}

constexpr std::string_view kGlueLineBanner[] = {
    "#",
    "#------------|---------|------------|------------|------------|------------|------------|------------|------------|",
    "#    time    |   id    |   enrg_e   |   enrg_d   |    F_x     |    F_y     |    F_z     |    dmg     |   A_fail   |",
    "#------------|---------|------------|------------|------------|------------|------------|------------|------------|",
};
std::vector<HistoryColumn> glue_surface_columns() {
  return {
      {'.', "Time*", kLabelTime},
      {'$', "Command id*", kNoLabel},
      {'!', "Resultant force*", kLabelForce},
      {'!', "X-force*", kLabelForce},
      {'!', "Y-force*", kLabelForce},
      {'!', "Z-force*", kLabelForce},
      {'!', "Area*", kLabelArea},
      {'!', "Elastic energy*", kLabelEnergy},
      {'!', "Dissipated energy*", kLabelEnergy},
      {'!', "Maxiumum damage*", kNoLabel},
  };
}

constexpr std::string_view kGlueSurfaceBanner[] = {
    "#",
    "#------------|---------|------------|------------|------------|------------|------------|------------|------------|------------|",
    "#    time    |   id    |     F      |     Fx     |     Fy     |     Fz     |    area    |    Wel     |   Wdiss    |     dmg    |",
    "#------------|---------|------------|------------|------------|------------|------------|------------|------------|------------|",
};
std::vector<HistoryColumn> merge_columns() {
  return {
      {'.', "Time*", kLabelTime},
      {'$', "Merge interface id*", kNoLabel},
      {'!', "Force in X-direction*", kLabelForce},
      {'!', "Force in Y-direction*", kLabelForce},
      {'!', "Force in Z-direction*", kLabelForce},
      {'!', "Total force*", kLabelForce},
      {'!', "Delaminated area*", kLabelArea},
      {'!', "Delamination energy*", kLabelEnergy},
      {'!', "Maximum tensile stress*", kLabelStress},
      {'!', "Maximum shear stress*", kLabelStress},
  };
}

constexpr std::string_view kMergeBanner[] = {
    "#",
    "#------------|---------|------------|------------|------------|------------|------------|------------|------------|------------|",
    "#    time    |   id    |     fx     |     fy     |     fz     |   force    | area_delam | enrg_delam |    sig     |    tau     |",
    "#------------|---------|------------|------------|------------|------------|------------|------------|------------|------------|",
};
std::vector<HistoryColumn> rebar_columns() {
  return {
      {'.', "Time*", kLabelTime},
      {'$', "Rebar id*", kNoLabel},
      {'!', "Mass*", kLabelMass},
      {'!', "Kinetic energy*", kLabelEnergy},
      {'!', "Elastic energy*", kLabelEnergy},
      {'!', "Plastic energy*", kLabelEnergy},
      {'!', "Interface slip energy*", kLabelEnergy},
  };
}

constexpr std::string_view kRebarBanner[] = {
    "#",
    "#------------|---------|------------|------------|------------|------------|------------|",
    "#    time    |   id    |    mass    |     Wk     |     We     |     Wp     |     Ws     |",
    "#------------|---------|------------|------------|------------|------------|------------|",
};
std::vector<HistoryColumn> add_mass_columns() {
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

constexpr std::string_view kAddMassBanner[] = {
    "#",
    "#------------|---------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|",
    "#    time    |   id    |    mass    |    COGx    |    COGy    |    COGz    |     vx     |     vy     |     vz     |     ix     |     iy     |     iz     |     wk     |",
    "#------------|---------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|",
};
std::vector<HistoryColumn> load_force_columns() {
  return {
      {'.', "Time*", kLabelTime},
      {'$', "Command id*", kNoLabel},
      {'!', "Resultant force*", kLabelForce},
      {'!', "X-force*", kLabelForce},
      {'!', "Y-force*", kLabelForce},
      {'!', "Z-force*", kLabelForce},
      {'!', "External work*", kLabelEnergy},
  };
}

constexpr std::string_view kLoadForceBanner[] = {
    "#",
    "#------------|---------|------------|------------|------------|------------|------------|",
    "#    time    |   id    |     F      |     Fx     |     Fy     |     Fz     |    wext    |",
    "#------------|---------|------------|------------|------------|------------|------------|",
};
std::vector<HistoryColumn> load_pressure_columns() {
  return {
      {'.', "Time*", kLabelTime},
      {'$', "Command id*", kNoLabel},
      {'!', "Resultant force*", kLabelForce},
      {'!', "X-force*", kLabelForce},
      {'!', "Y-force*", kLabelForce},
      {'!', "Z-force*", kLabelForce},
      {'!', "Area*", kLabelArea},
      {'!', "External work*", kLabelEnergy},
  };
}

constexpr std::string_view kLoadPressureBanner[] = {
    "#",
    "#------------|---------|------------|------------|------------|------------|------------|------------|",
    "#    time    |   id    |     F      |     Fx     |     Fy     |     Fz     |    area    |    wext    |",
    "#------------|---------|------------|------------|------------|------------|------------|------------|",
};
std::vector<HistoryColumn> prescribed_thermal_columns() {
  return {
      {'.', "Time*", kLabelTime},
      {'$', "Prescribed thermal id*", kNoLabel},
      {'!', "Heat influx*", kLabelEnergy},
      {'!', "Heat outflux*", kLabelEnergy},
  };
}

constexpr std::string_view kPrescribedThermalBanner[] = {
    "#",
    "#------------|---------|------------|------------|",
    "#    time    |   id    |    Qin     |    Qout    |",
    "#------------|---------|------------|------------|",
};
std::vector<HistoryColumn> load_thermal_surface_columns() {
  return {
      {'.', "Time*", kLabelTime},
      {'$', "Command id*", kNoLabel},
      {'!', "Energy*", kLabelEnergy},
      {'!', "Maximum negative heat flux*", kLabelHeatFlux},
      {'!', "Maximum positive heat flux*", kLabelHeatFlux},
  };
}

constexpr std::string_view kLoadThermalSurfaceBanner[] = {
    "#",
    "#------------|---------|------------|------------|------------|",
    "#    time    |   id    |   energy   |    qmin    |    qmax    |",
    "#------------|---------|------------|------------|------------|",
};
std::vector<HistoryColumn> pblast_columns() {
  return {
      {'.', "Time*", kLabelTime},
      {'!', "Kinetic energy in detonation products and air*", kLabelEnergy},
      {'!', "Internal energy in detonation products and air*", kLabelEnergy},
      {'!', "Kinetic energy in soil*", kLabelEnergy},
      {'!', "Elastic energy in soil*", kLabelEnergy},
      {'!', "Dissipated damping energy in soil*", kLabelEnergy},
      {'!', "Dissipated friction energy in soil*", kLabelEnergy},
      {'!', "Energy flux across boundary of computational domain*", kLabelEnergy},
      {'!', "Contact energy*", kLabelEnergy},
      {'!', "X-momentum of detonation products and air*", kLabelMomentum},
      {'!', "Y-momentum of detonation products and air*", kLabelMomentum},
      {'!', "Z-momentum of detonation products and air*", kLabelMomentum},
      {'!', "X-momentum of soil*", kLabelMomentum},
      {'!', "Y-momentum of soil*", kLabelMomentum},
      {'!', "Z-momentum of soil*", kLabelMomentum},
      {'!', "Number of gas-gas particle collisions*", kNoLabel},
  };
}

constexpr std::string_view kPblastBanner[] = {
    "#",
    "#------------|-------------------------|---------------------------------------------------|------------|------------|--------------------------------------|--------------------------------------|------------|",
    "#            |        gas energy       |                    soil energy                    |   energy   |            |             gas momentum             |            soil momentum             |            |",
    "#    time    |------------|------------|------------|------------|------------|------------| of leaked  |  contact   |------------|------------|------------|------------|------------|------------| collisions |",
    "#            |  kinetic   |  internal  |  kinetic   |  elastic   |  damping   |  friction  | particles  |   energy   |     x      |     y      |     z      |     x      |     y      |     z      |            |",
    "#------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|",
};
std::vector<HistoryColumn> psoil_columns() {
  return {
      {'.', "Time*", kLabelTime},
      {'!', "Kinetic energy in soil*", kLabelEnergy},
      {'!', "Elastic energy in soil*", kLabelEnergy},
      {'!', "Dissipated damping energy in soil*", kLabelEnergy},
      {'!', "Dissipated friction energy in soil*", kLabelEnergy},
      {'!', "Energy flux across boundary of computational domain*", kLabelEnergy},
      {'!', "Contact energy*", kLabelEnergy},
      {'!', "X-momentum of soil*", kLabelMomentum},
      {'!', "Y-momentum of soil*", kLabelMomentum},
      {'!', "Z-momentum of soil*", kLabelMomentum},
  };
}

constexpr std::string_view kPsoilBanner[] = {
    "#",
    "#------------|---------------------------------------------------|------------|------------|--------------------------------------|",
    "#            |                    soil energy                    |   energy   |            |            soil momentum             |",
    "#    time    |------------|------------|------------|------------| of leaked  |  contact   |------------|------------|------------|",
    "#            |  kinetic   |  internal  |  kinetic   |  elastic   | particles  |   energy   |     x      |     y      |     z      |",
    "#------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|",
};
std::vector<HistoryColumn> pblast_contact_columns() {
  return {
      {'.', "Time*", kLabelTime},
      {'$', "Part id*", kNoLabel},
      {'!', "Total impulse in X-direction*", kLabelImpulse},
      {'!', "Total impulse in Y-direction*", kLabelImpulse},
      {'!', "Total impulse in Z-direction*", kLabelImpulse},
      {'!', "Impulse in X-direction from air*", kLabelImpulse},
      {'!', "Impulse in Y-direction from air*", kLabelImpulse},
      {'!', "Impulse in Z-direction from air*", kLabelImpulse},
      {'!', "Impulse in X-direction from soil*", kLabelImpulse},
      {'!', "Impulse in Y-direction from soil*", kLabelImpulse},
      {'!', "Impulse in Z-direction from soil*", kLabelImpulse},
      {'!', "Impulse in X-direction from HE*", kLabelImpulse},
      {'!', "Impulse in Y-direction from HE*", kLabelImpulse},
      {'!', "Impulse in Z-direction from HE*", kLabelImpulse},
      {'!', "Maximum contact penetration*", kLabelPenetration},
  };
}

constexpr std::string_view kPblastContactBanner[] = {
    "#",
    "#------------|---------|--------------------------------------|--------------------------------------|--------------------------------------|--------------------------------------|------------|",
    "#            |         |             air impulse              |            total impulse             |             soil impulse             |              HE impulse              |            |",
    "#    time    |   pid   |------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|  pene_max  |",
    "#            |         |     ix     |     iy     |     iz     |     ix     |     iy     |     iz     |     ix     |     iy     |     iz     |     ix     |     iy     |     iz     |            |",
    "#------------|---------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|",
};
std::vector<HistoryColumn> psoil_contact_columns() {
  return {
      {'.', "Time*", kLabelTime},
      {'$', "Part id*", kNoLabel},
      {'!', "Impulse in X-direction from soil*", kLabelImpulse},
      {'!', "Impulse in Y-direction from soil*", kLabelImpulse},
      {'!', "Impulse in Z-direction from soil*", kLabelImpulse},
      {'!', "Maximum contact penetration*", kLabelPenetration},
  };
}

constexpr std::string_view kPsoilContactBanner[] = {
    "#                                                              ",
    "#------------|---------|--------------------------------------|------------|",
    "#            |         |             soil impulse             |            |",
    "#    time    |   pid   |------------|------------|------------|  pene_max  |",
    "#            |         |     ix     |     iy     |     iz     |            |",
    "#------------|---------|------------|------------|------------|------------|",
};
std::vector<HistoryColumn> pblast_sensor_columns() {
  return {
      {'.', "Time*", kLabelTime},
      {'$', "Sensor id*", kNoLabel},
      {'!', "X-coordinate*", kLabelCoordinate},
      {'!', "Y-coordinate*", kLabelCoordinate},
      {'!', "Z-coordinate*", kLabelCoordinate},
      {'!', "X-velocity*", kLabelVelocity},
      {'!', "Y-velocity*", kLabelVelocity},
      {'!', "Z-velocity*", kLabelVelocity},
      {'!', "Air density*", kLabelDensity},
      {'!', "Soil density*", kLabelDensity},
      {'!', "HE density*", kLabelDensity},
      {'!', "Static gas pressure*", kLabelPressure},
      {'!', "Number of particles*", kNoLabel},
  };
}

constexpr std::string_view kPblastSensorBanner[] = {
    "#",
    "#------------|---------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|---------|",
    "#    time    |   id    |     x      |     y      |     z      |     vx     |     vy     |     vz     |  rho_air   |  rho_soil  |   rho_he   |     p      |    N    |",
    "#------------|---------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|---------|",
};
std::vector<HistoryColumn> particle_domain_columns(const HistoryFileCounts& c) {
  return {
      {'.', "Time*", kLabelTime},
      {active(c.particle_air != 0), "Kinetic energy - air*", kLabelEnergy},
      {active(c.particle_air != 0), "Thermal energy - air*", kLabelEnergy},
      {active(c.particle_he != 0), "Kinetic energy - high explosive*", kLabelEnergy},
      {active(c.particle_he != 0), "Thermal energy - high explosive*", kLabelEnergy},
      {active(c.particle_he != 0), "Chemical energy - high explosive*", kLabelEnergy},
      {active(c.particle_soil != 0), "Kinetic energy - soil*", kLabelEnergy},
      {active(c.particle_soil != 0), "Elastic energy - soil*", kLabelEnergy},
      {active(c.particle_soil != 0), "Friction energy - soil*", kLabelEnergy},
      {active(c.particle_soil != 0), "Damping energy - soil*", kLabelEnergy},
      {active(c.particle_sph != 0), "Kinetic energy - SPH*", kLabelEnergy},
      {active(c.particle_sph != 0), "Elastic energy - SPH*", kLabelEnergy},
      {active(c.particle_sph != 0), "Damping energy - SPH*", kLabelEnergy},
      {active(c.particle_sph != 0), "Plastic energy - SPH*", kLabelEnergy},
      {'!', "Energy flux across boundary of computational domain*", kLabelEnergy},
      {'!', "Contact energy*", kLabelEnergy},
      {active(c.particle_air != 0), "X-momentum - air*", kLabelMomentum},
      {active(c.particle_air != 0), "Y-momentum - air*", kLabelMomentum},
      {active(c.particle_air != 0), "Z-momentum - air*", kLabelMomentum},
      {active(c.particle_he != 0), "X-momentum - high explosive*", kLabelMomentum},
      {active(c.particle_he != 0), "Y-momentum - high explosive*", kLabelMomentum},
      {active(c.particle_he != 0), "Z-momentum - high explosive*", kLabelMomentum},
      {active(c.particle_soil != 0), "X-momentum - soil*", kLabelMomentum},
      {active(c.particle_soil != 0), "Y-momentum - soil*", kLabelMomentum},
      {active(c.particle_soil != 0), "Z-momentum - soil*", kLabelMomentum},
      {active(c.particle_sph != 0), "X-momentum - SPH*", kLabelMomentum},
      {active(c.particle_sph != 0), "Y-momentum - SPH*", kLabelMomentum},
      {active(c.particle_sph != 0), "Z-momentum - SPH*", kLabelMomentum},
      {'!', "Number of gas-gas particle collisions*", kNoLabel},
  };
}

constexpr std::string_view kParticleDomainBanner[] = {
    "#",
    "#------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|---------|",
    "#    time    |     Wka    |     Wta    |    Wkhe    |    Wthe    |    Wche    |     Wks    |     Wes    |     Wfs    |     Wds    |   Wksph    |   Wesph    |   Wdsph    |   Wpsph    |   Wflux    |    Wcont   |    ixa     |     iya    |     iza    |    ixhe    |    iyhe    |    izhe    |    ixs     |    iys     |    izs     |   ixsph    |   iysph    |   izsph    |  ncoll  |",
    "#------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|---------|",
};
std::vector<HistoryColumn> particle_sub_domain_columns() {
  return {
      {'.', "Time*", kLabelTime},
      {'$', "Sub-domain id*", kNoLabel},
      {'!', "Mass*", kLabelMass},
      {'!', "X-velocity*", kLabelVelocity},
      {'!', "Y-velocity*", kLabelVelocity},
      {'!', "Z-velocity*", kLabelVelocity},
      {'!', "X-momentum*", kLabelMomentum},
      {'!', "Y-momentum*", kLabelMomentum},
      {'!', "Z-momentum*", kLabelMomentum},
      {'!', "Kinetic energy (soil and SPH)*", kLabelEnergy},
      {'!', "Chemical energy (HE)*", kLabelEnergy},
      {'!', "Number of particles*", kNoLabel},
  };
}

constexpr std::string_view kParticleSubDomainBanner[] = {
    "#",
    "#------------|---------|------------|------------|------------|------------|------------|------------|------------|------------|------------|---------|",
    "#    time    |   id    |    mass    |     vx     |     vy     |     vz     |     ix     |     iy     |     iz     |     Wk     |     Wc     |    N    |",
    "#------------|---------|------------|------------|------------|------------|------------|------------|------------|------------|------------|---------|",
};
std::vector<HistoryColumn> particle_contact_columns(const HistoryFileCounts& c) {
  return {
      {'.', "Time*", kLabelTime},
      {'$', "Part id*", kNoLabel},
      {'!', "Total impulse in X-direction*", kLabelImpulse},
      {'!', "Total impulse in Y-direction*", kLabelImpulse},
      {'!', "Total impulse in Z-direction*", kLabelImpulse},
      {active(c.particle_air != 0), "Impulse in X-direction from air*", kLabelImpulse},
      {active(c.particle_air != 0), "Impulse in Y-direction from air*", kLabelImpulse},
      {active(c.particle_air != 0), "Impulse in Z-direction from air*", kLabelImpulse},
      {active(c.particle_he != 0), "Impulse in X-direction from HE*", kLabelImpulse},
      {active(c.particle_he != 0), "Impulse in Y-direction from HE*", kLabelImpulse},
      {active(c.particle_he != 0), "Impulse in Z-direction from HE*", kLabelImpulse},
      {active(c.particle_soil != 0), "Impulse in X-direction from soil*", kLabelImpulse},
      {active(c.particle_soil != 0), "Impulse in Y-direction from soil*", kLabelImpulse},
      {active(c.particle_soil != 0), "Impulse in Z-direction from soil*", kLabelImpulse},
      {active(c.particle_sph != 0), "Impulse in X-direction from SPH*", kLabelImpulse},
      {active(c.particle_sph != 0), "Impulse in Y-direction from SPH*", kLabelImpulse},
      {active(c.particle_sph != 0), "Impulse in Z-direction from SPH*", kLabelImpulse},
      {'!', "Maximum contact penetration*", kLabelPenetration},
      {active(c.particle_soil != 0), "Force in X-direction from soil*", kLabelForce},
      {active(c.particle_soil != 0), "Force in Y-direction from soil*", kLabelForce},
      {active(c.particle_soil != 0), "Force in Z-direction from soil*", kLabelForce},
      {active(c.particle_sph != 0), "Force in X-direction from SPH*", kLabelForce},
      {active(c.particle_sph != 0), "Force in Y-direction from SPH*", kLabelForce},
      {active(c.particle_sph != 0), "Force in Z-direction from SPH*", kLabelForce},
  };
}

constexpr std::string_view kParticleContactBanner[] = {
    "#",
    "#------------|---------|--------------------------------------|--------------------------------------|--------------------------------------|--------------------------------------|--------------------------------------|------------|--------------------------------------|--------------------------------------|",
    "#            |         |           total impulse              |              air impulse             |              HE impulse              |             soil impulse             |             SPH impulse              |            |              soil force              |              SPH force               |",
    "#    time    |   pid   |------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|  pene_max  |------------|------------|------------|------------|------------|------------|",
    "#            |         |     ix     |     iy     |     iz     |     ix     |     iy     |     iz     |     ix     |     iy     |     iz     |     ix     |     iy     |     iz     |     ix     |     iy     |     iz     |            |     fx     |     fy     |     fz     |     fx     |     fy     |     fz     |",
    "#------------|---------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|",
};
std::vector<HistoryColumn> particle_sensor_columns(const HistoryFileCounts& c) {
  return {
      {'.', "Time*", kLabelTime},
      {'$', "Sensor id*", kNoLabel},
      {'!', "X-coordinate*", kLabelCoordinate},
      {'!', "Y-coordinate*", kLabelCoordinate},
      {'!', "Z-coordinate*", kLabelCoordinate},
      {'!', "X-velocity*", kLabelVelocity},
      {'!', "Y-velocity*", kLabelVelocity},
      {'!', "Z-velocity*", kLabelVelocity},
      {active(c.particle_air != 0), "Air density*", kLabelDensity},
      {active(c.particle_he != 0), "HE density*", kLabelDensity},
      {active(c.particle_soil != 0), "Soil density*", kLabelDensity},
      {active(c.particle_sph != 0), "SPH density*", kLabelDensity},
      {'!', "Static gas pressure*", kLabelPressure},
      {'!', "Number of particles*", kNoLabel},
  };
}

constexpr std::string_view kParticleSensorBanner[] = {
    "#",
    "#------------|---------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|---------|",
    "#    time    |   id    |     x      |     y      |     z      |     vx     |     vy     |     vz     |  rho_air   |   rho_he   |  rho_soil  |   rho_sph  |     p      |    N    |",
    "#------------|---------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|---------|",
};
std::vector<HistoryColumn> sph_sensor_columns() {
  return {
      {'.', "Time*", kLabelTime},
      {'$', "Sensor id*", kNoLabel},
      {'!', "X-coordinate*", kLabelCoordinate},
      {'!', "Y-coordinate*", kLabelCoordinate},
      {'!', "Z-coordinate*", kLabelCoordinate},
      {'!', "X-displacement*", kLabelDisplacement},
      {'!', "Y-displacement*", kLabelDisplacement},
      {'!', "Z-displacement*", kLabelDisplacement},
      {'!', "X-velocity*", kLabelVelocity},
      {'!', "Y-velocity*", kLabelVelocity},
      {'!', "Z-velocity*", kLabelVelocity},
      {'!', "Effective stress (von Mises)*", kLabelStress},
      {'!', "Pressure*", kLabelPressure},
      {'!', "Effective plastic strain*", kLabelEffectivePlasticStrain},
  };
}

constexpr std::string_view kSphSensorBanner[] = {
    "#",
    "#------------|---------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|",
    "#    time    |   id    |     x      |     y      |     z      |     dx     |     dy     |     dz     |     vx     |     vy     |     vz     |  sig_eff   |     p      |    eps_p   |",
    "#------------|---------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|",
};
std::vector<HistoryColumn> slowburn_columns() {
  return {
      {'.', "Time*", kLabelTime},
      {'$', "Grain id*", kNoLabel},
      {'!', "Mass*", kLabelMass},
      {'!', "Average pressure*", kLabelPressure},
      {'!', "Average temperature*", kLabelTemperature},
  };
}

constexpr std::string_view kSlowburnBanner[] = {
    "#",
    "#------------|---------|------------|------------|------------|",
    "#    time    |   id    |    mass    |     pa     |     Ta     |",
    "#------------|---------|------------|------------|------------|",
};
std::vector<HistoryColumn> sph_contact_columns() {
  return {
      {'.', "Time*", kLabelTime},
      {'$', "SPH contact id*", kNoLabel},
      {'!', "Contact force in X-direction*", kLabelForce},
      {'!', "Contact force in Y-direction*", kLabelForce},
      {'!', "Contact force in Z-direction*", kLabelForce},
      {'!', "Elastic contact energy*", kLabelEnergy},
      {'!', "Friction energy*", kLabelEnergy},
      {'!', "Largest contact penetration*", kLabelPenetration},
      {'.', "Id of the node that penetrates the most*", kNoLabel},
  };
}

constexpr std::string_view kSphContactBanner[] = {
    "#",
    "#------------|---------|------------|------------|------------|-------------------------|------------|---------|",
    "#            |         |            |            |            |        energies         |            |         |",
    "#    time    |   id    |     fx     |     fy     |     fz     |------------|------------|  max pene  |   nid   |",
    "#            |         |            |            |            |  elastic   |  friction  |            |         |",
    "#------------|---------|------------|------------|------------|------------|------------|------------|---------|",
};
std::vector<HistoryColumn> sph_sensor_pressure_columns() {
  return {
      {'.', "Time*", kLabelTime},
      {'$', "Sensor id*", kNoLabel},
      {'!', "Pressure*", kLabelPressure},
  };
}

constexpr std::string_view kSphSensorPressureBanner[] = {
    "#                                                 ",
    "#------------|---------|------------|",
    "#    time    |   id    |  pressure  |",
    "#------------|---------|------------|",
};
std::vector<HistoryColumn> sph_sensor_water_level_columns() {
  return {
      {'.', "Time*", kLabelTime},
      {'$', "Sensor id*", kNoLabel},
      {'!', "Water level*", kLabelCoordinate},
  };
}

constexpr std::string_view kSphSensorWaterLevelBanner[] = {
    "#  level -0.10000+021: no particle inside the sensor's geometry",
    "#------------|---------|------------|",
    "#    time    |   id    |   level    |",
    "#------------|---------|------------|",
};
std::vector<HistoryColumn> sph_sensor_flow_columns() {
  return {
      {'.', "Time*", kLabelTime},
      {'$', "Sensor id*", kNoLabel},
      {'!', "Flow*", kLabelMass},
  };
}

constexpr std::string_view kSphSensorFlowBanner[] = {
    "#",
    "#------------|---------|------------|",
    "#    time    |   id    |    flow    |",
    "#------------|---------|------------|",
};

}  // namespace

bool feature_history_header(int unit, const HistoryFileCounts& c, HistoryHeaderTable& table) {
  // Units 107 and 110 name the soil variant when the model has soil particles.
  const bool soil = c.soil_particle_count != 0;
  switch (unit) {
    case kNodeOutUnit: table = {node_columns(c), kNodeBanner}; return true;
    case kElementOutUnit: table = {element_columns(), kElementBanner}; return true;
    case kSensorOutUnit: table = {sensor_columns(c), kSensorBanner}; return true;
    case kSensorRebarOutUnit: table = {sensor_rebar_columns(), kSensorRebarBanner}; return true;
    case kSensorPartOutUnit: table = {sensor_part_columns(), kSensorPartBanner}; return true;
    case kSensorThicknessOutUnit: table = {sensor_thickness_columns(), kSensorThicknessBanner}; return true;
    case kSectionOutUnit: table = {section_columns(), kSectionBanner}; return true;
    case kJIntegralOutUnit: table = {j_integral_columns(), kJIntegralBanner}; return true;
    case kCoordinateSystemOutUnit: table = {coordinate_system_columns(), kCoordinateSystemBanner}; return true;
    case kRigidOutUnit: table = {rigid_columns(), kRigidBanner}; return true;
    case kConnectorRigidOutUnit: table = {connector_rigid_columns(), kConnectorRigidBanner}; return true;
    case kPrescribedOutUnit: table = {prescribed_columns(), kPrescribedBanner}; return true;
    case kRigidBodyJointOutUnit: table = {rigid_body_joint_columns(), kRigidBodyJointBanner}; return true;
    case kSprOutUnit: table = {spr_columns(), kSprBanner}; return true;
    case kSpringOutUnit: table = {spring_columns(), kSpringBanner}; return true;
    case kDamperOutUnit: table = {damper_columns(), kDamperBanner}; return true;
    case kSpotWeldOutUnit: table = {spot_weld_columns(), kSpotWeldBanner}; return true;
    case kGlueLineOutUnit: table = {glue_line_columns(), kGlueLineBanner}; return true;
    case kGlueSurfaceOutUnit: table = {glue_surface_columns(), kGlueSurfaceBanner}; return true;
    case kMergeOutUnit: table = {merge_columns(), kMergeBanner}; return true;
    case kRebarOutUnit: table = {rebar_columns(), kRebarBanner}; return true;
    case kAddMassOutUnit: table = {add_mass_columns(), kAddMassBanner}; return true;
    case kLoadForceOutUnit: table = {load_force_columns(), kLoadForceBanner}; return true;
    case kLoadPressureOutUnit: table = {load_pressure_columns(), kLoadPressureBanner}; return true;
    case kPrescribedThermalOutUnit: table = {prescribed_thermal_columns(), kPrescribedThermalBanner}; return true;
    case kLoadThermalSurfaceOutUnit: table = {load_thermal_surface_columns(), kLoadThermalSurfaceBanner}; return true;
    case kPblastSensorOutUnit: table = {pblast_sensor_columns(), kPblastSensorBanner}; return true;
    case kParticleDomainOutUnit: table = {particle_domain_columns(c), kParticleDomainBanner}; return true;
    case kParticleSubDomainOutUnit: table = {particle_sub_domain_columns(), kParticleSubDomainBanner}; return true;
    case kParticleContactOutUnit: table = {particle_contact_columns(c), kParticleContactBanner}; return true;
    case kParticleSensorOutUnit: table = {particle_sensor_columns(c), kParticleSensorBanner}; return true;
    case kSphSensorOutUnit: table = {sph_sensor_columns(), kSphSensorBanner}; return true;
    case kSlowburnOutUnit: table = {slowburn_columns(), kSlowburnBanner}; return true;
    case kSphContactOutUnit: table = {sph_contact_columns(), kSphContactBanner}; return true;
    case kSphSensorPressureOutUnit: table = {sph_sensor_pressure_columns(), kSphSensorPressureBanner}; return true;
    case kSphSensorWaterLevelOutUnit: table = {sph_sensor_water_level_columns(), kSphSensorWaterLevelBanner}; return true;
    case kSphSensorFlowOutUnit: table = {sph_sensor_flow_columns(), kSphSensorFlowBanner}; return true;
    case kPblastContactOutUnit:
      table = soil ? HistoryHeaderTable{psoil_contact_columns(), kPsoilContactBanner}
                   : HistoryHeaderTable{pblast_contact_columns(), kPblastContactBanner};
      return true;
    case kPblastOutUnit:
      table = soil ? HistoryHeaderTable{psoil_columns(), kPsoilBanner} : HistoryHeaderTable{pblast_columns(), kPblastBanner};
      return true;
    default: return false;
  }
}
