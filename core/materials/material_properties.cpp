/*
 * Turns the material commands of the input into the per-material records the models read: 100
 * reals, the curve references, the user ID and the type code. The commands are checked first and
 * copied in ascending ID order, so record m and command row r usually differ. Each material then
 * passes through one shared context: elastic constants, damage and thermal links, curve lookup,
 * the step of its type, derived moduli and plausibility. That order matters, because later stages
 * read slots that earlier ones fill or overwrite. The pool arrays must already hold room for every
 * record when the set-up starts copying.
 */
#include "core/input/message_codes.h"
#include "core/input/keyword_codes.h"
#include "core/materials/material_properties.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "core/database/allocation.h"
#include "core/database/fixed_format.h"
#include "core/input/attention.h"
#include "core/input/material_cards.h"
#include "core/input/messages.h"
#include "core/input/report_writers.h"
#include "core/input/units.h"
#include "core/input/command_rows.h"
#include "core/materials/material_curves.h"
#include "core/materials/material_record.h"
#include "core/materials/material_type_steps.h"
#include "core/materials/property_commands.h"
#include "core/materials/strength_constants.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/material_codes.h"
#include "core/mesh/model_counts.h"

namespace {


constexpr int kTitleLength = 160;
// Size of the two arrays indexed by hidden_position() - 1, so it must not be smaller than
// kLibraryMaterialSlots.
constexpr int kHiddenSlots = 100;
constexpr std::int32_t kLargestMaterialId = 999999999;
constexpr int kSuspiciousMaterialFlag = 9;

// Quantity codes of the unit-system factors.
constexpr int kQuantityTime = 3;
constexpr int kQuantityDensity = 4;
constexpr int kQuantityStress = 5;
constexpr int kQuantityVelocity = 7;

// Units of the model's system per SI unit of quantity q (1 without a system).
double model_factor(int unit_system, int q) {
  // The systems are numbered from 1. Any other number gives the factor 1, so dividing by it leaves
  // a value as it is.
  if (unit_system < 1 || unit_system > kUnitSystemCount) return 1.0;
  return unit_system_table.systems[unit_system].factors[q];
}

template <std::size_t N>
constexpr bool one_of(int value, const std::array<int, N>& list) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// Types whose slot 6 is read as an equation-of-state ID and kept in slot 100.
constexpr std::array<int, 4> kEosTypes = {MAT_JC, MAT_METAL, MAT_FLUID, MAT_ZA};
// Types whose slot 4 is read as a damage property ID. None of them appears in
// apply_failure_presets, so the presets cannot overwrite what link_damage stored.
constexpr std::array<int, 10> kDamageLinkTypes = {MAT_ELASTIC, MAT_JC,    MAT_METAL,         MAT_FORMING,
                                                  MAT_FOAM,    MAT_CREEP, MAT_VISCO_PLASTIC, MAT_FORMING_R,
                                                  MAT_ZA,      MAT_HSS};
// Types whose slot 5 is read as a thermal property ID. MAT_TRIP is not listed because it takes two
// IDs, from slots 29 and 30, on a branch of its own.
constexpr std::array<int, 11> kThermalLinkTypes = {MAT_ELASTIC,       MAT_JC,        MAT_METAL, MAT_RIGID,
                                                   MAT_FORMING,       MAT_CREEP,     MAT_MOONEY_RIVLIN,
                                                   MAT_VISCO_PLASTIC, MAT_ZA,        MAT_HSS,   MAT_TARNVEL};
constexpr std::array<int, 11> kNoPlausibilityTypes = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, MAT_MOONEY_RIVLIN};
constexpr std::array<int, 4> kNoPlausibilityTypes2 = {MAT_JC_FIELD, MAT_TISSUE_DISPERSED, MAT_POWDER_BURN, MAT_TRIP};
// For these types a curve entry of kind 2 or higher switches off the GPU material update for the
// whole model, not just for the one material.
constexpr std::array<int, 6> kAnalyticCurveGpuTypes = {MAT_CREEP, MAT_GRANULAR_CAP, MAT_FORMING_R,
                                                       MAT_ZA,    MAT_TRIP,         MAT_HSS};

// ------------------------------------------------------- curve resolution

enum class CurveMode { required, when_given, no_error };

// One curve reference. With `required` an ID of 0 is an error as well; with `when_given` 0 is
// skipped and only an unknown ID is an error; with `no_error` an unknown ID puts 0 in the
// destination slot. A skipped reference leaves its destination slot untouched.
struct CurveLookup {
  bool from_fcn;  // the user ID is fcn k (else the card value of slot k)
  int k;
  int dest;  // slot that receives the internal index
  CurveMode mode;
};

// Only the first `count` items are valid. The rest are zero-filled and would read as a required
// curve in slot 0, so `count` must match the items listed.
struct CurveRule {
  int stored_type;
  int count;
  std::array<CurveLookup, 9> items;
  bool evaluate_elastic;  // E and nu from the entries of fcn 2 and fcn 3
  bool write_elastic;     // ... and written to slots 2 and 3
};

