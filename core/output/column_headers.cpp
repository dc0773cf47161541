#include "core/output/column_headers.h"

#include <array>

#include "core/database/file_units.h"
#include "core/input/units.h"
#include "core/output/result_files.h"

namespace {

// One quantity: its name and its unit per unit system 1-7 (empty: the label
// carries no unit in that system). A quantity without a unit system of its
// own (dimensionless, or wall-clock seconds) has a fixed unit instead.
struct LabelRow {
  std::int32_t code;
  std::string_view name;
  std::array<std::string_view, 7> units;
  std::string_view fixed_unit;
};

// Every unit is derived from the mass, length and time units of the system:
//   SI kg m s, MMTONS tonne mm s, CMGUS g cm us, IPS slinch in s (lbf),
//   MMKGMS kg mm ms, CMGS g cm s, MMGMS g mm ms.
// Momentum and impulse are force times time (IPS: lbf*s); impulse
// intensity is stress times time (MMKGMS: GPa*ms = MPa*s); energy per area
// is mass per time squared (MMKGMS J/mm^2 = MJ/m^2, CMGS g/s^2 = mJ/m^2,
// MMGMS mJ/mm^2 = kJ/m^2); heat flux is mass per time cubed (CMGUS
// g/us^3 = PW/m^2, CMGS g/s^3 = mW/m^2).
constexpr LabelRow kLabels[] = {
    // units: SI, MMTONS, CMGUS, IPS, MMKGMS, CMGS, MMGMS
    {1, "Mass", {"[kg]", "[tonne]", "[g]", "[slinch]", "[kg]", "[g]", "[g]"}, {}},
    {2, "Displacement", {"[m]", "[mm]", "[cm]", "[in]", "[mm]", "[cm]", "[mm]"}, {}},
    {3, "Time", {"[s]", "[s]", "[us]", "[s]", "[ms]", "[s]", "[ms]"}, {}},
    {4, "Density", {"[kg/m^3]", "[tonne/mm^3]", "[g/cm^3]", "[slinch/in^3]", "[kg/mm^3]", "[g/cm^3]", "[g/mm^3]"}, {}},
    {5, "Stress", {"[Pa]", "[MPa]", "[Mbar]", "[psi]", "[GPa]", "[dPa]", "[MPa]"}, {}},
    {6, "Energy", {"[J]", "[mJ]", "[g*cm^2/us^2]", "[in*lbf]", "[J]", "[g*cm^2/s^2]", "[mJ]"}, {}},
    {7, "Velocity", {"[m/s]", "[mm/s]", "[cm/us]", "[in/s]", "[mm/ms]", "[cm/s]", "[mm/ms]"}, {}},
    {8, "Temperature", {"[K]", "[K]", "[K]", "[F]", "[K]", "[K]", "[K]"}, {}},
    {9, "Acceleration", {"[m/s^2]", "[mm/s^2]", "[cm/us^2]", "[in/s^2]", "[mm/ms^2]", "[cm/s^2]", "[mm/ms^2]"}, {}},
    {10, "Force", {"[N]", "[N]", "[g*cm/us^2]", "[lbf]", "[kN]", "[g*cm/s^2]", "[N]"}, {}},
    {12, "Strain rate", {"[1/s]", "[1/s]", "[1/us]", "[1/s]", "[1/ms]", "[1/s]", "[1/ms]"}, {}},
    {13, "Rotation", {}, "[rad]"},
    {14, "Spin", {"[rad/s]", "[rad/s]", "[rad/us]", "[rad/s]", "[rad/ms]", "[rad/s]", "[rad/ms]"}, {}},
    {15, "Moment", {"[Nm]", "[Nmm]", "[g*cm^2/us^2]", "[in*lbf]", "[Nm]", "[g*cm^2/s^2]", "[Nmm]"}, {}},
    {16, "Momentum", {"[Ns]", "[Ns]", "[g*cm/us]", "[lbf*s]", "[Ns]", "[g*cm/s]", "[mNs]"}, {}},
    {17, "Impulse intensity", {"[Pa*s]", "[MPa*s]", "[g/(cm*us)]", "[psi*s]", "[MPa*s]", "[dPa*s]", "[kPa*s]"}, {}},
    {18, "Volume", {"[m^3]", "[mm^3]", "[cm^3]", "[in^3]", "[mm^3]", "[cm^3]", "[mm^3]"}, {}},
    {19, "Area", {"[m^2]", "[mm^2]", "[cm^2]", "[in^2]", "[mm^2]", "[cm^2]", "[mm^2]"}, {}},
    {20, "Time step size", {"[s]", "[s]", "[us]", "[s]", "[ms]", "[s]", "[ms]"}, {}},
    {21, "Coordinate", {"[m]", "[mm]", "[cm]", "[in]", "[mm]", "[cm]", "[mm]"}, {}},
    {22, "Distance", {"[m]", "[mm]", "[cm]", "[in]", "[mm]", "[cm]", "[mm]"}, {}},
    {23, "Penetration", {"[m]", "[mm]", "[cm]", "[in]", "[mm]", "[cm]", "[mm]"}, {}},
    {24, "Damage", {}, "[-]"},
    {25, "Effective plastic strain", {}, "[-]"},
    {26, "Impulse", {"[Ns]", "[Ns]", "[g*cm/us]", "[lbf*s]", "[Ns]", "[g*cm/s]", "[mNs]"}, {}},
    {27, "Pressure", {"[Pa]", "[MPa]", "[Mbar]", "[psi]", "[GPa]", "[dPa]", "[MPa]"}, {}},
    {28, "Strain", {}, "[-]"},
    {29, "Flow", {"[kg/s]", "[tonne/s]", "[g/us]", "[slinch/s]", "[kg/ms]", "[g/s]", "[g/ms]"}, {}},
    {30, "Torque", {"[Nm]", "[Nmm]", "[g*cm^2/us^2]", "[in*lbf]", "[Nm]", "[g*cm^2/s^2]", "[Nmm]"}, {}},
    {31, "Energy per unit area", {"[J/m^2]", "[mJ/mm^2]", "", "", "[MJ/m^2]", "[mJ/m^2]", "[kJ/m^2]"}, {}},
    {32, "Heat flux", {"[W/m^2]", "[mW/mm^2]", "[PW/m^2]", "", "[GW/m^2]", "[mW/m^2]", "[MW/m^2]"}, {}},
    {33, "Thickness", {"[m]", "[mm]", "[cm]", "[in]", "[mm]", "[cm]", "[mm]"}, {}},
    {100, "Time", {}, "[s]"},
};

const LabelRow* label_row(std::int32_t code) {
  for (const LabelRow& row : kLabels)
    if (row.code == code) return &row;
  return nullptr;
}

// The row's unit in the system: the fixed unit, the system's unit, or empty.
std::string_view row_unit(const LabelRow& row, std::int32_t unit_system) {
  if (!row.fixed_unit.empty()) return row.fixed_unit;
  if (unit_system < 1 || unit_system > 7) return {};
  return row.units[static_cast<std::size_t>(unit_system - 1)];
}

std::string_view trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

std::string_view trim_right_view(std::string_view text) {
  const std::size_t last = text.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string_view{} : text.substr(0, last + 1);
}

// The text before the first "*"; the whole text when it holds none.
std::string_view text_before_star(std::string_view text) { return text.substr(0, text.find('*')); }

void write_header_record(int unit, std::string_view line) {
  if (!write_line(unit, trim_right_view(line))) result_file_io_error(unit, unit_path(unit), "the header line cannot be written");
}

}  // namespace

