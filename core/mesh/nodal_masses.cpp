#include "core/mesh/nodal_masses.h"

#include <algorithm>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/element_types.h"

namespace {

// Node ranges of equal fraction: nodes first..last get `fraction`.
struct FractionRange {
  int first;
  int last;
  double fraction;
};

// The fractions the set-up lumps the element mass (and volume) with: the
// mass the nodes move with. The kinetic energy, the momenta, the masses a
// split copy takes back and those taken away later all use the same ones, so
// the energy measure is that of the integrated motion. The decimal values
// are the ones used (the priq and pric rows are not normalised). The
// quadratic hexahedron takes 5/12, 1/6, 5/12 along each edge.
constexpr FractionRange kTetl[] = {{1, 4, 0.25}};
constexpr FractionRange kHexl[] = {{1, 8, 0.125}};
constexpr FractionRange kTetq[] = {{1, 4, 0.15625}, {5, 10, 0.0625}};
constexpr FractionRange kHexq[] = {{1, 8, 0.07233796296296297},
                                   {9, 20, 0.028935185185185185},
                                   {21, 26, 0.011574074074074073},
                                   {27, 27, 0.004629629629629629}};
constexpr FractionRange kTetc[] = {{1, 4, 0.09}, {5, 16, 0.032}, {17, 20, 0.064}};
constexpr FractionRange kHexc[] = {{1, 8, 0.037037037037037035},
                                   {9, 32, 0.018518518518518517},
                                   {33, 56, 0.009259259259259259},
                                   {57, 64, 0.004629629629629629}};
constexpr FractionRange kPril[] = {{1, 6, 0.16666666666666666}};
constexpr FractionRange kPriq[] = {{1, 6, 0.088235}, {7, 15, 0.031372}, {16, 18, 0.062745}};
constexpr FractionRange kPric[] = {{1, 6, 0.055803571428571425},  {7, 8, 0.022321428571428572},
                                   {9, 10, 0.027901785714285712}, {11, 12, 0.022321428571428572},
                                   {13, 16, 0.027901785714285712}, {17, 24, 0.022321428571428572},
                                   {25, 36, 0.011160714285714286}, {37, 38, 0.03198939732142857},
                                   {39, 40, 0.015994977937745194}};

template <std::size_t N>
double lookup(const FractionRange (&table)[N], int node) {
  for (const FractionRange& r : table)
    if (node >= r.first && node <= r.last) return r.fraction;
  return 0.0;
}

}  // namespace

double nodal_mass_fraction(int type, int node) {
  switch (type) {
    case ELEMENT_TETL: return lookup(kTetl, node);
    case ELEMENT_HEXL: return lookup(kHexl, node);
    case ELEMENT_TETQ: return lookup(kTetq, node);
    case ELEMENT_HEXQ: return lookup(kHexq, node);
    case ELEMENT_TETC: return lookup(kTetc, node);
    case ELEMENT_HEXC: return lookup(kHexc, node);
    case ELEMENT_PRIL: return lookup(kPril, node);
    case ELEMENT_PRIQ: return lookup(kPriq, node);
    case ELEMENT_PRIC: return lookup(kPric, node);
    default: return 0.0;
  }
}

void element_nodal_masses(int e, int type, double* nodal, double* added) {
  if (type == ELEMENT_SHELL) {
    const double m = pool_r[ip_shell_mass + e - 1];
    const std::int32_t* nodes = pool_i + ip_shell_node + kShellNodes * std::int64_t{e - 1};
    const bool triangle = nodes[2] == nodes[3];
    for (int k = 0; k < kShellNodes; ++k) {
      nodal[k] = triangle ? (k < 3 ? 0.3333333333333333 * m : 0.0) : 0.25 * m;
      added[k] = 0.0;
    }
    return;
  }
  if (!is_solid_type(type)) return;
  const double m = element_mass(e, type);
  const double s = std::max(1.0, element_mass_scale(e, type));
  const int n = kTypeNodes[type - 1];
  for (int k = 0; k < n; ++k) {
    nodal[k] = nodal_mass_fraction(type, k + 1) * m;
    added[k] = nodal[k] * (s - 1.0);
  }
}
