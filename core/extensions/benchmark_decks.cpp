/*
 * Builds the command files of the built-in benchmark tests as text and writes the chosen one to
 * disk. setup_benchmark takes the option through parse_benchmark_option, gets the text from
 * benchmark_deck_text, which looks it up in benchmark_catalogue, and stores it under a name from
 * random_deck_name. The path is kept in written_deck, which links the writing to the removal:
 * remove_benchmark_deck deletes that file, called either directly or by the exit handler. Rejected
 * options and failed writes go through benchmark_error, which does not return.
 */
#include "core/extensions/benchmark_decks.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <initializer_list>
#include <string_view>

#include <fmt/format.h>

#include "core/database/exit.h"
#include "core/mesh/material_codes.h"

namespace {

// Lines joined, each ended by "\n".
std::string lines(std::initializer_list<std::string_view> list) {
  // Blocks made here can be joined with + and need no separator, because the last line is ended as
  // well.
  std::string text;
  for (std::string_view line : list) {
    text += line;
    text += '\n';
  }
  return text;
}

// The time and output block every test uses.
std::string timing_block() { return lines({"*TIME", "[%term]", "*OUTPUT", "[%term/100], [%term/1000], [%term*2]"}); }

// Tests 1-3: a block of Johnson-Cook copper of p-order `order`.
std::string element_test(int order) {
  // The box spans 1 by 1 by 0.5 and is divided 20 by 20 by 10, so the divisions have an edge of
  // 0.05 in every direction; change dx, dy and dz together to keep that. The po line is formatted
  // apart from the rest because it alone depends on `order`, and it must bring its own "\n".
  // timing_block refers to %term, so the parameter block has to define it, as in every other test.
  // With term = 0.2 its output line gives 0.002, 0.0002 and 0.4.
  return lines({"*PARAMETER", "term = 0.2", "dx   = 20", "dy   = 20", "dz   = 10"}) +
         fmt::format("po   = {}\n", order) + lines({"*UNIT_SYSTEM", "SI"}) + timing_block() +
         lines({"*CHANGE_P-ORDER", "P, 1, [%po]", "*COMPONENT_BOX", "1, 1, [%dx], [%dy], [%dz]",
                "0, 0, 0, 1, 1, 0.5", "*MAT_JC", "1, 8960, 117e9, 0.355",
                "65e6, 356e6, 0.37, 0.013, 1.05, 293, 1377, 1", "*PART", "1, 1", "*END"});
}

// The numbers are tied together by position: the detonation point at z = 0.15 lies halfway along
// the cylinder from z = 0.1 to 0.2, which lies inside the box that ends at z = 0.3, and the plate
// starts above it at z = 0.5. The 123 under *MAT_METAL is the number of the *CURVE that follows.
std::string particle_blast_with_structure() {
  return lines({"*PARAMETER", "term = 2.0e-3", "np   = 500000", "dx   = 10", "dy   = 10", "dz   = 2", "po   = 3",
                "*UNIT_SYSTEM", "SI"}) +
         timing_block() +
         lines({"*COMPONENT_BOX", "1, 1, [%dx], [%dy], [%dz]", "0, 0, 0.5, 1, 1, 0.52", "*CHANGE_P-ORDER",
                "P, 1, [%po]", "*MAT_METAL", "1, 7800.0, 207.0e9, 0.3", "123", "*PART", "1, 1", "*CURVE", "123",
                "0.0,  800.0e6", "0.1, 1000.0e6", "0.2, 1100.0e6", "0.3, 1150.0e6", "0.4, 1175.0e6",
                "1.0, 1200.0e6", "*PARTICLE_DOMAIN", "P, 1, [%np]", "0.0, 0.0, 0.0, 1.0, 1.0, 1.0",
                "0, 0, 1, 0, 0, 0", "*PARTICLE_SOIL", "1", "dry, 1", "*PARTICLE_HE", "2", "c4, 2",
                "*PARTICLE_DETONATION", "100", "0.5, 0.5, 0.15", "*GEOMETRY_BOX", "1",
                "0.0, 0.0, 0.0, 1.0, 1.0, 0.3", "*GEOMETRY_CYLINDER", "2", "0.5, 0.5, 0.1, 0.5, 0.5, 0.2, 0.1",
                "*END"});
}

// The two pipes meet at R1: the first runs from R1 to R2 and the second from 0 to R1, so a change
// of R1 moves both. The domain follows from the same parameters: its lower corner is -0.15 in x
// and -0.015308 - 0.1 = -0.115308 in y and z.
std::string particle_blast_without_structure() {
  return lines({"*PARAMETER", "term = 3.2e-5", "N    = 2.5e5", "L    = 0.3", "R1   = 0.012715", "R2   = 0.015308",
                "*UNIT_SYSTEM", "SI"}) +
         timing_block() +
         lines({"*PARTICLE_DOMAIN", "0, 0, [%N]", "[-%L/2], [-%R2-%L/3], [-%R2-%L/3], [%L], [%R2+%L/3], [%R2+%L/3]",
                "0, 0, 0, 0, 0, 0", "*PARTICLE_SPH", "1", "1, 1", "*PARTICLE_HE", "2", "c4, 2",
                "*PARTICLE_DETONATION", "100", "0, 0, 0", "*GEOMETRY_PIPE", "1", "0, 0, 0, [%L], 0, 0, [%R1], [%R2]",
                "*GEOMETRY_PIPE", "2", "0, 0, 0, [%L], 0, 0, 0, [%R1]", "*MAT_METAL", "1, 8600.0, 1.23e11, 0.3 ",
                "1", "*FUNCTION", "1", "65.0e6 + 200.0e6*(exp(-0.2*epsp) - exp(-5.0*epsp))", "*END"});
}

// The sphere has its centre at x = -rad and the radius rad, so it just touches x = 0, where the
// particle cylinder begins. Changing rad keeps that contact.
std::string smoothed_particles() {
  return lines({"*PARAMETER", "term = 7.8e-4", "np   = 200000", "rad  = 0.0025", "*UNIT_SYSTEM", "SI"}) +
         timing_block() +
         lines({"*COMPONENT_SPHERE", "1, 1, 4", "[-%rad], 0, 0, [%rad]", "*CHANGE_P-ORDER", "P, 1, 3",
                "*SMOOTH_MESH", "P, 1, 45.0", "*MAT_RIGID", "1, 7800.0", "*MAT_FLUID", "2, 1000.0, 2.25e9", "*PART",
                "1, 1", "*PARTICLE_DOMAIN", "P, 1, [%np], 0.0, 1.0e12", "-0.2, -0.2, -0.2,  0.5, 0.2, 0.2",
                "0, 0, 0, 0, 0, 0", "*PARTICLE_SPH", "1", "2, 1", "*GEOMETRY_CYLINDER ", "1",
                "0, 0, 0,  0.2, 0, 0,  0.025", "*INITIAL_VELOCITY", "P, 1, 884", "*END"});
}

// The sphere's lowest point is 0.015 - 0.005 = 0.01, the top of the box, so the two touch at the
// start. At 1000 downwards for 1.0e-5 the sphere could travel 0.01 at most without being slowed,
// which is the thickness of the box.
std::string contact_test_1() {
  return lines({"*PARAMETER", "term = 1.0e-5", "*UNIT_SYSTEM", "SI"}) + timing_block() +
         lines({"*COMPONENT_SPHERE", "1, 1, 6", "0.0, 0.0, 0.015, 0.005", "*COMPONENT_BOX", "2, 2, 20, 20, 10",
                "-0.02, -0.02, 0.0, 0.02, 0.02, 0.01", "*CHANGE_P-ORDER", "ALL, 0, 3", "*MAT_RIGID", "1, 7800.0",
                "*MAT_METAL", "2, 2700.0, 70.0e9, 0.3, 2", "2", "*FUNCTION", "2", "220.0e6 + 150.0e6*epsp^0.2",
                "*PROP_DAMAGE_CL", "2, 2", "3.0e8", "*PART", "1, 1, 0, 0, 45.0", "2, 2, 0, 0, 0, 5.0e-9",
                "*CONTACT", "1", "ALL, 0, ALL, 0", "*INITIAL_VELOCITY", "P, 1, 0.0, 0.0, -1000.0", "*END"});
}

std::string contact_test_2() {
  return lines({"*PARAMETER", "A       = 1850.0e6", "B       = 5100.0e6", "n       = 0.7464", "C       = 0.025",
                "Wc      = 50.0e6", "Wc0     = 15.3e6", "a       = 1.0e9", "b       = 4.0", "GI      = 1.0e4",
                "dmg_max = 1.0 - %Wc0/%Wc", "seed    = 123", "v0      = 500.0", "pf      = 1.0e15",
                "term    = 1.0e-5", "*UNIT_SYSTEM", "SI"}) +
         timing_block() +
         lines({"*COMPONENT_CYLINDER", "1, 1, 20, 6", "0.01, 0.0, 0.0, 0.02, 0.0, 0.0, 0.0025", "*COMPONENT_BOX",
                "2, 2, 1, 5, 5", "0.0201, -0.015, -0.015,  0.0221, 0.015, 0.015", "*GEOMETRY_BOX", "1",
                "0.015, -0.005, -0.005, 0.02, 0.005, 0.005", "*CHANGE_P-ORDER", "P, 1, 3, 1", "*MAT_METAL",
                "1, 7800.0, 2.08e11, 0.3, 1", "1, 0, 0, [%C], 1.0", "*FUNCTION", "1", "%A + %B*epsp^%n",
                "*PROP_DAMAGE_CL", "1, 2", "[%Wc], [%GI]", "*INITIAL_DAMAGE_RANDOM", "P, 1, [%a], [%b], [%dmg_max]",
                "*MAT_RIGID", "2, 7850.0 ", "*PART", "1, 1", "2, 2", "*CONTACT", "1",
                "ALL, 0, ALL, 0, 0.1, [%pf]", "0, 0, 0, 0, 0, 0, 40", "*INITIAL_VELOCITY", "P, 1, [%v0], 0.0, 0.0",
                "*BC_MOTION", "P, 2, XYZ, XYZ", "*END"});
}

// parse_benchmark_option returns these texts as its result, where an empty string means a valid
// option, so neither may be empty.
constexpr const char* kInvalidTest = " Invalid benchmark test id";
constexpr const char* kNoTest = " No benchmark test selected";
// Digits read of a test or device number.
constexpr std::size_t kMaxDigits = 9;

// The decimal number that `text` is; false when it holds anything but
// digits, no digit or more digits than kMaxDigits.
bool decimal_number(std::string_view text, int& value) {
  // `value` is written even when the text is rejected: "12x" leaves 12 and an overlong text leaves
  // 0. Callers must look at the result first.
  value = 0;
  // Nine digits reach 999999999 at most, which fits an int, so the sum below cannot overflow.
  // Leading zeros count as digits.
  if (text.empty() || text.size() > kMaxDigits) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = 10 * value + (c - '0');
  }
  return true;
}

