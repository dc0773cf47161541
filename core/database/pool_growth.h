// Growth of the work pools (with the swap file "mem.tmp") and trimming.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Makes the pool of `letter` long enough for position `size`: afterwards its
// pool_length is greater than `size`. Grows only when size >= pool_length, by
// at least pool_min_growth and at least a tenth (a fifth for characters) of
// the current length; positions 1..old length keep their values. Every call
// creates the swap file in the output folder at its start and deletes it at
// its end. When the new block cannot be had while the old one is held, the old
// contents are parked in the swap file, the old block released and the pool
// allocated afresh. An invalid letter or no memory ends the run with status 1.
void db_alloc(std::int64_t size, std::string_view letter);

// Marks a pool as full after set-up: pool_length becomes pool_used + 1 when the
// pool exists. The storage is kept. Any other letter does nothing.
void db_trim(std::string_view letter);

// Growth step of a pool of `length` positions whose minimum step is
// `min_growth`: the single-precision fraction of the length, truncated, or the
// minimum step when that is larger.
std::int64_t db_growth_step(std::int64_t length, std::int64_t min_growth, int pool);

// Source of the pool blocks: anonymous mappings by default, which a growth
// lengthens with mremap (no copy) and whose new pages read zero until written;
// nullptr means refused. Tests replace it (with blocks of std::malloc, released
// with std::free) to drive the swap path. Whatever the source, every position
// of a new block and every position a growth adds holds zero.
using PoolBlockAllocator = void* (*)(std::size_t bytes);
extern PoolBlockAllocator pool_block_allocator;

// True while the default source is in use: new pools hold zeros already.
bool pool_blocks_come_zeroed();

// True when the pool's current block is an anonymous mapping, whose whole
// pages can be handed back to the system (they read zero afterwards).
bool pool_block_is_mapped(int pool);

// Highest position of each pool (by PoolLetter) that may hold a value other
// than zero apart from the positions in use: every position above
// max(pool_dirty_top, pool_used) reads zero. A new block sets it to 0;
// db_reset_slot_tables raises it to the positions that were in use (it keeps
// the storage); the operations on named arrays clear above the positions in
// use up to it and set it back to 0.
extern std::int64_t pool_dirty_top[4];

// Makes position p of pool i, r or s (by PoolLetter) the former position
// p + positions (positions > 0) without moving a value: the pool pointer
// advances over the block, which grows at its end by as much (pages that read
// zero), pool_length unchanged. The values below the new position 1 are the
// caller's to move up first or to give up (db_release_pool_front). False,
// nothing changed, when the pool is not a mapping of the default source or
// the system refuses the growth.
bool db_advance_pool_base(int pool, std::int64_t positions);

// Hands the whole pages of the pool's block before its pointer back to the
// system (they held values moved elsewhere).
void db_release_pool_front(int pool);

// Hands the whole large pages of the pool's block above its positions in use
// back to the system. They read zero afterwards, as the positions a growth
// adds do: an extension clears what it adds (the character pool to blanks),
// so nothing reads them before it is written.
void db_release_pool_tail(int pool);

// Hands the whole large pages of the i, r and s pools' blocks that were
// written but hold only zeros back to the system (release_zero_pages): every
// position reads what it read before, and the zeros of arrays that set-up
// cleared or left empty cost no memory until they are written. Pools that are not mappings of the default source and the
// character pool (its empty value is a blank) are left alone. Returns the
// bytes handed back.
std::size_t db_release_zero_pages();

// Name of the swap file in the output folder.
inline constexpr std::string_view kSwapFileName = "mem.tmp";
