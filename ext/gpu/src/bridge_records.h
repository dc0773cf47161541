// Records that carry the core's arrays and counts from the bridge to the
// GPU modules: init records (one per module) and task records (one per
// call). Pointers stay the core's; scalars are copied when the record is
// built; records travel by value into every task.
#pragma once

#include <cstdint>

#include "core/mesh/segment_walls.h"

// One element type's model (built by gpu_init_element_type; cut to a
// device's range by slice_element_record).
struct ElemProcessInitParam {
  std::int32_t* node = nullptr;
  double* dxi_dy = nullptr;
  double* ini_fmat = nullptr;
  double* inivol = nullptr;
  double* shape_table = nullptr;
  double* weight_table = nullptr;
  double* umat = nullptr;
  double* stress = nullptr;
  double* strain = nullptr;
  double* size_sf = nullptr;
  double* esize = nullptr;
  double* stiffness = nullptr;
  double* history = nullptr;
  float* damp_data = nullptr;
  float* damp_stress = nullptr;
  std::int32_t* lc_idat = nullptr;
  double* lc_rdat = nullptr;
  double* lc_val = nullptr;
  std::int32_t* pid = nullptr;
  std::int32_t* history_lengths = nullptr;
  std::int32_t* part_matid = nullptr;
  std::int32_t* mat_type = nullptr;
  double* part_rdata = nullptr;
  std::int32_t* part_eosid = nullptr;
  std::int32_t* lochis = nullptr;
  std::int32_t element_count = 0;
  std::int32_t history_length = 0;
  std::int32_t gpu_stress = 0;
  std::int32_t nodes_per_element = 0;
  std::int32_t points_per_element = 0;
  std::int32_t node_count = 0;
  std::int32_t curve_count = 0;
  std::int32_t reserved_count = 0;  // doubles of lc_val
  std::int32_t first_element = 0;
  std::int32_t damping = 0;
  std::int32_t fmat_copy = 0;
  // Initial rotations and deformation gradients (9 per point) and the
  // per-element flag of an initial deformation gradient (read at set-up).
  double* rmat = nullptr;
  double* fmat = nullptr;
  std::int32_t* inifmat_flg = nullptr;
};

struct DefgradRuntimeParam {
  std::int32_t* fail = nullptr;
  double* node_coord = nullptr;
  double* esize = nullptr;
  double* dxi_dx = nullptr;
  double* volume = nullptr;
  double* deps = nullptr;
  double* history = nullptr;
  // Where the host stress update reads the kinematic tensors (9, 9 and 6
  // per point); taken afresh every step, as the pools may have moved since
  // the set-up.
  double* rmat = nullptr;
  double* fmat = nullptr;
  double* umat = nullptr;
  // When the devices update the stresses: where the total strains (6 per
  // point) come back for the host's readers; null otherwise.
  double* strain = nullptr;
};

struct StressParam {
  std::int32_t* fail = nullptr;
  double* stress = nullptr;
  double* rmat = nullptr;
  double* stiffness = nullptr;
  double* mat_parm = nullptr;
  double* eos_parm = nullptr;
  float* gpu_dmg = nullptr;
  std::int32_t conduction_count = 0;
  std::int32_t damage_wanted = 0;
  double dt = 0.0;
  double time = 0.0;
};

struct InternalForcesParam {
  double* stress = nullptr;
  double* strain = nullptr;
  double* fmat = nullptr;
  double* rmat = nullptr;
  double* history = nullptr;
  double time = 0.0;
  double dt = 0.0;
};

struct ConjugateGradientInitParam {
  float* values = nullptr;
  std::int32_t* rows = nullptr;
  std::int32_t* columns = nullptr;
  std::int32_t nonzero_count = 0;
  std::int32_t row_count = 0;
};

struct ConjugateRuntimeParam {
  double* solution = nullptr;
  double* rhs = nullptr;
  std::int32_t* mask = nullptr;
};

struct CoordinateUpdateParam {
  double* velocities = nullptr;
  double* coordinates = nullptr;
  double dt = 0.0;
};

struct ForceDistributionParam {
  std::int32_t mask_changed = 0;
  std::int32_t* geofree = nullptr;
  double* forces = nullptr;
  double* result = nullptr;
};

// The counts that open the contact and polygon init records.
struct PolygonCounts {
  std::int32_t version = 0;
  std::int32_t node_count = 0;
  std::int32_t boundary_face_count = 0;
  std::int32_t polygon_count = 0;
  std::int32_t face_total = 0;
  std::int32_t point_count = 0;
  std::int32_t cell_option = 0;
};

struct ContactInitParam {
  PolygonCounts counts;
  std::int32_t* conn = nullptr;
  std::int32_t* edge = nullptr;
  std::int32_t* gpu_part = nullptr;
  std::int32_t* face = nullptr;
  std::int32_t* face_1 = nullptr;
  std::int32_t* ptr_pene = nullptr;
  float* parloc = nullptr;
  double* xi = nullptr;
  // Nodes of every boundary face, 16 a face, 1-based, 0 after the last.
  std::int32_t* face_nodes = nullptr;
  std::int32_t* element = nullptr;
};

