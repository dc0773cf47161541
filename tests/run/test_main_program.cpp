// The command line of the quentar executable: early exits and option scan.
#include <gtest/gtest.h>

#include "tests/support/quentar_run.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>

#include "core/run/main_program.h"

namespace fs = std::filesystem;

namespace {

using quentar_test::RunResult;

// Passes no thread setting, unlike the gallery tests, which ask for one thread.
RunResult run_quentar(const std::string& args, const fs::path& folder) {
  return quentar_test::run_quentar(args, folder);
}

class Executable : public quentar_test::RunFolder {
 protected:
  // A reference, not a copy, so it shows whatever path the base class holds at the time of use.
  const fs::path& folder = folder_;
};

// The tests compare this text with the program's whole output, so the trailing blanks that pad
// some lines count as much as the words.
const std::string kUsage =
    " Usage: quentar [options]\n"
    "\n"
    " Options:\n"
    "   i=<input file>       Start an analysis with input file\n"
    "   d=<dump file>        Continue a run from its dump file\n"
    "   o=<folder>           Write results and reports there  \n"
    "   m=<n>                Set up only; n selects what stays\n"
    "   bm=t<n>              Run built-in benchmark test n    \n"
    "   bm=gt<n>             The same with GPU acceleration   \n"
    "   bm=g<device>t<n>     The same on GPU device <device>  \n"
    "   dll=<library>        Load a user-material library     \n"
    "   --compress           Compress the result database     \n"
    "   --list-out           Write list_out.txt before the run\n"
    "   --list-bm            List the benchmark tests and exit\n"
    "   --version, -v        Print version number and exit    \n"
    "   --help, -h           Print this text and exit         \n";

// An empty command line counts as a request for help, hence status 0 and not an error.
TEST_F(Executable, NoArgumentPrintsUsageAndCreatesNoFile) {
  const RunResult r = run_quentar("", folder);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output, kUsage);
  EXPECT_TRUE(fs::is_empty(folder));
}

// --help prints every option and ends well; an argument that is no option
// (a mistyped option, a file name without "i=") ends with status 1 and the
// usage before anything is read or written, wherever it stands.
TEST_F(Executable, HelpAndUnknownOptionsEndBeforeAnyFile) {
  struct Case {
    const char* args;
    int status;
    const char* unknown;  // the argument the error names, or nullptr
  };
  // In the third case --help wins over an input file that does not exist, and the folder out must
  // not appear either. In the last one a single dash before help makes an unknown option.
  const Case cases[] = {
      {"--help", 0, nullptr},
      {"-h", 0, nullptr},
      {"o=out --help i=missing.k", 0, nullptr},
      {"foo=bar", 1, "foo=bar"},
      {"i=deck.k --compres", 1, "--compres"},
      {"deck.k", 1, "deck.k"},
      {"o=out -help", 1, "-help"},
  };
  for (const Case& c : cases) {
    const RunResult r = run_quentar(c.args, folder);
    EXPECT_EQ(r.status, c.status) << c.args;
    if (c.unknown == nullptr) {
      EXPECT_EQ(r.output, kUsage) << c.args;
    } else {
      // The output holds both streams here: the error line with its blank line comes first, then
      // the usage.
      EXPECT_EQ(r.output, " Error: unknown command-line option: " + std::string(c.unknown) + "\n\n" + kUsage)
          << c.args;
    }
    EXPECT_TRUE(fs::is_empty(folder)) << c.args;
  }
}

TEST_F(Executable, VersionStopsTheScanWhereverItStands) {
  for (const char* args : {"-v", "--version", "o=out -v i=missing.k", "-v d=x"}) {
    const RunResult r = run_quentar(args, folder);
    EXPECT_EQ(r.status, 0) << args;
    // rfind with start position 0 can match only at the very beginning, so nothing may be printed
    // before the version line, and its padding blanks belong to the match.
    EXPECT_EQ(r.output.rfind(" QUENTAR Ravo Solver, version 5.0.320          \n", 0), 0u) << r.output;
    EXPECT_NE(r.output.find(" Built on "), std::string::npos);
  }
}

