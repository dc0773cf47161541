// Element state records: fields per integration point, failed elements and
// the ranges of nodal fields over each element block.
#include <cmath>
#include <cstring>
#include <utility>

#include "core/mesh/element_exports.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/material_codes.h"
#include "core/persist/range_helpers.h"
#include "core/persist/result_records.h"
#include "core/persist/stress_measures.h"

namespace {

// Writes the integration-point fields and failed elements of an element block, and the ranges of
// point and nodal values per part. A field writer lays down a head, reserves the whole value area,
// then fills it by element while collecting ranges, so each value's place depends on its element
// and point alone. The record goes out first and the part ranges after it. Material type codes
// decide where history values are found and which elements write zeros. This id lookup turns a
// group from 0 into the user part number, or 0 past the last part, and keeps a reference to the
// header.
auto part_group_id(const ElementBlockHeader& h) {
  return [&h](int g) { return g + 1 <= h.part_count ? part_i2u(g + 1) : 0; };
}

// Never more than the points stored. This count sets the spacing in the record, whereas the source
// arrays keep the spacing h.points; mixing the two shifts every element after the first.
int written_points(const ResultDatabaseWriter& w, const ElementBlockHeader& h) {
  const int n = w.reduced_points() ? h.reduced_points : h.points;
  return n < h.points ? n : h.points;
}

// Four integers and the name: the "4 + 10" words in the buffer sizes of the callers.
void field_head(RecordBuffer& r, int tag, const ElementBlockHeader& h, int code, std::string_view name) {
  r.put_int(tag);
  r.put_int(h.state);
  r.put_int(h.type_code);
  r.put_int(code);
  r.put_name(name);
}

// Type codes count from 1. A code outside the table has no history, so every position tested
// against this count reads as 0.
int history_count(const ElementBlockArrays& a, int f) {
  return f >= 1 && f <= a.hist_codes ? a.hist_count[f - 1] : 0;
}

// Value of history position g (from 0) of point j of element e0, or 0 when
// the position lies outside the element's history.
double history_value(const ElementBlockArrays& a, int e0, int j, int hf, int g) {
  // The position must lie below hf, otherwise it would reach into the history of the next point.
  if (a.history == nullptr || a.lochis == nullptr || g < 0 || g >= hf) return 0.0;
  // lochis counts from 1. With lochis 101, hf 8, point 2 and position 3 the index is 100 + 16 + 3
  // = 119.
  const std::int64_t at = static_cast<std::int64_t>(a.lochis[e0]) - 1 + static_cast<std::int64_t>(j) * hf + g;
  return at >= 0 && at < a.history_length ? a.history[at] : 0.0;
}

// One scalar record from history position position(f) of each element's
// material type code f (-1: the element writes zeros).
template <typename Position>
void write_history_scalar(ResultDatabaseWriter& w, const ElementBlockHeader& h, const ElementBlockArrays& a,
                          std::string_view name, bool damage, Position position) {
  const int n = written_points(w, h);
  RecordBuffer r(4 * (4 + 10 + static_cast<std::size_t>(h.element_count) * n));
  field_head(r, record_tag::element_scalar, h, field_code::element_scalar, name);
  GroupRanges ranges(h.group_count, 1);
  const bool with_history = a.history != nullptr && a.lochis != nullptr;
  // The value area is reserved in one piece before the loop, so ranges of elements can be filled
  // independently of each other. It is the last thing appended, as the pointer is used until the
  // loop ends.
  std::uint8_t* const out = r.extend(4 * static_cast<std::size_t>(h.element_count) * n);
  for_items_with_ranges(ranges, h.element_count, std::int64_t{h.element_count} * n, [&](std::int64_t first_element, std::int64_t end, GroupRanges& part) {
    for (std::int64_t e = first_element; e < end; ++e) {
      const int f = block_material_code(h, a, static_cast<int>(e));
      const int g = position(f);
      const int hf = history_count(a, f);
      // Failed elements still write their values but stay out of the ranges, except for damage,
      // where they are counted.
      const bool counted = a.fail[e] == 0 || damage;
      RangeAccumulator* const acc = counted ? part.group(a.part[e] - 1) : nullptr;
      // The element's history position g of point 0; points follow hf apart.
      // Positions outside the element's history, or outside the array, read 0.
      const bool reads = with_history && g >= 0 && g < hf;
      // The part of the index common to all points of the element, formed once; the test on reads
      // keeps lochis from being touched when it is null.
      const std::int64_t first = reads ? static_cast<std::int64_t>(a.lochis[e]) - 1 + g : 0;
      for (int j = 0; j < n; ++j) {
        float v = 0.0f;
        if (reads) {
          const std::int64_t at = first + static_cast<std::int64_t>(j) * hf;
          if (at >= 0 && at < a.history_length) v = static_cast<float>(a.history[at]);
        }
        // The target is a byte buffer, so the float is copied rather than assigned through a cast.
        // With 8 points, point 2 of element 3 is value 26, at byte 104.
        std::memcpy(out + 4 * (e * n + j), &v, 4);
        if (acc == nullptr) continue;
        // The clamp to 0 .. 1 comes after the copy: it shapes the range, while the record keeps
        // the raw value. A damage of 1.2 is stored as 1.2 and counted as 1.
        if (damage) v = std::fmin(std::fmax(v, 0.0f), 1.0f);
        acc->add(v);
      }
    }
  });
  w.write_record(std::move(r));
  // A block with no active element reports zero ranges in place of whatever was accumulated.
  if (h.active_count == 0) ranges.zero_all();
  add_group_ranges(w, ranges, 0, name, kRangeSourceElements, 53, kGroupSolidPart, part_group_id(h));
}

}  // namespace

