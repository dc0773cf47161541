// Cohesive softening of split concrete faces: once a split has opened a
// pair of partner faces, a traction across the opening pulls them together
// and softens linearly to zero at the critical opening d_c = G / T, with an
// elastic start to 0.9 T at 0.1 d_c and unloading to the origin. A pair that
// opens fully dissipates the area under that curve, 0.45 G per unit area:
// 0.405 G of softening and the 0.045 G held elastically at 0.1 d_c.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/run_state.h"
#include "core/fracture/node_splitting.h"
#include "core/input/keyword_codes.h"
#include "core/input/message_codes.h"
#include "core/input/messages.h"
#include "core/input/command_rows.h"
#include "core/materials/material_point.h"
#include "core/materials/material_properties.h"
#include "core/materials/material_record.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/faces.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/material_codes.h"
#include "core/mesh/model_counts.h"

SplitCohesionState split_cohesion_state;

namespace {


inline double mat_param(int material, int k) { return pool_r[ip_mat_parm + 100 * std::int64_t{material - 1} + k - 1]; }
inline double* face_cohesion(int f) { return pool_r + ip_split_csoft + 5 * std::int64_t{f - 1}; }

// Fracture energy and strength of the split faces of a material: the
// fracture energy is parameter 83, the second parameter of the material's
// damage law, which the failure preset of *MAT_CONCRETE and
// *MAT_CONCRETE_2018 fills from their K_c (card parameter 23; their G_I,
// parameter 20, is the decay time of the strain-rate filter), and
// *MAT_HJC_CONCRETE from the GI of a Cockcroft-Latham damage property; the
// strength is f_t (13) or T (12). g_slot and t_slot name the card
// parameters that give them. Other materials carry no cohesion (false).
bool cohesion_law(int material, int type, double& g, double& t, int& g_slot, int& t_slot) {
  switch (type) {
    case MAT_CONCRETE:
    case MAT_CONCRETE_2018:
      g = mat_param(material, 83);
      t = mat_param(material, 13);
      g_slot = 23;
      t_slot = 13;
      return true;
    case MAT_HJC_CONCRETE:
      if (std::lround(mat_param(material, 80)) != 2) return false;
      g_slot = 83;
      t_slot = 12;
      break;
    default:
      return false;
  }
  g = mat_param(material, g_slot);
  t = mat_param(material, t_slot);
  return true;
}

// A cohesive material without a usable fracture energy or strength cannot
// split. A parameter of the material card is named at its line and field
// (" Value must be larger than 0"); one taken from a damage property gives
// " Invalid value" on the material command with the material's ID.
[[noreturn]] void refuse_cohesion(int material, int type, int slot) {
  const int command = material_command(type);
  const std::int32_t id = mat_i2u(material);
  // The material's row among the stored material commands.
  const CommandRows rows = command_rows(kCodeMaterialCommands);
  int record = 1;
  for (int r = 1; r <= rows.count; ++r)
    if (rows.int_at(r, 1) == id) record = r;
  if (slot < mat_slot::damage_references) {
    const CardPosition at = parameter_card_position(slot);
    const int title_lines = rows.titled(record) ? 1 : 0;
    input_error(command, record, at.line + title_lines, at.field, kMessageValueMustBePositive, 1);
  } else {
    input_error_value(command, record, 1, 1, kMessageInvalidValue, 1, id);
  }
  end_run_after_input_error();
}

// Nodes and weights of a face's traction resultant, by face type.
int face_weights(int face, int* nodes, double* w) {
  face_nodes(face, nodes);
  switch (face_type(face)) {
    case 1:
      std::fill(w, w + 3, 1.0 / 3.0);
      return 3;
    case 2:
      std::fill(w, w + 4, 0.25);
      return 4;
    case 3:
      std::fill(w, w + 3, 1.0 / 3.0);
      std::fill(w + 3, w + 6, 0.0);
      return 6;
    case 4:
      std::fill(w, w + 4, 0.027778);
      std::fill(w + 4, w + 8, 0.111111);
      w[8] = 0.444444;
      return 9;
    case 5:
      std::fill(w, w + 3, 0.032);
      std::fill(w + 3, w + 9, 0.07533);
      w[9] = 0.452;
      return 10;
    case 6:
      std::fill(w, w + 4, 1.0 / 64.0);
      std::fill(w + 4, w + 12, 3.0 / 64.0);
      std::fill(w + 12, w + 16, 9.0 / 64.0);
      return 16;
    default:
      return 0;
  }
}

// Lower faces of the opened pairs that carry cohesion, listed again only
// when a split opened faces or an element eroded since the last listing.
std::vector<int> open_pairs;

// The weighted mean of the face nodes' coordinates (the weights of the
// face's share of a traction).
void face_centre(const int* nodes, const double* w, int count, double* centre) {
  const double* x = pool_r + ip_node_coord;
  double sum = 0.0;
  centre[0] = centre[1] = centre[2] = 0.0;
  for (int i = 0; i < count; ++i) {
    if (nodes[i] <= 0) continue;
    sum += w[i];
    for (int k = 0; k < 3; ++k) centre[k] += w[i] * x[3 * std::int64_t{nodes[i] - 1} + k];
  }
  if (sum > 0.0)
    for (int k = 0; k < 3; ++k) centre[k] /= sum;
}

void list_open_pairs(int faces) {
  open_pairs.clear();
  for (int l = 1; l <= faces; ++l) {
    const int m = pool_i[ip_split_face_neigh + l - 1];
    if (m < l || m > faces) continue;
    if (pool_i[ip_face_ext + l - 1] != 1 || pool_i[ip_face_ext + m - 1] != 1) continue;
    if (face_cohesion(l)[0] != 0.0) open_pairs.push_back(l);
  }
  split_cohesion_state.faces_listed = split_cohesion_state.faces_opened;
}

}  // namespace

