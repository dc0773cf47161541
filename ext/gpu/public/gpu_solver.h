// The GPU solver object behind the GPU bridge.
#pragma once

// Destroys the GPU solver object when one exists; does nothing otherwise, so
// it may be called before model set-up created it and twice in a row.
void gpu_solver_destroy();
// True while a GPU solver object exists.
bool gpu_solver_exists();
