// Column-header tables of the history files of particles, SPH, blast and
// the powder-burn gas: per file its column-header lines in order and its
// banner.
#include "core/output/column_headers.h"
#include "core/output/feature_history_tables.h"
#include "core/output/result_files.h"

namespace {

using history_tables::active;

// The place of an entry in this list is the column number of its value in a row, so an insertion
// or a swap has to go together with the row writer and kPblastBanner. The 16 entries are time, two
// gas energies, four soil energies, boundary flux, contact energy, three gas and three soil
// momenta, and the collision count. No entry carries the '$' marker, because a row describes the
// whole domain at one time and not one numbered item.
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

// A constexpr array at namespace scope lives as long as the program, which matters because the
// table handed to the caller keeps a span over it and not a copy. Widths are part of the layout: a
// value column takes 12 characters between bars, and a group caption covers its columns plus the
// bars between them. "gas energy" spans two columns, 12 + 1 + 12 = 25, a momentum group three, 36
// + 2 = 38, and "soil energy" four, 48 + 3 = 51.
constexpr std::string_view kPblastBanner[] = {
    "#",
    "#------------|-------------------------|---------------------------------------------------|------------|------------|--------------------------------------|--------------------------------------|------------|",
    "#            |        gas energy       |                    soil energy                    |   energy   |            |             gas momentum             |            soil momentum             |            |",
    "#    time    |------------|------------|------------|------------|------------|------------| of leaked  |  contact   |------------|------------|------------|------------|------------|------------| collisions |",
    "#            |  kinetic   |  internal  |  kinetic   |  elastic   |  damping   |  friction  | particles  |   energy   |     x      |     y      |     z      |     x      |     y      |     z      |            |",
    "#------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|",
};
// Soil variant of the table above for the same unit, without the gas energies, the gas momenta and
// the collision count, which leaves 10 of the 16 columns. Positions therefore differ between the
// variants: contact energy is column 9 there and column 7 here, and the soil momenta move from
// columns 13-15 to 8-10. A reader of the file can't rely on fixed column numbers without knowing
// which variant was written.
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

// Ten fields per record, one for each entry of psoil_columns. The caption over the energies is 51
// characters wide because it covers four columns and three bars, so adding or dropping an energy
// changes the width of that caption by 13.
constexpr std::string_view kPsoilBanner[] = {
    "#",
    "#------------|---------------------------------------------------|------------|------------|--------------------------------------|",
    "#            |                    soil energy                    |   energy   |            |            soil momentum             |",
    "#    time    |------------|------------|------------|------------| of leaked  |  contact   |------------|------------|------------|",
    "#            |  kinetic   |  internal  |  kinetic   |  elastic   | particles  |   energy   |     x      |     y      |     z      |",
    "#------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|",
};
// One row belongs to a part at a time, so the '$' entry in column 2 is needed to tell apart rows
// that share the same time. The impulses come in x, y, z triples per source, followed by a single
// penetration, which gives 2 + 4 * 3 + 1 = 15 columns.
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

// The part id field is 9 characters wide against 12 for the time and the values. Each impulse
// caption covers a triple, 3 * 12 + 2 = 38 characters, and the penetration field stands alone in
// column 15.
constexpr std::string_view kPblastContactBanner[] = {
    "#",
    "#------------|---------|--------------------------------------|--------------------------------------|--------------------------------------|--------------------------------------|------------|",
    "#            |         |             air impulse              |            total impulse             |             soil impulse             |              HE impulse              |            |",
    "#    time    |   pid   |------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|  pene_max  |",
    "#            |         |     ix     |     iy     |     iz     |     ix     |     iy     |     iz     |     ix     |     iy     |     iz     |     ix     |     iy     |     iz     |            |",
    "#------------|---------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|",
};
// With soil as the single source there is one impulse triple and no separate total, so the table
// shrinks to 6 columns. The soil impulse sits in columns 3-5 here but in 9-11 of
// pblast_contact_columns, and the penetration in column 6 instead of 15.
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

// The first record is a "#" padded with blanks, where kPblastContactBanner has a bare "#". The
// blanks belong to the string, so trimming them changes the record's text.
constexpr std::string_view kPsoilContactBanner[] = {
    "#                                                              ",
    "#------------|---------|--------------------------------------|------------|",
    "#            |         |             soil impulse             |            |",
    "#    time    |   pid   |------------|------------|------------|  pene_max  |",
    "#            |         |     ix     |     iy     |     iz     |            |",
    "#------------|---------|------------|------------|------------|------------|",
};
// The densities run air, soil, HE in columns 9-11. particle_sensor_columns uses the order air, HE,
// soil, SPH instead, so the two sensor tables can't share a row layout even though their first
// eight columns agree. The particle count has no physical unit to label and takes kNoLabel, as the
// sensor id does.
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

// There are no group captions here, so one line of names between two rules is enough. The id and
// the particle count use the narrow 9-character field and the other 11 columns the 12-character
// one.
constexpr std::string_view kPblastSensorBanner[] = {
    "#",
    "#------------|---------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|---------|",
    "#    time    |   id    |     x      |     y      |     z      |     vx     |     vy     |     vz     |  rho_air   |  rho_soil  |   rho_he   |     p      |    N    |",
    "#------------|---------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|---------|",
};
// A material that is absent from the model doesn't remove its columns: its flag only changes the
// marker that active returns, and the list keeps 29 entries. Column numbers thus stay the same for
// any mix of materials. With particle_air == 0, active receives false for columns 2-3 and 17-19,
// while HE still starts at column 4. The boundary flux, the contact energy and the collision count
// belong to no single material and keep a fixed '!'. Soil friction comes before soil damping here,
// the reverse of pblast_columns.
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

// The names are fixed text and don't depend on the material flags, which works because the column
// list has the same 29 entries for each combination. By position, the W names stand over the
// energies in columns 2-16 and the i names over the momenta in columns 17-28. The collision count
// uses a 9-character field here, but a 12-character one in kPblastBanner.
constexpr std::string_view kParticleDomainBanner[] = {
    "#",
    "#------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|---------|",
    "#    time    |     Wka    |     Wta    |    Wkhe    |    Wthe    |    Wche    |     Wks    |     Wes    |     Wfs    |     Wds    |   Wksph    |   Wesph    |   Wdsph    |   Wpsph    |   Wflux    |    Wcont   |    ixa     |     iya    |     iza    |    ixhe    |    iyhe    |    izhe    |    ixs     |    iys     |    izs     |   ixsph    |   iysph    |   izsph    |  ncoll  |",
    "#------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|---------|",
};
// No counts are passed in, so the markers don't follow the materials of the model: the chemical
// energy of HE stays marked '!' even when particle_he is 0. The "$" entry separates the rows of
// the sub-domains that share a time. Momentum is listed beside mass and velocity as a column of
// its own, in columns 7-9.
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

// Twelve fields, with the narrow 9-character width for the id in column 2 and the particle count
// in column 12. The names Wk and Wc stand over the kinetic and chemical energies in columns 10 and
// 11.
constexpr std::string_view kParticleSubDomainBanner[] = {
    "#",
    "#------------|---------|------------|------------|------------|------------|------------|------------|------------|------------|------------|---------|",
    "#    time    |   id    |    mass    |     vx     |     vy     |     vz     |     ix     |     iy     |     iz     |     Wk     |     Wc     |    N    |",
    "#------------|---------|------------|------------|------------|------------|------------|------------|------------|------------|------------|---------|",
};
// As in particle_domain_columns, the flags change markers and never the number of entries, which
// stays at 24. A material can own two separate blocks: soil has its impulses in columns 12-14 and
// its forces in 19-21, SPH in 15-17 and 22-24, and both blocks test the same flag. Air and HE have
// impulses but no force columns. The total impulse and the penetration don't depend on a flag, so
// they keep '!' for any mix of materials.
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

// The penetration field in column 18 splits the five impulse groups from the two force groups, and
// the fx, fy, fz names begin after it. Each of the seven groups is 38 characters wide, so a
// further source would need another such caption in the upper lines and three more names in the
// lower one.
constexpr std::string_view kParticleContactBanner[] = {
    "#",
    "#------------|---------|--------------------------------------|--------------------------------------|--------------------------------------|--------------------------------------|--------------------------------------|------------|--------------------------------------|--------------------------------------|",
    "#            |         |           total impulse              |              air impulse             |              HE impulse              |             soil impulse             |             SPH impulse              |            |              soil force              |              SPH force               |",
    "#    time    |   pid   |------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|  pene_max  |------------|------------|------------|------------|------------|------------|",
    "#            |         |     ix     |     iy     |     iz     |     ix     |     iy     |     iz     |     ix     |     iy     |     iz     |     ix     |     iy     |     iz     |     ix     |     iy     |     iz     |            |     fx     |     fy     |     fz     |     fx     |     fy     |     fz     |",
    "#------------|---------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|",
};
// Only the four densities in columns 9-12 depend on the materials. Velocities, pressure and
// particle count keep '!' throughout, and the pressure stays in column 13 even if particle_sph is
// 0, because the SPH density column is still listed.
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

// The density names follow the order air, HE, soil, SPH of the column list. Copying the line from
// kPblastSensorBanner would put the soil name over the HE values, since that file has soil before
// HE.
constexpr std::string_view kParticleSensorBanner[] = {
    "#",
    "#------------|---------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|---------|",
    "#    time    |   id    |     x      |     y      |     z      |     vx     |     vy     |     vz     |  rho_air   |   rho_he   |  rho_soil  |   rho_sph  |     p      |    N    |",
    "#------------|---------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|---------|",
};
// Displacements stand between the coordinates and the velocities, which moves the velocities to
// columns 9-11, against 6-8 in the two particle sensor tables. The last three entries are scalars,
// so each has one column and no direction.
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

// Fourteen fields, the same number as kParticleSensorBanner, but with other quantities from column
// 6 on, so the field count alone doesn't tell the two files apart.
constexpr std::string_view kSphSensorBanner[] = {
    "#",
    "#------------|---------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|",
    "#    time    |   id    |     x      |     y      |     z      |     dx     |     dy     |     dz     |     vx     |     vy     |     vz     |  sig_eff   |     p      |    eps_p   |",
    "#------------|---------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|------------|",
};
// Rows are told apart by time and grain id. The pressure and the temperature are averages, as
// their texts say, so the table has one value of each per grain.
std::vector<HistoryColumn> slowburn_columns() {
  return {
      {'.', "Time*", kLabelTime},
      {'$', "Grain id*", kNoLabel},
      {'!', "Mass*", kLabelMass},
      {'!', "Average pressure*", kLabelPressure},
      {'!', "Average temperature*", kLabelTemperature},
  };
}

// Five fields: the 12-character time, the 9-character id and three 12-character values in the
// order of slowburn_columns.
constexpr std::string_view kSlowburnBanner[] = {
    "#",
    "#------------|---------|------------|------------|------------|",
    "#    time    |   id    |    mass    |     pa     |     Ta     |",
    "#------------|---------|------------|------------|------------|",
};
// The last column is also an id, that of the deepest penetrating node, but it is marked '.' and
// not '$': '$' is kept for the contact id in column 2, which says what the row belongs to. The
// node id is a result that can change from row to row, and marking it '!' would present it as
// plottable data.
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

// The "energies" caption is 25 characters wide, two value columns and the bar between them. The
// node id in column 9 uses the same 9-character field as the contact id.
constexpr std::string_view kSphContactBanner[] = {
    "#",
    "#------------|---------|------------|------------|------------|-------------------------|------------|---------|",
    "#            |         |            |            |            |        energies         |            |         |",
    "#    time    |   id    |     fx     |     fy     |     fz     |------------|------------|  max pene  |   nid   |",
    "#            |         |            |            |            |  elastic   |  friction  |            |         |",
    "#------------|---------|------------|------------|------------|------------|------------|------------|---------|",
};
// The pressure is also column 13 of sph_sensor_columns; here it is the one value of the row, in
// column 3.
std::vector<HistoryColumn> sph_sensor_pressure_columns() {
  return {
      {'.', "Time*", kLabelTime},
      {'$', "Sensor id*", kNoLabel},
      {'!', "Pressure*", kLabelPressure},
  };
}

// The first record is padded with blanks, as in kPsoilContactBanner, and the padding is part of
// the text.
constexpr std::string_view kSphSensorPressureBanner[] = {
    "#                                                 ",
    "#------------|---------|------------|",
    "#    time    |   id    |  pressure  |",
    "#------------|---------|------------|",
};
// A level is a position, so it shares the label of the coordinates instead of having its own.
std::vector<HistoryColumn> sph_sensor_water_level_columns() {
  return {
      {'.', "Time*", kLabelTime},
      {'$', "Sensor id*", kNoLabel},
      {'!', "Water level*", kLabelCoordinate},
  };
}

// The first record carries information for the reader of the file, where the other banners have an
// empty comment line. It explains a marker value: -0.10000+021 is Fortran notation with the E
// dropped to fit a three-digit exponent, that is -0.1 * 10^21 = -1e20. A row with this number
// means that the sensor held no particle, so it must be left out of plots and averages. The text
// has to match what the row writer puts out for that case.
constexpr std::string_view kSphSensorWaterLevelBanner[] = {
    "#  level -0.10000+021: no particle inside the sensor's geometry",
    "#------------|---------|------------|",
    "#    time    |   id    |   level    |",
    "#------------|---------|------------|",
};
// The value takes the mass label, unlike the otherwise equally shaped level table, which takes the
// coordinate one.
std::vector<HistoryColumn> sph_sensor_flow_columns() {
  return {
      {'.', "Time*", kLabelTime},
      {'$', "Sensor id*", kNoLabel},
      {'!', "Flow*", kLabelMass},
  };
}

// Same three field widths as the pressure and level banners, 12, 9 and 12 characters, so the files
// differ in the name over column 3 and in the first record.
constexpr std::string_view kSphSensorFlowBanner[] = {
    "#",
    "#------------|---------|------------|",
    "#    time    |   id    |    flow    |",
    "#------------|---------|------------|",
};

}  // namespace

