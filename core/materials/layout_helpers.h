// Report lines and parameter checks shared by the per-type steps of the
// material set-up (layouts_*.cpp): a labelled real or integer line of the
// material report, a table of slot rows, and message 256 at the card
// position of a field that a point update divides by.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/input/messages.h"
#include "core/input/report_writers.h"
#include "core/materials/material_type_steps.h"

namespace layout {

inline constexpr int kMessageValueNotPositive = 256;

inline void real_line(std::string_view label, double value) { echo_real(report_label(label), value, 30); }
inline void int_line(std::string_view label, std::int32_t value) { echo_int(report_label(label), value, 30, 1); }

struct Row {
  int k;
  std::string_view label;
};

template <std::size_t N>
void real_rows(const MaterialStepContext& c, const Row (&rows)[N]) {
  for (const Row& r : rows) real_line(r.label, c.slot(r.k));
}

// Ends the run with message 256 at the card position of slot k.
inline void reject_field(const MaterialStepContext& c, int k) {
  const CardPosition at = parameter_card_position(k);
  input_error(c.command(), c.record, c.line(at.line), at.field, kMessageValueNotPositive, 1);
}

// Slot k must be greater than 0 (NaN fails too).
inline void require_positive(const MaterialStepContext& c, int k) {
  if (!(c.slot(k) > 0.0)) reject_field(c, k);
}

}  // namespace layout
