// Refinement of hexahedra: each selected hexahedron becomes a block of
// D1 x D2 x D3 hexahedra whose nodes combine its eight corners; on a curved
// boundary the generated nodes move off the trilinear position along the
// nodal surface normals.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/input/message_codes.h"
#include "core/input/keyword_codes.h"
#include "core/input/messages.h"
#include "core/mesh/tensor_math.h"
#include "core/mesh_tools/refine_mesh.h"
#include "core/records/setup_records.h"

namespace {


// Lattice point of each corner (as 0/1 per direction) and its three faces.
constexpr int kCornerPoint[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                    {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
// Entry d of a corner is 2 * d plus its lattice coordinate in direction d, so corner 2 at (1, 1,
// 0) lies on faces 1, 3 and 4. Face pairs 0/1, 2/3 and 4/5 bound the three directions, and the
// code below relies on that numbering.
constexpr int kCornerFaces[8][3] = {{0, 2, 4}, {1, 2, 4}, {1, 3, 4}, {0, 3, 4},
                                    {0, 2, 5}, {1, 2, 5}, {1, 3, 5}, {0, 3, 5}};

// Axis option weights (bx, by, bz).
constexpr double kAxisWeights[8][3] = {{1, 1, 1}, {0, 1, 1}, {1, 0, 1}, {1, 1, 0},
                                       {0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}};

// Division counts of one hexahedron (step by step: level, thick value,
// neighbouring layers, axis option, minimum length).
void division_counts(const RefineWork& w, int h, const bool boundary[6], const double length[3],
                     const double unit[3][3], int D[3]) {
  const RefineChoice& choice = w.hex_choice[static_cast<std::size_t>(h)];
  const int L = choice.level, T = choice.thick;
  for (int d = 0; d < 3; ++d) D[d] = L;
  if (T != 0) {
    const int boundaries = static_cast<int>(std::count(boundary, boundary + 6, true));
    if (boundaries < 2) {
      // With fewer than two boundary faces the thick value itself is not used; it only switches on
      // the layer flags, which leave a flagged direction undivided.
      for (int d = 0; d < 3; ++d)
        if (w.hex_thin_dir[3 * static_cast<std::size_t>(h) + d] != 0) D[d] = 1;
    } else {
      // Only a direction bounded on both sides qualifies. The shortest one wins, and a tie keeps
      // the lower direction.
      int thin = -1;
      for (int d = 0; d < 3; ++d)
        if (boundary[2 * d] && boundary[2 * d + 1] && (thin < 0 || length[d] < length[thin])) thin = d;
      // Reported at the "*REFINE" line that chose the thick value.
      if (thin < 0) {
        input_error_value(kRefineCode, choice.line, 1, 5, kMessageRefineThickOptionCanNotBe, 1, w.solids.hex_id[static_cast<std::size_t>(h)]);
        end_run_after_input_error();
      }
      D[thin] = T;
    }
  }
  const int a = choice.axis;  // 0 to 7, checked on input
  for (int d = 0; d < 3; ++d) {
    const double* b = kAxisWeights[a];
    // For a unit direction this is the squared length left after dropping the axes of weight 0.
    // Option 0 keeps a sum of 1, option 5 keeps only directions within about 18 degrees of x, and
    // option 7 gives 0, so nothing is divided. This also overrides the thick value.
    if (b[0] * unit[d][0] * unit[d][0] + b[1] * unit[d][1] * unit[d][1] + b[2] * unit[d][2] * unit[d][2] < 0.9)
      D[d] = 1;
  }
  // A tiny positive limit replaces zero so that a direction of zero length still fails the test
  // below and gets one division. The limit is compared with the whole hexahedron, not with the
  // cells: at limit 5 a length of 4 stays undivided, while 12 may still be cut into four cells of
  // 3.
  const double m = choice.min_length == 0.0 ? 1e-20 : choice.min_length;
  for (int d = 0; d < 3; ++d)
    if (m > length[d]) D[d] = 1;
}

}  // namespace

// Needs the classified face table, node normals, layer flags and a lattice sized for the largest
// division count. Each hexahedron generates its own nodes, also on shared faces; the driver links
// the duplicates afterwards.
void refine_hexahedra(RefineWork& w) {
  RefineSolids& s = w.solids;
  const int side = w.lattice_side;
  // The stride is the common lattice side, not this hexahedron's own counts, so one buffer serves
  // them all. With side 5, point (1, 2, 3) is at 1 + 5 * (2 + 5 * 3) = 86.
  const auto point = [side](int i, int j, int k) {
    return static_cast<std::size_t>(i) + static_cast<std::size_t>(side) * (j + static_cast<std::size_t>(side) * k);
  };
  for (int h = 0; h < s.hex_count; ++h) {
    RefineChoice& choice = w.hex_choice[static_cast<std::size_t>(h)];
    if (choice.level <= 1) continue;
    const std::int32_t* p = &s.hex_nodes[8 * static_cast<std::size_t>(h)];
    const std::int32_t part = s.hex_part[static_cast<std::size_t>(h)];
    const double phi = choice.feature_angle;
    const double* X[8];
    for (int c = 0; c < 8; ++c) X[c] = w.x(p[c]);

    // Corner normals and bend angles, dropped beyond the feature angle.
    double a[8], N[8][3];
    for (int c = 0; c < 8; ++c) {
      const double bend = w.node_bend_angle[static_cast<std::size_t>(p[c] - 1)];
      const double* normal = &w.node_surface_normal[3 * static_cast<std::size_t>(p[c] - 1)];
      // A sharp corner gets a zero normal, so no face is chosen for it below and it adds no
      // curvature correction.
      const bool sharp = std::fabs(bend) > phi;
      a[c] = sharp ? 0.0 : bend;
      for (int d = 0; d < 3; ++d) N[c][d] = sharp ? 0.0 : normal[d];
    }

    // Faces: kind, normal, curved-face flag and table entry.
    bool boundary[6], curved[6];
    double n[6][3];
    int entry[6];
    for (int g = 0; g < 6; ++g) {
      const std::int32_t c[4] = {p[kHexFaces[g][0]], p[kHexFaces[g][1]], p[kHexFaces[g][2]], p[kHexFaces[g][3]]};
      const int kind = classify_face(w.faces, c, part);
      if (kind < 0) refine_bad_element(kCodeHex, h + 1, s.hex_id[static_cast<std::size_t>(h)]);
      boundary[g] = kind == 1;
      face_normal_by_diagonals(c, w.node_reals, n[g]);
      // Starts at four and loses one for each corner whose surface normal leans more than half the
      // feature angle from the face normal. The unfiltered normals are used here, and the clamp
      // keeps rounding from pushing acos out of its domain.
      int count = 4;
      for (const std::int32_t corner : c) {
        const double* normal = &w.node_surface_normal[3 * static_cast<std::size_t>(corner - 1)];
        if (std::acos(std::clamp(dot_product(normal, n[g]), -1.0, 1.0)) > 0.5 * phi) --count;
      }
      curved[g] = boundary[g] && count > 0;
      entry[g] = find_face_by_corner_order(w.faces, c);
    }
    const bool any_boundary = std::find(boundary, boundary + 6, true) != boundary + 6;

    // Directions between the centroids of opposite faces.
    double length[3], unit[3][3];
    for (int d = 0; d < 3; ++d) {
      for (int e = 0; e < 3; ++e) {
        double sum = 0.0;
        for (int j = 0; j < 4; ++j) sum += X[kHexFaces[2 * d + 1][j]][e] - X[kHexFaces[2 * d][j]][e];
        unit[d][e] = 0.25 * sum;
      }
      normalize_vector(unit[d], length[d]);
    }
    int D[3];
    division_counts(w, h, boundary, length, unit, D);
    std::copy(D, D + 3, choice.divisions);
    // The two directions that span each face. They are stored smaller first, so twin faces compare
    // correctly whatever the orientation of their hexahedra: D = {4, 2, 1} gives (1, 2) on faces 0
    // and 1, and (2, 4) on faces 4 and 5.
    const int pair_of_face[6][2] = {{D[1], D[2]}, {D[1], D[2]}, {D[2], D[0]}, {D[2], D[0]}, {D[0], D[1]}, {D[0], D[1]}};
    for (int g = 0; g < 6; ++g) {
      w.faces.level[2 * static_cast<std::size_t>(entry[g])] = std::min(pair_of_face[g][0], pair_of_face[g][1]);
      w.faces.level[2 * static_cast<std::size_t>(entry[g]) + 1] = std::max(pair_of_face[g][0], pair_of_face[g][1]);
    }

    // Lattice: corners first; the chosen face of each corner.
    for (int k = 0; k <= D[2]; ++k)
      for (int j = 0; j <= D[1]; ++j)
        for (int i = 0; i <= D[0]; ++i) std::fill_n(&w.lattice_correction[3 * point(i, j, k)], 3, 0.0);
    // Corners reuse the existing nodes. Both sweeps skip them, so their corrections stay at the
    // zeros just set, which the second sweep can read.
    for (int c = 0; c < 8; ++c)
      w.lattice_node[point(kCornerPoint[c][0] * D[0], kCornerPoint[c][1] * D[1], kCornerPoint[c][2] * D[2])] =
          w.id(p[c]);
    int chosen[8];
    for (int c = 0; c < 8; ++c) {
      chosen[c] = -1;
      double largest = 0.0;
      for (const int g : kCornerFaces[c]) {
        const double v = std::fabs(dot_product(N[c], n[g]));
        // The face most nearly perpendicular to the corner normal wins; a zero normal leaves -1.
        if (v > largest) {
          largest = v;
          chosen[c] = g;
        }
      }
    }
    std::int32_t parents[8];
    // Parents are node IDs, whereas p holds 1-based positions in the node records.
    for (int c = 0; c < 8; ++c) parents[c] = w.id(p[c]);
    const int first_node = w.generated_nodes();

    // The faces a lattice point lies on (local numbers), and its weights.
    const auto faces_of = [&](int i, int j, int k, int on[6]) {
      // The count tells the kind of point: 0 interior, 1 face, 2 edge, 3 corner. Since every D is
      // at least 1, a point cannot lie on two opposite faces.
      int m = 0;
      if (i == 0) on[m++] = 0;
      if (i == D[0]) on[m++] = 1;
      if (j == 0) on[m++] = 2;
      if (j == D[1]) on[m++] = 3;
      if (k == 0) on[m++] = 4;
      if (k == D[2]) on[m++] = 5;
      return m;
    };
    const auto natural = [&](int i, int j, int k, double r[3]) {
      r[0] = 2.0 * i / D[0] - 1.0;
      r[1] = 2.0 * j / D[1] - 1.0;
      r[2] = 2.0 * k / D[2] - 1.0;
    };
    const auto weights_at = [&](const double r[3], double wt[8]) {
      for (int c = 0; c < 8; ++c) {
        const double sx = kCornerPoint[c][0] ? 1.0 : -1.0, sy = kCornerPoint[c][1] ? 1.0 : -1.0,
                     sz = kCornerPoint[c][2] ? 1.0 : -1.0;
        // Trilinear weights that sum to 1. At r = (-0.5, -1, -1) corner 0 gets 0.75 and corner 1
        // gets 0.25. The others are exactly zero, which the comparison with 0.0 in the first sweep
        // relies on.
        wt[c] = (1.0 + sx * r[0]) * (1.0 + sy * r[1]) * (1.0 + sz * r[2]) / 8.0;
      }
    };

    // First sweep: positions, curvature corrections, generated nodes.
    for (int i = 0; i <= D[0]; ++i)
      for (int j = 0; j <= D[1]; ++j)
        for (int k = 0; k <= D[2]; ++k) {
          int on[6];
          const int m = faces_of(i, j, k, on);
          if (m >= 3) continue;
          double r[3], wt[8], P[3] = {0.0, 0.0, 0.0};
          natural(i, j, k, r);
          weights_at(r, wt);
          for (int c = 0; c < 8; ++c)
            for (int d = 0; d < 3; ++d) P[d] += wt[c] * X[c][d];
          // Curvature correction from the corner normals.
          double mean[3] = {0.0, 0.0, 0.0};
          int counted = 0;
          for (int c = 0; c < 8; ++c) {
            if (!(wt[c] > 0.001)) continue;
            const double* normal = &w.node_surface_normal[3 * static_cast<std::size_t>(p[c] - 1)];
            for (int d = 0; d < 3; ++d) mean[d] += normal[d];
            ++counted;
          }
          for (double& v : mean) v /= std::max(1, counted);
          double correction[3] = {0.0, 0.0, 0.0};
          // Strongly diverging normals shorten the mean and suppress the correction: two unit
          // normals 90 degrees apart give 0.71 and pass, 120 degrees apart give 0.5 and do not.
          if (std::sqrt(dot_product(mean, mean)) > 0.55) {
            bool cancelled = false;
            for (int c = 0; c < 8; ++c) {
              if (chosen[c] < 0 || wt[c] == 0.0) continue;
              const double* nf = n[chosen[c]];
              double v[3];
              for (int d = 0; d < 3; ++d) v[d] = P[d] - X[c][d];
              const double along = dot_product(v, nf);
              // Removing the part along the face normal leaves the in-plane offset from the
              // corner; t becomes its length and v its direction.
              for (int d = 0; d < 3; ++d) v[d] -= along * nf[d];
              double t = 0.0;
              normalize_vector(v, t);
              const double sn = t == 0.0 ? 0.0 : dot_product(N[c], v);
              // One contributing corner whose normal is practically perpendicular to the offset
              // cancels the correction of the whole point, as happens on a flat face.
              if (std::fabs(sn) < 0.001) cancelled = true;
              // A normal leaning away from the point has negative sn and pushes the point outward:
              // sn = -0.1, weight 0.25 and t = 2 move it 0.05 along N. A bend angle of zero or
              // less never passes the test.
              if (a[c] > std::fabs(sn))
                for (int d = 0; d < 3; ++d) correction[d] -= 0.5 * sn * wt[c] * t * N[c][d];
            }
            if (cancelled || !any_boundary) std::fill_n(correction, 3, 0.0);
            std::copy(correction, correction + 3, &w.lattice_correction[3 * point(i, j, k)]);
            if (m == 1) curved[on[0]] = true;
          }
          for (int d = 0; d < 3; ++d) P[d] += correction[d];
          w.widen_box(P);
          const int face1 = m >= 1 ? entry[on[0]] : 0, face2 = m >= 2 ? entry[on[1]] : 0;
          // The weights stay those of the uncorrected position. Merging compares parents and
          // weights, so nodes of neighbouring hexahedra still match when their corrections differ.
          w.lattice_node[point(i, j, k)] = w.add_node(P, parents, wt, 8, face1, face2);
        }

    // Second sweep: interior points follow the corrections of the curved
    // boundary faces they do not lie on.
    if (phi != 0.0) {
      // This sweep must keep the loop order and corner test of the first, because node advances by
      // one per generated point and would otherwise address another point's coordinates.
      int node = first_node;
      for (int i = 0; i <= D[0]; ++i)
        for (int j = 0; j <= D[1]; ++j)
          for (int k = 0; k <= D[2]; ++k) {
            int on[6];
            const int m = faces_of(i, j, k, on);
            if (m >= 3) continue;
            double* P = &w.new_coord[3 * static_cast<std::size_t>(node++)];
            double r[3];
            natural(i, j, k, r);
            // The point's projection along the lattice lines onto each face, in face order.
            const std::size_t foot[6] = {point(0, j, k), point(D[0], j, k), point(i, 0, k),
                                         point(i, D[1], k), point(i, j, 0), point(i, j, D[2])};
            // Falls linearly from 1 on the face to 0 on the opposite one; r[0] = -0.5 gives 0.75
            // for face 0 and 0.25 for face 1.
            const double share[6] = {(1 - r[0]) / 2, (1 + r[0]) / 2, (1 - r[1]) / 2,
                                     (1 + r[1]) / 2, (1 - r[2]) / 2, (1 + r[2]) / 2};
            for (int g = 0; g < 6; ++g) {
              // A face the point lies on is left out because its correction was already applied in
              // the first sweep. Edge and face points still follow the other faces.
              if (std::find(on, on + m, g) != on + m || !curved[g] || !boundary[g]) continue;
              const double* cg = &w.lattice_correction[3 * foot[g]];
              const double normal_part = dot_product(cg, n[g]);
              for (int d = 0; d < 3; ++d) P[d] += share[g] * normal_part * n[g][d];
            }
          }
    }

    // Cells: the first takes over the hexahedron's record.
    bool first = true;
    for (int i = 0; i < D[0]; ++i)
      for (int j = 0; j < D[1]; ++j)
        for (int k = 0; k < D[2]; ++k) {
          const std::int32_t cell[8] = {w.lattice_node[point(i, j, k)],         w.lattice_node[point(i + 1, j, k)],
                                        w.lattice_node[point(i + 1, j + 1, k)], w.lattice_node[point(i, j + 1, k)],
                                        w.lattice_node[point(i, j, k + 1)],     w.lattice_node[point(i + 1, j, k + 1)],
                                        w.lattice_node[point(i + 1, j + 1, k + 1)],
                                        w.lattice_node[point(i, j + 1, k + 1)]};
          // A negative first value names the 1-based record to overwrite, which keeps its element
          // ID; 0 asks for a new ID and an appended record. A 2 x 2 x 2 block thus reuses one
          // record and adds seven.
          w.add_hex(first ? -(h + 1) : 0, part, cell);
          first = false;
        }
  }
}
