// The case bundle beside a restart dump: one binary file that packs the run's
// text output files and the first files of the result database as they stand
// when the dump is written, so that a run restarted from the dump continues
// its output from the matching state.
//
// A bundle is a sequence of records, all integers 32-bit little-endian:
//   L     number of bytes after this field (44 + content size)
//   type  1 value, 2 text file, 3 binary file
//   name  40 bytes, NUL-terminated, padded with NUL bytes
//   content (L - 44 bytes)
// The first record is the header: type 1, name "QUENTAR DATABASE DATA",
// content the format value 1. Then one type-2 record per text file of the
// output folder whose name holds ".out" or ".info" (in name order), then
// type-3 records for "quentar.qnt", "quentar_0000.qnt" and "quentar.bnfo".
// A file with empty content gets no record; a text file gets a final line end.
//
// Neither side stops the run: problems are warnings on the console. The
// reader writes only plain file names into the output folder (a record whose
// name is empty, holds a folder separator or starts with ".." is skipped) and
// stops at a record length that is negative or beyond the end of the file;
// it never replaces an entry that is already in the output folder.
#pragma once

#include <string>
#include <vector>

// The bundle of a dump: its name with the last four characters replaced by ".dat".
std::string case_bundle_name(const std::string& dump_name);

// Packs the output folder ("" for the working directory, else ending in "/"
// or not) into the bundle of `dump_name`. Writes nothing when neither
// "quentar.qnt" nor any listed file exists.
void write_case_bundle(const std::string& output_folder, const std::string& dump_name);

// Unpacks the bundle of `dump_name`, when there is one, into the output
// folder, where no entry of that name exists yet: files already in the
// folder (those of `kept`, output folder and name, the run already writes)
// are continued as they are, never replaced.
// Returns the names of the files it wrote.
std::vector<std::string> extract_case_bundle(const std::string& output_folder, const std::string& dump_name,
                                             const std::vector<std::string>& kept = {});

// Removes from the end of the table `path` its rows of `time` (lines whose
// first number is the time, to the six digits the tables print): a run
// continued from a dump writes the rows of the dump time again.
void drop_rows_at_time(const std::string& path, double time);