// Looks up the unit and, on a match, replaces both members of the table, so columns left from an
// earlier call don't survive. The column vector is built anew on each call and belongs to the
// table; the banner is a span over a static array, and the column texts view string literals, so
// they stay valid after the return. On false the table is left as it was, and the caller must
// check the result before using it.
bool history_tables::particle_history_header(int unit, const HistoryFileCounts& c, HistoryHeaderTable& table) {
  // Units 107 and 110 name the soil variant when the model has soil particles.
  const bool soil = c.soil_particle_count != 0;
  // The soil choice and the column markers read different fields of the counts:
  // soil_particle_count selects between two whole tables for two units, while particle_soil sets
  // markers inside the particle tables. Changing one has no effect on the other.
  switch (unit) {
    // The banner array converts to a span that takes its length from the array type. A record can
    // be added to a banner without a count to update here, but a wrong pairing of columns and
    // banner still compiles, so both names on a line need to be checked together.
    case kPblastSensorOutUnit: table = {pblast_sensor_columns(), kPblastSensorBanner}; return true;
    // The domain, contact and sensor tables of the particle files receive the counts because their
    // markers depend on the materials. The other builders return the same list on each call.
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
    // The variant is chosen by soil_particle_count alone: 0 gives the 15-column table and any
    // other value the 6-column one. The row writer has to make the same choice, or the values land
    // under the wrong headers.
    case kPblastContactOutUnit:
      // Both arms name HistoryHeaderTable because a bare braced list isn't allowed as an operand
      // of the conditional operator. Only the chosen arm is evaluated, so a single column vector
      // is built.
      table = soil ? HistoryHeaderTable{psoil_contact_columns(), kPsoilContactBanner}
                   : HistoryHeaderTable{pblast_contact_columns(), kPblastContactBanner};
      return true;
    // The same switch between variants as for the contact file, here 10 columns with soil
    // particles and 16 without.
    case kPblastOutUnit:
      table = soil ? HistoryHeaderTable{psoil_columns(), kPsoilBanner} : HistoryHeaderTable{pblast_columns(), kPblastBanner};
      return true;
    // A unit outside this group is an ordinary outcome and not an error: false tells the caller
    // that no table was filled. A new particle or SPH file needs its own case above, otherwise it
    // ends up here and gets no header from this function.
    default: return false;
  }
}