std::string quantity_label(std::int32_t code, std::int32_t unit_system) {
  const LabelRow* row = label_row(code);
  if (row == nullptr) return {};
  std::string label = "{";
  label.append(row->name);
  const std::string_view unit = row_unit(*row, unit_system);
  if (!unit.empty()) {
    label.push_back(' ');
    label.append(unit);
  }
  label.push_back('}');
  return label;
}

std::string user_column_suffix(std::int32_t code, std::int32_t unit_system) {
  if (code < 1 || code > 30) return {};
  const LabelRow* row = label_row(code);
  if (row == nullptr) return {};  // code 11
  std::string suffix(row_unit(*row, unit_system));
  suffix.push_back('}');
  return suffix;
}

std::string user_column_label(std::int32_t code, std::int32_t unit_system, std::string_view text) {
  std::string label(trim(text_before_star(text)));
  label.push_back(' ');
  label.append(trim(user_column_suffix(code, unit_system)));
  if (label.size() > 80) label.resize(80);
  return label;
}

std::string column_header_line(std::string_view text, std::int32_t code, std::int32_t unit_system) {
  std::string line(text_before_star(text));
  std::string label = quantity_label(code, unit_system);
  if (label.size() > 40) label.resize(40);
  if (!label.empty()) {
    line.push_back(' ');
    line.append(label);
  }
  line.resize(trim_right_view(line).size());
  return line;
}

void write_column_header(int unit, std::string_view text, std::int32_t code) {
  write_header_record(unit, column_header_line(text, code, model_unit_system));
}

void write_user_column_header(int unit, std::string_view text, std::int32_t code) {
  write_header_record(unit, user_column_label(code, model_unit_system, text));
}
