/*
 * Tests the contact switch first, then sums both command counts, so one command of either kind is
 * enough.
 */
#include "core/records/rebar_coupling.h"

#include "core/input/keyword_codes.h"
#include "core/records/run_settings.h"
#include "core/records/setup_records.h"

bool rebar_coupling_present() {
  return run_settings.rebar_contact_on == 1 &&
         setup_records::count(kCodeElementRebar) + setup_records::count(kCodeComponentRebar) > 0;
}
