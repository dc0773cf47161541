/*
 * Turns stored coordinate system commands into records of 20 integers and 20 reals, then keeps the
 * node-based ones aligned with moving nodes. setup_csys runs in passes: each pass reads the
 * commands back from the pools, rebuilds the frames of fixed systems and, up to pass 3, those of
 * node-based systems. Pass 3 stores the internal node indices that update_csys_arrays needs, so
 * updates have an effect on node-based systems only after it. get_csys then serves any record by
 * user ID or record number. The history unit opened in pass 1 receives the title table and later
 * the history lines.
 */
#include "core/mesh/coordinate_systems.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "core/database/allocation.h"
#include "core/database/file_units.h"
#include "core/database/fixed_format.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/run_paths.h"
#include "core/database/timers.h"
#include "core/input/keyword_codes.h"
#include "core/input/message_codes.h"
#include "core/input/messages.h"
#include "core/input/report_writers.h"
#include "core/input/transforms.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/model_counts.h"
#include "core/mesh/tensor_math.h"

namespace {

// Shared by all updates; both pointers stay null until set_csys_run_hooks is called, so
// update_csys_arrays tests each one before calling it.
CsysRunHooks run_hooks;

// Stride of the stored node records read in pass 1; node_position uses only the first three reals,
// the coordinates.
constexpr int kNodeRecordReals = 5;
constexpr int kCsysIntsPerCommand = 3;
constexpr int kCsysRealsPerCommand = 9;
constexpr int kCsysTitleLength = 160;

// Message command ids of the members and message numbers.
constexpr int kCommandFixed = 4001;
constexpr int kCommandNode = 4002;
constexpr int kCommandCylindrical = 4003;

inline void copy3(const double* from, double* to) {
  to[0] = from[0];
  to[1] = from[1];
  to[2] = from[2];
}

inline void set3(double* v, double x, double y, double z) {
  v[0] = x;
  v[1] = y;
  v[2] = z;
}

// One line holds the time, user ID, type and the first 12 reals: origin, then the x, y and z axes.
// Distance, direction count and velocity are not written.
void write_history_line(const int* idat, const double* rdat, double time) {
  std::string line;
  put_e(line, time, 13, 6);
  put_i(line, idat[0], 10);
  put_i(line, idat[1], 10);
  for (int j = 0; j < 12; ++j) put_e(line, rdat[j], 13, 5);
  write_line(kCsysHistoryUnit, line);
}

// ------------------------------------------------------------------ set-up

struct StoredCommand {
  int id;
  int type;
  int transform;
  double r[9];
  // A view into the character pool, not a copy, so it is valid only while that storage stays in
  // place.
  std::string_view title;
};

// Reads command i, counted from 1. Command 2, for example, starts 3 integers, 9 reals and 160
// characters after the start of the slot.
StoredCommand stored_command(int i) {
  StoredCommand c{};
  const std::int64_t ints = ip_ikey[kCodeCsys] + std::int64_t{kCsysIntsPerCommand} * (i - 1);
  c.id = pool_i[ints];
  c.type = pool_i[ints + 1];
  c.transform = pool_i[ints + 2];
  const std::int64_t reals = ip_rkey[kCodeCsys] + std::int64_t{kCsysRealsPerCommand} * (i - 1);
  for (int j = 0; j < 9; ++j) c.r[j] = pool_r[reals + j];
  c.title = std::string_view(pool_c + ip_ckey[kCodeCsys] + std::int64_t{kCsysTitleLength} * (i - 1),
                             kCsysTitleLength);
  return c;
}

// The display title beside an ID: the ID alone for a blank title, blank for
// the "-no title-" placeholder, otherwise "title (ID)".
std::string display_title(std::string_view title, int id) {
  const std::string_view t = trim_blanks(title);
  if (t.empty()) return std::to_string(id);
  if (t == "-no title-") return {};
  return std::string(t) + " (" + std::to_string(id) + ")";
}

// Axes of a fixed, cylindrical or point system: origin o, axes a, b, c,
// number of given directions and the length of a x b before normalisation.
struct Frame {
  double o[3];
  double a[3];
  double b[3];
  double c[3];
  double directions;
  double cross_length;
};

// Builds a right-handed orthonormal frame from the nine stored reals. Direction a is kept, while b
// only fixes the plane and is made perpendicular to a. The stored command stays unchanged, so each
// pass can apply the transformation afresh.
Frame fixed_frame(const StoredCommand& cmd) {
  Frame f{};
  copy3(cmd.r, f.o);
  copy3(cmd.r + 3, f.a);
  copy3(cmd.r + 6, f.b);
  // A point system stores three points. The differences must be taken before the transformation,
  // because a and b go through transform_vector as directions while the origin goes through
  // transform_point.
  if (cmd.type == CSYS_POINTS)
    for (int j = 0; j < 3; ++j) {
      f.a[j] -= f.o[j];
      f.b[j] -= f.o[j];
    }
  // Zero vectors skip the transformation. The others are measured again after it, since the
  // division below needs the transformed length.
  double la = std::sqrt(dot_product(f.a, f.a));
  double lb = std::sqrt(dot_product(f.b, f.b));
  transform_point(f.o, cmd.transform);
  if (la != 0.0) {
    transform_vector(f.a, cmd.transform);
    la = std::sqrt(dot_product(f.a, f.a));
  }
  if (lb != 0.0) {
    transform_vector(f.b, cmd.transform);
    lb = std::sqrt(dot_product(f.b, f.b));
  }
  if (la != 0.0 && lb != 0.0) {
    f.directions = 2.0;
    for (int j = 0; j < 3; ++j) {
      f.a[j] /= la;
      f.b[j] /= lb;
    }
  } else if (la != 0.0) {
    f.directions = 1.0;
    for (int j = 0; j < 3; ++j) f.a[j] /= la;
    // Perpendicular to a from its component of largest magnitude (ties to x, then y).
    const double ax = std::fabs(f.a[0]), ay = std::fabs(f.a[1]), az = std::fabs(f.a[2]);
    // The largest component of a always enters b, so b cannot vanish. For a = (0, 0, 1) the last
    // branch gives b = (1, 0, 0), and c becomes (0, 1, 0).
    if (ax >= ay && ax >= az)
      set3(f.b, -f.a[1], f.a[0], 0.0);
    else if (ay >= az)
      set3(f.b, 0.0, -f.a[2], f.a[1]);
    else
      set3(f.b, f.a[2], 0.0, -f.a[0]);
  } else {
    f.directions = 0.0;
    set3(f.a, 1.0, 0.0, 0.0);
    f.b[1] = 1.0;
  }
  // For a = (1, 0, 0) and b = (0.6, 0.8, 0), c is (0, 0, 0.8) and the new b is (0, 0.8, 0), which
  // normalises to (0, 1, 0). The order matters: c must come from the given b before b is replaced.
  cross_product(f.a, f.b, f.c);
  cross_product(f.c, f.a, f.b);
  double len = 0.0;
  normalize_vector(f.a, len);
  normalize_vector(f.b, len);
  // With unit a and b this length is the sine of their angle, 0.8 in the example above. setup_csys
  // rejects a system whose length is exactly 0.
  normalize_vector(f.c, f.cross_length);
  return f;
}

// Index of a stored node ID: among the stored "*NODE" records (pass 1) or
// the node arrays (later passes); 0 for ID 0 or an unknown ID.
int node_index(int id, int pass) {
  if (id == 0) return 0;
  return pass == 1 ? node_u2i_search(id) : node_u2i(id, 0);
}

// The index counts from 1 and must come from node_index with the same pass, because the two passes
// look into different arrays with different strides.
void node_position(int index, int pass, double* x) {
  const std::int64_t at = pass == 1 ? ip_rkey[kCodeNode] + std::int64_t{kNodeRecordReals} * (index - 1)
                                    : ip_node_coord + std::int64_t{3} * (index - 1);
  copy3(pool_r + at, x);
}

// Node IDs of a node-based system: the stored reals rounded to integers. The
// data-line parser has already shifted them by the node offset of the
// enclosing *TRANSFORM block (these fields are node IDs in the keyword
// table), so no offset is added here.
void node_ids(const StoredCommand& cmd, int* ids) {
  for (int j = 0; j < 3; ++j) ids[j] = static_cast<int>(std::lround(cmd.r[j]));
}

// Fills the first 14 reals for passes 1 and 2. A node that is not found is not reported here; the
// frame just stays incomplete, with zero vectors for whatever could not be built. Pass 3 does the
// ID check.
void build_node_system(const StoredCommand& cmd, int pass, double* rdat) {
  int ids[3];
  node_ids(cmd, ids);
  int index[3];
  for (int j = 0; j < 3; ++j) index[j] = node_index(ids[j], pass);
  for (int j = 0; j < 14; ++j) rdat[j] = 0.0;
  // The third node counts only when the second was found, because without an x direction it
  // defines no plane.
  rdat[13] = index[1] != 0 ? (index[2] != 0 ? 2.0 : 1.0) : 0.0;
  double* o = rdat;
  double* a = rdat + 3;
  double* b = rdat + 6;
  double* c = rdat + 9;
  if (index[0] != 0) node_position(index[0], pass, o);
  if (index[1] == 0) return;
  node_position(index[1], pass, a);
  for (int j = 0; j < 3; ++j) a[j] -= o[j];
  // The distance from the origin to node 2 is kept in real 13, and a becomes a unit vector. Later
  // updates leave this value alone, so it remains the set-up distance.
  normalize_vector(a, rdat[12]);
  if (index[2] == 0) return;
  node_position(index[2], pass, b);
  for (int j = 0; j < 3; ++j) b[j] -= o[j];
  cross_product(a, b, c);
  cross_product(c, a, b);
  double len = 0.0;
  normalize_vector(b, len);
  normalize_vector(c, len);
}

// Report lines (30-column labels).
constexpr std::string_view kBlankLabel = "                              ";

void echo_vector(std::string_view label, const double* v) {
  echo_real(label, v[0], 30);
  echo_real(kBlankLabel, v[1], 30);
  echo_real(kBlankLabel, v[2], 30);
}

// The frame may be null only for a node-based system, whose branch prints node IDs instead.
// Systems given by vectors and by points share the default branch, as both end up as a fixed
// cartesian frame.
void report_system(const StoredCommand& cmd, const Frame* frame) {
  echo_int("  COORDINATE SYSTEM ID        ", cmd.id, 30, 1);
  echo_text("  TITLE                       ", cmd.title, 30);
  switch (cmd.type) {
    case CSYS_NODE:
      echo_text("  System type                 ", "node based cartesian", 30);
      echo_int("  Node 1 (origin)             ", static_cast<int>(cmd.r[0]), 30, 1);
      echo_int("  Node 2                      ", static_cast<int>(cmd.r[1]), 30, 1);
      echo_int("  Node 3                      ", static_cast<int>(cmd.r[2]), 30, 1);
      break;
    case CSYS_CYLINDRICAL:
      echo_text("  System type                 ", "fixed cylindrical", 30);
      echo_vector("  Origin                      ", frame->o);
      echo_vector("  Central axis                ", frame->a);
      echo_vector("  Radial axis                 ", frame->b);
      break;
    default:
      echo_text("  System type                 ", "fixed cartesian", 30);
      echo_vector("  Origin                      ", frame->o);
      echo_vector("  Local x-axis                ", frame->a);
      echo_vector("  Local y-axis                ", frame->b);
      echo_vector("  Local z-axis                ", frame->c);
      break;
  }
  echo_blank_line();
}

// Needs the history unit open, which setup_csys does in pass 1 under the same echo switch.
void write_title_table(int count) {
  static constexpr std::string_view kRule =
      "#----------------------------------------------------------------------------------|--------|";
  static constexpr std::string_view kHeading =
      "#                                      title                                       |   id   |";
  write_line(kCsysHistoryUnit, kRule);
  write_line(kCsysHistoryUnit, kHeading);
  write_line(kCsysHistoryUnit, kRule);
  for (int i = 1; i <= count; ++i) {
    const StoredCommand cmd = stored_command(i);
    std::string line = "#%";
    put_left(line, display_title(cmd.title, cmd.id), 80);
    put_i(line, cmd.id, 10);
    write_line(kCsysHistoryUnit, line);
  }
  write_line(kCsysHistoryUnit, "#");
}

}  // namespace

