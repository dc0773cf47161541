// Column-header tables of the history files of rigid bodies, connectors
// and loads: per file its column-header lines in order and its banner.
#include "core/output/column_headers.h"
#include "core/output/feature_history_tables.h"
#include "core/output/result_files.h"

namespace {

// Builds a new vector on each call, so a caller may change what it gets without touching later
// tables. The 24 entries follow the order of the 24 cells in kRigidBanner: time, id, seven X/Y/Z
// triplets and the external work. Nothing here checks that the two agree, so an entry that is
// added, dropped or moved has to be matched by hand in the banner.
std::vector<HistoryColumn> rigid_columns() {
  // An entry is a flag character, a text ending in '*' and a label constant. Here '.' goes with
  // the time, '$' with the id and '!' with the values. The id is the one entry of this table that
  // carries kNoLabel.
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

// Four lines: a lead line, a rule, the short names and the rule again. Each cell is closed by '|'
// and is 12 characters wide, except the id cell with 9, so the last three lines are 14 + 10 + 22 *
// 13 = 310 characters long. A new column needs a cell in all three, or the names drift away from
// the rules. The array has static storage, so references to it stay valid after the lookup
// returns.
constexpr std::string_view kRigidBanner[] = {
    "#                                                                     ",
    "#------------|---------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|",
    "#    time    |   id    |     dx     |     dy     |     dz     |     vx     |     vy     |     vz     |     ax     |     ay     |     az     |     rx     |     ry     |     rz     |    ohmx    |    ohmy    |    ohmz    |     fx     |     fy     |     fz     |     mx     |     my     |     mz     |    wext    |",
    "#------------|---------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|",
};
// Gives the same quantities with the same flags and labels, in the same order, as rigid_columns;
// only the texts differ, the id being that of a connector instead of a master part. The two lists
// are written out separately, so a change to one does not reach the other.
std::vector<HistoryColumn> connector_rigid_columns() {
  // The position of an entry, not its text, pairs it with a banner cell. Counting from 1, time is
  // 1, id is 2 and the triplets start at 3, 6, 9, 12, 15, 18 and 21. The spin about the X-axis is
  // therefore entry 15, which is the cell ohmx.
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

// The rules and the name line equal those of kRigidBanner character for character. The lead line
// does not: here it is a bare '#', there the '#' is followed by blanks that belong to the string.
constexpr std::string_view kConnectorRigidBanner[] = {
    "#",
    "#------------|---------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|",
    "#    time    |   id    |     dx     |     dy     |     dz     |     vx     |     vy     |     vz     |     ax     |     ay     |     az     |     rx     |     ry     |     rz     |    ohmx    |    ohmy    |    ohmz    |     fx     |     fy     |     fz     |     mx     |     my     |     mz     |    wext    |",
    "#------------|---------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|",
};
// Lists four resultants first and then the X/Y/Z components of the same four quantities, in the
// same order of force, torque, displacement and velocity. That makes 2 + 4 + 4 * 3 = 18 entries.
std::vector<HistoryColumn> prescribed_columns() {
  // Counting from 1, the component entries start at 7, so quantity q (0 to 3) on axis a (0 to 2)
  // is entry 7 + 3q + a. The Z-displacement has q = 2 and a = 2, giving 7 + 6 + 2 = 15, the cell
  // dz. Putting a new resultant before them shifts all twelve.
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

// A single letter heads a resultant and the same letter with an axis heads its component: t is the
// resultant torque, tx the torque about the X-axis. With 16 value cells the ruled lines are 24 +
// 16 * 13 = 232 characters long.
constexpr std::string_view kPrescribedBanner[] = {
    "#                                       ",
    "#------------|---------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|",
    "#    time    |   id    |     f      |     t      |     d      |     v      |     fx     |     fy     |     fz     |     tx     |     ty     |     tz     |     dx     |     dy     |     dz     |     vx     |     vy     |     vz     |",
    "#------------|---------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|",
};
// Holds 21 entries: time, id, five X/Y/Z triplets and four single values. Unlike the rigid body
// tables it starts its triplets with the position and has no velocity, acceleration or spin, so
// entry numbers cannot be carried over from those tables.
std::vector<HistoryColumn> rigid_body_joint_columns() {
  // The two penetrations take different labels. The translational one has kLabelPenetration, while
  // the rotational one shares kLabelRotation with the rotations about the axes, since it measures
  // an angle.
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

// The cells xc, yc and zc head the coordinates, which keeps them apart from the displacements dx,
// dy and dz. A name has to fit its cell of 12 characters: "dissipated" takes 10 and leaves one
// blank on each side.
constexpr std::string_view kRigidBodyJointBanner[] = {
    "#",
    "#------------|---------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|",
    "#    time    |   id    |     xc     |     yc     |     zc     |     dx     |     dy     |     dz     |     rx     |     ry     |     rz     |     fx     |     fy     |     fz     |     tx     |     ty     |     tz     | dissipated |  elastic   |  tr-pene   |  rot-pene  |",
    "#------------|---------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|",
};
// Damage comes straight after the id, ahead of the forces, and has kNoLabel. The element and
// sensor tables in feature_history_headers.cpp give their damage kLabelDamage instead, so the
// label cannot be told from the word in the text.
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

// Each long line is written as two adjacent literals that the compiler joins into one, 76 + 78 =
// 154 characters. The missing comma between the halves is intended: with one there, the halves
// would become separate banner lines and the array would grow beyond its four elements.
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
// The values come in matching order: normal and shear force, the moment, then compression and
// shear displacement, and last the elastic and the dissipated energy. Compression has the
// displacement label because it is a length like the shear displacement after it.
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

// Subscripts differ between the forces and the displacements: Fn and Ft are the normal and the
// shear force, dc and ds the compression and the shear displacement. We is the elastic and Wd the
// dissipated energy.
constexpr std::string_view kDamperBanner[] = {
    "#",
    "#------------|---------|------------|------------|------------|------------|------------|------------|------------|",
    "#    time    |   id    |     Fn     |     Ft     |     M      |     dc     |     ds     |     We     |     Wd     |",
    "#------------|---------|------------|------------|------------|------------|------------|------------|------------|",
};
// The id is that of a list, and the texts speak of largest forces, maximum damage and a number of
// failures, so a row sums up a group of connectors instead of describing a single one.
std::vector<HistoryColumn> spot_weld_columns() {
  // kLabelTime appears twice, for the time itself and for the critical time step, so a label does
  // not identify a column. The number of failed connectors is a plain count and has kNoLabel, as
  // has the damage.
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

// The nfail cell is 9 characters wide like the id cell, although its column has the same '!' flag
// as the 12-wide values. The ruled lines are thus 24 + 5 * 13 + 10 + 13 = 112 characters long.
// Widening the cell in one line alone would push the dt cell out of line.
constexpr std::string_view kSpotWeldBanner[] = {
    "#",
    "#------------|---------|------------|------------|------------|------------|------------|---------|------------|",
    "#    time    |   id    |   enrg_e   |   enrg_d   |    F_n     |    F_t     |    dmg     |  nfail  |     dt     |",
    "#------------|---------|------------|------------|------------|------------|------------|---------|------------|",
};
// Starts with the same four entries as spot_weld_columns, then turns to three force components
// where that table has the largest tensile and shear force. Maximum damage moves from entry 7 to
// entry 8 as a result.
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

// Has nine cells like kSpotWeldBanner, but no narrow one among the values, so its ruled lines are
// 24 + 7 * 13 = 115 characters long against 112 there. A_fail heads the delaminated area.
constexpr std::string_view kGlueLineBanner[] = {
    "#",
    "#------------|---------|------------|------------|------------|------------|------------|------------|------------|",
    "#    time    |   id    |   enrg_e   |   enrg_d   |    F_x     |    F_y     |    F_z     |    dmg     |   A_fail   |",
    "#------------|---------|------------|------------|------------|------------|------------|------------|------------|",
};
// The resultant force precedes its components and the energies follow the area. This is not the
// order of glue_line_columns, where the energies come first and the damage stands before the area;
// here the damage closes the list.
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

// Wel and Wdiss head the elastic and the dissipated energy, the quantities that kGlueLineBanner
// names enrg_e and enrg_d. The short names are chosen per table, so a search for one name does not
// find the quantity in the other files.
constexpr std::string_view kGlueSurfaceBanner[] = {
    "#",
    "#------------|---------|------------|------------|------------|------------|------------|------------|------------|------------|",
    "#    time    |   id    |     F      |     Fx     |     Fy     |     Fz     |    area    |    Wel     |   Wdiss    |     dmg    |",
    "#------------|---------|------------|------------|------------|------------|------------|------------|------------|------------|",
};
// The total force follows its components here, whereas the glue surface and load tables put the
// resultant first. Counting from 1, it is entry 6 here and entry 3 there, so code that picks
// columns by position cannot use one index for both.
std::vector<HistoryColumn> merge_columns() {
  // Of the last four entries two describe the delamination, by area and by energy, and two give
  // the largest tensile and shear stress. Each pair has to stay in this order to remain under
  // area_delam, enrg_delam, sig and tau.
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
// All values after the mass are energies with one shared label, so just the text and the position
// tell them apart. The order is kinetic, elastic, plastic and interface slip.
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

// The second letter of the energy names gives the kind: Wk kinetic, We elastic, Wp plastic and Ws
// slip. Swapping two entries of rebar_columns without swapping these cells would still compile and
// would put energies under the wrong names.
constexpr std::string_view kRebarBanner[] = {
    "#",
    "#------------|---------|------------|------------|------------|------------|------------|",
    "#    time    |   id    |    mass    |     Wk     |     We     |     Wp     |     Ws     |",
    "#------------|---------|------------|------------|------------|------------|------------|",
};
// Mass comes first, then position, velocity and momentum as X/Y/Z triplets, then the kinetic
// energy: 2 + 1 + 3 * 3 + 1 = 13 entries.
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

// COGx, COGy and COGz head the entries whose texts say just "coordinate", and ix, iy and iz head
// the momentum. The ruled lines are 24 + 11 * 13 = 167 characters long.
constexpr std::string_view kAddMassBanner[] = {
    "#",
    "#------------|---------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|",
    "#    time    |   id    |    mass    |    COGx    |    COGy    |    COGz    |     vx     |     vy     |     vz     |     ix     |     iy     |     iz     |     wk     |",
    "#------------|---------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|",
};
// The id is that of a command, as in the pressure, thermal surface and glue surface tables. The
// resultant stands before its components, and the external work closes the row with the energy
// label.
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
// Equals load_force_columns with the area put in before the external work. Counting from 1, the
// work is therefore entry 8 here and entry 7 there, while the first six entries agree.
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
// Influx and outflux are two separate columns, and both have the energy label, not kLabelHeatFlux.
// They stand for amounts of heat, unlike the fluxes in load_thermal_surface_columns.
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
// The energy comes first, followed by the extremes of the heat flux by sign, negative before
// positive.
std::vector<HistoryColumn> load_thermal_surface_columns() {
  return {
      {'.', "Time*", kLabelTime},
      {'$', "Command id*", kNoLabel},
      {'!', "Energy*", kLabelEnergy},
      {'!', "Maximum negative heat flux*", kLabelHeatFlux},
      {'!', "Maximum positive heat flux*", kLabelHeatFlux},
  };
}

// The names qmin and qmax follow the sign of the flux: qmin heads the maximum negative flux and
// qmax the maximum positive one. Reversing the two entries would reverse their meaning for a
// reader of the banner.
constexpr std::string_view kLoadThermalSurfaceBanner[] = {
    "#",
    "#------------|---------|------------|------------|------------|",
    "#    time    |   id    |   energy   |    qmin    |    qmax    |",
    "#------------|---------|------------|------------|------------|",
};

}  // namespace

// Looks up the column list and banner for one output unit. On a match it assigns the whole table
// and returns true; otherwise it returns false and leaves the table as the caller passed it, so
// the caller can go on to another family. It needs no counts, because no column of these tables
// depends on the model.
bool history_tables::connector_history_header(int unit, HistoryHeaderTable& table) {
  // The case labels have to be distinct constants, so two files of this family that shared a unit
  // number would not compile. Such a clash with a unit of another family would not be noticed
  // here.
  switch (unit) {
    // Each case pairs one column function with the banner written for it, and both have to be
    // changed together. The columns are built only for the unit asked for, while the banner is a
    // constant array.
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
    // An unknown unit is an ordinary outcome here, since feature_history_header also passes on
    // units that belong to the particle tables.
    default: return false;
  }
}
