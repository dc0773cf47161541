// Data behind "*REGULARIZE": the elements of an entity are marked for mesh
// regularisation of damage, and during the run the extremes of two point
// quantities over each marked element's corner points are kept.
//
//   ip_reg_rdata       100 reals per command; reals 1-6 are the command's
//   ip_reg_<type>      per element: 0, or the number of the (last) command
//                      that marks it
//   ip_reg_eps_<type>  5 reals per element: 1 minimum and 2 maximum plastic
//                      strain over the corner points; for hexq and hexc
//                      3 the maximum of the second quantity over the corner
//                      points, 4 and 5 the plastic strain and second quantity
//                      at the centre (hexq: point 27; hexc: maxima over
//                      points 57-64)
// The plastic strain and the second quantity (METAL: the larger damage
// variable) of a point are found through the history layout of its
// material type.
#pragma once

#include <cstdint>

inline constexpr int kRegularizeRecordReals = 100;
inline constexpr int kRegularizeExtremes = 5;

struct RegularizeCommand {
  int entity_type = 0;
  int entity_id = 0;
  double reals[6] = {};
};

// Flags (1) the nodes of an entity in `flags` (entry node - 1).
using MarkEntityNodesFn = void (*)(int entity_type, int entity_id, std::int32_t* flags);

// Set-up, after the elements exist: allocates the arrays above when they are
// still empty, copies each command's reals and marks, per element type, the
// elements all of whose nodes belong to the command's entity.
void setup_regularize(const RegularizeCommand* commands, int count, MarkEntityNodesFn mark_entity_nodes);

// Once per step (the node-splitting driver): the extremes of every marked
// element of the types hexl to pric; nothing without commands.
void regularize_history_extremes();

// Number of "*REGULARIZE" commands set up (kept with the run state).
extern std::int32_t regularize_command_count;
