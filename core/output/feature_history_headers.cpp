// Column-header tables of the history files of nodes, elements, sensors,
// sections, coordinate systems, rigid bodies, connectors, loads, particles
// and SPH: per file its column-header lines in order and its banner.
//
// This file holds the tables of nodes, elements, sensors, sections and
// coordinate systems; feature_history_connectors.cpp and
// feature_history_particles.cpp hold the other families.
#include "core/output/feature_history_headers.h"

#include "core/output/column_headers.h"
#include "core/output/feature_history_tables.h"
#include "core/output/result_files.h"

namespace {

using history_tables::active;

// Holds 18 entries, whatever the counts say: time, id, five X/Y/Z triplets and the impulse
// intensity. The counts affect just the flag of the last entry, so the length of the list and the
// positions in it do not change.
std::vector<HistoryColumn> node_columns(const HistoryFileCounts& c) {
  // The last entry takes its flag from active() instead of a literal. The condition is true for
  // any nonzero impulse_mode, so a mode of 2 counts as well as 1. Dropping the entry for mode 0
  // would break the match with the banner, which names the column in either case.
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

// The long lines are joined from three literals each, and the first break falls inside the dz
// cell: one character ends the first piece and eleven open the next, which gives the 12 of a full
// cell. Editing a piece alone can shift everything after it. The joined lines are 24 + 16 * 13 =
// 232 characters long.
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
// A row is identified by two ids, the element and the integration point, and both have the '$'
// flag. The values thus start at entry 4, not at entry 3 as in the tables with a single id.
std::vector<HistoryColumn> element_columns() {
  // Stress and strain list the normal components first and then XY, YZ, ZX. This order has to be
  // kept in both groups and in the banner. The strain components have kNoLabel, while the plastic
  // strain has a label of its own.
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

// The ip cell is 9 characters wide like the id cell, so the ruled lines are 14 + 2 * 10 + 15 * 13
// = 229 characters long. Each is joined from two literals, split after sig-yz.
constexpr std::string_view kElementBanner[] = {
    "#",
    "#------------|---------|---------|------------|------------|------------|------------|------------|"
    "------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|",
    "#    time    |   id    |   ip    |   sig-xx   |   sig-yy   |   sig-zz   |   sig-xy   |   sig-yz   |"
    "   sig-zx   |   eps-xx   |   eps-yy   |   eps-zz   |   eps-xy   |   eps-yz   |   eps-zx   |     vol    |   eps_pl   |   damage   |",
    "#------------|---------|---------|------------|------------|------------|------------|------------|"
    "------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|",
};
// The longest list, with 34 entries of which six have a flag that depends on the counts. Those six
// stay in the list when their condition is false, so the temperature, for example, is entry 30 in
// any model.
std::vector<HistoryColumn> sensor_columns(const HistoryFileCounts& c) {
  // The conditions are not all alike. The impulse entry asks for a nonzero mode, whereas creep,
  // chemical energy and phase transformation ask for exactly 1, so a creep_flag of 2 passes false.
  // The three phase entries test the same flag and therefore switch together.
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

// Being constant, the banner names all 34 columns, the six conditional ones included. Its ruled
// lines are 24 + 32 * 13 = 440 characters long. Several names differ by little: p is the pressure
// next to contact p, and epsp, epsc and epsv are the plastic, creep and volumetric strain.
constexpr std::string_view kSensorBanner[] = {
    "#",
    "#------------|---------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|",
    "#    time    |   id    |     x      |     y      |     z      |     dx     |     dy     |     dz     |     vx     |     vy     |     vz     | contact p  |    imp     |   sig-xx   |   sig-yy   |   sig-zz   |   sig-xy   |   sig-yz   |   sig-zx   |    seff    |     p      |    sig1    |    psy     |    epsp    |    epsc    |    epsv    |    eps1    |    eps2    |    dmg     |     T      |     F      |     X      |   epsp_1   |   epsp_m   |",
    "#------------|---------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|",
};
// Follows sensor_columns for time, id and coordinates but goes straight on to the velocity, with
// no displacement. The velocity thus starts at entry 6 here and at entry 9 there.
std::vector<HistoryColumn> sensor_rebar_columns() {
  // Stress and force each come as an axial and shear pair. The plastic strain rate has its own
  // label, separate from the strain before it, and the tangential slip is labelled as a
  // displacement because it is a length.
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

// sig and tau are the axial and the shear stress, Fn and Ft the forces in the same order. The cell
// eps stands for the plastic strain, and rate for its rate.
constexpr std::string_view kSensorRebarBanner[] = {
    "#",
    "#------------|---------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|",
    "#    time    |   id    |     x      |     y      |     z      |     vx     |     vy     |     vz     |    sig     |    tau     |     Fn     |     Ft     |    eps     |    rate    |    dmg     |    slip    |",
    "#------------|---------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|",
};
// Gives the twelve stress and strain components of element_columns with the same labels and order,
// but with one id and no coordinates. The stress XX is therefore entry 3 here and entry 4 there.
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
// Position, thickness and a direction given by three components. The components have kNoLabel,
// unlike the coordinates, and the banner names them nx, ny and nz to keep them apart from x, y and
// z.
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
// Holds 23 entries. Force and moment each come as a resultant followed by three components on
// local axes, then the area, the center of gravity and nine entries from Xx to Zz.
std::vector<HistoryColumn> section_columns() {
  // The last nine entries have the same texts, flags and order as those that close
  // coordinate_system_columns. The capital letter changes slowest: Xx, Xy, Xz, then Yx and so on.
  // Counting from 1 they fill entries 15 to 23, so Yx is entry 18.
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
// J has the label for energy per area, and the area follows as a separate column, so a row holds
// both the value and the area that goes with it.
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
// The type is the third entry and has the '.' flag that is otherwise used for the time, not '$' or
// '!'. The origin follows at entries 4 to 6 and the nine entries from Xx to Zz after it.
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

// The type cell is 9 characters wide like the id cell, so the ruled lines are 14 + 2 * 10 + 12 *
// 13 = 190 characters long. Narrow cells do not follow from the flag alone: id has '$' and type
// has '.'.
constexpr std::string_view kCoordinateSystemBanner[] = {
    "#",
    "#------------|---------|---------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|",
    "#    time    |   id    |  type   |     X0     |     Y0     |     Z0     |     Xx     |     Xy     |     Xz     |     Yx     |     Yy     |     Yz     |     Zx     |     Zy     |     Zz     |",
    "#------------|---------|---------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|",
};

}  // namespace

// Entry point for a lookup by unit: it tries the tables of this file first and then the other two
// families. It returns true once one of them has filled the table and false if none knows the
// unit, so the result has to be tested before the table is used.
bool feature_history_header(int unit, const HistoryFileCounts& c, HistoryHeaderTable& table) {
  // The counts go just to the node and sensor lists, the two in this file with conditional
  // columns. Another list that comes to depend on the model needs the parameter added to its
  // function and its case.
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
    default:
      // The || stops at the first family that answers true, so the particle tables are asked only
      // when the connector lookup has returned false and left the table unchanged. If a unit
      // number were used in two families, the earlier one would win without any message.
      return history_tables::connector_history_header(unit, table) ||
             history_tables::particle_history_header(unit, c, table);
  }
}
