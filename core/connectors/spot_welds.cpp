/*
 * Turns rows of a point table into welds between pairs of opposed faces and applies their spring
 * forces in every time step. Set-up walks the lists twice, first counting the welds and then
 * filling the point records; each list keeps the first and last index of its own welds. For each
 * row the faces near the point are taken from a grid, projected onto and tested in pairs. The step
 * reads the same records, recomputes both attachment points, and loads the faces or solid elements
 * with equal and opposite forces. Damage is stored per weld and dissipated energy per list, and
 * both carry over from step to step.
 */
#include "core/connectors/spot_welds.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/connectors/face_projection.h"
#include "core/connectors/merge_common.h"
#include "core/connectors/tie_points.h"
#include "core/input/keyword_codes.h"
#include "core/input/message_codes.h"
#include "core/mesh/bucket_grid.h"
#include "core/database/allocation.h"
#include "core/database/file_units.h"
#include "core/database/fixed_format.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/run_state.h"
#include "core/input/attention.h"
#include "core/input/messages.h"
#include "core/input/report_writers.h"
#include "core/input/transforms.h"
#include "core/integration/integration_state.h"
#include "core/mesh/element_exports.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/model_counts.h"
#include "core/mesh/point_location.h"
#include "core/mesh/tensor_math.h"
#include "core/output/energy_ledger.h"
#include "core/output/result_files.h"
#include "core/stages/time_step.h"
#include "core/records/entity_selection.h"
#include "core/records/part_data.h"
#include "core/records/setup_records.h"

// weld_count is the running index over all lists: it restarts at 0 in each set-up pass and is at
// the same time the index of the weld filled last.
SpotWeldState spot_weld_state;

