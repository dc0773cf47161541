/*
 * Turns stored geometry definitions into bucketed lists of mesh faces and into node flags.
 * setup_geometry_phase drives the set-up: the definitions are first moved into their transformed
 * frame, then setup_geometries runs twice, once to lay out bucket grids and count faces, once to
 * fill the lists and print the report. Both passes must walk the geometries in the same order,
 * because the second relies on the bucket offsets and grids that the first left in the pools. The
 * node selectors at the end read a definition through get_geometry, and the report calls one of
 * them to count what a geometry catches.
 */
#include "core/records/geometry_selection.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/input/keyword_codes.h"
#include "core/input/message_codes.h"
#include "core/mesh/bucket_grid.h"
#include "core/database/allocation.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/input/messages.h"
#include "core/input/report_writers.h"
#include "core/input/transforms.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/element_types.h"
#include "core/mesh/faces.h"
#include "core/mesh/geometry.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/model_counts.h"
#include "core/records/entity_selection.h"
#include "core/records/sets.h"
#include "core/records/setup_records.h"
#include "core/records/surface_growth.h"

namespace {

// Stride of ip_geo_idata; setup_geometry_phase reserves 10 integers per geometry, so the two must
// change together.
constexpr int kGeometryBlock = 10;
constexpr int kBnfoGeometryNodes = 3001;
constexpr int kBnfoGeometryFaces = 3002;

// IDs are kept among the reals of a record. Rounding turns 11.9999999 into 12, where a plain cast
// would give 11.
std::int32_t round_id(double x) { return static_cast<std::int32_t>(std::lround(x)); }

// Indices are 1-based: node 1 reads offsets 0 to 2, node 2 offsets 3 to 5. The 64-bit factor keeps
// the product from overflowing on large meshes.
const double* node_xyz(int node) { return pool_r + ip_node_coord + 3 * std::int64_t{node - 1}; }

// Faces of the part's surface: exactly one of the face's elements lies in
// the part.
bool on_part_surface(int f, int part) {
  // The elements of face f are the (element, type) pairs from its own start in ip_face_2 up to the
  // start of the next face.
  int inside = 0;
  for (int s = pool_i[ip_face_2 + f - 1]; s < pool_i[ip_face_2 + f]; ++s) {
    const std::int32_t* pair = pool_i + ip_face_3 + 2 * std::int64_t{s - 1};
    if (element_part(pair[0], pair[1]) == part) ++inside;
  }
  // A face between two elements of the part counts 2 and is interior. A face shared with another
  // part counts 1 for either part, so it lies on both surfaces.
  return inside == 1;
}

// Place of a geometry for error messages: g is its 1-based ordinal, not its user ID.
struct GeometryLine {
  int g;
  int line;  // data line of the shape parameters
};

// An ID of 0 gets no offset, so a missing ID does not turn into the part whose number equals the
// offset. The stored real stays unchanged here, since both passes call this and the offset would
// otherwise be added twice.
int part_of_geometry(const GeometryLine& at, std::int32_t part_offset) {
  std::int32_t id = round_id(geometry_real(at.g, 6));
  if (id != 0) id += part_offset;
  const int part = part_u2i(id, 0);
  if (part == 0) input_error(geometry_message_code(GEOMETRY_PART), at.g, at.line, 1, kMessageInvalidPartId, 1);
  return part;
}

// Pass 1 of a part geometry: the bucket layout; returns its face count.
std::int64_t layout_part_buckets(const GeometryLine& at, int part) {
  const int g = at.g;
  // Keeps the ordinal, which indexes the bucket arrays, in the geometry's own record.
  geometry_real(g, 7) = g;
  std::int64_t n = 0;
  double size = 0.0;
  double lo[3] = {1e20, 1e20, 1e20};
  double hi[3] = {-1e20, -1e20, -1e20};
  for (int f = 1; f <= model_counts.face_count; ++f) {
    if (!on_part_surface(f, part)) continue;
    ++n;
    size = std::max(size, 0.6 * pool_r[ip_face_size + f - 1]);
    const std::int32_t* c = pool_i + ip_face_1 + kFaceRecord * std::int64_t{f - 1};
    for (int k = 0; k < 4; ++k) {
      // A triangle has 0 as its fourth corner, and node_xyz(0) would read in front of the
      // coordinates.
      if (c[k] == 0) continue;
      const double* x = node_xyz(c[k]);
      for (int j = 0; j < 3; ++j) {
        lo[j] = std::min(lo[j], x[j]);
        hi[j] = std::max(hi[j], x[j]);
      }
    }
  }
  if (n == 0) input_error(geometry_message_code(GEOMETRY_PART), g, at.line, 1, kMessageInvalidPartId, 1);
  // The margin gives a flat surface some thickness, so neither the volume below nor a bucket edge
  // in fill_part_buckets becomes zero: a plate of 10 by 10 by 0 grows to 10.02 by 10.02 by 0.02.
  const double widen = 0.001 * std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
  double extent[3];
  for (int j = 0; j < 3; ++j) {
    lo[j] -= widen;
    hi[j] += widen;
    extent[j] = hi[j] - lo[j];
  }
  // Edge of the cube that each face would get if the box were shared out evenly.
  const double h = std::cbrt(extent[0] * extent[1] * extent[2] / static_cast<double>(n));
  std::int64_t counts[3];
  for (int j = 0; j < 3; ++j) {
    // Two limits per axis: buckets no shorter than 0.6 of the largest face size, and about one
    // face per bucket by volume. The smaller count wins, but at least 1. Capping the quotient at
    // 1e9 keeps the cast in range.
    std::int64_t by_size = size > 0.0 ? static_cast<std::int64_t>(std::min(extent[j] / size, 1e9)) : n;
    std::int64_t by_volume = h > 0.0 ? static_cast<std::int64_t>(std::min(extent[j] / h, 1e9)) + 1 : 1;
    counts[j] = std::max<std::int64_t>(1, std::min(by_size, by_volume));
  }
  // Holds the buckets to at most one per face, which the size of ip_geo_list_ptr depends on. All
  // axes tied for the largest count shrink together: 8 faces in a box of 2 by 2 by 2 give h = 1
  // and, with small faces, counts of 3, 3, 3; 27 exceeds 8, so they become 2, 2, 2.
  while (counts[0] * counts[1] * counts[2] > n) {
    const std::int64_t largest = std::max({counts[0], counts[1], counts[2]});
    for (std::int64_t& c : counts)
      if (c == largest) --c;
  }
  // Pass 2 does not work the grid out again but reads it from here.
  std::int32_t* nbuk = pool_i + ip_geo_list_nbuk + 3 * std::int64_t{g - 1};
  double* box = pool_r + ip_geo_list_bbuk + 6 * std::int64_t{g - 1};
  for (int j = 0; j < 3; ++j) {
    nbuk[j] = static_cast<std::int32_t>(counts[j]);
    box[j] = lo[j];
    box[3 + j] = hi[j];
  }
  return n;
}

// Pass 2 of a part geometry: the faces of its surface by bucket of their
// centre, at list positions from `entry` on; returns the next free position.
std::int64_t fill_part_buckets(int g, int part, std::int64_t entry) {
  const std::int32_t* nbuk = pool_i + ip_geo_list_nbuk + 3 * std::int64_t{g - 1};
  const double* box = pool_r + ip_geo_list_bbuk + 6 * std::int64_t{g - 1};
  // Number of buckets owned by earlier geometries, stored by pass 1; this geometry's pointers
  // start right after them.
  const int b0 = pool_i[ip_geo_buk0 + g - 1];
  const std::int64_t buckets = std::int64_t{nbuk[0]} * nbuk[1] * nbuk[2];
  double size[3];
  for (int j = 0; j < 3; ++j) size[j] = (box[3 + j] - box[j]) / static_cast<double>(static_cast<float>(nbuk[j]));
  std::vector<std::int64_t> bucket_of;
  std::vector<int> faces;
  std::vector<std::int64_t> count(buckets + 1, 0);
  for (int f = 1; f <= model_counts.face_count; ++f) {
    if (!on_part_surface(f, part)) continue;
    const double* c = pool_r + ip_face_center + 3 * std::int64_t{f - 1};
    std::int64_t k[3];
    for (int j = 0; j < 3; ++j)
      k[j] = bucket_cell_index((c[j] - box[j]) / size[j], nbuk[j]);
    // Cell numbers start at 1 and the first axis runs fastest. With 4 by 3 by 2 buckets, cell (2,
    // 3, 1) is bucket 2 + 4 * 2 + 0 = 10 and cell (4, 3, 2) is bucket 24, the last one.
    const std::int64_t b = k[0] + nbuk[0] * (k[1] - 1) + std::int64_t{nbuk[0]} * nbuk[1] * (k[2] - 1);
    faces.push_back(f);
    bucket_of.push_back(b);
    ++count[b];
  }
  std::vector<std::int64_t> next(buckets + 1, 0);
  std::int64_t at = entry;
  // Running sums of the counts give each bucket its start. Empty buckets get a pointer too, equal
  // to the start of the next bucket, so a bucket's end can be read from its successor: counts 2,
  // 0, 3 from entry 1 give starts 1, 3, 3 and a return value of 6.
  for (std::int64_t b = 1; b <= buckets; ++b) {
    pool_i[ip_geo_list_ptr + b0 + b - 1] = static_cast<std::int32_t>(at);
    next[b] = at;
    at += count[b];
  }
  // List positions are 1-based, hence the minus one. Faces were collected in ascending order and
  // stay so within a bucket.
  for (std::size_t i = 0; i < faces.size(); ++i) pool_i[ip_geo_list + next[bucket_of[i]]++ - 1] = faces[i];
  return at;
}

void echo_csys_line(int g) {
  if (geometry_int(g, 2) != 0)
    echo_int(report_label("Coordinate system ID"), geometry_int(g, 2), 30, 1);
  else
    echo_text(report_label("Coordinate system ID"), "global", 30);
}

void echo_reals(int g, int first, std::initializer_list<const char*> labels) {
  int j = first;
  for (const char* label : labels) echo_real(report_label(label), geometry_real(g, j++), 30);
}

// The type lines of the report (with the efp checks before them).
void report_geometry_lines(const GeometryLine& at, int type) {
  const int g = at.g;
  switch (type) {
    case GEOMETRY_BOX:
      echo_text(report_label("Type"), "box", 30);
      echo_csys_line(g);
      echo_reals(g, 6, {"x1", "y1", "z1", "x2", "y2", "z2"});
      break;
    case GEOMETRY_SPHERE:
      echo_text(report_label("Type"), "sphere", 30);
      echo_csys_line(g);
      echo_reals(g, 6, {"x1", "y1", "z1", "R"});
      break;
    case GEOMETRY_EFP: {
      const double r1 = geometry_real(g, 12);
      const double r2 = geometry_real(g, 13);
      const double axis[3] = {geometry_real(g, 9) - geometry_real(g, 6), geometry_real(g, 10) - geometry_real(g, 7),
                              geometry_real(g, 11) - geometry_real(g, 8)};
      const int command = geometry_message_code(GEOMETRY_EFP);
      // This test comes first because R1 above R2 would make the root below negative for positive
      // radii. The second test compares the axis length with the height of a cap of base radius R1
      // on a sphere of radius R2: R1 = 3 and R2 = 5 give 5 - 4 = 1, so an axis shorter than 1 is
      // refused.
      if (r1 > r2)
        input_error(command, g, at.line, 8, kMessageR2MustBeLargerThanR1, 1);
      else if (r2 - std::sqrt(r2 * r2 - r1 * r1) >
               std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]))
        input_error(command, g, at.line, 8, kMessageR2IsTooSmall, 1);
      echo_text(report_label("Type"), "efp", 30);
      echo_csys_line(g);
      echo_reals(g, 6, {"x1", "y1", "z1", "x2", "y2", "z2", "R1", "R2", "R3"});
      break;
    }
    case GEOMETRY_PIPE:
      echo_text(report_label("Type"), "pipe", 30);
      echo_csys_line(g);
      echo_reals(g, 6, {"x1", "y1", "z1", "x2", "y2", "z2", "R1", "R2", "R3"});
      break;
    case GEOMETRY_SEED_NODE:
      echo_text(report_label("Type"), "seed_node", 30);
      echo_int(report_label("nid1"), static_cast<std::int32_t>(geometry_real(g, 6)), 30, 1);
      echo_int(report_label("nid2"), static_cast<std::int32_t>(geometry_real(g, 7)), 30, 1);
      echo_real(report_label("ang"), geometry_real(g, 8), 30);
      break;
    case GEOMETRY_PART:
      echo_text(report_label("Type"), "part", 30);
      echo_int(report_label("Part ID"), round_id(geometry_real(g, 6)), 30, 1);
      break;
    case GEOMETRY_SEED_COORDINATE:
      echo_text(report_label("Type"), "seed_coordinate", 30);
      echo_reals(g, 6, {"x", "y", "z", "ang"});
      echo_blank_line();
      break;
    case GEOMETRY_PLANE:
      echo_text(report_label("Type"), "plane", 30);
      echo_csys_line(g);
      echo_reals(g, 6, {"x0", "y0", "z0", "xn", "yn", "zn"});
      break;
    default: break;
  }
}

