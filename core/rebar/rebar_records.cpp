/*
 * Holds the shared rebar state; a reset zeroes everything except the time step, which becomes
 * 1e20.
 */
#include "core/rebar/rebar_records.h"

RebarState rebar_state{};

void reset_rebar_state() {
  rebar_state = RebarState{};
  rebar_state.rebar_time_step = 1e20;
}
