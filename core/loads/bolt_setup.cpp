// Set-up of "*PRESTRESS_BOLT" and "*PRESTRESS_BLIND_HOLE_BOLT": every
// connected piece of the bolt part is one bolt; its end faces at the threaded
// end are pulled outward by a face load, and the faces of its nut (or of the
// threaded hole) at the bolt's radius carry the equal and opposite force
// along the bolt axis.
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/expressions/curve_queries.h"
#include "core/input/keyword_codes.h"
#include "core/input/message_codes.h"
#include "core/input/messages.h"
#include "core/input/report_writers.h"
#include "core/integration/integration_state.h"
#include "core/loads/load_records.h"
#include "core/loads/load_setup.h"
#include "core/mesh/eigen_polar.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/element_exports.h"
#include "core/mesh/element_types.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/model_counts.h"
#include "core/mesh/tensor_math.h"
#include "core/records/entity_selection.h"
#include "core/records/setup_records.h"

namespace {

// The data line of record k: after the name line and the ID line when
// they are given.
int data_line(int code, int k) { return setup_records::first_data_line(code, 80, k); }

// One bolt or nut as bolt_piece_axes measures it. Centroid and axis belong to the body completed
// by its mirror images, while length is the extent of the modelled nodes along the axis. The axis
// is signed: it points from the centroid to the more distant end, which build_bolts takes as the
// threaded one.
struct Piece {
  double centroid[3];
  double axis[3];
  double length;
  // Number of images the symmetry planes make of the modelled part, itself included, so a power of
  // two. Face areas are multiplied by it: a half model has 2.
  double multiplier;
};

// Node lists packed end to end. ptr starts with 0 and gains a closing entry per piece, so pieces
// of 5 and 7 nodes give ptr = 0, 5, 12 and count() = 2. A default-constructed object has an empty
// ptr and reports -1; the nuts of the blind variant stay like that and must not be indexed.
struct Pieces {
  std::vector<std::int32_t> list;  // node indices, piece by piece
  std::vector<std::int32_t> ptr;   // piece k: list[ptr[k] .. ptr[k + 1] - 1] (0-based)
  int count() const { return static_cast<int>(ptr.size()) - 1; }
};

// The connected pieces of the flagged corner nodes, numbered in the order of
// their lowest node.
Pieces split_connected_pieces(const std::vector<std::int32_t>& marks) {
  // Breadth-first search that moves between nodes sharing a solid element. pool holds 1 for a
  // wanted node not yet claimed; clearing it before the node is stored keeps a node reached
  // through several elements from being listed twice. marks needs an entry for every node of the
  // model.
  const int n = model_counts.node_count;
  std::vector<char> pool(static_cast<std::size_t>(n), 0);
  for (int i = 0; i < n; ++i) pool[i] = marks[i] != 0 && pool_i[ip_node_type + i] == 1 ? 1 : 0;
  Pieces p;
  p.ptr.push_back(0);
  int nodes[kMaxElementNodes];
  std::vector<std::int32_t> front, reached;
  for (int start = 1; start <= n; ++start) {
    if (pool[start - 1] == 0) continue;
    pool[start - 1] = 0;
    p.list.push_back(start);
    front.assign(1, start);
    while (!front.empty()) {
      reached.clear();
      for (int node : front) {
        // ccon1 gives the 1-based range of the node's entries in ccon2, which are pairs of element
        // and type. The element's part is not looked at, so marked nodes joined by a solid of
        // another part also fall into one piece.
        for (int j = pool_i[ip_node_ccon1 + node - 1]; j < pool_i[ip_node_ccon1 + node]; ++j) {
          int e = pool_i[ip_node_ccon2 + 2 * std::int64_t{j - 1}];
          int type = pool_i[ip_node_ccon2 + 2 * std::int64_t{j - 1} + 1];
          if (!is_solid_type(type)) continue;
          element_nodes_(&e, &type, nodes);
          for (int c = 0; c < kTypeCorners[type - 1]; ++c) {
            const int m = nodes[c];
            if (m < 1 || m > n || pool[m - 1] == 0) continue;
            pool[m - 1] = 0;
            reached.push_back(m);
          }
        }
      }
      // Sorting a level makes the node order, and so the order in which the masses are summed
      // later, independent of how the elements are listed at a node.
      std::sort(reached.begin(), reached.end());
      p.list.insert(p.list.end(), reached.begin(), reached.end());
      front.swap(reached);
    }
    p.ptr.push_back(static_cast<std::int32_t>(p.list.size()));
  }
  return p;
}

const double* node_x(int m) { return pool_r + ip_node_coord + 3 * std::int64_t{m - 1}; }

// Centroid, axis, length and symmetry multiplier of every piece.
std::vector<Piece> bolt_piece_axes(int code, int k, const Pieces& p) {
  // The axis comes from inertia: the nodes are mirrored into the full body, their mass moments are
  // summed, and the principal direction whose moment stands apart from the other two is taken.
  // Nodal masses must therefore be in place before this runs.
  std::vector<Piece> out(static_cast<std::size_t>(p.count()));
  const bool planes = any_symmetry_plane();
  for (int h = 0; h < p.count(); ++h) {
    int touched = 0;
    if (planes)
      for (int j = p.ptr[h]; j < p.ptr[h + 1]; ++j) {
        const int c = pool_i[ip_symm_plane_node + p.list[j] - 1];
        if (c == 7) input_error(code, k, data_line(code, k), 0, kMessageBoltNutNodeIsLocatedOn, 1);
        // The planes named by the node's code: bit k - 1 for plane k.
        const int* on = constraint_flags_of_code(c);
        // A single node on a plane is enough to mirror the whole piece across it. Planes 1 and 3
        // give touched = 1 | 4 = 5.
        touched |= (on[0] != 0 ? 1 : 0) | (on[1] != 0 ? 2 : 0) | (on[2] != 0 ? 4 : 0);
      }
    Piece& piece = out[h];
    // The axis is needed to tell which planes cut across it, yet those planes influence the axis,
    // so the two are iterated. A further round happens only after a plane was dropped, and with
    // three planes the fourth round is the last that can be needed.
    for (int round = 0; round < 4; ++round) {
      double mass = 0.0, first[3] = {}, second[6] = {};  // xx yy zz xy yz xz
      int copies = 1;
      for (int j = p.ptr[h]; j < p.ptr[h + 1]; ++j) {
        const int m = p.list[j];
        const double w = pool_r[ip_node_mass + m - 1];
        std::array<std::array<double, 3>, 8> x{};
        copies = 1;
        x[0] = {node_x(m)[0], node_x(m)[1], node_x(m)[2]};
        // Each plane mirrors all the images made so far, so two planes give four images and three
        // give eight, the size of x.
        for (int q = 0; q < 3; ++q) {
          if ((touched & (1 << q)) == 0) continue;
          const double* pq = pool_r + ip_symm_plane_coord + 3 * q;
          const double* nq = pool_r + ip_symm_plane_dir + 3 * q;
          for (int c = 0; c < copies; ++c) {
            // s is twice the signed distance to the plane, which needs a unit normal. With the
            // plane x = 0 and the point (2, 1, 0), s is 4 and the image is (-2, 1, 0).
            const double s = 2.0 * ((x[c][0] - pq[0]) * nq[0] + (x[c][1] - pq[1]) * nq[1] + (x[c][2] - pq[2]) * nq[2]);
            for (int d = 0; d < 3; ++d) x[copies + c][d] = x[c][d] - s * nq[d];
          }
          copies *= 2;
        }
        for (int c = 0; c < copies; ++c) {
          mass += w;
          for (int d = 0; d < 3; ++d) first[d] += w * x[c][d];
          second[0] += w * x[c][0] * x[c][0];
          second[1] += w * x[c][1] * x[c][1];
          second[2] += w * x[c][2] * x[c][2];
          second[3] += w * x[c][0] * x[c][1];
          second[4] += w * x[c][1] * x[c][2];
          second[5] += w * x[c][0] * x[c][2];
        }
      }
      piece.multiplier = copies;
      // c points into piece, so the tensor below reads the centroid that the next statement
      // stores; the tensor must not be formed before it.
      const double* c = piece.centroid;
      for (int d = 0; d < 3; ++d) piece.centroid[d] = mass > 0.0 ? first[d] / mass : 0.0;
      // Moments about the global origin, shifted to the centroid by the parallel-axis rule. The
      // order is xx, yy, zz, xy, yz, xz, with the off-diagonal terms carrying the minus sign of an
      // inertia tensor.
      const double inertia[6] = {second[1] + second[2] - mass * (c[1] * c[1] + c[2] * c[2]),
                                 second[0] + second[2] - mass * (c[0] * c[0] + c[2] * c[2]),
                                 second[0] + second[1] - mass * (c[0] * c[0] + c[1] * c[1]),
                                 -second[3] + mass * c[0] * c[1],
                                 -second[4] + mass * c[1] * c[2],
                                 -second[5] + mass * c[0] * c[2]};
      double values[3], vectors[9];
      eigval_3x3_symm_(inertia, values);
      eigvec_3x3_symm_(inertia, values, vectors);
      int best = 0;
      double best_gap = -1.0;
      for (int i = 0; i < 3; ++i) {
        // Distance to the nearer of the other two moments. A round bolt has two equal moments
        // across its axis: values 5, 5, 1 give gaps 0, 0, 4, and the third is chosen whether the
        // bolt is slender or squat.
        const double gap = std::min(std::abs(values[i] - values[(i + 1) % 3]), std::abs(values[i] - values[(i + 2) % 3]));
        if (gap >= best_gap) {
          best_gap = gap;
          best = i;
        }
      }
      for (int d = 0; d < 3; ++d) piece.axis[d] = vectors[3 * best + d];
      // Planes across the axis do not copy the bolt.
      int kept = touched;
      // A plane counts as crossing the axis when its normal has a component above 0.1 along it.
      // Keeping such a plane would double the bolt end to end and spoil both the centroid and the
      // area multiplier.
      for (int q = 0; q < 3; ++q)
        if ((touched & (1 << q)) != 0 && std::abs(dot_product(pool_r + ip_symm_plane_dir + 3 * q, piece.axis)) > 0.1)
          kept &= ~(1 << q);
      if (kept == touched) break;
      touched = kept;
    }
    double lo = 0.0, hi = 0.0;
    for (int j = p.ptr[h]; j < p.ptr[h + 1]; ++j) {
      const double* x = node_x(p.list[j]);
      const double d[3] = {x[0] - piece.centroid[0], x[1] - piece.centroid[1], x[2] - piece.centroid[2]};
      const double t = dot_product(d, piece.axis);
      lo = std::min(lo, t);
      hi = std::max(hi, t);
    }
    piece.length = hi - lo;
    // Points the axis to the end farther from the centroid; the heavy head draws the centroid
    // towards itself. With lo = -30 and hi = 20 the axis is reversed, and that end then lies at
    // +30 of a length of 50.
    if (hi < std::abs(lo))
      for (double& a : piece.axis) a = -a;
  }
  return out;
}

const double* face_centre(int f) { return pool_r + ip_face_center + 3 * std::int64_t{f - 1}; }
const double* face_normal(int f) { return pool_r + ip_face_norm + 3 * std::int64_t{f - 1}; }

// External faces whose corners all carry a mark (a triangle's fourth corner
// counts as its third), in face order.
template <typename Visit>
void for_marked_faces(const std::vector<std::int32_t>& marks, Visit&& visit) {
  // visit receives the 1-based face index and the face's first corner node. Interior faces are
  // passed over, so surfaces buried between elements take no load.
  for (int f = 1; f <= model_counts.face_count; ++f) {
    if (pool_i[ip_face_ext + f - 1] == 0) continue;
    const std::int32_t* corners = pool_i + ip_face_1 + 6 * std::int64_t{f - 1};
    bool all = true;
    for (int j = 0; j < 4 && all; ++j) {
      const int m = corners[j] != 0 ? corners[j] : corners[2];
      all = m > 0 && marks[m - 1] != 0;
    }
    if (all) visit(f, corners[0]);
  }
}

// The entries are those apply_face_loads reads: face, curve and mode, then scale, start and end.
// Mode 0 loads a face along its own normal; a positive mode is the face whose normal gives the
// direction.
void write_bolt_face(std::int64_t at, int face, int curve, int mode, double scale, double start, double end) {
  const FaceLoadSlot slot = clear_face_load_record(at);
  std::int32_t* ii = slot.ints;
  double* rr = slot.reals;
  ii[0] = face;
  ii[1] = curve;
  ii[2] = mode;
  rr[0] = scale;
  rr[1] = start;
  rr[2] = end;
}

void echo_face_list(std::string_view caption, const std::vector<int>& faces) {
  echo_int(caption, 0, static_cast<int>(caption.size()), 0);
  for (int f : faces) {
    std::int32_t ids[4];
    int n = 0;
    const std::int32_t* corners = pool_i + ip_face_1 + 6 * std::int64_t{f - 1};
    for (int j = 0; j < 4 && corners[j] != 0; ++j) ids[n++] = corners[j];
    echo_id_list(ids, 1, n, 1);
  }
  echo_blank_line();
}

// One call over the commands of one keyword (blind: the hole variant).
void build_bolts(int code, bool blind, std::int32_t& face_loads, int pass) {
  using namespace setup_records;
  // Both passes run the same search and raise the same counters; records and the report are
  // written in pass 2 alone. The choice of faces must not depend on the pass, or the records would
  // no longer match the space counted for them.
  const int count = setup_records::count(code);
  const std::int64_t si = int_stride(code, 4);
  const std::int64_t sr = real_stride(code, 3);
  const bool report = echo_enabled != 0 && pass == 2;
  const int n = model_counts.node_count;
  if (report) {
    const std::string_view heading = blind ? "[ PRE-STRESSED BLIND HOLE BOLTS ]" : "[ PRE-STRESSED BOLTS ]";
    echo_int(heading, 0, static_cast<int>(heading.size()), 0);
    echo_blank_line();
  }
  int pair_number = 0;
  for (int k = 1; k <= count; ++k) {
    const int id = int_at(code, si, k, 1);
    const int bolt_part_id = int_at(code, si, k, 2);
    const int other_part_id = int_at(code, si, k, 3);
    const int curve_id = int_at(code, si, k, 4);
    double s = real_at(code, sr, k, 1);
    const double start = real_at(code, sr, k, 2);
    double end = real_at(code, sr, k, 3);
    // Zero stands for "not given", so a scale of 0 becomes 1 and an end time of 0 becomes
    // practically unlimited.
    if (s == 0.0) s = 1.0;
    if (end == 0.0) end = 1e20;
    const int bolt_part = part_u2i(bolt_part_id, code);
    part_u2i(other_part_id, code);
    const int curve = curve_u2i(curve_id, 0);
    // Curve index 0 must not reach a record, because apply_face_loads takes it as the mark of an
    // air-blast load.
    if (curve == 0) input_error(code, k, data_line(code, k), 4, kMessageInvalidCurveId, 1);

    std::vector<std::int32_t> marks(static_cast<std::size_t>(n), 0);
    mark_part_nodes(bolt_part_id, marks.data());
    const Pieces bolts = split_connected_pieces(marks);
    std::fill(marks.begin(), marks.end(), 0);
    mark_part_nodes(other_part_id, marks.data());
    std::vector<std::int32_t> hole_marks;
    Pieces nuts;
    if (blind)
      hole_marks = marks;
    else
      nuts = split_connected_pieces(marks);
    if (!blind && bolts.count() != nuts.count()) input_error(code, k, data_line(code, k), 0, kMessageBoltAndNutCountsDiffer, 1);
    if (report) {
      echo_load_int("BOLT PART ID", bolt_part_id);
      echo_load_int(blind ? "HOLE PART ID" : "NUT PART ID", other_part_id);
      echo_load_int("Pre-stress curve ID", curve_id);
      echo_load_real("Curve scale factor", s);
      echo_load_real("Start time", start);
      echo_load_real("End time", end);
      echo_load_int(blind ? "Number of bolt/hole pairs" : "Number of bolt/nut pairs", bolts.count());
      echo_blank_line();
    }
    const std::vector<Piece> bolt_axes = bolt_piece_axes(code, k, bolts);
    const std::vector<Piece> nut_axes = blind ? std::vector<Piece>{} : bolt_piece_axes(code, k, nuts);

    for (int h = 0; h < bolts.count(); ++h) {
      const Piece& b = bolt_axes[h];
      if (!blind)
        for (int j = bolts.ptr[h]; j < bolts.ptr[h + 1]; ++j) {
          const int m = bolts.list[j];
          for (int q = pool_i[ip_node_ccon1 + m - 1]; q < pool_i[ip_node_ccon1 + m]; ++q) {
            const int e = pool_i[ip_node_ccon2 + 2 * std::int64_t{q - 1}];
            const int type = pool_i[ip_node_ccon2 + 2 * std::int64_t{q - 1} + 1];
            if (is_solid_type(type) && element_part(e, type) != bolt_part)
              input_error_value(code, k, data_line(code, k), 0, kMessageBoltNodeMergedToElementIn, 1, node_i2u(m));
          }
        }
      ++load_state.bolt_count;
      std::int32_t* record =
          pass == 2 ? pool_i + ip_bolt_idata + std::int64_t{kLoadRecordSize} * (load_state.bolt_count - 1) : nullptr;
      if (record != nullptr && !blind) {
        record[0] = 1;
        record[1] = id != 0 ? id : k;
        record[2] = h + 1;
      }
      int nut = 0;
      if (!blind) {
        double best = 0.0;
        for (int q = 0; q < nuts.count(); ++q) {
          const double D[3] = {b.centroid[0] - nut_axes[q].centroid[0], b.centroid[1] - nut_axes[q].centroid[1],
                               b.centroid[2] - nut_axes[q].centroid[2]};
          const double t = dot_product(D, b.axis);
          // Distance from the bolt axis, with the axial offset t kept at a weight of 0.001. A nut
          // 100 away along the axis scores sqrt(0.001 x 10000) = 3.2 and beats a neighbour 5 off
          // to the side. The max guards the root against round-off.
          const double dist = std::sqrt(std::max(0.0, 0.001 * t * t + dot_product(D, D) - t * t));
          if (q == 0 || dist < best) {
            best = dist;
            nut = q;
          }
        }
      }
      // Bolt end faces at the threaded end.
      std::fill(marks.begin(), marks.end(), 0);
      for (int j = bolts.ptr[h]; j < bolts.ptr[h + 1]; ++j) marks[bolts.list[j] - 1] = 1;
      std::vector<int> end_faces;
      double area_bolt = 0.0, farthest = -1e300;
      int reference = 0, bolt_seed = 0;
      for_marked_faces(marks, [&](int f, int first_corner) {
        bolt_seed = first_corner;
        const double* c = face_centre(f);
        const double d[3] = {c[0] - b.centroid[0], c[1] - b.centroid[1], c[2] - b.centroid[2]};
        const double along = dot_product(d, b.axis);
        // An end face looks along the axis to within about 18 degrees and lies more than half the
        // length from the centroid. In the example of 30 in 50 the far end passes (30 > 25), while
        // the head at -20 does not.
        if (dot_product(face_normal(f), b.axis) > 0.95 && along > 0.5 * b.length) {
          area_bolt += pool_r[ip_face_area + f - 1];
          end_faces.push_back(f);
          // The outermost end face lends its normal to the reaction load; of equally distant faces
          // the first stays.
          if (along > farthest) {
            farthest = along;
            reference = f;
          }
        }
      });
      area_bolt *= b.multiplier;
      // Radius of the circle with the full bolt's area: a half model with 157.08 on its end face
      // and multiplier 2 gives 314.16 and a radius of 10. Without end faces it is 0, no reaction
      // face is accepted and the area check below reports it.
      const double radius = std::sqrt(area_bolt / std::numbers::pi);
      // Reaction faces of the nut or hole at the bolt's radius.
      std::vector<int> reaction_faces;
      double area_other = 0.0;
      int other_seed = 0;
      auto accept = [&](int f, int first_corner) {
        const double* nf = face_normal(f);
        const double* c = face_centre(f);
        const double d[3] = {c[0] - b.centroid[0], c[1] - b.centroid[1], c[2] - b.centroid[2]};
        const double cn = dot_product(nf, b.axis);
        bool ok = false;
        if (!blind) {
          other_seed = first_corner;
          // The face must look sideways. Its distance from the axis is measured along its own
          // normal, and the sign is dropped because a bore's normals point inwards. For radius 10,
          // a bore face at -9.8 is accepted and an outer flat at 16 is refused.
          if (std::abs(cn) < 0.05) {
            double v[3] = {nf[0] - cn * b.axis[0], nf[1] - cn * b.axis[1], nf[2] - cn * b.axis[2]};
            double len;
            normalize_vector(v, len);
            const double r = dot_product(d, v);
            ok = radius > 0.0 && std::abs(std::abs(r) - radius) / radius < 0.15;
          }
        } else if (std::abs(cn) <= 0.001 && radius > 0.0) {
          const double t = dot_product(d, b.axis);
          const double rho[3] = {d[0] - t * b.axis[0], d[1] - t * b.axis[1], d[2] - t * b.axis[2]};
          // The hole part is not split into pieces, so its faces are tested against each bolt by
          // the distance of their centre from the axis, within 30 percent of the radius.
          ok = std::abs(std::sqrt(dot_product(rho, rho)) / radius - 1.0) <= 0.3;
          if (ok) other_seed = first_corner;
        }
        if (ok) {
          area_other += pool_r[ip_face_area + f - 1];
          reaction_faces.push_back(f);
        }
      };
      if (blind) {
        for_marked_faces(hole_marks, accept);
        // The hole has no piece of its own, so it borrows the bolt's multiplier.
        area_other *= b.multiplier;
      } else {
        std::fill(marks.begin(), marks.end(), 0);
        for (int j = nuts.ptr[nut]; j < nuts.ptr[nut + 1]; ++j) marks[nuts.list[j] - 1] = 1;
        for_marked_faces(marks, accept);
        area_other *= nut_axes[nut].multiplier;
      }
      // Written as a negated comparison so that a NaN area is caught too. The area is the divisor
      // of the reaction load's scale.
      if (!(area_other > 0.0)) input_error_value(code, k, data_line(code, k), 0, kMessageFailedToFindNutNearBolt, 1, node_i2u(bolt_seed));
      if (record != nullptr) {
        record[3] = bolt_seed;
        record[4] = other_seed;
      }
      if (report) {
        ++pair_number;
        echo_load_int(blind ? "BOLT/HOLE PAIR ID" : "BOLT/NUT PAIR ID", pair_number);
        echo_load_real("Bolt area", area_bolt);
        echo_load_real(blind ? "Hole area" : "Nut area", area_other);
        echo_blank_line();
        echo_face_list("Bolt face list:", end_faces);
        echo_face_list(blind ? "Hole face list:" : "Nut face list:", reaction_faces);
      }
      // The negative scale turns the pressure into a pull along the outward normal.
      for (int f : end_faces) {
        ++face_loads;
        if (pass == 2) write_bolt_face(load_state.face_load_count + face_loads, f, curve, 0, -s, start, end);
      }
      for (int f : reaction_faces) {
        // The scale makes the total reaction equal the pull: areas of 314 and 628 halve it.
        // reference is non-zero here, since a reaction face needs a positive radius and so an end
        // face.
        ++face_loads;
        if (pass == 2)
          write_bolt_face(load_state.face_load_count + face_loads, f, curve, reference, s * area_bolt / area_other,
                          start, end);
      }
    }
  }
}

}  // namespace

void setup_prestress_bolt(std::int32_t& face_loads, int pass) { build_bolts(kCodePrestressBolt, false, face_loads, pass); }

void setup_prestress_blind_hole_bolt(std::int32_t& face_loads, int pass) {
  build_bolts(kCodePrestressBlindHoleBolt, true, face_loads, pass);
}
