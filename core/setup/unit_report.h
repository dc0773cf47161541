// The model's unit system: "*UNIT_SYSTEM" (keyword code 82) names it, the
// unit table gives its conversion factors, and "[ UNITS ]" reports its units.
#pragma once


// Fills the unit table of the seven systems, copies the chosen system's
// factors (run_settings.unit_system; SI for none or a code outside 1-7) into
// the model factors, and writes "[ UNITS ]" for a chosen system 1-7.
void setup_unit_systems();

// Set-up step 17: with exactly one "*UNIT_SYSTEM" command its system becomes
// the model's and setup_unit_systems reports it; two or more are input error
// " Maximum one unit system command is allowed" against the second.
void read_unit_system();
