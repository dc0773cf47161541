// Output sensors: virtual gauges at a point of the model. A finite-element
// sensor is attached to the nearest solid element of its part and evaluated
// every step (position, motion, stress, strains, damage, temperature); its
// rows go to sensor.out. Discrete-particle, rebar and SPH sensors are only
// positioned, headed and reported here: their writers read the same records.
#include <algorithm>
#include <cmath>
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
#include "core/input/transforms.h"
#include "core/mesh/coordinate_systems.h"
#include "core/mesh/eigen_polar.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/element_exports.h"
#include "core/mesh/element_types.h"
#include "core/mesh/faces.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/material_history.h"
#include "core/mesh/model_counts.h"
#include "core/mesh/point_location.h"
#include "core/mesh/shape_functions.h"
#include "core/mesh/tensor_math.h"
#include "core/output/history_output.h"
#include "core/output/result_files.h"
#include "core/output/result_output_state.h"
#include "core/output/sensor_files.h"
#include "core/output/sensor_geometry.h"
#include "core/output/sensors.h"
#include "core/records/entity_selection.h"
#include "core/records/surface_growth.h"
#include "core/records/setup_records.h"

// Ties each gauge to the mesh once and then evaluates the finite-element ones step by step.
// setup_output_sensors has to run first: it turns the input point into a node, element, local
// coordinates and integration point, stores them in one integer and one real record per sensor in
// the shared pools, and sets model_counts.sensor_count, which the other entry points loop over.
// update_output_sensors interpolates the mesh data at the stored place and writes the results back
// into the same real record, so the next call finds the previous position and strains there.
// sensor_value and mark_sensor_nodes only read what these two left in the records.
SensorCounts sensor_counts;

