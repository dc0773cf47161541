// The restart dump of a run and the start of a run from one ("d="): the
// state blocks that a dump keeps beside the pools, the writer the result
// output calls at every dump and the reader of the main program.
#pragma once

#include <string>

// Writes restart dump number n (1..9) into "quentar_database<n>.bin" of the
// output folder. A write that fails ends the run with status 1 naming the
// file; the dump of that number written before stays intact. With
// `run_ends` (the dump of the last step) the pools are written by a
// background thread and finish_restart_dump completes the dump.
void write_restart_dump(int n, bool run_ends);

// Waits for the dump of the last step, if one is being written: ends the
// run with status 1 naming the file when it failed, else says its name and
// size on the screen and in the report. Nothing may change the pools before
// it has returned.
void finish_restart_dump();

// Replaces the run state by the dump `name` (the first 198 characters
// count). A missing, damaged or incompatible dump ends the run with a
// message and status 1. A dump of another solver version is read, with the
// attention lines and attention flag 12.
void read_restart_dump(const std::string& name);