// Follows element to part to material to type code. Part and material numbers count from 1, and a
// broken link at either step gives 0, for which history_count returns 0.
int block_material_code(const ElementBlockHeader& h, const ElementBlockArrays& a, int e0) {
  const int p = a.part[e0];
  if (p < 1 || p > h.part_count || a.part_matid == nullptr) return 0;
  const int m = a.part_matid[p - 1];
  if (m < 1 || m > a.material_count) return 0;
  return a.mat_type[m - 1];
}

void write_element_scalar_field(ResultDatabaseWriter& w, const ElementBlockHeader& h, const ElementBlockArrays& a,
                                std::string_view name, int scalar_code) {
  // The damage code switches on both the clamp and the counting of failed elements in
  // write_history_scalar.
  write_history_scalar(w, h, a, name, scalar_code == kDamageCode,
                       [scalar_code](int f) { return material_history_index(scalar_code, f); });
}

void write_element_named_variable(ResultDatabaseWriter& w, const ElementBlockHeader& h,
                                  const ElementBlockArrays& a, std::string_view name, int slot) {
  // Slots 25 (t - 1) .. 25 t - 1 belong to the user material of type code
  // t + 9; every other material has no such variable and writes zeros.
  write_history_scalar(w, h, a, name, false, [slot](int f) {
    // Returning -1 makes the element write zeros, so a block of mixed materials still fills the
    // whole record.
    if (f < 10 || f > 19) return -1;
    // Slot 30 is position 5 for type code 11 (30 - 25); for code 10 it gives 30, which is outside
    // the 25 slots and becomes -1.
    const int g = slot - kNamedSlotsPerMaterial * (f - 10);
    return g >= 0 && g < kNamedSlotsPerMaterial ? g : -1;
  });
}

