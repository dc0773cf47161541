// Glue lines ("*CONNECTOR_GLUE_LINE"): a bead of adhesive along a "*PATH".
// Glue points are laid along the path at a target spacing; every point is
// tied to the nearest external face of side 1 and to the solid element
// behind the nearest external face of side 2, and carries a cohesive force
// that is elastic up to a mixed-mode strength and then softens to zero.
//
// Arrays (pools): ip_glue_line_idata / ip_glue_line_rdata, 100 words per
// line; ip_glue_point_idata / ip_glue_point_rdata, 20 words per glue point.
// They and the state below belong to the restart dump.
#pragma once

#include <cstdint>

struct GlueLineState {
  std::int32_t line_count = 0;                  // "*CONNECTOR_GLUE_LINE" commands
  std::int32_t point_count = 0;                 // glue points laid (pass 1) or stored
  std::int32_t unconnected_header_written = 0;  // the log's list of unconnected points has begun
};
extern GlueLineState glue_line_state;

inline constexpr int kGlueLineWords = 100;
inline constexpr int kGlueLinePointWords = 20;

// Set-up, pass 1 (count) or 2 (fill): returns the number of glue points
// laid. Prints "[ GLUE LINES ]", opens "glue_line.out" with its title
// table, adds the glue mass to the face nodes and lowers dt_spring.
std::int32_t setup_glue_lines(int pass);

// The complete set-up stage of model set-up: both passes with the arrays.
void setup_glue_line_stage();

// The glue-line stage of the time step: clears the step's glue energy totals
// (the glue surfaces add to them later), then the forces, damage, energies
// and rows of "glue_line.out" of the glue lines, and their dt_spring.
void glue_lines_step();
