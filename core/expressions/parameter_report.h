// The parameter report: "[ COMMAND FILE PARAMETERS ]" in the report file,
// every parameter with its values and description grouped by the input file
// that defined it, and the list of parameters nothing referenced in the
// attention file (raising attention flag 22).
#pragma once

#include <cstdint>
#include <string>

// Writes the report; called once before the time loop.
void echo_parameters();

// The 13-character value fields of the report: a sign column ("-" or blank)
// followed by the number, left-adjusted.
std::string format_int_13(std::int32_t n);
std::string format_real_13(double x);