TEST_F(Executable, FreshRunWithoutInputFilePrintsUsageAfterOpeningReports) {
  // x=1 passes the option scan although the usage does not list it, while foo=bar is refused. The
  // command line is therefore not empty, and the run gets as far as opening its reports before it
  // finds that no input file was named.
  const RunResult r = run_quentar("x=1 --list-attr", folder);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output, kUsage);
  EXPECT_TRUE(fs::exists(folder / "quentar.info"));
  EXPECT_TRUE(fs::exists(folder / "quentar.att"));
  EXPECT_TRUE(fs::exists(folder / "quentar.bnfo"));
}

// Errors of the command line go to standard error, and a command file that
// cannot be read ends the run with status 1 before any file or folder is
// made (a set-up-only run and an output folder included).
TEST_F(Executable, CommandLineErrorsGoToStandardErrorAndWriteNothing) {
  struct Case {
    const char* args;
    const char* error;
  };
  // No deck.k exists in the folder, so the last two cases also fix the order of the checks: a bad
  // option or a bad m= value is reported before the input file is looked for.
  const Case cases[] = {
      {"i=no_such_deck.k", " Error: can not find input file no_such_deck.k\n"},
      {"o=out i=no_such_deck.k", " Error: can not find input file no_such_deck.k\n"},
      {"m=4 i=no_such_deck.k", " Error: can not find input file no_such_deck.k\n"},
      {"i=/dev/null", " Error: input file is not a regular file /dev/null\n"},
      {"i=deck.k --compres", " Error: unknown command-line option: --compres\n\n"},
      {"m=x i=deck.k", " Error: invalid value of option m=: x\n"},
  };
  // A file that cannot be opened reads as an empty string, so a missing error capture fails the
  // comparison with the expected text.
  const auto read_text = [](const fs::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  for (const Case& c : cases) {
    // The two captures lie beside the test folder, not in it, because the check that the folder is
    // empty would otherwise find them. For the same reason they are removed by hand after each
    // case.
    const fs::path out = fs::path(folder).parent_path() / (folder.filename().string() + ".stdout");
    const fs::path err = fs::path(folder).parent_path() / (folder.filename().string() + ".stderr");
    // The shell is called directly to keep the two streams apart. The paths are quoted against
    // blanks, while the arguments stay unquoted so that the shell splits them into words.
    const std::string command = "cd '" + folder.string() + "' && '" + quentar_test::solver_binary(QUENTAR_BINARY) +
                                "' " + c.args + " >'" + out.string() + "' 2>'" + err.string() + "'";
    const int raw = std::system(command.c_str());
    // std::system returns a wait status, not the exit code itself; a shell that did not exit
    // normally becomes -1 and cannot pass for the expected 1.
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 1) << c.args;
    EXPECT_EQ(read_text(err), c.error) << c.args;
    EXPECT_EQ(read_text(out).find("Error"), std::string::npos) << c.args;
    EXPECT_TRUE(fs::is_empty(folder)) << c.args;
    fs::remove(out);
    fs::remove(err);
  }
}

TEST_F(Executable, StaleErrorAndControlFilesAreDeletedAtStart) {
  for (const char* name : {".quentar.command", "quentar.err", "quentar.idx"}) {
    std::FILE* f = std::fopen((folder / name).c_str(), "w");
    std::fputs("old\n", f);
    std::fclose(f);
  }
  // x=1 is enough to get past the usage exit of an empty command line, and no deck is needed.
  run_quentar("x=1", folder);
  EXPECT_FALSE(fs::exists(folder / ".quentar.command"));
  EXPECT_FALSE(fs::exists(folder / "quentar.err"));
  EXPECT_FALSE(fs::exists(folder / "quentar.idx"));
}

