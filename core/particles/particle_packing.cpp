/*
 * Holds two constant tables, the library of packing spheres and a hundred ascending thermal
 * quantiles, and computes the summed volume of the library spheres.
 */
#include "core/particles/particle_packing.h"

#include <cmath>

// The array size is fixed by kPackingSpheres; an include with fewer entries would leave zero
// spheres at the end.
const PackingSphere kPackingLibrary[kPackingSpheres] = {
#include "core/particles/packing_library.inc"
};

// Sums the cubed radii and applies 4/3 pi once: radii 1 and 2 give 9, hence 37.7. Overlaps are not
// deducted.
double packing_library_volume() {
  double sum = 0.0;
  for (const PackingSphere& s : kPackingLibrary) sum += s.r * s.r * s.r;
  return 4.0 * M_PI / 3.0 * sum;
}

// Single-precision values widened to double, as the table is kept.
const double kThermalQuantiles[100] = {
    0.009f, 0.018f, 0.027f, 0.036f, 0.053f, 0.062f, 0.071f, 0.080f, 0.089f, 0.098f,
    0.107f, 0.116f, 0.125f, 0.134f, 0.143f, 0.152f, 0.161f, 0.170f, 0.180f, 0.188f,
    0.198f, 0.207f, 0.208f, 0.217f, 0.226f, 0.235f, 0.245f, 0.254f, 0.263f, 0.273f,
    0.283f, 0.292f, 0.302f, 0.312f, 0.321f, 0.331f, 0.341f, 0.351f, 0.361f, 0.371f,
    0.382f, 0.392f, 0.402f, 0.413f, 0.423f, 0.434f, 0.445f, 0.455f, 0.466f, 0.477f,
    0.489f, 0.500f, 0.511f, 0.523f, 0.535f, 0.547f, 0.559f, 0.571f, 0.583f, 0.596f,
    0.608f, 0.621f, 0.634f, 0.648f, 0.661f, 0.675f, 0.689f, 0.704f, 0.718f, 0.733f,
    0.749f, 0.764f, 0.780f, 0.797f, 0.814f, 0.831f, 0.849f, 0.868f, 0.887f, 0.907f,
    0.927f, 0.949f, 0.971f, 0.994f, 1.018f, 1.044f, 1.071f, 1.100f, 1.131f, 1.164f,
    1.199f, 1.238f, 1.282f, 1.330f, 1.386f, 1.453f, 1.535f, 1.645f, 1.822f, 3.000f,
};
