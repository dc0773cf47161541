// Hand-over of the set-up model to the GPU layer, after set-up on a fresh
// run and after the restart set-up. Without GPU acceleration (every "*GPU"
// switch below 1) there is nothing to hand over.
#pragma once

void setup_gpu_model();
