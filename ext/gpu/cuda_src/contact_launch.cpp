// Launchers of the contact search kernels, one source for both back ends
// (contact_launch.cu compiles it with nvcc): every body of
// contact_kernels.h runs through launch_items, one item per thread.
#include "ext/gpu/cuda_src/contact_launchers.h"

#include "ext/gpu/runtime/qgpu_launch.h"

namespace {

// Turns a parameter record and a kernel body into one launch over the record's `n` items. Each
// public launcher picks the body, the reported name and the block size, then goes through
// `run_items`. Launchers that take a stream return without waiting here, so their callers order
// later work on that stream. The others use the default stream and block until the device is idle,
// so the host can use their results on return. Launchers that work with cell ranges zero the start
// and end arrays before their kernel runs.
constexpr unsigned kBlock = 256;
constexpr unsigned kSmallBlock = 32;  // per-class and per-group kernels

// The contact bodies take an int item (their counts are int).
template <class P, void (*Body)(const P&, int)>
QGPU_HD inline void contact_item(const P& p, std::int64_t i) {
  // The narrowing loses nothing because `i` stays below `p.n`, which is an int count.
  Body(p, static_cast<int>(i));
}

template <class P, void (*Body)(const P&, int)>
void run_items(const char* name, const P& p, unsigned block, qgpu::Stream stream) {
  // File and line are the same for every kernel launched here, so `name` is what tells failures
  // apart.
  launch_items<P, contact_item<P, Body>>(name, p.n, block, stream, p, __FILE__, __LINE__);
}

void wait_device() { check_cuda_call(qgpu::device_synchronize(), __FILE__, __LINE__); }

// `N` is fixed at compile time, and all instances report the same kernel name whatever their
// capacity.
template <int N>
void fine_search_instance(const contact::FineSearchParams& p, qgpu::Stream stream) {
  run_items<contact::FineSearchParams, contact::fine_search<N>>("kernel_fine_search", p, kBlock, stream);
}

}  // namespace

using namespace contact;

void launch_kernel_convert_coord_to_float(const ConvertParams& p, qgpu::Stream s) {
  run_items<ConvertParams, convert_coord_to_float>("kernel_convert_coord_to_float", p, kBlock, s);
}

void launch_kernel_polygon_normal_area(const NormalAreaParams& p, qgpu::Stream s) {
  run_items<NormalAreaParams, polygon_normal_area>("kernel_normal_area", p, kBlock, s);
}

void launch_kernel_polygon_bounding_box(const BoundingBoxParams& p, qgpu::Stream s) {
  run_items<BoundingBoxParams, polygon_bounding_box>("kernel_polygon_bounding_box", p, kBlock, s);
}

void launch_kernel_set_box_size_order_even(const SizeOrderParams& p) {
  run_items<SizeOrderParams, set_box_size_order_even>("kernel_set_box_size_order_even", p, kBlock, nullptr);
  wait_device();
}

void launch_kernel_set_box_size_order(const SizeOrderParams& p) {
  run_items<SizeOrderParams, set_box_size_order>("kernel_set_box_size_order", p, kBlock, nullptr);
  wait_device();
}

// Runs the same body as `launch_kernel_find_cell_start`, but with a blocking clear and a final
// wait.
void launch_kernel_find_start_end(const CellRangeParams& p, unsigned cells) {
  clear_cell_ranges(p, cells, nullptr, true);
  run_items<CellRangeParams, find_cell_start>("kernel_find_start_end", p, kBlock, nullptr);
  wait_device();
}

void launch_kernel_calc_num_per_cell(const ClassCountParams& p, qgpu::Stream s) {
  run_items<ClassCountParams, calc_num_per_cell>("kernel_calc_num_per_cell", p, kSmallBlock, s);
}

void launch_kernel_get_width(const ClassCountParams& p) {
  run_items<ClassCountParams, get_width>("kernel_get_width", p, kSmallBlock, nullptr);
  wait_device();
}

void launch_kernel_set_correct_index(const ClassCountParams& p, qgpu::Stream s) {
  run_items<ClassCountParams, set_correct_index>("kernel_set_correct_index", p, kBlock, s);
}

void launch_contact_kernel_calculate_hash(const HashParams& p, qgpu::Stream s) {
  run_items<HashParams, calculate_hash>("kernel_calculate_hash", p, kBlock, s);
}

// The clear is queued on the same stream as the kernel, so the zeros land before the ranges are
// marked; on another stream they could wipe fresh marks.
void launch_kernel_find_cell_start(const CellRangeParams& p, unsigned cells, qgpu::Stream s) {
  clear_cell_ranges(p, cells, s, false);
  run_items<CellRangeParams, find_cell_start>("kernel_find_cell_start", p, kBlock, s);
}

// Ranges left in start and end by an earlier launch are lost here.
void launch_kernel_reorder_data(const CellRangeParams& p, unsigned cells) {
  clear_cell_ranges(p, cells, nullptr, true);
  run_items<CellRangeParams, reorder_data>("kernel_reorder_data", p, kBlock, nullptr);
  wait_device();
}

void launch_contact_kernel_collision(const CollisionParams& p, qgpu::Stream s) {
#if defined(__CUDACC__)
  // The cache preference belongs to one kernel function and affects its later launches, so it
  // comes first and names the same body as `run_items` below.
  cudaFuncSetCacheConfig(qgpu_items_kernel<CollisionParams, contact_item<CollisionParams, collision>>,
                         cudaFuncCachePreferL1);
#endif
  run_items<CollisionParams, collision>("kernel_collision", p, kBlock, s);
}

void launch_contact_kernel_fine_search(const FineSearchParams& p, int largest_count, qgpu::Stream s) {
  // A largest count of 12 gives (12 + 4) / 5 * 5 = 15 and picks `fine_search_instance<15>`. Each
  // capacity needs its own case because a template argument cannot be chosen at run time.
  switch (fine_search_capacity(largest_count)) {
    case 5: fine_search_instance<5>(p, s); break;
    case 10: fine_search_instance<10>(p, s); break;
    case 15: fine_search_instance<15>(p, s); break;
    case 20: fine_search_instance<20>(p, s); break;
    case 25: fine_search_instance<25>(p, s); break;
    case 30: fine_search_instance<30>(p, s); break;
    case 35: fine_search_instance<35>(p, s); break;
    case 40: fine_search_instance<40>(p, s); break;
    case 45: fine_search_instance<45>(p, s); break;
    case 50: fine_search_instance<50>(p, s); break;
    // Reached with capacity 0, for a count of zero or less; the error check still runs.
    default: check_cuda_kernel("kernel_fine_search", __FILE__, __LINE__);
  }
}

void launch_kernel_point(const PointParams& p, qgpu::Stream s) {
  if (p.type >= 0 && p.type <= 5)
    run_items<PointParams, point_position>("kernel_point", p, kBlock, s);
  else
    check_cuda_kernel("kernel_point", __FILE__, __LINE__);
}
