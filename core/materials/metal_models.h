// The advanced metal models reached through the material dispatch and the
// material state initialisation, each in a file of its own.
#pragma once

#include "core/materials/zerilli_armstrong.h"
#include "core/materials/hss.h"
#include "core/materials/forming.h"
#include "core/materials/forming_r.h"
#include "core/materials/visco_plastic.h"
#include "core/materials/creep.h"
#include "core/materials/jc_field.h"
#include "core/materials/trip.h"
#include "core/materials/tarnvel.h"
