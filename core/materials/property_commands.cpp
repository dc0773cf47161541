#include "core/materials/property_commands.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "core/database/file_units.h"
#include "core/database/fixed_format.h"
#include "core/database/run_paths.h"
#include "core/input/keyword_codes.h"
#include "core/input/keyword_registry.h"
#include "core/input/message_codes.h"
#include "core/input/messages.h"
#include "core/input/report_writers.h"
#include "core/input/command_rows.h"
#include "core/materials/material_curves.h"
#include "core/materials/material_record.h"
#include "core/mesh/element_exports.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/material_history.h"
#include "core/mesh/model_counts.h"

namespace {


constexpr int kTitleLength = 80;
constexpr int kFailureUnit = 234;

// Damage types: report name and parameter labels.
struct DamageTypeInfo {
  std::string_view name;
  std::array<std::string_view, 9> labels;
};
constexpr std::array<DamageTypeInfo, 16> kDamageTypes = {{
    {"none", {}},
    {"Johnson-Cook", {"D1", "D2", "D3", "D4", "D5", "eps0", "T0", "Tm"}},
    {"Cockcroft-Latham", {"Wc", "GI", "sigs", "ts", "as", "bs"}},
    {"Quentar isotropic", {"Aqnt", "Bqnt", "Wqnt"}},
    {"Quentar anisotropic", {"Aqnt", "Bqnt", "Cqnt", "Wqnt"}},
    {"strain", {"Egeo_fail", "Emax_fail", "Emin_fail", "Evol_fail", "Edev_fail"}},
    {"Quentar", {"Wc", "n"}},
    {"MTSB", {"an", "bn", "a1", "b1"}},
    {"brittle", {"sigs", "Kc", "ts", "as", "bs"}},
    {"C-L anisotropic", {"Wc1", "Wc2", "Wc3"}},
    {"C-L (0/45/90)", {"Wc0", "Wc45", "Wc90"}},
    {"Adiabatic shear band", {"h0", "h1", "h2", "h3", "h4", "dmg_max"}},
    {"Hosford-Coulomb", {"a", "b", "c", "n", "Ta", "Tb", "sigs", "ts", "as"}},
    {"Xue-Wierzbicki", {"c1", "c2", "c3", "c4", "n"}},
    {"C-L regularize", {"Wc", "ratio0", "dmg0", "c"}},
    {"Goldthorpe", {"S", "A", "cap"}},
}};

// Equation-of-state types: report name (10 characters) and parameter labels.
struct EosTypeInfo {
  std::string_view name;
  std::array<std::string_view, 10> labels;
};
constexpr std::array<EosTypeInfo, 6> kEosTypes = {{
    {"", {}},
    {"Gruneisen ", {"S", "Gamma", "L", "Pcut"}},
    {"Polynomial", {"A", "B", "C"}},
    {"Tait      ", {"gamma"}},
    {"JWL       ", {"A", "B", "R1", "R2", "Omega", "E0"}},
    {"Tillotson ", {"a", "b", "A", "B", "alpha", "beta", "eps_0", "eps_liquid", "eps_vapor", "rho_IV"}},
}};

constexpr std::string_view kThermalTypeNames[] = {"none", "constant", "temperature dependent"};

// Title of a property record, at most 80 characters.
std::string property_title(const CommandRows& rows, int r) {
  return std::string(rows.text(r).substr(0, kTitleLength));
}

bool has_title(const CommandRows& rows, int r) { return rows.titled(r); }

bool in_list(const std::int32_t* list, std::int32_t id) {
  if (list == nullptr) return false;
  for (int k = 0; k < 100; ++k) {
    if (list[k] != 0 && list[k] == id) return true;
  }
  return false;
}

// Damage record r as the command stores it.
DamageProperty stored_damage(const CommandRows& rows, int r) {
  DamageProperty d;
  d.failure_type = rows.int_at(r, 2);
  d.interface_flag = rows.int_at(r, 3);
  d.damage_type = rows.int_at(r, 4);
  d.factor = rows.real_at(r, 1);
  d.cap = rows.real_at(r, 2);
  for (int k = 0; k < kDamageParameters; ++k) {
    d.parameters[k] = rows.real_at(r, k + 3);
    d.references[k] = rows.ref_at(r, k + 3);
  }
  return d;
}

ThermalProperty stored_thermal(const CommandRows& rows, int r) {
  ThermalProperty t;
  t.type = rows.int_at(r, 2);
  for (int k = 0; k < kThermalReals; ++k) {
    t.reals[k] = rows.real_at(r, k + 1);
    t.curves[k] = nint(rows.ref_at(r, k + 1));
  }
  return t;
}

// The first record of the rows with that ID; 0 when none.
int first_record_with_id(const CommandRows& rows, std::int32_t id) {
  for (int r = 1; r <= rows.count; ++r) {
    if (rows.int_at(r, 1) == id) return r;
  }
  return 0;
}

// Message command id of damage record r: the family member of its type.
int damage_command(const CommandRows& rows, int r) {
  return message_command_id(kCodeDamageProperty, rows.int_at(r, 4));
}

// Constants of the damage laws whose sign the law needs (parameter k from
// 0, as the law reads it) and the temperatures of the Johnson-Cook law in
// order; a parameter given by a field or function is not checked here.
// Parameter k stands on the line after the ID line, eight to a line. A
// negative critical work, failure strain or strain scale lowers the damage
// instead of raising it or never lets a point fail, a negative time constant
// makes the damage grow without bound, and a divisor of 0 (a critical value,
// an exponent taken as 1 / n) makes it infinite or NaN at once. A reference
// temperature at or above the melting temperature turns the thermal factor
// over.
void check_damage_constants(const CommandRows& rows, int r, int id_line) {
  enum Sign { kNotNegative, kPositive, kNotPositive };
  struct Rule {
    int damage_type;
    Sign sign;
    int k;
  };
  static constexpr Rule kRules[] = {
      {1, kNotNegative, 5},                                                // JC: reference strain rate
      {2, kNotNegative, 0}, {2, kNotNegative, 3},                          // CL: Wc, spall time constant
      {3, kPositive, 2},                                                   // isotropic: critical value W
      {5, kNotNegative, 0}, {5, kNotNegative, 1}, {5, kNotPositive, 2},    // strain: geometric, largest,
      {5, kNotNegative, 4},                                                //  smallest, deviatoric failure strain
      {8, kPositive, 0},    {8, kNotNegative, 2},                          // brittle: spall strength, time constant
      {9, kNotNegative, 0}, {9, kNotNegative, 1}, {9, kNotNegative, 2},    // critical works per direction
      {10, kNotNegative, 0}, {10, kNotNegative, 1}, {10, kNotNegative, 2},
      {11, kNotNegative, 0}, {11, kNotNegative, 4}, {11, kNotNegative, 5}, // shear band: h0, h4, largest damage
      {12, kPositive, 0},   {12, kNotNegative, 1}, {12, kPositive, 3},     // Hosford-Coulomb: a, b, n,
      {12, kNotNegative, 6}, {12, kNotNegative, 7},                        //  spall strength, time constant
      {13, kNotNegative, 0}, {13, kNotNegative, 2}, {13, kPositive, 4},    // Xue-Wierzbicki: c1, c3, n
      {14, kPositive, 0},   {14, kNotNegative, 1},                         // regularised CL: Wc, ratio0
      {15, kPositive, 0},   {15, kNotNegative, 1},                         // Goldthorpe: S, A
  };
  const int type = rows.int_at(r, 4);
  const int command = damage_command(rows, r);
  auto parameter = [&](int k) { return rows.real_at(r, k + 3); };
  auto given = [&](int k) { return rows.ref_at(r, k + 3) == 0; };
  auto refuse = [&](int k) { input_error(command, r, id_line + 1 + k / 8, k % 8 + 1, kMessageInvalidValue, 1); };
  for (const Rule& s : kRules) {
    if (s.damage_type != type || !given(s.k)) continue;
    const double v = parameter(s.k);
    const bool ok = s.sign == kNotNegative ? v >= 0.0 : s.sign == kPositive ? v > 0.0 : v <= 0.0;
    if (!ok) refuse(s.k);
  }
  if (type == 1 && given(6) && given(7) && parameter(7) != 0.0 && !(parameter(6) < parameter(7))) refuse(7);
  // The irregularization factor and its cap (fields 4 and 5 of the ID line)
  // scale the criterion: not negative.
  for (const int k : {1, 2})
    if (!(rows.real_at(r, k) >= 0.0)) input_error(command, r, id_line, k + 3, kMessageInvalidValue, 1);
}

void duplicate_ids(int code, int message) {
  const CommandRows rows = command_rows(code);
  for (int i = 1; i <= rows.count; ++i) {
    for (int j = i + 1; j <= rows.count; ++j) {
      if (rows.int_at(i, 1) != rows.int_at(j, 1)) continue;
      const int command = code == kCodeDamageProperty ? damage_command(rows, j) : code;
      input_error(command, j, has_title(rows, j) ? 2 : 1, 1, message, 1);
    }
  }
}

}  // namespace