// The slot_ forms replace the ID by the index in the same slot, while the fcn_ forms take the ID
// from the record's curve references and write the index to a separate slot.
constexpr CurveLookup slot_req(int k) { return {false, k, k, CurveMode::required}; }
constexpr CurveLookup slot_opt(int k) { return {false, k, k, CurveMode::when_given}; }
constexpr CurveLookup fcn_opt(int k, int dest) { return {true, k, dest, CurveMode::when_given}; }
constexpr CurveLookup fcn_free(int k, int dest) { return {true, k, dest, CurveMode::no_error}; }

// One row per type; the array size has to grow with a new row. For example, fcn_opt(7, 27) of
// MAT_CREEP looks up the curve named by fcn 7 and stores its entry index in slot 27.
const std::array<CurveRule, 17> kCurveRules = {{
    {MAT_METAL, 1, {slot_req(7)}, false, false},
    {MAT_FORMING, 1, {slot_req(7)}, false, false},
    {MAT_FOAM, 1, {slot_req(7)}, false, false},
    {MAT_REBAR, 1, {slot_req(7)}, false, false},
    {MAT_ORTHOTROPIC_2, 1, {slot_req(15)}, false, false},
    {MAT_GRANULAR, 4, {slot_req(7), slot_req(8), slot_opt(9), slot_opt(10)}, false, false},
    {MAT_HJC_CONCRETE, 1, {slot_opt(26)}, false, false},
    {MAT_CREEP,
     9,
     {fcn_opt(2, 22), fcn_opt(3, 23), fcn_opt(7, 27), fcn_opt(8, 28), fcn_opt(9, 29), fcn_opt(10, 30),
      fcn_opt(11, 31), fcn_opt(12, 32), fcn_opt(13, 33)},
     true,
     false},
    {MAT_GRANULAR_CAP, 4, {slot_opt(7), slot_opt(8), fcn_opt(2, 31), fcn_opt(3, 32)}, false, false},
    {MAT_VISCO_PLASTIC, 1, {slot_opt(12)}, false, false},
    {MAT_FORMING_R,
     5,
     {slot_req(7), fcn_opt(8, 24), fcn_opt(9, 25), fcn_opt(10, 26), fcn_opt(11, 27)},
     false,
     false},
    {MAT_POWDER_BURN, 1, {slot_req(11)}, false, false},
    {MAT_ZA, 2, {fcn_free(2, 31), fcn_free(3, 32)}, true, false},
    {MAT_VISCOUS_FOAM, 2, {slot_req(8), slot_opt(9)}, false, false},
    {MAT_TRIP, 3, {fcn_opt(2, 33), fcn_opt(3, 34), slot_opt(27)}, false, false},
    {MAT_HSS,
     6,
     {fcn_opt(2, 31), fcn_opt(3, 32), fcn_opt(7, 33), fcn_opt(8, 34), fcn_opt(9, 35), fcn_opt(10, 36)},
     true,
     true},
    {MAT_TARNVEL, 3, {fcn_free(2, 38), fcn_free(3, 39), {false, 28, 28, CurveMode::no_error}}, true, true},
}};