// Node and face counts of the report, with their side-file records.
void report_selection(int g) {
  const int nodes = model_counts.node_count;
  std::vector<std::int32_t> flags(std::max(nodes, 1), 0);
  int id = geometry_int(g, 1);
  // The selector may overwrite the ID it is given, so it works on a copy and the record's ID is
  // read again for the side file.
  mark_nodes_in_geometry(id, flags.data(), kCodeBcMotion);
  std::vector<std::int32_t> node_ids;
  for (int n = 1; n <= nodes; ++n)
    if (flags[n - 1] != 0) node_ids.push_back(node_i2u(n));
  std::vector<std::int32_t> faces;
  for (int f = 1; f <= model_counts.face_count; ++f) {
    const std::int32_t* c = pool_i + ip_face_1 + kFaceRecord * std::int64_t{f - 1};
    // Triangles test their third corner twice. Faces are counted here by flagged corners, so the
    // number can differ from the faces listed in the buckets.
    const int fourth = c[3] != 0 ? c[3] : c[2];
    if (flags[c[0] - 1] != 0 && flags[c[1] - 1] != 0 && flags[c[2] - 1] != 0 && flags[fourth - 1] != 0)
      faces.push_back(f);
  }
  echo_int(report_label("Number of nodes"), static_cast<std::int32_t>(node_ids.size()), 30, 1);
  echo_int(report_label("Number of faces"), static_cast<std::int32_t>(faces.size()), 30, 1);
  echo_blank_line();
  const std::int32_t gid = geometry_int(g, 1);
  // Nodes go out as user IDs, faces as internal indices; an empty selection writes no record.
  if (!node_ids.empty()) bnfo_write_ints(kBnfoGeometryNodes, gid, node_ids.data(), static_cast<int>(node_ids.size()));
  if (!faces.empty()) bnfo_write_ints(kBnfoGeometryFaces, gid, faces.data(), static_cast<int>(faces.size()));
}

}  // namespace

