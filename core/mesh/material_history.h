// Material history variables per integration point, found through the
// per-material-type layout table, and the element density accessors.
//
// History variable v of point k of element e sits at entry
// lochis(e) + (k - 1) * hist_count + v - 1 of its type's history array; the
// position of damage, plastic strain and the other named variables comes from
// the row of the element's material type code. A zero position, or a
// variable beyond hist_count, means the material keeps no such variable:
// getters give 0 and setters do nothing, as they do for element types other
// than 1-9 (shells included).
#pragma once

#include <cstdint>

// One row of the layout table: history variables per point and the 1-based
// positions of the named variables (0: none).
struct MaterialHistoryRow {
  std::int32_t hist_count;
  std::int32_t pos_plastic_strain;
  std::int32_t pos_damage;
  std::int32_t pos_initial_damage;
  std::int32_t pos_var_b;  // measure read by node splitting and damage regularisation
  std::int32_t pos_var_c;  // point value set by the random initial-damage command
  std::int32_t pos_crack_flag;
  // First of the nine variables that hold the three material direction
  // vectors (direction 1 at p..p+2, 2 at p+3..p+5, 3 at p+6..p+8).
  std::int32_t pos_orientation;
  std::int32_t pos_temperature;
  std::int32_t pos_var_f;  // read only by sensors, which use 1e20 when it is 0
};

inline constexpr int kMaterialTypeCodes = 100;

// Rows for material type codes 1 to 100 (row[code - 1]); saved in the
// restart dump as one block.
struct MaterialHistoryLayout {
  MaterialHistoryRow row[kMaterialTypeCodes];
};
static_assert(sizeof(MaterialHistoryLayout) == kMaterialTypeCodes * 10 * 4);

extern MaterialHistoryLayout material_history_layout;

// Clears the table and stores the built-in rows; model set-up calls it before
// it fills the user-material (10-14) and Python-material (15-19) counts.
void init_material_history_layout();

// Called once the user and Python materials have declared their variables:
// stores the built-in plastic-strain, var-f, var-c and crack-flag columns
// again, so these four stay empty for the type codes 10 to 19 whatever the
// declarations wrote (the other six columns keep the declarations).
void finish_material_history_layout();

// Empties the row of a material type code (no variables, every position 0):
// for a model whose points of that code would keep 0 in every variable
// through the run, the history then takes no memory, getters give 0 and
// setters do nothing. Set-up calls it before it lays out the history blocks.
void keep_no_history(int code);

// Hooks installed by other subsystems (null until then):
// - the evaluation of a density function at an element centroid: the wiring
//   stores the centroid as the current and initial coordinates of the
//   expression variables and evaluates the curve or function at time 0.
using DensityFunctionFn = double (*)(int curve, const double* centroid);
// Installed by core/run/service_hooks.cpp (install_service_hooks).
extern DensityFunctionFn density_function_fn;

double get_ip_history(int e, int type, int k, int v);
void set_ip_history(int e, int type, int k, int v, double value);
// Copies variables i..j of point k (nothing when j < i).
void get_ip_history_range(int e, int type, int k, int i, int j, double* list);
double ip_damage(int e, int type, int k);
void set_ip_damage(int e, int type, int k, double value);
// Adds to the initial-damage variable when the material has one, else to the
// damage; nothing when the material has no damage variable.
void add_ip_damage(int e, int type, int k, double increment);
// Plastic strain (0 for a material without one). The host history holds it
// also while the devices update the stresses: every device run downloads
// the run's histories.
double ip_plastic_strain(int e, int type, int k);
double ip_history_var_b(int e, int type, int k);
// Pool position of that measure (0 when the material keeps none), for loops
// that read it every step without the layout look-up.
std::int64_t ip_history_var_b_position(int e, int type, int k);
void set_ip_history_var_b(int e, int type, int k, double value);
double get_ip_history_var_c(int e, int type, int k);
void set_ip_history_var_c(int e, int type, int k, double value);
void set_ip_crack_flag(int e, int type, int k);
// Material type code 29 keeps its density as history variable 1 of every
// point: evaluated from the material's density function at the element
// centroid, or parameter 1 of the material when it has none.
void init_element_density(int e, int type);

// Density of the element's material (types 1-9 and shell; 0 otherwise).
double element_density(int e, int type);
// Parameter 1 of the part's material record.
double part_density(int part);
