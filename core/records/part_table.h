// Part and equation-of-state tables, always in ascending user-ID order:
//   ip_part_i2u, ip_part_matid, ip_part_eosid, ip_part_title (160
//   characters), ip_part_rdata (100 reals) per part; ip_part_eptr and
//   ip_part_elist, the solid elements of each part;
//   ip_eos_i2u, ip_eos_type, ip_eos_parm (50 reals) per "*EOS" command;
// and the legend of the part history file "part.out".
//
// A "*PART" command (keyword code 10) may list several part IDs; each listed
// ID, plus the part-ID offset of the command's "*TRANSFORM" block, is one
// part with the command's title, material, equation of state and reals.
// Its stored integers are n, the n IDs, MID, EOSID, c (discrete particles)
// and the block number; its six reals are the shell thickness, smoothing
// angle (degrees), erosion time step, erosion strain, volumetric erosion
// strain and discrete particle radius.
#pragma once

#include <cstdint>

inline constexpr int kPartHistoryUnit = 106;  // "part.out"
inline constexpr int kPartRecordReals = 100;
// Words of a part record (0-based positions in its kPartRecordReals reals)
// that the time-step control and the per-step stages share.
inline constexpr int kPartErosionStep = 5;  // erosion time step of the part, 0 = none
inline constexpr int kPartMass = 9;
inline constexpr int kPartInternalEnergy = 11;
inline constexpr int kPartKineticEnergy = 12;
inline constexpr int kPartElasticEnergy = 23;
// Dissipated (plastic, viscous and damage) energy booked at the last energy
// output: it never decreases (energy output) except by the internal energy
// eroded elements hand to their particles.
inline constexpr int kPartDissipatedEnergy = 89;
inline constexpr int kPartMaxScale = 39;    // largest mass-scaling factor and its element ID
inline constexpr int kPartMaxScaleId = 40;
inline constexpr int kPartMinStepId = 50;   // element ID of the part's smallest step
inline constexpr int kPartMinStep = 51;     // the part's smallest step
inline constexpr int kPartKeepMin = 52;     // 1: the time-step control leaves the two words above alone
inline constexpr int kPartTitleLength = 160;
inline constexpr int kEosParameters = 50;

// The data line of "*PART" command j (for error locations): line 2 after a
// title line, else line 1.
int part_data_line(int j);

// model_counts.part_count = number of listed part IDs over all "*PART" commands.
void count_parts();

// ip_part_i2u in ascending ID order (ip_part_i2u and ip_scratch_1 allocated
// with at least one entry); sets model_counts.max_part_id.
void sort_part_ids();

// ip_eos_i2u, ip_eos_type, ip_eos_parm (allocated for every "*EOS" command)
// in ascending ID order. An ID below 1 is " Invalid equation-of-state ID".
void setup_eos_table();

// Allocates ip_part_matid, ip_part_eosid, ip_part_rdata and ip_part_title
// (at least one part).
void allocate_part_records();

// Fills the part records from the "*PART" commands, writes the legend of
// "part.out" and sets model_flags.eos_active. Errors: " Invalid material ID",
// " Invalid equation-of-state ID", " EOS already defined in material
// command", " Invalid part ID" and " Conflicting part definitions" (the same
// part ID twice); each ends the run.
void setup_part_records();

// ip_part_eptr (parts + 1) and ip_part_elist (two per solid element),
// allocated by the caller: the (index, type) pairs of each part's solid
// elements, highest type and index first.
void build_part_element_lists();
