/*
 * Keeps the tables that tie result variable names, numeric codes and material history positions
 * together, and works out which element variables a block of elements can supply.
 * ResultVariableNames starts with a fixed list of names and can be extended at run time, while
 * name_by_code reads a separate constant table. For elements, build_element_variable_catalogue
 * gathers the distinct material codes of the active elements and tests each catalogue row against
 * them, asking material_history_index for the scalar rows. The tables are constant, so the free
 * functions depend only on their arguments and need no set-up call.
 */
#include "core/persist/result_variables.h"
#include "core/mesh/material_codes.h"

#include <algorithm>
#include <iterator>

namespace {

// Entered by the ResultVariableNames constructor in this order. Each entry fits the 40 characters
// that add_name keeps, so has finds it under its full spelling; a longer one would be stored cut
// off.
constexpr std::string_view kFixedNames[] = {
    "Structure", "Stress", "Stress XX", "Stress YY", "Stress ZZ", "Stress XY", "Stress YZ", "Stress ZX",
    "Back Stress", "Backstress XX", "Backstress YY", "Backstress ZZ", "Backstress XY", "Backstress YZ",
    "Backstress ZX", "Strain", "Strain XX", "Strain YY", "Strain ZZ", "Strain XY", "Strain YZ", "Strain ZX",
    "Coordinate", "Coordinate X", "Coordinate Y", "Coordinate Z", "Coordinate Magnitude", "Displacement X",
    "Displacement Y", "Displacement Z", "Displacement Magnitude", "Velocity", "Velocity X", "Velocity Y",
    "Velocity Z", "Velocity Magnitude", "Acceleration", "Acceleration X", "Acceleration Y", "Acceleration Z",
    "Acceleration Magnitude", "SPH smoothing length", "SPH mass", "SPH pressure", "SPH density",
    "SPH free surface", "SPH effective plastic strain", "SPH effective stress", "SPH state", "SPH Stress XX",
    "SPH Stress YY", "SPH Stress ZZ", "SPH Stress XY", "SPH Stress YZ", "SPH Stress ZX",
    "Blast impulse intensity", "SPH impulse intensity", "Blast and SPH impulse intensity", "Surface pressure",
    "Contact pressure", "Friction stress", "Normalized friction", "Friction energy", "Contact wear",
    "Thickness reduction", "Thickness", "Added mass (%)", "Damage", "Density", "Effective plastic strain",
    "Volumetric strain", "Temperature", "Bulking pressure", "Creep strain", "Pressure", "Burn fraction",
    "Component thickness", "Geometric inelastic strain", "Effective strain rate", "Effective stress",
    "First principal stress", "Second principal stress", "Third principal stress",
    "First deviatoric principal stress", "Second deviatoric principal stress", "Third deviatoric principal stress",
    "Max shear stress", "Stress triaxiality ratio", "Normalized lode angle", "Lode angle", "Generic scalar",
    "Generic node scalar", "Generic vector X", "Generic vector Y", "Generic vector Z", "Generic vector magnitude"};

// Range-entry variable codes 0 to 58; empty where a code has no name.
constexpr std::string_view kCodeNames[59] = {
    "Stress XX", "Stress YY", "Stress ZZ", "Stress XY", "Stress YZ", "Stress ZX",
    "Strain XX", "Strain YY", "Strain ZZ", "Strain XY", "Strain YZ", "Strain ZX",
    "Backstress XX", "Backstress YY", "Backstress ZZ", "Backstress XY", "Backstress YZ", "Backstress ZX",
    "Coordinate X", "Coordinate Y", "Coordinate Z",
    "Displacement X", "Displacement Y", "Displacement Z", "Displacement Magnitude",
    "Velocity X", "Velocity Y", "Velocity Z", "Velocity Magnitude",
    "Acceleration X", "Acceleration Y", "Acceleration Z", "Acceleration Magnitude",
    "", "", "", "", "", "", "", "",
    "Pressure", "Effective stress", "First principal stress", "Second principal stress", "Third principal stress",
    "First deviatoric principal stress", "Second deviatoric principal stress", "Third deviatoric principal stress",
    "Max shear stress", "Stress triaxiality ratio", "Normalized lode angle", "Lode angle",
    "Generic scalar", "Generic node scalar",
    "Generic vector X", "Generic vector Y", "Generic vector Z", "Generic vector magnitude"};

// One row of the element catalogue. Its kind decides which field of the result entry receives the
// code: the tensor code for kVariableTensor, the scalar code otherwise.
struct CatalogueRow {
  std::int32_t kind;
  // Tensor codes (4000 to 4003 here) and scalar codes are separate sets. Only scalar codes are
  // looked up in kPositions.
  std::int32_t code;
  std::string_view name;
};

// Row order matters: row r becomes entry r of the catalogue that build_element_variable_catalogue
// returns, so moving a row moves its index for callers. The array bound is the shared constant, so
// the two change together. Surplus rows do not compile, but missing ones compile silently as rows
// with zero codes and an empty name.
constexpr CatalogueRow kCatalogue[kElementCatalogueRows] = {
    {kVariableTensor, 4001, "Stress"}, {kVariableTensor, 4000, "Strain"}, {kVariableTensor, 4003, "Back Stress"},
    {kVariableTensor, 4002, "Effective strain rate"},
    {kVariableScalar, 1, "Effective plastic strain"}, {kVariableScalar, 2, "Volumetric strain"},
    {kVariableScalar, 45, "Densification"}, {kVariableScalar, 3, "Temperature"}, {kVariableScalar, 4, "Damage"},
    {kVariableScalar, 41, "Damage tensile"}, {kVariableScalar, 42, "Damage spalling"},
    {kVariableScalar, 43, "Damage crushing"}, {kVariableScalar, 44, "Damage initial"},
    {kVariableScalar, 52, "Damage viscous"}, {kVariableScalar, 53, "Damage Mullins"},
    {kVariableScalar, 54, "Damage shear"}, {kVariableScalar, 55, "Damage fiber direction 1"},
    {kVariableScalar, 56, "Damage fiber direction 2"}, {kVariableScalar, 57, "Damage fiber direction 3"},
    {kVariableScalar, 58, "Damage fiber direction 4"}, {kVariableScalar, 5, "Bulking pressure"},
    {kVariableScalar, 6, "Creep strain"}, {kVariableScalar, 23, "Yield surface radius"},
    {kVariableScalar, 21, "Back stress magnitude"}, {kVariableScalar, 51, "Effective plastic strain rate"},
    {kVariableScalar, 59, "Burn fraction"}, {kVariableScalar, 60, "Flaw size"},
    {kVariableScalar, 61, "Stress intensity factor"}, {kVariableScalar, 62, "Martensite fraction"},
    {kVariableScalar, 63, "Void ratio"}, {kVariableScalar, 64, "Dynamic softening strain"},
    {kVariableScalar, 65, "Dynamic softening"}, {kVariableScalar, 66, "Viscous energy density"},
    {kVariableScalar, 67, "Dislocation density (deformed)"}, {kVariableScalar, 68, "Dislocation density (recrystallized)"},
    {kVariableScalar, 69, "Fraction of vacancies (deformed)"},
    {kVariableScalar, 70, "Fraction of vacancies (recrystallized)"}, {kVariableScalar, 71, "Grain size (deformed)"},
    {kVariableScalar, 72, "Grain size (recrystallized)"}, {kVariableScalar, 73, "Grain size (sub grain)"},
    {kVariableScalar, 74, "Fraction of recrystallized material"}, {kVariableScalar, 75, "Component thickness"},
    {kVariableScalar, 82, "Bulking strain"}, {kVariableScalar, 83, "Artificial dilatation"},
    {kVariableScalar, 84, "Geometric inelastic strain"}, {kVariableScalar, 24, "JC Field density"},
    {kVariableScalar, 25, "JC Field shear modulus"}, {kVariableScalar, 26, "JC Field bulk modulus"},
    {kVariableScalar, 27, "JC Field A"}, {kVariableScalar, 28, "JC Field B"}, {kVariableScalar, 29, "JC Field n"},
    {kVariableScalar, 30, "JC Field C"}, {kVariableScalar, 31, "JC Field m"}, {kVariableScalar, 32, "JC Field T0"},
    {kVariableScalar, 33, "JC Field Tm"}, {kVariableScalar, 34, "JC Field eps0"}, {kVariableScalar, 35, "JC Field Cp"},
    {kVariableScalar, 36, "JC Field k"}, {kVariableScalar, 37, "JC Field Wc0"}, {kVariableScalar, 38, "JC Field c1"},
    {kVariableScalar, 39, "JC Field C2"}, {kVariableScalar, 40, "JC Field Wc"},
    {kVariableScalar, 7, "Strength tensile A"}, {kVariableScalar, 8, "Strength tensile B"},
    {kVariableScalar, 9, "Strength compress A"}, {kVariableScalar, 10, "Strength compress B"},
    {kVariableScalar, 11, "Strength matrix A"}, {kVariableScalar, 12, "Strength matrix B"},
    {kVariableScalar, 13, "Delamination"}, {kVariableScalar, 14, "Damage_a"}, {kVariableScalar, 15, "Damage_b"},
    {kVariableScalar, 16, "Damage_c"}, {kVariableScalar, 17, "Damage_ab"}, {kVariableScalar, 18, "Damage_bc"},
    {kVariableScalar, 19, "Damage_ca"}, {kVariableScalar, 46, "Damage_tf"}, {kVariableScalar, 47, "Damage_cf"},
    {kVariableScalar, 48, "Damage_tm"}, {kVariableScalar, 49, "Damage_cm"},
    {kVariableScalar, 76, "Damage tensile fill direction"}, {kVariableScalar, 77, "Damage tensile wrap direction"},
    {kVariableScalar, 78, "Damage compression fill direction"},
    {kVariableScalar, 79, "Damage compression wrap direction"}, {kVariableScalar, 80, "Damage in-plane Matrix"},
    {kVariableScalar, 81, "Damage matrix"}};

// (scalar code, position) pairs of one group of material type codes.
struct HistoryPosition {
  // Scalar code as used in kCatalogue, and the key of the lookup.
  std::int16_t code;
  // Index counted from 0, so 0 is a real position and not a sign of absence.
  std::int16_t position;
};
// Both lists are views of arrays that the compiler creates for the initialiser. In kPositions
// those arrays live as long as the table itself; a row built as a local and copied out would be
// left pointing at dead storage.
struct MaterialPositions {
  std::initializer_list<int> materials;
  std::initializer_list<HistoryPosition> positions;
};

// The first group that contains a material code is the only one consulted, so a material belongs
// in one group with its complete set of pairs. Listing a material also takes away the default
// plastic strain position: group 4 and 39 has only code 3, so code 1 is not found for it.
const MaterialPositions kPositions[] = {
    {{1}, {{3, 6}, {4, 7}, {44, 8}}},
    {{2}, {{1, 0}, {3, 2}, {4, 3}, {23, 6}}},
    {{3}, {{1, 0}, {3, 1}, {4, 2}, {21, 14}, {23, 7}, {42, 3}, {75, 27}, {83, 28}}},
    {{4, 39}, {{3, 0}}},
    {{6}, {{1, 0}, {3, 16}, {4, 14}, {20, 7}}},
    {{7}, {{1, 0}, {4, 4}, {45, 1}}},
    {{9}, {{46, 6}, {47, 7}, {48, 8}, {49, 9}}},
    {{20}, {{1, 0}, {4, 3}, {5, 1}, {45, 4}}},
    {{21}, {{1, 0}, {4, 1}, {41, 3}, {45, 4}}},
    {{22}, {{1, 7}, {4, 8}}},
    {{23}, {{7, 13}, {8, 14}, {9, 15}, {10, 16}, {11, 17}, {12, 18}, {13, 19}, {14, 20}, {15, 21}, {16, 22},
            {17, 23}, {18, 24}, {19, 25}}},
    {{24}, {{1, 0}, {3, 3}, {4, 4}, {6, 1}, {23, 12}}},
    {{26}, {{4, 0}}},
    {{27}, {{1, 0}, {4, 4}, {23, 3}, {45, 1}}},
    {{28}, {{3, 61}, {66, 60}}},
    {{29}, {{1, 16}, {3, 18}, {4, 17}, {23, 21}, {24, 0}, {25, 1}, {26, 2}, {27, 3}, {28, 4}, {29, 5},
            {30, 6}, {31, 7}, {32, 8}, {33, 9}, {34, 10}, {35, 11}, {36, 12}, {37, 13}, {38, 14}, {39, 15},
            {40, 20}}},
    {{31}, {{1, 0}, {4, 5}, {41, 4}, {43, 3}, {44, 2}}},
    {{32}, {{1, 0}, {3, 3}, {4, 1}}},
    {{33}, {{1, 0}, {4, 2}, {20, 13}, {23, 19}}},
    {{34, 51}, {{1, 9}, {4, 7}, {23, 18}, {41, 2}, {43, 3}, {44, 5}, {45, 4}, {51, 6}}},
    {{37}, {{43, 17}, {76, 13}, {77, 14}, {78, 15}, {79, 16}, {80, 18}}},
    {{40}, {{1, 4}, {52, 1}, {53, 0}}},
    {{41}, {{1, 0}, {3, 2}, {4, 3}, {23, 1}}},
    {{42}, {{1, 0}, {45, 1}}},
    {{43}, {{4, 10}, {53, 12}, {54, 11}}},
    {{44}, {{1, 0}, {55, 12}, {56, 13}, {57, 14}, {58, 15}, {81, 2}}},
    {{45}, {{4, 9}, {45, 8}, {75, 17}}},
    {{46}, {{1, 0}, {45, 14}, {59, 1}}},
    {{47}, {{4, 0}, {60, 7}, {61, 12}}},
    {{48}, {{1, 20}, {3, 4}, {23, 19}, {62, 7}, {84, 23}}},
    {{49}, {{1, 0}, {2, 2}, {23, 3}, {63, 6}}},
    {{50}, {{1, 0}, {3, 1}, {4, 2}, {23, 5}, {42, 3}, {64, 6}, {65, 7}}},
    {{52}, {{1, 0}, {3, 1}, {4, 2}, {67, 4}, {68, 5}, {69, 7}, {70, 8}, {71, 9}, {72, 10}, {73, 11}, {74, 12}}},
    {{53}, {{1, 0}, {4, 5}, {41, 4}, {43, 3}, {44, 2}, {82, 1}}},
};

// Goes from element to part to material to type code. Part and material numbers count from 1,
// hence the subtraction at each lookup. A number outside its table gives 0 before the table is
// read, so elements without a part or material are harmless here and simply report code 0.
int material_of_element(int e0, const std::int32_t* part, const std::int32_t* part_matid, int part_count,
                        const std::int32_t* mat_type, int material_count) {
  const int p = part[e0];
  if (p < 1 || p > part_count) return 0;
  const int m = part_matid[p - 1];
  if (m < 1 || m > material_count) return 0;
  return mat_type[m - 1];
}

}  // namespace

