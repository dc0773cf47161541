// The virtual specimen test of "*SPECIMEN": one part acts as a tensile
// specimen whose hardening curve is identified while the run goes on. The
// expression intrinsic "specimen" reads the flow table; the test samples the
// plastic-strain distribution whenever the material reads a new interval of
// the table and refits the table to a saturation law from the second sample
// on.
#pragma once

inline constexpr int kSpecimenTableLength = 500;
inline constexpr int kSpecimenMaxSamples = 2000;

// Set-up (exactly one command): the record, the initial flow table and the
// output files.
void setup_specimen_test();
// The element list of the specimen part (both passes).
void setup_specimen_elements();
// Once per step, before the stress update.
void specimen_test_step();
// Whether the deck has a specimen test (its step reads the elements).
bool specimen_test_active();
// Flow stress of the table at the effective plastic strain.
double specimen_flow_stress(double plastic_strain);

// Refit of the whole table at sample k >= 2 (arrays from their first entry):
// the distribution rows, the flow table, the current elongation, the sampled
// work, forces and elongations.
void fit_specimen_flow_curve(const double* rows, double* table, double elongation, const double* energies,
                             const double* forces, const double* elongations, int samples, int table_length,
                             double width, double sigma0);