namespace {

constexpr int kLabelWidth = 30;
constexpr int kTitleLength = 160;
constexpr int kTitleColumns = 100;      // title column of "spot_weld.out"
constexpr int kHistoryHeaderWidth = 102;
constexpr double kNoStrength = 1e20;
constexpr int kTableRecordWords = 100;
constexpr int kWeldTableColumns = 4;    // weld ID, x, y, z

constexpr int kWarningUnconnected = 23;

// The list command, as read.
struct WeldList {
  int id = 0, entity_type = 0, entity_id = 0, table_id = 0;
  double tol = 0, gap_min = 0, gap_max = 0, R = 0, h = 0, m = 0, k = 0, Fn = 0, Ft = 0, Wn = 0, Wt = 0;
  std::string title = std::string(kTitleLength, ' ');
  int title_flag = 0;
};

// Reads one list as given, without defaults. The title flag is kept because it shifts the line
// numbers used in the error messages.
WeldList read_list(int l) {
  using namespace setup_records;
  const std::int64_t si = int_stride(kCodeConnectorSpotWeld, 4);
  const std::int64_t sr = real_stride(kCodeConnectorSpotWeld, 11);
  WeldList w;
  w.id = int_at(kCodeConnectorSpotWeld, si, l, 1);
  w.entity_type = int_at(kCodeConnectorSpotWeld, si, l, 2);
  w.entity_id = int_at(kCodeConnectorSpotWeld, si, l, 3);
  w.table_id = int_at(kCodeConnectorSpotWeld, si, l, 4);
  // The pointers must stay in the order of the real fields in the command record, since field j +
  // 1 is stored through pointer j.
  double* r[11] = {&w.tol, &w.gap_min, &w.gap_max, &w.R, &w.h, &w.m, &w.k, &w.Fn, &w.Ft, &w.Wn, &w.Wt};
  for (int j = 0; j < 11; ++j) *r[j] = real_at(kCodeConnectorSpotWeld, sr, l, j + 1);
  copy_title(text_at(kCodeConnectorSpotWeld, kTitleLength, l), w.title, w.title_flag);
  return w;
}

// Weld point p (1-based) of the point arrays.
std::int32_t* point_ints(std::int64_t p) { return pool_i + ip_sw_point_idata + kSpotWeldPointWords * (p - 1); }
// Offsets in a weld's reals: 2 to 5 local coordinates on the two faces, 6 to 11 packed natural
// coordinates in the two elements, 12 damage, 13 to 15 midpoint, 16 to 18 axis, 19 rest length.
// Set-up and step both use these plain numbers, so a change must be made in both.
double* point_reals(std::int64_t p) { return pool_r + ip_sw_point_rdata + kSpotWeldPointWords * (p - 1); }
std::int32_t* list_ints(int l) { return pool_i + ip_sw_idata + std::int64_t{kSpotWeldListWords} * (l - 1); }
// Offsets in a list's reals: 0 to 3 strengths and fracture energies, 4 stiffness, 5 mass, 6 and 7
// R and h, 8 the energy dissipated so far.
double* list_reals(int l) { return pool_r + ip_sw_rdata + std::int64_t{kSpotWeldListWords} * (l - 1); }

const double* face_normal(int f) { return pool_r + ip_face_norm + 3 * std::int64_t{f - 1}; }
const double* face_center(int f) { return pool_r + ip_face_center + 3 * std::int64_t{f - 1}; }

// The weld points of a list binned over the box of the points: the candidate
// faces of every cell in compressed rows (1-based heads and entries).
struct WeldGrid {
  double box[6] = {};
  double size[3] = {};
  std::int32_t counts[3] = {1, 1, 1};
  std::vector<std::int32_t> heads, entries;
  // Cells are numbered from 1 with x running fastest: with counts 4, 3, 2, the indices (2, 3, 1)
  // give 2 + 2 * 4 + 0 = 10.
  std::int64_t cell(const double* p) const {
    int index[3];
    for (int d = 0; d < 3; ++d) index[d] = bucket_cell_index((p[d] - box[d]) / size[d], counts[d]);
    return index[0] + std::int64_t{index[1] - 1} * counts[0] + std::int64_t{index[2] - 1} * counts[0] * counts[1];
  }
};

// Bins the candidates (faces whose widened corner box meets the point box)
// into a grid of about one cell per candidate, never more cells than the
// model has faces.
void build_weld_grid(const std::vector<std::int32_t>& candidates, double grow_h, WeldGrid& g) {
  const int nc = static_cast<int>(candidates.size());
  double extent[3];
  for (int d = 0; d < 3; ++d) extent[d] = g.box[3 + d] - g.box[d];
  // The edge of a cube holding one candidate's share of the box. A box of 8 x 4 x 2 with 8
  // candidates gives a = 2 and counts of 5, 3 and 2, which are then lowered if their product
  // exceeds the face limit.
  const double a = std::cbrt(extent[0] * extent[1] * extent[2] / static_cast<double>(static_cast<float>(nc)));
  const double face_limit = std::max(1, model_counts.face_count);
  for (int d = 0; d < 3; ++d) {
    const double q = a > 0.0 ? extent[d] / a : 1.0;
    // The value is bounded while still a double, because converting a huge or non-finite quotient
    // to an integer is undefined.
    const double n = std::isfinite(q) ? std::min(std::round(q) + 1.0, face_limit) : 1.0;
    g.counts[d] = static_cast<std::int32_t>(std::max(1.0, n));
  }
  lower_counts_to_target(g.counts, static_cast<std::int32_t>(face_limit));
  for (int d = 0; d < 3; ++d) g.size[d] = extent[d] / g.counts[d];
  const std::int64_t cells = std::int64_t{g.counts[0]} * g.counts[1] * g.counts[2];
  g.heads.assign(static_cast<std::size_t>(cells + 1), 0);

  // Counting and filling both go through this visitor, so a face is entered in exactly the cells
  // it was counted in; different ranges would corrupt the rows.
  auto for_range = [&](int f, auto visit) {
    double fb[6];
    face_corner_box(f, std::sqrt(std::max(0.0, pool_r[ip_face_area + f - 1])) + grow_h, fb);
    int lo[3], hi[3];
    for (int d = 0; d < 3; ++d) {
      lo[d] = bucket_cell_index((fb[d] - g.box[d]) / g.size[d], g.counts[d]);
      hi[d] = bucket_cell_index((fb[3 + d] - g.box[d]) / g.size[d], g.counts[d]);
    }
    for (int iz = lo[2]; iz <= hi[2]; ++iz)
      for (int iy = lo[1]; iy <= hi[1]; ++iy)
        for (int ix = lo[0]; ix <= hi[0]; ++ix)
          visit(ix + std::int64_t{iy - 1} * g.counts[0] + std::int64_t{iz - 1} * g.counts[0] * g.counts[1]);
  };
  for (int f : candidates) for_range(f, [&](std::int64_t c) { ++g.heads[c - 1]; });
  // The running sums turn counts into the end of each row. Counts 2, 1 and the spare 0 become 2,
  // 3, 3, so the last element is the total number of entries.
  for (std::int64_t c = 2; c <= cells + 1; ++c) g.heads[c - 1] += g.heads[c - 2];
  g.entries.assign(static_cast<std::size_t>(g.heads[cells]) + 1, 0);
  for (int f : candidates)
    for_range(f, [&](std::int64_t c) {
      // Rows are filled from the back, moving each head down. In the example the heads end at 0,
      // 2, 3, and the final increment makes them the 1-based starts 1, 3, 4. Faces therefore
      // appear in a cell in reverse candidate order, which also decides which pair is tested
      // first.
      g.entries[g.heads[c - 1] - 1] = f;
      --g.heads[c - 1];
    });
  for (std::int64_t c = 1; c <= cells + 1; ++c) ++g.heads[c - 1];
}

// A face hit by the weld point, with its projection.
struct Hit {
  int face;
  double local[3];
};

// Position on the face at the projection's local coordinates.
void face_point(const Hit& h, double* x) {
  FaceAttachment a;
  attach_to_face(h.face, h.local[0], h.local[1], a, x);
}

void write_unconnected(int list_id, int weld_id, const double* p) {
  // The heading is written once for all lists, before the first unconnected weld; the flag is
  // cleared only when the whole stage starts again.
  if (spot_weld_state.unconnected_header_written == 0) {
    att_int("Unconnected spot welds:", 0, 23, 0);
    att_blank_line();
    att_int("Command ID        ID         X         Y         Z", 0, 50, 0);
    spot_weld_state.unconnected_header_written = 1;
  }
  std::string line;
  put_i(line, list_id, 10);
  put_i(line, weld_id, 10);
  for (int d = 0; d < 3; ++d) put_e(line, p[d], 10, 3);
  write_line(kAttUnit, line);
}

// Mixed-mode softening law of a weld whose axis makes direction cosine c
// with the line between its attachment points: strength S, fracture energy
// W, opening delta0 at the strength and the span of openings over which the
// force falls linearly from S to 0.
struct WeldSoftening {
  double S, W, delta0, span;
};

WeldSoftening weld_softening(double c2, double s2, const double* list) {
  const double k = list[4];
  WeldSoftening w;
  // The squared cosine and sine add up to 1, so strength and energy pass linearly from the normal
  // values (c2 = 1) to the shear values (c2 = 0).
  w.S = c2 * list[0] + s2 * list[1];
  w.W = c2 * list[2] + s2 * list[3];
  w.delta0 = w.S / k;
  // Follows from setting the triangle under the force curve, S * (delta0 + span) / 2, equal to W.
  // With S = 10, k = 100 and W = 2, delta0 is 0.1 and the span 0.3.
  w.span = 2.0 * w.W / w.S - w.delta0;
  return w;
}

// The damage Q the softening law gives a weld stretched by `opening` beyond
// its rest length (the caller keeps the larger of Q and the stored damage).
double weld_damage_target(double opening, const WeldSoftening& w) {
  // The ductility checks keep the span of each mode non-negative; a zero
  // span (mixed or not) breaks the weld at once when its strength is passed.
  if (!(w.span > 0.0)) return opening > w.delta0 ? 1.0 : 0.0;
  // Below the strength the result is negative, which the caller ignores because it never exceeds
  // the stored damage. With delta0 = 0.1 and span 0.3, an opening of 0.25 gives 0.5.
  return std::min(1.0, (opening - w.delta0) / w.span);
}

// Stiffness of a weld with damage D below the opening that damage was
// reached at: the line from the origin to the point D of the softening
// curve, so that the force stays continuous where the weld stops or starts
// damaging again and unloading gives back exactly the elastic energy the
// weld holds. Undamaged, it is k.
double weld_unloaded_stiffness(double D, double k, const WeldSoftening& w) {
  if (D <= 0.0 || !(w.span > 0.0)) return (1.0 - D) * k;
  // With k = 100, delta0 = 0.1, span 0.3 and D = 0.5 this gives 50 * 0.1 / 0.25 = 20. At the
  // opening 0.25 the force is 5, the same as S * (1 - D) for S = 10.
  return (1.0 - D) * k * w.delta0 / (w.delta0 + D * w.span);
}

}  // namespace

