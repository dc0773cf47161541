/*
 * Turns each definition into a list of weighted integration points at set-up and integrates over
 * that list at output times. setup_j_integral_stage allocates the records and runs
 * setup_j_integrals twice: the first pass finds the grid spacing and the number of points, the
 * second stores the entries in space sized by the first. The passes and the writer share nothing
 * but the pool records, reached through j_ints and j_reals. The writer rebuilds the crack frame at
 * each call, whereas the entries stay those chosen at set-up, so the same material points are
 * integrated throughout the run.
 */
#include "core/output/j_integral.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "core/database/allocation.h"
#include "core/database/file_units.h"
#include "core/database/fixed_format.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/run_state.h"
#include "core/input/keyword_codes.h"
#include "core/input/message_codes.h"
#include "core/input/messages.h"
#include "core/input/report_writers.h"
#include "core/mesh/coordinate_systems.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/element_exports.h"
#include "core/mesh/element_types.h"
#include "core/mesh/model_counts.h"
#include "core/mesh/tensor_math.h"
#include "core/output/history_output.h"
#include "core/output/result_files.h"
#include "core/output/sampling_points.h"
#include "core/records/entity_selection.h"
#include "core/records/phase_states.h"
#include "core/records/setup_records.h"
#include "ext/gpu/public/gpu_output_bridge.h"