// Overwrites the stored reals in place, so a second call would move the geometries twice. Part and
// seed-node geometries refer to the mesh by ID, hold no coordinates and are left alone.
void transform_geometries() {
  const int records = geometry_record_count();
  for (int g = 1; g <= records; ++g) {
    const int type = geometry_int(g, 3);
    const int k = geometry_int(g, 4);
    if (k == 0 || type < GEOMETRY_BOX || type > GEOMETRY_PLANE) continue;
    auto point = [&](int j) {
      double x[3] = {geometry_real(g, j), geometry_real(g, j + 1), geometry_real(g, j + 2)};
      transform_point(x, k);
      for (int d = 0; d < 3; ++d) geometry_real(g, j + d) = x[d];
    };
    auto length = [&](int j) { transform_length(geometry_real(g, j), k); };
    switch (type) {
      case GEOMETRY_BOX:
        point(6);
        point(9);
        break;
      case GEOMETRY_SPHERE:
        point(6);
        length(9);
        break;
      case GEOMETRY_PIPE:
      case GEOMETRY_EFP:
        point(6);
        point(9);
        length(12);
        length(13);
        break;
      case GEOMETRY_SEED_COORDINATE: point(6); break;
      // Reals 9 to 11 are a direction, not a position, so they must not pick up the shift that a
      // point takes.
      case GEOMETRY_PLANE: {
        point(6);
        double v[3] = {geometry_real(g, 9), geometry_real(g, 10), geometry_real(g, 11)};
        transform_normal(v, k);
        for (int d = 0; d < 3; ++d) geometry_real(g, 9 + d) = v[d];
        break;
      }
      default: break;
    }
  }
}