namespace {

// Material type codes with sensor values of their own.
constexpr int kMatRigid = 4;
constexpr int kMatCreep = 24;
constexpr int kMatLeeTarver = 46;
constexpr int kMatTrip = 48;
constexpr int kRebarNodeRecord = 100;

// k counts from 1. The address is formed from the pool base and the array offset at the moment of
// the call, so a pointer kept across a reallocation of the pool would go stale.
std::int32_t* sensor_ints(int k) { return pool_i + ip_sensor_idata + std::int64_t{kSensorInts} * (k - 1); }
double* sensor_reals(int k) { return pool_r + ip_sensor_rdata + std::int64_t{kSensorReals} * (k - 1); }

double dot3(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Mᵀ v for the frame whose columns are e1, e2, e3.
void to_frame(const double* m, const double* v, double* out) {
  // Entry i of the result is the projection of v on axis i. out must not overlap v, because out[0]
  // is written before v is read for the second axis.
  for (int i = 0; i < 3; ++i) out[i] = dot3(m + 3 * i, v);
}

// The defaults are the global axes at rest at the global origin, so a sensor without a coordinate
// system runs through the same formulas as one with its own.
struct Frame {
  double m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // axes e1, e2, e3, one after another
  double origin[3] = {0, 0, 0};
  double velocity[3] = {0, 0, 0};
};

// Fetches the frame on each call, for the state the coordinate system has at that time. csys is an
// internal index, 0 for none. With global_option 1 the axes stay but origin and velocity become
// zero: vectors are still resolved along the local axes, while positions and velocities count from
// the global origin at rest.
Frame sensor_frame(int csys, int global_option) {
  Frame f;
  if (csys == 0) return f;
  int type = 0;
  get_csys(csys, 0, 0, type, f.origin, f.m, f.m + 3, f.m + 6, f.velocity);
  if (global_option == 1) {
    std::fill(f.origin, f.origin + 3, 0.0);
    std::fill(f.velocity, f.velocity + 3, 0.0);
  }
  return f;
}

// Element of the part nearest to the point, by the distance to its faces and
// the inside measure of the point in it; 0 when no face qualifies.
int nearest_part_element(const double* p, int part, const std::vector<std::int32_t>& flags, int& type) {
  double d_best = 1e20, j_best = 1e20, d_ext = 1e20, j_ext = 1e20;
  int best = 0, best_type = 0, ext = 0, ext_type = 0;
  int nodes[kMaxFaceNodes];
  for (int f = 1; f <= model_counts.face_count; ++f) {
    const int count = face_type_node_count(face_type(f));
    if (count == 0) continue;
    face_nodes(f, nodes);
    bool all = true;
    // One node outside the part rules the face out, which also spares the costlier distance
    // calculation below.
    for (int i = 0; i < count && all; ++i) all = nodes[i] >= 1 && flags[nodes[i] - 1] != 0;
    if (!all) continue;
    double d = 1e20;
    const std::int32_t one[1] = {f};
    nearest_external_face(p, one, 1, d, 1, 0, 0, nullptr);
    // A face up to 10 % farther than the best so far stays in play, so that the inside measure can
    // decide between nearly equal distances. The negated form also drops a distance that is not a
    // number.
    if (!(d <= 1.1 * d_best)) continue;
    // ip_face_2 holds 1-based starts into the (element, type) pairs of ip_face_3; the difference
    // of two neighbouring starts is the number of elements on the face.
    const int first = pool_i[ip_face_2 + f - 1];
    const int sides = pool_i[ip_face_2 + f] - first;
    if (sides <= 0) continue;
    const bool is_external = pool_i[ip_face_ext + f - 1] == 1;
    int e = pool_i[ip_face_3 + 2 * std::int64_t{first - 1}];
    int t = pool_i[ip_face_3 + 2 * std::int64_t{first - 1} + 1];
    // On an interface between parts the first listed element may belong to the neighbour. The
    // second one is then taken without a test of its part, on the strength of the face nodes all
    // being flagged.
    if (element_part(e, t) != part) {
      if (is_external || sides < 2) continue;
      e = pool_i[ip_face_3 + 2 * std::int64_t{first}];
      t = pool_i[ip_face_3 + 2 * std::int64_t{first} + 1];
    }
    if (!is_solid_type(t)) continue;
    double c[4];
    element_global_to_local(e, t, p, c, 1e-7);
    const double j = natural_inside_measure(t, c);
    if (is_external && (d < d_ext || j < j_ext)) {
      d_ext = d;
      j_ext = j;
      ext = e;
      ext_type = t;
    }
    // With d_best = 2.0, a face at 1.7 wins outright because it is below 1.8, while one at 1.9 or
    // 2.1 wins only with a smaller inside measure. Both values are replaced together, so d_best
    // can grow slightly when the measure decides.
    if (d < 0.9 * d_best || j < j_best) {
      d_best = d;
      j_best = j;
      best = e;
      best_type = t;
    }
  }
  // An external face is preferred when it is about as near: with d_best = 1.0, one at 1.05
  // replaces an inner face and one at 1.2 does not.
  if (ext != 0 && d_ext <= 1.1 * d_best) {
    best = ext;
    best_type = ext_type;
  }
  type = best_type;
  return best;
}

// Left squared because the searches only compare distances; the one distance that is reported gets
// its root there.
double squared_distance(const double* a, const double* b) {
  const double d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  return dot3(d, d);
}

}  // namespace

// Works in two sweeps. The first counts the sensors per kind, since the files and their headings
// must exist before the second writes title lines to them; the second resolves and reports each
// sensor. The pool records must already have room for all sensors.
void setup_output_sensors() {
  const int code = kCodeOutputSensor;
  const int sensors = setup_records::count(code);
  const std::int64_t si = setup_records::int_stride(code, 6);
  const std::int64_t sr = setup_records::real_stride(code, 4);
  const bool log = history_output_on();
  std::vector<std::int32_t> flags(static_cast<std::size_t>(std::max(model_counts.node_count, 1)), 0);
  echo_heading("[ OUTPUT SENSOR ]");
  echo_blank_line();
  sensor_counts.fe = sensor_counts.particle = sensor_counts.rebar = sensor_counts.sph = 0;
  // Last sensor of each kind that gets a title line; the closing "#" of that title table is
  // written after it. A part field of 0 or an unlisted negative value gets no title line and so
  // must not count here, although it does count in sensor_counts.fe.
  int last_of_kind[4] = {0, 0, 0, 0};
  for (int k = 1; k <= sensors; ++k) {
    const int pid = setup_records::int_at(code, si, k, 2);
    if (pid == -7) {
      ++sensor_counts.particle;
      last_of_kind[1] = k;
    } else if (pid == -8) {
      ++sensor_counts.rebar;
      last_of_kind[2] = k;
    } else if (pid == -9) {
      ++sensor_counts.sph;
      last_of_kind[3] = k;
    } else {
      ++sensor_counts.fe;
      if (pid >= 1) last_of_kind[0] = k;
    }
  }
  const bool particle_domains = setup_records::count(kCodeParticleDomainCommand) > 0;
  // These tables share the index used as kind below: 0 finite element, 1 particle, 2 rebar, 3 SPH.
  // Their order must stay the same in units, entries, counts and last_of_kind.
  const int units[4] = {kSensorOutUnit, particle_domains ? kParticleSensorOutUnit : kPblastSensorOutUnit,
                        kSensorRebarOutUnit, kSphSensorOutUnit};
  const int entries[4] = {kSensorOutFile, particle_domains ? kParticleSensorOutFile : kPblastSensorOutFile,
                          kSensorRebarOutFile, kSphSensorOutFile};
  const int counts[4] = {sensor_counts.fe, sensor_counts.particle, sensor_counts.rebar, sensor_counts.sph};
  if (log) {
    for (int kind = 0; kind < 4; ++kind) {
      if (counts[kind] == 0) continue;
      open_sensor_file(units[kind], entries[kind]);
      write_title_table_heading(units[kind], false);
    }
  }
  // A sensor ID is a user ID (1 or more). The part field takes any value: a
  // part, -7 (particles), -8 (rebar), -9 (SPH); 0 and other negative values
  // make a sensor that is reported by ID and title only.
  refuse_sensor_ids_below_one(code, si, kSensorTitle, sensors);
  // Compares each sensor with those before it, so a repeated ID is reported at its later
  // occurrence.
  for (int k = 2; k <= sensors; ++k)
    for (int j = 1; j < k; ++j)
      if (setup_records::int_at(code, si, j, 1) == setup_records::int_at(code, si, k, 1))
        input_error(code, k, setup_records::first_data_line(code, kSensorTitle, k), 1, kMessageMultiplyDefinedSensorId, 1);
  for (int k = 1; k <= sensors; ++k) {
    const int id = setup_records::int_at(code, si, k, 1);
    const int pid = setup_records::int_at(code, si, k, 2);
    const int csys_id = setup_records::int_at(code, si, k, 3);
    const int option = setup_records::int_at(code, si, k, 4);
    const int particle_option = setup_records::int_at(code, si, k, 5);
    const int transform = setup_records::int_at(code, si, k, 6);
    double p[3] = {setup_records::real_at(code, sr, k, 1), setup_records::real_at(code, sr, k, 2),
                   setup_records::real_at(code, sr, k, 3)};
    double radius = setup_records::real_at(code, sr, k, 4);
    const std::string_view raw_title = setup_records::text_at(code, kSensorTitle, k);
    // The transform comes before the coordinate system: it acts on the numbers as they were
    // entered, and its result is then read as local coordinates. The radius is a length and has to
    // follow the same scaling.
    if (transform != 0) {
      transform_point(p, transform);
      transform_length(radius, transform);
    }
    int csys = 0;
    Frame frame;
    if (csys_id != 0) {
      csys = csys_u2i(csys_id, 0);
      if (csys == 0) input_error(code, k, setup_records::first_data_line(code, kSensorTitle, k), 7, kMessageInvalidCoordinateSystemId, 1);
      // Option 0 is passed whatever the sensor's own option is, because the input point is
      // measured from the frame's origin in either case.
      frame = sensor_frame(csys, 0);
      double q[3];
      // Local to global: with origin (10, 0, 0) and e1 = (0, 1, 0), the input (2, 0, 0) becomes
      // (10, 2, 0). q keeps the result apart, since p is still needed for the remaining
      // components.
      for (int j = 0; j < 3; ++j) q[j] = frame.origin[j] + p[0] * frame.m[j] + p[1] * frame.m[3 + j] + p[2] * frame.m[6 + j];
      std::copy(q, q + 3, p);
    }
    std::int32_t* ints = sensor_ints(k);
    double* reals = sensor_reals(k);
    std::copy(p, p + 3, reals);
    reals[3] = radius;
    int part = 0;
    if (pid >= 1) {
      part = part_u2i(pid, 0);
      if (part == 0) input_error(code, k, setup_records::first_data_line(code, kSensorTitle, k), 2, kMessageInvalidPartId, 1);
      // The flags are shared by the whole loop; without the reset, nodes of an earlier sensor's
      // part would let its faces qualify for this one.
      std::fill(flags.begin(), flags.end(), 0);
      mark_part_nodes(pid, flags.data());
    }
    // The radius bounds a sphere around the point: 0 (none) or more.
    if (!(std::isfinite(radius) && radius >= 0.0))
      input_error(code, k, setup_records::first_data_line(code, kSensorTitle, k), 6, kMessageInvalidValue, 1);
    if (pid == -7 && radius <= 0.0) input_error(code, k, setup_records::first_data_line(code, kSensorTitle, k), 6, kMessageDiscreteParticleSensorsMustHaveRadius, 1);
    std::string title;
    int titled = 0;
    copy_title(raw_title, title, titled);
    // Kind 0 also covers the part fields that attach to nothing, which is why later branches test
    // pid >= 1 as well.
    const int kind = pid == -7 ? 1 : pid == -8 ? 2 : pid == -9 ? 3 : 0;
    if (log && (kind != 0 || pid >= 1)) {
      write_title_table_line(units[kind], raw_title, id, false);
      if (k == last_of_kind[kind]) write_sensor_line(units[kind], "#");
    }
    double mapped[3] = {0.0, 0.0, 0.0}, distance_to_ip = 0.0;
    if (pid >= 1) {
      int type = 0;
      int e = nearest_part_element(p, part, flags, type);
      if (e == 0) input_error(code, k, setup_records::first_data_line(code, kSensorTitle, k), 2, kMessageThereIsNoElementInVicinity, 1);
      int nodes[kMaxElementNodes] = {};
      element_nodes_(&e, &type, nodes);
      double best = 1e300;
      int node = 0;
      // The node list ends at the first zero; the array starts zeroed, so entries that are not
      // filled end the search too.
      for (int i = 0; i < kMaxElementNodes && nodes[i] != 0; ++i) {
        const double d = squared_distance(p, pool_r + ip_node_coord + 3 * std::int64_t{nodes[i] - 1});
        if (d < best) {
          best = d;
          node = nodes[i];
        }
      }
      best = 1e300;
      int point = 0;
      // The integration point nearest to the input point supplies stresses, strains and history
      // values later on; these are taken from that point and not interpolated.
      for (int ip = 1; ip <= kTypePoints[type - 1]; ++ip) {
        double x[3];
        ip_coord_(&e, &type, &ip, x);
        const double d = squared_distance(p, x);
        if (d < best) {
          best = d;
          point = ip;
        }
      }
      // Measured from the point as entered, before its local coordinates are snapped below.
      distance_to_ip = std::sqrt(best);
      ints[0] = id;
      ints[1] = node;
      ints[2] = e;
      ints[3] = type;
      ints[4] = point;
      ints[5] = csys;
      ints[6] = option;
      ints[19] = kSensorFiniteElement;
      double c[4];
      element_global_to_local(e, type, p, c, 1e-7);
      const bool hexahedron = type == 2 || type == 4 || type == 6;
      if (hexahedron) {
        for (int j = 0; j < 3; ++j) {
          // Snapping to exactly 1 or -1 lets the face test below compare with equality: 0.9995
          // counts as lying on the face, 0.998 as inside.
          if (c[j] > 0.999) c[j] = 1.0;
          if (c[j] < -0.999) c[j] = -1.0;
        }
        for (int j = 0; j < 3; ++j) {
          for (int side = 0; side < 2; ++side) {
            if (c[j] != (side == 0 ? -1.0 : 1.0)) continue;
            // Local faces are numbered in pairs per axis: j = 0 gives 1 and 2, j = 2 with side 1
            // gives 6. Only an external face is stored, and on an edge or corner the last one
            // found stays.
            const int g = element_face(2 * j + side + 1, e, type);
            if (g >= 1 && pool_i[ip_face_ext + g - 1] == 1) ints[7] = g;
          }
        }
      }
      std::copy(c, c + 4, reals + 9);
      // The local coordinates are mapped back, so the reference position is that of the material
      // point actually followed, which can differ from p after snapping.
      element_point_coord_2(e, type, c, mapped);
      if (csys != 0) {
        double rel[3];
        // For options 0 and 1 this matches the origin that sensor_frame later applies, so the
        // displacement column starts from a position measured in the same way.
        for (int j = 0; j < 3; ++j) rel[j] = mapped[j] - (option == 0 ? frame.origin[j] : 0.0);
        to_frame(frame.m, rel, reals + 4);
      } else {
        std::copy(mapped, mapped + 3, reals + 4);
      }
    } else if (pid == -8) {
      // The number of bars follows from the space between this array and the next slot, divided by
      // the record length.
      const std::int64_t bars =
          (pool_slots[POOL_I][named_slot::ip_rebar_itruss + 1].first - pool_slots[POOL_I][named_slot::ip_rebar_itruss].first) /
          kRebarTrussRecord;
      if (bars <= 0)
        input_error(code, k, setup_records::first_data_line(code, kSensorTitle, k), 2, kMessageThereIsNoRebarElementIn, 1);
      double best = 1e300;
      for (int b = 1; b <= bars; ++b) {
        const std::int32_t* truss = pool_i + ip_rebar_itruss + std::int64_t{kRebarTrussRecord} * (b - 1);
        const int ra = truss[0], rb = truss[1];
        // A bar with a missing end, or an end not tied to a mesh node, cannot be located and is
        // passed over.
        if (ra <= 0 || rb <= 0) continue;
        const int na = pool_i[ip_rebar_inode + std::int64_t{kRebarNodeRecord} * (ra - 1) + 1];
        const int nb = pool_i[ip_rebar_inode + std::int64_t{kRebarNodeRecord} * (rb - 1) + 1];
        if (na <= 0 || nb <= 0) continue;
        const double* a = pool_r + ip_node_coord + 3 * std::int64_t{na - 1};
        const double* bpos = pool_r + ip_node_coord + 3 * std::int64_t{nb - 1};
        double u[3] = {bpos[0] - a[0], bpos[1] - a[1], bpos[2] - a[2]};
        const double length = std::sqrt(dot3(u, u));
        double t = 0.0;
        if (length > 0.0) {
          for (double& v : u) v /= length;
          const double rel[3] = {p[0] - a[0], p[1] - a[1], p[2] - a[2]};
          // u is already a unit vector, so the projection is divided by the length once more to
          // give a fraction. A foot 1 along a bar of length 4 gives t = 0.25; beyond the ends t is
          // held at 0 or 1. A bar of zero length keeps t = 0 and is measured to its first node.
          t = std::clamp(dot3(rel, u) / length, 0.0, 1.0);
        }
        double x[3];
        for (int j = 0; j < 3; ++j) x[j] = (1.0 - t) * a[j] + t * bpos[j];
        const double d = squared_distance(p, x);
        if (d < best) {
          best = d;
          ints[0] = id;
          // The sensor is tied to the nearer end of the closest bar, the first end at exactly half
          // way. ints[2] and ints[3] hold the rebar node and bar here, not an element and its
          // type.
          ints[1] = t <= 0.5 ? na : nb;
          ints[2] = t <= 0.5 ? ra : rb;
          ints[3] = b;
          ints[19] = kSensorRebar;
        }
      }
    } else if (pid == -7) {
      ints[0] = id;
      ints[2] = 0;
      ints[18] = particle_option;
      ints[19] = kSensorParticle;
    } else if (pid == -9) {
      ints[0] = id;
      ints[2] = 0;
      ints[19] = kSensorSph;
    }
    // Gives the first evaluation a previous position to save.
    for (int j = 0; j < 3; ++j) reals[29 + j] = ints[19] == kSensorFiniteElement ? reals[4 + j] : 0.0;
    std::string stored(raw_title.substr(0, std::min<std::size_t>(raw_title.size(), kSensorTitle)));
    // Titles are stored at a fixed width, cut or padded with blanks and without a terminator, so a
    // reader must use the width and not look for an end.
    stored.resize(kSensorTitle, ' ');
    std::copy(stored.begin(), stored.end(), pool_c + ip_sensor_title + std::int64_t{kSensorTitle} * (k - 1));
    // Report.
    echo_text(report_label("TITLE"), title, 30);
    echo_int(report_label("Sensor ID"), id, 30, 1);
    const double* shown = p;
    if (pid >= 1) {
      int e = ints[2], type = ints[3];
      echo_text(report_label("Sensor type"), "finite element", 30);
      echo_int(report_label("Part ID"), pid, 30, 1);
      echo_int(report_label("Element ID"), element_i2u_(&e, &type), 30, 1);
      echo_int(report_label("Integration point"), ints[4], 30, 1);
      echo_int(report_label("Local coordinate system ID"), csys_id, 30, 1);
      echo_text(report_label("Displacement output"),
                csys == 0 || option != 0 ? "relative global system" : "relative local system", 30);
      double q[3] = {reals[4], reals[5], reals[6]};
      if (csys != 0) {
        // Rotation into the frame leaves round-off in components that should vanish; anything
        // below 1e-9 of the largest is shown as zero. This touches the report only, not the stored
        // values.
        const double largest = std::max({std::fabs(q[0]), std::fabs(q[1]), std::fabs(q[2])});
        for (double& v : q)
          if (std::fabs(v) < 1e-9 * largest) v = 0.0;
      }
      echo_real(report_label("x0"), q[0], 30);
      echo_real(report_label("y0"), q[1], 30);
      echo_real(report_label("z0"), q[2], 30);
      echo_real(report_label("Distance to ip"), distance_to_ip, 30);
    } else if (kind != 0) {
      echo_text(report_label("Sensor type"), kind == 1 ? "discrete particle" : kind == 2 ? "rebar" : "SPH", 30);
      echo_real(report_label("x0"), shown[0], 30);
      echo_real(report_label("y0"), shown[1], 30);
      echo_real(report_label("z0"), shown[2], 30);
      if (kind == 1) echo_real(report_label("Radius"), radius, 30);
    }
    echo_blank_line();
  }
  model_counts.sensor_count = sensors;
}

namespace {

// The values of one finite-element sensor; with a row wanted, the 32 columns.
void evaluate_sensor(int k, bool row_due, std::string& line) {
  std::int32_t* ints = sensor_ints(k);
  double* reals = sensor_reals(k);
  int e = ints[2], type = ints[3];
  const int node = ints[1];
  if (e == 0 && node == 0) return;
  // Has to precede the update of reals 29 to 31 further down, which overwrites the position of the
  // last step.
  std::copy(reals + 29, reals + 32, reals + 32);
  const double time = run_clock.time;
  double a[3] = {0, 0, 0}, v[3] = {0, 0, 0}, x0[3] = {0, 0, 0}, x[3] = {0, 0, 0};
  if (e != 0 && is_solid_type(type)) {
    double w[kMaxElementNodes], n[kMaxElementNodes];
    int nodes[kMaxElementNodes] = {};
    // Acceleration and velocity are summed with the weights w, both positions with n. Using the
    // same n for x0 and x makes the displacement zero as long as the nodes have not moved.
    shape_values_solid_nonneg(reals + 9, type, w);
    shape_values_solid(reals + 9, type, n);
    element_nodes_(&e, &type, nodes);
    for (int i = 0; i < kTypeNodes[type - 1]; ++i) {
      const std::int64_t at = 3 * std::int64_t{nodes[i] - 1};
      for (int j = 0; j < 3; ++j) {
        a[j] += w[i] * pool_r[ip_node_acc + at + j];
        v[j] += w[i] * pool_r[ip_node_velo + at + j];
        x0[j] += n[i] * pool_r[ip_node_ini_coord + at + j];
        x[j] += n[i] * pool_r[ip_node_coord + at + j];
      }
    }
  }
  // The stored acceleration starts from zero whatever the nodal array holds at time zero.
  if (time == 0.0) a[0] = a[1] = a[2] = 0.0;
  std::copy(x, x + 3, reals + 35);
  const double u[3] = {x[0] - x0[0], x[1] - x0[1], x[2] - x0[2]};
  const Frame frame = sensor_frame(ints[5], ints[6]);
  // Values a material does not provide keep these defaults. A yield of 1e20 marks "no yield value"
  // and makes the pressure ratio zero later.
  double sigma[6] = {}, eps[6] = {}, temperature = 0.0, yield = 1e20, plastic = 0.0, damage = 0.0, creep = 0.0;
  double burn = 0.0, martensite = 0.0, eps_austenite = 0.0, eps_martensite = 0.0;
  double surface_max = 0.0, surface_min = 0.0;
  if (e != 0 && is_solid_type(type)) {
    const int point = ints[4];
    // The code is checked against the table size before it is used as an index; a null row simply
    // leaves temperature and yield at their defaults.
    const int material = element_mat_type(e, type);
    const MaterialHistoryRow* row =
        material >= 1 && material <= kMaterialTypeCodes ? &material_history_layout.row[material - 1] : nullptr;
    if (row != nullptr && row->pos_temperature > 0) temperature = get_ip_history(e, type, point, row->pos_temperature);
    if (row != nullptr && row->pos_var_f > 0) yield = get_ip_history(e, type, point, row->pos_var_f);
    if (material == kMatCreep) creep = get_ip_history(e, type, point, 2);
    if (material == kMatLeeTarver) burn = get_ip_history(e, type, point, 2);
    if (material == kMatTrip) {
      martensite = get_ip_history(e, type, point, 8);
      eps_austenite = get_ip_history(e, type, point, 1);
      eps_martensite = get_ip_history(e, type, point, 2);
    }
    // For a rigid material stress, strain, plastic strain and damage remain zero.
    if (material != kMatRigid) {
      global_ip_stress(e, type, point, sigma);
      global_ip_strain(e, type, point, eps);
      plastic = ip_plastic_strain(e, type, point);
      damage = std::min(ip_damage(e, type, point), 1.0);
      const double* nrm = pool_r + ip_node_norm + 3 * std::int64_t{node - 1};
      // A non-zero node normal marks a surface node. The strain tensor is then projected on the
      // tangent plane to get the two principal strains in the surface.
      if (node > 0 && dot3(nrm, nrm) > 0.0) {
        double t1[3];
        const double sq[3] = {nrm[0] * nrm[0], nrm[1] * nrm[1], nrm[2] * nrm[2]};
        // The tangent is built from the largest component of the normal, so its length cannot
        // vanish. For the normal (0.6, 0, 0.8) the last branch gives (0.8, 0, -0.6).
        if (sq[0] >= sq[1] && sq[0] >= sq[2]) {
          t1[0] = -nrm[1]; t1[1] = nrm[0]; t1[2] = 0.0;
        } else if (sq[1] >= sq[2]) {
          t1[0] = 0.0; t1[1] = -nrm[2]; t1[2] = nrm[1];
        } else {
          t1[0] = nrm[2]; t1[1] = 0.0; t1[2] = -nrm[0];
        }
        const double l1 = std::sqrt(dot3(t1, t1));
        for (double& c : t1) c /= l1;
        const double t2[3] = {nrm[1] * t1[2] - nrm[2] * t1[1], nrm[2] * t1[0] - nrm[0] * t1[2],
                              nrm[0] * t1[1] - nrm[1] * t1[0]};
        // Evaluates p · eps · q with components ordered xx, yy, zz, xy, yz, zx. The shear entries
        // are used without a factor of one half, so they must be tensor shears.
        auto quad = [&eps](const double* p, const double* q) {
          const double ep[3] = {eps[0] * p[0] + eps[3] * p[1] + eps[5] * p[2],
                                eps[3] * p[0] + eps[1] * p[1] + eps[4] * p[2],
                                eps[5] * p[0] + eps[4] * p[1] + eps[2] * p[2]};
          return ep[0] * q[0] + ep[1] * q[1] + ep[2] * q[2];
        };
        const double e11 = quad(t1, t1), e22 = quad(t2, t2), e12 = quad(t1, t2);
        const double mean = (e11 + e22) / 2.0;
        // Principal values of the 2 by 2 tensor from its mean and determinant: 0.003 and 0.001
        // without shear give mean 0.002 and r = 0.001, hence 0.003 and 0.001 again. The lower
        // bound of zero catches a radicand made slightly negative by round-off.
        const double r = std::sqrt(std::max(0.0, mean * mean - (e11 * e22 - e12 * e12)));
        surface_max = mean + r;
        surface_min = mean - r;
      }
    }
  }
  reals[8] = temperature;
  // Pressure is positive in compression, so adding it gives the deviator. Uniaxial stress 300
  // yields pressure -100, deviator 200, -100, -100 and an equivalent stress of 300.
  const double pressure = -(sigma[0] + sigma[1] + sigma[2]) / 3.0;
  const double s_dev[3] = {sigma[0] + pressure, sigma[1] + pressure, sigma[2] + pressure};
  const double mises = std::sqrt(1.5 * (s_dev[0] * s_dev[0] + s_dev[1] * s_dev[1] + s_dev[2] * s_dev[2] +
                                        2.0 * (sigma[3] * sigma[3] + sigma[4] * sigma[4] + sigma[5] * sigma[5])));
  double impulse = 0.0;
  if (result_output_state.impulse_output != 0 && node > 0 && !named_array_empty(POOL_S, named_slot::ip_node_impulse))
    impulse = pool_s[ip_node_impulse + node - 1];
  double face_or_node_pressure = 0.0;
  // A sensor on an external face takes the pressure of that face; the nodal value is the fallback,
  // and zero remains if neither array exists.
  if (ints[7] != 0 && !named_array_empty(POOL_S, named_slot::ip_face_pressure)) {
    face_or_node_pressure = pool_s[ip_face_pressure + ints[7] - 1];
  } else if (node > 0 && !named_array_empty(POOL_S, named_slot::ip_node_pressure)) {
    face_or_node_pressure = pool_s[ip_node_pressure + node - 1];
  }
  // These stored vectors are only turned into the frame's axes. Origin and velocity of the frame
  // are not subtracted here, unlike in the output row.
  to_frame(frame.m, a, reals + 20);
  to_frame(frame.m, v, reals + 23);
  to_frame(frame.m, u, reals + 26);
  to_frame(frame.m, x, reals + 29);
  // At time zero there is no earlier step, so the previous position is set equal to the current
  // one and their difference is zero.
  if (time == 0.0) std::copy(reals + 29, reals + 32, reals + 32);
  // The increment must be formed before the total is overwritten; the creep pair below depends on
  // the same order. A second call within a step would therefore leave increments of zero.
  reals[39] = plastic - reals[38];
  reals[38] = plastic;
  std::copy(sigma, sigma + 6, reals + 40);
  reals[47] = damage;
  reals[49] = creep - reals[48];
  reals[48] = creep;
  double first_principal = 0.0;
  if (row_due) {
    double rel[3] = {x[0] - frame.origin[0], x[1] - frame.origin[1], x[2] - frame.origin[2]};
    double position[3], velocity[3];
    to_frame(frame.m, rel, position);
    const double dv[3] = {v[0] - frame.velocity[0], v[1] - frame.velocity[1], v[2] - frame.velocity[2]};
    to_frame(frame.m, dv, velocity);
    double local[6], eigen[3];
    rotate_sym_tensor(sigma, frame.m, local, 1);
    eigval_3x3_symm_(local, eigen);
    // The largest of the three is picked explicitly, so no order of the eigenvalues is assumed.
    // Rotation does not change them, so the branch without a row can use the global stress.
    first_principal = std::max({eigen[0], eigen[1], eigen[2]});
    const double ratio = yield > 0.0 && yield < 1e20 ? pressure / yield : 0.0;
    {
      // Column order of the row: time and sensor ID, then the 32 values. Position, displacement,
      // velocity and the six stresses are in the sensor's frame.
      line.clear();
      put_e(line, time, 13, 6);
      put_i(line, ints[0], 10);
      for (int j = 0; j < 3; ++j) put_e(line, position[j], 13, 5);
      // Displacement relative to the frame: the current local position minus the one stored at
      // setup. Any motion of the frame itself is thereby taken out.
      for (int j = 0; j < 3; ++j) put_e(line, position[j] - reals[4 + j], 13, 5);
      for (int j = 0; j < 3; ++j) put_e(line, single_precision(velocity[j]), 13, 5);
      put_e(line, single_precision(face_or_node_pressure), 13, 5);
      put_e(line, single_precision(impulse), 13, 5);
      for (int j = 0; j < 6; ++j) put_e(line, local[j], 13, 5);
      const double values[] = {mises, pressure, first_principal, ratio, plastic, creep};
      for (double value : values) put_e(line, value, 13, 5);
      put_e(line, single_precision(eps[0] + eps[1] + eps[2]), 13, 5);
      put_e(line, single_precision(surface_max), 13, 5);
      put_e(line, single_precision(surface_min), 13, 5);
      const double tail[] = {damage, temperature, burn, martensite, eps_austenite, eps_martensite};
      for (double value : tail) put_e(line, value, 13, 5);
    }
  } else {
    double eigen[3];
    eigval_3x3_symm_(sigma, eigen);
    first_principal = std::max({eigen[0], eigen[1], eigen[2]});
  }
  reals[46] = first_principal;
}

}  // namespace

// Evaluates the finite-element sensors even when nothing is written, because increments and
// previous positions need an unbroken series of calls. write_flag 1 permits output, which also
// needs a due step and an open file.
void update_output_sensors(int write_flag) {
  const int sensors = model_counts.sensor_count;
  if (sensors <= 0 || named_array_empty(POOL_I, named_slot::ip_sensor_idata)) return;
  const bool due = history_output_on() && history_output_step_due();
  const bool write = due && write_flag == 1 && unit_is_open(kSensorOutUnit);
  std::string line;
  for (int k = 1; k <= sensors; ++k) {
    if (sensor_ints(k)[19] != kSensorFiniteElement) continue;
    line.clear();
    evaluate_sensor(k, due, line);
    // The line is still empty for a sensor without element and node, which then gets no row.
    if (write && !line.empty()) write_sensor_line(kSensorOutUnit, line);
  }
}

// Sets the mark of the node each finite-element or rebar sensor is tied to and clears none, so
// marks from other sources survive. Nodes beyond the node count or the size of marks are ignored.
void mark_sensor_nodes(std::vector<char>& marks) {
  const int sensors = model_counts.sensor_count;
  if (sensors <= 0 || named_array_length(POOL_I, named_slot::ip_sensor_idata) < std::int64_t{kSensorInts} * sensors)
    return;
  const std::int64_t nodes = std::min<std::int64_t>(model_counts.node_count, static_cast<std::int64_t>(marks.size()));
  for (int k = 1; k <= sensors; ++k) {
    const std::int32_t* ints = sensor_ints(k);
    if (ints[19] != kSensorFiniteElement && ints[19] != kSensorRebar) continue;
    if (ints[1] >= 1 && ints[1] <= nodes) marks[static_cast<std::size_t>(ints[1] - 1)] = 1;
  }
}

// Returns the temperature stored by the last evaluation. number is a user ID if by_id is non-zero,
// otherwise a 1-based position; an unknown ID or a position out of range gives 0.
double sensor_value(int number, int by_id) {
  const int sensors = model_counts.sensor_count;
  if (sensors <= 0 || named_array_empty(POOL_R, named_slot::ip_sensor_rdata)) return 0.0;
  int k = 0;
  if (by_id != 0) {
    for (int s = 1; s <= sensors && k == 0; ++s)
      if (sensor_ints(s)[0] == number) k = s;
  } else {
    k = number;
  }
  if (k < 1 || k > sensors) return 0.0;
  return sensor_reals(k)[8];
}
