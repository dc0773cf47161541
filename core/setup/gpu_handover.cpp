#include "core/setup/gpu_handover.h"

#include "core/setup/global_settings.h"

void setup_gpu_model() {
  if (largest_gpu_switch() < 1) return;
  // The device layer mirrors the host arrays once it exists; until then an
  // accelerated run keeps every array on the host.
}
