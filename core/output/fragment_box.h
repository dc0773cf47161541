// The equivalent box of a fragment: a rectangular block of the fragment's
// volume along its principal axes whose side lengths reproduce the
// proportions of its principal moments. Fragment detection calls it once per
// fragment for the fragment output.
#pragma once

// volume: the fragment's volume V; tensor: the symmetric 3x3 tensor T of the
// fragment, column by column, whose principal values l1, l2, l3 relate to the
// box like the principal moments of a uniform block (squared sides
// proportional to l2 + l3 - l1, l1 + l3 - l2, l1 + l2 - l3). shape: the three
// edge vectors a*e1, b*e2, c*e3 (nine single-precision reals). A fragment
// without a real box (V not positive, a side term not positive, values not
// finite) gets nine zeros.
void compute_fragment_box(double volume, const double* tensor, float* shape);