struct PolygonInitParam {
  PolygonCounts counts;
  std::int32_t* conn = nullptr;
  std::int32_t* edge = nullptr;
  std::int32_t* gpu_part = nullptr;
  std::int32_t* face = nullptr;
  std::int32_t* part_matid = nullptr;
  std::int32_t* mat_type = nullptr;
  float* parloc = nullptr;
  std::int32_t* face_nodes = nullptr;  // 16 a boundary face, as in ContactInitParam
  std::int32_t* element = nullptr;     // two words a polygon
};

// Kind counts of the sub-domain table: type codes below 2000 gas, below 3000
// high explosive, below 4000 soil, below 5000 material particles (each of
// these also one material group); codes of 5000 and above count nowhere.
struct ParticleKindCounts {
  std::int64_t gas = 0, he = 0, soil = 0, mat = 0;
  int groups = 0;
};
ParticleKindCounts particle_kind_counts(const std::int32_t* subdomains, int sub_domain_count);

// The largest number of material groups the device tables hold.
inline constexpr int kParticleMaxGroups = 10;

// The discrete particles handed to the device once at set-up. The four
// pointers to small groups (domain box, three floats, boundary codes, two
// floats) are valid only during the init call: the modules copy them.
struct ParticlesInitParam {
  std::int32_t particle_count = 0;
  std::int32_t neighbour_capacity = 0;  // per particle; also the contact's candidate limit
  std::int32_t curve_count = 0;
  std::int32_t contact_polygon_count = 0;
  std::int32_t boundary_face_count = 0;
  std::int32_t structure_node_count = 0;
  std::int32_t structure_part_count = 0;
  float smoothing_length_factor = 0.0f;
  float* domain_box = nullptr;           // x0, y0, z0, x1, y1, z1
  float* three_floats = nullptr;         // not read by the device modules
  std::int32_t* boundary_codes = nullptr;  // bcx0, bcy0, bcz0, bcx1, bcy1, bcz1
  std::int32_t sub_domain_count = 0;
  std::int32_t* sub_domains = nullptr;           // 10 ints a sub-domain
  std::int32_t* material_sub_domains = nullptr;  // 100 ints a material-particle sub-domain
  double* material_records = nullptr;            // 100 doubles a material
  std::int32_t* setup_states = nullptr;          // per particle, 0 = active
  float* exchange_factors = nullptr;             // per particle
  float* contact_floats = nullptr;  // friction coefficient, penalty factor (particle-surface contact)
  float* soil_properties = nullptr;
  float* sound_speed_smoothing = nullptr;
  float* pressure_start = nullptr;
  float* initial_deviatoric_stress = nullptr;
  float* material_history = nullptr;
  std::int32_t* curve_records = nullptr;
  double* curve_values = nullptr;
  // The boundary faces of the structure coupling (coupling mode 11): the
  // face records (six ints a face, the face type from 1 in the fifth) and
  // the part of every face (from 1; 0 for none).
  std::int32_t* face_records = nullptr;
  std::int32_t* face_parts = nullptr;
};

// Number of contact points of a polygon table: the 1-based start of the
// entry after the last polygon, minus 1 (ptr_pene has polygon_count + 1
// entries).
inline std::int32_t contact_point_count(const std::int32_t* ptr_pene, std::int32_t polygon_count) {
  return ptr_pene == nullptr || polygon_count < 0 ? 0 : ptr_pene[polygon_count] - 1;
}

// Per-element and per-point arrays of an element task advanced to the
// first element f of a device's range (P points per element).
inline DefgradRuntimeParam advance_record(DefgradRuntimeParam r, std::int64_t f, int points, int jacobian_size) {
  r.fail += f;
  r.esize += f;
  r.dxi_dx += f * points * jacobian_size;
  r.volume += f * points;
  r.deps += f * points * 6;
  if (r.rmat != nullptr) r.rmat += f * points * 9;
  if (r.fmat != nullptr) r.fmat += f * points * 9;
  if (r.umat != nullptr) r.umat += f * points * 6;
  if (r.strain != nullptr) r.strain += f * points * 6;
  return r;
}

inline StressParam advance_record(StressParam r, std::int64_t f, int points) {
  r.fail += f;
  r.stress += f * points * 6;
  r.rmat += f * points * 9;
  r.stiffness += f * 6;
  if (r.gpu_dmg != nullptr) r.gpu_dmg += f * points;
  return r;
}

inline InternalForcesParam advance_record(InternalForcesParam r, std::int64_t f, int points) {
  r.stress += f * points * 6;
  r.strain += f * points * 6;
  r.fmat += f * points * 9;
  r.rmat += f * points * 9;
  return r;
}

