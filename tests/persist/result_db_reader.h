// A reader of the result database for tests: reads the header, walks the
// chunks of a file, decodes compressed blocks with the raw LZMA1 decoder and
// gives the records as byte arrays with typed accessors.
#pragma once

#include <lzma.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace result_db {

using Bytes = std::vector<std::uint8_t>;

inline Bytes read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

template <typename T>
T get(const Bytes& b, std::size_t at) {
  T v{};
  if (at + sizeof(T) <= b.size()) std::memcpy(&v, b.data() + at, sizeof(T));
  return v;
}

// One record as stored, with where and how its chunk was framed.
struct Record {
  Bytes bytes;
  std::size_t offset = 0;  // chunk start in the file
  std::int32_t length = 0; // the chunk's L
  bool compressed = false;
  std::uint8_t properties = 0;
  std::uint32_t dictionary = 0;

  std::int32_t tag() const { return get<std::int32_t>(bytes, 0); }
  std::int32_t state() const { return get<std::int32_t>(bytes, 4); }
  std::int32_t i32(std::size_t word) const { return get<std::int32_t>(bytes, 4 * word); }
  float f32_at(std::size_t byte) const { return get<float>(bytes, byte); }
  double f64_at(std::size_t byte) const { return get<double>(bytes, byte); }
  // The 40-byte name field at a byte offset.
  std::string name_at(std::size_t byte) const {
    std::string s(reinterpret_cast<const char*>(bytes.data() + byte), 40);
    return s.substr(0, s.find('\0'));
  }
};

struct Header {
  std::string magic;
  std::int32_t version = 0, size = 0, flags = 0;
  std::uint32_t created = 0;
};

inline Header read_header(const Bytes& b) {
  Header h;
  if (b.size() < 20) return h;
  h.magic.assign(reinterpret_cast<const char*>(b.data()), 4);
  h.version = get<std::int32_t>(b, 4);
  h.size = get<std::int32_t>(b, 8);
  h.flags = get<std::int32_t>(b, 12);
  h.created = get<std::uint32_t>(b, 16);
  return h;
}

// Decodes a raw LZMA1 stream without end marker to exactly n bytes.
inline bool lzma_decode(const std::uint8_t* in, std::size_t in_size, std::uint8_t properties,
                        std::uint32_t dictionary, std::uint64_t n, Bytes& out) {
  lzma_options_lzma opt{};
  const int pb = properties / 45, lp = (properties % 45) / 9, lc = properties % 9;
  if (lzma_lzma_preset(&opt, 5)) return false;
  opt.lc = static_cast<std::uint32_t>(lc);
  opt.lp = static_cast<std::uint32_t>(lp);
  opt.pb = static_cast<std::uint32_t>(pb);
  opt.dict_size = dictionary;
  opt.ext_flags = 0;
  opt.ext_size_low = static_cast<std::uint32_t>(n);
  opt.ext_size_high = static_cast<std::uint32_t>(n >> 32);
  const lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
  lzma_stream s = LZMA_STREAM_INIT;
  if (lzma_raw_decoder(&s, filters) != LZMA_OK) return false;
  out.assign(static_cast<std::size_t>(n), 0);
  s.next_in = in;
  s.avail_in = in_size;
  s.next_out = out.data();
  s.avail_out = out.size();
  lzma_ret ret = LZMA_OK;
  for (int i = 0; i < 1000 && ret == LZMA_OK; ++i) ret = lzma_code(&s, LZMA_FINISH);
  const bool ok = ret == LZMA_STREAM_END && s.total_out == n && s.avail_in == 0;
  lzma_end(&s);
  return ok;
}

// The chunks of a file from `start` to its end. `error` names the first
// fault: chunks that do not tile the file, or a block that does not decode
// to its stated size.
struct Walk {
  std::vector<Record> records;
  std::string error;
};

