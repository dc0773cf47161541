// The "*NODE" and "*ELEMENT_SOLID" blocks of a box of nx x ny x nz linear
// hexahedra of edge h, all in part 1, for the benchmarks that generate
// their decks.
#pragma once

#include <cstdio>
#include <ostream>

namespace bench_support {

inline void write_block_mesh(std::ostream& out, int nx, int ny, int nz, double h) {
  auto id = [&](int i, int j, int k) { return 1 + i + (nx + 1) * (j + (ny + 1) * k); };
  char line[160];
  out << "*NODE\n";
  for (int k = 0; k <= nz; ++k)
    for (int j = 0; j <= ny; ++j)
      for (int i = 0; i <= nx; ++i) {
        std::snprintf(line, sizeof line, "%8d %15.6f %15.6f %15.6f\n", id(i, j, k), h * i, h * j, h * k);
        out << line;
      }
  out << "*ELEMENT_SOLID\n";
  int e = 0;
  for (int k = 0; k < nz; ++k)
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) {
        std::snprintf(line, sizeof line, "%8d %7d %7d %7d %7d %7d %7d %7d %7d %7d\n", ++e, 1, id(i, j, k),
                      id(i + 1, j, k), id(i + 1, j + 1, k), id(i, j + 1, k), id(i, j, k + 1), id(i + 1, j, k + 1),
                      id(i + 1, j + 1, k + 1), id(i, j + 1, k + 1));
        out << line;
      }
}

}  // namespace bench_support