void set_csys_run_hooks(const CsysRunHooks& hooks) { run_hooks = hooks; }

void update_csys_arrays(const int* idat, double* rdat, int count, const double* coord, const double* velo,
                        int mode) {
  TimerSlot* timer = timer_slot(kGeometryTimer);
  if (timer != nullptr) timer_start(kGeometryTimer);
  // The hook is asked last and once per call, so all systems of a step share one decision and one
  // time.
  const bool write = mode == 1 && echo_enabled != 0 && run_hooks.history_output_due != nullptr &&
                     run_hooks.history_output_due();
  const double time = write && run_hooks.current_time != nullptr ? run_hooks.current_time() : 0.0;
  for (int i = 0; i < count; ++i) {
    const int* id = idat + std::int64_t{kCsysInts} * i;
    double* r = rdat + std::int64_t{kCsysReals} * i;
    const int a = id[2], b = id[3], c = id[4];
    // Other systems keep their stored frame but still get a history line below.
    if (id[1] == CSYS_NODE && a > 0) {
      // Node indices count from 1: node 4 starts at coord[9].
      const double* xa = coord + 3 * std::int64_t{a - 1};
      double* e1 = r + 3;
      double* e2 = r + 6;
      double* e3 = r + 9;
      // With the origin node alone the system moves with that node but keeps the global
      // directions.
      if (b == 0) {
        set3(e1, 1.0, 0.0, 0.0);
        set3(e2, 0.0, 1.0, 0.0);
        set3(e3, 0.0, 0.0, 1.0);
      } else {
        const double* xb = coord + 3 * std::int64_t{b - 1};
        double x[3] = {xb[0] - xa[0], xb[1] - xa[1], xb[2] - xa[2]};
        double len = 0.0;
        if (c != 0) {
          const double* xc = coord + 3 * std::int64_t{c - 1};
          const double w[3] = {xc[0] - xa[0], xc[1] - xa[1], xc[2] - xa[2]};
          double z[3], y[3];
          // With a at the origin, b at (2, 0, 0) and c at (1, 3, 0), z is (0, 0, 6) and y is (0,
          // 12, 0). Lengths are removed only afterwards, which does not affect the directions.
          cross_product(x, w, z);
          cross_product(z, x, y);
          normalize_vector(x, len);
          normalize_vector(y, len);
          normalize_vector(z, len);
          copy3(x, e1);
          copy3(y, e2);
          copy3(z, e3);
        } else {
          // Two nodes fix only the x axis, so y and z are stored as zero vectors and get_csys
          // hands them out as such.
          normalize_vector(x, len);
          copy3(x, e1);
          set3(e2, 0.0, 0.0, 0.0);
          set3(e3, 0.0, 0.0, 0.0);
        }
      }
      copy3(xa, r);
      // Reals 15 to 17; reals 13 and 14 keep their set-up values.
      copy3(velo + 3 * std::int64_t{a - 1}, r + 14);
    }
    if (write) write_history_line(id, r, time);
  }
  if (timer != nullptr) timer_stop(kGeometryTimer);
}

