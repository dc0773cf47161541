#include "core/mesh/material_codes.h"
// The vocabulary of the result database: the fixed variable names, the
// variable codes of range entries, the element-variable catalogue of an
// element block and where a scalar variable sits in each material's history.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Fixed names as stored, and names added at run time (kept until the object
// dies, so range entries may refer to them for the whole run).
class ResultVariableNames {
 public:
  ResultVariableNames();
  // Keeps a copy of the name (cut to 40 characters) and returns it.
  std::string_view add_name(std::string_view name);
  // True when `name` is one of the fixed names.
  bool has(std::string_view name) const;

 private:
  std::vector<std::unique_ptr<std::string>> names_;
};

// Name of a range-entry variable code (0 to 58); empty for codes without one.
std::string_view name_by_code(int code);

// Kinds of catalogue rows.
inline constexpr int kVariableTensor = 1010;
inline constexpr int kVariableScalar = 1008;

struct ElementVariableEntry {
  std::int32_t kind = 0;         // kVariableTensor or kVariableScalar
  std::int32_t tensor_code = 0;  // tensors: 4000 strain, 4001 stress, 4002 strain rate, 4003 back stress
  std::int32_t scalar_code = 0;  // scalars: the code material_history_index looks up
  std::string_view name;
  bool present = false;
};

inline constexpr int kElementCatalogueRows = 85;
using ElementVariableCatalogue = std::array<ElementVariableEntry, kElementCatalogueRows>;

// The 85 rows in their fixed order with present flags: a scalar row is
// present when some element with fail flag 0 has a material holding the
// variable, a tensor row when some such element is not rigid (code 4).
// fail and part are per element (part indices from 1); part_matid maps a
// part index to its material (from 1), mat_type a material to its stored
// type code; out-of-range indices count as "no material".
ElementVariableCatalogue build_element_variable_catalogue(int count, const std::int32_t* fail,
                                                          const std::int32_t* part, const std::int32_t* part_matid,
                                                          int part_count, const std::int32_t* mat_type,
                                                          int material_count);

// Position (from 0) of the scalar variable `code` in the history of a point
// of material type code `material`, or -1.
int material_history_index(int code, int material);

inline constexpr int kBackStressCode = 20;
inline constexpr int kDamageCode = 4;
inline constexpr int kPlasticStrainCode = 1;
// Named history variables: 25 per user material number (type codes 10-19).
inline constexpr int kNamedHistorySlots = 250;
inline constexpr int kNamedSlotsPerMaterial = 25;
