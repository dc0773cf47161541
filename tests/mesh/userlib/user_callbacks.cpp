// A user library as a user-material author would write it: it declares the
// exported solver routines it needs and calls back into the executable that
// loaded it.
extern "C" {
void inv_3x3_(const double* a, double* ainv, double* det);
void element_nodes_(const int* e, const int* type, int* nodes);

// Inverts diag(2, 4, 8) and copies the node list of the element; returns the
// determinant and the trace of the inverse.
double user_probe(const int* e, const int* type, int* nodes, double* inverse_trace) {
  const double a[9] = {2, 0, 0, 0, 4, 0, 0, 0, 8};
  double inv[9];
  double det = 0.0;
  inv_3x3_(a, inv, &det);
  *inverse_trace = inv[0] + inv[4] + inv[8];
  element_nodes_(e, type, nodes);
  return det;
}
}
