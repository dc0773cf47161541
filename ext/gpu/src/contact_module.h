// The device contact search: the polygon module (contact triangles, their
// boxes, size groups and the search tolerance), the contact points (their
// positions from the face nodes each step) and the contact module (broad
// phase on hashed grids, fine search, downloads to the core).
#pragma once

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ext/gpu/cuda_src/contact_kernels.h"
#include "ext/gpu/runtime/qgpu.h"
#include "ext/gpu/src/bridge_records.h"
#include "ext/gpu/runtime/cached_allocator.h"
#include "ext/gpu/src/gpu_api.h"
#include "ext/gpu/src/module_timing.h"

// Per-step records of the two contact phases (the core's arrays).
struct ContactPreParam {
  float* force = nullptr;
  float* dist = nullptr;
  float* norm = nullptr;
  float* slide = nullptr;
  const double* node_velo = nullptr;
  double* current_xc = nullptr;
  double* previous_xc = nullptr;
  double* rdat = nullptr;
  const double* node_coord = nullptr;
  double* travel = nullptr;       // out: closing distance of the step
  std::int32_t* search_due = nullptr;  // out: 1 when this step renews the candidate lists
  std::int32_t search_request = 0;
  double vmax = 0.0;
  double dt = 0.0;
};

struct ContactSearchParam {
  std::int32_t* coll = nullptr;
  float* gauss = nullptr;
  std::int32_t* active = nullptr;
  std::int32_t* nactive = nullptr;
  const double* node_coord = nullptr;
  float* crv = nullptr;
  float* pene = nullptr;
  float* norm = nullptr;
  std::int32_t* element = nullptr;
  std::int32_t* slots = nullptr;  // out: slots downloaded
  std::int32_t search_request = 0;
  double dt = 0.0;
  double time = 0.0;
};

// One size group of polygons handed to a search.
struct PolygonGroup {
  int group = 0;
  float node_box[6] = {};
  float tolerance = 0.0f;
  float width = 0.0f;
  int first = 0;
  int count = 0;
  std::uint32_t* ids = nullptr;
  contact::Float4* boxes = nullptr;
  std::int32_t* active = nullptr;
};

class Poly {
 public:
  Poly(const PolygonInitParam& record, const std::string& info_path);
  Poly(const Poly&) = delete;
  Poly& operator=(const Poly&) = delete;
  ~Poly();

  int init();
  void allocate_device(bool real);
  int bind_coordinates(double* device_coordinates);
  // The face tables (face-node list, face and polygon types, node runs) from
  // the record's faces and the boundary face records (six ints a face, the
  // type from 1 in the fifth), when no contact point module fills them.
  int describe_faces(const std::int32_t* face_records);
  int set_polygons(const std::int32_t* active, const std::int32_t* conn, const std::int32_t* edge,
                   const float* parloc);
  void update(const ContactPreParam& record);
  void upload_step(const ContactSearchParam& record);
  std::vector<PolygonGroup> search(const std::int32_t* host_active, const std::int32_t* node_flags,
                                   const double* coordinates, const float* normals, double time, int call_count,
                                   int position, int requested_groups);
  void print_timing() const;
  int release();
  float total_seconds() const { return setup_timing_.total() + group_timing_.total(); }
  // Source file of the allocations (the memory table's "Polygon" row).
  static const char* source_file();

  // Counts and state read by the contact module.
  int polygon_count() const { return n_; }
  int node_count() const { return nodes_; }
  int boundary_face_count() const { return record_.counts.boundary_face_count; }
  std::int64_t face_node_total() const { return face_node_total_; }
  bool all_rigid() const { return all_rigid_; }
  // Faces the search switched off for a box grown over 1000 times.
  std::int64_t switched_off_count() const { return switched_off_count_; }

  // The search state the contact module adapts.
  float tolerance = 0.0f;
  float max_vel = 0.0f;
  int vel_factor = 1;
  int max_vel_factor = 8;
  bool search_flag = true;
  float largest_size = 0.0f, smallest_size = 0.0f, reference_size = 0.0f;
  // True when the solver's coordinate transfer filled `coordinates` since
  // the last update (which then uploads nothing and clears it).
  bool coordinates_sent = false;
  // Origin of the single-precision positions (set at the first update).
  contact::Origin origin{0.0, 0.0, 0.0};

