/*
 * Turns weld commands into solid elements and writes them, with their nodes, to "weld.k", after
 * which the run ends. generate_welds first checks all commands and resolves their node paths, then
 * handles one weld at a time: collect_candidates bins the external faces near the path, and
 * generate_one_weld carries a frame of two leg directions along the path and builds a section of
 * points at each path node. The geometry rests on project_to_nearest_face, which searches the
 * binned faces and measures each with project_to_triangle. Candidates are refilled per weld, while
 * the running node and element IDs continue from one weld to the next. The text goes to a
 * temporary file that takes its final name once complete, so the welds must be generated between
 * opening and finishing it.
 */
#include "core/mesh_tools/weld_generation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "core/input/keyword_codes.h"
#include "core/input/message_codes.h"
#include "core/mesh/bucket_grid.h"
#include "core/database/allocation.h"
#include "core/database/exit.h"
#include "core/database/file_units.h"
#include "core/database/fixed_format.h"
#include "core/database/named_arrays.h"
#include "core/database/progress.h"
#include "core/database/pools.h"
#include "core/database/run_paths.h"
#include "core/input/messages.h"
#include "core/input/parser.h"
#include "core/input/report_writers.h"
#include "core/mesh/faces.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/model_counts.h"
#include "core/mesh/tensor_math.h"
#include "core/mesh_tools/face_access.h"

