// The set-up of a run that continues from a restart dump, and the list of
// parts that the state export of a dump writes.
#pragma once

#include "core/records/two_pass.h"

// The selection of run_settings (entity type 6 part, 7 part set, 100 every
// part; type 100 becomes type 7 with ID -100) turned into the internal part
// indices of ip_restart_list, in part-set order. Pass 1 counts, pass 2 also
// fills; sizes[0] and run_settings.restart_part_count get the count. An
// unknown entity type, part set or part stops the run against "*OUTPUT".
void restart_part_list(int pass, PassCounts<1>& sizes);

// What a restart redoes after the dump restored the model: the shape tables;
// the "*TIME" settings of the restart command files (checked as on a fresh
// run) and their "*OUTPUT" settings; their part sets, which replace those of
// the dump; the restart part list; their "*SPRINGBACK" (without it the phase
// is off); and the reopening of the user output files for appending.
void setup_restart_model();
