// The thermal solution beside the mechanics: the integration-point
// temperatures (the material history variable at the temperature position of
// the element's material type, the same value the material models read), the
// heat-flux element and face lists, the conduction step with its own
// accumulated time step, the thermal surface and body loads, prescribed and
// initial temperatures, heat transfer across contact and tied interfaces and
// the part thermal energy.
//
// Records (1-based words):
//   ip_hflux_ielement / ip_hflux_relement: 22 integers and 10 reals per
//     conducting element: element, type, temperature position, conductivity
//     curve, capacity curve, -, flux-face count (int 10), flux faces (11-16),
//     their local face numbers (17-22); k, H, T, T new, predictor change.
//   ip_hflux_iface / ip_hflux_rface: 10 integers and 10 reals per face
//     between two conducting elements: global face, elements A and B (list
//     numbers), their conductivity curves; face conductivity, face
//     temperature.
//   ip_load_itsurf / ip_load_rtsurf: 10 + 10 per "*LOAD_THERMAL_SURFACE":
//     command ID; heat brought in, smallest and largest scaled flux of the
//     last thermal step.
//   ip_load_therm_iface / ip_load_therm_rface: 10 + 10 per loaded face: face,
//     element, type, flux curve, temperature position, local face, command
//     number; scale, start, end, face temperature.
//   ip_load_therm_data: 10 per "*LOAD_THERMAL_BODY": first and last entry,
//     total power function. ip_load_itherm / ip_load_rtherm: 5 + 5 per
//     entry: command number, element, type, distribution function,
//     temperature position; scale, activation, deactivation time.
//   ip_pre_temp_ptr (101), ip_pre_temp_idata / ip_pre_temp_rdata (10 + 10
//     per prescribed record, grouped by element type): element, curve,
//     temperature position, command, point (0: all); start, end, scale.
//     ip_bc_rtherm: influx and outflux per "*BC_TEMPERATURE".
#pragma once

#include <cstdint>

// Module state of the thermal stages (one restart block). The thermal
// critical step is time_step_state.dt_thermal and the heat brought in by
// loads and prescribed temperatures is energy_totals.thermal_work.
struct ThermalState {
  std::int32_t thermal_analysis = 0;  // the time loop runs the thermal stage
  std::int32_t trip_materials = 0;    // "*MAT_TRIP" materials present
  double thermal_time_acc = 0.0;      // time accumulated since the last thermal step
  std::int32_t thermal_step_count = 0;
  std::int32_t n_hflux_elements = 0;
  std::int32_t n_hflux_faces = 0;
  std::int32_t n_thermal_surface_loads = 0;
  std::int32_t n_thermal_surface_faces = 0;
  std::int32_t n_thermal_body_loads = 0;
  std::int32_t n_thermal_body_entries = 0;
  std::int32_t n_prescribed_temperatures = 0;
  std::int32_t n_bc_temperatures = 0;
  std::int32_t padding = 0;
};
extern ThermalState thermal_state;
void reset_thermal_state();

inline constexpr int kHfluxElementInts = 22;
inline constexpr int kHfluxRecordSize = 10;
inline constexpr int kThermalBodyEntrySize = 5;
inline constexpr int kPrescribedPointerCount = 101;

// ------------------------------------------------------------ shared helpers

// Temperature position of the element's material type (0: no temperature;
// also for non-solid types).
int temperature_position(int e, int type);
// Material parameter j (from 1) of material m.
double material_parameter(int m, int j);
// A curve index stored as a real: nearest integer, halves away from zero.
int curve_index_of(double x);
// Integration points of an element type standing next to its local face k:
// the count, the point numbers into points (at most 16).
int face_sample_points(int type, int k, int* points);
// Outer-side element of global face f, the temperature position of its
// material and its sample points on f (count 0 when it carries no
// temperature or f is not among its faces).
struct FaceSide {
  int element = 0;
  int type = 0;
  int position = 0;
  int local_face = 0;
  int count = 0;
  int points[16] = {};
};
FaceSide face_side_sample_points(int f);
// Heat passed in one step from a master side (thermal mass cm, temperature
// tm) to a slave side (cs, ts) through conductance g.
double exchange_heat(double cm, double tm, double cs, double ts, double g);
// Depth weight of point p of an element type below local face k: 0 on the
// face, 1 at the opposite side.
double face_depth_weight(int type, int p, int k);
// Heat capacity of the element's material at temperature t: the capacity
// curve (parameter 78) when it has one, else parameter 72.
double heat_capacity_at(int m, double t);

// --------------------------------------------------------------------- set-up

// The heat-flux lists, "*LOAD_THERMAL_BODY", "*BC_TEMPERATURE", the
// thermal_analysis switch and the time-step source; heat_elements receives
// the number of conducting elements.
void setup_heat_conduction(std::int32_t& heat_elements);
void setup_heat_flux_lists(int pass);
// "*LOAD_THERMAL_SURFACE" among the face-load set-ups (both passes and the
// arrays between them).
void setup_thermal_surface_loads();
void setup_load_thermal_surface(int pass);
void setup_load_thermal_body(int pass);
void setup_bc_temperature(int pass, std::int64_t& total);

// ----------------------------------------------------------------------- step

void conduction_pass();
void apply_thermal_body_loads();
void apply_thermal_surface_loads();
void apply_prescribed_temperatures();
// Rows of "load_thermal_surface.out" and "prescribed_thermal.out" when the
// history output is due, whether or not a thermal step ran in this step.
void write_thermal_rows();
// Part record real 42 from the point temperatures.
void part_thermal_energy();

// Tied nodes: a face on the hotter side (mean temperature t_side) drops out
// of the exchange when it is colder than the other side (t_other) by more
// than a thousandth of the difference of the two sides. The margin follows
// the temperature difference, not the temperature itself, so the rule is
// the same in any temperature scale, around and below zero included.
bool face_drops_out(double t_face, double t_other, double t_side);

// Where a contact or tie point lies on a master face, and which faces share
// its heat: the face itself with w_face, the edge neighbour on the xi side
// (xi_face) with w_xi, the one on the eta side (eta_face) with w_eta and
// every face around the nearest corner node with w_corner. The face's
// corners (the fourth 0 for a triangle) and its neighbours (global faces, 0
// none; neighbour k across the edge from corner k to k + 1) are taken from
// the side it is used from, so both are reversed when its orientation flag
// (ip_face_ext) is -1. The coordinates are clamped to [-1, 1]; a triangle
// has w_face 1 and no other share.
struct MasterShares {
  bool quad = false;
  int corners[4] = {};
  int neighbours[4] = {};
  double w_face = 1.0, w_xi = 0.0, w_eta = 0.0, w_corner = 0.0;
  int xi_face = 0, eta_face = 0, corner_node = 0;
};
MasterShares master_shares(const int* corners, int orientation, const int* neighbours, double xi, double eta);
// The same for global face f.
MasterShares master_shares(int f, const int* neighbours, double xi, double eta);

// Interface heat transfer passes.
void legacy_contact_heat_transfer();
void surface_contact_heat_transfer();
void tied_node_heat_transfer();

// Hooks of the energy output; called once at set-up and after a restart.
void install_thermal_hooks();