// The fixed names go through add_name like later ones, so they share its storage and its length
// limit.
ResultVariableNames::ResultVariableNames() {
  for (std::string_view n : kFixedNames) add_name(n);
}

// Stores at most 40 characters and returns a view of the stored copy, not of the argument. Each
// string has its own heap object, so the view stays valid when the vector grows and moves its
// pointers; strings held directly in the vector could move their characters. Duplicates are not
// filtered out, so a caller that wants unique names asks has first.
std::string_view ResultVariableNames::add_name(std::string_view name) {
  names_.push_back(std::make_unique<std::string>(name.substr(0, 40)));
  return *names_.back();
}

// Compares whole strings exactly, including case. A name longer than 40 characters never matches,
// even after add_name has taken it, because only its shortened form is stored.
bool ResultVariableNames::has(std::string_view name) const {
  return std::any_of(names_.begin(), names_.end(), [&](const auto& n) { return *n == name; });
}

// Code 41 gives "Pressure". Codes 33 to 40 lie inside the table but are empty, so they return the
// same empty view as a code below 0 or above 58. The view refers to constant data and does not
// expire.
std::string_view name_by_code(int code) {
  if (code < 0 || code >= static_cast<int>(std::size(kCodeNames))) return {};
  return kCodeNames[code];
}