// Jacobian inverse entries per point: 12 for element types 1, 3, 5, 8, 9,
// 9 for types 2, 4, 6, 7.
inline int jacobian_size(int element_type) {
  return element_type == 2 || element_type == 4 || element_type == 6 || element_type == 7 ? 9 : 12;
}

// Slots of the particle step record (gpu_particle_step).
inline constexpr int kParticleSlots = 42;
namespace particle_slot {
enum : int {
  kSlotState = 0,
  kSlotPositions = 1,
  kSlotVelocities = 2,
  kSlotExternalForce = 3,
  kSlotThermal = 4,
  kSlotHistory = 5,
  kSlotDensity = 6,
  kSlotPressure = 7,
  kSlotDensityFirst = 8,
  kSlotMaterialState = 9,
  kSlotInternalEnergy = 10,
  kSlotContactActive = 11,
  kSlotContactNodeFlags = 12,
  kSlotContactNormals = 13,
  kSlotNodeCoordinates = 14,
  kSlotNodeForces = 15,
  // Slots 16 and 18 stay empty: the core sums the gas cells' flow energy
  // of the gas and explosive particles itself.
  kSlotGasFlowEnergy = 16,
  kSlotGasKineticEnergy = 17,
  kSlotHeFlowEnergy = 18,
  kSlotHeKineticEnergy = 19,
  kSlotSoilFrictionWork = 20,
  kSlotSoilDampingWork = 21,
  kSlotSoilElasticEnergy = 22,
  kSlotSoilKineticEnergy = 23,
  kSlotMaterialDeviatoricWork = 24,
  kSlotMaterialDampingWork = 25,
  kSlotMaterialVolumetricEnergy = 26,
  kSlotMaterialDeviatoricEnergy = 27,
  kSlotMaterialKineticEnergy = 28,
  kSlotMomentumGas = 29,  // 29 .. 32: gas, high explosive, soil, material
  kSlotPartRows = 33,
  kSlotSpeedGas = 34,  // 34 .. 37
  kSlotCollisions = 38,
  kSlotDeviatoricStress = 39,  // 6 a material particle, written back every step
  // 3 doubles a boundary face: the impulse of the step's structure coupling
  // on the face (all particle kinds), written every step the coupling runs.
  kSlotFaceImpulses = 40,
  // 1 double: bound on the next time step from the penalty contacts of soil
  // and material particles with the structure (1e20 without one).
  kSlotContactStepBound = 41,
};
}  // namespace particle_slot

// One particle step (gpu_particle_step): 42 host arrays, the time values and
// three switches.
struct ParticlesPPCollisionParam {
  void* slot[kParticleSlots] = {};
  double previous_dt = 0.0;
  double dt = 0.0;
  double time = 0.0;
  std::int32_t energies_wanted = 0;
  std::int32_t new_particles = 0;
  std::int32_t faces_changed = 0;
  // Largest node speed of the structure (the polygon search tolerance of
  // the structure coupling).
  double structure_speed = 0.0;
  // The gas grid of the particle domain (lower corner, cell sizes, counts):
  // the structure coupling's gas bounce takes the mean velocity of the gas
  // around a particle over its cells.
  double gas_grid_origin[3] = {0.0, 0.0, 0.0};
  double gas_grid_cell[3] = {1.0, 1.0, 1.0};
  std::int32_t gas_grid_counts[3] = {0, 0, 0};
  // The structure faces the collision search keeps partners apart by (host
  // arrays of this step; no faces: no walls).
  SegmentWalls walls;
};

// The cubic hexahedra and faces of a benchmark run handed to the nodal
// update on a device (gpu_init_time_integration).
struct TimeIntegrationInitParam {
  const float* face_weights = nullptr;      // [16][4]
  const float* internal_weights = nullptr;  // [64][8]
  std::int32_t* hexc_node = nullptr;        // 64 per hexahedron, 1-based
  std::int32_t* node_geofree = nullptr;     // per node, 0: ordinary
  std::int32_t* face_1 = nullptr;           // 6 per face, corners first
  std::int32_t* face_4 = nullptr;           // per face, 1-based start in face_5
  std::int32_t* face_5 = nullptr;           // 12 further nodes per cubic face
  std::int32_t* face_geofree = nullptr;     // per face, 1: interior nodes interpolated
  std::int32_t* hexc_pid = nullptr;
  std::int32_t* part_matid = nullptr;
  std::int32_t* mat_type = nullptr;
  // Failure flags of the hexahedra (1: eroded) or null: an eroded
  // hexahedron moves its internal nodes with their own velocities, as a
  // rigid one does.
  std::int32_t* hexc_fail = nullptr;
  std::int32_t face_weight_count = 64;
  std::int32_t internal_weight_count = 512;
  std::int32_t face_words = 0;        // face count x 6
  std::int32_t face_starts = 0;       // face count + 1
  std::int32_t further_words = 0;     // last face_4 entry - 1
  std::int32_t face_count = 0;
  std::int32_t node_count = 0;
  std::int32_t hexc_count = 0;
};