namespace {

using namespace mesh_tools_access;

// Strides of one command's integers and reals in the pools, used when the keyword store gives no
// record size of its own.
constexpr int kRecordInts = 8;
constexpr int kRecordReals = 2;
// Largest ID that the (i8) fields of "weld.k" hold.
constexpr std::int64_t kLargestWrittenId = 99'999'999;
// A projection's measure is at least the distance from the query point to
// the face divided by sqrt(1.1) (< 1.05): faces farther away cannot win.
constexpr double kMeasureReach = 1.05;

struct Vec {
  double x[3] = {0.0, 0.0, 0.0};
  double& operator[](int i) { return x[i]; }
  double operator[](int i) const { return x[i]; }
};
Vec make(const double* p) { return {{p[0], p[1], p[2]}}; }
Vec operator+(const Vec& a, const Vec& b) { return {{a[0] + b[0], a[1] + b[1], a[2] + b[2]}}; }
Vec operator-(const Vec& a, const Vec& b) { return {{a[0] - b[0], a[1] - b[1], a[2] - b[2]}}; }
Vec operator*(double s, const Vec& a) { return {{s * a[0], s * a[1], s * a[2]}}; }
double dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double norm(const Vec& a) { return std::sqrt(dot(a, a)); }
Vec cross(const Vec& a, const Vec& b) {
  return {{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}};
}
// The unit vector; a zero vector stays zero.
Vec unit(const Vec& a) {
  const double l = norm(a);
  return l > 0.0 ? (1.0 / l) * a : a;
}
// The part of a perpendicular to t; t must have unit length or the wrong amount is taken off.
Vec without(const Vec& a, const Vec& t) { return a - dot(a, t) * t; }

// Turns w about axis k by angle h (the half-turn at a path corner).
Vec half_turn(const Vec& w, const Vec& k, double h) { return std::cos(h) * w - std::sin(h) * cross(k, w); }
// The scaled turn of the automatic mode: angle |k x w| h about k.
Vec scaled_turn(const Vec& w, const Vec& k, double h) {
  const Vec kw = cross(k, w);
  const double c = norm(kw);
  return std::cos(c * h) * w - std::sin(c * h) * unit(kw);
}

// ------------------------------------------------------ candidate faces

struct Candidates {
  std::vector<int> faces;      // external faces near the path, in face order
  std::vector<double> boxes;   // 6 per candidate: corner box
  BucketGrid grid;
  std::vector<int> heads;      // per cell: first entry (1-based), then the end
  std::vector<int> entries;    // candidate positions (0-based)
  std::vector<int> gathered;   // work list of one query
  std::vector<int> seen;       // per candidate: query stamp
  int stamp = 0;
};

// Box as three minima, then three maxima. A zero corner slot means that the face has no such
// corner and must not reach coord().
void corner_box(int f, double* box) {
  const std::int32_t* c = face_rec(f);
  for (int i = 0; i < 3; ++i) {
    box[i] = 1e300;
    box[3 + i] = -1e300;
  }
  for (int k = 0; k < 4; ++k) {
    if (c[k] == 0) continue;
    const double* p = coord(c[k]);
    for (int i = 0; i < 3; ++i) {
      box[i] = std::min(box[i], p[i]);
      box[3 + i] = std::max(box[3 + i], p[i]);
    }
  }
}

// External faces whose corner box overlaps the path's box grown by 1 % of
// its diagonal (in single precision) and the nominal leg length; binned.
void collect_candidates(const std::vector<int>& path, double w0, Candidates& c) {
  double box[6] = {1e300, 1e300, 1e300, -1e300, -1e300, -1e300};
  for (const int n : path)
    for (int i = 0; i < 3; ++i) {
      box[i] = std::min(box[i], coord(n)[i]);
      box[3 + i] = std::max(box[3 + i], coord(n)[i]);
    }
  const double diag = std::sqrt((box[3] - box[0]) * (box[3] - box[0]) + (box[4] - box[1]) * (box[4] - box[1]) +
                                (box[5] - box[2]) * (box[5] - box[2]));
  const double grow = 0.009999999776482582 * diag + w0;
  for (int i = 0; i < 3; ++i) {
    box[i] -= grow;
    box[3 + i] += grow;
  }
  c.faces.clear();
  c.boxes.clear();
  double fb[6];
  for (int f = 1; f <= model_counts.face_count; ++f) {
    // A zero here marks a face that is not external; welds attach to the outer surface, so it is
    // left out.
    if (pool_i[ip_face_ext + f - 1] == 0) continue;
    corner_box(f, fb);
    bool overlap = true;
    for (int i = 0; i < 3; ++i)
      if (fb[3 + i] < box[i] || fb[i] > box[3 + i]) overlap = false;
    if (!overlap) continue;
    c.faces.push_back(f);
    c.boxes.insert(c.boxes.end(), fb, fb + 6);
  }
  const int n = static_cast<int>(c.faces.size());
  c.seen.assign(static_cast<std::size_t>(n), 0);
  c.stamp = 0;
  // The box must be in the grid before bucket_grid_dims, which sizes the cells from it; max(1, n)
  // keeps the request valid when no face is near.
  std::copy(box, box + 6, c.grid.box);
  bucket_grid_dims(std::max(1, n), c.grid);
  const std::int64_t cells = std::max<std::int64_t>(1, c.grid.cell_count());
  std::vector<int> count(static_cast<std::size_t>(cells) + 1, 0);
  auto for_cells = [&](int j, auto&& visit) {
    const double* b = &c.boxes[6 * std::size_t(j)];
    int lo[3], hi[3];
    for (int i = 0; i < 3; ++i) {
      lo[i] = c.grid.cell_index(i, b[i]);
      hi[i] = c.grid.cell_index(i, b[3 + i]);
    }
    for (int z = lo[2]; z <= hi[2]; ++z)
      for (int y = lo[1]; y <= hi[1]; ++y)
        for (int x = lo[0]; x <= hi[0]; ++x) visit(c.grid.cell_number(x, y, z));
  };
  // First pass counts the entries per cell, the running sum turns counts into start positions, and
  // the second pass fills. Counts 2, 0, 1 give heads 1, 3, 3, 4 and three entries. Both passes
  // must visit the same cells, or entries would spill into the next cell's range.
  for (int j = 0; j < n; ++j) for_cells(j, [&](std::int64_t cell) { ++count[cell]; });
  c.heads.assign(static_cast<std::size_t>(cells) + 1, 1);
  for (std::int64_t k = 1; k <= cells; ++k) c.heads[k] = c.heads[k - 1] + count[k];
  c.entries.assign(static_cast<std::size_t>(c.heads[cells] - 1), 0);
  // A copy of the starts serves as write cursors, so heads itself stays intact for the queries.
  std::vector<int> fill(c.heads.begin(), c.heads.end() - 1);
  for (int j = 0; j < n; ++j) for_cells(j, [&](std::int64_t cell) { c.entries[fill[cell - 1]++ - 1] = j; });
}

// Distance from point q to the box (0 inside).
double box_distance(const double* b, const Vec& q) {
  double s = 0.0;
  for (int i = 0; i < 3; ++i) {
    const double d = std::max({b[i] - q[i], 0.0, q[i] - b[3 + i]});
    s += d * d;
  }
  return std::sqrt(s);
}

// Candidates whose box lies within `radius` of q, in candidate order; all
// of them when the radius is not finite or q is not. Returns whether the
// list holds every candidate.
bool gather(Candidates& c, const Vec& q, double radius) {
  c.gathered.clear();
  const int n = static_cast<int>(c.faces.size());
  const bool finite = std::isfinite(radius) && std::isfinite(q[0]) && std::isfinite(q[1]) && std::isfinite(q[2]);
  // An unbounded query skips the grid, since cell indices cannot be formed from infinite or
  // undefined coordinates.
  if (!finite || radius >= 1e200) {
    for (int j = 0; j < n; ++j) c.gathered.push_back(j);
    return true;
  }
  ++c.stamp;
  int lo[3], hi[3];
  for (int i = 0; i < 3; ++i) {
    lo[i] = c.grid.cell_index(i, q[i] - radius);
    hi[i] = c.grid.cell_index(i, q[i] + radius);
  }
  for (int z = lo[2]; z <= hi[2]; ++z)
    for (int y = lo[1]; y <= hi[1]; ++y)
      for (int x = lo[0]; x <= hi[0]; ++x) {
        const std::int64_t cell = c.grid.cell_number(x, y, z);
        for (int e = c.heads[cell - 1]; e < c.heads[cell]; ++e) {
          const int j = c.entries[e - 1];
          if (c.seen[j] == c.stamp) continue;
          c.seen[j] = c.stamp;
          if (box_distance(&c.boxes[6 * std::size_t(j)], q) <= radius) c.gathered.push_back(j);
        }
      }
  // Cells are visited in grid order, so the sort is what brings back the face order. The
  // projections rely on it: on equal measures the first face tried wins.
  std::sort(c.gathered.begin(), c.gathered.end());
  return static_cast<int>(c.gathered.size()) == n;
}

Vec face_normal(int f) { return make(pool_r + ip_face_norm + 3 * std::int64_t{f - 1}); }
bool triangle_face(int f) { return face_type(f) % 2 == 1; }

// The facing test of a projection: n . reference above or below tau.
struct Facing {
  Vec reference;
  bool above = true;
  double tau = 0.0;
  bool passes(const Vec& n) const { return above ? dot(n, reference) > tau : dot(n, reference) < tau; }
};

// Result of a search; face 0 means that no face passed and point is the query point itself.
struct Projection {
  Vec point;
  int face = 0;
};

// proj(Q; direction or face normals; facing test) over the candidates: the
// try with the smallest measure wins, the earlier one on a tie. Without any
// passing face the point stays where it is (face 0).
Projection project_to_nearest_face(Candidates& c, const Vec& q, const Vec* direction, const Facing& test) {
  Projection best{q, 0};
  double radius = 0.0;
  for (int round = 0;; ++round) {
    radius = round == 0 ? std::max(c.grid.cell_size[0], std::max(c.grid.cell_size[1], c.grid.cell_size[2]))
                        : radius * 2.0;
    // Backstop that forces the full candidate list, with which the loop ends.
    if (round > 60) radius = 1e300;
    const bool all = gather(c, q, radius);
    double measure = 1e20;
    best = {q, 0};
    for (const int j : c.gathered) {
      const int f = c.faces[static_cast<std::size_t>(j)];
      const Vec n = face_normal(f);
      if (!test.passes(n)) continue;
      // Without a given direction each face is projected on along its own normal. Either way the
      // measure squares the distance along the line, so feet behind q count like those ahead.
      const Vec d = direction != nullptr ? *direction : n;
      const std::int32_t* r = face_rec(f);
      // A quadrilateral is tried as two triangles split along the diagonal from its first to its
      // third corner.
      const int tri[2][3] = {{r[0], r[1], r[2]}, {r[0], r[2], r[3]}};
      const int tries = triangle_face(f) || r[3] == 0 ? 1 : 2;
      for (int t = 0; t < tries; ++t) {
        const TriangleFoot foot =
            project_to_triangle(coord(tri[t][0]), coord(tri[t][1]), coord(tri[t][2]), q.x, d.x);
        if (foot.measure < measure) {
          measure = foot.measure;
          best = {make(foot.point), f};
        }
      }
    }
    // Every face farther than the radius has a larger measure than this one.
    if (all || measure * kMeasureReach <= radius) return best;
    // Half the needed reach, because the next round doubles it. With radius 2 and best measure 5
    // the radius becomes 2.625, then 5.25 = 5 * 1.05, and the search ends there. With no hit the
    // measure of 1e20 leads to a last round over a huge radius in the same way.
    radius = std::max(radius, measure * kMeasureReach / 2.0);
  }
}

// Projects along the fixed direction d; above and tau restrict the faces by their normal against
// reference.
Projection project_along(Candidates& c, const Vec& q, const Vec& d, bool above, const Vec& reference, double tau) {
  return project_to_nearest_face(c, q, &d, Facing{reference, above, tau});
}
// As project_along, but along each face's own normal.
Projection project_normal(Candidates& c, const Vec& q, bool above, const Vec& reference, double tau) {
  return project_to_nearest_face(c, q, nullptr, Facing{reference, above, tau});
}
// The zero reference gives a dot product of 0, which exceeds -5 for any face, so no candidate is
// excluded by its facing.
Vec snap(Candidates& c, const Vec& q) { return project_normal(c, q, true, Vec{}, -5.0).point; }

// Up to five candidate faces nearest q (within radius) that share no element
// with `node`: slots of (distance, face), distance 1e20 and face 0 empty.
struct NearFaces {
  double distance[5] = {1e20, 1e20, 1e20, 1e20, 1e20};
  int face[5] = {0, 0, 0, 0, 0};
};

// Gives the surfaces near q that belong to something other than the surroundings of `node`. A face
// is skipped as soon as one of its corners shares an element with the node, which takes out the
// faces around the node itself. The slots are not sorted by distance.
NearFaces nearest_faces_around_node(Candidates& c, int node, const Vec& q, double radius) {
  NearFaces out;
  const int first = pool_i[ip_node_ccon1 + node - 1], end = pool_i[ip_node_ccon1 + node];
  // The elements of a node are stored as integer pairs from ccon1[node - 1] up to but excluding
  // ccon1[node]; both integers must match for the same element.
  auto shares_element = [&](int other) {
    for (int s = pool_i[ip_node_ccon1 + other - 1]; s < pool_i[ip_node_ccon1 + other]; ++s) {
      const std::int32_t* pair = pool_i + ip_node_ccon2 + 2 * std::int64_t{s - 1};
      for (int t = first; t < end; ++t) {
        const std::int32_t* mine = pool_i + ip_node_ccon2 + 2 * std::int64_t{t - 1};
        if (pair[0] == mine[0] && pair[1] == mine[1]) return true;
      }
    }
    return false;
  };
  gather(c, q, radius);
  for (const int j : c.gathered) {
    const int f = c.faces[static_cast<std::size_t>(j)];
    const std::int32_t* r = face_rec(f);
    bool skip = false;
    for (int k = 0; k < 4 && !skip; ++k)
      if (r[k] != 0 && shares_element(r[k])) skip = true;
    if (skip) continue;
    const Vec n = face_normal(f);
    double dist = norm(make(project_to_triangle(coord(r[0]), coord(r[1]), coord(r[2]), q.x, n.x).point) - q);
    if (!triangle_face(f) && r[3] != 0)
      dist = std::min(dist, norm(make(project_to_triangle(coord(r[0]), coord(r[2]), coord(r[3]), q.x, n.x).point) - q));
    if (dist > radius) continue;
    // The farthest slot gives way. Empty slots hold 1e20 and so are filled first; with distances
    // 1, 2, 3, 4, 5 a face at 2.5 replaces the 5.
    int largest = 0;
    for (int s = 1; s < 5; ++s)
      if (out.distance[s] > out.distance[largest]) largest = s;
    if (dist < out.distance[largest]) {
      out.distance[largest] = dist;
      out.face[largest] = f;
    }
  }
  return out;
}

// ------------------------------------------------------------ the weld

// Section points per type, the coefficients (alpha, beta) of points 1-7,
// the snapped points and the element rows.
constexpr int kSectionPoints[4] = {0, 3, 7, 4};
// A point is root + alpha * l1 * u + beta * l2 * v. Point 1 is the root, 2 and 3 are the leg ends,
// 5 and 6 the leg middles, 7 the middle of the line between the leg ends, and 4 lies inside. Type
// 3 places its four points by the offset instead.
constexpr double kAlpha[7] = {0.0, 1.0, 0.0, 0.33, 0.5, 0.0, 0.5};
constexpr double kBeta[7] = {0.0, 0.0, 1.0, 0.33, 0.0, 0.5, 0.5};
// Points on the legs belong on the model's surface; 4 and 7 lie off it in the bead and would be
// pulled onto a leg by snapping.
constexpr bool kSnapped[7] = {true, true, true, false, true, true, false};
// Section points of one element, counted from 1; d = 0 marks a triangle, which becomes a prism.
// The same row is used at both ends of a segment.
struct Row {
  int a, b, c, d;
};
const std::vector<Row> kRows[4] = {{}, {{1, 3, 2, 0}}, {{1, 6, 4, 5}, {4, 6, 3, 7}, {2, 5, 4, 7}}, {{2, 4, 3, 1}}};

// One checked command. Leg nodes are internal node indices, with 0 when none was given; a count of
// 0 means one segment per path edge.
struct WeldInput {
  int number = 0;
  int type = 0;
  int part = 0;
  int count = 0;
  double throat = 0.0;
  double offset = 0.0;
  int leg1_node = 0;
  int leg2_node = 0;
  bool only_leg2 = false;
  bool only_leg1 = false;
};

[[noreturn]] void write_failure(const std::string& path) {
  write_line(kStdoutUnit, " Error: cannot write the weld file " + path);
  exit_program(1);
}

// The temporary file of an unfinished weld.k: removed when an input error
// ends the run while it is being written.
std::string unfinished_weld_file;
void remove_unfinished_weld_file() {
  if (unfinished_weld_file.empty()) return;
  std::error_code ignored;
  std::filesystem::remove(unfinished_weld_file, ignored);
}

// Writes under a temporary name and renames at the end, so a run that stops early leaves no
// half-written weld file under the final name. The destructor does nothing: finish() must be
// called to keep the output.
class WeldFile {
 public:
  explicit WeldFile(std::string path) : path_(std::move(path)), temporary_(path_ + ".tmp") {
    file_ = std::fopen(temporary_.c_str(), "w");
    if (file_ == nullptr) write_failure(path_);
    unfinished_weld_file = temporary_;
    std::atexit(remove_unfinished_weld_file);
  }
  void line(const std::string& text) {
    if (std::fputs(text.c_str(), file_) < 0 || std::fputc('\n', file_) == EOF) fail();
  }
  // The order matters: the data is flushed and synced to disk before the rename, so the final name
  // never refers to text still held in buffers. Buffered write errors may first show up here,
  // which is why flush, sync and close are all checked.
  void finish() {
    const bool ok = std::fflush(file_) == 0 && ::fsync(::fileno(file_)) == 0;
    const bool closed = std::fclose(file_) == 0;
    // Cleared before fail() can run, which would otherwise close the stream a second time.
    file_ = nullptr;
    std::error_code ec;
    if (ok && closed) std::filesystem::rename(temporary_, path_, ec);
    if (!ok || !closed || ec) fail();
    unfinished_weld_file.clear();
  }

