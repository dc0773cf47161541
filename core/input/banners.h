// The usage text, the version banner and the banner at the start of each run.
#pragma once

#include <string>
#include <string_view>

// The version number of this build; the version text is "version " and it.
constexpr std::string_view kQuentarVersion = "5.0.320";

// "version " followed by the version number, blank-padded to 25 characters.
std::string run_version_text();
// Month, day and year of the build, "at" and the time of day, blank-padded to
// 30 characters ("Mar  7 2025 at 14:03:59").
std::string run_build_date_text();

// "QUENTAR Ravo Solver (" + the version text without trailing blanks + ")".
std::string product_line(std::string_view version_text);

// The usage text on the console.
void print_usage();
// The version banner on the console: product and version, notice, contact
// lines and the build date.
void print_version(std::string_view version_text, std::string_view build_date_text);
// The run banner: the header of "quentar.att", then the product and contact
// lines on the console and in "quentar.info". Does nothing while echo_enabled
// is 0.
void write_run_banner(std::string_view version_text);