inline Walk walk_chunks(const Bytes& b, std::size_t start, bool compressed_flag) {
  Walk w;
  std::size_t at = start;
  while (at < b.size()) {
    if (at + 4 > b.size()) {
      w.error = "truncated length at " + std::to_string(at);
      return w;
    }
    const std::int32_t length = get<std::int32_t>(b, at);
    if (length < 8 || at + static_cast<std::size_t>(length) > b.size()) {
      w.error = "chunk length " + std::to_string(length) + " at " + std::to_string(at) + " does not fit";
      return w;
    }
    Record r;
    r.offset = at;
    r.length = length;
    const std::uint8_t* body = b.data() + at + 4;
    const std::size_t body_size = static_cast<std::size_t>(length) - 4;
    if (compressed_flag && body_size > 12) {
      if (body_size < 12 + 13) {
        w.error = "compressed chunk too short at " + std::to_string(at);
        return w;
      }
      r.compressed = true;
      const std::uint8_t* block = body + 12;
      std::uint64_t n = 0;
      std::memcpy(&n, block, 8);
      r.properties = block[8];
      std::memcpy(&r.dictionary, block + 9, 4);
      Bytes payload;
      if (n > (1u << 30) || !lzma_decode(block + 13, body_size - 12 - 13, r.properties, r.dictionary, n, payload)) {
        w.error = "block at " + std::to_string(at) + " does not decode to " + std::to_string(n) + " bytes";
        return w;
      }
      r.bytes.assign(body, body + 12);
      r.bytes.insert(r.bytes.end(), payload.begin(), payload.end());
    } else {
      r.bytes.assign(body, body + body_size);
    }
    w.records.push_back(std::move(r));
    at += static_cast<std::size_t>(length);
  }
  return w;
}

// The main file: header and chunks.
struct Database {
  Header header;
  Walk main;
};

inline Database read_main(const std::filesystem::path& path) {
  Database d;
  const Bytes b = read_file(path);
  d.header = read_header(b);
  d.main = walk_chunks(b, 20, (d.header.flags & 1) != 0);
  return d;
}

inline Walk read_state(const std::filesystem::path& path, const Header& header) {
  return walk_chunks(read_file(path), 0, (header.flags & 1) != 0);
}

// A field record of a state file: tag 1007/1020 (name at byte 12) or
// 1008/1010 (name at byte 16).
inline std::string field_name(const Record& r) {
  switch (r.tag()) {
    case 1007: case 1020: case 1013: case 1014: return r.name_at(12);
    case 1008: case 1010: return r.name_at(16);
    default: return {};
  }
}

// The int32 words of a record from `word` to its end (IDs of records 1004,
// 1023, 1024, 1026, 1027, 1032, 1033).
inline std::vector<std::int32_t> words_from(const Record& r, std::size_t word) {
  std::vector<std::int32_t> out;
  for (std::size_t w = word; w < r.bytes.size() / 4; ++w) out.push_back(r.i32(w));
  return out;
}

// One variable of a range table (record 1021): its name, source and code,
// then per group its kind, ID, minimum and maximum.
struct RangeVariable {
  std::string name;
  std::int32_t source = 0, code = 0;
  std::vector<std::int32_t> kind, id;
  std::vector<float> minimum, maximum;
};

// The variables of a range table: tag, state and the group count G, then
// per variable a 40-byte name, source, code and four blocks of G values
// (kinds, IDs, minima, maxima). Empty when the record does not tile.
inline std::vector<RangeVariable> range_variables(const Record& r) {
  std::vector<RangeVariable> out;
  const std::int32_t groups = r.i32(2);
  if (r.tag() != 1021 || groups < 0) return out;
  const std::size_t block = 48 + 16 * static_cast<std::size_t>(groups);
  for (std::size_t at = 12; at < r.bytes.size(); at += block) {
    if (at + block > r.bytes.size()) return {};
    RangeVariable v;
    v.name = r.name_at(at);
    v.source = r.i32(at / 4 + 10);
    v.code = r.i32(at / 4 + 11);
    const std::size_t w = at / 4 + 12;
    for (std::int32_t g = 0; g < groups; ++g) {
      v.kind.push_back(r.i32(w + g));
      v.id.push_back(r.i32(w + groups + g));
      v.minimum.push_back(r.f32_at(4 * (w + 2 * groups + g)));
      v.maximum.push_back(r.f32_at(4 * (w + 3 * groups + g)));
    }
    out.push_back(std::move(v));
  }
  return out;
}

// The variable of that name and source, or null.
inline const RangeVariable* find_range(const std::vector<RangeVariable>& table, const std::string& name,
                                       std::int32_t source) {
  for (const RangeVariable& v : table)
    if (v.name == name && v.source == source) return &v;
  return nullptr;
}

// Values of the nodal field `name` (tag 1020) on internal nodes 1 to n of a
// state file of the database `folder`/quentar.qnt; empty when the state or
// the field is missing.
inline std::vector<float> node_field_values(const std::filesystem::path& folder, const std::string& state,
                                            const std::string& name, int n) {
  const Database d = read_main(folder / "quentar.qnt");
  const Walk w = read_state(folder / state, d.header);
  std::vector<float> values;
  if (!w.error.empty()) return values;
  for (const Record& rec : w.records)
    if (rec.tag() == 1020 && field_name(rec) == name) {
      for (int node = 1; node <= n; ++node) values.push_back(rec.f32_at(52 + 4 * (node - 1)));
      break;
    }
  return values;
}

}  // namespace result_db
