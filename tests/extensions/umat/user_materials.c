/* A user-material library as a user writes it, loaded with "dll=":
 *   mat_user_1  isotropic elasticity from the total strain, the arithmetic
 *               of the built-in elastic model in the same order;
 *   mat_user_2  von Mises plasticity with linear hardening (c1 initial
 *               yield stress, c2 hardening modulus) through the exported
 *               return helpers vonmises_1_ and vonmises_2_;
 *   mat_user_4, mat_user_5  the elastic model of mat_user_1.
 * Parameter slots (1-based): 43 shear modulus, 44 bulk modulus, 7 c1, 8 c2.
 * Built without init_mat_user_1 (LACKS_INIT_1) it is the library of the
 * missing-routine test; with BAD_HISTORY_COUNT it declares a negative
 * history count for material 2. */
#include <stdint.h>

void vonmises_1_(const double* g, const double* sy, double* seq, const double* s, double* dep1, int32_t* flag);
void vonmises_2_(const double* sy0, const double* sy1, double* seq, double* s, const double* dep1, double* ep,
                 double* dep);
void mat_user_set_name_(const int32_t* t, const int32_t* slot, const char* name, const int32_t* length);

static void name_slot(int32_t t, int32_t slot, const char* name, int32_t length) {
  mat_user_set_name_(&t, &slot, name, &length);
}

/* Material 1: no history; material 2: plastic strain and equivalent stress,
 * both named for output. */
void mat_user_set_state_variables(int32_t* history_counts, int32_t* orientation, int32_t* active, int32_t* damage,
                                  int32_t* curve_slots, char* names) {
  (void)orientation;
  (void)active;
  (void)damage;
  (void)curve_slots;
  (void)names;
  history_counts[0] = 0;
#ifdef BAD_HISTORY_COUNT
  history_counts[1] = -3;
#else
  history_counts[1] = 2;
#endif
  name_slot(2, 1, "plastic strain", 14);
  name_slot(2, 2, "equivalent stress", 17);
}

/* The elastic model keeps no history: nothing to set up. */
static void init_elastic(void) {}

#ifndef LACKS_INIT_1
void init_mat_user_1(double* history, double* parm, double* s1, double* s2, const double* coordinates,
                     int32_t* element, int32_t* point, int32_t* type) {
  (void)history, (void)parm, (void)s1, (void)s2, (void)coordinates, (void)element, (void)point, (void)type;
  init_elastic();
}
#endif

void mat_user_1(double* strain, double* deps, double* stress, double* fmat, double* umat, int32_t* fail,
                double* history, double* parm, double* s1, double* s2, double* s4, int32_t* element,
                int32_t* point, int32_t* type, double* dt, double* time) {
  (void)deps, (void)fmat, (void)umat, (void)fail, (void)history, (void)s4;
  (void)element, (void)point, (void)type, (void)dt, (void)time;
  const double g = parm[42], k = parm[43];
  const double* S = strain;
  const double ev = S[0] + S[1] + S[2];
  const double third = (S[0] + S[1] + S[2]) / 3.0;
  double e[6];
  e[0] = S[0] - third;
  e[1] = S[1] - third;
  e[2] = S[2] - third;
  e[3] = 0.5 * S[3];
  e[4] = 0.5 * S[4];
  e[5] = 0.5 * S[5];
  if (k > *s2) *s2 = k;
  const double p = -k * ev;
  for (int i = 0; i < 6; ++i) stress[i] = 2.0 * g * e[i];
  if (g > *s1) *s1 = g;
  for (int i = 0; i < 3; ++i) stress[i] -= p;
}

/* Material 4 is the elastic model of material 1 under another number a
 * deck may give it. */
