// The blast formula of the air-blast load: peak overpressures and positive
// impulse of a charge at scaled distances 1 to 10 m/kg^(1/3) against the
// values of the empirical fits, the time history around arrival, the ground
// halving and the guards against a charge or distance that is not positive.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core/loads/air_blast.h"

namespace {

// A free-air charge whose scaled radius is 1 (c = 0.7937 W^(1/3) = 1), so
// that the path length in metres is the scaled distance.
const double kUnitCharge = 1.0 / (0.7937 * 0.7937 * 0.7937);

double pressure_at(double z, double t, double theta, double& beta) {
  return air_blast_pressure(kUnitCharge, 0.0, z, beta, theta, 0, t, BlastUnits{});
}

TEST(AirBlast, PeaksAndImpulseFollowTheFitsAtScaledDistances) {
  // Scaled distance; reflected and incident peak (kPa); reflected impulse of
  // the fit and impulse of the positive phase as the formula shapes it
  // (kPa ms = Pa s).
  struct Row {
    double z, reflected, incident, fit_impulse, phase_impulse;
  };
  const Row rows[] = {
      {1, 8151.85, 1353.7, 884.745, 884.745},   {2, 1059.21, 283.746, 363.833, 364.718},
      {3, 330.706, 115.726, 224.285, 236.931},  {5, 100.935, 43.23, 125.566, 122.276},
      {10, 31.5351, 14.8895, 59.3252, 51.4686},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.z);
    EXPECT_NEAR(blast_reflected_kpa(r.z), r.reflected, 1e-5 * r.reflected);
    EXPECT_NEAR(blast_incident_kpa(r.z), r.incident, 1e-5 * r.incident);
    EXPECT_NEAR(blast_reflected_impulse(r.z), r.fit_impulse, 1e-5 * r.fit_impulse);
    // Just after arrival (the scaled radius of the charge is 1 up to rounding).
    const double ta = blast_arrival_time(r.z) + 1e-12;
    double beta = -1.0;
    // Head-on at arrival: the reflected peak; grazing: the incident peak.
    EXPECT_NEAR(pressure_at(r.z, ta, 0.0, beta), 1000.0 * r.reflected, 1e-5 * 1000.0 * r.reflected);
    EXPECT_GT(beta, 0.0);
    EXPECT_NEAR(pressure_at(r.z, ta, std::numbers::pi / 2, beta), 1000.0 * r.incident, 1e-5 * 1000.0 * r.incident);
    // At 60 degrees the mean of both.
    EXPECT_NEAR(pressure_at(r.z, ta, std::numbers::pi / 3, beta), 500.0 * (r.reflected + r.incident),
                1e-5 * 1000.0 * r.reflected);
    // Positive impulse: Simpson's rule over the positive phase.
    const double td = 0.001 * blast_duration_ms(r.z);
    const int n = 20000;
    double sum = 0.0;
    for (int i = 0; i <= n; ++i) {
      const double w = i == 0 || i == n ? 1.0 : (i % 2 == 1 ? 4.0 : 2.0);
      sum += w * pressure_at(r.z, ta + td * i / n, 0.0, beta);
    }
    EXPECT_NEAR(sum * td / (3.0 * n), r.phase_impulse, 1e-3 * r.phase_impulse);
  }
}

TEST(AirBlast, HistoryIsZeroBeforeArrivalAndNegativeAfterThePositivePhase) {
  const double z = 3.0;
  const double ta = blast_arrival_time(z);
  const double td = 0.001 * blast_duration_ms(z);
  double beta = 7.0;
  EXPECT_EQ(pressure_at(z, ta * 0.999, 0.0, beta), 0.0);
  EXPECT_EQ(beta, 7.0);  // untouched before arrival
  const double peak = pressure_at(z, ta * 1.000001, 0.0, beta);
  EXPECT_NEAR(pressure_at(z, ta + td, 0.0, beta), 0.0, 1e-7 * peak);
  const double tn = 0.0139;  // negative phase per scaled charge for Z >= 1.9
  EXPECT_LT(pressure_at(z, ta + td + 0.5 * tn, 0.0, beta), -1e-3 * peak);
  EXPECT_NEAR(pressure_at(z, ta + td + tn, 0.0, beta), 0.0, 1e-7 * peak);
  EXPECT_EQ(pressure_at(z, ta + td + 1.01 * tn, 0.0, beta), 0.0);
}

TEST(AirBlast, ChargeOnTheGroundHalvesThePressureAndBadInputGivesNothing) {
  const double z = 2.5;
  const double w = 1.0;  // on the ground the scaled radius is W^(1/3) = 1
  double b1 = 0.0, b2 = 0.0;
  const double ta = blast_arrival_time(z);
  const double ground = air_blast_pressure(w, 0.0, z, b1, 0.0, 3, ta + 1e-4, BlastUnits{});
  const double free_air = air_blast_pressure(kUnitCharge, 0.0, z, b2, 0.0, 0, ta + 1e-4, BlastUnits{});
  EXPECT_NEAR(ground, 0.5 * free_air, 1e-6 * free_air);
  EXPECT_NEAR(b1, b2, 1e-9);
  double beta = 0.0;
  for (double bad : {0.0, -1.0, std::nan("")}) {
    EXPECT_EQ(air_blast_pressure(bad, 0.0, 1.0, beta, 0.0, 0, 1.0, BlastUnits{}), 0.0);
    EXPECT_EQ(air_blast_pressure(1.0, 0.0, bad, beta, 0.0, 0, 1.0, BlastUnits{}), 0.0);
  }
}

TEST(AirBlast, OtherUnitSystemsGiveTheSamePhysicalPressure) {
  // Millimetres, milliseconds, MPa (kg, mm, ms): length 1e3, time 1e3,
  // stress 1e-6, pressure x time 1e-3 per SI unit.
  const BlastUnits mm{1e3, 1e3, 1e-6, 1e-3};
  double b1 = 0.0, b2 = 0.0;
  const double t = blast_arrival_time(2.0) + 2e-4;
  const double si = air_blast_pressure(kUnitCharge, 0.0, 2.0, b1, 0.3, 0, t, BlastUnits{});
  const double model = air_blast_pressure(kUnitCharge, 0.0, 2000.0, b2, 0.3, 0, t * 1e3, mm);
  EXPECT_NEAR(model, si * 1e-6, 1e-9 * std::abs(si * 1e-6));
}

}  // namespace
