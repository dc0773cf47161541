// The main program: command line, start-up, set-up, the reports before the
// time loop, the loop and the finish.
#pragma once

#include <string>
#include <vector>

// Run configuration taken from the command line.
struct RunConfig {
  std::vector<std::string> command_files;      // "i=", in the order given (at most 25)
  std::vector<std::string> directory_prefixes; // each file's text up to its last "/" or "\"
  std::string output_folder;                   // "o="
  std::string restart_file;                    // "d="
  std::string user_library;                    // "dll="
  std::string benchmark;                       // "bm="
  bool restart_run = false;
  bool setup_only = false;
  bool mode_value_present = false;
  bool mode_flags[11] = {};  // flags 1..10 from the bits of the "m=" value
  bool log_on = true;
  bool benchmark_mode = false;
  bool list_out = false;
  bool list_benchmarks = false;
  int compression = 0;
};

constexpr int kMaxCommandFiles = 25;
constexpr int kArgumentLength = 200;

// Reads the arguments into a configuration. Prints the version banner and ends
// the run with status 0 when "--version" or "-v" is met.
RunConfig scan_command_line(const std::vector<std::string>& args);

// Sets the mode flags from the value of "m=".
void set_mode_flags(RunConfig& config, long value);

// Run information that the result database stores: the solver version and
// the date of the run.
struct RunInformation {
  std::string solver_version;
  std::string simulation_date;
};
extern RunInformation run_information;

// The dashed date line of the report file ("----|6/7/2021 2:05:09 PM|---"),
// kept as the simulation date of the run information.
void write_date_stamp();

// "list_out.txt": the first 40 characters of the file name of every open unit
// 100 to 199.
void write_list_out();

int main_program(int argc, char** argv);
