/*
 * Keeps one process-wide folder prefix and joins file names to it: "out " and "log" give
 * "out/log".
 */
#include "core/database/run_paths.h"

std::string& output_folder() {
  static std::string folder;
  return folder;
}

void set_output_folder(std::string_view text) {
  const std::size_t last = text.find_last_not_of(' ');
  std::string& folder = output_folder();
  // Blank text must not become "/", the root directory.
  if (last == std::string_view::npos) {
    folder.clear();
    return;
  }
  folder.assign(text.substr(0, last + 1));
  folder.push_back('/');
}

std::string output_path(std::string_view file_name) {
  std::string path = output_folder();
  path.append(file_name);
  return path;
}