void setup_split_face_cohesion() {
  split_cohesion_state = SplitCohesionState{};
  const int faces = model_counts.face_count;
  for (int f = 1; f <= faces; ++f) {
    if (pool_i[ip_split_face_neigh + f - 1] == 0) continue;
    const int first = pool_i[ip_face_2 + f - 1], end = pool_i[ip_face_2 + f];
    if (end - first != 1) continue;
    const int e = pool_i[ip_face_3 + 2 * std::int64_t{first - 1}];
    const int type = pool_i[ip_face_3 + 2 * std::int64_t{first - 1} + 1];
    const int material = element_mat(e, type);
    if (material <= 0) continue;
    double g = 0.0, t = 0.0;
    int g_slot = 0, t_slot = 0;
    const int material_type = element_mat_type(e, type);
    if (!cohesion_law(material, material_type, g, t, g_slot, t_slot)) continue;
    // A concrete without a fracture energy (K_c = 0, the default) splits
    // without cohesion: its faces keep zeros and the step skips them.
    if (g == 0.0 && (material_type == MAT_CONCRETE || material_type == MAT_CONCRETE_2018)) continue;
    if (!(g > 0.0) || !std::isfinite(g)) refuse_cohesion(material, material_type, g_slot);
    if (!(t > 0.0) || !std::isfinite(t)) refuse_cohesion(material, material_type, t_slot);
    double* c = face_cohesion(f);
    c[0] = g;
    c[1] = t;
    split_cohesion_state.active = 1;
  }
}

double split_face_cohesion_forces() {
  if (model_counts.split_group_count == 0) return 0.0;
  const int faces = model_counts.face_count;
  // A run continued from a dump finds its cohesion records in the pools.
  if (split_cohesion_state.checked == 0) {
    split_cohesion_state.checked = 1;
    if (!named_array_empty(POOL_R, named_slot::ip_split_csoft))
      for (int f = 1; f <= faces && split_cohesion_state.active == 0; ++f)
        if (face_cohesion(f)[0] != 0.0) split_cohesion_state.active = 1;
  }
  if (split_cohesion_state.active == 0) return 0.0;
  // An eroded element may have turned a partner face external as well.
  if (split_cohesion_state.faces_listed != split_cohesion_state.faces_opened || run_flags.eroded_this_step != 0)
    list_open_pairs(faces);
  // The tractions act between two faces of the body: they join the nodal
  // forces of the elements, not the external forces, whose work the energy
  // balance counts as work done on the model. What they take out of the
  // motion is booked here as fracture energy.
  double* force = pool_r + ip_node_force;
  double dissipated = 0.0;
  int nl[kMaxFaceNodes], nm[kMaxFaceNodes];
  double wl[kMaxFaceNodes], wm[kMaxFaceNodes];
  for (const int l : open_pairs) {
    const int m = pool_i[ip_split_face_neigh + l - 1];
    double* c = face_cohesion(l);
    const double g = c[0], t_strength = c[1];
    if (g == 0.0 || !(t_strength > 0.0)) continue;
    const double dc = g / t_strength;
    const double largest = std::max(c[2], 0.1 * dc);
    if (largest >= dc) continue;
    // The opening from the face centres at this step's coordinates (the
    // face geometry of the surface is renewed only every third step: a law
    // read from it would lag the opening by up to three steps).
    const int kl = face_weights(l, nl, wl), km = face_weights(m, nm, wm);
    double cl[3], cm[3];
    face_centre(nl, wl, kl, cl);
    face_centre(nm, wm, km, cm);
    const double* n = pool_r + ip_face_norm + 3 * std::int64_t{l - 1};
    const double d = (cm[0] - cl[0]) * n[0] + (cm[1] - cl[1]) * n[1] + (cm[2] - cl[2]) * n[2];
    if (!(d >= 0.0)) {
      // A closed pair holds no elastic energy: what it held went back into
      // the motion as it closed.
      dissipated -= c[3];
      c[3] = 0.0;
      continue;
    }
    // Softening beyond the largest opening reached, elastic unloading to the
    // origin below it; an opening past d_c in one step ends the softening.
    const double e_old = 1.0 - largest / dc;
    double s = 0.0, reached = largest;
    if (d > largest) {
      reached = std::min(d, dc);
      s = t_strength * (1.0 - reached / dc);
    } else {
      s = t_strength * e_old * d / largest;
    }
    c[2] = reached;
    const double area = pool_r[ip_face_area + l - 1];
    const double resultant = s * area;
    for (int i = 0; i < kl; ++i)
      if (nl[i] > 0)
        for (int k = 0; k < 3; ++k) force[3 * std::int64_t{nl[i] - 1} + k] += wl[i] * resultant * n[k];
    for (int j = 0; j < km; ++j)
      if (nm[j] > 0)
        for (int k = 0; k < 3; ++k) force[3 * std::int64_t{nm[j] - 1} + k] -= wm[j] * resultant * n[k];
    // Work of the traction up to the largest opening less the elastic energy
    // the pair still holds there: 0.5 T (largest - 0.1 d_c) per unit area.
    dissipated += 0.5 * t_strength * area * (reached - largest);
    // The elastic energy the pair holds at its opening (0.5 s d per unit
    // area, word 4) is booked with it while the pair holds it, so that the
    // energy balance stays closed while a pair opens partly and closes again.
    const double held = 0.5 * s * std::min(d, dc) * area;
    dissipated += held - c[3];
    c[3] = held;
  }
  split_cohesion_state.energy += dissipated;
  return dissipated;
}
