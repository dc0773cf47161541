#include "core/input/keyword_codes.h"
// What the mesh editors, the surface-flaw seeding and the weld generation
// ask of model set-up, which owns the selectors and the random sequence:
// model set-up fills one record of these entry points and hands it over.
#pragma once

#include <cstdint>

struct MeshEditServices {
  // Flags (index node - 1, zeroed by the caller) of every node of the
  // entity; an unknown entity sets entity_id to -1, an entity type no
  // selector knows sets entity_type to -1 (nothing is reported: command 0).
  void (*mark_entity_nodes)(std::int32_t* flags, int& entity_type, int& entity_id) = nullptr;
  // Member node IDs of the stored "*SET_NODE" definition of set_id: count
  // entries from members (zero entries included, in stored order); an
  // unknown set becomes -1 and leaves members null.
  void (*find_node_set)(int& set_id, const std::int32_t*& members, std::int64_t& count) = nullptr;
  // The run's random sequence: the first-draw step of the surface samplers
  // and the next single-precision number in (0, 1].
  void (*random_first_draw)() = nullptr;
  float (*random_uniform)() = nullptr;
};

// Keyword codes of the commands.
inline constexpr int kTransformMeshCylindrical = 106;
inline constexpr int kTransformMeshCartesian = 109;
inline constexpr int kFlawSurfaceRandom = 152;
inline constexpr int kRedistributeMeshCartesian = 153;

