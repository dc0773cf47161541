// Rebar histories: the rows of sensor_rebar.out and rebar.out, the rebar
// parts' contribution to the part and energy sums, and the installation of
// the per-step rebar hooks.
#pragma once

// One row per rebar sensor: position and velocity of its node, stress,
// bond stress, force, bond force, plastic strain and rate, damage and the
// distance from the material point of the node's set-up host.
void write_rebar_sensors();
// One row per rebar part: mass of the live bars, kinetic, elastic, plastic
// and slip energy.
void write_rebar_history();
// Rebar parts into the part records (mass, kinetic and elastic energy, the
// internal energy set to elastic plus plastic) and the slip energy into the
// dissipated rebar energy of the balance.
void rebar_part_sums();
// The coupling, velocity, history and energy hooks of the rebar stages.
void install_rebar_hooks();
