// Transformation blocks: events, composite records and their accessors.
#include "core/input/transforms.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "core/database/allocation.h"
#include "core/database/fixed_format.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/input/keyword_codes.h"
#include "core/input/keyword_store.h"
#include "core/input/reader.h"

namespace {

// The two vector helpers of the builder (the mesh library has its own; the
// input layer does not link it).
void cross(const double a[3], const double b[3], double c[3]) {
  c[0] = a[1] * b[2] - a[2] * b[1];
  c[1] = a[2] * b[0] - a[0] * b[2];
  c[2] = a[0] * b[1] - a[1] * b[0];
}

// Divides a nonzero vector by its length; returns the length (0 leaves the
// vector as it is).
double normalize(double v[3]) {
  const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (length != 0.0) {
    v[0] /= length;
    v[1] /= length;
    v[2] /= length;
  }
  return length;
}

struct OpenBlock {
  std::int32_t block;     // record number d of its "*TRANSFORM" command
  std::int32_t position;  // event position of its begin event
};

struct TransformPass {
  std::vector<std::int32_t> events;      // +d begin, -d end, 0 end without open block
  std::vector<std::int32_t> event_open;  // blocks open after the latest event
  std::vector<OpenBlock> built_open;     // blocks open at the latest built record
  std::int32_t built = 0;
  std::int32_t offsets[kTransformIntsPerRecord] = {};
  std::string prefix;
};

TransformPass pass;

// T, M and the six integers of one record.
struct Composite {
  double t[3] = {0.0, 0.0, 0.0};
  double m[9] = {1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0};
  std::int32_t ints[kTransformIntsPerRecord] = {};
};

Composite read_record(std::int32_t n) {
  Composite c;
  const double* r = pool_r + ip_transform_rdat + std::int64_t{kTransformRealsPerRecord} * (n - 1);
  const std::int32_t* i = pool_i + ip_transform_idat + std::int64_t{kTransformIntsPerRecord} * (n - 1);
  std::copy_n(r, 3, c.t);
  std::copy_n(r + 3, 9, c.m);
  std::copy_n(i, kTransformIntsPerRecord, c.ints);
  return c;
}

void ensure_length(std::string_view name, std::string_view letter, std::int64_t n) {
  const SlotExtent extent = named_slot_extent(name, letter, 1);
  if (extent.length < n) db_extend_long(name, 1, std::max<std::int64_t>(n - extent.length, 6000), letter);
}

void write_record(std::int32_t n, const Composite& c) {
  ensure_length("ip_transform_rdat", "r", std::int64_t{kTransformRealsPerRecord} * n);
  ensure_length("ip_transform_idat", "i", std::int64_t{kTransformIntsPerRecord} * n);
  double* r = pool_r + ip_transform_rdat + std::int64_t{kTransformRealsPerRecord} * (n - 1);
  std::int32_t* i = pool_i + ip_transform_idat + std::int64_t{kTransformIntsPerRecord} * (n - 1);
  std::copy_n(c.t, 3, r);
  std::copy_n(c.m, 9, r + 3);
  r[12] = r[13] = r[14] = 0.0;
  std::copy_n(c.ints, kTransformIntsPerRecord, i);
}

// The data of "*TRANSFORM" record d; defaults (identity, no offsets, blank
// title) for whatever the keyword slot does not hold.
struct BlockData {
  double reals[kTransformRealsPerRecord] = {};
  std::int32_t ints[kTransformIntsPerRecord] = {};
  std::string title;
};

BlockData block_data(std::int32_t d) {
  BlockData block;
  const SlotExtent ints = named_slot_extent("ip_ikey", "i", kCodeTransform);
  if (ints.filled >= std::int64_t{kTransformIntsPerRecord} * d) {
    std::copy_n(pool_i + ints.first + std::int64_t{kTransformIntsPerRecord} * (d - 1), kTransformIntsPerRecord,
                block.ints);
  }
  const SlotExtent reals = named_slot_extent("ip_rkey", "r", kCodeTransform);
  if (reals.filled >= std::int64_t{kTransformRealsPerRecord} * d) {
    std::copy_n(pool_r + reals.first + std::int64_t{kTransformRealsPerRecord} * (d - 1), kTransformRealsPerRecord,
                block.reals);
  }
  const SlotExtent text = named_slot_extent("ip_ckey", "c", kCodeTransform);
  if (text.filled >= std::int64_t{kTransformTitleLength} * d) {
    block.title.assign(pool_c + text.first + std::int64_t{kTransformTitleLength} * (d - 1), kTransformTitleLength);
  }
  return block;
}

// Composes the enclosing state with block d: x -> T + M (q + R S (x - p)).
void compose(Composite& c, const BlockData& block) {
  const double* s = block.reals;
  const double* p = block.reals + 3;
  const double* q = block.reals + 6;
  double a[3] = {block.reals[9], block.reals[10], block.reals[11]};
  double b[3] = {block.reals[12], block.reals[13], block.reals[14]};
  if (normalize(a) == 0.0) a[0] = 1.0;
  if (normalize(b) == 0.0) b[1] = 1.0;
  double axis_c[3];
  cross(a, b, axis_c);
  const bool mirror = block.ints[5] == 1;
  if (mirror) {
    for (double& v : axis_c) v = -v;
  }
  const double* axes[3] = {a, b, axis_c};
  double rs[9];  // R S by columns
  for (int j = 0; j < 3; ++j) {
    const double scale = s[j] == 0.0 ? 1.0 : s[j];
    for (int i = 0; i < 3; ++i) rs[i + 3 * j] = axes[j][i] * scale;
  }
  double m_new[9];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      double sum = 0.0;
      for (int k = 0; k < 3; ++k) sum += c.m[i + 3 * k] * rs[k + 3 * j];
      m_new[i + 3 * j] = sum;
    }
  }
  for (int i = 0; i < 3; ++i) {
    double mq = 0.0, mp = 0.0;
    for (int k = 0; k < 3; ++k) {
      mq += c.m[i + 3 * k] * q[k];
      mp += m_new[i + 3 * k] * p[k];
    }
    c.t[i] = c.t[i] + mq - mp;
  }
  std::copy_n(m_new, 9, c.m);
  for (int k = 0; k < 5; ++k) c.ints[k] += block.ints[k];
  c.ints[5] = mirror ? 1 : 0;
}

