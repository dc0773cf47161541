// The stored type codes of the materials: one number per material model,
// kept in the material records, the history layout table, the restart dump
// and the device kernels' launch records.
#pragma once

inline constexpr int kMaterialTypeCount = 53;  // stored type codes 1 .. 53

// Stored type codes named by the set-up.
enum MaterialCode : int {
  MAT_ELASTIC = 1,
  MAT_JC = 2,
  MAT_METAL = 3,
  MAT_RIGID = 4,
  MAT_UNNAMED_4 = 5,  // internal type 4: no keyword, no report lines
  MAT_FORMING = 6,
  MAT_GRANULAR = 7,
  MAT_FLUID = 8,
  MAT_ORTHOTROPIC = 9,
  MAT_USER_1 = 10,  // user libraries 1 to 5: 10 to 14
  MAT_USER_5 = 14,
  MAT_USER_PYTHON_1 = 15,  // Python materials 1 to 5: 15 to 19
  MAT_USER_PYTHON_5 = 19,
  MAT_JH_CERAMIC = 20,
  MAT_HJC_CONCRETE = 21,
  MAT_FOAM = 22,
  MAT_COMPOSITE_DAMAGE = 23,
  MAT_CREEP = 24,
  MAT_ORTHOTROPIC_2 = 25,
  MAT_MULTILAYER_ORTHOTROPIC = 26,
  MAT_GRANULAR_CAP = 27,
  MAT_MOONEY_RIVLIN = 28,
  MAT_JC_FIELD = 29,
  MAT_TISSUE_DISPERSED = 30,
  MAT_CERAMIC = 31,
  MAT_VISCO_PLASTIC = 32,
  MAT_FORMING_R = 33,
  MAT_CONCRETE = 34,
  MAT_CABLE = 35,
  MAT_COMPOSITE = 36,
  MAT_COMPOSITE_WOVEN = 37,
  MAT_REBAR = 38,
  MAT_POWDER_BURN = 39,
  MAT_BERGSTROM_BOYCE = 40,
  MAT_ZA = 41,
  MAT_HOEK_BROWN = 42,
  MAT_HYBRIX = 43,
  MAT_FABRIC = 44,
  MAT_VISCOUS_FOAM = 45,
  MAT_LEE_TARVER = 46,
  MAT_GLASS = 47,
  MAT_TRIP = 48,
  MAT_MCC = 49,
  MAT_HSS = 50,
  MAT_CONCRETE_2018 = 51,
  MAT_TARNVEL = 52,
  MAT_MMC = 53,
};
