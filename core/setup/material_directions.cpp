#include "core/setup/initial_fields.h"

void setup_initial_material_direction() {}