int damage_property_count() { return std::max(keyword_record_counts[kCodeDamageProperty], 0); }
int thermal_property_count() { return std::max(keyword_record_counts[kCodeThermalProperty], 0); }

void get_thermal_property(int id, ThermalProperty& out, int stored_type, PropertyIdField where) {
  const CommandRows rows = command_rows(kCodeThermalProperty);
  const int r = first_record_with_id(rows, id);
  if (r == 0) input_error(material_command(stored_type), -1, where.line, where.field, kMessageInvalidThermalPropertyCommandId, 1);
  out = stored_thermal(rows, r);
  const int line = has_title(rows, r) ? 2 : 1;
  // Expansion, heat capacity and conductivity given as numbers are 0 or
  // more, the conversion fraction lies in [0, 1]: each is named at its own
  // field, not at the material that uses the property.
  for (int k = 0; k < 4; ++k) {
    const double v = out.reals[k];
    const bool bad = k == 3 ? !(v >= 0.0 && v <= 1.0) : !(std::isfinite(v) && v >= 0.0);
    if (out.curves[k] == 0 && bad) input_error(kCodeThermalProperty, r, line, k + 2, kMessageInvalidValue, 1);
  }
  const std::int32_t references[3] = {out.curves[0], out.curves[1], out.curves[2]};
  if (out.reals[3] == 0) out.reals[3] = 0.9;
  for (int c = 0; c < 3; ++c) {
    const std::int32_t ref = references[c];
    if (ref == 0) continue;
    const int index = curve_find_first(ref);
    if (index == 0) input_error(kCodeThermalProperty, r, line, c + 2, kMessageInvalidCurveId, 1);
    if (c == 0) {
      out.curves[0] = curve_entry_count() + index;
      out.curves[3] = index;
    } else {
      out.curves[c] = index;
    }
    if (out.reals[3] == 0) out.reals[3] = 0.9;
  }
  out.reals[0] *= 3.0;
  if (out.reals[1] == 0) out.reals[1] = kNoLimit;
}

