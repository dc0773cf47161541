// Overpressure of a free-field blast wave from a TNT charge on one face:
// the simplified empirical fits of a hemispherical surface burst (SI: kPa,
// ms, m/kg^(1/3)) as exponentials of polynomials in ln Z, with a modified
// Friedlander positive phase and a parabolic negative phase.
#pragma once

#include <cstdint>

// Model units per SI unit of length, time, stress and pressure x time.
struct BlastUnits {
  double length = 1.0;
  double time = 1.0;
  double stress = 1.0;
  double impulse = 1.0;
};

// The model's factors from its unit system.
BlastUnits model_blast_units();

// Gauge pressure (model units) at time t on a face at path length r (model
// units) from a charge of w kg TNT, seen at incidence angle theta (radians);
// t0 is added to t. ground != 0: charge on the ground (surface burst), 0: in
// free air (charge halved). beta receives the decay coefficient once the
// wave has arrived. A charge or distance that is not positive gives 0.
double air_blast_pressure(double w, double t0, double r, double& beta, double theta, int ground, double t,
                          const BlastUnits& units);

// The fits at scaled distance z (m/kg^(1/3)), SI units: reflected and
// incident peak overpressure (kPa), positive-phase duration per scaled
// charge (ms), reflected impulse per scaled charge (kPa ms) and the arrival
// time per scaled charge (s).
double blast_reflected_kpa(double z);
double blast_incident_kpa(double z);
double blast_duration_ms(double z);
double blast_reflected_impulse(double z);
double blast_arrival_time(double z);
// The peak fits with the branch chosen by z and the polynomial taken at m.
double blast_reflected_fit(double z, double m);
double blast_incident_fit(double z, double m);