void write_element_derived_scalar(ResultDatabaseWriter& w, const ElementBlockHeader& h, const ElementBlockArrays& a,
                                  std::string_view name, int code) {
  const double* source = code == field_code::stress ? a.stress : a.deps;
  // Without the source array no record is written at all, not one of zeros.
  if (source == nullptr) return;
  const bool rate = code == field_code::strain_rate;
  // Strain increments keep engineering shear; the effective rate is taken
  // from the tensor (half) shear.
  const float shear = rate ? 0.5f : 1.0f;
  const int n = written_points(w, h);
  RecordBuffer r(4 * (4 + 10 + static_cast<std::size_t>(h.element_count) * n));
  field_head(r, record_tag::element_scalar, h, field_code::element_scalar, name);
  GroupRanges ranges(h.group_count, 1);
  std::uint8_t* const out = r.extend(4 * static_cast<std::size_t>(h.element_count) * n);
  for_items_with_ranges(ranges, h.element_count, std::int64_t{h.element_count} * n, [&](std::int64_t first, std::int64_t end, GroupRanges& part) {
    for (std::int64_t e = first; e < end; ++e) {
      // Rigid elements write zeros and add nothing to the ranges.
      const bool rigid = block_material_code(h, a, static_cast<int>(e)) == MAT_RIGID;
      for (int j = 0; j < n; ++j) {
        float v = 0.0f;
        if (!rigid) {
          // The source is stepped by h.points even when fewer points are written.
          const double* t = source + 6 * (static_cast<std::int64_t>(h.points) * e + j);
          const float xx = static_cast<float>(t[0]), yy = static_cast<float>(t[1]), zz = static_cast<float>(t[2]);
          const float xy = shear * static_cast<float>(t[3]), yz = shear * static_cast<float>(t[4]),
                      zx = shear * static_cast<float>(t[5]);
          // The mean is removed to leave the deviator. For a uniaxial stress of 300 the mean is
          // 100, s is 40000 + 10000 + 10000 = 60000, and the root of 1.5 times that gives back
          // 300.
          const float m = (xx + yy + zz) / 3.0f;
          const float s = (xx - m) * (xx - m) + (yy - m) * (yy - m) + (zz - m) * (zz - m);
          // Each shear appears twice in the symmetric tensor, hence the factor 2.
          const float q = s + 2.0f * (xy * xy + yz * yz + zx * zx);
          if (!rate) {
            v = std::sqrt(1.5f * q);
          } else if (h.time_step > 0.0f) {
            // Increments of 0.001, -0.0005 and -0.0005 give q = 1.5e-6 and an effective increment
            // of 0.001; over a step of 0.01 the rate is 0.1. A step of zero leaves v at 0 and
            // avoids the division.
            v = std::sqrt((2.0f / 3.0f) * q) / h.time_step;
          }
          // Failed elements are kept out of the range, though their value is still written below.
          if (a.fail[e] == 0) part.add(a.part[e] - 1, 0, v);
        }
        std::memcpy(out + 4 * (e * n + j), &v, 4);
      }
    }
  });
  w.write_record(std::move(r));
  if (h.active_count == 0) ranges.zero_all();
  add_group_ranges(w, ranges, 0, name, kRangeSourceElements, 53, kGroupSolidPart, part_group_id(h));
}

// Returns false when any input is NaN, with the output zeroed, so the caller can store the point
// and yet keep it out of the ranges.
bool rotate_point_tensor(const double* tensor, const double* rotation, bool strain, float* out) {
  // Fifteen values converted and tested for NaN in straight-line code (one
  // branch for all of them): a value converts to NaN only from NaN.
  float t[6], m[9];
  bool nan = false;
#pragma GCC unroll 6
  for (int i = 0; i < 6; ++i) {
    t[i] = static_cast<float>(tensor[i]);
    nan |= std::isnan(t[i]);
  }
#pragma GCC unroll 9
  for (int i = 0; i < 9; ++i) {
    m[i] = static_cast<float>(rotation[i]);
    nan |= std::isnan(m[i]);
  }
  // Engineering shear is twice the tensor shear, and the rotation holds for tensor components
  // only. The result keeps the halved shear.
  if (strain) {
    t[3] *= 0.5f;
    t[4] *= 0.5f;
    t[5] *= 0.5f;
  }
  if (nan) {
    for (int i = 0; i < 6; ++i) out[i] = 0.0f;
    return false;
  }
  // The store keeps R by columns and a point's stress in its rotated frame;
  // the global tensor is R T R^T, whose entries are the quadratic forms of T
  // with the rows of R.
  const float r1[3] = {m[0], m[3], m[6]}, r2[3] = {m[1], m[4], m[7]}, r3[3] = {m[2], m[5], m[8]};
  // Evaluates a T b for the symmetric tensor stored as xx, yy, zz, xy, yz, zx, so t[3], t[4] and
  // t[5] each serve two places of the matrix.
  auto form = [&t](const float* a, const float* b) {
    return a[0] * (t[0] * b[0] + t[3] * b[1] + t[5] * b[2]) + a[1] * (t[3] * b[0] + t[1] * b[1] + t[4] * b[2]) +
           a[2] * (t[5] * b[0] + t[4] * b[1] + t[2] * b[2]);
  };
  const float xx = form(r1, r1), yy = form(r2, r2);
  out[0] = xx;
  out[1] = yy;
  // A rotation keeps the trace, so zz follows from the other two without a third diagonal form.
  // This relies on R being orthonormal.
  out[2] = (t[0] + t[1] + t[2]) - xx - yy;
  // The shears leave in the same order they came in: xy, yz, zx.
  out[3] = form(r2, r1);
  out[4] = form(r3, r2);
  out[5] = form(r1, r3);
  return true;
}