// The written command file, removed at exit when the run ends before it is
// read.
std::string written_deck;

// std::atexit takes a plain function without arguments. After an earlier removal written_deck is
// empty and this does nothing.
void remove_written_deck_at_exit() { remove_benchmark_deck(); }

// The flush brings the message out before the run ends. Callers rely on this not returning:
// setup_benchmark goes on without checking again.
[[noreturn]] void benchmark_error(const std::string& text) {
  std::printf("%s\n", text.c_str());
  std::fflush(stdout);
  exit_program(1);
}

}  // namespace

// The position in this list is the test number users type, so a new test belongs at the end;
// inserting one earlier renumbers those after it. Every call builds all the texts again.
std::vector<BenchmarkTest> benchmark_catalogue() {
  return {
      {"Linear elements", element_test(1)},
      {"Quadratic elements", element_test(2)},
      {"Cubic elements", element_test(3)},
      {"Particle blast with element structure", particle_blast_with_structure()},
      {"Particle blast without element structure", particle_blast_without_structure()},
      {"Smoothed-particle hydrodynamics", smoothed_particles()},
      {"Contact test 1", contact_test_1()},
      {"Contact test 2", contact_test_2()},
  };
}

// The forms are told apart by where the first "t" and "g" stand: "t3" gives test 3, "gt3" test 3
// on device 0, and "g2t5" test 5 on device 2. Without "g" `device` is left untouched, so the
// caller must set it to -1 beforehand. Whether the test exists is not decided here: "t12" passes
// and is refused later by benchmark_deck_text.
std::string parse_benchmark_option(const std::string& option, int& test, int& device) {
  const std::size_t t = option.find('t');
  const std::size_t g = option.find('g');
  if (t == std::string::npos) return kInvalidTest;
  if (t + 1 == option.size()) return kNoTest;
  // Everything after "t" must be digits, so a "g" behind it, as in "t1g", is rejected here. Any
  // "g" still found below therefore stands before "t".
  if (!decimal_number(std::string_view(option).substr(t + 1), test) || test <= 0) return kInvalidTest;
  if (g == std::string::npos) {
    // Nothing but the test before "t".
    return t == 0 ? "" : kInvalidTest;
  }
  // "g" first, then only the device digits up to "t".
  if (g != 0) return kInvalidTest;
  // With g = 0 and t > 0 the length t - g - 1 cannot wrap below zero. For "gt3" it is 0 and the
  // view is empty.
  const std::string_view digits = std::string_view(option).substr(g + 1, t - g - 1);
  if (digits.empty()) {
    device = 0;
    return "";
  }
  // A local value keeps a rejected device number out of `device`.
  int value = 0;
  if (!decimal_number(digits, value)) return kInvalidTest;
  device = value;
  return "";
}