// Pass 1 counts and pass 2 fills. Pass 2 applies the same tests plus one for duplicates, and a row
// yields at most one weld in either pass, so filling never needs more records than were counted.
void setup_spot_welds(int pass) {
  const int lists = setup_records::count(kCodeConnectorSpotWeld);
  spot_weld_state.list_count = lists;
  spot_weld_state.weld_count = 0;
  if (lists <= 0) return;
  if (pass == 1) {
    echo_heading("[ SPOT WELDS ]");
    echo_blank_line();
  }
  double& dt_spring = time_step_state.dt_spring;
  const int face_count = model_counts.face_count;
  std::vector<std::int32_t> flags(static_cast<std::size_t>(std::max(face_count, 1)));
  std::vector<Hit> hits;

  for (int l = 1; l <= lists; ++l) {
    WeldList w = read_list(l);
    const int t = w.title_flag;
    // Stiffness and mass divide in the stable step and the ductility test:
    // both must be positive (a zero mass would give a zero step).
    if (!(w.k > 0.0)) input_error(kCodeConnectorSpotWeld, l, t + 3, 4, kMessageValueMustBePositive, 1);
    if (w.m < 0.0 || !std::isfinite(w.m)) input_error(kCodeConnectorSpotWeld, l, t + 3, 3, kMessageMassMustBePositive, 1);
    // Two free masses m / 2 joined by stiffness k have the critical step sqrt(m / k), and half of
    // it is used. With m = 4 and k = 1e6 the step is 0.001. The step routine repeats the formula
    // and must agree with it.
    const double step = w.k > 0.0 && w.m > 0.0 ? 0.5 * std::sqrt(w.m / w.k) : 1e20;
    dt_spring = std::min(dt_spring, step);

    // A blank strength means "no failure" for the list; the report shows it
    // as 1e20.
    const bool failure_on = w.Fn != 0.0 && w.Ft != 0.0;
    const bool check_n = w.Fn != 0.0, check_t = w.Ft != 0.0;
    if (w.Fn == 0.0) w.Fn = kNoStrength;
    if (w.Ft == 0.0) w.Ft = kNoStrength;
    if (w.tol == 0.0) w.tol = 0.2 * w.h;

    std::int32_t* li = list_ints(l);
    double* lr = list_reals(l);
    li[0] = w.id;
    // The first index is set before any weld is found. A list without welds ends with last = first
    // - 1, which makes its loops empty and its reported count 0.
    li[1] = spot_weld_state.weld_count + 1;
    li[spot_weld_word::failure_on - 1] = failure_on ? 1 : 0;
    // The order is fixed by the readers: weld_softening takes the first five as Fn, Ft, Wn, Wt and
    // k, and the step takes k and m from offsets 4 and 5.
    const double record[8] = {w.Fn, w.Ft, w.Wn, w.Wt, w.k, w.m, w.R, w.h};
    std::copy(record, record + 8, lr);
    const std::string display = title_with_id(w.title, w.id);

    const int table = table_u2i(w.table_id);
    if (table == 0) input_error_value(kCodeConnectorSpotWeld, l, t + 2, 3, kMessageInvalidTableId, 1, w.table_id);
    // The opening at the strength must not exceed the opening at full failure, otherwise the
    // softening span is negative. With Fn = 10 and k = 100 the opening is 0.1, so Wn must be at
    // least 0.5.
    if (check_n && w.k > 0.0 && w.Fn / w.k > 2.0 * w.Wn / w.Fn)
      input_error(kCodeConnectorSpotWeld, l, t + 3, 7, kMessageDuctilityParameterTooSmall, 1);
    if (check_t && w.k > 0.0 && w.Ft / w.k > 2.0 * w.Wt / w.Ft)
      input_error(kCodeConnectorSpotWeld, l, t + 3, 8, kMessageDuctilityParameterTooSmall, 1);
    if (w.m == 0.0) input_error(kCodeConnectorSpotWeld, l, t + 3, 3, kMessageMassMustNotBeZero, 1);
    const std::int32_t* trec = table > 0 ? pool_i + ip_table_idata + std::int64_t{kTableRecordWords} * (table - 1) : nullptr;
    // The rows hold the weld ID and three coordinates.
    if (trec != nullptr && trec[1] < kWeldTableColumns)
      input_error_value(kCodeConnectorSpotWeld, l, t + 2, 3, kMessageInvalidValue, 1, w.table_id);
    // An unusable table gives zero rows, so the rest of the list still runs through and merely
    // finds no welds.
    const int rows = trec != nullptr && trec[1] >= kWeldTableColumns ? trec[2] : 0;
    auto row_point = [&](int r, double* p) {
      const double* row = pool_r + ip_table_val + trec[3] - 1 + std::int64_t{r} * trec[1];
      for (int d = 0; d < 3; ++d) p[d] = row[1 + d];
      transform_point(p, trec[4]);
      // The ID is stored as a real; clamping it first keeps the rounded value within a 32-bit
      // integer.
      return static_cast<int>(std::lround(std::clamp(row[0], -2e9, 2e9)));
    };

    // Box of the weld points with its margin.
    WeldGrid grid;
    for (int d = 0; d < 3; ++d) {
      // The box starts inside out, so the first point sets both limits in each direction.
      grid.box[d] = 1e20;
      grid.box[3 + d] = -1e20;
    }
    for (int r = 0; r < rows; ++r) {
      double p[3];
      row_point(r, p);
      for (int d = 0; d < 3; ++d) {
        grid.box[d] = std::min(grid.box[d], p[d]);
        grid.box[3 + d] = std::max(grid.box[3 + d], p[d]);
      }
    }
    // A tenth of the largest extent or of R, whichever is greater: points spread over 200 with R =
    // 5 get a margin of 20 on each side. Points lying in one plane or on one line thus still give
    // a box with volume.
    double margin = 0.1 * std::max({grid.box[3] - grid.box[0], grid.box[4] - grid.box[1], grid.box[5] - grid.box[2], w.R});
    // Coinciding points without a margin R: the face margin keeps the box
    // from having no volume.
    if (!(margin > 0.0)) margin = std::max(w.h, w.tol);
    for (int d = 0; d < 3; ++d) {
      grid.box[d] -= margin;
      grid.box[3 + d] += margin;
    }

    // The flags are shared by all lists, so faces marked for the previous list must be cleared.
    std::fill(flags.begin(), flags.end(), 0);
    const int entity_id = mark_connector_side(flags.data(), w.entity_type, w.entity_id);
    if (entity_id == -1) input_error_value(kCodeConnectorSpotWeld, l, t + 2, 2, kMessageInvalidEntityId, 1, w.entity_id);

    // Candidate faces: flagged, external, and near the point box.
    std::vector<std::int32_t> candidates;
    const double grow_h = w.h;
    if (rows > 0 && std::isfinite(margin) && margin > 0.0) {
      for (int f = 1; f <= face_count; ++f) {
        if (flags[f - 1] != 1 || pool_i[ip_face_ext + f - 1] == 0) continue;
        double fb[6];
        // The widening is the same as in the grid, so the faces chosen here are binned with the
        // box they were chosen by.
        face_corner_box(f, std::sqrt(std::max(0.0, pool_r[ip_face_area + f - 1])) + grow_h, fb);
        bool overlap = true;
        for (int d = 0; d < 3; ++d)
          if (fb[3 + d] < grid.box[d] || fb[d] > grid.box[3 + d]) overlap = false;
        if (overlap) candidates.push_back(f);
      }
    }
    if (!candidates.empty()) build_weld_grid(candidates, grow_h, grid);

    int unconnected = 0;
    const int first = spot_weld_state.weld_count + 1;
    for (int r = 0; r < rows; ++r) {
      double p[3];
      const int weld_id = row_point(r, p);
      bool connected = false;
      if (!candidates.empty()) {
        const std::int64_t c = grid.cell(p);
        hits.clear();
        // Only faces binned in the point's own cell are projected onto; the widening of the face
        // boxes is what brings nearby faces into that cell.
        for (std::int32_t e = grid.heads[c - 1]; e < grid.heads[c]; ++e) {
          Hit h{grid.entries[e - 1], {0, 0, 0}};
          double r_dist = 0.0, outside = 0.0;
          project_point_to_face(p, h.face, h.local, r_dist, outside);
          const double largest = std::max({std::fabs(h.local[0]), std::fabs(h.local[1]), std::fabs(h.local[2])});
          // A hit must lie closer than h and at most slightly outside the face, and the bound on
          // the local coordinates drops projections that ended far from it.
          if (largest <= 5.0 && std::fabs(r_dist) < w.h && outside < 0.01) hits.push_back(h);
        }
        for (std::size_t a = 0; a < hits.size() && !connected; ++a) {
          for (std::size_t b = a + 1; b < hits.size() && !connected; ++b) {
            const Hit& ha = hits[a];
            const Hit& hb = hits[b];
            const double* na = face_normal(ha.face);
            const double* nb = face_normal(hb.face);
            const double* ca = face_center(ha.face);
            const double* cb = face_center(hb.face);
            const double cc[3] = {cb[0] - ca[0], cb[1] - ca[1], cb[2] - ca[2]};
            // Face B must lie on the side that A's normal points to, so that the two faces look at
            // each other.
            if (dot_product(cc, na) < 0.0) continue;
            // For unit normals this asks for an angle of at least 120 degrees between them.
            if (dot_product(na, nb) > -0.5) continue;
            if (natural_coords_inside(ha.local, face_type(ha.face), 0.01) == 0 ||
                natural_coords_inside(hb.local, face_type(hb.face), 0.01) == 0)
              continue;
            double xa[3], xb[3];
            face_point(ha, xa);
            face_point(hb, xb);
            const double dx[3] = {xa[0] - xb[0], xa[1] - xb[1], xa[2] - xb[2]};
            const double gap = std::sqrt(dot_product(dx, dx));
            // Written as a negated comparison so that a gap that is not a number is rejected as
            // well.
            if (!(gap <= w.tol)) continue;
            // The count pass stops here: it writes no point record, so it has no midpoints to
            // compare for duplicates.
            if (pass == 1) {
              ++spot_weld_state.weld_count;
              connected = true;
              continue;
            }
            const double mid[3] = {0.5 * (xa[0] + xb[0]), 0.5 * (xa[1] + xb[1]), 0.5 * (xa[2] + xb[2])};
            bool duplicate = false;
            // Only welds of the same list are compared, by their midpoints. With tol = 2, a
            // midpoint closer than 0.02 to an earlier one counts as the same weld.
            for (int q = first; q <= spot_weld_state.weld_count && !duplicate; ++q) {
              const double* pos = point_reals(q) + 13;
              const double dm[3] = {mid[0] - pos[0], mid[1] - pos[1], mid[2] - pos[2]};
              duplicate = std::sqrt(dot_product(dm, dm)) < 0.01 * w.tol;
            }
            // The row stays unconnected and the search goes on with the next pair; if no other
            // pair fits, the row is reported as unconnected.
            if (duplicate) continue;
            connected = true;
            const int idx = ++spot_weld_state.weld_count;
            std::int32_t* pi = point_ints(idx);
            double* pr = point_reals(idx);
            std::fill(pi, pi + kSpotWeldPointWords, 0);
            std::fill(pr, pr + kSpotWeldPointWords, 0.0);
            pi[0] = weld_id;
            pi[1] = ha.face;
            pi[2] = hb.face;
            pr[2] = ha.local[0];
            pr[3] = ha.local[1];
            pr[4] = hb.local[0];
            pr[5] = hb.local[1];
            // The opposed normals cannot cancel in this difference: with a dot product of at most
            // -0.5 its length is at least sqrt(3), so the axis can always be normalized.
            double axis[3] = {na[0] - nb[0], na[1] - nb[1], na[2] - nb[2]}, len = 0.0;
            normalize_vector(axis, len);
            for (int d = 0; d < 3; ++d) {
              pr[13 + d] = mid[d];
              pr[16 + d] = axis[d];
            }
            int ea = 0, ta = 0, eb = 0, tb = 0;
            // Inside the open interval between gap_min and gap_max the weld is tied to the solid
            // elements behind the faces, if both are solid. In all other cases it stays on the
            // faces.
            if (w.gap_min < gap && gap < w.gap_max) {
              merge_face_element(ha.face, ea, ta);
              merge_face_element(hb.face, eb, tb);
            }
            if (ea > 0 && eb > 0 && is_solid_type(ta) && is_solid_type(tb)) {
              double natural[4];
              element_global_to_local(ea, ta, mid, natural, 1e-6);
              pack_element_natural(ta, natural, pr + 6);
              element_global_to_local(eb, tb, mid, natural, 1e-6);
              pack_element_natural(tb, natural, pr + 9);
              pi[3] = ea;
              pi[4] = eb;
              pi[5] = ta;
              pi[6] = tb;
              // Both elements are attached at the same midpoint, so the weld starts with no
              // length. On faces the present gap is the rest length instead, and either way the
              // weld begins without force.
              pr[19] = 0.0;
            } else {
              pr[19] = gap;
            }
            // Half of the weld mass goes to each side. Only the fill pass gets here, so the mass
            // is added once.
            add_face_point_mass(ha.face, ha.local, 0.5 * w.m);
            add_face_point_mass(hb.face, hb.local, 0.5 * w.m);
          }
        }
      }
      if (!connected && pass == 2) {
        ++unconnected;
        raise_warning_flag(kWarningUnconnected);
        if (echo_enabled != 0) write_unconnected(w.id, weld_id, p);
      }
    }
    // Closes the index range of the list; the next list starts at the following index.
    li[2] = spot_weld_state.weld_count;

    if (pass == 2 && spot_weld_state.unconnected_header_written == 1) att_blank_line();
    if (pass == 1 && echo_enabled != 0) {
      // The history file is opened with the first list and stays open, so that each list can add
      // its title before the closing mark.
      if (l == 1 && !open_tie_point_history(kSpotWeldOutUnit, "spot_weld.out", kHistoryHeaderWidth))
        result_file_io_error(kSpotWeldOutUnit, "spot_weld.out", "the file cannot be opened");
      if (unit_is_open(kSpotWeldOutUnit)) {
        write_tie_point_title(kSpotWeldOutUnit, display, kTitleColumns, w.id);
        if (l == lists) write_line(kSpotWeldOutUnit, "#");
      }
    }
    if (pass == 2) {
      char type_name[20];
      entity_type_name(w.entity_type, type_name);
      echo_int(report_label("SPOT WELD LIST ID"), w.id, kLabelWidth, 1);
      echo_text(report_label("TITLE"), w.title, kLabelWidth);
      echo_text(report_label("Entity type"), std::string_view(type_name, 20), kLabelWidth);
      echo_int(report_label("Entity ID"), w.entity_id == -100 ? 0 : w.entity_id, kLabelWidth, 1);
      echo_int(report_label("Table ID"), w.table_id, kLabelWidth, 1);
      echo_real(report_label("tol"), w.tol, kLabelWidth);
      echo_real(report_label("R"), w.R, kLabelWidth);
      echo_real(report_label("h"), w.h, kLabelWidth);
      echo_real(report_label("m"), w.m, kLabelWidth);
      echo_real(report_label("k"), w.k, kLabelWidth);
      echo_real(report_label("Fn"), w.Fn, kLabelWidth);
      echo_real(report_label("Ft"), w.Ft, kLabelWidth);
      echo_real(report_label("Wn"), w.Wn, kLabelWidth);
      echo_real(report_label("Wt"), w.Wt, kLabelWidth);
      echo_int(report_label("Valid spot welds"), li[2] - li[1] + 1, kLabelWidth, 1);
      echo_int(report_label("Unconnected spot welds"), unconnected, kLabelWidth, 1);
      echo_blank_line();
    }
  }
}