// Replaces the user curve IDs of the type's curve slots by internal entry
// indices; E and nu (and from them G and K) may come from curves at 0.
void resolve_curves(MaterialStepContext& c) {
  const CurveRule* rule = nullptr;
  for (const CurveRule& r : kCurveRules) {
    if (r.stored_type == c.stored_type) rule = &r;
  }
  // A type without a row keeps its slots as they came from the card.
  if (rule == nullptr) return;
  if (c.stored_type == MAT_HSS) {
    // No lookup of the MAT_HSS row writes slots 37 to 39, so they are cleared here.
    for (int k = 37; k <= 39; ++k) c.slot(k) = 0.0;
  }
  const bool gpu_test = one_of(c.stored_type, kAnalyticCurveGpuTypes);
  int elastic_index[2] = {0, 0};
  for (int n = 0; n < rule->count; ++n) {
    const CurveLookup& item = rule->items[n];
    // The ID comes from the copy in c.card, not from the slot, since the slot itself receives the
    // index below. The copy must therefore be made before this function is called.
    const std::int32_t id = item.from_fcn ? c.fcn(item.k) : nint(c.card[item.k]);
    if (id == 0 && item.mode != CurveMode::required) continue;
    const int index = id == 0 ? 0 : curve_find_last(id);
    if (index == 0) {
      if (item.mode == CurveMode::no_error) {
        c.slot(item.dest) = 0.0;
        continue;
      }
      const CardPosition at = parameter_card_position(item.k);
      input_error(c.command(), c.record, c.line(at.line), at.field, kMessageInvalidCurveId, 1);
    }
    c.slot(item.dest) = as_float_slot(index);
    // The flag is only ever cleared here, so one such curve in any material decides for the model.
    if (gpu_test && curve_entry_kind(index) >= 2) material_flags.gpu_material_update = 0;
    // fcn 2 refers to the curve for E and fcn 3 to the one for nu. MAT_TRIP and MAT_GRANULAR_CAP
    // also record indices here, but their rows do not ask for the evaluation and leave just below.
    if (item.from_fcn && (item.k == 2 || item.k == 3)) elastic_index[item.k - 2] = index;
  }
  if (!rule->evaluate_elastic) return;
  bool changed = false;
  double value = 0;
  // The curve is read at abscissa 0. When the hook returns false, the value from the card stays in
  // force.
  if (elastic_index[0] != 0 && material_curve_hooks.value(elastic_index[0], 0.0, value)) {
    c.E = value;
    changed = true;
  }
  if (elastic_index[1] != 0 && material_curve_hooks.value(elastic_index[1], 0.0, value)) {
    c.nu = value;
    changed = true;
  }
  if (!changed) return;
  // Both moduli are renewed even if only one of E and nu changed, so the four constants stay
  // consistent. E = 210000 and nu = 0.3 give G = 210000 / 2.6 = 80769 and K = 210000 / 1.2 =
  // 175000.
  c.G = c.E / (2.0 * (1.0 + c.nu));
  c.K = c.E / (3.0 * (1.0 - 2.0 * c.nu));
  // Without this switch (MAT_CREEP, MAT_ZA) slots 2 and 3 keep the card values and only the
  // context carries the curve values.
  if (rule->write_elastic) {
    c.slot(2) = c.E;
    c.slot(3) = c.nu;
  }
}

// ------------------------------------------------------- elastic constants

// Slot of the bulk modulus on the cards that give the shear modulus (slot
// 2) and the bulk modulus in place of E and nu; 0 on every other card.
int bulk_modulus_slot(int t) {
  // A type added here also needs its case in settle_elastic_constants, where the conversion to E
  // and nu takes place; check_material_plausibility uses the same slot to place its messages.
  switch (t) {
    case MAT_JH_CERAMIC: return 20;
    case MAT_HJC_CONCRETE: return 22;
    case MAT_CERAMIC:
    case MAT_MMC: return 15;
    case MAT_CONCRETE:
    case MAT_CONCRETE_2018: return 7;
    default: return 0;
  }
}

// The first group of rules (E and nu of the card, or derived from shear and
// bulk moduli) and the second (G and K). E1 and nu1 receive the values after
// the first group, from which the derived slots 40-42 are computed.
void settle_elastic_constants(MaterialStepContext& c, double& E1, double& nu1) {
  const int t = c.stored_type;
  double E = c.slot(2);
  double nu = c.slot(3);
  switch (t) {
    case MAT_ORTHOTROPIC: nu = c.slot(5); break;
    case MAT_MULTILAYER_ORTHOTROPIC:
      nu = c.slot(5);
      // The largest of the three slots stands for E, so the isotropic G and K derived below come
      // from the stiffest of them.
      E = std::max({c.slot(2), c.slot(3), c.slot(7)});
      break;
    case MAT_JH_CERAMIC:
    case MAT_HJC_CONCRETE:
    case MAT_CERAMIC:
    case MAT_CONCRETE:
    case MAT_CONCRETE_2018:
    case MAT_MMC: {
      // G and K must be read before slots 2 and 3 are overwritten with E and nu. For G = 100 and K
      // = 200, nu = 400 / 1400 = 0.2857 and E = 200 * 1.2857 = 257.1. From here on slot 2 no
      // longer holds the shear modulus, nor does the card copy made later; c.G does.
      const double G = c.slot(2);
      const double K = c.slot(bulk_modulus_slot(t));
      nu = (3.0 * K - 2.0 * G) / (6.0 * K + 2.0 * G);
      E = 2.0 * G * (1.0 + nu);
      c.slot(2) = E;
      c.slot(3) = nu;
      break;
    }
    // The ratio in slot 5 is scaled by slot 2 over slot 3: 0.02 with moduli 140 and 10 becomes
    // 0.28.
    case MAT_COMPOSITE_DAMAGE: nu = c.slot(5) * c.slot(2) / c.slot(3); break;
    case MAT_COMPOSITE:
    case MAT_COMPOSITE_WOVEN: nu = c.slot(7) * c.slot(2) / c.slot(3); break;
    case MAT_MCC:
      // Slot 2 holds the Poisson's ratio on this card and is copied to slot 3, where other types
      // keep it. E still carries that same number, so E, G and K computed below are not moduli for
      // this type.
      nu = c.slot(2);
      c.slot(3) = c.slot(2);
      break;
    // A fixed positive E gives a rigid material finite, nonzero moduli whatever its card says in
    // slot 2.
    case MAT_RIGID: E = 1.0; break;
    default: break;
  }
  E1 = E;
  nu1 = nu;
  double K = E / (3.0 * (1.0 - 2.0 * nu));
  double G = E / (2.0 * (1.0 + nu));
  switch (t) {
    case MAT_FLUID:
      K = c.slot(2);
      G = c.slot(7);
      nu = 0.0;
      break;
    case MAT_MOONEY_RIVLIN:
    case MAT_BERGSTROM_BOYCE: K = c.slot(2); break;
    case MAT_TISSUE_DISPERSED: K = c.slot(9); break;
    case MAT_LEE_TARVER: {
      // Bulk modulus of the JWL form at relative volume 1 with the pressure
      // shift that makes the pressure vanish there; A R1 e^-R1 + B R2 e^-R2 +
      // omega * shift, where omega * shift = -(A e^-R1 + B e^-R2).
      const double A = c.slot(10), B = c.slot(11), R1 = c.slot(12), R2 = c.slot(13), omega = c.slot(14);
      const double rest = A * std::exp(-R1) + B * std::exp(-R2);
      // Both branches equal -rest apart from rounding; the test only keeps a zero omega out of the
      // division.
      const double shifted = omega != 0 ? omega * (-rest / omega) : -rest;
      G = c.slot(2);
      K = A * R1 * std::exp(-R1) + B * R2 * std::exp(-R2) + shifted;
      // Here K comes from the JWL constants and G from the card, so E and nu are derived backwards
      // from them to match.
      nu = (3.0 * K - 2.0 * G) / (6.0 * K + 2.0 * G);
      E = 2.0 * G * (1.0 + nu);
      break;
    }
    default: break;
  }
  c.E = E;
  c.nu = nu;
  c.G = G;
  c.K = K;
}

