/*
 * Evaluates the shape-function tables of the nine solid types at compile time and hands out
 * pointers into them, while the point weights come from a switch on type and point number. Both
 * look-ups rely on the point order of natural_point, so reordering points there means regrouping
 * the weights here.
 */
#include "core/mesh/integration_points.h"

namespace {

constexpr auto kTetl = ip_detail::make_value_table<1>();
constexpr auto kHexl = ip_detail::make_value_table<2>();
constexpr auto kTetq = ip_detail::make_value_table<3>();
constexpr auto kHexq = ip_detail::make_value_table<4>();
constexpr auto kTetc = ip_detail::make_value_table<5>();
constexpr auto kHexc = ip_detail::make_value_table<6>();
constexpr auto kPril = ip_detail::make_value_table<7>();
constexpr auto kPriq = ip_detail::make_value_table<8>();
constexpr auto kPric = ip_detail::make_value_table<9>();

// The order must follow the type codes, because ip_shape_values indexes this list with type - 1.
constexpr const double* kTables[9] = {kTetl.data(), kHexl.data(), kTetq.data(), kHexq.data(), kTetc.data(),
                                      kHexc.data(), kPril.data(), kPriq.data(), kPric.data()};

}  // namespace

const double* ip_shape_values(int type, int k) {
  if (!is_solid_type(type)) return nullptr;
  // Rows follow each other without gaps: with 8 nodes, point 3 starts at entry 16. k must lie
  // within the type's points.
  return kTables[type - 1] + static_cast<std::ptrdiff_t>(k - 1) * kTypeNodes[type - 1];
}

double ip_weight(int k, int type) {
  switch (type) {
    case 1:
      return 1.0;
    case 2:
      return 0.125;
    case 3:
      return 6.0 * 0.041667;
    case 4: {
      const double w = k <= 8 ? 0.1715 : (k <= 20 ? 0.2743 : (k <= 26 ? 0.439 : 0.7023));
      return 0.125 * w;
    }
    case 5:
      return k <= 4 ? 6.0 * 0.032917 : 6.0 * 0.0058333;
    case 6:
      return 0.125 * ip_detail::hexc_weight(k);
    case 7:
      return 1.0 / 6.0;
    case 8:
      return static_cast<double>(k <= 6 ? 0.091784f : 0.149764f);
    // The groups pair triangle point and zeta level: point 7 is a B point at the outer level,
    // point 8 an A point at the inner one. The 28 weights sum to 1.
    case 9: {
      float w;
      if (k <= 6)
        w = 0.021904277f;
      else if (k == 7 || k == 10 || (k >= 15 && k <= 18))
        w = 0.023026973f;
      else if (k == 8 || k == 9 || (k >= 11 && k <= 14))
        w = 0.041065313f;
      else if (k <= 24)
        w = 0.043170102f;
      else if (k <= 26)
        w = 0.03913367f;
      else
        w = 0.07336633f;
      return static_cast<double>(w);
    }
    default:
      return 0.0;
  }
}
