// The rebar commands as the set-up records see them: their keyword codes
// and whether the contact couples rebar nodes. Contact reads this while it
// sets up its definitions; the rebar room (core/rebar) builds on it.
#pragma once

// Command codes of the keyword store.

// Whether the model has the rebar coupling of the contact: rebar contact on
// and rebar commands given (every rebar command makes rebar nodes). Valid
// from the reading of the commands on, before the rebar records exist.
bool rebar_coupling_present();