  // Device arrays.
  double* coordinates = nullptr;
  contact::Float4* fcoord[2] = {nullptr, nullptr};  // current, previous
  contact::Int4* corners = nullptr;
  std::int32_t* active = nullptr;
  contact::Float2* parloc = nullptr;
  contact::Float2* crv = nullptr;
  float* pene = nullptr;
  contact::Float4* normal = nullptr;
  float* height = nullptr;
  contact::Float4* box = nullptr;
  float* size = nullptr;
  float* search_size = nullptr;
  std::int32_t* element = nullptr;
  std::int32_t* part = nullptr;
  std::uint32_t* face_nodes = nullptr;
  std::uint32_t* face_start = nullptr;          // per boundary face
  std::uint32_t* polygon_face_start = nullptr;  // per polygon
  std::int32_t* polygon_face = nullptr;         // per polygon: its boundary face, 0-based (-1: none)
  std::uint32_t* polygon_type = nullptr;        // per polygon, 0 .. 5
  std::uint32_t* face_type = nullptr;           // per boundary face
  std::uint32_t* hash = nullptr;
  std::uint32_t* ids = nullptr;
  std::uint32_t* keys = nullptr;
  contact::Float4* sorted_box = nullptr;
  std::int32_t* sorted_active = nullptr;
  std::uint32_t* cell_start = nullptr;  // cell_capacity entries
  std::uint32_t* cell_end = nullptr;
  std::int64_t cell_capacity = 0;
  qgpu::Stream stream[6] = {};
  qgpu::Event event[6] = {};

 private:
  void build_corners(const std::int32_t* conn, const std::int32_t* edge, std::vector<contact::Int4>& out) const;
  void regroup(int position, int requested_groups);

  PolygonInitParam record_;
  int n_ = 0;
  int nodes_ = 0;
  std::string info_path_;
  int min_groups_ = 6, max_groups_ = 15, groups_ = 6;
  int class_limit_ = 1000, classes_ = 1000;
  std::int64_t face_node_total_ = 0;
  double last_setup_time_ = -1e20;
  bool all_rigid_ = false;
  bool regroup_flag_[2] = {true, true};
  float node_box_[6] = {};
  PinnedHost pinned_pene_, pinned_crv_;
  std::uint32_t* switched_off_ = nullptr;  // device, per polygon
  std::int64_t switched_off_count_ = 0;
  bool uploaded_ = false;
  bool origin_set_ = false;
  std::int32_t* class_counts_ = nullptr;   // device, class limit
  std::uint32_t* group_positions_ = nullptr;  // device, max groups + 1
  float* group_widths_ = nullptr;            // device, max groups + 1
  std::uint32_t* saved_ids_ = nullptr;       // device, 2 n
  std::uint32_t* saved_keys_ = nullptr;      // device, 2 n
  std::vector<int> group_start_, group_end_;
  std::vector<std::int32_t> last_active_;
  std::vector<float> widths_;
  ModuleTiming setup_timing_;
  ModuleTiming group_timing_;
  CachedAllocator allocator_;
  bool released_ = false;
};

class ContactPoints {
 public:
  ContactPoints(const ContactInitParam& record, const std::string& info_path);
  void allocate(bool real);
  int init(Poly* poly, double* device_coordinates);
  void step(const ContactPreParam& record, qgpu::Stream stream, qgpu::Event event);
  void release();

  std::int32_t* polygon_of_point = nullptr;
  contact::Float4* positions[2] = {nullptr, nullptr};  // current, previous
  double* positions_double = nullptr;

 private:
  struct TypeGroup {
    int type = 0;
    int first_slot = 0;
    int points = 0;
  };
  ContactInitParam record_;
  int points_ = 0;
  std::int32_t* point_of_slot_ = nullptr;
  std::uint32_t* face_start_of_slot_ = nullptr;
  contact::Float2* parametric_ = nullptr;
  double* coordinates_ = nullptr;
  Poly* poly_ = nullptr;
  std::vector<TypeGroup> groups_;
  bool first_step_ = true;
};

// Cells per axis `n` of a search grid over a box of `extent` with cells of
// about `width`: at least 1 each, at most `max_cells` in all.
void contact_grid_counts(const float extent[3], float width, std::int64_t max_cells, std::int64_t n[3]);

class Contact {
 public:
  Contact(const ContactInitParam& record, int flags, int option_word, bool write_info, const std::string& info_path);
  Contact(const Contact&) = delete;
  Contact& operator=(const Contact&) = delete;
  ~Contact();

