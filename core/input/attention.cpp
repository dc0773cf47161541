// Warning flags and the attention summary.
#include "core/input/attention.h"

#include <array>
#include <cstdio>
#include <string>

#include "core/input/report_writers.h"

// Indexed directly by flag number, so entry 0 stays unused.
std::int32_t warning_flags[kWarningFlagCount + 1] = {};

namespace {

struct FlagText {
  int flag;
  std::string_view text;
};

// Numbers may have gaps: a flag absent from this list can still be raised but has no text of its
// own.
constexpr FlagText kFlagTexts[] = {
    {1, " Nodes are located on both sides of a symmetry plane"},
    {2, " There are initial contact penetrations"},
    {3, " Suspicious input parameters in *PBLAST"},
    {5, " There are elements with bad aspect ratio"},
    {6, " Large tolerance in *MERGE definition"},
    {7, " Empty part set"},
    {8, " Empty node set"},
    {9, " Suspicious material data"},
    {10, " Rigid slave part in constraint based *MERGE"},
    {11, " Suspiciously large symmetry plane tolerance"},
    {12, " Using dump file that was generated with a different solver version"},
    {13, " Empty element set"},
    {14, " Obsolete symmetry plane definition, see manual description of *BC_SYMMETRY"},
    {15, " Curve used beyond its last data point"},
    {16, " Suspicious time step scale factor"},
    {17, " Please define ID's to the contact commands"},
    {18, " The penalty stiffness (pfac) in *CONTACT_SUPER should be positive"},
    {19, " SPH subsycling is possible, but requires dt_min=dt_max>0 in *TIME"},
    {20, " Contact calculations took a large share of the run time on the CPU: GPU acceleration may shorten "
         "them, see quentar.att"},
    {21, " *PROP_THERMAL is normally used together with *INITIAL_TEMPERATURE"},
    {22, " There are unreferenced parameters (*PARAMETER) in the command file"},
    {23, " Failed to position point connectors (*CONNECTOR_SPOT_WELD)"},
    {24, " Failed to connect glue line (*CONNECTOR_GLUE_LINE)"},
    {30, " Slave nodes in *MERGE without a master face, see quentar.info"},
    {31, " Contact deactivation time before activation time"},
    {32, " *BC_MOTION in directions that the *NODE constraint code fixes, see quentar.att"},
    {36, " *TRIM_HOLE holes that cut no element, see quentar.att"},
    {43, " *INITIAL_VELOCITY in directions that the *NODE constraint code fixes, see quentar.att"},
    {61, " *INITIAL_VELOCITY in directions that a *BC_SYMMETRY plane holds, see quentar.att"},
    {62, " *INITIAL_VELOCITY in directions that a *BC_MOTION holds, see quentar.att"},
};

// Spreads the list into a table indexed by flag number at compile time, leaving empty views in the
// gaps. An entry beyond the table would fail to compile, since the index is evaluated in a
// constant expression.
constexpr auto kTexts = [] {
  std::array<std::string_view, kWarningFlagCount + 1> texts{};
  for (const FlagText& entry : kFlagTexts) texts[entry.flag] = entry.text;
  return texts;
}();

void console_line(std::string_view text) {
  // The text is copied into a string because a string_view need not end in a null character, which
  // fputs requires.
  const std::string line = " " + std::string(text) + "\n";
  std::fputs(line.c_str(), stdout);
}

}  // namespace

void raise_warning_flag(int k) {
  // Numbers outside 1 to kWarningFlagCount are ignored, and raising a flag twice has the same
  // effect as once.
  if (k >= 1 && k <= kWarningFlagCount) warning_flags[k] = 1;
}

void clear_warning_flags() {
  for (int k = 1; k <= kWarningFlagCount; ++k) warning_flags[k] = 0;
}

std::string_view attention_text(int k) {
  // Returns an empty view both for a number out of range and for a flag without text, so callers
  // need only one test.
  return k >= 1 && k <= kWarningFlagCount ? kTexts[k] : std::string_view{};
}

// Prints the raised flags in numerical order and leaves them set, so a second call repeats the
// summary.
void print_attention_summary() {
  if (echo_enabled == 0) return;
  bool any = false;
  for (int k = 1; k <= kWarningFlagCount; ++k) {
    if (warning_flags[k] != 1) continue;
    // The heading waits for the first raised flag, and appears even if that flag has no text.
    if (!any) console_line("Attention:");
    any = true;
    if (!kTexts[k].empty()) console_line(kTexts[k]);
  }
  if (any) std::fputs("\n", stdout);
  std::fflush(stdout);
}

// Prints one flag's text at once, whether or not it is raised, and does not change its state; the
// summary can therefore show the same text again.
void print_attention_flag(int k) {
  if (echo_enabled == 0 || attention_text(k).empty()) return;
  console_line("Attention:");
  console_line(attention_text(k));
  std::fputs("\n", stdout);
  // Flushing makes the text appear now rather than when the output buffer fills.
  std::fflush(stdout);
}