void setup_geometries(int pass, PassCounts<1>& sizes) {
  const int records = geometry_record_count();
  std::int64_t total = 0;
  std::int64_t buckets = 0;
  std::int64_t entry = 1;
  for (int g = 1; g <= records; ++g) {
    set_message_context(-1, g, -1, -1);
    const std::int32_t id = geometry_int(g, 1);
    const int type = geometry_int(g, 3);
    std::string title;
    int title_flag = 0;
    copy_title(geometry_title(g), title, title_flag);
    const GeometryLine at{g, title_flag + 2};
    pool_i[ip_geo_idata + kGeometryBlock * std::int64_t{g - 1}] = id;
    std::int32_t node_offset = 0, element_offset = 0, part_offset = 0;
    transform_id_offsets(node_offset, element_offset, part_offset, geometry_int(g, 4));
    // The seed nodes take the node-ID offset of their block once, before any
    // look-up of them.
    if (pass == 1 && type == GEOMETRY_SEED_NODE && node_offset != 0) {
      for (int j = 6; j <= 7; ++j)
        if (geometry_real(g, j) != 0.0) geometry_real(g, j) += node_offset;
    }
    // The running total before this geometry is its bucket offset; pass 2 needs it already stored
    // when it fills.
    if (pass == 1) pool_i[ip_geo_buk0 + g - 1] = static_cast<std::int32_t>(buckets);
    if (type == GEOMETRY_PART) {
      const int part = part_of_geometry(at, part_offset);
      if (pass == 1) {
        total += layout_part_buckets(at, part);
      } else {
        const std::int64_t before = entry;
        entry = fill_part_buckets(g, part, entry);
        total += entry - before;
      }
      // The grid laid out in pass 1 is read in both passes, so the bucket total advances alike in
      // each.
      const std::int32_t* nbuk = pool_i + ip_geo_list_nbuk + 3 * std::int64_t{g - 1};
      buckets += std::int64_t{nbuk[0]} * nbuk[1] * nbuk[2];
    } else {
      std::vector<std::int32_t> flags(std::max(model_counts.face_count, 1), 0);
      // A copy again, because the call can set its ID argument to -1.
      int selected = id;
      mark_entity_faces(flags.data(), ENTITY_GEOMETRY, selected, 0);
      std::int64_t n = 0;
      if (pass == 2) pool_i[ip_geo_list_ptr + buckets] = static_cast<std::int32_t>(entry);
      // Walks downwards, so these single buckets list their faces in descending order, unlike the
      // part buckets.
      for (int f = model_counts.face_count; f >= 1; --f) {
        if (flags[f - 1] == 0) continue;
        if (pass == 2) pool_i[ip_geo_list + entry + n - 1] = f;
        ++n;
      }
      if (pass == 2) entry += n;
      total += n;
      buckets += 1;
    }
    if (pass != 2) continue;
    // Waits until the second look-up is done, since part_of_geometry adds the offset itself. With
    // ID 5 and offset 100 both passes look up 105, and only then is 105 stored, which is also what
    // the report prints.
    if (type == GEOMETRY_PART && part_offset != 0 && geometry_real(g, 6) != 0.0) geometry_real(g, 6) += part_offset;
    if (g == 1) {
      echo_heading("[ GEOMETRIES ]");
      echo_blank_line();
    }
    echo_int(report_label("GEOMETRY ID"), id, 30, 1);
    echo_text(report_label("TITLE"), title, 30);
    report_geometry_lines(at, type);
    report_selection(g);
  }
  if (pass == 1) pool_i[ip_geo_buk0 + records] = static_cast<std::int32_t>(buckets);
  // Closes the last bucket: entry is now one past the last listed face.
  if (pass == 2) pool_i[ip_geo_list_ptr + buckets] = static_cast<std::int32_t>(entry);
  sizes[0] = total;
}

