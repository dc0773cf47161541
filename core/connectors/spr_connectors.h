// SPR connectors ("*CONNECTOR_SPR", self-piercing rivets): a slave and a
// master part joined at the origin of a coordinate system, each side carried
// by a node cloud or one element (connector_search.h). The separation of the
// side points, split into a normal part along the master side's direction
// and a tangential part, drives a damage variable with a mixed-mode factor;
// the force rises to its peak and softens to zero at damage 1, after which
// the connector carries nothing but stays in the model.
//
// Arrays (named arrays, carried by the restart dump):
//   ip_spr_idata  50 integers per connector, ip_spr_rdata 60 reals
//   ip_spr_ptr_snode / _mnode, ip_spr_snode / _mnode, ip_spr_sfun / _mfun
//                 the side lists (connector_search.h)
//   ip_spr_sforce / _mforce  force of the step per side entry (single precision)
#pragma once

inline constexpr int kSprInts = 50;
inline constexpr int kSprReals = 60;

// Model set-up: records, side lists and "[ SPR CONNECTORS ]".
void setup_spr_connectors();

// The SPR stage of the time step and its force law.
void spr_connectors_step();
void spr_connector_forces();

// Absorbed energy, called before and after the velocity update.
void spr_connector_work();
