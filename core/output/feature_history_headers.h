// Column-header tables of the history files of the model's features (nodes,
// elements, sensors, sections, coordinate systems, rigid bodies, connectors,
// loads, particles and SPH). open_history_files writes them; the writers of
// the rows follow the column order given here.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "core/output/history_files.h"

// One column-header line: its marker ('!' data, '.' abscissa or unused,
// '$' identifier), its text with the "*" where the label goes, and the label.
struct HistoryColumn {
  char marker;
  std::string_view text;
  std::int32_t code;
};

// The column-header lines of a file and its banner records.
struct HistoryHeaderTable {
  std::vector<HistoryColumn> columns;
  std::span<const std::string_view> banner;
};

// Fills the table of the feature file on the unit; false for a unit whose
// header is not a feature file's (energy.out, part.out, contact.out, dt.out
// and units without a history file).
bool feature_history_header(int unit, const HistoryFileCounts& counts, HistoryHeaderTable& table);
