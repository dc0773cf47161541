/*
 * Defines the single shared ledger object, zeroed by its default member initializers.
 */
#include "core/output/energy_ledger.h"

EnergyTotals energy_totals;