void get_damage_property(int id, DamageProperty& out, int stored_type, double default_rate, int line) {
  const CommandRows rows = command_rows(kCodeDamageProperty);
  const int r = first_record_with_id(rows, id);
  if (r == 0) input_error(material_command(stored_type), -1, line, 5, kMessageInvalidDamagePropertyCommandId, 1);
  out = stored_damage(rows, r);
  // Failure types: 0 zero stress, 1 erosion, 2-5 and 7 node splitting.
  if (out.failure_type < 0 || out.failure_type == 6 || out.failure_type > 7)
    input_error(damage_command(rows, r), r, has_title(rows, r) ? 2 : 1, 2, kMessageInvalidValue, 1);

  if (out.failure_type == 4) material_flags.mixed_crack_flag = 1;
  if (out.failure_type == 2) material_flags.node_splitting_flag = 1;
  if (out.failure_type == 3 || out.failure_type == 4) material_flags.failure_flag = 1;
  if (out.factor != 0) {
    material_flags.damage_flag = 1;
    if (out.cap == 0) out.cap = 1.0;
  }
  for (const double ref : out.references) {
    if (ref != 0) material_flags.gpu_material_update = 0;
  }
  double* p = out.parameters;
  switch (out.damage_type) {
    case 1:
      if (p[5] == 0) p[5] = default_rate;
      break;
    case 4:
      // The anisotropic Quentar criterion is only defined for a total strain
      // without shear components, which solid elements practically never
      // keep; a material that refers to it is refused here rather than
      // stopping the run at the first sheared point.
      input_error(damage_command(rows, r), r, has_title(rows, r) ? 2 : 1, 0, kMessageInvalidDamageType, 1);
      material_flags.gpu_material_update = 0;
      break;
    case 8:
      // A negative toughness or exponent of the crack-front law would stop
      // every crack or let it jump at once: refused (data line after the ID).
      for (const int k : {1, 3})
        if (!(p[k] >= 0.0))
          input_error(damage_command(rows, r), r, has_title(rows, r) ? 3 : 2, k + 1, kMessageInvalidValue, 1);
      if (p[1] == 0) p[1] = kNoLimit;
      material_flags.damage_flag = 1;
      break;
    case 11:
      if (p[5] == 0) p[5] = 1.0;
      break;
    case 14:
      material_flags.cl_regularize_flag = 1;
      if (p[1] == 0) p[1] = 1.0;
      if (p[3] == 0) p[3] = 1.0;
      break;
    default: break;
  }
}