  int init();
  int bind_polygons(Poly* poly, double* device_coordinates);
  int clear_outputs(const ContactPreParam& record);
  int wait();
  int release();
  void begin(const ContactPreParam& record);
  int search(const ContactSearchParam& record);
  void print_timing() const;
  float total_seconds() const;
  // Source file of the allocations (the memory table's "Contact" row).
  static const char* source_file();

  // Estimates of the memory table (accounting-only allocation).
  void allocate_device(bool real);
  // Candidates the broad phase could not keep (more than the limit in
  // reach of a point), summed over the run.
  std::int64_t dropped_candidates() const { return dropped_; }

 private:
  int broad_phase(const ContactSearchParam& record);
  void search_group(const ContactSearchParam& record, const PolygonGroup& group);
  void make_grid(const float* x, const float* y, const float* z, float margin, float width, double dt, double time,
                 int count, int group, contact::GridParams& out);
  void adapt_vel_factor();
  void perform_pending(bool newest_only, qgpu::Stream stream);
  void append_info(const std::string& text) const;

  struct PendingCopy {
    std::int64_t count;
    int size;
    const void* source;
    void* destination;
  };

  ContactInitParam record_;
  int flags_ = 0;
  int option_word_ = 0;
  bool write_info_ = false;
  int polygons_ = 0, points_ = 0, nodes_ = 0;
  std::int64_t max_cells_ = 0;
  int limit_ = contact::kCandidateLimit;
  int fill_reference_ = contact::kCandidateLimit;
  int slots_ = contact::kPenetratingSlots + 1;
  int last_max_ = 0;
  int slots_downloaded_ = 0;
  int max_slots_ = 0;
  int max_candidates_ = 0;
  int broad_searches_ = 0;
  int fine_searches_ = 0;
  float vel_excess_ = 0.0f;
  bool download_pending_ = false;
  std::int64_t dropped_ = 0;
  std::int64_t overflow_points_ = 0;
  std::int64_t last_dropped_ = 0;
  std::int64_t last_overflow_points_ = 0;
  bool drop_warned_ = false;

  std::int32_t* candidate_count_ = nullptr;
  std::int32_t* contact_count_ = nullptr;
  std::int32_t* candidates_ = nullptr;
  std::int32_t* contact_polygon_ = nullptr;
  contact::Float4* contact_data_ = nullptr;
  std::int32_t* overflow_ = nullptr;  // per point: candidates in reach beyond the limit
  std::uint32_t* sorted_ids_ = nullptr;  // group-local numbers, then polygon numbers, of a grid
  qgpu::Stream stream_[6] = {};
  qgpu::Event event_[6] = {};
  std::vector<PendingCopy> pending_;
  std::ostringstream log_;
  CachedAllocator allocator_;
  Poly* poly_ = nullptr;
  ContactPoints points_module_;
  ModuleTiming timing_[5];  // setup, sort, broad, fine, ascii
  std::string info_path_;
  std::string colls_path_;
  std::string contact_info_path_;
  PinnedHost pinned_coll_, pinned_gauss_;
  bool released_ = false;
};

// Device allocations and copies of the contact modules: every call checked,
// allocations counted by the memory accounting (and only counted in its
// accounting-only mode).
namespace contact_memory {
template <class T>
T* device_array(std::int64_t count, const char* file, int line) {
  return static_cast<T*>(gpu_malloc_device(count < 1 ? 1 : count, static_cast<int>(sizeof(T)), file, line));
}
inline void upload(void* device, const void* host, std::int64_t bytes, const char* file, int line) {
  if (bytes > 0)
    check_cuda_call(qgpu::memcpy(device, host, static_cast<std::size_t>(bytes), qgpu::CopyKind::HostToDevice), file,
                    line);
}
inline void download(void* host, const void* device, std::int64_t bytes, const char* file, int line) {
  if (bytes > 0)
    check_cuda_call(qgpu::memcpy(host, device, static_cast<std::size_t>(bytes), qgpu::CopyKind::DeviceToHost), file,
                    line);
}
inline void zero(void* device, std::int64_t bytes, const char* file, int line) {
  if (bytes > 0) check_cuda_call(qgpu::memset(device, 0, static_cast<std::size_t>(bytes)), file, line);
}
template <class T>
void release(T*& device, const char* file, int line) {
  gpu_free_device(device, file, line);
  device = nullptr;
}
}  // namespace contact_memory
