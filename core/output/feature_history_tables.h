// The column-header tables of the feature history files, by family: each
// family's function fills the table of a unit of its files and returns
// false for any other unit (feature_history_header asks them in turn).
#pragma once

#include "core/output/feature_history_headers.h"

namespace history_tables {

// The data marker when the feature is present, the unused marker otherwise.
constexpr char active(bool present) { return present ? '!' : '.'; }

// Rigid bodies, connectors and loads (feature_history_connectors.cpp).
bool connector_history_header(int unit, HistoryHeaderTable& table);
// Particles, SPH, blast and powder-burn gas (feature_history_particles.cpp).
bool particle_history_header(int unit, const HistoryFileCounts& c, HistoryHeaderTable& table);

}  // namespace history_tables