void setup_spot_weld_stage() {
  const int lists = setup_records::count(kCodeConnectorSpotWeld);
  // A fresh state also clears the heading flag and the counts; with no lists, list_count stays 0
  // and the step routine returns at once.
  spot_weld_state = SpotWeldState{};
  if (lists == 0) return;
  run_two_pass_setup(lists, kSpotWeldListWords, "ip_sw_idata", "ip_sw_rdata", kSpotWeldPointWords, "ip_sw_point_idata",
                     "ip_sw_point_rdata", [](int pass) -> std::int64_t {
                       setup_spot_welds(pass);
                       return spot_weld_state.weld_count;
                     });
}

void spot_welds_step() {
  const int lists = spot_weld_state.list_count;
  if (lists == 0) return;
  EnergyTotals& energy = energy_totals;
  // The totals are rebuilt in each step from all lists. The dissipated part is not lost, since
  // every list keeps its own running sum.
  energy.weld_elastic_energy = 0.0;
  energy.weld_dissipated_energy = 0.0;
  double& dt_spring = time_step_state.dt_spring;
  const bool rows = integration_state.result_output_on != 0 && integration_state.history_due != 0 &&
                    unit_is_open(kSpotWeldOutUnit);
  double* nodal_force = pool_r + ip_node_force;
  std::string line;  // allocates only on steps that write rows

  for (int l = 1; l <= lists; ++l) {
    const std::int32_t* li = list_ints(l);
    double* lr = list_reals(l);
    const double k = lr[4], m = lr[5];
    const double dt = k > 0.0 && m > 0.0 ? 0.5 * std::sqrt(m / k) : 1e20;
    dt_spring = std::min(dt_spring, dt);
    const bool failure_on = li[spot_weld_word::failure_on - 1] != 0;
    double elastic = 0.0, largest_normal = 0.0, largest_shear = 0.0, largest_damage = 0.0;
    int broken = 0;
    double dissipated = lr[8];

    for (int p = li[1]; p <= li[2]; ++p) {
      std::int32_t* pi = point_ints(p);
      double* pr = point_reals(p);
      const int fa = pi[1], fb = pi[2];
      if (fa == 0 || fb == 0) continue;
      double D = pr[12];
      // An exact comparison works here because the damage law caps the value at exactly 1.0. A
      // broken weld is only counted and carries no force.
      if (D == 1.0) {
        ++broken;
        largest_damage = 1.0;
        continue;
      }
      // The axis is taken from the current normals, so it turns with the faces.
      double e[3] = {face_normal(fa)[0] - face_normal(fb)[0], face_normal(fa)[1] - face_normal(fb)[1],
                     face_normal(fa)[2] - face_normal(fb)[2]};
      double len = 0.0;
      normalize_vector(e, len);

      const bool on_elements = pi[3] != 0 && pi[4] != 0;
      ElementAttachment ea, eb;
      FaceAttachment fa_at, fb_at;
      double xa[3], xb[3];
      if (on_elements) {
        attach_to_element(pi[3], pi[5], pr + 6, ea, xa);
        attach_to_element(pi[4], pi[6], pr + 9, eb, xb);
      } else {
        attach_to_face(fa, pr[2], pr[3], fa_at, xa);
        attach_to_face(fb, pr[4], pr[5], fb_at, xb);
      }
      double d[3] = {xa[0] - xb[0], xa[1] - xb[1], xa[2] - xb[2]};
      const double L = std::sqrt(dot_product(d, d));
      const double H = pr[19];
      // Coinciding attachment points have no direction; c = 0 then selects the shear values.
      const double c = L > 0.0 ? dot_product(d, e) / L : 0.0;
      // Rounding can push c * c slightly above 1, and the bound keeps the root real.
      const double s = std::sqrt(std::max(0.0, 1.0 - c * c));

      const WeldSoftening law = weld_softening(c * c, s * s, lr);
      // The sign matters: below the rest length K is negative, which reverses the direction u,
      // while f keeps the magnitude.
      const double K = weld_unloaded_stiffness(D, k, law) * (L - H);
      double f = std::fabs(K);
      double u[3] = {K * d[0], K * d[1], K * d[2]};
      normalize_vector(u, len);
      if (failure_on) {
        const double Q = weld_damage_target(L - H, law);
        // Damage only grows. When it does, the force comes from the softening curve instead of the
        // unloading line, and W times the increase is dissipated: with W = 2, going from 0.5 to
        // 0.6 adds 0.2, and a weld that breaks completely has dissipated W if the mix of modes
        // stayed the same.
        if (Q > D) {
          dissipated += law.W * (Q - D);
          f = law.S * (1.0 - Q);
          D = Q;
        }
      }
      if (D == 1.0) ++broken;
      pr[12] = D;
      for (int q = 0; q < 3; ++q) {
        pr[13 + q] = 0.5 * (xa[q] + xb[q]);
        pr[16 + q] = e[q];
      }
      const double F[3] = {f * u[0], f * u[1], f * u[2]};
      if (on_elements) {
        // d points from B to A, so a stretched weld pulls A along -F and B along +F; the equal and
        // opposite pair adds no net force to the model.
        spread_on_element(ea, F, -1.0, nodal_force);
        spread_on_element(eb, F, 1.0, nodal_force);
      } else {
        spread_on_face(fa_at, F, -1.0, nodal_force);
        spread_on_face(fb_at, F, 1.0, nodal_force);
      }
      largest_damage = std::max(largest_damage, D);
      largest_shear = std::max(largest_shear, s * f);
      // The axis follows A's normal, which faces B, so c is close to -1 for a pair pulled straight
      // apart and the minus sign makes the normal force positive.
      largest_normal = std::max(largest_normal, -c * f);
      // The area under the line from the origin to the current point: an opening of 0.25 at force
      // 5 stores 0.625.
      elastic += 0.5 * std::fabs(L - H) * f;
    }
    // Stored back so that the next step continues from this sum.
    lr[8] = dissipated;
    energy.weld_elastic_energy += elastic;
    energy.weld_dissipated_energy += dissipated;
    if (rows) {
      line.clear();
      put_e(line, run_clock.time, 13, 6);
      put_i(line, li[0], 10);
      for (double v : {elastic, dissipated, largest_normal, largest_shear, largest_damage}) put_e(line, v, 13, 5);
      put_i(line, broken, 10);
      put_e(line, dt, 13, 6);
      if (!write_line(kSpotWeldOutUnit, line))
        result_file_io_error(kSpotWeldOutUnit, "spot_weld.out", "a row cannot be written");
    }
  }
}
