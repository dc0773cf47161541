// The element sums of the part records (energy_part_sums.cpp): the words of
// every element added into its part record, in element order, as the
// history rows read them.
#pragma once

namespace energy_rows {


// The element sums of the part records. Every word of a record is a sum
// over the part's elements in element order (and over each element's nodes
// in node order), and the words do not depend on each other: a team sums
// them in groups of words, one thread per group, each group in that same
// order, so every word gets the same bits for any number of threads. A
// thread keeps the words of the part it is summing in locals and writes them
// back when the part changes, so the threads do not share cache lines per
// element.
enum WordGroup : unsigned {
  kMassWords = 1u << 0,      // 10, 11, 23: mass, added mass, volume
  kKineticWords = 1u << 1,   // 13, 14: kinetic energies
  kVelocityWords = 1u << 2,  // 15-17: mass times velocity
  kMomentumWords = 1u << 3,  // 25-27: momentum with the added mass
  kCentreWords = 1u << 4,    // 20-22: centre of gravity
  kSpinWords = 1u << 5,      // 28-30: angular momentum
  kInertiaWords = 1u << 6,   // 31-36: inertia
  kErodedWords = 1u << 7,    // 19, 80-82 and the eroded masses
  kAllWords = (1u << 8) - 1,
};

// The word groups `groups` of every element into its part (lumped masses
// per element, so a node shared by several parts counts in each), with the
// kinetic energies 1/2 m v . v_next. part_eroded_mass[p - 1] receives the
// mass of part p's eroded elements. Returns the mass of the eroded elements.
double sum_element_words(unsigned groups, const double* v, const double* v_next, int part_count,
                         double* part_eroded_mass);

}  // namespace energy_rows
