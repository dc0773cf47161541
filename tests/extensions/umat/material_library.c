/* A material library as the solver finds it beside the program or in
 * QUENTAR_HOME ("qntmat.so"): one card, "test steel", an elastic steel in
 * the mm-tonne-s system, returned for the material ID asked for. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

static int initialised = 0;

void matlib_initialize(int32_t* status) {
  initialised = 1;
  if (status) *status = 0;
}

void matlib_uninitialize(int32_t* status) {
  initialised = 0;
  if (status) *status = 0;
}

void matlib_get_unit_system(int32_t* unit_system, int32_t* status) {
  if (unit_system) *unit_system = 2;
  if (status) *status = 0;
}

void matlib_command(const char* name, int32_t material_id, int32_t* id_base, int32_t* text_size, char* text,
                    int32_t* library_flag, int32_t* unit_system, int32_t* status) {
  (void)id_base;
  if (!initialised) {
    *status = 1;
    return;
  }
  if (strcmp(name, "test steel") != 0) {
    *status = 4;
    return;
  }
  const int n = snprintf(text, (size_t)*text_size, "*MAT_ELASTIC\n%d, 7.85e-9, 2.1e5, 0.3\n", (int)material_id);
  if (n < 0 || n >= *text_size) {
    *status = 5;
    return;
  }
  *text_size = n;
  *library_flag = 1;
  *unit_system = 2;
  *status = 0;
}