namespace {

constexpr int kTitleLength = 160;

struct JCommand {
  int id = 0;
  int entity_type = 0;
  int entity_id = 0;
  int csys_id = 0;
  double radius = 0.0;
  double thickness = 0.0;
  int sampling = kDefaultSamplingCount;
  std::string_view title;
};

JCommand read_command(int k) {
  using namespace setup_records;
  const std::int64_t si = int_stride(kCodeOutputJIntegral, 5);
  const std::int64_t sr = real_stride(kCodeOutputJIntegral, 2);
  JCommand c;
  c.id = int_at(kCodeOutputJIntegral, si, k, 1);
  c.entity_type = int_at(kCodeOutputJIntegral, si, k, 2);
  c.entity_id = int_at(kCodeOutputJIntegral, si, k, 3);
  c.csys_id = int_at(kCodeOutputJIntegral, si, k, 4);
  c.radius = real_at(kCodeOutputJIntegral, sr, k, 1);
  c.thickness = real_at(kCodeOutputJIntegral, sr, k, 2);
  const int s = int_at(kCodeOutputJIntegral, si, k, 5);
  // A count of 0 means the default, so the range check in setup_j_integrals sees 0 no more and
  // rejects just explicit values.
  c.sampling = s == 0 ? kDefaultSamplingCount : s;
  c.title = text_at(kCodeOutputJIntegral, kTitleLength, k);
  return c;
}

// Definitions count from 1: k = 3 starts 200 integers into the array. The address is formed from
// the pool base at each call, so take it again after anything that may extend a pool.
std::int32_t* j_ints(int k) { return pool_i + ip_jintegral_idata + std::int64_t{kJIntegralRecordInts} * (k - 1); }
double* j_reals(int k) { return pool_r + ip_jintegral_rdata + std::int64_t{kJIntegralRecordReals} * (k - 1); }

struct Frame {
  double o[3], e1[3], e2[3], e3[3];
};

Frame crack_frame(int csys_id) {
  Frame f{};
  int type = 0;
  double w[3];
  get_csys(csys_id, 1, kCodeOutputJIntegral, type, f.o, f.e1, f.e2, f.e3, w);
  return f;
}

// The elements of the entity between whose nearest and farthest node (from
// the front) the cylinder passes, in ascending user ID, with the axial
// extent of their nodes.
std::vector<SamplingElement> ring_elements(const JCommand& c, const Frame& f, double& zmin, double& zmax) {
  std::vector<SamplingElement> ring;
  // The limits start inverted so that the first accepted element sets both. With no accepted
  // element they stay inverted, and callers must not use them as an extent.
  zmin = 1e20;
  zmax = -1e20;
  const double* coord = pool_r + ip_node_coord;
  for_each_entity_element(c.entity_type, c.entity_id, kCodeOutputJIntegral,
                          [&](int e, int type, const int* nodes, int count) {
                            double smin = 1e20, smax = -1e20, lo = 1e20, hi = -1e20;
                            for (int k = 0; k < count; ++k) {
                              const double* x = coord + 3 * std::int64_t{nodes[k] - 1};
                              const double d[3] = {x[0] - f.o[0], x[1] - f.o[1], x[2] - f.o[2]};
                              const double z = dot_product(d, f.e3);
                              // Distance from the axis by Pythagoras: d = (3, 4, 12) with the axis
                              // along z gives sqrt(169 - 144) = 5. The max keeps rounding from
                              // putting a tiny negative number under the root for a node on the
                              // axis.
                              const double s = std::sqrt(std::max(0.0, dot_product(d, d) - z * z));
                              smin = std::min(smin, s);
                              smax = std::max(smax, s);
                              lo = std::min(lo, z);
                              hi = std::max(hi, z);
                            }
                            // Nodes at distances 4 and 6 accept the element for a radius of 5,
                            // nodes at 5.5 and 6 do not. Both ends are inclusive, so one node
                            // exactly on the cylinder is enough.
                            if (!(smin <= c.radius && c.radius <= smax)) return;
                            // Just accepted elements widen the extent, and they do so with all
                            // their nodes, not only those near the cylinder.
                            zmin = std::min(zmin, lo);
                            zmax = std::max(zmax, hi);
                            ring.push_back(SamplingElement{e, type, {0.0, 0.0}, {0.0, 0.0}});
                          });
  sort_by_user_id(ring);
  return ring;
}

struct RingSampling {
  int found = 0;
  double point_area = 0.0;
  double zmin = 0.0, zmax = 0.0;
};

RingSampling sample_ring(const JCommand& c, const Frame& f, double& spacing, int pass,
                         std::vector<std::int32_t>& entries) {
  RingSampling r;
  std::vector<SamplingElement> ring = ring_elements(c, f, r.zmin, r.zmax);
  const double height = r.zmax - r.zmin;
  const double circumference = 2.0 * std::numbers::pi * c.radius;
  const double area = circumference * height;
  // An empty ring gives a negative height and is caught here, as is a flat one. The result then
  // has found = 0 and no point area, and the spacing is left as it was.
  if (ring.empty() || !(area > 0.0) || !std::isfinite(area)) return r;
  double lo[2], hi[2];
  element_plane_boxes(ring, f.o, f.e1, f.e2, lo, hi);

  // First guess: one square cell per requested point. Radius 5, height 10 and 100 points give an
  // area of 314.16 and a spacing of 1.77, hence n = 17 and m = 5. Pass 2 starts instead from the
  // spacing the caller kept from pass 1.
  if (pass == 1) spacing = std::sqrt(area / c.sampling);
  double n = 0.0, m = 0.0;
  auto counts = [&](double v, double& nn, double& mm) {
    nn = std::floor(circumference / v);
    mm = std::floor(height / v);
  };
  auto grid_points = [&](double v) {
    double nn, mm;
    counts(v, nn, mm);
    return (nn + 2.0) * (mm + 2.0);
  };
  // Besides returning the number of points found, a scan leaves its n and m behind for the point
  // area and replaces the entries of the previous scan, so a repeated scan does not add to an
  // earlier one.
  auto scan = [&](double v) {
    counts(v, n, m);
    entries.clear();
    int found = 0;
    const int n_angles = static_cast<int>(n) + 2, n_rows = static_cast<int>(m) + 2;
    for (int k = 1; k <= n_angles; ++k) {
      const double theta = k * 2.0 * std::numbers::pi / (n + 1.0);
      const double u = c.radius * std::cos(theta), w = c.radius * std::sin(theta);
      for (int j = 1; j <= n_rows; ++j) {
        const double z = r.zmin + j * height / (m + 1.0);
        double x[3];
        // The point in global coordinates. The locator also gets u and w, its position in the
        // plane of e1 and e2.
        for (int a = 0; a < 3; ++a) x[a] = f.o[a] + u * f.e1[a] + w * f.e2[a] + z * f.e3[a];
        const int at = locate_sampling_point(ring, x, u, w);
        // A grid point outside the selected elements, for example in a hole or beyond a free
        // surface, is dropped and not counted.
        if (at < 0) continue;
        ++found;
        if (pass == 2) {
          const SamplingElement& s = ring[static_cast<std::size_t>(at)];
          // Four integers per entry: element, type, integration point and a weight of 1.
          // write_j_integrals reads them in this order.
          entries.insert(entries.end(), {s.element, s.type, nearest_integration_point(s.element, s.type, x), 1});
        }
      }
    }
    return found;
  };
  const double max_points = 16.0 * c.sampling + 10000.0;
  r.found = refine_sampling_grid(spacing, c.sampling, max_points, grid_points, scan);
  // Area of one grid cell, from the last scan: in the example above 314.16 / (18 x 6) = 2.91.
  r.point_area = area / ((n + 1.0) * (m + 1.0));
  return r;
}

void report_definition(const JCommand& c, double thickness, int points) {
  report_sampling_definition("J-INTEGRAL ID", c.id, c.title, c.entity_type, c.entity_id, c.csys_id);
  echo_real("  Radius                      ", c.radius, 30);
  echo_real("  Thickness                   ", thickness, 30);
  echo_int("  Number of sampling points   ", points, 30, 1);
  if (points == 0) report_cuts_nothing("J-integral", c.id);
  echo_blank_line();
}

}  // namespace

