#include "core/setup/initial_fields.h"

void setup_initial_state_haz() {}
