// "*OUTPUT_J_INTEGRAL": the J-integral of a crack front as a contour
// integral over a cylinder around it, written to "J_integral.out" (unit
// 140).
//
// A local coordinate system places the front: its origin lies on the front,
// its z axis runs along it and its x axis points in the direction of crack
// growth. The cylinder of the given radius around the z axis, over the axial
// extent of the elements it passes through, is covered at set-up with a
// regular grid of sampling points, each replaced by the nearest integration
// point of the element containing it (entries of ip_jintegral_ip). At
// output times J = sum over the entries of (W n1 - t . du/dx1) dA / B, with
// W the strain-energy density, n the radial direction, t the traction on
// the cylinder and B the thickness.
//
// JIntegralRecord, per definition in command order: 100 integers in
// ip_jintegral_idata and 100 reals in ip_jintegral_rdata.
//   integers  1 ID; 2-3 first and last entry; 4 coordinate system ID
//   reals     1 the area one sampling point stands for; 2 the radius; 3 the
//             thickness (the axial extent for 0); 100 the spacing found by
//             the first pass
#pragma once

#include <cstdint>

#include "core/records/two_pass.h"

inline constexpr int kJIntegralRecordInts = 100;
inline constexpr int kJIntegralRecordReals = 100;

// Model set-up, twice: pass 1 counts the sampling points (sizes[0]) and
// writes the title table of "J_integral.out" (when history output is on) and
// the report heading; the caller allocates ip_jintegral_ip with 4 x
// sizes[0]; pass 2 fills it and writes the report blocks. The caller
// allocates the records first. A cylinder that passes through no selected
// element gets no entries, a report line saying so and a J of 0.
void setup_j_integrals(int pass, PassCounts<1>& sizes);

// At history output times: one row of "J_integral.out" per definition.
void write_j_integrals();

// Allocates the records and the entry list and runs both passes when
// J-integrals are defined; keeps the count for the history driver.
void setup_j_integral_stage();
