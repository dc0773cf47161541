// The output folder in which the solver places the files it writes.
#pragma once

#include <string>
#include <string_view>

// The folder text given by "o=", ending in "/" when it is not empty; empty by
// default (files then go to the working directory).
std::string& output_folder();

// Sets the output folder from the "o=" text: trailing blanks are cut and one
// "/" is appended when anything is left.
void set_output_folder(std::string_view text);

// output_folder() followed directly by the file name.
std::string output_path(std::string_view file_name);