 private:
  [[noreturn]] void fail() {
    if (file_ != nullptr) std::fclose(file_);
    std::error_code ignored;
    std::filesystem::remove(temporary_, ignored);
    write_failure(path_);
  }
  std::string path_;
  std::string temporary_;
  std::FILE* file_ = nullptr;
};

// Copies command n (from 1) out of the pools and stops on bad input. si and sr are the integer and
// real strides of the records. The first integer, the node set ID, is not read here but passed to
// weld_path by the caller.
WeldInput read_weld(int n, std::int64_t si, std::int64_t sr) {
  const std::int32_t* iv = pool_i + ip_ikey[kCodeWeld] + (n - 1) * si;
  const double* rv = pool_r + ip_rkey[kCodeWeld] + (n - 1) * sr;
  WeldInput w;
  w.number = n;
  w.type = iv[1];
  w.part = iv[2];
  w.count = iv[3];
  w.throat = rv[0];
  w.offset = rv[1];
  for (int k = 0; k < 2; ++k) {
    const int id = iv[4 + k];
    int& node = k == 0 ? w.leg1_node : w.leg2_node;
    if (id == 0) continue;
    node = node_u2i(id, 0);
    if (node == 0) input_error(kCodeWeld, n, 1, 7 + k, kMessageInvalidNodeId, 1);
  }
  if (w.type < 1 || w.type > 3) input_error(kCodeWeld, n, 1, 2, kMessageInvalidWeldSectionType, 1);
  if (w.type == 3 && w.offset == 0.0) input_error(kCodeWeld, n, 1, 6, kMessageOneQuadSectionNeedsOffset, 1);
  if (w.type != 3 && w.offset != 0.0) input_error(kCodeWeld, n, 1, 6, kMessageOffsetNeedsOneQuadSection, 1);
  // Sizes the bead needs: a positive finite throat, a finite offset, a
  // count that is not negative.
  if (!(w.throat > 0.0) || !std::isfinite(w.throat)) input_error(kCodeWeld, n, 1, 5, kMessageValueMustBePositive, 1);
  if (!std::isfinite(w.offset)) input_error(kCodeWeld, n, 1, 6, kMessageInvalidValue, 1);
  // More stations than IDs that fit weld.k could never be written.
  if (w.count < 0 || w.count > kLargestWrittenId) input_error(kCodeWeld, n, 1, 4, kMessageInvalidNumber, 1);
  // The part ID goes into every element line of weld.k: a part that can
  // exist and whose ID fits the (i8) field.
  if (w.part <= 0 || w.part > kLargestWrittenId) input_error(kCodeWeld, n, 1, 3, kMessageInvalidPartId, 1);
  // The leg flags are switches (when both are set, only leg 2 turns).
  for (int k = 0; k < 2; ++k)
    if (iv[6 + k] != 0 && iv[6 + k] != 1) input_error(kCodeWeld, n, 2, 1 + k, kMessageInvalidValue, 1);
  w.only_leg2 = iv[6] == 1;
  w.only_leg1 = iv[7] == 1;
  return w;
}

// The path nodes of the weld's node set, in stored order.
std::vector<int> weld_path(int n, int set_id, const MeshEditServices& services) {
  const std::int32_t* members = nullptr;
  std::int64_t count = 0;
  int id = set_id;
  if (id != 0) services.find_node_set(id, members, count);
  if (id <= 0 || members == nullptr) input_error(kCodeWeld, n, 1, 1, kMessageInvalidNodeSetId, 1);
  std::vector<int> path;
  for (std::int64_t e = 0; e < count; ++e) {
    const int member = members[e];
    if (member == 0) continue;
    const int node = node_u2i(member, 0);
    if (node == 0) input_error(kCodeWeld, n, 1, 1, kMessageInvalidNodeId, 1);
    path.push_back(node);
  }
  if (path.size() < 2) input_error(kCodeWeld, n, 1, 1, kMessageInvalidNodeSetId, 1);
  return path;
}

std::string node_line(std::int64_t id, const Vec& p) {
  std::string s;
  put_i(s, id, 8);
  for (int i = 0; i < 3; ++i) put_e(s, p[i], 16, 9);
  return s;
}

// Builds one weld in four steps: turning angles and first frame, a section of np points at each
// path node, the division into stations, and the output. Path positions count from 1. u and v are
// the directions of leg 1 and leg 2. next_node and next_element are the first free IDs and are
// advanced past those written.
void generate_one_weld(const WeldInput& in, const std::vector<int>& path, Candidates& cand, WeldFile& out,
                       std::int64_t& next_node, std::int64_t& next_element) {
  const int w = static_cast<int>(path.size());
  const bool closed = path.front() == path.back();
  // Leg length of a right-angled bead with the given throat: equal legs of sqrt(2) * a have a
  // height of a over the corner.
  const double w0 = 1.4142135623730951 * in.throat;
  const int np = kSectionPoints[in.type];
  auto P = [&](int i) { return make(coord(path[static_cast<std::size_t>(i - 1)])); };
  auto N = [&](int i) { return make(pool_r + ip_node_norm + 3 * std::int64_t{path[static_cast<std::size_t>(i - 1)] - 1}); };

  // Turning angles.
  std::vector<double> theta(static_cast<std::size_t>(w) + 1, 0.0);
  // The clamp absorbs rounding: a dot product just over 1 on a straight path would make acos
  // return NaN.
  auto angle = [](const Vec& a, const Vec& b) { return std::acos(std::clamp(dot(a, b), -1.0, 1.0)); };
  for (int i = 2; i < w; ++i) theta[i] = angle(unit(P(i) - P(i - 1)), unit(P(i + 1) - P(i)));
  // In a closed path positions 1 and w are the same node, so its previous neighbour is w - 1. In
  // an open path the ends keep angle 0.
  if (closed) theta[1] = theta[w] = angle(unit(P(1) - P(w - 1)), unit(P(2) - P(1)));

  // First frame at path node 1.
  const Vec t = closed ? unit(unit(P(2) - P(1)) + unit(P(1) - P(w - 1))) : unit(P(2) - P(1));
  Vec u, v;
  if (in.leg1_node != 0) u = unit(without(make(coord(in.leg1_node)) - P(1), t));
  if (in.leg2_node != 0) {
    // Foot of path node 1 on a face that looks against the node's normal; leg 2 is aimed from
    // there at the given node. If no such face is found the foot is the path node itself.
    const Projection r0 = project_normal(cand, P(1), false, N(1), 0.0);
    v = unit(without(make(coord(in.leg2_node)) - r0.point, t));
    if (in.leg1_node == 0) {
      const Vec nf = r0.face != 0 ? face_normal(r0.face) : N(1);
      // Starts slightly off the surface so that the foot is distinct from the path node and gives
      // a direction. Faces must look to the side of v.
      u = unit(project_normal(cand, P(1) + (0.1 * w0) * nf, true, v, 0.3).point - P(1));
    }
  }
  if (in.leg1_node == 0 && in.leg2_node == 0) {
    // With no leg node given, leg 1 follows the normals of nearby faces that look against the
    // node's normal.
    NearFaces near = nearest_faces_around_node(cand, path[0], P(1), w0);
    for (int s = 0; s < 5; ++s)
      if (near.face[s] != 0 && dot(face_normal(near.face[s]), N(1)) > 0.0) near.face[s] = 0;
    // Faces within about 37 degrees of an earlier one are dropped, so that one surface meshed with
    // several faces counts once in the sum.
    for (int s1 = 0; s1 < 5; ++s1)
      for (int s2 = s1 + 1; s2 < 5; ++s2)
        if (near.face[s1] != 0 && near.face[s2] != 0 &&
            dot(face_normal(near.face[s1]), face_normal(near.face[s2])) > 0.8)
          near.face[s2] = 0;
    Vec sum;
    for (int s = 0; s < 5; ++s)
      if (near.face[s] != 0) sum = sum + face_normal(near.face[s]);
    u = unit(sum);
    if (!closed) u = unit(without(u, t));
  }
  // Leg 2 completes the frame at right angles to leg 1 and the path, on the side the node's normal
  // points to.
  if (in.leg2_node == 0) {
    v = unit(cross(u, t));
    if (dot(v, N(1)) < 0.0) v = -1.0 * v;
  }

  // Sections at the path nodes.
  std::vector<Vec> points(static_cast<std::size_t>(w) * np);
  bool flipped = false;
  // Turns the frame by one half of a corner. Called before and after the section, so that the
  // section itself sits midway between the two path edges; at a 90 degree corner that is 45
  // degrees each time.
  auto turn = [&](const Vec& k, double h) {
    if (in.only_leg2) {
      v = half_turn(v, k, h);
    } else if (in.only_leg1) {
      u = half_turn(u, k, h);
    } else {
      u = scaled_turn(u, k, h);
      v = scaled_turn(v, k, h);
    }
  };
  for (int i = 1; i <= w; ++i) {
    const double h = theta[i] / 2.0;
    const bool corner = (i > 1 && i < w) || closed;
    Vec d_out, d_in, b, k;
    if (corner) {
      // Neighbours wrap around in a closed path and step over the repeated node: after w comes 2,
      // before 1 comes w - 1.
      const int next = i < w ? i + 1 : 2;
      const int prev = i > 1 ? i - 1 : w - 1;
      d_out = unit(P(next) - P(i));
      d_in = unit(P(i) - P(prev));
      b = unit(d_out + d_in);
    }
    if (h > 0.0) {
      k = unit(cross(d_out, d_in));
      // Node 1 has no first half turn, as its starting frame was already built on the mean
      // direction.
      if (i > 1) turn(k, h);
    }
    if (i > 1 && i < w) {
      // Puts both legs into the plane that halves the corner, so the beads of the two edges meet
      // in one shared section.
      u = unit(u - dot(u, b) * b);
      v = unit(v - dot(v, b) * b);
    }
    double l1 = w0, l2 = w0;
    if (closed || (i > 1 && i < w)) {
      // Splits the corner angle between the legs: a leg lengthens by as much as it lies in the
      // plane of the turn. For a 90 degree corner taken wholly by leg 1, gamma is 90 degrees, l1 =
      // w0 / cos(45) = 1.41 w0 and l2 stays w0.
      const double gamma = in.only_leg2 ? 0.0 : (in.only_leg1 ? theta[i] : norm(cross(k, u)) * theta[i]);
      // A path folding back on itself would give infinite legs.
      l1 = w0 / std::max(std::cos(gamma / 2.0), 0.1);
      l2 = w0 / std::max(std::cos((theta[i] - gamma) / 2.0), 0.1);
    }
    const Vec pi = P(i);
    // Here to the second projection of v each result feeds the next, so the order is fixed: u is
    // first bent onto the real surface, root is found along that u, and v is then laid onto the
    // surface starting at root.
    const Vec r = project_along(cand, pi, u, false, u, -0.5).point;
    u = unit(project_normal(cand, pi + (0.1 * w0) * u, true, v, 0.3).point - pi);
    const Vec root = project_along(cand, pi, u, true, u, 0.3).point;
    v = unit(project_normal(cand, root + (0.1 * l2) * v, true, u, 0.3).point - root);
    const double phi = std::acos(std::clamp(dot(u, v), -1.0, 1.0));
    // Keeps the throat when the legs do not meet at a right angle: it is leg * cos(phi / 2). At 90
    // degrees f is 1, at 60 it is 0.82 and at 120 it is 1.41; from about 124 degrees the limit of
    // 1.5 holds.
    const double f = std::min(1.5, 1.0 / (std::sqrt(2.0) * std::cos(phi / 2.0)));
    l1 *= f;
    l2 *= f;
    Vec t2 = project_normal(cand, root + l2 * v, true, u, 0.3).point;
    // Decided once from the first section and applied to the whole weld: it selects which end of a
    // segment supplies the first nodes of its elements.
    if (i == 1) flipped = dot(cross(v, u), P(2) - P(1)) < 0.0;
    const double c = std::abs(dot(unit(pi - r), u));
    // Distance between path node and r along u, counted when r lies nearly in line with u;
    // otherwise 0. It enters the one-quadrilateral section alone. If r equals the path node,
    // unit() gives zero and so does g.
    const double g = c > 0.9 ? norm(pi - r) * c : 0.0;
    // At corners above 0.5 rad (about 29 degrees) the end of leg 2 may come close to another
    // surface. It is moved onto nearby faces that do not look along v, one after the other, each
    // starting from the point the last one left.
    if (theta[i] > 0.5) {
      const NearFaces near = nearest_faces_around_node(cand, path[static_cast<std::size_t>(i - 1)], t2, 0.3 * w0);
      for (int s = 0; s < 5; ++s) {
        const int fc = near.face[s];
        if (fc == 0) continue;
        const Vec n = face_normal(fc);
        if (!(dot(v, n) < 0.1)) continue;
        const std::int32_t* rec = face_rec(fc);
        const TriangleFoot first = project_to_triangle(coord(rec[0]), coord(rec[1]), coord(rec[2]), t2.x, n.x);
        TriangleFoot second;
        second.measure = 1e20;
        if (!triangle_face(fc) && rec[3] != 0)
          second = project_to_triangle(coord(rec[0]), coord(rec[2]), coord(rec[3]), t2.x, n.x);
        t2 = second.measure > first.measure ? make(first.point) : make(second.point);
      }
    }
    v = unit(t2 - r);

    Vec* sec = &points[static_cast<std::size_t>(i - 1) * np];
    if (in.type == 3) {
      const double ro = in.offset;
      // Points 1 and 2 lie on leg 1, points 3 and 4 on leg 2, both shifted out by the offset. With
      // ro = 1, l1 = l2 = 5 and g = 0.5 they are 1 and 6 along u from the path node, and 1.5 and
      // 6.5 along v from r.
      sec[0] = pi + ro * u;
      sec[1] = r + (g + ro) * v;
      sec[2] = pi + (l1 + ro) * u;
      sec[3] = r + (l2 + ro + g) * v;
      for (int p = 0; p < 4; ++p) sec[p] = snap(cand, sec[p]);
    } else {
      for (int p = 0; p < np; ++p) {
        sec[p] = root + (kAlpha[p] * l1) * u + (kBeta[p] * l2) * v;
        if (kSnapped[p]) sec[p] = snap(cand, sec[p]);
      }
    }
    // Second half of the turn, which carries the frame on to the next edge; it must follow the
    // section points.
    if (h > 0.0) turn(k, h);
  }

  // Lengths along the weld at point 1 of every node.
  std::vector<double> s(static_cast<std::size_t>(w) + 1, 0.0);
  for (int i = 2; i <= w; ++i) {
    // The last length of a closed weld runs back to the first section, so that the loop ends where
    // it began.
    const int at = closed && i == w ? 1 : i;
    s[i] = s[i - 1] + norm(points[static_cast<std::size_t>(at - 1) * np] - points[static_cast<std::size_t>(i - 2) * np]);
  }
  const double total = s[w];
  // Catches paths whose nodes coincide, before the length is used as a divisor.
  if (!(total > 0.0) || !std::isfinite(total)) input_error(kCodeWeld, in.number, 1, 1, kMessageInvalidNodeSetId, 1);

  // Without a count every path segment is one element segment and the
  // stations are the path nodes. With a count the stations are spread over
  // the sub-paths between the sharp corners, at least one segment each.
  int segments = w - 1;
  std::vector<double> sigma;
  if (in.count != 0) {
    std::vector<double> lengths;
    double from = 0.0;
    if (w >= 3)
      for (int i = 2; i < w; ++i)
        if (theta[i] > 0.1) {
          lengths.push_back(s[i] - from);
          from = s[i];
        }
    lengths.push_back(total - from);
    // Each sub-path needs at least one segment, so a smaller count cannot keep all the corners.
    if (in.count < static_cast<int>(lengths.size())) input_error(kCodeWeld, in.number, 1, 4, kMessageInvalidNumber, 1);
    const std::vector<int> counts = weld_segment_counts(lengths, total, in.count);
    sigma.push_back(0.0);
    // Lengths 30 and 10 with a count of 4 give 3 and 1 segments and stations at 0, 10, 20, 30, 40,
    // so the corner at 30 keeps a station of its own.
    for (std::size_t m = 0; m < lengths.size(); ++m)
      for (int j = 0; j < counts[m]; ++j) sigma.push_back(sigma.back() + lengths[m] / counts[m]);
    segments = static_cast<int>(sigma.size()) - 1;
    // Replaces the summed value, which rounding can leave slightly off the true end.
    sigma.back() = total;
  }
  // A closed weld has no separate end station; its last segment joins back to station 1.
  const int stations = closed ? segments : segments + 1;
  // Checked before this weld's first line is written, in 64 bits, since larger IDs would not fit
  // their columns.
  if (next_node - 1 + std::int64_t{stations} * np > kLargestWrittenId ||
      next_element - 1 + std::int64_t{segments} * std::int64_t(kRows[in.type].size()) > kLargestWrittenId)
    input_error(kCodeWeld, in.number, 1, 1, kMessageInvalidValue, 1);

  // Nodes, station by station.
  out.line("*NODE");
  const std::int64_t base = next_node - 1;
  int q = 2;
  for (int j = 1; j <= stations; ++j) {
    for (int p = 0; p < np; ++p) {
      Vec x;
      if (in.count != 0) {
        // Stations ascend, so q moves forward and is never reset. With s = 0, 4, 10 and a station
        // at 7, q is 3 and lambda is (10 - 7) / 6 = 0.5. A station exactly on s[q] gets lambda 0
        // and thus that node's own section.
        const double sg = std::min(sigma[static_cast<std::size_t>(j - 1)], total);
        while (q < w && sg > s[q]) ++q;
        const double span = s[q] - s[q - 1];
        const double lambda = span > 0.0 ? (s[q] - sg) / span : 0.0;
        x = (1.0 - lambda) * points[static_cast<std::size_t>(q - 1) * np + p] +
            lambda * points[static_cast<std::size_t>(q - 2) * np + p];
      } else {
        x = points[static_cast<std::size_t>(std::min(j, w) - 1) * np + p];
      }
      // Interpolating between sections can leave a curved surface, so points are put back onto it;
      // indices 3 and 6 are points 4 and 7.
      if (p != 3 && p != 6) x = snap(cand, x);
      out.line(node_line(next_node++, x));
    }
  }

  // Elements, segment by segment.
  out.line("*ELEMENT_SOLID");
  for (int j = 1; j <= segments; ++j) {
    // One less than the station's first node ID, so that adding a section point number from 1
    // gives the ID. With base 100 and three points, segment 2 has nc = 103 and nn = 106, and its
    // point 1 is node 104.
    std::int64_t nc = base + std::int64_t{j - 1} * np;
    std::int64_t nn = closed && j == segments ? base : nc + np;
    for (const Row& row : kRows[in.type]) {
      std::int64_t nodes[8];
      if (row.d != 0) {
        const int local[4] = {row.a, row.b, row.c, row.d};
        for (int k = 0; k < 4; ++k) {
          nodes[k] = (flipped ? nn : nc) + local[k];
          nodes[4 + k] = (flipped ? nc : nn) + local[k];
        }
      } else {
        const std::int64_t c0 = flipped ? nn : nc, c1 = flipped ? nc : nn;
        // A prism is written as an eight-node element whose third edge appears twice: c at each
        // end fills two neighbouring slots.
        const std::int64_t list[8] = {c0 + row.b, c0 + row.a, c1 + row.a, c1 + row.b,
                                      c0 + row.c, c0 + row.c, c1 + row.c, c1 + row.c};
        std::copy(list, list + 8, nodes);
      }
      std::string line;
      put_i(line, next_element++, 8);
      put_i(line, in.part, 8);
      for (const std::int64_t id : nodes) put_i(line, id, 8);
      out.line(line);
    }
  }
}

}  // namespace

