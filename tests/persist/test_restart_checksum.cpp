// The sum a restart dump keeps of its bytes: the writer adds the records
// piece by piece, the reader the file in large blocks, and both must agree
// whatever the lengths; a change of any bit must show.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

#include "core/persist/restart_dump.h"

namespace {

std::string text_of(std::size_t n) {
  std::string t(n, '\0');
  for (std::size_t i = 0; i < n; ++i) t[i] = static_cast<char>((i * 131 + 7) % 251);
  return t;
}

TEST(RestartChecksum, PiecesSumAsTheWholeText) {
  // Lengths around the 32-byte stripes and the 8- and 4-byte tails, cut at
  // every place into two pieces and into pieces of 3 bytes.
  for (std::size_t n = 0; n <= 100; ++n) {
    SCOPED_TRACE(n);
    const std::string t = text_of(n);
    const std::uint64_t whole = restart_checksum(t.data(), n);
    for (std::size_t cut = 0; cut <= n; ++cut) {
      RestartChecksum sum;
      sum.add(t.data(), cut);
      sum.add(t.data() + cut, n - cut);
      ASSERT_EQ(sum.value(), whole) << "cut at " << cut;
    }
    RestartChecksum small;
    for (std::size_t at = 0; at < n; at += 3) small.add(t.data() + at, std::min<std::size_t>(3, n - at));
    EXPECT_EQ(small.value(), whole);
  }
}

TEST(RestartChecksum, EveryBitAndTheLengthCount) {
  const std::string t = text_of(77);
  std::set<std::uint64_t> sums = {restart_checksum(t.data(), t.size())};
  for (std::size_t i = 0; i < t.size(); ++i) {
    for (int bit = 0; bit < 8; ++bit) {
      std::string changed = t;
      changed[i] = static_cast<char>(changed[i] ^ (1 << bit));
      sums.insert(restart_checksum(changed.data(), changed.size()));
    }
  }
  EXPECT_EQ(sums.size(), 1 + 8 * t.size());
  // Texts of zero bytes differ by their length alone.
  const std::string zeros(80, '\0');
  std::set<std::uint64_t> by_length;
  for (std::size_t n = 0; n <= zeros.size(); ++n) by_length.insert(restart_checksum(zeros.data(), n));
  EXPECT_EQ(by_length.size(), zeros.size() + 1);
}

}  // namespace
