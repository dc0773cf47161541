#include "core/setup/gpu_metal_materials.h"

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/input/keyword_codes.h"
#include "core/input/messages.h"
#include "core/input/command_rows.h"
#include "core/materials/material_properties.h"
#include "core/materials/material_record.h"
#include "core/materials/stress_update.h"
#include "core/mesh/element_types.h"
#include "core/mesh/material_codes.h"
#include "core/mesh/model_counts.h"

// From core/records/setup_records.h, whose rounding helper clashes with the
// material record's.
void console_and_report_line(std::string_view text);

namespace {

// The record slots of curve numbers a model's device kernel reads, and the
// one it always reads (0: none).
struct DeviceCurves {
  int code;
  std::initializer_list<int> slots;
  int required;
  const char* required_name;
};

const DeviceCurves kDeviceCurves[] = {
    {MAT_METAL, {7, 77}, 7, "yield curve (lcid)"},
    {MAT_HSS, {31, 32, 33, 34, 35, 36, 77, 78}, 0, ""},
    {MAT_ZA, {31, 32}, 0, ""},
    {MAT_FORMING_R, {7, 24, 25, 26, 27}, 7, "flow curve (lcid)"},
    {MAT_VISCO_PLASTIC, {12}, 0, ""},
    {MAT_CREEP, {22, 23, 27, 28, 29, 30, 31, 32, 33, 77, 78}, 0, ""},
    // Without a transformation curve (position 27 = 0) the host's curve
    // look-up answers 0, and so does the device's.
    {MAT_TRIP, {27, 33, 34, 61, 62, 63, 65, 66, 67}, 0, ""},
};

// Whether curve number c (from 1) is a table the device can read.
bool usable_table(int c) {
  const std::int64_t curves = named_array_length(POOL_I, named_slot::ip_lc_idat) / 10;
  if (c < 1 || c > curves) return false;
  const std::int32_t* rec = pool_i + ip_lc_idat + 10 * static_cast<std::int64_t>(c - 1);
  const std::int64_t first = rec[1], last = rec[2];
  const std::int64_t values = named_array_length(POOL_R, named_slot::ip_lc_val);
  if (rec[3] != 1 || first < 1 || last <= first || 2 * last > values) return false;
  const double* val = pool_r + ip_lc_val;
  for (std::int64_t k = first + 1; k <= last; ++k)
    if (!(val[2 * (k - 1)] >= val[2 * (k - 2)])) return false;
  return true;
}

bool errors = false;

// The whole stress update on the host, and the report line that says why.
void keep_stresses_on_host(const char* why) {
  model_flags.gpu_stress = 0;
  console_and_report_line("");
  console_and_report_line(" The stresses are updated on the host: a material needs the host stress update");
  console_and_report_line(std::string(" (") + why + ")");
}

// The record of the material command of user ID id (0: none).
int material_record(std::int32_t id) {
  const CommandRows rows = command_rows(kCodeMaterialCommands);
  for (int r = 1; r <= rows.count; ++r)
    if (rows.int_at(r, 1) == id) return r;
  return 0;
}

void refuse(int m, int type, const std::string& what) {
  const std::int32_t id = pool_i[ip_mat_i2u + m - 1];
  input_error_text(material_command(type), material_record(id), 0, 0,
                   "GPU stress update of material " + std::to_string(id) + " (" +
                       std::string(material_display_name(type)) + "): " + what);
  errors = true;
}

void check_material(int m, int type) {
  for (const DeviceCurves& d : kDeviceCurves) {
    if (d.code != type) continue;
    if (d.required != 0 && nint(mat_parm(m, d.required)) == 0) refuse(m, type, std::string(d.required_name) + " missing");
    for (const int slot : d.slots) {
      const int c = nint(mat_parm(m, slot));
      if (c != 0 && !usable_table(c))
        refuse(m, type, "curve of record position " + std::to_string(slot) +
                            " is not a table of two or more points with rising abscissae");
    }
  }
  // The spring form of the HSS viscous term reads its viscous stress curve.
  if (type == MAT_HSS && mat_parm(m, 22) != 0.0 && nint(mat_parm(m, 36)) == 0)
    refuse(m, type, "viscous spring (position 22) without a viscous stress curve");
  // The nonlinear-elastic exponent of the visco-plastic material.
  if (type == MAT_VISCO_PLASTIC && mat_parm(m, 14) != 0.0 && !(mat_parm(m, 19) >= 1.0))
    refuse(m, type, "nonlinear-elastic exponent n below 1");
}

}  // namespace

void check_gpu_metal_materials() {
  if (model_flags.gpu_stress == 0) return;
  const int count = model_counts.material_count;
  if (material_flags.gpu_material_update == 0) {
    keep_stresses_on_host("a curve defined by a function, a void strain or a damage field");
    return;
  }
  for (int m = 1; m <= count; ++m) {
    const int type = pool_i[ip_mat_type + m - 1];
    const int damage = nint(mat_parm(m, 80));
    if ((type == MAT_METAL || type == MAT_HSS) && (damage == 12 || damage == 13)) {
      keep_stresses_on_host("a metal or HSS material with the Hosford-Coulomb or Xue-Wierzbicki damage");
      return;
    }
  }
  errors = false;
  for (int m = 1; m <= count; ++m) check_material(m, pool_i[ip_mat_type + m - 1]);
  if (errors) end_run_after_input_error();
}

std::string gpu_material_label(int m) {
  const int id = pool_i[ip_mat_i2u + m - 1];
  return "material " + std::to_string(id) + " (" + std::string(material_display_name(pool_i[ip_mat_type + m - 1])) +
         ")";
}