TEST(CommandLine, OptionsAndPrefixes) {
  // A prefix keeps its separator and may end in a slash or a backslash: sub\c.k gives sub\, and
  // b.k gives an empty prefix. Prefixes and command files share their index.
  const RunConfig c = scan_command_line({"i=decks/a.k", "i=b.k", "i=sub\\c.k", "o=results",
                                         "--compress", "--list-out", "x=1", "--list-attr"});
  ASSERT_EQ(c.command_files.size(), 3u);
  EXPECT_EQ(c.command_files[0], "decks/a.k");
  EXPECT_EQ(c.directory_prefixes[0], "decks/");
  EXPECT_EQ(c.directory_prefixes[1], "");
  EXPECT_EQ(c.directory_prefixes[2], "sub\\");
  EXPECT_EQ(c.output_folder, "results");
  EXPECT_EQ(c.compression, 1);
  EXPECT_TRUE(c.list_out);
  EXPECT_FALSE(c.restart_run);
  EXPECT_TRUE(c.log_on);
}

TEST(CommandLine, ModeValueSetsFlagsAndReportSwitch) {
  struct Case {
    const char* arg;
    bool log_on;
    bool flag1, flag2, flag3, flag4, flag10;
    bool value_present;
  };
  // Flag k stands for the bit of value 2^(k-1): m=6 is 2 + 4 and sets flags 2 and 3 only. Flag 10
  // follows no bit of these values, since it is set even for m=0. That value still selects set-up
  // only, but does not count as a present mode value.
  const Case cases[] = {
      {"m=0", false, false, false, false, false, true, false},
      {"m=1", false, true, false, false, false, true, true},
      {"m=6", true, false, true, true, false, true, true},
      {"m=255", true, true, true, true, true, true, true},
  };
  for (const auto& k : cases) {
    const RunConfig c = scan_command_line({"i=a.k", k.arg});
    EXPECT_TRUE(c.setup_only) << k.arg;
    EXPECT_EQ(c.log_on, k.log_on) << k.arg;
    EXPECT_EQ(c.mode_flags[1], k.flag1) << k.arg;
    EXPECT_EQ(c.mode_flags[2], k.flag2) << k.arg;
    EXPECT_EQ(c.mode_flags[3], k.flag3) << k.arg;
    EXPECT_EQ(c.mode_flags[4], k.flag4) << k.arg;
    EXPECT_EQ(c.mode_flags[10], k.flag10) << k.arg;
    EXPECT_EQ(c.mode_value_present, k.value_present) << k.arg;
  }
}

TEST(CommandLine, BenchmarkForcesOneFileNoRestartNoReports) {
  // The second input file and the dump file are dropped without an error once bm= is given.
  const RunConfig c = scan_command_line({"bm=1", "i=a.k", "i=b.k", "d=dump.bin"});
  EXPECT_TRUE(c.benchmark_mode);
  EXPECT_EQ(c.command_files.size(), 1u);
  EXPECT_FALSE(c.restart_run);
  EXPECT_FALSE(c.log_on);
}

TEST(CommandLine, TooManyInputFilesIsAnError) {
  std::vector<std::string> args;
  for (int k = 0; k < 26; ++k) args.push_back("i=f" + std::to_string(k) + ".k");
  // The scan ends the process itself, so it runs in a child process of the death test. The empty
  // pattern accepts any error text; only status 1 counts.
  EXPECT_EXIT(scan_command_line(args), ::testing::ExitedWithCode(1), "");
}

TEST(CommandLine, OverLongArgumentIsAnErrorNotACut) {
  // The limit covers the whole argument with its prefix: 2 + 198 = 200 characters pass, and one
  // more ends the program.
  const std::string at_limit = "o=" + std::string(198, 'a');
  EXPECT_EQ(scan_command_line({at_limit}).output_folder.size(), 198u);
  EXPECT_EXIT(scan_command_line({at_limit + "b"}), ::testing::ExitedWithCode(1), "");
}

}  // namespace
