/*
 * Serves callers that know the element type only at run time: each switch picks the template
 * instance of that type, which checks the indices against the type's own sizes and reads its
 * compile-time table. Points and nodes count from 1 here and from 0 in the tables.
 */
#include "core/elements/solid_rules.h"

namespace {

template <int Type>
double weight_of(int k) {
  return (k >= 1 && k <= SolidRule<Type>::kPoints) ? kSolidRule<Type>.weight[k - 1] : 0.0;
}

template <int Type>
const double* row_of(int k, int a) {
  if (k < 1 || k > SolidRule<Type>::kPoints || a < 1 || a > SolidRule<Type>::kNodes) return nullptr;
  // Points into the constant table itself, so it stays valid for the whole run; the row holds 3
  // doubles for type 2, 4 for type 3.
  return kSolidRule<Type>.dn[k - 1][a - 1];
}

}  // namespace

double solid_rule_weight(int type, int k) {
  switch (type) {
    case 1:
      return weight_of<1>(k);
    case 2:
      return weight_of<2>(k);
    case 3:
      return weight_of<3>(k);
    case 4:
      return weight_of<4>(k);
    case 5:
      return weight_of<5>(k);
    case 6:
      return weight_of<6>(k);
    case 7:
      return weight_of<7>(k);
    case 8:
      return weight_of<8>(k);
    case 9:
      return weight_of<9>(k);
    default:
      return 0.0;
  }
}

const double* solid_rule_derivatives(int type, int k, int a) {
  switch (type) {
    case 1:
      return row_of<1>(k, a);
    case 2:
      return row_of<2>(k, a);
    case 3:
      return row_of<3>(k, a);
    case 4:
      return row_of<4>(k, a);
    case 5:
      return row_of<5>(k, a);
    case 6:
      return row_of<6>(k, a);
    case 7:
      return row_of<7>(k, a);
    case 8:
      return row_of<8>(k, a);
    case 9:
      return row_of<9>(k, a);
    default:
      return nullptr;
  }
}

// The type is tested first because derivative_columns answers 4 for every code it does not list, 0
// or 12 included.
int solid_rule_columns(int type) { return is_solid_type(type) ? rule_detail::derivative_columns(type) : 0; }

void init_shape_tables_tetl() {}
void init_shape_tables_hexl() {}
void init_shape_tables_tetq() {}
void init_shape_tables_hexq() {}
void init_shape_tables_tetc() {}
void init_shape_tables_hexc() {}
void init_shape_tables_pril() {}
void init_shape_tables_priq() {}
void init_shape_tables_pric() {}

double blend_function_pric(double l1, double l2, double l3, double zeta, int k) {
  if (k < 1 || k > 40) return 0.0;
  double t[10] = {}, w[4] = {};
  shape_detail::cubic_triangle_weights(l1, l2, l3, t);
  shape_detail::weights3(zeta, w);
  const shape_detail::PrismNode node = shape_detail::kPricNodes[k - 1];
  // kPricNodes also orders the pric derivative rows, so k means the same node in both.
  return t[node.tri] * w[node.level];
}
