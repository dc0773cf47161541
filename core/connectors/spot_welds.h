// Spot welds ("*CONNECTOR_SPOT_WELD"): lists of weld points read from a
// "*TABLE" (weld ID, x, y, z per row). For every point the set-up finds two
// facing faces of the named entity through which the point passes and ties
// them with a spring that carries normal and shear load and softens and
// breaks under a mixed-mode law of strengths and fracture energies. A weld
// whose sheets lie within the gap range (gap_min, gap_max) is attached to the
// solid elements behind the faces at its mid-point; any other weld to the
// two face points, keeping their initial distance as its rest length.
//
// Arrays (pools): ip_sw_idata / ip_sw_rdata, 100 integers and reals per list;
// ip_sw_point_idata / ip_sw_point_rdata, 20 per weld point. They and the
// state below belong to the restart dump.
#pragma once

#include <cstdint>

struct SpotWeldState {
  std::int32_t list_count = 0;                  // "*CONNECTOR_SPOT_WELD" commands
  std::int32_t weld_count = 0;                  // weld points stored (counted in pass 1)
  std::int32_t unconnected_header_written = 0;  // the log's list of unconnected welds has begun
};
extern SpotWeldState spot_weld_state;

inline constexpr int kSpotWeldListWords = 100;
inline constexpr int kSpotWeldPointWords = 20;

// Integer words of a list record (1-based) beyond the user ID and the first
// and last weld point: 1 when the list's welds fail (both strengths given).
namespace spot_weld_word {
inline constexpr int failure_on = 4;
}

// Set-up, pass 1 (count) or 2 (fill); model set-up makes ip_sw_idata and
// ip_sw_rdata before pass 1 and the weld-point arrays (20 words per counted
// point) between the passes. Prints "[ SPOT WELDS ]", opens "spot_weld.out"
// with its title table, adds the weld masses to the face nodes and lowers
// time_step_state.dt_spring.
void setup_spot_welds(int pass);

// The complete set-up stage of model set-up: both passes with the arrays.
void setup_spot_weld_stage();

// The spot-weld stage of the time step: forces, damage, energies, the rows
// of "spot_weld.out" and the welds' stable step in dt_spring.
void spot_welds_step();