void setup_j_integrals(int pass, PassCounts<1>& sizes) {
  const int count = setup_records::count(kCodeOutputJIntegral);
  sizes = {0};
  if (count <= 0) return;
  if (pass == 1) {
    if (history_output_on())
      open_sampling_output(kJIntegralOutUnit, kJIntegralOutFile, count, [](int k, std::string_view& title, int& id) {
        const JCommand c = read_command(k);
        title = c.title;
        id = c.id;
      }, true);
    echo_heading("[ OUTPUT J-INTEGRAL ]");
    echo_blank_line();
  }
  for (int k = 1; k <= count; ++k) {
    const JCommand c = read_command(k);
    const int line = setup_records::first_data_line(kCodeOutputJIntegral, kTitleLength, k);
    if (c.id < 1) input_error(kCodeOutputJIntegral, k, line, 1, kMessageInvalidValue, 1);
    if (c.sampling < 0 || c.sampling > kMaxSamplingCount) input_error(kCodeOutputJIntegral, k, line, 7, kMessageInvalidValue, 1);
    // The integration cylinder needs a radius above 0.
    if (!(std::isfinite(c.radius) && c.radius > 0.0)) input_error(kCodeOutputJIntegral, k, line, 5, kMessageInvalidValue, 1);
    const Frame f = crack_frame(c.csys_id);
    j_ints(k)[0] = c.id;
    j_ints(k)[3] = c.csys_id;
    // Pass 1 replaces this value when the ring is usable; pass 2 reads back what pass 1 stored
    // below.
    double spacing = j_reals(k)[99];
    std::vector<std::int32_t> entries;
    const RingSampling r = sample_ring(c, f, spacing, pass, entries);
    double* reals = j_reals(k);
    reals[99] = spacing;
    reals[0] = r.point_area;
    reals[1] = c.radius;
    // A given thickness wins over the axial extent. The test on found keeps the inverted limits of
    // an empty ring out of the record and stores 0 instead.
    reals[2] = c.thickness != 0.0 ? c.thickness : (r.found > 0 ? r.zmax - r.zmin : 0.0);
    if (pass == 2) {
      std::int32_t* ints = j_ints(k);
      // sizes[0] still holds the total of the earlier definitions here, which places this block
      // behind theirs. The first and last entry numbers come back in integers 2 and 3.
      const int distinct = store_sampling_entries(entries, r.found, named_slot::ip_jintegral_ip, ip_jintegral_ip,
                                                  sizes[0], ints[1], ints[2]);
      report_definition(c, reals[2], distinct);
    }
    // Advances by the points found, not by the distinct entries, so the blocks of pass 2 fit the
    // length allocated from pass 1.
    sizes[0] += r.found;
  }
}

void setup_j_integral_stage() {
  const int count = setup_records::count(kCodeOutputJIntegral);
  // Stored before the early return, so that write_j_integrals sees 0 and does nothing in a model
  // without definitions.
  final_phase_state.j_integral_count = count;
  if (count <= 0) return;
  db_extend_long("ip_jintegral_idata", 0, std::int64_t{kJIntegralRecordInts} * count, "i");
  db_extend_long("ip_jintegral_rdata", 0, std::int64_t{kJIntegralRecordReals} * count, "r");
  run_two_pass<1>("J-integrals", setup_j_integrals, [](const PassCounts<1>& n) {
    if (n[0] > 0) db_extend_long("ip_jintegral_ip", 0, kSamplingEntryInts * n[0], "i");
    return true;
  });
}