// Solves p = A + k0 e1 + k1 e2 + k2 d by Cramer's rule, so k2 is the distance from the plane along
// d when d has unit length. A foot outside the triangle is moved to its nearest corner or edge.
TriangleFoot project_to_triangle(const double* a, const double* b, const double* c, const double* p,
                                 const double* d) {
  TriangleFoot out;
  const Vec A = make(a), B = make(b), C = make(c);
  const Vec e1 = B - A, e2 = C - A, dv = make(d), rhs = make(p) - A;
  const double det = dot(e1, cross(e2, dv));
  // No single foot exists when d is parallel to the plane or the triangle has no area; the result
  // then keeps its initial values.
  if (det == 0.0 || !std::isfinite(det)) return out;
  out.k[0] = dot(rhs, cross(e2, dv)) / det;
  out.k[1] = dot(e1, cross(rhs, dv)) / det;
  out.k[2] = dot(e1, cross(e2, rhs)) / det;
  const Vec f0 = A + out.k[0] * e1 + out.k[1] * e2;
  Vec f = f0;
  double e = 0.0;
  if (!(out.k[0] >= -1e-6 && out.k[1] >= -1e-6 && out.k[0] + out.k[1] <= 1.000001)) {
    // Stays if no corner or edge below takes the foot; the measure is then about 3e10 and loses to
    // ordinary ones.
    e = 1e10;
    auto param = [&](const Vec& s, const Vec& t) {
      const double l2 = dot(t - s, t - s);
      return l2 > 0.0 ? dot(f0 - s, t - s) / l2 : 0.0;
    };
    const double tab = param(A, B), tbc = param(B, C), tca = param(C, A);
    // Positions along the edges, 0 at the start and 1 at the end. A foot before the start of one
    // edge and past the end of the previous one belongs to their common corner.
    if (tab <= 0.0 && tca >= 1.0) {
      f = A;
      e = norm(f0 - A);
    } else if (tbc <= 0.0 && tab >= 1.0) {
      f = B;
      e = norm(f0 - B);
    } else if (tca <= 0.0 && tbc >= 1.0) {
      f = C;
      e = norm(f0 - C);
    } else {
      const Vec n = unit(cross(e1, e2));
      const Vec starts[3] = {A, B, C}, ends[3] = {B, C, A};
      const double ts[3] = {tab, tbc, tca};
      for (int k = 0; k < 3; ++k) {
        const Vec dir = ends[k] - starts[k];
        // The triple product is negative when the foot lies on the inner side of this edge, which
        // then cannot be the nearest one.
        if (ts[k] < 0.0 || ts[k] > 1.0 || dot(cross(f0 - starts[k], dir), n) < 0.0) continue;
        f = starts[k] + ts[k] * dir;
        e = norm(f0 - f);
      }
    }
  }
  std::copy(f.x, f.x + 3, out.point);
  // A sideways miss weighs ten times in the square, so a face hit squarely is preferred to a
  // closer one that is missed: k2 = 3 with e = 0 gives 3, while k2 = 1 with e = 1 gives 3.3.
  out.measure = std::sqrt(out.k[2] * out.k[2] + 10.0 * e * e);
  return out;
}