std::string benchmark_deck_text(int test, int device) {
  const std::vector<BenchmarkTest> catalogue = benchmark_catalogue();
  if (test < 1 || test > static_cast<int>(catalogue.size())) return {};
  std::string text;
  // Device -1 adds nothing, 0 adds the *GPU lines alone, and 2 adds "*GPU_DEVICE" and "2" as well.
  // These lines go before the test's own text.
  if (device >= 0) {
    text = lines({"*GPU", "1, 1, 1, 1"});
    if (device > 0) text += fmt::format("*GPU_DEVICE\n{}\n", device);
  }
  return text + catalogue[static_cast<std::size_t>(test - 1)].text;
}

std::string random_deck_name() {
  static constexpr char kAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  // A split-mix sequence started from the clock and the process: two starts
  // in the same second draw different names.
  static std::uint64_t state =
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
      (static_cast<std::uint64_t>(std::time(nullptr)) << 20) ^ static_cast<std::uint64_t>(::getpid());
  // The state is static and moves on with every character, so a second call in the same run
  // continues the sequence and gives another name.
  std::string name(20, '0');
  for (char& c : name) {
    state += 0x9e3779b97f4a7c15ULL;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    z ^= z >> 31;
    // 62 is the number of characters in kAlphabet without its closing NUL; the two must change
    // together.
    c = kAlphabet[z % 62];
  }
  return name;
}