// ------------------------------------------------------- property links

// Damage link: the property's values into slots 60-67, 69 and 80-99.
void link_damage(MaterialStepContext& c, std::int32_t damage_id) {
  DamageProperty d;
  get_damage_property(damage_id, d, c.stored_type, c.default_rate, c.line(1));
  c.slot(80) = d.damage_type;
  c.slot(81) = d.failure_type;
  for (int k = 0; k < kDamageParameters; ++k) c.slot(82 + k) = d.parameters[k];
  c.slot(99) = d.factor;
  c.slot(98) = d.interface_flag;
  c.slot(69) = d.cap;
  for (int k = 1; k <= 8; ++k) {
    // The references are user IDs and are stored as internal indices in slots 60 to 67. A
    // reference of 0 means none is given, and its slot is left alone.
    if (d.references[k - 1] != 0) c.slot(59 + k) = as_float_slot(field_u2i(nint(d.references[k - 1])));
  }
  // An elastic material accepts damage types 5, 6 and 8 only.
  if (c.stored_type == MAT_ELASTIC && d.damage_type != 5 && d.damage_type != 6 && d.damage_type != 8) {
    input_error(c.command(), c.record, c.line(1), 5, kMessageInvalidDamageType, 1);
  }
}

// Failure-mode presets of types without a damage property of their own.
void apply_failure_presets(MaterialStepContext& c, std::int32_t& brittle) {
  // `brittle` is only ever set to 1, never reset, so it collects over all materials. Cases that
  // write 8 to slot 80 without setting it still count, because the caller tests that slot
  // afterwards.
  switch (c.stored_type) {
    case MAT_ORTHOTROPIC:
      // From 2 upwards the card value selects criterion 8 with failure mode 3 and its four
      // parameters; below 2 the value is itself the failure mode.
      if (c.slot(15) >= 2) {
        c.slot(80) = 8;
        c.slot(81) = 3;
        c.slot(82) = c.slot(9);
        c.slot(83) = c.slot(17);
        c.slot(84) = c.slot(18);
        c.slot(85) = c.slot(19);
        brittle = 1;
      } else {
        c.slot(81) = c.slot(15);
      }
      break;
    case MAT_HJC_CONCRETE:
      if (c.slot(25) == 2) {
        c.slot(86) = 1;
        if (c.slot(26) > 0) {
          c.slot(80) = 100;
          c.slot(83) = c.slot(26);
          c.slot(84) = 0;
          c.slot(85) = 0;
          material_flags.fracture_energy_output = 1;
        }
      }
      break;
    case MAT_CERAMIC:
      // A limit of 0 means none was given. It is replaced in the card slot first, so that slot 83
      // receives the substitute as well.
      if (c.slot(19) == 0) c.slot(19) = kNoLimit;
      c.slot(83) = c.slot(19);
      c.slot(80) = 8;
      c.slot(82) = c.slot(7);
      c.slot(84) = c.slot(13);
      c.slot(85) = c.slot(14);
      // Failure mode 3 is the default when the card leaves slot 22 at 0.
      c.slot(81) = c.slot(22) != 0 ? c.slot(22) : 3.0;
      brittle = 1;
      break;
    case MAT_CONCRETE:
    case MAT_CONCRETE_2018:
      c.slot(81) = 3;
      if (c.slot(23) != 0) {
        c.slot(80) = 8;
        c.slot(83) = c.slot(23);
        c.slot(84) = 0;
        c.slot(85) = 0;
      }
      break;
    case MAT_COMPOSITE:
    case MAT_COMPOSITE_WOVEN:
      if (c.slot(35) > 1) {
        c.slot(81) = 3;
        c.slot(80) = 0;
      }
      break;
    case MAT_COMPOSITE_DAMAGE:
      if (c.slot(39) > 1) {
        c.slot(81) = 3;
        c.slot(80) = 0;
      }
      break;
    case MAT_BERGSTROM_BOYCE: c.slot(81) = c.slot(22); break;
    case MAT_GLASS:
      c.slot(80) = 8;
      c.slot(85) = c.slot(12);
      c.slot(81) = 5;
      c.slot(83) = c.slot(10);
      c.slot(84) = c.slot(11);
      brittle = 1;
      break;
    default: break;
  }
}

