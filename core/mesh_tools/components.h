// Component commands ("*COMPONENT_BOX", "_BOX_IRREGULAR", "_CYLINDER", "_PIPE",
// "_BOLT", "_SPHERE"): simple solids that set-up meshes by itself.
//
// setup_components runs
// every stored command through the generator of its kind, twice: pass 1
// checks, writes the "[ COMPONENT DEFINITIONS ]" report and counts, pass 2
// counts again and appends "*NODE", hexahedron and prism records behind the
// stored ones, exactly as if the user had typed them. Node and element IDs
// continue after the largest ones of the command file, in the order the
// generators create them; pass 2 hands out the IDs that pass 1 counted.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>
#include "core/records/two_pass.h"

inline constexpr int kComponentCode = 92;  // keyword-store slot of all kinds
inline constexpr int kComponentReals = 86;
// Largest number of nodes or elements one component command may generate: a
// run needs several kilobytes per element, so more cannot run anyway, and the
// block generators' scratch (about 50 bytes per node) stays within a few GB.
inline constexpr double kMaxComponentSize = 50.0e6;

enum ComponentKind : int {
  COMPONENT_BOX = 1,
  COMPONENT_SPHERE = 2,
  COMPONENT_BOLT = 3,
  COMPONENT_PIPE = 4,
  COMPONENT_CYLINDER = 5,
  COMPONENT_BOX_IRREGULAR = 6,
};

// One call of a generator: the command, the running IDs and record counts
// shared by all commands, and the counts that the pass adds.
struct ComponentCall {
  int pass = 1;
  int record = 0;   // number of the command among the stored component records
  int kind = 0;
  int command = 0;  // 2000 + kind, the message id of the command
  const double* reals = nullptr;  // the 86 reals of the record
  std::string_view title;         // "-no title-" when blank
  bool title_blank = true;
  int transform_index = 0;

  std::int32_t node_base = 0;
  std::int32_t last_node_id = 0;
  std::int32_t last_element_id = 0;
  std::int64_t node_records = 0, hex_records = 0, prism_records = 0;
  std::int64_t new_nodes = 0, new_hexes = 0, new_prisms = 0;

  // Field m of numeric data line n (line 1 and 3 have seven real fields).
  double field(int line, int m) const;
  // Rounded count or ID field (halves away from zero); a value beyond the
  // integer range reads as the largest or smallest integer (not a number as
  // the smallest), which the range and size checks reject.
  std::int32_t count_field(int line, int m) const;
  // The data line of the file as messages count it (the title line shifts it).
  int data_line(int line) const { return line + (title_blank ? 0 : 1); }

  [[noreturn]] void fail(int line, int m, int message) const;
  [[noreturn]] void fail_value(int line, int m, int message, std::int32_t value) const;

  // Checks that `nodes` more node IDs and `elements` more element IDs stay
  // within the integer range and within kMaxComponentSize (message 94 at the
  // given line and field, the first count by default, otherwise). The
  // generators call it before they allocate their scratch blocks, so a huge
  // count ends the run with the message instead of exhausting the memory.
  void reserve_ids(double nodes, double elements, int line = 1, int m = 3) const;
  // Pass 2 writes the records; both passes raise the IDs and counts. A node
  // with a coordinate that is not finite is message 171 at line 2.
  std::int32_t append_node(const double p[3]);
  void append_hex(std::int32_t part_id, const std::int32_t nodes[8]);
  void append_prism(std::int32_t part_id, const std::int32_t nodes[8]);
};

// Placement of a component: a local point (x, y, z) becomes
// origin + x a1 + y a2 + z a3 and is then moved by the transformation block
// when the command gives no coordinate system.
struct ComponentFrame {
  double origin[3] = {0.0, 0.0, 0.0};
  double axis[3][3] = {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}};
  double reference_length = 0.0;  // node-based systems: distance of their first two nodes
  int transform_index = 0;        // 0 when a coordinate system is given
  void place(const double local[3], double out[3]) const;
};
// The frame of coordinate-system ID csys_id (0: global axes and the
// command's transformation block). An unknown ID is message 13, a fixed
// cylindrical system message 151 at the given line and field.
ComponentFrame component_frame(const ComponentCall& call, std::int32_t csys_id, int line, int m);

// f1, made a unit vector, and f2 = e x f1: with the unit axis e a
// right-handed frame (f1, f2, e) across the axis.
void complete_axis_frame(const double e[3], double f1[3], double f2[3]);

// Part index of a part ID of the command, message 1 with the ID otherwise.
int component_part(const ComponentCall& call, std::int32_t part_id, int line, int m);

// Report rows of the component table: 30-column label and value.
void component_row(std::string_view label, std::int32_t value);
void component_row(std::string_view label, double value);
void component_row(std::string_view label, std::string_view text);
void component_row(std::string_view label, const double* values, int n);
// "TITLE", "Component ID" and "Component type" of every kind.
void component_report_head(const ComponentCall& call, std::string_view type_text);

// The generators of the kinds.
void generate_box_component(ComponentCall& call);
void generate_cylinder_component(ComponentCall& call);
void generate_pipe_component(ComponentCall& call);
void generate_bolt_component(ComponentCall& call);
void generate_sphere_component(ComponentCall& call);

