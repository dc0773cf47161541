#include "ext/gpu/public/gpu_solver.h"

namespace {
// No GPU solver object is created by this build.
void* gpu_solver = nullptr;
}  // namespace

bool gpu_solver_exists() { return gpu_solver != nullptr; }

void gpu_solver_destroy() { gpu_solver = nullptr; }