void write_element_tensor_field(ResultDatabaseWriter& w, const ElementBlockHeader& h, const ElementBlockArrays& a,
                                std::string_view name, int tensor_code) {
  const bool stress = tensor_code == field_code::stress;
  const bool strain = tensor_code == field_code::strain;
  const bool back = tensor_code == field_code::back_stress;
  const double* source = stress ? a.stress : (strain ? a.strain : nullptr);
  // Back stress has no array of its own and is read from the history, so a null source ends the
  // call for the other tensors only.
  if (!back && source == nullptr) return;
  const int first_code = stress ? 0 : (strain ? 6 : 12);
  const int n = written_points(w, h);
  RecordBuffer r(4 * (4 + 10 + 6 * static_cast<std::size_t>(h.element_count) * n));
  field_head(r, record_tag::element_tensor, h, tensor_code, name);
  // Stress needs 18 slots, six components followed by the twelve derived measures; other tensors
  // need six.
  GroupRanges ranges(h.group_count, stress ? 18 : 6);
  static const double kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::uint8_t* const bytes = r.extend(24 * static_cast<std::size_t>(h.element_count) * n);
  for_items_with_ranges(ranges, h.element_count, std::int64_t{h.element_count} * n, [&](std::int64_t first, std::int64_t end, GroupRanges& part) {
    for (std::int64_t e = first; e < end; ++e) {
      const int f = block_material_code(h, a, static_cast<int>(e));
      const bool zero = f == MAT_RIGID || a.fail[e] != 0;
      // A material without back stress gives a negative position, and its points are written as
      // zeros without entering the ranges.
      const int back_at = back ? material_history_index(kBackStressCode, f) : -1;
      const int hf = history_count(a, f);
      // Ranges of the element's part; failed and rigid elements add none.
      RangeAccumulator* const acc = zero ? nullptr : part.group(a.part[e] - 1);
      for (int j = 0; j < n; ++j) {
        float out[6] = {0, 0, 0, 0, 0, 0};
        const std::int64_t point = static_cast<std::int64_t>(h.points) * e + j;
        bool valid = false;
        if (!zero && (!back || back_at >= 0)) {
          double t[6];
          if (back) {
            // Components lying outside the element's history come back as 0 from history_value.
            for (int c = 0; c < 6; ++c) t[c] = history_value(a, static_cast<int>(e), j, hf, back_at + c);
          } else {
            for (int c = 0; c < 6; ++c) t[c] = source[6 * point + c];
          }
          // One 9-value matrix per stored point. When the block has none, the identity leaves the
          // components as they are, apart from the halved strain shear.
          const double* rot = a.rmat != nullptr ? a.rmat + 9 * point : kIdentity;
          valid = rotate_point_tensor(t, rot, strain, out);
        }
        std::memcpy(bytes + 24 * (e * n + j), out, 24);
        // The zeros written for rigid, failed or NaN points must not enter the ranges, where they
        // would pull a minimum or maximum to 0.
        if (!valid || acc == nullptr) continue;
        for (int c = 0; c < 6; ++c) acc[c].add(out[c]);
        if (stress) {
          // The measures are taken from the rotated floats, the same numbers that went into the
          // record.
          const StressMeasures sm = stress_measures(out);
          for (int c = 0; c < 12; ++c) acc[6 + c].add(sm[static_cast<std::size_t>(c)]);
        }
      }
    }
  });
  w.write_record(std::move(r));
  if (h.active_count == 0) ranges.zero_all();
  const auto id = part_group_id(h);
  // Each component goes out under its own code, counted up from first_code: 0 to 5 for stress, 6
  // to 11 for strain.
  for (int c = 0; c < 6; ++c)
    add_group_ranges(w, ranges, c, name_by_code(first_code + c), kRangeSourceElements, first_code + c,
                     kGroupSolidPart, id);
  if (stress)
    for (int c = 0; c < 12; ++c)
      add_group_ranges(w, ranges, 6 + c, name_by_code(kStressMeasureFirstCode + c), kRangeSourceElements,
                       kStressMeasureFirstCode + c, kGroupSolidPart, id);
}

