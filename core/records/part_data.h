// Part sets ("*SET_PART") and the part reports "[ PART DATA ]" and
// "[ PART SETS ]".
//
// Part sets (one per "*SET_PART" command, model_counts.part_set_count):
//   ip_part_set_id     set ID
//   ip_part_set_ptr    members of set s are list positions ptr(s) ..
//                      ptr(s + 1) - 1; ptr(1) = 1
//   ip_part_set_list   part user IDs, ascending within a set
//   ip_part_set_title  80 characters per set
// A set takes its members either from a geometry (every part with an element
// corner node inside it) or from its data lines, each an expression giving a
// list of part IDs (a negative ID excludes that part for good). The set ID
// -100 means all parts wherever a part set is named.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/records/two_pass.h"

// Pass 1 counts the members of all sets (sizes[0]); pass 2 fills the list.
// ip_part_set_id, ip_part_set_ptr and ip_part_set_title are allocated before
// pass 1. Two sets with one ID are " Multiply defined part set ID".
void build_part_sets(int pass, PassCounts<1>& sizes);

// The part sets of the "*SET_PART" commands of the keyword store (model
// set-up, and a restart whose command files give the command, whose sets then
// replace those of the dump): model_counts.part_set_count, the arrays grown
// by what the sets need, and build_part_sets in two passes.
void setup_part_sets();

// Adds each element's mass to real 10 of its part and prints "[ PART DATA ]"
// with the centre of gravity of every part.
void report_part_data();

// "[ PART SETS ]": mass and centre of gravity of the elements whose nodes all
// belong to the set's parts, and the member list (only when sets exist).
void report_part_sets();

// Display title of a command beside its ID: the ID alone for a blank title,
// a blank text for "-no title-", otherwise "title (ID)"; 160 characters.
std::string title_with_id(std::string_view title, int id);

void copy_reals(std::int64_t n, const double* source, double* destination);