void echo_equation_of_state(int eos_id, int eos_count, int record, int stored_type, int line) {
  int e = 0;
  for (int i = 1; i <= eos_count; ++i) {
    if (pool_i[ip_eos_i2u + i - 1] == eos_id) {
      e = i;
      break;
    }
  }
  if (e == 0) input_error(material_command(stored_type), record, line, 7, kMessageInvalidEosId, 1);
  const int type = pool_i[ip_eos_type + e - 1];
  // The stress update computes these five forms only; any other type would
  // leave the pressure of the parts that use it silently uncomputed.
  if (type < 1 || type > 5) input_error(material_command(stored_type), record, line, 7, kMessageInvalidEquationOfStateType, 1);
  const std::int64_t parm = ip_eos_parm + static_cast<std::int64_t>(e - 1) * kEosParameters;
  if (type == 1 && pool_r[parm + 3] == 0) pool_r[parm + 3] = -1.0e20;
  const EosTypeInfo& info = kEosTypes[type];
  echo_text(fitted_report_label("Equation-of-state type"), info.name, 30);
  for (std::size_t k = 0; k < info.labels.size() && !info.labels[k].empty(); ++k) {
    echo_real(fitted_report_label(info.labels[k]), pool_r[parm + static_cast<std::int64_t>(k)], 30);
  }
}

void echo_damage_property(std::int32_t id, const DamageProperty& d, const std::string& title) {
  echo_int(fitted_report_label("DAMAGE ID"), id, 30, 1);
  echo_text(fitted_report_label("TITLE"), std::string_view(title).substr(0, kTitleLength), 30);
  const bool known = d.damage_type >= 0 && d.damage_type < static_cast<int>(kDamageTypes.size());
  echo_text(fitted_report_label("Type"), known ? kDamageTypes[d.damage_type].name : std::string_view{}, 30);
  switch (d.failure_type) {
    case 0: echo_text(fitted_report_label("Failure type"), "zero stress", 30); break;
    case 1: echo_text(fitted_report_label("Failure type"), "element erosion", 30); break;
    case 2:
    case 3:
    case 4:
    case 5:
    case 7: {
      constexpr std::string_view kDirections[] = {"strain based", "stress based", "mixed", "accumulated direction",
                                                  "", "strain based, cubic"};  // 6 is refused
      echo_text(fitted_report_label("Failure type"), "node splitting", 30);
      echo_text(fitted_report_label("Crack direction"), kDirections[d.failure_type - 2], 30);
      break;
    }
    default: break;
  }
  if (d.failure_type >= 2) {
    echo_text(fitted_report_label("Material interface cracks"), d.interface_flag == 0 ? "allowed" : "not allowed", 30);
  }
  if (d.damage_type != 5 && d.damage_type != 8) {
    echo_real(fitted_report_label("Irregularization factor"), d.factor, 30);
    echo_real(fitted_report_label("Irregularization cap"), d.factor != 0 && d.cap == 0 ? 1.0 : d.cap, 30);
  }
  if (known) {
    const auto& labels = kDamageTypes[d.damage_type].labels;
    for (std::size_t k = 0; k < labels.size() && !labels[k].empty(); ++k) {
      double value = d.parameters[k];
      if (d.damage_type == 1 && k == 2) value = std::fabs(value);
      echo_real(fitted_report_label(labels[k]), value, 30);
    }
  }
  if ((d.damage_type == 2 && d.failure_type >= 2 && d.parameters[1] > 0) ||
      (d.damage_type == 8 && d.failure_type >= 2)) {
    material_flags.fracture_energy_output = 1;
  }
  echo_blank_line();
}

