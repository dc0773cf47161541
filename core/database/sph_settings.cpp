/*
 * Holds the one settings record; resetting assigns a default-constructed one.
 */
#include "core/database/sph_settings.h"

SphSettings sph_settings;

void reset_sph_settings() { sph_settings = SphSettings{}; }
