// Allocation, resizing and appending of named arrays.
//
// Every operation finds the array's slot by name and sub-slot (sub-slots below
// 1 count as 1; one past the name's block ends the run with " Error: exceeding
// pointer array size" and status 1), grows the pool when needed, moves every
// later array of the pool, clears new entries (0, or blank in the character
// pool), shifts the later slots and refreshes the pool's offset variables
// before it returns. Pool addresses taken before a call are stale after it.
#pragma once

#include <cstdint>
#include <string_view>

// Least number of entries by which db_resize lengthens an array that is full.
inline constexpr std::int64_t kResizeMinimumStep = 10000;

// Number of sub-slots of the keyword-store blocks (ip_ikey, ip_rkey, ...).
inline constexpr int kKeywordSubSlots = 1000;

// Record count of each keyword-store sub-slot (the command code), entry 0
// unused. The data-line parser adds one per record; db_release_keyword_lines
// resets the counts of the slots it empties.
extern std::int32_t keyword_record_counts[kKeywordSubSlots + 1];

// Lengthens (n > 0) or shortens (n < 0) the array at its end by n entries.
// A letter other than i, r, s, c does nothing.
void db_extend(std::string_view name, std::int32_t sub_slot, std::int32_t n, std::string_view letter);
void db_extend_long(std::string_view name, std::int32_t sub_slot, std::int64_t n, std::string_view letter);
void db_extend_long_i(std::string_view name, std::int32_t sub_slot, std::int64_t n);
void db_extend_long_r(std::string_view name, std::int32_t sub_slot, std::int64_t n);
void db_extend_long_s(std::string_view name, std::int32_t sub_slot, std::int64_t n);
void db_extend_long_c(std::string_view name, std::int32_t sub_slot, std::int64_t n);

// Appends `count` values after the array's fill mark (`last` of its slot),
// lengthening the array first by max(missing room, 10,000, a quarter of its
// length) entries when they do not fit; then moves the fill mark by count. The values may lie in the
// pool itself. A letter other than i, r, s, c does nothing; values of a type
// other than the letter's pool end the run with status 1.
void db_resize(std::string_view name, std::int32_t sub_slot, const std::int32_t* values, std::int32_t count,
               std::string_view letter);
void db_resize(std::string_view name, std::int32_t sub_slot, const double* values, std::int32_t count,
               std::string_view letter);
void db_resize(std::string_view name, std::int32_t sub_slot, const float* values, std::int32_t count,
               std::string_view letter);
void db_resize(std::string_view name, std::int32_t sub_slot, const char* values, std::int32_t count,
               std::string_view letter);
// db_resize of the array of slot k of the pool (0 .. 3, PoolLetter), for a
// caller that appends many times and found the slot of the name's sub-slot
// once (the slots of a name never change): the same result without the name
// look-up. `name` labels an allocation that fails. A pool other than the
// values' pool, or a slot outside the table, ends the run with status 1.
void db_resize_slot(std::string_view name, int pool, std::int64_t k, const std::int32_t* values, std::int32_t count);
void db_resize_slot(std::string_view name, int pool, std::int64_t k, const double* values, std::int32_t count);
void db_resize_slot(std::string_view name, int pool, std::int64_t k, const char* values, std::int32_t count);
void db_resize_i(std::string_view name, std::int32_t sub_slot, const std::int32_t* values, std::int32_t count);
void db_resize_r(std::string_view name, std::int32_t sub_slot, const double* values, std::int32_t count);
void db_resize_s(std::string_view name, std::int32_t sub_slot, const float* values, std::int32_t count);
void db_resize_c(std::string_view name, std::int32_t sub_slot, const char* values, std::int32_t count);

// Lengthens the array as db_resize would before appending `count` values
// after its fill mark (by the same step, when they do not fit), without
// appending them. Inside a PoolMoveBatch, the room for several arrays of a
// pool is then made with one move of the pool's values, and the appends that
// follow find it: the lengths are those the appends alone give.
void db_make_room(std::string_view name, std::int32_t sub_slot, std::int64_t count, std::string_view letter);

// Opens a batch of extensions for the scope of the object: while any batch is
// open, db_extend* updates slots, pool lengths and offsets at once but moves
// the values of the pool only when the outermost batch closes, one move per
// array, with the same result as moving them at every call. Code inside a
// batch must not read or write pool values (db_resize first completes the
// pending moves of its pool).
class PoolMoveBatch {
 public:
  PoolMoveBatch();
  ~PoolMoveBatch();
  PoolMoveBatch(const PoolMoveBatch&) = delete;
  PoolMoveBatch& operator=(const PoolMoveBatch&) = delete;
};

// Keyword-store sub-slots emptied once model set-up is over: the bulky
// commands, the binary include buffer (998) and the line list (999).
inline constexpr int kReleasedKeywordCodes[] = {1, 2, 3, 4, 5, 6, 7, 21, 26, 30, 34, 36, 40, 50, 60, 71, 998, 999};

// Commands that a restart command file gives anew ("*SET_PART", "*TIME",
// "*GPU", "*OUTPUT", "*SPRINGBACK"): released whole,
// so that a dump holds none of them and the commands of a restart command
// file are records 1, 2, ... with their own lines and function references.
inline constexpr int kRestartKeywordCodes[] = {11, 21, 30, 36, 40};

// Empties the sub-slots of the released codes in ip_ikey, ip_rkey and ip_ckey
// and those of the restart codes in these and in ip_ifcn, ip_rfcn and
// ip_ipos, sets their record counts to 0 and their fill marks to empty. Other
// sub-slots keep their contents.
void db_release_keyword_lines();

// Empties sub-slot `code` of ip_ikey, ip_rkey and ip_ckey and sets its record
// count to 0; the other sub-slots keep their contents.
void db_release_keyword_block(int code);
