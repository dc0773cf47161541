// The count-allocate-fill protocol of model set-up.
//
// A set-up feature that builds lists of data-dependent length is a routine
// taking a pass number and an array of sizes: pass 1 only counts and returns
// the sizes; the driver allocates the named arrays at exactly those sizes;
// pass 2 fills them and returns the sizes it actually wrote. run_two_pass
// runs the three steps and checks that pass 2 wrote exactly what pass 1
// counted, so that a fill pass can never run past the arrays sized for it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

template <std::size_t N>
using PassCounts = std::array<std::int64_t, N>;

// Prints " Error: set-up of <feature> wrote ... where ... were counted" with
// both size lists and ends the run with status 1.
[[noreturn]] void report_two_pass_mismatch(std::string_view feature, std::span<const std::int64_t> counted,
                                           std::span<const std::int64_t> written);

// feature(pass, counts) fills counts (zeroed before each pass);
// allocate(const counts&) sizes the arrays and returns false when there is
// nothing to fill (pass 2 is then skipped). Returns the counts of pass 1.
template <std::size_t N, typename Feature, typename Allocate>
PassCounts<N> run_two_pass(std::string_view name, Feature&& feature, Allocate&& allocate) {
  PassCounts<N> counted{};
  feature(1, counted);
  if (!allocate(static_cast<const PassCounts<N>&>(counted))) return counted;
  PassCounts<N> written{};
  feature(2, written);
  if (written != counted) report_two_pass_mismatch(name, counted, written);
  return counted;
}
