// Moves and clears that skip untouched pages, and pools whose values stay
// where they lie when the arrays below them are released.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/database/named_arrays.h"
#include "core/database/sparse_memory.h"
#include "pool_test_support.h"

namespace {

// An anonymous mapping of `pages` pages, untouched.
class Mapping {
 public:
  explicit Mapping(std::size_t pages) : bytes_(pages * page()) {
    data_ = static_cast<char*>(mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  }
  ~Mapping() { munmap(data_, bytes_); }
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;

  static std::size_t page() { return static_cast<std::size_t>(sysconf(_SC_PAGESIZE)); }
  char* data() const { return data_; }
  std::size_t bytes() const { return bytes_; }

  // Pages of [from, from + length) that hold memory of their own.
  std::size_t resident_pages(std::size_t from, std::size_t length) const {
    const std::size_t first = from / page();
    const std::size_t last = (from + length + page() - 1) / page();
    std::vector<unsigned char> states(last - first);
    if (mincore(data_ + first * page(), (last - first) * page(), states.data()) != 0) return ~std::size_t{0};
    std::size_t count = 0;
    for (const unsigned char s : states) count += s & 1;
    return count;
  }

 private:
  std::size_t bytes_;
  char* data_;
};

// Writes a pattern at every byte of [from, from + length).
void write_pattern(char* data, std::size_t from, std::size_t length, int seed) {
  for (std::size_t i = from; i < from + length; ++i) data[i] = static_cast<char>((i * 31 + seed) % 251 + 1);
}

struct MoveCase {
  const char* what;
  std::size_t source;   // in bytes from the mapping's start
  std::size_t target;
  std::size_t bytes;
  std::size_t written_from;  // bytes of the source region that hold values
  std::size_t written_length;
};

TEST(SparseMemory, MovesLikeMemmoveInBothDirections) {
  const std::size_t p = Mapping::page();
  const MoveCase cases[] = {
      {"up by a few bytes over written pages", 3 * p + 8, 3 * p + 16, 40 * p, 5 * p, 20 * p},
      {"down by a few bytes", 3 * p + 24, 3 * p + 16, 40 * p, 0, 40 * p},
      {"up by more than the block", 100, 100 + 50 * p + 12, 45 * p, 10 * p + 3, 7},
      {"down, values at both ends only", 60 * p + 5, 2 * p + 1, 50 * p, 0, p / 2},
      {"short, done plainly", p + 3, p + 11, 100, 0, 100},
  };
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(c.what);
    Mapping map(128);
    ASSERT_NE(map.data(), MAP_FAILED);
    write_pattern(map.data(), c.source + c.written_from, c.written_length, 7);
    // The target region partly holds other values beforehand.
    write_pattern(map.data(), c.target + c.bytes / 3, 100, 99);
    std::vector<char> expected(map.data(), map.data() + map.bytes());
    std::memmove(expected.data() + c.target, expected.data() + c.source, c.bytes);
    move_sparse(map.data() + c.target, map.data() + c.source, c.bytes);
    EXPECT_EQ(std::memcmp(map.data() + c.target, expected.data() + c.target, c.bytes), 0);
  }
}

// Moves of several megabytes whose values lie in a few islands between
// long untouched stretches (as in a large pool while set-up runs), up and
// down by distances that are no whole number of pages: the result is the
// one memmove gives, and the untouched pages between the islands stay
// untouched.
TEST(SparseMemory, LongMovesPassOverUntouchedStretches) {
  if (!sparse_memory_available()) GTEST_SKIP() << "no page map";
  const std::size_t p = Mapping::page();
  const std::size_t mb = std::size_t{1} << 20;
  struct Case {
    const char* what;
    std::size_t source, target;
  };
  const Case cases[] = {
      {"up by a few values", 3 * p + 8, 3 * p + 40},
      {"down by a few values", 3 * p + 40, 3 * p + 8},
      {"up by more than a stretch", 5 * p + 4, 5 * p + 4 + 3 * mb + 12},
      {"down by more than a stretch", 5 * p + 4 + 3 * mb + 12, 5 * p + 4},
  };
  const std::size_t bytes = 9 * mb;
  // Islands of values: at the start, in the middle across a 2 MB border,
  // and at the end of the source region.
  const std::size_t islands[][2] = {{0, 3 * p}, {4 * mb - 2 * p + 5, 5 * p}, {bytes - 2 * p, 2 * p}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Mapping map((16 * mb) / p);
    ASSERT_NE(map.data(), MAP_FAILED);
    // The expected bytes are built apart: reading the mapping would give
    // its untouched pages memory.
    std::vector<char> expected(map.bytes(), 0);
    for (const auto& island : islands) {
      write_pattern(map.data(), c.source + island[0], island[1], 11);
      write_pattern(expected.data(), c.source + island[0], island[1], 11);
    }
    std::memmove(expected.data() + c.target, expected.data() + c.source, bytes);
    const std::size_t before = map.resident_pages(0, map.bytes());
    move_sparse(map.data() + c.target, map.data() + c.source, bytes);
    // The islands' pages at their old and new places, and a neighbour each.
    EXPECT_LE(map.resident_pages(0, map.bytes()), 2 * before + 12);
    EXPECT_EQ(std::memcmp(map.data(), expected.data(), map.bytes()), 0);
  }
}

TEST(SparseMemory, UntouchedPagesStayUntouched) {
  if (!sparse_memory_available()) GTEST_SKIP() << "no page map";
  const std::size_t p = Mapping::page();
  Mapping map(1024);
  write_pattern(map.data(), 10 * p, 40 * p, 3);  // forty pages of values
  const std::size_t before = map.resident_pages(0, map.bytes());
  ASSERT_LE(before, 41u);
  // 800 pages, mostly zeros, move up by a few values and back down.
  move_sparse(map.data() + 10 * p + 24, map.data() + 10 * p, 800 * p);
  move_sparse(map.data() + 10 * p, map.data() + 10 * p + 24, 800 * p);
  EXPECT_LE(map.resident_pages(0, map.bytes()), before + 2);
  // (Reading an untouched page may give it memory of its own: only the
  // written pages and their neighbours are compared.)
  std::vector<char> expected(60 * p, 0);
  write_pattern(expected.data(), 10 * p, 40 * p, 3);
  EXPECT_EQ(std::memcmp(map.data() + 5 * p, expected.data() + 5 * p, 55 * p), 0);
  // Clearing a long range hands back its written pages that fill whole
  // aligned large pages (handing back part of one would split it, and every
  // later write there would fault page by page); the others are cleared in
  // place. The mapping of 4 MB holds one whole large page of 2 MB after its
  // first page.
  const std::size_t large = std::size_t{2} << 20;
  const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(map.data()) + p;
  const std::size_t chunk = static_cast<std::size_t>((start + large - 1) / large * large - start) + p;
  ASSERT_LE(chunk + large, map.bytes());
  write_pattern(map.data(), chunk, large, 5);
  clear_sparse(map.data() + 5, map.data() + map.bytes());
  EXPECT_EQ(map.resident_pages(chunk, large), 0u);
  // At most the pages written or read above (up to page 60) keep memory.
  EXPECT_LE(map.resident_pages(0, map.bytes()), 62u);
  EXPECT_EQ(std::memcmp(map.data(), std::vector<char>(map.bytes(), 0).data(), map.bytes()), 0);
}

// Handing back zero large pages: of four whole aligned large pages, one
// written with zeros goes back and reads zero, one with a single value at
// its last byte and one with values keep their memory and values, and an
// untouched one is neither read nor given memory.
TEST(SparseMemory, ZeroLargePagesGoBackOthersKeepTheirValues) {
  if (!sparse_memory_available()) GTEST_SKIP() << "no page map";
  const std::size_t p = Mapping::page();
  const std::size_t large = std::size_t{2} << 20;
  Mapping map(6 * large / p);
  const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(map.data());
  const std::size_t first = static_cast<std::size_t>((start + large - 1) / large * large - start);
  ASSERT_LE(first + 4 * large, map.bytes());
  char* zeros = map.data() + first;
  char* last_byte = zeros + large;
  char* values = zeros + 2 * large;
  std::memset(zeros, 0, large);
  std::memset(last_byte, 0, large);
  last_byte[large - 1] = 7;
  write_pattern(values, 0, large, 9);
  // A range that starts and ends inside large pages covers the four whole.
  EXPECT_EQ(release_zero_pages(zeros - 3 * p, zeros + 4 * large + 5), large);
  EXPECT_EQ(map.resident_pages(first, large), 0u);
  EXPECT_EQ(map.resident_pages(first + large, 2 * large), 2 * large / p);
  EXPECT_EQ(map.resident_pages(first + 3 * large, large), 0u);
  const std::vector<char> nothing(large, 0);
  EXPECT_EQ(std::memcmp(zeros, nothing.data(), large), 0);
  EXPECT_EQ(std::memcmp(last_byte, nothing.data(), large - 1), 0);
  EXPECT_EQ(last_byte[large - 1], 7);
  std::vector<char> expected(large);
  write_pattern(expected.data(), 0, large, 9);
  EXPECT_EQ(std::memcmp(values, expected.data(), large), 0);
  // The kept pages stay; a range without a whole large page gives none.
  EXPECT_EQ(release_zero_pages(last_byte, values + large), 0u);
  EXPECT_EQ(release_zero_pages(values + p, values + large - p), 0u);
}

// Repeated small moves up of a range with one written page: each block whose
// source spans the written page and an untouched one moves in two parts, so
// the untouched pages are never read and only the page the values spill
// into gains memory (reading them used to spread the written region by a
// page a move, by a large page where the mapping has large pages).
TEST(SparseMemory, RepeatedMovesDoNotSpreadWrittenPages) {
  if (!sparse_memory_available()) GTEST_SKIP() << "no page map";
  const std::size_t p = Mapping::page();
  Mapping map(256);
  write_pattern(map.data(), 10 * p, p, 7);
  std::vector<char> expected(map.data() + 10 * p, map.data() + 11 * p);
  for (int k = 1; k <= 6; ++k) move_sparse(map.data() + 10 * p + 8 * k, map.data() + 10 * p + 8 * (k - 1), 200 * p);
  EXPECT_LE(map.resident_pages(0, map.bytes()), 2u);
  EXPECT_EQ(std::memcmp(map.data() + 10 * p + 48, expected.data(), p), 0);
  EXPECT_EQ(std::memcmp(map.data() + 11 * p + 48, std::vector<char>(p, 0).data(), p - 48), 0);
}

// The page query answers by page: ranges on written pages are touched, ranges
// wholly on untouched pages are not, empty ranges always are untouched, and
// asking reads no page (the untouched ones stay without memory).
TEST(SparseMemory, UntouchedPagesTellWrittenPagesByRange) {
  if (!sparse_memory_available()) GTEST_SKIP() << "no page map";
  const std::size_t p = Mapping::page();
  Mapping map(5000);
  map.data()[3 * p + 17] = 1;
  map.data()[4000 * p] = 2;
  UntouchedPages pages(map.data(), map.data() + map.bytes());
  char* d = map.data();
  struct Case {
    std::size_t from, to;
    bool untouched;
  } cases[] = {{0, 3 * p, true},           {2 * p, 3 * p + 1, false}, {3 * p + 100, 3 * p + 200, false},
               {4 * p, 3999 * p, true},    {3999 * p + 8, 4000 * p + 8, false}, {4001 * p, 5000 * p, true},
               {4500 * p, 4500 * p, true}};
  for (const Case& c : cases)
    EXPECT_EQ(pages.all(d + c.from, d + c.to), c.untouched) << c.from / p << " .. " << c.to / p;
  EXPECT_EQ(map.resident_pages(0, map.bytes()), 2u);
  // Outside its range the query answers "touched".
  UntouchedPages part(d + 10 * p, d + 20 * p);
  EXPECT_TRUE(part.all(d + 11 * p, d + 12 * p));
  EXPECT_FALSE(part.all(d + 30 * p, d + 31 * p));
}

// A child process reads its own page map, not the one of the parent that
// used the routines before the fork.
TEST(SparseMemory, ChildAfterForkSeesItsOwnPages) {
  const std::size_t p = Mapping::page();
  Mapping map(128);
  move_sparse(map.data() + 8, map.data(), 100 * p);  // the parent reads its page map
  EXPECT_EXIT(
      {
        write_pattern(map.data(), 10 * p, 40 * p, 5);  // pages only the child wrote
        std::vector<char> expected(map.data() + 10 * p, map.data() + 50 * p);
        move_sparse(map.data() + 10 * p + 24, map.data() + 10 * p, 100 * p);
        std::_Exit(std::memcmp(map.data() + 10 * p + 24, expected.data(), 40 * p) == 0 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// A large array above the keyword lines keeps its values through their
// release, whichever way the pool gets there, and the pool grows afterwards.
TEST_F(PoolTest, ReleaseBelowALargeArrayKeepsItsValues) {
  create_small_pools(1000, 1000);
  const std::vector<std::int32_t> lines(30000, 7);
  db_resize_i("ip_ikey", 1, lines.data(), 30000);
  db_resize_i("ip_ikey", 3, lines.data(), 20000);
  db_resize_i("ip_ikey", 53, lines.data(), 5);
  keyword_record_counts[53] = 1;
  const std::int64_t large = 3'000'000;
  db_extend_long("ip_node_u2i", 1, large, "i");
  for (std::int64_t m = 0; m < large; m += 1000) pool_i[ip_node_u2i + m] = static_cast<std::int32_t>(m / 1000 + 1);
  const std::int64_t used = pool_state.pool_used[POOL_I];
  const std::int64_t length = pool_state.pool_length[POOL_I];
  const std::int64_t released = length_of("ip_ikey", "i", 1) + length_of("ip_ikey", "i", 3);

  db_release_keyword_lines();

  EXPECT_EQ(pool_state.pool_used[POOL_I], used - released);
  EXPECT_EQ(pool_state.pool_length[POOL_I], length);
  EXPECT_EQ(length_of("ip_ikey", "i", 1), 0);
  EXPECT_EQ(length_of("ip_ikey", "i", 53), 10000);
  EXPECT_EQ(pool_i[ip_ikey[53] + 4], 7);
  EXPECT_EQ(length_of("ip_node_u2i", "i"), large);
  for (std::int64_t m = 0; m < large; ++m) {
    const std::int32_t expected = m % 1000 == 0 ? static_cast<std::int32_t>(m / 1000 + 1) : 0;
    ASSERT_EQ(pool_i[ip_node_u2i + m], expected) << m;
  }
  for (std::int64_t p = used - released + 1; p <= used; ++p) ASSERT_EQ(pool_i[p], 0) << p;

  db_alloc(length + 10, "i");  // grows with the pool pointer advanced
  EXPECT_EQ(pool_i[ip_node_u2i + large - 1000], large / 1000);
  pool_i[length + 10] = 5;
  EXPECT_EQ(pool_i[ip_node_u2i], 1);
}

// Text released from the character pool gives its memory back: its vacated
// positions read blank, whether it goes at once or in a batch of moves; once
// the pool's tail is handed back its whole large pages are untouched again;
// the text before it keeps its characters, and what the pool adds
// afterwards reads blank.
TEST_F(PoolTest, ReleasedTextHandsItsPagesBack) {
  const PoolBlockAllocator default_blocks = pool_block_allocator;
  for (const bool batch : {false, true}) {
    pool_block_allocator = default_blocks;
    SetUp();
    create_small_pools(1000, 1000);
    if (!sparse_memory_available() || !pool_block_is_mapped(POOL_C)) GTEST_SKIP() << "no page map";
    const std::string command(160, 'k');
    db_resize_c("ip_ckey", 5, command.data(), 160);
    std::string line(160, ' ');
    for (int n = 0; n < 40000; ++n) {
      line[n % 160] = 'x';
      db_resize_c("ip_ckey", 999, line.data(), 160);
    }
    const std::int64_t used_before = pool_state.pool_used[POOL_C];
    if (batch) {
      const PoolMoveBatch moves;
      db_release_keyword_block(999);
    } else {
      db_release_keyword_block(999);
    }
    const std::int64_t used = pool_state.pool_used[POOL_C];
    EXPECT_LE(used, used_before - 40000 * 160) << batch;
    EXPECT_EQ(std::count(pool_c + used + 1, pool_c + used_before + 1, ' '), used_before - used) << batch;
    db_release_pool_tail(POOL_C);
    EXPECT_EQ(length_of("ip_ckey", "c", 999), 0) << batch;
    EXPECT_EQ(std::string(pool_c + ip_ckey[5], 160), command) << batch;
    // The whole large pages (2 MB, as the pool asks for them) of the tail.
    constexpr std::uintptr_t kLarge = std::uintptr_t{2} << 20;
    const auto low = (reinterpret_cast<std::uintptr_t>(pool_c + used + 1) + kLarge - 1) / kLarge * kLarge;
    const auto high = reinterpret_cast<std::uintptr_t>(pool_c + used_before + 1) / kLarge * kLarge;
    ASSERT_GT(high, low);
    UntouchedPages tail(pool_c + used + 1, pool_c + used_before + 1);
    EXPECT_TRUE(tail.all(reinterpret_cast<char*>(low), reinterpret_cast<char*>(high))) << batch;

    db_extend_long("ip_ckey", 5, 1'000'000, "c");
    const std::int64_t added = ip_ckey[5] + 160;
    EXPECT_EQ(std::count(pool_c + added, pool_c + added + 1'000'000, ' '), 1'000'000) << batch;
  }
}

}  // namespace
