// The damage routine: advances the damage D of one integration point by one
// step for one of fifteen criteria (the numbers of the damage property
// commands, stored in parameter 80 of the material record):
//   1 Johnson-Cook           6 Quentar              11 adiabatic shear band
//   2 Cockcroft-Latham       7 MTSB                 12 Hosford-Coulomb
//   3 Quentar isotropic      8 brittle              13 Xue-Wierzbicki
//   4 Quentar anisotropic    9 C-L anisotropic      14 C-L regularize
//   5 strain                10 C-L (0/45/90)        15 Goldthorpe
// D >= 1 means the point has failed; what follows (zero stress, erosion or
// node splitting) is the caller's, by the failure mode. With failure modes 0
// and 1 D is capped at 1. A second variable D2 carries what a criterion
// accumulates besides D (work, viscous stress damage, an offset).
//
// Criterion 4 needs a total strain without shear components, which a solid
// element practically never has; the material set-up refuses it, and the
// routine ends the run with "Error: quentar damage not finished" should a
// user library still call it with a shear strain.
#pragma once

#include <cstdint>

extern "C" {
// Exported for user-material libraries; every argument by pointer, in this
// order: criterion, failure mode, 9 field references (0: constant, k: field
// value k of the point replaces the parameter), 9 parameters, D (in/out), D2
// (in/out), deviatoric stress (6), its von Mises value (in/out: computed by
// criterion 1 when 0), pressure (positive in compression), total strain (6,
// engineering shear), plastic strain after the step, plastic strain
// increment, strain rate (in/out: criterion 1 uses depsp / dt when 0),
// temperature, volumetric strain, direction matrix (3 unit rows d1, d2, d3).
// The time step is the run's current one; field values are those last
// published to the material-function context.
void damage_(const std::int32_t* itype, const std::int32_t* imode, const double* dref, const double* dpar,
             double* dmg, double* dmg2, const double* sdev, double* seff, double* pres, const double* strain,
             const double* epsp, const double* depsp, double* rate, const double* temp, const double* epsv,
             const double* dirs);
}

// Outcome of a point damage update: done, or criterion 4 met a shear strain.
enum DamageStatus : int { kDamageDone = 0, kDamageShearStrain = 1 };

// The point version: the same arguments by value or reference, the time step
// and the field values of the point (fields[k] is field k, index 0 unused).
DamageStatus damage_point(int itype, int imode, const double* dref, const double* dpar, double& dmg, double& dmg2,
                          const double* sdev, double& seff, double pres, const double* strain, double epsp,
                          double depsp, double& rate, double temp, double epsv, const double* dirs, double dt,
                          const double* fields);

// damage_point for the host models: a refused shear strain prints the
// message and ends the run with status 1.
void damage_update(int itype, int imode, const double* dref, const double* dpar, double& dmg, double& dmg2,
                   const double* sdev, double& seff, double pres, const double* strain, double epsp, double depsp,
                   double& rate, double temp, double epsv, const double* dirs, double dt);

// The end of a run whose damage step a criterion refused (a shear strain
// it cannot take): the message and status 1.
[[noreturn]] void refuse_shear_strain();

// Field values of the material-function context (fields[k] is field k).
const double* damage_field_values();

// The identity direction matrix, for models without material directions.
extern const double kIdentityDirections[9];