// Thermal record into slots: type (first), five or six reals, curve slots.
void store_thermal(MaterialStepContext& c, const ThermalProperty& t, int type_slot, int real_slot, int reals,
                   int curve_slot, int curves) {
  // A type slot of 0 means the type is not stored; MAT_TRIP uses this for its two records.
  if (type_slot > 0) c.slot(type_slot) = t.type;
  for (int k = 0; k < reals; ++k) c.slot(real_slot + k) = t.reals[k];
  for (int k = 0; k < curves; ++k) c.slot(curve_slot + k) = t.curves[k];
}

// Line of a material command's first data line: 2 when a title line comes
// first.
int first_data_line(const CommandRows& rows, int r) {
  return trim_blanks(rows.text(r).substr(0, kTitleLength)).empty() ? 1 : 2;
}

// Position (1 .. 100) of the user ID in the list of library materials; 0
// when it is not a library material.
int hidden_position(std::int32_t id) {
  for (int k = 1; k <= kLibraryMaterialSlots; ++k) {
    // An entry of 0 in the list is an empty place and never matches.
    if (library_material_ids[k] != 0 && library_material_ids[k] == id) return k;
  }
  return 0;
}

// Input checks of the material commands before they are copied: the ID range
// (an ID outside it would never be placed and leave an empty record behind),
// the type code, and duplicate IDs. `order` receives the records in
// ascending (ID, record) order.
void check_material_commands(const CommandRows& rows, std::vector<int>& order) {
  for (int r = 1; r <= rows.count; ++r) {
    const std::int32_t id = rows.int_at(r, 1);
    const std::int32_t type = rows.int_at(r, 2);
    const int line = first_data_line(rows, r);
    if (type < 1 || type > kMaterialTypeCount) {
      input_error(kCodeMaterialCommands, r, line, 1, kMessageInvalidMaterialType, 1);
    }
    if (id < 1 || id > kLargestMaterialId) {
      input_error(material_command(type), r, line, 1, kMessageInvalidMaterialId, 1);
    }
  }
  order.resize(static_cast<std::size_t>(rows.count));
  std::iota(order.begin(), order.end(), 1);
  // Equal IDs are ordered by record number. That makes the result of the unstable sort unique and
  // puts the commands of a duplicated ID in reading order, which the search below relies on.
  std::sort(order.begin(), order.end(), [&](int a, int b) {
    const std::int32_t ia = rows.int_at(a, 1), ib = rows.int_at(b, 1);
    return ia != ib ? ia < ib : a < b;
  });
  // Of all IDs given more than once, the one whose first command comes
  // earliest is reported, on its second command.
  int first = 0, second = 0;
  // Equal IDs are neighbours now, so comparing adjacent entries finds every group. IDs 7, 3, 7, 3
  // in records 1 to 4 sort to records 2, 4, 1, 3. The pairs are (2, 4) and (1, 3); record 1 comes
  // earliest, so the error is placed on record 3.
  for (std::size_t n = 1; n < order.size(); ++n) {
    const int a = order[n - 1], b = order[n];
    if (rows.int_at(a, 1) != rows.int_at(b, 1)) continue;
    if (n >= 2 && rows.int_at(order[n - 2], 1) == rows.int_at(a, 1)) continue;  // not the group's first pair
    if (first == 0 || a < first) {
      first = a;
      second = b;
    }
  }
  if (second != 0) {
    input_error(material_command(rows.int_at(second, 2)), second, first_data_line(rows, second), 1,
                kMessageMultiplyDefinedMaterialId, 1);
  }
}