void setup_geometry_phase() {
  const int geometries = geometry_record_count();
  model_counts.geometry_count = geometries;
  if (geometries > 0) {
    // Must precede the passes, which select faces with the moved coordinates.
    transform_geometries();
    const std::int64_t g = geometries;
    db_extend_long("ip_geo_buk0", 0, g + 1, "i");
    db_extend_long("ip_geo_list_nbuk", 0, 3 * g, "i");
    db_extend_long("ip_geo_list_bbuk", 0, 6 * g, "r");
    db_extend_long("ip_geo_idata", 0, 10 * g, "i");
    db_extend_long("ip_geo_rdata", 0, 10 * g, "r");
    run_two_pass<1>("the geometries", setup_geometries, [g](const PassCounts<1>& c) {
      // Room for every bucket pointer plus the closing one, also when no
      // face is selected at all.
      db_extend_long("ip_geo_list", 0, std::max<std::int64_t>(c[0], 1), "i");
      // Part geometries have at most as many buckets as faces and the others one each, so faces
      // plus geometries bounds the pointers. A part with 100 faces and a box with none need at
      // most 101 pointers and the closing one; 103 are reserved.
      db_extend_long("ip_geo_list_ptr", 0, c[0] + g + 1, "i");
      db_extend_long("ip_geo_list_outside", 0, c[0] + g + 1, "i");
      return true;
    });
  }
  // Runs without any geometry too, so geometry sets are still checked then.
  check_and_report_geometry_sets();
}

