// Material directions for the result database: for every directional
// material (metal, forming, orthotropic, multilayer orthotropic, fabric) the
// current direction vectors of each of its elements that have not failed,
// averaged over the element's corner integration points.
//
// A group is one directional material with at least one such element; groups
// are in ascending material index, elements in ascending user ID, directions
// 1 to d of the material.
#pragma once

#include <cstdint>

// Directions per element of a material: 3 for the metal, forming and
// orthotropic types, the layer count for the multilayer orthotropic type,
// the number of carried directions for the fabric; 0 for the others.
int material_direction_count(int material);

// Pass 1 sets the three counts (elements, direction vectors, groups) and
// touches nothing else; any other pass fills the arrays
// (fill_material_directions), which the caller sized from the counts.
void material_directions(std::int32_t& element_count, std::int32_t& vector_count, std::int32_t& group_count,
                         std::int32_t* directions_per_element, std::int32_t* element_offsets,
                         std::int32_t* vector_offsets, std::int32_t* element_list, double* vectors,
                         std::int32_t* material_ids, int pass);

// Fills per group its directions per element and material user ID, the
// element and vector offsets (groups + 1 entries from 1), the element user
// IDs and the unit vectors (3 reals each); counts the groups again.
void fill_material_directions(std::int32_t& group_count, std::int32_t* directions_per_element,
                              std::int32_t* element_offsets, std::int32_t* vector_offsets,
                              std::int32_t* element_list, double* vectors, std::int32_t* material_ids);
