// Launchers of the contact search kernels (bodies in contact_kernels.h).
// Each launches one thread per item of its record (block 256 unless said
// otherwise) and ends with check_cuda_kernel under the kernel's name; the
// ones without a stream run on the default stream and wait for the device.
// Both back ends launch them from one source (contact_launch.cpp): on the
// host the items run in order on the stream of the emulated device.
#pragma once

#include "ext/gpu/cuda_src/contact_kernels.h"
#include "ext/gpu/runtime/qgpu.h"
#include "ext/gpu/runtime/gpu_checks.h"

void launch_kernel_convert_coord_to_float(const contact::ConvertParams& p, qgpu::Stream stream);
void launch_kernel_polygon_normal_area(const contact::NormalAreaParams& p, qgpu::Stream stream);
void launch_kernel_polygon_bounding_box(const contact::BoundingBoxParams& p, qgpu::Stream stream);
void launch_kernel_set_box_size_order_even(const contact::SizeOrderParams& p);
// The group widths are p.widths (count entries, device memory).
void launch_kernel_set_box_size_order(const contact::SizeOrderParams& p);
// Clears the first `cells` entries of start and end, then marks the range
// of every key of the sorted key array.
void launch_kernel_find_start_end(const contact::CellRangeParams& p, unsigned cells);
void launch_kernel_calc_num_per_cell(const contact::ClassCountParams& p, qgpu::Stream stream);
void launch_kernel_get_width(const contact::ClassCountParams& p);
void launch_kernel_set_correct_index(const contact::ClassCountParams& p, qgpu::Stream stream);
void launch_contact_kernel_calculate_hash(const contact::HashParams& p, qgpu::Stream stream);
// Clears the first `cells` entries of start and end on the stream, then
// marks the range of every hash.
void launch_kernel_find_cell_start(const contact::CellRangeParams& p, unsigned cells, qgpu::Stream stream);
void launch_kernel_reorder_data(const contact::CellRangeParams& p, unsigned cells);
void launch_contact_kernel_collision(const contact::CollisionParams& p, qgpu::Stream stream);
// The list capacity N is the smallest multiple of 5 that holds the largest
// candidate count (1 .. 50); 0 launches nothing.
void launch_contact_kernel_fine_search(const contact::FineSearchParams& p, int largest_count, qgpu::Stream stream);
// Face type codes 0 .. 5; any other launches nothing.
void launch_kernel_point(const contact::PointParams& p, qgpu::Stream stream);

// Capacity of the fine-search list for a largest candidate count (0: no
// launch).
inline int fine_search_capacity(int largest_count) {
  if (largest_count <= 0) return 0;
  const int n = (largest_count + 4) / 5 * 5;
  return n > contact::kCandidateLimit ? contact::kCandidateLimit : n;
}

// Clears the first `cells` entries of the cell start and end arrays: on the
// stream, or at once (wait).
inline void clear_cell_ranges(const contact::CellRangeParams& p, unsigned cells, qgpu::Stream stream, bool wait) {
  const std::size_t bytes = std::size_t{cells} * sizeof(std::uint32_t);
  if (wait) {
    check_cuda_call(qgpu::memset(p.start, 0, bytes), __FILE__, __LINE__);
    check_cuda_call(qgpu::memset(p.end, 0, bytes), __FILE__, __LINE__);
  } else {
    check_cuda_call(qgpu::memset_async(p.start, 0, bytes, stream), __FILE__, __LINE__);
    check_cuda_call(qgpu::memset_async(p.end, 0, bytes, stream), __FILE__, __LINE__);
  }
}