void mark_nodes_in_geometry(int& geometry_id, std::int32_t* node_flags, int command) {
  GeometryParams p;
  const int type = get_geometry(geometry_id, command, p);
  if (type == GEOMETRY_NONE) {
    geometry_id = -1;
    return;
  }
  const int g = geometry_ordinal(geometry_id);
  const int faces = model_counts.face_count;
  if (type == GEOMETRY_SEED_NODE || type == GEOMETRY_SEED_COORDINATE) {
    std::vector<std::int32_t> scratch(std::max(faces, 1));
    // Seed nodes fill the first two values and the angle is the third; a seed coordinate takes
    // three values for its point, so its angle is the fourth.
    std::int32_t seed[2] = {static_cast<std::int32_t>(p.value[0]), static_cast<std::int32_t>(p.value[1])};
    double angle = p.value[2];
    int mode = kSeedByNodes;
    if (type == GEOMETRY_SEED_COORDINATE) {
      const int code = geometry_message_code(GEOMETRY_SEED_COORDINATE);
      double distance = 0.0;
      const double none[3] = {0.0, 0.0, 0.0};
      // The point is replaced by the external face nearest to it, and growth starts from that face
      // instead of from nodes.
      const int face = nearest_external_face(p.value, nullptr, faces, distance, 0, 1, 0, none);
      if (face == 0) input_error(code, g, 2, 1, kMessageNoExternalFaces, 1);
      seed[0] = face;
      seed[1] = 0;
      angle = p.value[3];
      mode = kSeedByFace;
    } else {
      // Lets messages raised during the growth point at this geometry's data line.
      set_message_context(geometry_message_code(GEOMETRY_SEED_NODE), g, 2, 1);
    }
    grow_surface_from_seed(seed, kSurfaceResultNodes, node_flags, angle, mode, scratch.data());
    return;
  }
  // Only ever sets flags, so calls for several geometries on one array add up to their union.
  for (int n = 1; n <= model_counts.node_count; ++n)
    if (point_in_geometry(node_xyz(n), p, type, 0.0)) node_flags[n - 1] = 1;
}

void mark_nodes_in_geometry_set(int& set_id, std::int32_t* node_flags, int command) {
  std::int64_t first = 0, last = 0;
  find_set_in_keywords(set_id, kKeywordSetGeometry, first, last);
  // An unknown set leaves here, before the error below, whatever the command.
  if (set_id == -1) return;
  if (first == 0) input_error(command, 0, 0, 0, kMessageInvalidGeometrySetId, 1);
  for (std::int64_t at = first; at <= last; ++at) {
    // The member is copied, so an ID reset to -1 does not reach the stored set. With command 0 an
    // unknown member flags nothing and the loop goes on.
    int g = set_int(kKeywordSetGeometry, at);
    if (g != 0) mark_nodes_in_geometry(g, node_flags, command);
  }
}
