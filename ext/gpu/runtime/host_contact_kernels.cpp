// Host build of the contact search kernels: every body runs over its items
// in index order once the device's queued work has run, so the results do
// not depend on the stream mode.
#include "ext/gpu/cuda_src/contact_launchers.h"

#include <cstring>

#include "ext/gpu/src/gpu_api.h"

namespace {

// Runs one kernel on the host. The block size only shapes the grid handed to the launch check and
// has no effect on the loop: 600 items in blocks of 256 give (600 + 255) / 256 = 3 blocks.
template <class P>
void run_items(const char* name, const P& p, int n, int block, void (*body)(const P&, int)) {
  const qgpu::Dim3 grid{static_cast<unsigned>((n + block - 1) / block), 1, 1};
  // The test on n comes first because zero items would give a grid of 0 blocks, which launch_check
  // refuses as an invalid configuration.
  if (n > 0 && qgpu::launch_check(grid, qgpu::Dim3{static_cast<unsigned>(block), 1, 1}, 0)) {
    // With deferred streams, copies and fills may still be queued. This drains every stream of the
    // current device, so the bodies see their results whichever stream the caller used.
    qgpu::device_synchronize();
    for (int i = 0; i < n; ++i) body(p, i);
  }
  // Reached even when nothing ran, since a refused launch leaves its error pending.
  check_cuda_kernel(name, __FILE__, __LINE__);
}

// Ends the launchers that take no stream. The bodies have already finished by then, but the call
// still counts as a synchronisation for injected faults.
void wait_device() { check_cuda_call(qgpu::device_synchronize(), __FILE__, __LINE__); }

}  // namespace

void launch_kernel_convert_coord_to_float(const contact::ConvertParams& p, qgpu::Stream) {
  run_items("kernel_convert_coord_to_float", p, p.n, 256, contact::convert_coord_to_float);
}

void launch_kernel_polygon_normal_area(const contact::NormalAreaParams& p, qgpu::Stream) {
  run_items("kernel_normal_area", p, p.n, 256, contact::polygon_normal_area);
}

void launch_kernel_polygon_bounding_box(const contact::BoundingBoxParams& p, qgpu::Stream) {
  run_items("kernel_polygon_bounding_box", p, p.n, 256, contact::polygon_bounding_box);
}

void launch_kernel_set_box_size_order_even(const contact::SizeOrderParams& p) {
  run_items("kernel_set_box_size_order_even", p, p.n, 256, contact::set_box_size_order_even);
  wait_device();
}

void launch_kernel_set_box_size_order(const contact::SizeOrderParams& p) {
  run_items("kernel_set_box_size_order", p, p.n, 256, contact::set_box_size_order);
  wait_device();
}

void launch_kernel_find_start_end(const contact::CellRangeParams& p, unsigned cells) {
  // The clear must precede the search, or it would wipe the ranges just found.
  clear_cell_ranges(p, cells, nullptr, true);
  run_items("kernel_find_start_end", p, p.n, 256, contact::find_cell_start);
  wait_device();
}

void launch_kernel_calc_num_per_cell(const contact::ClassCountParams& p, qgpu::Stream) {
  run_items("kernel_calc_num_per_cell", p, p.n, 32, contact::calc_num_per_cell);
}

void launch_kernel_get_width(const contact::ClassCountParams& p) {
  run_items("kernel_get_width", p, p.n, 32, contact::get_width);
  wait_device();
}

void launch_kernel_set_correct_index(const contact::ClassCountParams& p, qgpu::Stream) {
  run_items("kernel_set_correct_index", p, p.n, 256, contact::set_correct_index);
}

void launch_contact_kernel_calculate_hash(const contact::HashParams& p, qgpu::Stream) {
  run_items("kernel_calculate_hash", p, p.n, 256, contact::calculate_hash);
}

void launch_kernel_find_cell_start(const contact::CellRangeParams& p, unsigned cells, qgpu::Stream stream) {
  // Only the clear receives the stream; if it is queued there, the synchronisation in run_items
  // completes it before the first body runs.
  clear_cell_ranges(p, cells, stream, false);
  run_items("kernel_find_cell_start", p, p.n, 256, contact::find_cell_start);
}

void launch_kernel_reorder_data(const contact::CellRangeParams& p, unsigned cells) {
  clear_cell_ranges(p, cells, nullptr, true);
  run_items("kernel_reorder_data", p, p.n, 256, contact::reorder_data);
  wait_device();
}

void launch_contact_kernel_collision(const contact::CollisionParams& p, qgpu::Stream) {
  run_items("kernel_collision", p, p.n, 256, contact::collision);
}

void launch_contact_kernel_fine_search(const contact::FineSearchParams& p, int largest_count, qgpu::Stream) {
  using Body = void (*)(const contact::FineSearchParams&, int);
  // Entry k holds the body for capacity 5 * (k + 1), so the order must match the index computed
  // below.
  constexpr Body kBodies[10] = {contact::fine_search<5>,  contact::fine_search<10>, contact::fine_search<15>,
                                contact::fine_search<20>, contact::fine_search<25>, contact::fine_search<30>,
                                contact::fine_search<35>, contact::fine_search<40>, contact::fine_search<45>,
                                contact::fine_search<50>};
  const int capacity = fine_search_capacity(largest_count);
  // A capacity of 15 picks entry 15 / 5 - 1 = 2, fine_search<15>. A capacity of zero or less runs
  // no body and only checks for errors.
  if (capacity > 0)
    run_items("kernel_fine_search", p, p.n, 256, kBodies[capacity / 5 - 1]);
  else
    check_cuda_kernel("kernel_fine_search", __FILE__, __LINE__);
}

void launch_kernel_point(const contact::PointParams& p, qgpu::Stream) {
  // Types outside 0 to 5 launch nothing, yet the error check still runs under the kernel's name.
  if (p.type >= 0 && p.type <= 5)
    run_items("kernel_point", p, p.n, 256, contact::point_position);
  else
    check_cuda_kernel("kernel_point", __FILE__, __LINE__);
}