void update_csys(int mode) {
  update_csys_arrays(pool_i + ip_csys_idat, pool_r + ip_csys_rdat, model_counts.csys_count, pool_r + ip_node_coord,
                     pool_r + ip_node_velo, mode);
}

int get_csys(int key, int by_id, int command, int& type, double* origin, double* e1, double* e2, double* e3,
             double* w) {
  // Record numbers count from 1, so 0 can mean not found. The search by ID stops at the first
  // match; a record number out of range gives the not-found result without a message.
  int record = 0;
  if (by_id == 1) {
    for (int i = 1; i <= model_counts.csys_count && record == 0; ++i)
      if (pool_i[ip_csys_idat + std::int64_t{kCsysInts} * (i - 1)] == key) record = i;
    if (record == 0 && command != 0) input_error(command, 0, 0, 0, kMessageInvalidCoordinateSystemIdSpelled, 1);
  } else if (key >= 1 && key <= model_counts.csys_count) {
    record = key;
  }
  if (record == 0) {
    type = -1;
    for (double* v : {origin, e1, e2, e3, w}) set3(v, 0.0, 0.0, 0.0);
    return 0;
  }
  const int* id = pool_i + ip_csys_idat + std::int64_t{kCsysInts} * (record - 1);
  const double* r = pool_r + ip_csys_rdat + std::int64_t{kCsysReals} * (record - 1);
  type = id[1];
  copy3(r, origin);
  copy3(r + 3, e1);
  copy3(r + 6, e2);
  copy3(r + 9, e3);
  copy3(r + 14, w);
  return 1;
}

