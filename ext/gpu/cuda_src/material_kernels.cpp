/*
 * Expands the model list twice, first into declarations of each driver and traits function, then
 * into the rows of the constant table both lookups search, so a new list line needs no edit here.
 */
#include "ext/gpu/cuda_src/material_frame.h"

// Every listed model's driver and traits function.
#define MATERIAL_KERNEL(code, driver, traits)                                                      \
  void driver(const MaterialKernelArgs& args, const MaterialRunInfo& info, qgpu::Stream stream); \
  MaterialGpuTraits traits();
#include "ext/gpu/cuda_src/material_kernel_list.h"
#undef MATERIAL_KERNEL

namespace {

#define MATERIAL_KERNEL(code, driver, traits) MaterialKernelEntry{code, driver, traits},
const MaterialKernelEntry kMaterialKernels[] = {
#include "ext/gpu/cuda_src/material_kernel_list.h"
};
#undef MATERIAL_KERNEL

}  // namespace

const MaterialKernelEntry* material_kernel(int code) {
  // Linear search, so the list may be in any order; of two rows with one code the first wins.
  for (const MaterialKernelEntry& e : kMaterialKernels)
    if (e.code == code) return &e;
  return nullptr;
}

MaterialGpuTraits material_traits(int code) {
  const MaterialKernelEntry* e = material_kernel(code);
  return e != nullptr && e->traits != nullptr ? e->traits() : MaterialGpuTraits{};
}