// Writes a warning and raises the flag for suspicious materials; it does not report an input
// error. An empty label leaves the value out.
void write_unusual(std::string_view text, std::int32_t id, std::string_view value_label, double value) {
  att_int(text, id, static_cast<int>(text.size()), 10);
  if (!value_label.empty()) att_real(value_label, value, static_cast<int>(value_label.size()), 12);
  att_blank_line();
  raise_warning_flag(kSuspiciousMaterialFlag);
}

}  // namespace

// One reciprocal second in the model's time unit: in milliseconds the time factor is 1000 and the
// rate is 0.001.
double default_reference_strain_rate(int unit_system) {
  const double per_second = model_factor(unit_system, kQuantityTime);
  return per_second > 0 ? 1.0 / per_second : 1.0;
}

// Each record takes one entry for its ID, one for its type and kMaterialSlots entries each for the
// curve references and the reals. A count of 0 or less allocates nothing.
void allocate_material_records(int count) {
  if (count <= 0) return;
  db_extend("ip_mat_i2u", 0, count, "i");
  db_extend("ip_mat_type", 0, count, "i");
  db_extend("ip_mat_fcn", 0, count * kMaterialSlots, "i");
  db_extend("ip_mat_parm", 0, count * kMaterialSlots, "r");
}

// Impossible constants are reported as input errors first; values that are merely unusual give
// warnings, and only when the unit system is known. It has to run after the type's step, since it
// judges the final constants and the samples in the context.
void check_material_plausibility(const MaterialStepContext& c) {
  const int t = c.stored_type;
  const double density = c.slot(1);
  const auto reject = [&c](int k, int message) {
    const CardPosition at = parameter_card_position(k);
    input_error(c.command(), c.record, c.line(at.line), at.field, message, 1);
  };
  // The conditions are written as negated comparisons so that a NaN is rejected too.
  if (!(density > 0)) reject(1, kMessageInvalidDensity);
  const int bulk_slot = t == MAT_LEE_TARVER ? 2 : bulk_modulus_slot(t);
  if (bulk_slot != 0) {
    // Shear and bulk modulus: nu = (3 K - 2 G) / (6 K + 2 G) is negative
    // for G above 1.5 K. The bulk modulus of the Lee-Tarver card follows
    // from its JWL constants, so its shear modulus takes the blame.
    if (bulk_slot != 2 && !(c.slot(bulk_slot) > 0)) reject(bulk_slot, kMessageInvalidBulkModulus);
    if (!(c.G > 0)) reject(2, kMessageInvalidShearModulus);
    // G = 200 with K = 100 gives nu = (300 - 400) / (600 + 400) = -0.1 and is reported on the bulk
    // modulus.
    if (!(c.nu >= 0 && c.nu < 0.5)) reject(bulk_slot, kMessageShearModulusAboveOneAndHalfBulk);
  } else if (t == MAT_FLUID || t == MAT_BERGSTROM_BOYCE) {
    // The card's modulus is the bulk modulus (the step derives E from it).
    if (!(c.card[2] > 0)) reject(2, kMessageInvalidBulkModulus);
  } else if (t == MAT_MCC) {
    // The Poisson's ratio stands in slot 2; the moduli follow from the
    // swelling line and the pressure.
    if (!(c.nu >= 0 && c.nu < 0.5)) reject(2, kMessageInvalidPoissonsRatio);
    return;
  } else {
    if (!(c.E > 0)) reject(2, kMessageInvalidYoungsModulus);
    if (t == MAT_RIGID || t == MAT_JC_FIELD) return;
    // The slot whose Poisson's ratio the set-up takes (or the first of the
    // values it derives it from).
    int nu_slot = 3;
    if (t == MAT_ORTHOTROPIC || t == MAT_MULTILAYER_ORTHOTROPIC || t == MAT_COMPOSITE_DAMAGE) nu_slot = 5;
    if (t == MAT_COMPOSITE || t == MAT_COMPOSITE_WOVEN) nu_slot = 7;
    if (!(c.nu >= 0 && c.nu < 0.5)) reject(nu_slot, kMessageInvalidPoissonsRatio);
  }
  const int unit_system = model_unit_system;
  // The limits below are in SI units, so without a known unit system there is nothing to compare
  // them with.
  if (unit_system < 1 || unit_system > kUnitSystemCount) return;

  if (t != MAT_FOAM) {
    // Dividing by the model's factor gives kg/m3: 7.8e-9 in a tonne-millimetre system, whose
    // factor is 1e-12, becomes 7800.
    const double rho = density / model_factor(unit_system, kQuantityDensity);
    if (rho < 500 || rho > 20000) write_unusual("Unusual density of material with id ", c.user_id, "  density = ", rho);
  }
  // A K that is zero, negative or not finite is replaced by the value from E and nu, so the square
  // root below gets a usable modulus.
  const double K = c.K > 0.0 && std::isfinite(c.K) ? c.K : c.E / (3.0 * (1.0 - 2.0 * c.nu));
  // Bulk sound speed in m/s: K = 175e9 Pa and a density of 7800 kg/m3 give about 4740.
  const double speed = std::sqrt(K / density) / model_factor(unit_system, kQuantityVelocity);
  if (speed < 100 || speed > 10000) {
    write_unusual("Unusual speed-of-sound in material with id ", c.user_id, "  c = ", speed);
  }
  // The yield sample may be absent, which kMissingValue marks; the softening test compares against
  // it and is skipped along with it.
  if ((t == MAT_JC || t == MAT_METAL || t == MAT_FORMING) && c.yield_sample != kMissingValue) {
    const double yield = c.yield_sample / model_factor(unit_system, kQuantityStress);
    if (yield < 1e6 || yield > 3e9) {
      write_unusual("Unusual yield stress in material with id ", c.user_id, "  yield stress = ", yield);
    }
    if (c.softening_sample < 0.5 * c.yield_sample) {
      write_unusual("Unusual softening in material with id ", c.user_id, "", 0);
    }
  }
}