void setup_csys(int pass) {
  const int count = keyword_record_counts[kCodeCsys];
  // Set even when there are no commands, so that updates and lookups loop over nothing.
  model_counts.csys_count = count;
  if (count == 0) return;
  const bool report = echo_enabled != 0;
  if (pass == 1 && report) {
    UnitOptions options;
    options.status = UnitStatus::unknown;
    open_unit(kCsysHistoryUnit, output_path(kCsysHistoryFile), options);
  }
  if (pass == 3) {
    constexpr std::string_view kHeading = "[ LOCAL COORDINATE SYSTEMS ]";
    echo_int(kHeading, 0, static_cast<int>(kHeading.size()), 0);
    echo_blank_line();
  }
  // Compares each pair once and reports the later command: with IDs 5, 7, 5 the error names
  // command 3.
  for (int i = 1; i <= count; ++i) {
    const int id = stored_command(i).id;
    for (int j = i + 1; j <= count; ++j)
      if (stored_command(j).id == id) input_error(kCodeCsys, j, 0, 0, kMessageMultiplyDefinedSystems, 1);
  }

  for (int i = 1; i <= count; ++i) {
    const StoredCommand cmd = stored_command(i);
    int* idat = pool_i + ip_csys_idat + std::int64_t{kCsysInts} * (i - 1);
    double* rdat = pool_r + ip_csys_rdat + std::int64_t{kCsysReals} * (i - 1);
    idat[0] = cmd.id;
    idat[1] = cmd.type;

    if (cmd.type == CSYS_NODE) {
      // Pass 3 does not rebuild the frame: the reals from the earlier pass stay, and only the node
      // indices are added.
      if (pass != 3) {
        build_node_system(cmd, pass, rdat);
        continue;
      }
      int ids[3];
      node_ids(cmd, ids);
      for (int j = 0; j < 3; ++j) {
        const int index = ids[j] != 0 ? node_u2i(ids[j], 0) : 0;
        // ID 0 means the node was not given and is accepted; only a non-zero ID without a node is
        // an error.
        if (ids[j] != 0 && index == 0) input_error(kCommandNode, i, 0, 0, kMessageInvalidNodeId, 1);
        idat[2 + j] = index;
      }
      if (report) report_system(cmd, nullptr);
      continue;
    }

    const Frame f = fixed_frame(cmd);
    // A system with one direction passes this test, since fixed_frame supplied a perpendicular b.
    if (f.cross_length == 0.0) {
      // Parallel or zero directions; for a point system three collinear points.
      const int command =
          cmd.type == CSYS_CYLINDRICAL ? kCommandCylindrical : (cmd.type == CSYS_POINTS ? kCodeCsys : kCommandFixed);
      input_error(command, i, 0, 0, kMessageInvalidDirections, 1);
    }
    copy3(f.o, rdat);
    copy3(f.a, rdat + 3);
    // The final cylindrical record keeps only the central axis. The report below still shows the
    // radial axis because it reads the local frame, not the record.
    if (pass == 3 && cmd.type == CSYS_CYLINDRICAL) {
      for (int j = 6; j < 12; ++j) rdat[j] = 0.0;
    } else {
      copy3(f.b, rdat + 6);
      copy3(f.c, rdat + 9);
    }
    // Real 13 has a meaning only for node-based systems. Pass 3 leaves both values as the earlier
    // passes stored them.
    if (pass != 3) {
      rdat[12] = 0.0;
      rdat[13] = f.directions;
    } else if (report) {
      report_system(cmd, &f);
    }
  }

  if (pass == 3 && report) write_title_table(count);
}
