// Contact on the GPU: the per-step contact set-up of the device path
// (contact_gpu_step.cpp).
#pragma once

void contact_setup_gpu();