// Returns the path of a fully written and closed file, or does not return at all. A relative
// `folder` gives a relative path, which is also the one used for the removal, so the working
// directory must stay the same until then.
std::string setup_benchmark(const std::string& option, const std::string& folder) {
  int test = 0, device = -1;
  const std::string rejected = parse_benchmark_option(option, test, device);
  if (!rejected.empty()) benchmark_error(rejected);
  const std::string text = benchmark_deck_text(test, device);
  if (text.empty()) benchmark_error(kInvalidTest);
  // A fresh name each time one exists already (bounded).
  const std::filesystem::path base = folder.empty() ? std::filesystem::path(".") : std::filesystem::path(folder);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string path = (base / random_deck_name()).string();
    // O_EXCL makes the call fail when the name exists, even as a link, so no existing file is
    // overwritten. Only that failure is worth a new name; others, such as a missing folder, end
    // the run at once.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) benchmark_error(fmt::format(" Error: can not write the benchmark command file {}", path));
    // Recorded before the first byte is written, so that a partly written file is also removed at
    // a normal exit.
    written_deck = path;
    static bool registered = false;
    if (!registered) {
      // Registered once per run. The handler is added after written_deck was constructed and so
      // runs before that string is destroyed.
      std::atexit(remove_written_deck_at_exit);
      registered = true;
    }
    std::size_t done = 0;
    while (done < text.size()) {
      // write may take fewer bytes than asked, so the loop goes on from `done`. An interrupted
      // call is repeated; any other error, or a result of 0, leaves `done` short, which the check
      // after the loop catches.
      const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    // Closed before the result is judged, so the descriptor is released on failure too. An error
    // reported only by close counts as a failed write.
    const bool closed = ::close(fd) == 0;
    if (done != text.size() || !closed) {
      benchmark_error(fmt::format(" Error: can not write the benchmark command file {}", path));
    }
    return path;
  }
  // No return follows, because benchmark_error does not come back.
  benchmark_error(" Error: can not write the benchmark command file: no free name in " + base.string());
}

void remove_benchmark_deck() {
  if (written_deck.empty()) return;
  std::error_code ignored;
  // The error_code form does not throw for a file that is already gone or cannot be removed.
  std::filesystem::remove(written_deck, ignored);
  // Clearing the path makes a second call harmless, in particular the one at exit, which could
  // otherwise delete a later file of the same name.
  written_deck.clear();
}

void benchmark_usage() {
  const std::vector<BenchmarkTest> catalogue = benchmark_catalogue();
  std::printf(" Usage: quentar bm=[options]\n\n");
  std::printf(" Options:\n");
  std::printf("   bm=t<id>            Start test <id>\n");
  std::printf("   bm=gt<id>           Start test <id> with GPU acceleration\n");
  std::printf("   bm=g<device>t<id>   Start test <id> with GPU acceleration on device <device>\n\n");
  std::printf(" Tests (%d):\n", static_cast<int>(catalogue.size()));
  // The printed number is k + 1, matching the index test - 1 in benchmark_deck_text.
  for (std::size_t k = 0; k < catalogue.size(); ++k) {
    std::printf("   %d: %s\n", static_cast<int>(k + 1), catalogue[k].title.c_str());
  }
  std::fflush(stdout);
  exit_program(0);
}