// Registers analytic body number contact_run_state.analytic_body_count + 1:
// a cone from p0 to p1 (ends_and_radii: p0, p1, radius at p0, radius at p1
// with 0 meaning the first) in the frame origin, a1, a2, a3, for the part.
void add_analytic_cylinder(const double* ends_and_radii, const double* origin, const double* a1, const double* a2,
                           const double* a3, int part_index);

// ----------------------------------------------------- structured blocks
// A block of (ni + 1) (nj + 1) (nk + 1) nodes, node (i, j, k) at
// index i + (ni + 1) (j + (nj + 1) k); faces 1 (i = 0), 2 (i = ni), 3 (j = 0),
// 4 (j = nj), 5 (k = 0), 6 (k = nk). A node number is positive for a node of
// its own and -p for a copy of the node numbered p.
struct NodeBlock {
  int ni = 0, nj = 0, nk = 0;
  std::vector<double> x;  // three per node
  std::vector<std::int32_t> number;
  void resize(int cells_i, int cells_j, int cells_k);
  std::int64_t index(int i, int j, int k) const { return i + (ni + 1) * (j + std::int64_t{nj + 1} * k); }
  double* at(int i, int j, int k) { return &x[3 * index(i, j, k)]; }
  std::int64_t size() const { return std::int64_t{ni + 1} * (nj + 1) * (nk + 1); }
  // Node (i, j, k) at (xa + i dx / ni, ya + j dy / nj, za + k dz / nk).
  void fill_box(double xa, double dx, double ya, double dy, double za, double dz);
  // Copies x and y of layer 0 into layers 0 to layers, z running from 0 to 1
  // as fill_box sets it: a cross-section shaped once, stacked along z.
  void extrude(int layers);
};

enum BlockSurface : int { SURFACE_SPHERE = 1, SURFACE_CYLINDER = 2, SURFACE_ARC_MAP = 3 };

// Moves a face of the block (1 to 6; any other value: the whole block,
// without blending) onto a surface, relaxes it and carries the face's
// movement linearly into the block. Sphere: surface = centre, radius.
// Cylinder: surface = axis points A, B and the radius; ray_mode 0 moves a
// node to the nearest point, 1 along the ray from the axis through the
// reference point's perpendicular. Arc map: surface[0] = angle (radians);
// layer k turns about the y axis to k angle / nk - angle. The projection
// and relaxation repeat `relaxations` times (once for the arc map), or until
// the relaxation no longer moves the nodes.
void project_block_face(NodeBlock& block, int face, int ray_mode, const double reference_point[3], int surface_kind,
                        const double* surface, int relaxations);

// Repetitions after which blocks of different shapes that relax their
// copies of a shared face each on its own agree on it: the copies settle
// only after a number of sweeps that grows with the square of the cells
// along the face (400 left the copies of n = 40 of a cylinder's cross-
// section, and of n = 48 of a sector's profile, farther apart than the
// merge tolerance). Mirror-image blocks, such as the six outer blocks of a
// full sphere, make bit-identical copies and need no more than 400.
inline int relaxations_to_settle(const NodeBlock& block) {
  const int longest = std::max({block.ni, block.nj, block.nk});
  return std::max(400, longest * longest);
}

// Largest cell count across a cylinder's cross-section (N2) or a sphere
// sector's profile (N): the relaxation grows with its fourth power and
// would take minutes beyond it.
inline constexpr int kMaxSectionCells = 128;

// Marks every boundary node of b that lies closer than |tolerance| to a
// boundary node of a (not a copy) as a copy of it; a negative tolerance
// merges a block with itself (a node never with itself).
void merge_block_nodes(const NodeBlock& a, NodeBlock& b, float tolerance);

// Eight node IDs of a cell; when two are equal it becomes the collapsed
// eight-slot prism (is_prism 1).
void degenerate_hex_to_prism(std::int32_t nodes[8], int& is_prism);

// Provisional numbers 1, 2, ... over the nodes of the blocks in order
// (within a block k slowest, then j, then i fastest).
void number_blocks_in_order(const std::vector<NodeBlock*>& blocks);
// Final node IDs of the blocks: walking the blocks in order (k, j, i
// fastest), every own node gets base + 1, + 2, ...; a copy the ID of the node
// it copies. Returns the number of own nodes; ids has one entry per node of
// every block, block after block.
// Node IDs of cell (i, j, k) of a block in hexahedron order, from the IDs of
// the block's nodes (block_ids[index(i, j, k)]).
void block_cell_ids(const NodeBlock& block, const std::int32_t* block_ids, int i, int j, int k,
                    std::int32_t out[8]);
// After the walk a node number is positive exactly for the nodes of their own.
std::int32_t number_block_nodes(const std::vector<NodeBlock*>& blocks, std::int32_t base,
                                std::vector<std::int32_t>& ids);

// One pass over the stored commands: sizes = new nodes, new hexahedra, new
// linear prisms.
void setup_components(int pass, PassCounts<3>& sizes);
