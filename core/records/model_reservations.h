// The model counts as the pool reservations take them, for set-up and for
// the contact set-up phase, which reserve the model arrays as the counts grow.
#pragma once

#include <cstdint>

#include "core/database/reservations.h"

// Solid elements of the nine types together.
std::int32_t solid_element_count();

// The model counts in the form the pool reservations take them.
ReservationCounts reservation_counts();
