// Decks of small meshed blocks for the set, selection and part tests.
#pragma once

#include <fmt/format.h>

#include <string>

namespace set_test {

// An n x n x n block of unit hexahedra with its lowest corner at (x0, 0, 0):
// node IDs from first_node, element IDs from first_element, all in `part`.
inline std::string hex_block(int n, int part, double x0 = 0.0, int first_node = 1, int first_element = 1,
                             double size = 1.0) {
  auto id = [&](int i, int j, int k) { return first_node + i + (n + 1) * (j + (n + 1) * k); };
  std::string text = "*NODE\n";
  for (int k = 0; k <= n; ++k)
    for (int j = 0; j <= n; ++j)
      for (int i = 0; i <= n; ++i)
        text += fmt::format("{}, {:.17g}, {:.17g}, {:.17g}\n", id(i, j, k), x0 + size * i, size * j, size * k);
  text += "*ELEMENT_SOLID\n";
  int e = first_element;
  for (int k = 0; k < n; ++k)
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i)
        text += fmt::format("{}, {}, {}, {}, {}, {}, {}, {}, {}, {}\n", e++, part, id(i, j, k), id(i + 1, j, k),
                            id(i + 1, j + 1, k), id(i, j + 1, k), id(i, j, k + 1), id(i + 1, j, k + 1),
                            id(i + 1, j + 1, k + 1), id(i, j + 1, k + 1));
  return text;
}

// Node ID of grid point (i, j, k) of a block made by hex_block.
inline int block_node(int n, int i, int j, int k, int first_node = 1) {
  return first_node + i + (n + 1) * (j + (n + 1) * k);
}

}  // namespace set_test