void append_title(std::string& prefix, std::string_view title) {
  const std::string_view trimmed = trim_blanks(title);
  if (trimmed.empty()) return;
  prefix += trimmed;
  prefix += '/';
}

void build_next() {
  const std::int32_t n = pass.built + 1;
  const std::int32_t event = pass.events[n - 1];
  if (event < 0) {
    for (auto it = pass.built_open.rbegin(); it != pass.built_open.rend(); ++it) {
      if (it->block == -event) {
        pass.built_open.erase(std::next(it).base());
        break;
      }
    }
  }
  const std::int32_t enclosing = pass.built_open.empty() ? 0 : pass.built_open.back().position;
  Composite c = enclosing > 0 ? read_record(enclosing) : Composite{};
  std::string prefix;
  for (const OpenBlock& open : pass.built_open) append_title(prefix, block_data(open.block).title);
  if (event > 0) {
    const BlockData block = block_data(event);
    compose(c, block);
    append_title(prefix, block.title);
    pass.built_open.push_back(OpenBlock{event, n});
  }
  write_record(n, c);
  if (prefix.size() > static_cast<std::size_t>(kTransformNamePrefixLength)) prefix.resize(kTransformNamePrefixLength);
  pass.prefix = prefix;
  pass.built = n;
}

bool built(std::int32_t k) { return k >= 1 && k <= pass.built; }

const double* record_reals(std::int32_t k) {
  return pool_r + ip_transform_rdat + std::int64_t{kTransformRealsPerRecord} * (k - 1);
}

const std::int32_t* record_ints(std::int32_t k) {
  return pool_i + ip_transform_idat + std::int64_t{kTransformIntsPerRecord} * (k - 1);
}

std::int32_t append_event(std::int32_t event, std::int32_t file_number, std::int32_t line_number) {
  if (static_cast<std::int32_t>(pass.events.size()) >= kMaxTransformEvents) {
    reader_error(file_number, line_number,
                 "More than " + std::to_string(kMaxTransformEvents) + " *TRANSFORM and *TRANSFORM_END lines");
  }
  pass.events.push_back(event);
  return static_cast<std::int32_t>(pass.events.size());
}

}  // namespace

void transform_events_reset() { pass = TransformPass{}; }

std::int32_t transform_event_begin(std::int32_t block_record, std::int32_t file_number, std::int32_t line_number) {
  const std::int32_t n = append_event(block_record, file_number, line_number);
  pass.event_open.push_back(block_record);
  return n;
}

