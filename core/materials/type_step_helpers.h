// Report lines and parameter checks shared by the per-type steps of the
// material set-up (*_type_steps.cpp): a labelled real or integer line of the
// material report, a table of slot rows, and the input errors at the card
// position of a field whose value a point update cannot take (message 256
// for a divisor that must be larger than 0, 171 for a value outside its
// range, 36/37/38 for the density and the elastic pair).
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "core/input/message_codes.h"
#include "core/input/messages.h"
#include "core/input/report_writers.h"
#include "core/materials/material_type_steps.h"

namespace type_step {


inline void real_line(std::string_view label, double value) { echo_real(fitted_report_label(label), value, 30); }
inline void int_line(std::string_view label, std::int32_t value) { echo_int(fitted_report_label(label), value, 30, 1); }

struct Row {
  int k;
  std::string_view label;
};

template <std::size_t N>
void real_rows(const MaterialStepContext& c, const Row (&rows)[N]) {
  for (const Row& r : rows) real_line(r.label, c.slot(r.k));
}

// Ends the run with `message` (default 256) at the card position of slot k.
inline void reject_field(const MaterialStepContext& c, int k, int message = kMessageValueMustBePositive) {
  const CardPosition at = parameter_card_position(k);
  input_error(c.command(), c.record, c.line(at.line), at.field, message, 1);
}

// Slot k must be greater than 0 (NaN fails too).
inline void require_positive(const MaterialStepContext& c, int k) {
  if (!(c.slot(k) > 0.0)) reject_field(c, k);
}
inline void require_positive(const MaterialStepContext& c, std::initializer_list<int> slots) {
  for (const int k : slots) require_positive(c, k);
}

// Slot k must lie in [low, high] (NaN fails too): message 171. Moduli
// whose 0 means "none" take [0, kNoLimit].
inline void require_range(const MaterialStepContext& c, int k, double low, double high) {
  if (!(c.slot(k) >= low && c.slot(k) <= high)) reject_field(c, k, kMessageInvalidValue);
}
inline void require_not_negative(const MaterialStepContext& c, std::initializer_list<int> slots) {
  for (const int k : slots) require_range(c, k, 0.0, kNoLimit);
}

// Density, Young's modulus and Poisson's ratio in the slots `rho`, `E` and
// `nu` (0: not checked, e.g. given by a curve or function): rho > 0 and
// E > 0 (messages 36, 37), 0 <= nu < 0.5 (message 38), each at its field.
inline void require_elastic_constants(const MaterialStepContext& c, int rho, int E, int nu) {
  if (rho != 0 && !(c.slot(rho) > 0.0)) reject_field(c, rho, kMessageInvalidDensity);
  if (E != 0 && !(c.slot(E) > 0.0)) reject_field(c, E, kMessageInvalidYoungsModulus);
  if (nu != 0 && !(c.slot(nu) >= 0.0 && c.slot(nu) < 0.5)) reject_field(c, nu, kMessageInvalidPoissonsRatio);
}

}  // namespace type_step