// Shares target segments out by length, at least one each. The sum can end below target: two equal
// lengths with target 5 round from 2.5 to 3 each, which is 6, and are then both lowered to 2. The
// caller must therefore count the result rather than assume target.
std::vector<int> weld_segment_counts(const std::vector<double>& lengths, double total, int target) {
  std::vector<int> counts(lengths.size());
  for (std::size_t m = 0; m < lengths.size(); ++m)
    counts[m] = std::max(1, static_cast<int>(std::lround(target * lengths[m] / total)));
  auto sum = [&] {
    std::int64_t s = 0;
    for (const int c : counts) s += c;
    return s;
  };
  // Counts of 1 stay: a sub-path without a segment would leave the weld
  // without its corner.
  while (sum() > target) {
    // All entries at the maximum drop together, so equal sub-paths keep equal counts. If all are 1
    // the loop stops even above target.
    int largest = 0;
    for (const int c : counts) largest = std::max(largest, c);
    if (largest <= 1) break;
    for (int& c : counts)
      if (c == largest) --c;
  }
  return counts;
}

// Does not return: the run ends once the file is finished and the termination message is out.
void generate_welds(const MeshEditServices& services) {
  const int commands = keyword_record_counts[kCodeWeld];
  const std::int64_t si = keyword_record_ints[kCodeWeld] > 0 ? keyword_record_ints[kCodeWeld] : kRecordInts;
  const std::int64_t sr = keyword_record_reals[kCodeWeld] > 0 ? keyword_record_reals[kCodeWeld] : kRecordReals;
  // Every weld is checked before the file is opened, so that a bad command
  // leaves no partial file behind.
  std::vector<WeldInput> inputs;
  std::vector<std::vector<int>> paths;
  for (int n = 1; n <= commands; ++n) {
    inputs.push_back(read_weld(n, si, sr));
    paths.push_back(weld_path(n, pool_i[ip_ikey[kCodeWeld] + (n - 1) * si], services));
  }
  WeldFile out(output_path("weld.k"));
  // Numbering starts above the largest IDs in the model, so weld.k does not clash with the
  // existing nodes and elements.
  std::int64_t next_node = std::int64_t{model_counts.max_node_id} + 1;
  std::int64_t next_element = std::int64_t{model_counts.max_element_id} + 1;
  Candidates cand;
  for (int n = 1; n <= commands; ++n) {
    const WeldInput& in = inputs[static_cast<std::size_t>(n - 1)];
    // Must come before generate_one_weld, whose projections see just these faces; the length
    // passed is the same nominal leg length used there.
    collect_candidates(paths[static_cast<std::size_t>(n - 1)], 1.4142135623730951 * in.throat, cand);
    generate_one_weld(in, paths[static_cast<std::size_t>(n - 1)], cand, out, next_node, next_element);
  }
  out.line("*END");
  // Gives the file its final name before success is reported.
  out.finish();
  const std::string text = "*** Termination after weld generation ***";
  if (progress_output_enabled()) clear_progress_line();
  write_line(kStdoutUnit, " " + text + std::string(17, ' '));
  flush_unit(kStdoutUnit);
  if (unit_is_open(kReportUnit)) {
    write_line(kReportUnit, text);
    flush_unit(kReportUnit);
  }
  exit_program(0);
}