// Sets up every material record, echoes it to the report and raises brittle_damage_flag if any
// material needs it; the flag is never cleared here, so the caller supplies its start value.
void setup_material_properties(std::int32_t& brittle_damage_flag) {
  check_property_ids();
  const CommandRows rows = command_rows(kCodeMaterialCommands);
  const int count = rows.count;
  model_counts.material_count = count;
  // Ascending user IDs (unique once checked); the rows stay as read.
  std::vector<int> order;
  check_material_commands(rows, order);
  // A row may hold fewer reals than a record has slots; the slots beyond it are set to zero rather
  // than left with old contents.
  const int n = std::min(rows.reals, kMaterialSlots);
  for (int m = 1; m <= count; ++m) {
    const int r = order[static_cast<std::size_t>(m - 1)];
    pool_i[ip_mat_i2u + m - 1] = rows.int_at(r, 1);
    pool_i[ip_mat_type + m - 1] = rows.int_at(r, 2);
    for (int k = 1; k <= kMaterialSlots; ++k) {
      mat_parm(m, k) = k <= n ? rows.real_at(r, k) : 0.0;
      mat_fcn(m, k) = k <= n ? nint(rows.ref_at(r, k)) : 0;
    }
  }

  const int unit_system = model_unit_system;
  const double default_rate = default_reference_strain_rate(unit_system);

  if (count == 0) {
    // With no materials the GPU update is switched off and nothing is echoed.
    material_flags.gpu_material_update = 0;
    return;
  }
  echo_int("[ MATERIAL PROPERTIES ]", 0, 23, 0);
  echo_blank_line();

  const int eos_count = std::max(keyword_record_counts[kCodeEquationOfState], 0);
  std::int32_t hidden_damage[kHiddenSlots] = {};
  std::int32_t hidden_thermal[kHiddenSlots] = {};
  bool damage_section = false;
  bool thermal_section = false;
  bool all_rigid = true;

  // In set-up-only mode an error in the constants of one material leaves
  // the others to be checked.
  for (int m = 1; m <= count; ++m) {
    passing_input_errors([&] {
    MaterialStepContext c;
    c.m = m;
    // Messages must name the command row as it was read, while the slots belong to the sorted
    // record m.
    c.record = order[static_cast<std::size_t>(m - 1)];
    c.user_id = pool_i[ip_mat_i2u + m - 1];
    c.stored_type = pool_i[ip_mat_type + m - 1];
    c.default_rate = default_rate;
    c.unit_system = unit_system;
    const int t = c.stored_type;
    set_message_context(c.command(), c.record, 0, 0);
    if (t != MAT_RIGID) all_rigid = false;

    std::int32_t eos_id = 0;
    if (one_of(t, kEosTypes)) {
      eos_id = nint(c.slot(6));
      c.slot(100) = as_float_slot(eos_id);
    }

    std::string card_title(rows.text(c.record).substr(0, kTitleLength));
    card_title.resize(kTitleLength, ' ');
    std::string title(kTitleLength, ' ');
    copy_title(card_title, title, c.has_title);

    double E1 = 0, nu1 = 0;
    // This comes before the card copy further down, so c.card holds the settled E and nu and not
    // the shear and bulk moduli some cards give.
    settle_elastic_constants(c, E1, nu1);

    std::int32_t damage_id = 0;
    if (one_of(t, kDamageLinkTypes)) {
      damage_id = nint(c.slot(4));
      if (damage_id != 0) link_damage(c, damage_id);
    }
    apply_failure_presets(c, brittle_damage_flag);

    std::int32_t thermal_id = 0, trip_ids[2] = {0, 0};
    if (one_of(t, kThermalLinkTypes)) {
      thermal_id = nint(c.slot(5));
      if (thermal_id != 0) {
        ThermalProperty p;
        get_thermal_property(thermal_id, p, t, {c.line(1), 6});
        store_thermal(c, p, 70, 71, 6, 77, 3);
      }
    } else if (t == MAT_TRIP) {
      for (int i = 0; i < 2; ++i) {
        trip_ids[i] = nint(c.slot(29 + i));
        if (trip_ids[i] == 0) continue;
        const CardPosition at = parameter_card_position(29 + i);
        ThermalProperty p;
        get_thermal_property(trip_ids[i], p, t, {c.line(at.line), at.field});
        // The first record fills slots 50 to 54 and 60 to 63, the second 55 to 59 and 64 to 67, so
        // the two do not overlap.
        store_thermal(c, p, 0, 50 + 5 * i, 5, 60 + 4 * i, 4);
      }
    }

    echo_int(fitted_report_label("MATERIAL ID"), c.user_id, 30, 1);
    echo_text(fitted_report_label("TITLE"), title, 30);
    std::int32_t calibration = 0, revision = 0;
    std::string object_id, object_title;
    if (find_material_object(1, c.user_id, calibration, revision, object_id, object_title) != 0) {
      echo_text(fitted_report_label("Type"), "Object", 30);
      echo_text(fitted_report_label("OBJECT ID"), std::string_view(object_id).substr(0, 80), 30);
      echo_int(fitted_report_label("Calibration number"), calibration, 30, 1);
      echo_int(fitted_report_label("Revision number"), revision, 30, 1);
    }

    const int hidden = hidden_position(c.user_id);
    if (hidden != 0) {
      // The echo of a library material is held back from here to the end of its turn. Its property
      // IDs go into the hidden lists for the section writers and do not by themselves cause a
      // section to be written.
      echo_suppressed = 1;
      hidden_damage[hidden - 1] = damage_id;
      hidden_thermal[hidden - 1] = thermal_id;
    } else {
      if (damage_id != 0) damage_section = true;
      if (thermal_id != 0) thermal_section = true;
    }
    if (damage_id != 0) echo_int(fitted_report_label("Damage property ID"), damage_id, 30, 1);
    if (thermal_id != 0) echo_int(fitted_report_label("Thermal property ID"), thermal_id, 30, 1);
    if (t == MAT_TRIP && trip_ids[0] != 0) {
      echo_int(fitted_report_label("Thermal property ID1"), trip_ids[0], 30, 1);
      echo_int(fitted_report_label("Thermal property ID2"), trip_ids[1], 30, 1);
    }

    // The copy is taken once the constants and links are in place and before the curve lookup,
    // which replaces user curve IDs by internal indices. It remains the only place where the IDs
    // can still be read.
    for (int k = 1; k <= kMaterialSlots; ++k) c.card[k] = c.slot(k);
    resolve_curves(c);

    if (material_writes_type_line(t)) echo_text(fitted_report_label("Type"), material_display_name(t), 30);
    if (material_writes_density_line(t)) echo_real(fitted_report_label("Density"), c.slot(1), 30);
    // A type without a step of its own gets a null pointer and goes straight on. The step sees
    // resolved curve indices and may still change the context's constants.
    if (const MaterialTypeStep step = material_type_step(t)) step(c);
    check_strength_constants(c);

    // Catches criterion 8 from a damage property or a preset, as well as a request made by the
    // type's step through the context.
    if (c.slot(80) == 8 || c.brittle_damage) brittle_damage_flag = 1;
    if (eos_id != 0) echo_equation_of_state(eos_id, eos_count, c.record, t, c.line(1));
    echo_blank_line();
    // Slots 40 to 42 are the uniaxial-strain modulus, the Lame constant and the shear modulus from
    // E1 and nu1, so values from curves do not enter them. For E1 = 210000 and nu1 = 0.3 they are
    // 282692, 121154 and 80769; the first less the second is twice the third.
    c.slot(40) = E1 * (1.0 - nu1) / ((1.0 + nu1) * (1.0 - 2.0 * nu1));
    c.slot(41) = E1 * nu1 / ((1.0 + nu1) * (1.0 - 2.0 * nu1));
    c.slot(42) = E1 / (2.0 * (1.0 + nu1));
    // Slots 43 and 44 take G and K as they stand now, including changes made by curves or the
    // type's step. They can therefore differ from what slots 40 to 42 imply.
    c.slot(43) = c.G;
    c.slot(44) = c.K;
    if (!one_of(t, kNoPlausibilityTypes) && !one_of(t, kNoPlausibilityTypes2)) {
      check_material_plausibility(c);
    }
    });
    // The reset stands outside the guarded block so that it also happens when an input error ends
    // the block early; otherwise the next material would not be echoed.
    echo_suppressed = 0;
  }

  // A model of rigid materials alone does not use the GPU material update.
  if (all_rigid) material_flags.gpu_material_update = 0;
  // A section appears only if at least one material outside the library refers to such a property.
  if (damage_property_count() > 0 && damage_section) write_damage_section(hidden_damage);
  if (thermal_property_count() > 0 && thermal_section) write_thermal_section(hidden_thermal);
}
