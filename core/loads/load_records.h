// External loads: the records that model set-up writes for the load
// commands and that the external-force stage of every time step reads.
//
// All records are fixed-stride slices of the integer and double pools,
// 1-based indices inside, 0 = none.
//
// FaceLoadRecord (ip_load_iface 10 integers, ip_load_rface 10 reals), one per
// loaded face and load source, in the order: "*LOAD_PRESSURE" records,
// "*LOAD_SHEAR" records, "*LOAD_AIR_BLAST" records (grouped by face), bolt
// records.
//   integers  1 face, 2 curve (0 = air blast), 3 mode (0 along the face
//             normal, -1 shear, > 0 reference face of a bolt; air blast: the
//             ground-reflection axis), 4 skip merged nodes, 5-7 reference
//             velocity curves of a shear load, 8 output row
//   reals     1 scale, 2 start time (air blast: path length), 3 end time (air
//             blast: incidence angle), 4 per-step accumulator, 5 shadow
//             distance, 6 relaxation time, 7 filtered contact indicator (air
//             blast: end time), 8 charge mass, 9 time offset, 10 decay
//             coefficient of the blast formula
//
// LoadOutputRecord (ip_load_ioutput / ip_load_routput, 10 each): rows 1 ..
// force_count for "*LOAD_FORCE", then pressure_count rows for
// "*LOAD_PRESSURE"; integer 1 the command ID; reals 1-3 the force of the
// step, then area and work.
//
// NodalLoadRecord (ip_node_iload / ip_node_rload, 10 each): integers node,
// curve, direction 1-3, coordinate system, command ID, output row; reals
// share, start time, end time.
//
// CentrifugalLoadRecord (ip_cent_idata / ip_cent_rdata, 10 each): integers
// coordinate system, curve, reverse; reals start time, end time. Element list
// of command k: pairs ip_cent_ptr(k) .. ip_cent_ptr(k + 1) - 1 of ip_cent_node
// (element index, element type).
#pragma once

#include <cstdint>

inline constexpr int kLoadRecordSize = 10;

// Command codes of the keyword store.

// Slots of the gravity table.
inline constexpr int kGravitySlots = 3;

struct GravitySlot {
  std::int32_t direction;      // 1 x, 2 y, 3 z; 0 = empty slot (ends the table)
  std::int32_t curve;          // gravity-acceleration curve
  std::int32_t on_added_mass;  // 1: gravity acts on added mass too
  std::int32_t csys;           // coordinate system of the axis, 0 = global
  double value;                // curve value at the current time
};

// Counters and the gravity table: set during set-up, read every step, kept
// in the restart dump.
struct LoadState {
  std::int32_t force_count;
  std::int32_t pressure_count;
  std::int32_t shear_count;
  std::int32_t air_blast_count;
  std::int32_t centrifugal_count;
  std::int32_t gravity_count;
  std::int32_t face_load_count;
  std::int32_t nodal_load_count;
  std::int32_t pressure_relaxation_count;
  std::int32_t bolt_count;  // bolt records (ip_bolt_idata)
  GravitySlot gravity[kGravitySlots];
};
extern LoadState load_state;
void reset_load_state();

// Rows of the output arrays: force, shear, pressure and air-blast commands.
inline std::int64_t load_output_rows() {
  return std::int64_t{load_state.force_count} + load_state.shear_count + load_state.pressure_count +
         load_state.air_blast_count;
}