std::int32_t transform_event_end(std::int32_t file_number, std::int32_t line_number) {
  std::int32_t event = 0;
  if (!pass.event_open.empty()) {
    event = -pass.event_open.back();
    pass.event_open.pop_back();
  }
  return append_event(event, file_number, line_number);
}

std::int32_t transform_block_number() { return static_cast<std::int32_t>(pass.events.size()); }

void build_transform_record(std::int32_t n) {
  n = std::min<std::int32_t>(n, static_cast<std::int32_t>(pass.events.size()));
  while (pass.built < n) build_next();
  if (n <= 0) {
    std::fill(std::begin(pass.offsets), std::end(pass.offsets), 0);
    return;
  }
  std::copy_n(record_ints(n), kTransformIntsPerRecord, pass.offsets);
}

const std::int32_t* transform_current_offsets() { return pass.offsets; }

const std::string& transform_name_prefix() { return pass.prefix; }

std::int32_t transform_record_count() { return pass.built; }

void transform_point(double x[3], std::int32_t k) {
  if (!built(k)) return;
  const double* r = record_reals(k);
  const double* m = r + 3;
  const double x0 = x[0], x1 = x[1], x2 = x[2];
  for (int i = 0; i < 3; ++i) x[i] = r[i] + m[i] * x0 + m[i + 3] * x1 + m[i + 6] * x2;
}

void transform_length(double& length, std::int32_t k) {
  if (!built(k)) return;
  const double* m = record_reals(k) + 3;
  const double det = m[0] * (m[4] * m[8] - m[7] * m[5]) - m[3] * (m[1] * m[8] - m[7] * m[2]) +
                     m[6] * (m[1] * m[5] - m[4] * m[2]);
  length *= std::cbrt(std::fabs(det));
}

void transform_vector(double v[3], std::int32_t k) {
  if (!built(k)) return;
  const double* m = record_reals(k) + 3;
  const double v0 = v[0], v1 = v[1], v2 = v[2];
  for (int i = 0; i < 3; ++i) v[i] = m[i] * v0 + m[i + 3] * v1 + m[i + 6] * v2;
}

void transform_normal(double n[3], std::int32_t k) {
  if (!built(k)) return;
  const double* m = record_reals(k) + 3;
  // The columns of M are a = m[0..2], b = m[3..5], c = m[6..8]; the columns
  // of det(M) M^-T are b x c, c x a and a x b.
  double columns[9];
  cross(m + 3, m + 6, columns);
  cross(m + 6, m, columns + 3);
  cross(m, m + 3, columns + 6);
  const double det = m[0] * columns[0] + m[1] * columns[1] + m[2] * columns[2];
  if (det == 0.0) return;
  const double sign = det < 0.0 ? -1.0 : 1.0;
  double image[3];
  for (int i = 0; i < 3; ++i) {
    image[i] = sign * (columns[i] * n[0] + columns[i + 3] * n[1] + columns[i + 6] * n[2]);
  }
  const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  normalize(image);
  for (int i = 0; i < 3; ++i) n[i] = image[i] * length;
}

void transform_tensor(double a[9], std::int32_t k) {
  if (!built(k)) return;
  const double* m = record_reals(k) + 3;
  double q[9];
  std::copy_n(m, 9, q);
  for (int j = 0; j < 3; ++j) {
    if (normalize(q + 3 * j) == 0.0) return;
  }
  double qa[9];  // Q A
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      double sum = 0.0;
      for (int l = 0; l < 3; ++l) sum += q[i + 3 * l] * a[l + 3 * j];
      qa[i + 3 * j] = sum;
    }
  }
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      double sum = 0.0;
      for (int l = 0; l < 3; ++l) sum += qa[i + 3 * l] * q[j + 3 * l];
      a[i + 3 * j] = sum;
    }
  }
}

void transform_id_offsets(std::int32_t& node_offset, std::int32_t& element_offset, std::int32_t& part_offset,
                          std::int32_t k) {
  if (!built(k)) {
    node_offset = element_offset = part_offset = 0;
    return;
  }
  const std::int32_t* i = record_ints(k);
  node_offset = i[0];
  element_offset = i[1];
  part_offset = i[2];
}

void transform_expression_offsets(std::int32_t k, std::int32_t offsets[5]) {
  for (int i = 0; i < 5; ++i) offsets[i] = built(k) ? record_ints(k)[i] : 0;
}

std::int32_t transform_mirror_flag(std::int32_t k) { return built(k) ? record_ints(k)[5] : 0; }
