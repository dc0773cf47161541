/*
 * Resolves a path with canonical, which follows links and fails on a missing target, then walks
 * from the containing folder up to the root and rejects the path where stat shows a folder that
 * every user may write. Both checks share this walk; the one for files first tests the file's own
 * type and mode.
 */
#include "core/database/trusted_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace {

// Writable by every user: a file always, a folder only without the sticky
// bit.
bool writable_by_all(const struct stat& st) {
  if ((st.st_mode & S_IWOTH) == 0) return false;
  // Mode 0666 on a file and 0777 on a folder give true, 1777 on a folder gives false.
  return !(S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) != 0);
}

// False, with the reason, when `folder` (resolved) or one of the folders
// above it can be written by every user.
bool trusted_folders(const std::filesystem::path& resolved, std::string& reason) {
  struct stat st {};
  for (std::filesystem::path folder = resolved;; folder = folder.parent_path()) {
    if (::stat(folder.c_str(), &st) == 0 && writable_by_all(st)) {
      reason = "its folder " + folder.string() + " can be written by every user";
      return false;
    }
    // The parent of the root is the root itself, so without this test the loop would never end.
    if (folder == folder.root_path() || folder.empty()) break;
  }
  return true;
}

}  // namespace

bool trusted_code_file(const std::string& path, std::string& absolute, std::string& reason) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path resolved = fs::canonical(fs::path(path), error);
  if (error) {
    reason = "no such file";
    return false;
  }
  absolute = resolved.string();
  struct stat st {};
  if (::stat(absolute.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    reason = "not a regular file";
    return false;
  }
  if (writable_by_all(st)) {
    reason = "the file can be written by every user";
    return false;
  }
  return trusted_folders(resolved.parent_path(), reason);
}

bool trusted_folder(const std::string& path, std::string& absolute, std::string& reason) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path resolved = fs::canonical(fs::path(path), error);
  if (error || !fs::is_directory(resolved, error)) {
    reason = "no such folder";
    return false;
  }
  absolute = resolved.string();
  return trusted_folders(resolved, reason);
}

std::string program_folder() {
  char self[4096];
  const ssize_t length = ::readlink("/proc/self/exe", self, sizeof(self) - 1);
  if (length <= 0) return {};
  // readlink writes no terminating NUL; the size passed above keeps one byte free for it.
  self[length] = '\0';
  return std::filesystem::path(self).parent_path().string();
}
