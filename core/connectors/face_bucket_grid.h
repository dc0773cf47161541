// Bucket grid over a list of faces for the glue-surface set-up: the faces are
// binned into a regular grid over the box of their nodes, and the cell of a
// point names the only faces worth a distance test.
//
// Cells are numbered c = ((iz - 1) ny + (iy - 1)) nx + ix (indices from 1);
// cell c lists the faces list[heads[c - 1] - 1] .. list[heads[c] - 2]
// (1-based entries, heads[0] = 1). Within a cell the faces stand in the
// reverse of their order in the input list.
#pragma once

#include <cstdint>

// faces[0 .. n - 1]: global face numbers. budget: the average number of
// (face, cell) entries allowed per face. heads must hold n + 1 entries, list
// budget * n + 1; counts receives nx, ny, nz (each >= 1, nx ny nz <= n) and
// box the node box (xmin, ymin, zmin, xmax, ymax, zmax) widened by 0.001 of
// its largest extent. Faces that cover many cells make the grid coarser
// (10 % fewer cells per retry) until the entries fit. n must be >= 1.
void face_list_bucket_grid(const std::int32_t* faces, std::int32_t n, std::int32_t budget, std::int32_t* heads,
                           std::int32_t* list, std::int32_t* counts, double* box);

// Cell (1-based) of a point in a grid made by face_list_bucket_grid; a point
// outside the box (or not a number) falls into the nearest boundary cell.
std::int64_t face_bucket_cell(const double* point, const std::int32_t* counts, const double* box);
