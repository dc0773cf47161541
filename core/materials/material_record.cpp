/*
 * Maps a stored material type code to its report name and a parameter slot to its place on the
 * input card, and holds the one instance of the run-wide flags together with the routine that
 * returns it to the start-up state.
 */
#include "core/materials/material_record.h"

#include <array>

MaterialRunFlags material_flags = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

namespace {

// Indexed directly by stored type code, so the order is binding: a name left out would shift the
// later ones and still compile, with an empty name filling the end.
constexpr std::array<std::string_view, kMaterialTypeCount + 1> kDisplayNames = {
    "",
    "elastic",
    "Johnson-Cook",
    "metal",
    "rigid",
    "",
    "forming",
    "granular",
    "fluid",
    "orthotropic elastic",
    "user defined 1",
    "user defined 2",
    "user defined 3",
    "user defined 4",
    "user defined 5",
    "user defined python 1",
    "user defined python 2",
    "user defined python 3",
    "user defined python 4",
    "user defined python 5",
    "Johnson-Holmquist ceramic",
    "Holmquist-Johnson-Cook concrete",
    "foam",
    "composite damage",
    "creep",
    "orthotropic for fiber composites",
    "multi-layer orthotropic",
    "granular with cap",
    "Mooney-Rivlin",
    "Johnson-Cook (field version)",
    "tissue dispersed",
    "ceramic",
    "visco-plastic",
    "forming with R-values",
    "concrete",
    "cable",
    "composite",
    "woven composite",
    "rebar",
    "powder burn",
    "Bergstrom-Boyce",
    "Zerilli-Armstrong",
    "Hoek-Brown",
    "Hybrix",
    "fabric",
    "viscous foam",
    "Lee-Tarver",
    "glass",
    "TRIP",
    "modified Cam clay",
    "HSS",
    "concrete 2018",
    "Tarnvel",
    "MMC",
};

}  // namespace

std::string_view material_display_name(int stored_type) {
  if (stored_type < 1 || stored_type > kMaterialTypeCount) return {};
  return kDisplayNames[stored_type];
}

CardPosition parameter_card_position(int k) {
  if (k <= 6) return {1, k + 1};
  return {(k + 1) / 8 + 1, (k + 1) % 8 + 1};
}

void reset_material_flags() {
  material_flags = MaterialRunFlags{};
  // Must follow the assignment above, which zeroes this flag too.
  material_flags.gpu_material_update = 1;
}
