#include "core/setup/gpu_handover.h"

#include <algorithm>
#include <string>

#include "core/contact/contact_step.h"
#include "core/database/run_paths.h"
#include "core/database/run_state.h"
#include "core/input/banners.h"
#include "core/input/messages.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/model_counts.h"
#include "core/output/result_output.h"
#include "core/setup/global_settings.h"
#include "core/setup/run_settings.h"
#include "core/setup/setup_records.h"
#include "ext/gpu/public/gpu_solver.h"
#include "ext/gpu/src/gpu_api.h"

namespace {
constexpr int kMessageInvalidNumber = 202;
}  // namespace

GpuMaterialFlags gpu_material_flags;

int gpu_material_class(int code) {
  constexpr int kGpuList[] = {1,  2,  3,  4,  7,  9,  20, 21, 22, 24, 26, 27, 28, 29, 30, 31,
                              32, 33, 34, 35, 40, 41, 42, 43, 44, 45, 46, 47, 48, 50, 51, 53};
  int result = 0;
  if (std::find(std::begin(kGpuList), std::end(kGpuList), code) == std::end(kGpuList)) result |= kNotOnGpu;
  if ((code >= 10 && code <= 19) || code == 28 || code == 40 || code == 45) result |= kRaisesPathA;
  if (code == 30 || code == 35 || code == 44 || code == 45) result |= kRaisesPathB;
  return result;
}

void set_gpu_material_flags() {
  GpuMaterialFlags& f = gpu_material_flags;
  if (run_settings.gpu_element_devices < 1) {
    f.all_materials = 0;
    model_flags.gpu_stress = 0;
    return;
  }
  f.path_a = f.path_b = 0;
  for (int type = 1; type <= 9; ++type) {
    const int elements = model_counts.element_type_counts[type - 1];
    for (int e = 1; e <= elements; ++e) {
      const int c = gpu_material_class(element_mat_type(e, type));
      if ((c & kNotOnGpu) != 0) f.all_materials = 0;
      if ((c & kRaisesPathA) != 0) f.path_a = 1;
      if ((c & kRaisesPathB) != 0) f.path_b = 1;
    }
  }
  if (f.all_materials == 1) f.path_a = f.path_b = 0;
}

namespace {

// The device modules for element processing, particles, time integration
// and mass scaling are not part of this build (contact is): a
// command file that asks for one ends with an input error naming it rather
// than run those stages on the host behind the user's back.
void refuse_gpu_modules() {
  constexpr int kMessageWithoutText = 133;
  const RunSettings& s = run_settings;
  const struct {
    int value;
    const char* what;
  } modules[] = {{s.gpu_time_integration, "time integration"},
                 {s.gpu_element_devices, "element processing"},
                 {s.gpu_particles, "particles"}};
  const bool advanced = setup_records::count(kCodeGpuAdvanced) >= 1;
  for (int k = 0; k < 3; ++k) {
    if (modules[k].value < 1) continue;
    const std::string where = advanced ? " (*GPU_ADVANCED list " + std::to_string(k + 1) + ")"
                                       : " (*GPU field " + std::to_string(k + 1) + ")";
    console_and_report_line("");
    console_and_report_line(std::string(" GPU ") + modules[k].what + where + " is not supported");
    if (advanced)
      input_error(kCodeGpuAdvanced, 1, k + 1, 1, kMessageWithoutText, 1);
    else
      input_error(kCodeGpu, setup_records::count(kCodeGpu), 1, k + 1, kMessageWithoutText, 1);
    end_run_after_input_error();
  }
}

// Device ids are -1 (none) or a device number.
void check_gpu_device_ids() {
  const RunSettings& s = run_settings;
  if (s.gpu_device < -1) input_error_value(kCodeGpuDevice, 1, 1, 1, kMessageInvalidNumber, 1, s.gpu_device);
  for (int k = 0; k < kGpuDeviceLists; ++k)
    for (int j = 0; j < static_cast<int>(std::size(s.gpu_device_lists[k])); ++j)
      if (s.gpu_device_lists[k][j] < -1)
        input_error_value(kCodeGpuAdvanced, 1, k + 1, j + 2, kMessageInvalidNumber, 1, s.gpu_device_lists[k][j]);
  if (s.gpu_priority < 0 || s.gpu_priority > 3)
    input_error_value(kCodeGpuPriority, 1, 1, 1, kMessageInvalidNumber, 1, s.gpu_priority);
  // The solver object is never created with a rejected device number.
  if (message_error_state() != 0) end_run_after_input_error();
}

}  // namespace

void create_gpu_solver() {
  refuse_gpu_modules();
  check_gpu_device_ids();
  const RunSettings& s = run_settings;
  std::int32_t lists[kGpuDeviceLists * 10];
  std::fill(std::begin(lists), std::end(lists), -1);
  for (int k = 0; k < kGpuDeviceLists; ++k)
    for (int j = 0; j < static_cast<int>(std::size(s.gpu_device_lists[k])) && j < 10; ++j)
      lists[k * 10 + j] = s.gpu_device_lists[k][j];
  // refuse_gpu_modules ended the run for any module switch: the solver
  // object drives its devices with no module (GPU count 0).
  constexpr int gpu_count = 0;
  gpu_solver_create(model_counts.node_count, std::string(kQuentarVersion).c_str(), output_folder().c_str(), gpu_count,
                    s.gpu_device, s.gpu_priority, lists, s.debug_level, s.beta_option, setup_options.benchmark_mode,
                    run_flags.log_on);
}

void setup_gpu_model() {
  if (largest_gpu_switch() < 1) return;
  if (run_flags.setup_only != 0) return;
  // The contact polygons and points go to the device contact search; the
  // other device modules are not part of this build (the set-up refused
  // their switches).
  hand_over_contact_to_gpu();
  gpu_solver_setup();
  // From here on a general device failure writes the last state first.
  gpu_results_on_abort = write_results_on_abort;
}
