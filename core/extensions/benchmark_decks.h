// Benchmark mode: eight built-in test models. "bm=t<id>" writes test <id>'s
// command file under a random name into the output folder and runs it as the
// only command file ("bm=gt<id>" and "bm=g<device>t<id>" put the GPU
// commands before it); the file is removed once it has been read.
// "--list-bm" prints the usage and the list of tests.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct BenchmarkTest {
  std::string title;
  std::string text;  // command-file lines, each ended by "\n"
};

// The tests in their order (test k is entry k - 1).
std::vector<BenchmarkTest> benchmark_catalogue();

// Option "t<id>", "gt<id>" or "g<device>t<id>": the test number and the
// device (-1 without "g", 0 for "gt"). Returns the message of a rejected
// option (" Invalid benchmark test id", " No benchmark test selected"), empty
// when the option is valid.
std::string parse_benchmark_option(const std::string& option, int& test, int& device);

// The text of a test's command file with the GPU lines its device asks for
// (empty when the test does not exist).
std::string benchmark_deck_text(int test, int device);

// A 20-character name of letters and digits, drawn from our own generator.
std::string random_deck_name();

// Checks the option, writes the command file into `folder` (created
// exclusively, readable by its owner only) and returns its path. A rejected
// option, a test this build cannot run (the particle and SPH tests) and a
// file that cannot be written end the run with a message and status 1. The
// file is removed at exit if the run ends before removing it.
std::string setup_benchmark(const std::string& option, const std::string& folder);

// Removes the command file setup_benchmark wrote (once it has been read).
void remove_benchmark_deck();

// Prints the usage and the list of tests and ends the run with status 0.
[[noreturn]] void benchmark_usage();