#define ELASTIC_UNDER(n)                                                                                          \
  void init_mat_user_##n(double* history, double* parm, double* s1, double* s2, const double* coordinates,      \
                         int32_t* element, int32_t* point, int32_t* type) {                                    \
    (void)history, (void)parm, (void)s1, (void)s2, (void)coordinates, (void)element, (void)point, (void)type;   \
    init_elastic();                                                                                             \
  }                                                                                                             \
  void mat_user_##n(double* strain, double* deps, double* stress, double* fmat, double* umat, int32_t* fail,    \
                    double* history, double* parm, double* s1, double* s2, double* s4, int32_t* element,        \
                    int32_t* point, int32_t* type, double* dt, double* time) {                                 \
    mat_user_1(strain, deps, stress, fmat, umat, fail, history, parm, s1, s2, s4, element, point, type, dt,     \
               time);                                                                                           \
  }
ELASTIC_UNDER(4)

/* Material 5 is the elastic model of material 1 that also checks the first
 * line of its command: slots 4 to 6 of the record hold the fields after
 * Poisson's ratio as the deck gives them, which its decks repeat as c1 to c3
 * (slots 7 to 9). A record that differs fails the element. */
void init_mat_user_5(double* history, double* parm, double* s1, double* s2, const double* coordinates,
                     int32_t* element, int32_t* point, int32_t* type) {
  (void)history, (void)parm, (void)s1, (void)s2, (void)coordinates, (void)element, (void)point, (void)type;
  init_elastic();
}

void mat_user_5(double* strain, double* deps, double* stress, double* fmat, double* umat, int32_t* fail,
                double* history, double* parm, double* s1, double* s2, double* s4, int32_t* element,
                int32_t* point, int32_t* type, double* dt, double* time) {
  mat_user_1(strain, deps, stress, fmat, umat, fail, history, parm, s1, s2, s4, element, point, type, dt, time);
  for (int i = 3; i < 6; ++i)
    if (parm[i] != parm[i + 3]) *fail = 1;
}

void init_mat_user_2(double* history, double* parm, double* s1, double* s2, const double* coordinates,
                     int32_t* element, int32_t* point, int32_t* type) {
  (void)parm, (void)s1, (void)s2, (void)coordinates, (void)element, (void)point, (void)type;
  history[0] = 0.0;
  history[1] = 0.0;
}

void mat_user_2(double* strain, double* deps, double* stress, double* fmat, double* umat, int32_t* fail,
                double* history, double* parm, double* s1, double* s2, double* s4, int32_t* element,
                int32_t* point, int32_t* type, double* dt, double* time) {
  (void)strain, (void)fmat, (void)umat, (void)fail, (void)s4, (void)element, (void)point, (void)type, (void)dt;
  (void)time;
  const double g = parm[42], k = parm[43], sy0 = parm[6], h = parm[7];
  /* Elastic trial from the increment: deviator and pressure. */
  const double p_old = -(stress[0] + stress[1] + stress[2]) / 3.0;
  const double dv = deps[0] + deps[1] + deps[2];
  double s[6];
  for (int i = 0; i < 3; ++i) s[i] = stress[i] + p_old + 2.0 * g * (deps[i] - dv / 3.0);
  for (int i = 3; i < 6; ++i) s[i] = stress[i] + g * deps[i];
  const double p = p_old - k * dv;
  double ep = history[0], seq = 0.0, dep1 = 0.0, dep = 0.0;
  const double sy = sy0 + h * ep;
  int32_t yielding = 0;
  vonmises_1_(&g, &sy, &seq, s, &dep1, &yielding);
  if (yielding == 1) {
    const double sy1 = sy0 + h * (ep + dep1);
    vonmises_2_(&sy, &sy1, &seq, s, &dep1, &ep, &dep);
  }
  for (int i = 0; i < 3; ++i) stress[i] = s[i] - p;
  for (int i = 3; i < 6; ++i) stress[i] = s[i];
  history[0] = ep;
  history[1] = seq;
  if (g > *s1) *s1 = g;
  if (k > *s2) *s2 = k;
}
