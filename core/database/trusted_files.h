// Files whose code the solver runs (user-material libraries, the material
// library): checks that nobody but their owners can swap them.
#pragma once

#include <string>

// Resolves `path` against the current folder (links followed) into
// `absolute`. False, with the reason in `reason`, when it names no regular
// file, or when the file or one of its folders can be written by every user
// (a folder with the sticky bit is safe: others cannot replace its files).
bool trusted_code_file(const std::string& path, std::string& absolute, std::string& reason);

// The same for a folder whose files the solver runs: false when it is no
// folder or when it or a folder above it can be written by every user.
bool trusted_folder(const std::string& path, std::string& absolute, std::string& reason);

// The folder of the running program (empty when it cannot be found).
std::string program_folder();