void write_j_integrals() {
  const int count = final_phase_state.j_integral_count;
  if (count <= 0 || named_array_empty(POOL_I, named_slot::ip_jintegral_idata)) return;
  // Has to precede the loop, which reads deformation gradients on the host.
  gpu_fetch_deformation_gradients();
  std::string line;
  line.reserve(64);
  const double time = run_clock.time;
  for (int k = 1; k <= count; ++k) {
    const std::int32_t* ints = j_ints(k);
    const double* reals = j_reals(k);
    // The frame as it is now: a node-based system follows the model.
    const Frame f = crack_frame(ints[3]);
    // The rows are the crack axes, so the rotated stress has its first component along e1, the
    // direction of crack growth.
    const double rotation[9] = {f.e1[0], f.e1[1], f.e1[2], f.e2[0], f.e2[1], f.e2[2], f.e3[0], f.e3[1], f.e3[2]};
    double sum = 0.0, area = 0.0;
    for (int i = ints[1]; i <= ints[2]; ++i) {
      const std::int32_t* entry = pool_i + ip_jintegral_ip + kSamplingEntryInts * std::int64_t{i - 1};
      // A zero weight ends the list early, since a block can hold fewer distinct entries than
      // points found.
      if (entry[3] == 0) break;
      int e = entry[0], type = entry[1], p = entry[2];
      // The weight multiplies the cell area: an entry of weight 3 with cells of 2.91 stands for
      // 8.73.
      const double da = entry[3] * reals[0];
      double x[3], s[6] = {0, 0, 0, 0, 0, 0}, fm[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, energies[kMaxElementPoints];
      ip_coord_(&e, &type, &p, x);
      const double volume = ip_volume_(&e, &type, &p);
      get_element_eint(e, type, energies);
      global_ip_stress(e, type, p, s);
      get_ip_fmat(e, type, p, fm);
      // Radial direction in the plane of e1 and e2.
      double d[3] = {x[0] - f.o[0], x[1] - f.o[1], x[2] - f.o[2]};
      const double axial = dot_product(d, f.e3);
      // Taking out the axial part before normalizing leaves n without a component along e3, which
      // is why the traction below has just two terms per component.
      for (int j = 0; j < 3; ++j) d[j] -= axial * f.e3[j];
      double length = 0.0;
      normalize_vector(d, length);
      const double n1 = dot_product(d, f.e1), n2 = dot_product(d, f.e2);
      // Stress and deformation gradient in the crack frame.
      double local[6];
      rotate_sym_tensor(s, rotation, local, 1);
      const double* axes[3] = {f.e1, f.e2, f.e3};
      double g[3];
      double fe1[3];
      // F times e1, with F stored by columns: elements 0 to 2 are the first column.
      fe1[0] = fm[0] * f.e1[0] + fm[3] * f.e1[1] + fm[6] * f.e1[2];
      fe1[1] = fm[1] * f.e1[0] + fm[4] * f.e1[1] + fm[7] * f.e1[2];
      fe1[2] = fm[2] * f.e1[0] + fm[5] * f.e1[1] + fm[8] * f.e1[2];
      for (int a = 0; a < 3; ++a) g[a] = dot_product(axes[a], fe1);
      // F e1 - e1 is the displacement gradient along e1. A pure stretch of 1.02 in that direction
      // gives g = (0.02, 0, 0).
      g[0] -= 1.0;
      // Stress times normal; the components are ordered xx, yy, zz, xy, yz, zx.
      const double t[3] = {local[0] * n1 + local[3] * n2, local[3] * n1 + local[1] * n2, local[5] * n1 + local[4] * n2};
      const double density = volume > 0.0 ? energies[p - 1] / volume : 0.0;
      // With density 1, t = (100, 0, 0) and g = (0.02, 0, 0) at n1 = 1 the bracket is 1 - 2 = -1.
      // At the opposite point n1 and t change sign and it is +1, so a uniform field adds up to 0.
      sum += (density * n1 - (t[0] * g[0] + t[1] * g[1] + t[2] * g[2])) * da;
      area += da;
    }
    // The thickness is 0 when none was given and no points were found; J is then reported as 0
    // instead of dividing.
    const double j_value = reals[2] != 0.0 ? sum / reals[2] : 0.0;
    if (!unit_is_open(kJIntegralOutUnit)) continue;
    line.clear();
    put_e(line, time, 13, 6);
    put_i(line, ints[0], 10);
    put_e(line, j_value, 13, 5);
    put_e(line, area, 13, 5);
    write_line(kJIntegralOutUnit, line);
  }
}
