// Edits of command-file texts shared by the deck tests.
#pragma once

#include <cstdio>
#include <sstream>
#include <string>

namespace quentar_test {

// The command file with the four nodes of every "*ELEMENT_SHELL" line
// ("id, part, n1, n2, n3, n4") in the other order: the shell normals turned
// round.
inline std::string flip_shell_nodes(const std::string& text) {
  std::istringstream in(text);
  std::string out, line;
  bool shells = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '*') shells = line == "*ELEMENT_SHELL";
    int id, part, n1, n2, n3, n4;
    if (shells && std::sscanf(line.c_str(), "%d, %d, %d, %d, %d, %d", &id, &part, &n1, &n2, &n3, &n4) == 6)
      line = std::to_string(id) + ", " + std::to_string(part) + ", " + std::to_string(n1) + ", " +
             std::to_string(n4) + ", " + std::to_string(n3) + ", " + std::to_string(n2);
    out += line + "\n";
  }
  return out;
}

}  // namespace quentar_test