void echo_thermal_property(std::int32_t id, const ThermalProperty& t, const std::string& title) {
  echo_int(fitted_report_label("THERMAL ID"), id, 30, 1);
  echo_text(fitted_report_label("TITLE"), std::string_view(title).substr(0, kTitleLength), 30);
  echo_text(fitted_report_label("Type"), t.type >= 0 && t.type <= 2 ? kThermalTypeNames[t.type] : std::string_view{},
            30);
  if (t.type == 1) {
    if (t.curves[0] != 0) {
      echo_int(fitted_report_label("Heat expansion curve"), t.curves[0], 30, 1);
    } else {
      echo_real(fitted_report_label("Heat expansion coefficient"), t.reals[0], 30);
    }
    if (t.curves[1] != 0) {
      echo_int(fitted_report_label("Heat capacity curve"), t.curves[1], 30, 1);
    } else {
      echo_real(fitted_report_label("Heat capacity"), t.reals[1] == 0 ? kNoLimit : t.reals[1], 30);
    }
    if (t.curves[2] != 0) {
      echo_int(fitted_report_label("Thermal conductivity curve"), t.curves[2], 30, 1);
    } else {
      echo_real(fitted_report_label("Thermal conductivity"), t.reals[2], 30);
    }
    echo_real(fitted_report_label("Plastic work conversion"), t.reals[3], 30);
    echo_real(fitted_report_label("Reference temperature"), t.reals[4], 30);
  }
  echo_blank_line();
}

void check_property_ids() {
  duplicate_ids(kCodeDamageProperty, kMessageMultiplyDefinedDamageCommandId);
  duplicate_ids(kCodeThermalProperty, kMessageMultiplyDefinedCommandId);
  // The interface-cracks flag of a damage property is 0 or 1 (field 3 of
  // its ID line), and the constants of its law keep their signs and order.
  const CommandRows rows = command_rows(kCodeDamageProperty);
  for (int r = 1; r <= rows.count; ++r) {
    const int flag = rows.int_at(r, 3);
    const int id_line = has_title(rows, r) ? 2 : 1;
    if (flag != 0 && flag != 1) input_error(damage_command(rows, r), r, id_line, 3, kMessageInvalidValue, 1);
    check_damage_constants(rows, r, id_line);
  }
}

void write_damage_section(const std::int32_t* hidden_ids) {
  echo_int("[ DAMAGE PROPERTIES ]", 0, 21, 0);
  echo_blank_line();
  const CommandRows rows = command_rows(kCodeDamageProperty);
  for (int r = 1; r <= rows.count; ++r) {
    const std::int32_t id = rows.int_at(r, 1);
    if (in_list(hidden_ids, id)) continue;
    echo_damage_property(id, stored_damage(rows, r), property_title(rows, r));
  }
}

void write_thermal_section(const std::int32_t* hidden_ids) {
  echo_int("[ THERMAL PROPERTIES ]", 0, 22, 0);
  echo_blank_line();
  const CommandRows rows = command_rows(kCodeThermalProperty);
  for (int r = 1; r <= rows.count; ++r) {
    const std::int32_t id = rows.int_at(r, 1);
    if (in_list(hidden_ids, id)) continue;
    echo_thermal_property(id, stored_thermal(rows, r), property_title(rows, r));
  }
}

void write_failure_probability(int part_id, double time, bool output_due) {
  if (!output_due) return;
  constexpr double kThreshold = 0.8826666474342346;
  constexpr double kOffset = 0.17112974031458175;  // exp(-2 * kThreshold)
  double survival = 1.0;
  for (int type = 1; type <= 9; ++type) {
    const int count = model_counts.element_type_counts[type - 1];
    const int points = model_counts.points_per_element[type - 1];
    for (int e = 1; e <= count; ++e) {
      if (part_i2u(element_part(e, type)) != part_id) continue;
      for (int k = 1; k <= points; ++k) {
        const double damage = ip_damage(e, type, k);
        if (damage >= 1.0) {
          survival = 0.0;
          continue;
        }
        const double o = 1.0 - damage;
        if (o >= kThreshold) continue;
        const double volume = ip_volume_(&e, &type, &k);
        survival *= std::exp(-5.0e8 * volume * (std::exp(-2.0 * o) - kOffset));
      }
    }
  }
  if (time == 0.0) {
    UnitOptions options;
    options.status = UnitStatus::replace;
    if (!open_unit(kFailureUnit, output_path("prelvan.out"), options)) return;
    std::string header;
    put_left(header, "#! Time", 50);
    write_line(kFailureUnit, header);
    header.clear();
    put_left(header, "#! Probability of failure", 50);
    write_line(kFailureUnit, header);
  }
  if (!unit_is_open(kFailureUnit)) return;
  write_line(kFailureUnit, list_directed(time, 1.0 - survival));
  flush_unit(kFailureUnit);
}
