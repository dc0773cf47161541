// Include files: an "*INCLUDE" line makes the reader continue in another file
// and come back afterwards.
//
// The lines after the command give an optional transformation text (a line
// that is nothing but one double-quoted text) and then the name line. The
// include's content is framed in the line list by "*TRANSFORM" (with the
// transformation text as its title and the data lines that follow the name
// line) and "*TRANSFORM_END", so that a transformation applies to it. A name is
// taken relative to the directory of the file that names it; an absolute
// name is used as given; "\" separates directories like "/". A file in binary
// form (two sequential records: the number R of text records, then R x 80
// characters) is read from the binary include buffer. "*INCLUDE_BINARY" lines
// are only stored; their files are read later.
#pragma once

#include <string>
#include <string_view>

#include "core/input/input_line.h"

// Handles an "*INCLUDE" (or, with binary_form, "*INCLUDE_BINARY") command line
// just read from the current file: reads its lines, stores the framing lines
// and opens the include as the next channel.
void read_include(const InputLine& command_line, bool binary_form);

// The path of an include name written in a file whose directory is
// including_directory: "\" becomes "/"; an absolute name stays as it is.
std::string include_path(std::string_view name, std::string_view including_directory);

// The directory part of a path: up to and including its last "/" or "\"
// (empty when there is none).
std::string directory_part(std::string_view path);