// Lists user element numbers instead of one flag per element, so the buffer starts without a size
// and the record length varies with the failures.
void write_failed_elements(ResultDatabaseWriter& w, const ElementBlockHeader& h, const std::int32_t* fail) {
  const int type = element_type_from_code(h.type_code);
  RecordBuffer r;
  r.put_int(record_tag::failed_elements);
  r.put_int(h.state);
  r.put_int(h.type_code);
  // The loop counts from 1 because the number lookup takes element numbers, by address, in that
  // form. A flag of exactly 1 puts the element on the list.
  for (int i = 1; i <= h.element_count; ++i)
    if (fail[i - 1] == 1) r.put_int(element_i2u_(&i, &type));
  w.write_record(std::move(r));
}

void add_element_node_vector_ranges(ResultDatabaseWriter& w, const ElementBlockHeader& h, const std::int32_t* node,
                                    const std::int32_t* part, const std::int32_t* status, const double* values,
                                    const double* reference, int field_code_value) {
  // Slots 0 to 2 hold the components, slot 3 the magnitude.
  GroupRanges ranges(h.group_count, 4);
  for_items_with_ranges(ranges, h.element_count, std::int64_t{h.element_count} * h.nodes_per_element, [&](std::int64_t first, std::int64_t end, GroupRanges& group_ranges) {
    for (std::int64_t e = first; e < end; ++e) {
      // Looked up once per element; an element without a range group is skipped before its nodes
      // are read.
      RangeAccumulator* const acc = group_ranges.group(part[e] - 1);
      if (acc == nullptr) continue;
      const std::int32_t* nodes = node + e * h.nodes_per_element;
      for (int k = 0; k < h.nodes_per_element; ++k) {
        const int nd = nodes[k];
        // Numbers below 1 are skipped. There is no upper limit test here, so the value and status
        // arrays must cover all nodes the elements name.
        if (nd < 1 || (status != nullptr && status[nd - 1] == 1)) continue;
        const std::int64_t at = 3 * static_cast<std::int64_t>(nd - 1);
        const double* v = values + at;
        float d[3];
        if (reference != nullptr) {
          const double* r = reference + at;
          // The difference is formed in double and then narrowed. In float, a displacement of
          // 0.00001 at coordinate 1000 would vanish, as neighbouring floats there lie about
          // 0.00006 apart.
          for (int c = 0; c < 3; ++c) d[c] = static_cast<float>(v[c] - r[c]);
        } else {
          for (int c = 0; c < 3; ++c) d[c] = static_cast<float>(v[c]);
        }
        for (int c = 0; c < 3; ++c) acc[c].add(d[c]);
        acc[3].add(magnitude3(d[0], d[1], d[2]));
      }
    }
  });
  int first = 0, components = 4;
  switch (field_code_value) {
    case field_code::coordinates: first = 18, components = 3; break;
    case field_code::velocity: first = 25; break;
    case field_code::acceleration: first = 29; break;
    case field_code::displacement: first = 21; break;
    // A field code outside these four publishes nothing, although the nodes have been scanned by
    // then.
    default: return;
  }
  // Type code 100 files its ranges under shell parts, all others under solid parts.
  const int kind = h.type_code == 100 ? kGroupShellPart : kGroupSolidPart;
  for (int c = 0; c < components; ++c)
    add_group_ranges(w, ranges, c, name_by_code(first + c), kRangeSourceElements, first + c, kind, part_group_id(h));
}

void add_element_node_scalar_ranges(ResultDatabaseWriter& w, const ElementBlockHeader& h, const std::int32_t* node,
                                    const std::int32_t* part, const std::int32_t* status, const float* values,
                                    std::string_view name) {
  GroupRanges ranges(h.group_count, 1);
  for_items_with_ranges(ranges, h.element_count, std::int64_t{h.element_count} * h.nodes_per_element, [&](std::int64_t first, std::int64_t end, GroupRanges& group_ranges) {
    for (std::int64_t e = first; e < end; ++e) {
      for (int k = 0; k < h.nodes_per_element; ++k) {
        const int nd = node[e * h.nodes_per_element + k];
        // Same node filter as for vectors: the number is tested before it indexes the status
        // array.
        if (nd < 1 || (status != nullptr && status[nd - 1] == 1)) continue;
        // Nodal scalars are already floats, one per node. A node shared by elements of two parts
        // counts in the range of both.
        group_ranges.add(part[e] - 1, 0, values[nd - 1]);
      }
    }
  });
  // As for the element fields, a block without active elements reports zeros.
  if (h.active_count == 0) ranges.zero_all();
  const int kind = h.type_code == 100 ? kGroupShellPart : kGroupSolidPart;
  add_group_ranges(w, ranges, 0, name, kRangeSourceElements, 54, kind, part_group_id(h));
}