// Returns the history position of a scalar code for a material type code, or -1 when the material
// does not have it. Material 51 shares a group with 34, so code 1 gives 9; material 2 with code 41
// gives -1. Compare the result with -1 rather than testing it for zero.
int material_history_index(int code, int material) {
  for (const MaterialPositions& group : kPositions) {
    if (std::find(group.materials.begin(), group.materials.end(), material) == group.materials.end()) continue;
    for (const HistoryPosition& p : group.positions)
      if (p.code == code) return p.position;
    // A listed material ends the search here, without falling through to the plastic strain
    // default below.
    return -1;
  }
  // Every other material code keeps its plastic strain first.
  return code == kPlasticStrainCode ? 0 : -1;
}

// Every row gets its kind, name and code whether or not the variable is available; only the
// present flag depends on the elements. With no elements, or none active, the flag is false in all
// rows. The arrays are not read when count is 0.
ElementVariableCatalogue build_element_variable_catalogue(int count, const std::int32_t* fail,
                                                          const std::int32_t* part, const std::int32_t* part_matid,
                                                          int part_count, const std::int32_t* mat_type,
                                                          int material_count) {
  ElementVariableCatalogue catalogue{};
  // Distinct material codes of the active elements.
  std::vector<int> codes;
  for (int e = 0; e < count; ++e) {
    // A nonzero fail value removes the element, so a material whose elements have all failed no
    // longer makes its variables present.
    if (fail[e] != 0) continue;
    const int f = material_of_element(e, part, part_matid, part_count, mat_type, material_count);
    // Keeping each code once makes the row tests below scale with the number of materials in use
    // instead of the number of elements.
    if (std::find(codes.begin(), codes.end(), f) == codes.end()) codes.push_back(f);
  }
  for (int r = 0; r < kElementCatalogueRows; ++r) {
    const CatalogueRow& row = kCatalogue[r];
    ElementVariableEntry& entry = catalogue[r];
    entry.kind = row.kind;
    entry.name = row.name;
    if (row.kind == kVariableTensor) {
      entry.tensor_code = row.code;
      // One non-rigid material among the active elements is enough, so a block mixing rigid and
      // deformable parts still offers the tensors.
      entry.present = std::any_of(codes.begin(), codes.end(), [](int f) { return f != MAT_RIGID; });
    } else {
      entry.scalar_code = row.code;
      // One material with a position is enough. With codes 1 and 26 active, "Damage" is present
      // (positions 7 and 0) and "Temperature" is too, through material 1 alone, but "Effective
      // plastic strain" is absent because both are listed without code 1. Present therefore does
      // not mean that every element has the variable, and the position must be looked up per
      // material.
      entry.present =
          std::any_of(codes.begin(), codes.end(), [&](int f) { return material_history_index(row.code, f) != -1; });
    }
  }
  return catalogue;
}
