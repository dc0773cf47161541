// Shared pieces of the sensor files: the title table that heads them and the
// opening of a sensor file in the output folder.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The three lines that head the title table of a sensor file, for titles of
// 60 (wide = false) or 100 characters (wide = true).
void write_title_table_heading(int unit, bool wide);
// "#%", the title cut or padded to its width, the ID in I10.
void write_title_table_line(int unit, std::string_view title, int id, bool wide);

// Opens the result file of table entry `entry` on the unit for writing from
// its start; a file that cannot be opened ends the run naming it.
void open_sensor_file(int unit, int entry);
// Writes a line; a failed write ends the run naming the file.
void write_sensor_line(int unit, const std::string& line);

// A sensor ID is a user ID: a record of the command whose ID (integer field
// 1, `stride` integers per record; titles of `title_width` characters) is
// below 1 is an input error at that field.
void refuse_sensor_ids_below_one(int code, std::int64_t stride, std::int64_t title_width, int count);
