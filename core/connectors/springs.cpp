#include "core/connectors/springs.h"

// No spring exists yet: nothing to do.
void springs_step() {}
