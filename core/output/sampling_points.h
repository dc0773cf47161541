// Sampling points of the section and J-integral outputs: a regular grid of
// points over a surface (a plane cut, a cylinder) is replaced, once at
// set-up, by the integration points nearest to them. Each point becomes an
// entry of four integers (element index, element type, integration-point
// number, weight); a section's point shares its weight out among the
// integration points equally near to it. Equal integration points are
// merged into one entry whose weight sums what it stands for, and the first
// entry of weight 0 ends a definition's list.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

inline constexpr int kSamplingEntryInts = 4;

// Sampling count used when the command leaves the field 0, and the largest
// count a command may ask for: each scan tries every point against the cut
// elements, so a count far beyond any mesh would keep set-up busy for hours.
inline constexpr int kDefaultSamplingCount = 10000;
inline constexpr int kMaxSamplingCount = 1000000;

// One element of a sampling search, with its box in the two surface
// coordinates (u, v) so that a point far from it is passed over at once.
struct SamplingElement {
  int element = 0;
  int type = 0;
  double lo[2] = {0.0, 0.0};
  double hi[2] = {0.0, 0.0};
};

// The element contains the point: hexahedra (types 2, 4, 6) when every
// natural coordinate lies within [-1, 1], tetrahedra (1, 3, 5) when the four
// volume coordinates lie within [0, 1]. Prisms never contain a point.
bool element_contains_point(int element, int type, const double* point);

// The element's integration point nearest to the point (the first strict
// minimum in point order).
int nearest_integration_point(int element, int type, const double* point);

// Every integration point of the element that is nearest to the point: the
// nearest one and those no farther within a relative 1e-9, in point order
// (a point on the middle plane between two layers of points is as near to
// both). Writes their numbers into `points` (room for kMaxElementPoints)
// and returns how many.
int nearest_integration_points(int element, int type, const double* point, int* points);

// The box of every element's nodes in the coordinates u = (x - o) . e1 and
// v = (x - o) . e2 (current coordinates), and the box of all of them in lo,
// hi (1e20 and -1e20 for an empty list).
void element_plane_boxes(std::vector<SamplingElement>& elements, const double* o, const double* e1, const double* e2,
                         double* lo, double* hi);

// Calls visit(element, type, nodes, node count) for every solid element all
// of whose nodes belong to the entity (element types 1 to 9 in turn,
// ascending index); an unknown entity is an input error of the command.
void for_each_entity_element(int entity_type, int entity_id, int command,
                             const std::function<void(int, int, const int*, int)>& visit);

// Sorts the elements by ascending user ID.
void sort_by_user_id(std::vector<SamplingElement>& elements);

// The first element of the list that contains the point at surface
// coordinates (u, v); -1 when none does. Elements whose (u, v) box misses the
// point are not tried.
int locate_sampling_point(const std::vector<SamplingElement>& elements, const double* point, double u, double v);

// Merges entries with the same element, type and point: the first keeps the
// sum of the weights, then the entries of non-zero weight are moved to the
// front in their order and the rest are cleared. Returns the number of
// distinct points.
int merge_sampling_entries(std::int32_t* entries, int count);

// The first lines of a definition's report block (30-character labels):
// the ID under `id_label` (given without its two leading blanks), "  TITLE", "  Entity type" (its name), "  Entity
// ID" (-100, all parts, shown as 0) and "  Coordinate system ID".
void report_sampling_definition(std::string_view id_label, int id, std::string_view title, int entity_type,
                                int entity_id, int csys_id);
// A definition with nothing to integrate over: a report line and the console
// warning " Warning: <what> <id> cuts no element".
void report_cuts_nothing(std::string_view what, int id);

// Pass 2: merges the first `found` entries (at most what fits behind the
// `before` entries of the integer array of the slot, whose first entry is at
// pool position `offset`) and copies them there; first and last receive the
// positions (from 1) of the definition's entries. Returns the number of
// distinct points.
int store_sampling_entries(std::vector<std::int32_t>& entries, int found, int slot, std::int64_t offset,
                           std::int64_t before, std::int32_t& first, std::int32_t& last);

// How many of `found` entries fit into the integer array of the slot behind
// the `before` entries already there (a second pass never writes past the
// array the first pass sized).
int entries_that_fit(int slot, std::int64_t before, int found);

// The grid refinement shared by both outputs. `scan` counts the points found
// with a spacing (and records them when asked). Starting from `spacing`,
// scans until at least `wanted` points are found: after a scan below the
// target the spacing shrinks by 0.9 max(0.2, sqrt(found / wanted)). The
// search ends, with fewer points, when the next grid would exceed
// `max_points` points or the spacing is no longer a positive number, so a
// surface that meets no element ends its search too. Returns the
// number found by the last scan; `spacing` holds the spacing of that scan.
int refine_sampling_grid(double& spacing, int wanted, double max_points, const std::function<double(double)>& grid_points,
                         const std::function<int(double)>& scan);

// Opens the history file of a sampling output on its unit (status
// "unknown"; a file that cannot be opened ends the run) and writes its
// title table: two dashed lines framing the heading of the columns title
// and id, then per definition k = 1 .. count "#%", the display title in 100
// characters and the ID in I10 (`entry` gives title and ID of definition
// k), and with `closing` a last line "#".
void open_sampling_output(int unit, int file, int count,
                          const std::function<void(int k, std::string_view& title, int& id)>& entry, bool closing);
