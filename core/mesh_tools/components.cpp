// Component commands ("*COMPONENT_..."): solids that set-up generates from a
// few numbers. Built here: "*COMPONENT_CYLINDER" with both element counts 0,
// which makes no mesh but an analytic cone or cylinder body that contact
// treats as a rigid surface.
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/contact/analytic_bodies.h"
#include "core/contact/contact_state.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/input/messages.h"
#include "core/input/report_writers.h"
#include "core/mesh/coordinate_systems.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh_tools/components.h"
#include "core/setup/pending_features.h"
#include "core/setup/setup_records.h"

namespace {

constexpr int kCodeComponent = 92;
constexpr int kKindCylinder = 5;
constexpr int kCylinderCommand = 2000 + kKindCylinder;
constexpr int kTitleWidth = 160;
constexpr int kLabelWidth = 30;
constexpr int kMsgInvalidPart = 1, kMsgZeroVolume = 95, kMsgCsysType = 151;

std::string label(std::string_view text) {
  std::string s = "  ";
  s += text;
  if (s.size() < kLabelWidth) s.resize(kLabelWidth, ' ');
  return s;
}
void row(std::string_view text, std::int32_t value) { echo_int(label(text), value, kLabelWidth, 1); }
void row(std::string_view text, double value) { echo_real(label(text), value, kLabelWidth); }

// Counts and IDs are read from reals, rounded halves away from zero.
std::int32_t rounded(double x) { return static_cast<std::int32_t>(std::lround(x)); }

struct Frame {
  double origin[3] = {0.0, 0.0, 0.0};
  double axis[3][3] = {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}};
};

}  // namespace

// One analytic body of type 5 for the cone from p0 (radius r1) to p1 (radius
// r2, r1 when 0), given in the frame; the transformation block does not move it.
void add_analytic_cylinder(const double* ends_and_radii, const double* origin, const double* a1, const double* a2,
                           const double* a3, int part_index) {
  const int b = ++contact_run_state.analytic_body_count;
  std::int32_t* ii = pool_i + ip_efc_idata + std::int64_t{kAnalyticBodyWords} * (b - 1);
  double* r = pool_r + ip_efc_rdata + std::int64_t{kAnalyticBodyWords} * (b - 1);
  ii[0] = kAnalyticFrustum;
  ii[1] = part_index;
  for (int end = 0; end < 2; ++end) {
    const double* p = ends_and_radii + 3 * end;
    const double local[3] = {p[0] - origin[0], p[1] - origin[1], p[2] - origin[2]};
    for (int d = 0; d < 3; ++d)
      r[3 * end + d] = origin[d] + local[0] * a1[d] + local[1] * a2[d] + local[2] * a3[d];
  }
  r[6] = ends_and_radii[6];
  r[7] = ends_and_radii[7] != 0.0 ? ends_and_radii[7] : ends_and_radii[6];
}

void setup_components(int pass, PassCounts<3>& sizes) {
  using namespace setup_records;
  sizes = PassCounts<3>{};
  const int n = count(kCodeComponent);
  if (n <= 0) return;
  const std::int64_t si = int_stride(kCodeComponent, 2);
  const std::int64_t sr = real_stride(kCodeComponent, 86);
  bool heading = false;
  for (int k = 1; k <= n; ++k) {
    if (int_at(kCodeComponent, si, k, 1) != kKindCylinder) continue;
    auto real = [&](int j) { return real_at(kCodeComponent, sr, k, j); };
    const int n1 = rounded(real(3));
    const int n2 = rounded(real(4));
    // A meshed cylinder is not generated here.
    if (n1 != 0 || n2 != 0) continue;
    const std::string_view title_field = text_at(kCodeComponent, kTitleWidth, k);
    const std::size_t end = title_field.find_last_not_of(' ');
    const bool titled = end != std::string_view::npos;
    const int line1 = titled ? 2 : 1, line2 = line1 + 1;
    const int part_id = rounded(real(2));
    const int csys_id = rounded(real(5));
    double data[8];
    for (int j = 0; j < 8; ++j) data[j] = real(8 + j);
    if (data[7] == 0.0) data[7] = data[6];
    const double axis[3] = {data[3] - data[0], data[4] - data[1], data[5] - data[2]};
    const double length = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);

    set_message_context(kCylinderCommand, k, line1, 2);
    const int part = part_u2i(part_id, 0);
    if (part == 0) input_error_value(kCylinderCommand, k, line1, 2, kMsgInvalidPart, 1, part_id);
    if (data[6] == 0.0) input_error(kCylinderCommand, k, line2, 7, kMsgZeroVolume, 1);
    if (!(length > 0.0)) input_error(kCylinderCommand, k, line2, 0, kMsgZeroVolume, 1);

    if (pass == 1) {
      if (!heading) {
        echo_int("[ COMPONENT DEFINITIONS ]", 0, 25, 0);
        echo_blank_line();
        heading = true;
      }
      echo_text(label("TITLE"), titled ? title_field.substr(0, end + 1) : std::string_view("-no title-"),
                kLabelWidth);
      row("Component ID", rounded(real(1)));
      echo_text(label("Component type"), "cylinder", kLabelWidth);
      row("Part ID", part_id);
      row("N1", n1);
      row("N2", n2);
      static constexpr const char* kEnds[6] = {"x0", "y0", "z0", "x1", "y1", "z1"};
      for (int j = 0; j < 6; ++j) row(kEnds[j], data[j]);
      row("Radius 1", data[6]);
      row("Radius 2", data[7]);
      row("Length", length);
      row("Coordinate system ID", csys_id);
      echo_blank_line();
    }

    Frame frame;
    if (csys_id != 0) {
      int type = 0;
      double w[3];
      get_csys(csys_id, 1, kCylinderCommand, type, frame.origin, frame.axis[0], frame.axis[1], frame.axis[2], w);
      if (type == 2) input_error(kCylinderCommand, k, line1, 5, kMsgCsysType, 1);
    }
    // The body is made once, in pass 1.
    if (pass == 1) add_analytic_cylinder(data, frame.origin, frame.axis[0], frame.axis[1], frame.axis[2], part);
  }
}
