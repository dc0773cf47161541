// Pool growth, the swap file, trimming and the memory-size file.
#include <vector>

#include "core/database/memory_file.h"
#include "core/database/named_arrays.h"
#include "pool_test_support.h"

namespace {

// Checks how a work pool gets longer and shorter, how its contents survive in the swap file when
// memory is refused, and how pool lengths travel through the memory-size file. The tests call
// db_alloc, db_trim and the file routines, then compare the global pool_state, the pool arrays and
// the files on disk. Refused memory is simulated by replacing pool_block_allocator, steered in the
// swap tests by globals set after the pool is created. A request that reaches the length grows the
// pool to the larger of length + step and size + 1.
struct StepCase {
  std::int64_t length;
  std::int64_t min_growth;
  int pool;
  std::int64_t step;
};

// The step is the larger of the minimum and a tenth of the length (a fifth for characters), cut to
// a whole number. The fraction is taken in float: 234567891 first rounds to 234567888, and near 23
// million floats lie 2 apart, so the product lands on 23456790. Exact integer division would fail
// these rows.
TEST(PoolGrowthStep, SinglePrecisionFractionOrMinimum) {
  const StepCase cases[] = {
      {6553601, 20000000, POOL_I, 20000000},    // a tenth is 655,360: the minimum holds
      {234567891, 20000000, POOL_I, 23456790},  // single precision, not 23,456,789
      {201234567, 20000000, POOL_C, 40246912},  // a fifth for characters
      {1000, 0, POOL_R, 100},
      {1000, 0, POOL_C, 200},
      {0, 0, POOL_S, 0},
  };
  for (const StepCase& c : cases) {
    EXPECT_EQ(db_growth_step(c.length, c.min_growth, c.pool), c.step) << c.length;
  }
}

TEST_F(PoolTest, CreationAndGrowthLengths) {
  db_alloc(99, "r");  // created with no minimum step: size + 1
  EXPECT_EQ(pool_state.pool_length[POOL_R], 100);
  for (int p = 1; p <= 99; ++p) pool_r[p] = p * 0.5;

  pool_state.pool_min_growth[POOL_R] = 30;
  db_alloc(98, "r");  // below the length - 1: nothing
  db_alloc(99, "r");
  EXPECT_EQ(pool_state.pool_length[POOL_R], 100);

  // A tenth of 100 is only 10, so the minimum of 30 wins: 100 + 30 = 130.
  db_alloc(100, "r");  // at the length: grows by the step
  EXPECT_EQ(pool_state.pool_length[POOL_R], 130);
  EXPECT_EQ(pool_state.pool_min_growth[POOL_R], 30);
  for (int p = 1; p <= 99; ++p) ASSERT_EQ(pool_r[p], p * 0.5);

  // One step would give 130 + 30 = 160, too short for 1000.
  db_alloc(1000, "r");  // far beyond: exactly size + 1
  EXPECT_EQ(pool_state.pool_length[POOL_R], 1001);
  for (int p = 1; p <= 99; ++p) ASSERT_EQ(pool_r[p], p * 0.5);

  db_alloc(1001, "r");  // the tenth (100) exceeds the minimum and is remembered
  EXPECT_EQ(pool_state.pool_length[POOL_R], 1101);
  EXPECT_EQ(pool_state.pool_min_growth[POOL_R], 100);
  EXPECT_EQ(pool_state.pool_used[POOL_R], 0);  // db_alloc never touches it
  EXPECT_FALSE(std::filesystem::exists(file_in_folder("mem.tmp")));
}

TEST_F(PoolTest, RecreationAfterRestartUsesTheRememberedStep) {
  pool_state.pool_min_growth[POOL_S] = 500;
  db_alloc(20, "s");
  EXPECT_EQ(pool_state.pool_length[POOL_S], 500);
  // The remembered step still counts on creation: 20 gave max(21, 500) = 500, while 700 gives
  // max(701, 500) = 701.
  pool_state.pool_length[POOL_S] = 0;  // re-creation releases the old block
  db_alloc(700, "s");
  EXPECT_EQ(pool_state.pool_length[POOL_S], 701);
}

TEST_F(PoolTest, StaleSwapFileIsRemovedEvenWithoutGrowth) {
  db_alloc(10, "i");
  write_text("mem.tmp", "stale");
  db_alloc(3, "i");
  EXPECT_EQ(pool_state.pool_length[POOL_I], 11);
  EXPECT_FALSE(std::filesystem::exists(file_in_folder("mem.tmp")));
}

// Refuses the first block asked for after it is armed; records whether the
// swap file held the old contents when the second block was asked for.
int refusals_left = 0;
// Overwritten at each request, so it describes the last one. If the file does not exist, this
// overload of file_size returns the largest uintmax_t instead of throwing.
std::uintmax_t swap_size_seen = 0;
std::string swap_path_watched;

// Fails as many requests as refusals_left says: 1 forces the detour through the swap file, 2 fails
// the retry as well.
void* refusing_allocator(std::size_t bytes) {
  std::error_code error;
  swap_size_seen = std::filesystem::file_size(swap_path_watched, error);
  if (refusals_left > 0) {
    --refusals_left;
    return nullptr;
  }
  return std::malloc(bytes);
}

TEST_F(PoolTest, SwapPathKeepsTheContents) {
  db_alloc(999, "c");
  for (int p = 1; p <= 1000; ++p) pool_c[p] = static_cast<char>('A' + p % 26);
  swap_path_watched = file_in_folder("mem.tmp").string();
  // Armed only now, so that creating the pool above is not refused.
  pool_block_allocator = refusing_allocator;
  refusals_left = 1;

  db_alloc(1000, "c");

  EXPECT_EQ(refusals_left, 0);
  EXPECT_EQ(swap_size_seen, 1000u);  // old contents parked before the retry
  EXPECT_EQ(pool_state.pool_length[POOL_C], 1200);
  for (int p = 1; p <= 1000; ++p) ASSERT_EQ(pool_c[p], static_cast<char>('A' + p % 26)) << p;
  EXPECT_FALSE(std::filesystem::exists(file_in_folder("mem.tmp")));
}

TEST_F(PoolTest, OutOfMemoryEndsTheRunAndLeavesTheSwapFile) {
  db_alloc(99, "i");
  for (int p = 1; p <= 100; ++p) pool_i[p] = p;
  swap_path_watched = file_in_folder("mem.tmp").string();
  pool_block_allocator = refusing_allocator;
  refusals_left = 2;
  // The pool would grow from 100 to 110, and a block has one position more than the length, since
  // positions count from 1: 111 x 4 bytes = 444.
  EXPECT_CONSOLE_EXIT(db_alloc(100, "i"),
                      "^ Error, out of memory while allocating the integer pool \\(444 bytes asked for\\)\n$");

  // The file holds raw 32-bit values from position 1 on, without a header, so entry p - 1 must
  // equal p.
  std::ifstream swap(file_in_folder("mem.tmp"), std::ios::binary);
  std::vector<std::int32_t> parked(100);
  swap.read(reinterpret_cast<char*>(parked.data()), 100 * sizeof(std::int32_t));
  ASSERT_TRUE(swap);
  for (int p = 1; p <= 100; ++p) EXPECT_EQ(parked[static_cast<std::size_t>(p - 1)], p);
}

TEST_F(PoolTest, FirstBlockRefusedEndsTheRun) {
  pool_block_allocator = [](std::size_t) -> void* { return nullptr; };
  // A new pool for size 100 gets length 101, and with position 0 that makes 102 x 8 = 816 bytes.
  EXPECT_CONSOLE_EXIT(db_alloc(100, "r"),
                      "^ Error, out of memory while allocating the double-precision pool \\(816 bytes asked for\\)\n$");
}

TEST_F(PoolTest, InvalidLetterEndsTheRunAndLeavesAnEmptySwapFile) {
  EXPECT_CONSOLE_EXIT(db_alloc(10, "x"), "^ Invalid array type in db_alloc\n$");
  ASSERT_TRUE(std::filesystem::exists(file_in_folder("mem.tmp")));
  EXPECT_EQ(std::filesystem::file_size(file_in_folder("mem.tmp")), 0u);
}

TEST_F(PoolTest, SwapFileThatCannotBeCreatedEndsTheRun) {
  // The empty last component ends the path in a slash, which is needed because file names are
  // appended to the folder as they are.
  output_folder() = (folder_ / "missing" / "").string();
  EXPECT_CONSOLE_EXIT(db_alloc(10, "i"), "^ Error: cannot create the swap file .*missing/mem.tmp\n$");
}

TEST_F(PoolTest, TrimMarksThePoolFull) {
  db_trim("i");  // no pool yet
  EXPECT_EQ(pool_state.pool_length[POOL_I], 0);

  create_small_pools(1000, 50);
  db_extend("ip_node_i2u", 1, 10, "i");
  pool_i[ip_node_i2u + 9] = 5;
  // Trimming sets the length to used + 1 = 11. The letter x is ignored here, whereas db_alloc ends
  // the run on it.
  db_trim("i");
  db_trim("x");
  EXPECT_EQ(pool_state.pool_length[POOL_I], 11);
  EXPECT_EQ(pool_state.pool_length[POOL_R], 1001);

  // Used rises to 11 and reaches the length; a tenth is 1, so the minimum of 50 gives 61.
  db_extend("ip_node_u2i", 1, 1, "i");  // one entry more grows by the step
  EXPECT_EQ(pool_state.pool_length[POOL_I], 61);
  EXPECT_EQ(pool_i[ip_node_i2u + 9], 5);
  EXPECT_EQ(pool_i[ip_node_u2i], 0);
}

// The memory-size file.

TEST_F(PoolTest, MemoryFileIsWrittenInFixedColumns) {
  pool_state.pool_length[POOL_I] = 6553601;
  pool_state.pool_length[POOL_R] = 123;
  pool_state.pool_length[POOL_S] = 9999999999;
  pool_state.pool_length[POOL_C] = 12345678901;  // does not fit ten columns
  // Each line takes 14 bytes: a two-letter key, a blank, ten right-aligned columns and the line
  // end.
  write_memory_file();
  EXPECT_EQ(read_text("quentar.mem"),
            "ca **********\n"
            "sa 9999999999\n"
            "ia    6553601\n"
            "ra        123\n");
  write_text("quentar.mem", "longer old contents that must go away\n\n\n\n\n");
  write_memory_file();
  EXPECT_EQ(read_text("quentar.mem").size(), 4u * 14u);
}

TEST_F(PoolTest, MemoryFileInAMissingFolderIsSilentlySkipped) {
  output_folder() = (folder_ / "missing" / "").string();
  write_memory_file();
  EXPECT_FALSE(std::filesystem::exists(folder_ / "missing"));
}

// The sizes follow the argument order of read_memory_file, not the c, s, i, r order of the written
// lines.
struct MemoryFileCase {
  const char* text;
  std::int64_t sizes[4];  // i, r, s, c after reading
};

TEST_F(PoolTest, MemoryFileIsReadAndDeleted) {
  // An unknown key skips just its line, while an unreadable number ends the reading and keeps what
  // was found so far: in the row with abc, ia becomes 100 but sa stays 2.
  const MemoryFileCase cases[] = {
      {"ia   12345678\n", {12345678, 1, 2, 3}},
      {"ca          7\nsa          6\nra          5\nia          4\n", {4, 5, 6, 7}},
      {"ia           \n", {0, 1, 2, 3}},                     // all blank reads 0
      {"ia  1 2 3 \n", {123, 1, 2, 3}},                      // blanks ignored, short line
      {"ra        -9\n", {0, -9, 2, 3}},
      {"IA         50\n ia        50\nxx         50\n", {0, 1, 2, 3}},  // keys skipped
      {"ia        100\nra       abc\nsa        300\n", {100, 1, 2, 3}},  // stops at letters
      {"ca **********\nia         40\n", {0, 1, 2, 3}},      // asterisks stop the reading
      {"ia         10\nia         20\n", {20, 1, 2, 3}},      // last one wins
      {"sa          8\r\nca          9    trailing text\n", {0, 1, 8, 9}},
      {"", {0, 1, 2, 3}},
  };
  for (const MemoryFileCase& c : cases) {
    SCOPED_TRACE(c.text);
    write_text("quentar.mem", c.text);
    std::int64_t sizes[4] = {0, 1, 2, 3};
    read_memory_file(sizes[0], sizes[1], sizes[2], sizes[3]);
    for (int n = 0; n < 4; ++n) EXPECT_EQ(sizes[n], c.sizes[n]) << n;
    EXPECT_FALSE(std::filesystem::exists(file_in_folder("quentar.mem")));
  }
}

TEST_F(PoolTest, MissingMemoryFileKeepsTheSizes) {
  std::int64_t sizes[4] = {6553600, 6553600, 6553600, 2000000};
  read_memory_file(sizes[0], sizes[1], sizes[2], sizes[3]);
  EXPECT_EQ(sizes[0], 6553600);
  EXPECT_EQ(sizes[3], 2000000);
  EXPECT_FALSE(std::filesystem::exists(file_in_folder("quentar.mem")));
}

TEST_F(PoolTest, MemoryFileRoundTrip) {
  create_small_pools(100, 10);
  pool_state.pool_length[POOL_S] = 4567;
  // The file carries the length and db_init adds one position to it, so 4567 comes back as 4568
  // and 101 as 102.
  write_memory_file();
  db_reset_slot_tables();
  db_init();
  EXPECT_EQ(pool_state.pool_length[POOL_I], 102);
  EXPECT_EQ(pool_state.pool_length[POOL_S], 4568);
  EXPECT_EQ(pool_state.pool_length[POOL_C], 102);
  EXPECT_FALSE(std::filesystem::exists(file_in_folder("quentar.mem")));
}

TEST(RunPaths, OutputFolderGetsOneTrailingSlash) {
  set_output_folder("out/run1   ");
  EXPECT_EQ(output_folder(), "out/run1/");
  EXPECT_EQ(output_path("mem.tmp"), "out/run1/mem.tmp");
  // A blank name must not get a slash, or the file would land in the root folder.
  set_output_folder("   ");
  EXPECT_EQ(output_path("quentar.mem"), "quentar.mem");
}

}  // namespace
