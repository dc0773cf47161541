// Decks with "*GPU" run through the solver as a user runs it: quentar_host
// with emulated devices beside the CPU run of the same model, and the
// failures of the device start-up, each with its report and status 1.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "tests/persist/result_db_reader.h"
#include "tests/support/build_paths.h"
#include "tests/support/error_messages.h"
#include "tests/support/history_file.h"
#include "tests/support/quentar_run.h"

namespace {

using quentar_test::RunFolder;
using quentar_test::RunResult;

const std::string kWaveBar = std::string(QUENTAR_SOURCE_DIR) + "/examples/wave_bar.k";

class GpuDeck : public RunFolder {
 protected:
  // Runs the host-back-end solver on the wave bar plus a GPU fixture with
  // the emulation setting (empty: none) and the OpenMP threads.
  RunResult run_host(const std::string& fixture, const std::string& emulation, int threads = 1) const {
    const std::string launcher = "env -u QUENTAR_GPU_EMULATION OMP_NUM_THREADS=" + std::to_string(threads) +
                                 (emulation.empty() ? std::string() : " QUENTAR_GPU_EMULATION=" + emulation);
    return run_binary(QUENTAR_HOST_BINARY, fixture, launcher);
  }
  RunResult run_binary(const std::string& binary, const std::string& fixture, const std::string& launcher) const {
    std::string args = "i='" + kWaveBar + "'";
    if (!fixture.empty()) args += " i='" + quentar_test::deck_path("gpu", fixture) + "'";
    return quentar_test::run_quentar(args, folder_, launcher, binary);
  }
  void move_outputs(const std::string& to) const {
    std::filesystem::create_directories(folder_ / to);
    for (const char* name : {"energy.out", "node.out", "element.out", "gpu.info", "quentar.info"})
      if (std::filesystem::exists(folder_ / name)) std::filesystem::rename(folder_ / name, folder_ / to / name);
  }
  std::string text(const std::string& path) const { return file(path); }
};

bool has(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

// The line of `text` that starts with the name field `name` holds `fields`
// numbers >= 0 of ten characters ("%10.3f"), two blanks apart.
bool timing_row_ok(const std::string& text, const std::string& name, int fields) {
  const std::size_t at = text.find("\n" + name);
  if (at == std::string::npos) return false;
  const std::size_t end = text.find('\n', at + 1);
  const std::string line = text.substr(at + 1, end - at - 1);
  if (line.size() != name.size() + 10 + 12 * static_cast<std::size_t>(fields - 1)) return false;
  static const std::regex number(" *[0-9]+\\.[0-9]{3}");
  for (int k = 0; k < fields; ++k) {
    const std::size_t start = name.size() + 12 * static_cast<std::size_t>(k);
    if (k > 0 && line.compare(start - 2, 2, "  ") != 0) return false;
    if (!std::regex_match(line.substr(start, 10), number)) return false;
  }
  return true;
}

// The solver object alone (option field 5) on one emulated device: the run
// is the CPU run (energy.out and node.out identical, for 1 and 4 threads),
// its energy balance stays flat, and gpu.info holds the start-up, memory
// and timing blocks; the memory report shows the GPU row.
TEST_F(GpuDeck, SolverObjectRunMatchesCpuRunAndWritesItsReports) {
  const RunResult cpu = run_binary(QUENTAR_BINARY, "", "env OMP_NUM_THREADS=1");
  ASSERT_EQ(cpu.status, 0) << cpu.output;
  move_outputs("cpu");
  // Three devices with deferred streams first: the run uses one of them.
  const struct {
    int threads;
    const char* emulation;
  } runs[] = {{1, "devices=3,streams=deferred,peer=0"}, {4, "devices=1"}, {1, "devices=1"}};
  for (const auto& run : runs) {
    const RunResult gpu = run_host("solver_only.k", run.emulation, run.threads);
    ASSERT_EQ(gpu.status, 0) << gpu.output;
    EXPECT_TRUE(has(gpu.output, "Termination at time")) << gpu.output;
    EXPECT_TRUE(has(gpu.output, " Used GPU memory:     4 MB")) << gpu.output;
    EXPECT_EQ(text("energy.out"), text("cpu/energy.out")) << run.emulation << ", " << run.threads << " threads";
    EXPECT_EQ(text("node.out"), text("cpu/node.out")) << run.emulation << ", " << run.threads << " threads";
    if (run.threads == 1 && std::string(run.emulation) != "devices=1") {
      EXPECT_TRUE(has(text("gpu.info"), "  Device 2:  4096 MB [Quentar Emulated Device 2] \n")) << text("gpu.info");
      EXPECT_TRUE(has(text("gpu.info"), "[ DEVICE(S) IN USE ]\n\n  Using device 0 [Quentar Emulated Device 0]\n\n"))
          << text("gpu.info");
    }
  }
  // The wave bar turns its kinetic energy into strain energy and back: the
  // balance stays within 1 % of the initial kinetic energy.
  const quentar_test::History energy = quentar_test::read_history(folder_ / "energy.out");
  ASSERT_GE(energy.rows.size(), 10u);
  const auto balance = static_cast<std::size_t>(energy.column("Energy balance"));
  const auto kinetic = static_cast<std::size_t>(energy.column("Kinetic  - physical energy of deformable bodies"));
  const auto elastic = static_cast<std::size_t>(energy.column("Internal - elastic energy"));
  const double initial = energy.rows.front()[kinetic] + energy.rows.front()[elastic];
  EXPECT_NEAR(initial, 0.5 * 7850.0 * 1e-7 * 100.0, 1e-3);
  for (const auto& r : energy.rows) EXPECT_NEAR(r[balance], energy.rows.front()[balance], 0.01 * initial);

  const std::string info = text("gpu.info");
  for (const char* block : {"\n[ AVAILABLE DEVICES ]\n\n  Device 0:  4096 MB [Quentar Emulated Device 0] \n",
                            "\n[ DEVICE(S) IN USE ]\n\n  Using device 0 [Quentar Emulated Device 0]\n",
                            "[ INITIAL MEMORY USAGE ]\n\n  General:                    4 MB [device 0]\n"
                            "  Total:                      4 MB\n",
                            "\n[ GPU TIMING INFO ]\n"})
    EXPECT_TRUE(has(info, block)) << block << "\n---\n" << info;
  // The timing rows hold wall times: their layout is fixed, their values
  // are only known to be numbers >= 0; every name field is 24 wide.
  const struct {
    const char* name;
    int fields;
  } rows[] = {{"  General", 1}, {"   get/set", 4}, {"   forces", 4}, {"  Total time", 1}};
  for (const auto& row : rows) {
    std::string name = row.name;
    name.resize(24, ' ');
    EXPECT_TRUE(timing_row_ok(info, name, row.fields)) << row.name << "\n" << info;
  }
  EXPECT_TRUE(has(text("quentar.info"), "[ MEMORY USAGE ]\n\n  CPU: ")) << text("quentar.info");
  EXPECT_TRUE(has(text("quentar.info"), "  GPU:      4 MB\n")) << text("quentar.info");
}

// A gpu.info that cannot be written (a folder of that name is in the way):
// the user is told once on the console, and the run itself goes on.
TEST_F(GpuDeck, UnwritableInformationFileIsReported) {
  std::filesystem::create_directories(folder_ / "gpu.info");
  const RunResult r = run_host("solver_only.k", "devices=1");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(has(r.output, " Warning: cannot write \"gpu.info\"; its GPU information is lost.\n")) << r.output;
  EXPECT_EQ(r.output.find(" Warning: cannot write"), r.output.rfind(" Warning: cannot write")) << r.output;
  EXPECT_TRUE(has(r.output, "Termination at time")) << r.output;
}

struct StartFailure {
  const char* name;
  const char* fixture;
  const char* emulation;
  const char* output;    // expected in the console output
  const char* gpu_info;  // expected in gpu.info ("" : no check)
};

void PrintTo(const StartFailure& c, std::ostream* os) { *os << c.name; }

class GpuStartFailure : public GpuDeck, public ::testing::WithParamInterface<StartFailure> {};

// Every failure of the start-up ends with status 1 and its own report,
// never a crash, a hang or a run on the host behind the user's back.
TEST_P(GpuStartFailure, EndsWithItsReportAndStatusOne) {
  const StartFailure& c = GetParam();
  const RunResult r = run_host(c.fixture, c.emulation);
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_TRUE(has(r.output, c.output)) << r.output;
  EXPECT_FALSE(has(r.output, "Termination at time")) << r.output;
  if (*c.gpu_info != '\0') {
    EXPECT_TRUE(has(text("gpu.info"), c.gpu_info)) << text("gpu.info");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GpuStartFailure,
    ::testing::Values(
        StartFailure{"NoEmulation", "solver_only.k", "",
                     "\r Error: No CUDA 3.5 (or higher) capable devices found.\n", ""},
        StartFailure{"ZeroDevices", "solver_only.k", "devices=0",
                     " Error: No CUDA 3.5 (or higher) capable devices found.\n", ""},
        StartFailure{"DeviceBelowBuildCapability", "solver_only.k", "devices=1,capability=7.0",
                     " Error: No CUDA 3.5 (or higher) capable devices found.\n", ""},
        StartFailure{"NoFreeMemory", "solver_only.k", "devices=1,memory_mb=0",
                     " Error: All CUDA 3.5 (or higher) capable devices are either busy or unavailable.\n", ""},
        StartFailure{"TooLittleMemory", "solver_only.k", "devices=1,memory_mb=1",
                     " GPU memory allocation error. Please check gpu.info for information.\n",
                     "[ MEMORY ALLOCATION ERROR ]\n\n"},
        StartFailure{"OldDriver", "solver_only.k", "devices=1,fail=count:1:35",
                     " Error: This software requires a newer version of the graphics driver.\n"
                     "        Current driver supports CUDA 13.0, required is 13.0.\n",
                     "[ CUDA ERROR ]\n\n Error: This software requires a newer version"},
        // A failed call names the device of its thread, as a failed
        // kernel does: a device selection, an allocation, a wait for the
        // device and a copy.
        StartFailure{"FunctionErrorOnMainThread", "solver_only.k", "devices=2,fail=set_device:1:719",
                     " CUDA error [device 0] in file [gpu_api.cpp], line ",
                     "\n[ CUDA FUNCTION ERROR ]\n\n  CUDA error [device 0] in file [gpu_api.cpp], line "},
        StartFailure{"FailedTaskOnWorker", "solver_only.k", "devices=1,fail=malloc:2:719",
                     " CUDA error [device 0] in file [quentar_solver.cpp], line ",
                     "\n[ CUDA FUNCTION ERROR ]\n\n  CUDA error [device 0] in file [quentar_solver.cpp], line "},
        StartFailure{"FailedWaitNamesItsDevice", "elements_on.k", "devices=1,fail=sync:30:1",
                     " CUDA error [device 0] in file [quentar_solver.cpp], line ",
                     "\n[ CUDA FUNCTION ERROR ]\n\n  CUDA error [device 0] in file [quentar_solver.cpp], line "},
        StartFailure{"FailedCopyNamesItsDevice", "elements_on.k", "devices=1,fail=memcpy:60:1",
                     " CUDA error [device 0] in file [material_stage.cpp], line ",
                     "\n[ CUDA FUNCTION ERROR ]\n\n  CUDA error [device 0] in file [material_stage.cpp], line "},
        StartFailure{"OutOfMemoryOnWorker", "solver_only.k", "devices=1,fail=malloc:2:2",
                     " Error: Out of GPU memory",
                     "[ CUDA ERROR ]\n\n  Error: Out of GPU memory. 0 MB memory allocated before termination.\n"
                     "         File [quentar_solver.cpp], line "},
        StartFailure{"UnsupportedTimeIntegration", "time_integration.k", "devices=1",
                     " GPU time integration (*GPU field 1) is not supported", ""},
        StartFailure{"UnsupportedParticleList", "particle_list.k", "devices=1",
                     " GPU particles (*GPU_ADVANCED list 3) is not supported", ""},
        StartFailure{"RequestedDeviceBelowMinusOne", "bad_device.k", "devices=1", "GPU_DEVICE", ""},
        // Device numbers the machine does not have, in "*GPU_DEVICE" and in
        // the element list of "*GPU_ADVANCED": input errors at their field.
        StartFailure{"RequestedDeviceAbsent", "absent_device.k", "devices=3",
                     "/gpu/absent_device.k\n No device of this number on the machine (devices are numbered from 0) (3)\n",
                     ""},
        StartFailure{"ListedElementDeviceAbsent", "absent_element_device.k", "devices=1",
                     "/gpu/absent_element_device.k\n No device of this number on the machine (devices are numbered from 0) (7)\n",
                     ""},
        // A kernel that fails on a worker names the worker's device.
        StartFailure{"KernelErrorOnWorkerNamesItsDevice", "elements_on.k", "devices=1,fail=launch:40:719",
                     " CUDA error [device 0]: kernel_avg_dilatation in file <element_launch.cpp>",
                     "\n[ CUDA KERNEL ERROR ]\n\n  CUDA error [device 0]: kernel_avg_dilatation"}),
    [](const ::testing::TestParamInfo<StartFailure>& info) { return std::string(info.param.name); });

// A kernel that fails on one of two element devices while the other runs
// its share ends the run with status 1 and names a device of the run (its
// last-state writer, which fetches through the workers, would wait for the
// failed worker itself); at every launch count of a step.
TEST_F(GpuDeck, KernelErrorOnOneOfTwoDevicesEndsTheRun) {
  for (const int launch : {40, 41, 43}) {
    const std::string emulation = "devices=2,fail=launch:" + std::to_string(launch) + ":719";
    const RunResult r = run_binary(QUENTAR_HOST_BINARY, "elements_2.k",
                                   "timeout 60 env -u QUENTAR_GPU_EMULATION OMP_NUM_THREADS=1 QUENTAR_GPU_EMULATION=" +
                                       emulation);
    EXPECT_EQ(r.status, 1) << emulation << "\n" << r.output;
    EXPECT_TRUE(has(r.output, " CUDA error [device 0]: ") || has(r.output, " CUDA error [device 1]: "))
        << emulation << "\n" << r.output;
    EXPECT_FALSE(has(r.output, "Termination at time")) << r.output;
  }
}

// The times of the states the main result file marks.
std::vector<float> state_times(const std::filesystem::path& folder) {
  std::vector<float> times;
  const result_db::Database d = result_db::read_main(folder / "quentar.qnt");
  for (const result_db::Record& r : d.main.records)
    if (r.tag() == 1000) times.push_back(r.f32_at(8));
  return times;
}

struct RunFailure {
  const char* name;
  std::string deck;       // the model deck
  const char* fixture;    // of tests/decks/gpu
  const char* emulation;  // with the failure it injects
  int threads;
  const char* report;     // expected in the console output
  double state_interval;  // of the deck's result states
  const char* option = "";  // a "*BETA" option word the run takes ("": none)
};

void PrintTo(const RunFailure& c, std::ostream* os) { *os << c.name; }

class GpuRunFailure : public GpuDeck, public ::testing::WithParamInterface<RunFailure> {};

// A device failure during the run, on the worker thread that drives the
// device, ends the run with status 1 and its report, and the main thread
// writes the last state first: a result state after the start's, at the
// time the run had reached. Elements on one and on one of two devices, a
// failed copy, the particle module with the host's and with its own
// structure coupling, deferred streams.
TEST_P(GpuRunFailure, WritesTheLastStateBeforeItEnds) {
  const RunFailure& c = GetParam();
  std::string args = "i='" + c.deck + "' i='" + quentar_test::deck_path("gpu", c.fixture) + "'";
  if (*c.option != '\0') {
    std::ofstream(folder_ / "option.k") << "*BETA\n        " << c.option << "\n*END\n";
    args += " i=option.k";
  }
  const RunResult r = quentar_test::run_quentar(
      args, folder_,
      "timeout 120 env -u QUENTAR_GPU_EMULATION OMP_NUM_THREADS=" + std::to_string(c.threads) +
          " QUENTAR_GPU_EMULATION=" + c.emulation,
      QUENTAR_HOST_BINARY);
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_TRUE(has(r.output, c.report)) << r.output;
  EXPECT_EQ(r.output.find(" CUDA error"), r.output.rfind(" CUDA error")) << "one report\n" << r.output;
  EXPECT_FALSE(has(r.output, "Termination at time")) << r.output;
  // The states of the schedule up to the failure, then the last state
  // between the last of them and the next, each in its file.
  const std::vector<float> times = state_times(folder_);
  ASSERT_GE(times.size(), 2u);
  const std::size_t last = times.size() - 1;
  const double every = c.state_interval;
  EXPECT_EQ(times[0], 0.0f);
  for (std::size_t k = 1; k < last; ++k) {
    EXPECT_GE(times[k], k * every * (1.0 - 1e-6)) << k;
    EXPECT_LT(times[k], (k + 0.05) * every) << k;
  }
  EXPECT_GT(times[last], times[last - 1]);
  EXPECT_LT(times[last], last * every);
  char name[32];
  std::snprintf(name, sizeof name, "quentar_%04zu.qnt", last);
  EXPECT_TRUE(std::filesystem::exists(folder_ / name)) << name;
  std::snprintf(name, sizeof name, "quentar_%04zu.qnt", last + 1);
  EXPECT_FALSE(std::filesystem::exists(folder_ / name)) << name;
}

const std::string kPlateCharge = quentar_test::deck_path("particles", "plate_charge.k");

INSTANTIATE_TEST_SUITE_P(
    Cases, GpuRunFailure,
    ::testing::Values(
        RunFailure{"ElementKernel", kWaveBar, "elements_on.k", "devices=1,fail=launch:400:719", 1,
                   " CUDA error [device 0]: kernel_", 2e-6},
        RunFailure{"ElementKernelOnOneOfTwoDevices", kWaveBar, "elements_2.k", "devices=2,fail=launch:401:719", 1,
                   ": kernel_", 2e-6},
        RunFailure{"ElementKernelDeferredStreams", kWaveBar, "elements_on.k",
                   "devices=1,streams=deferred,fail=launch:450:719", 2, " CUDA error [device 0]: kernel_", 2e-6},
        RunFailure{"CopyOnTheWorker", kWaveBar, "elements_on.k", "devices=1,fail=memcpy:600:1", 1,
                   " CUDA error [device 0] in file [", 2e-6},
        RunFailure{"ParticleKernel", kPlateCharge, "particles_device.k", "devices=1,fail=launch:2000:719", 2,
                   " CUDA error [device 0]: kernel_", 2e-4},
        RunFailure{"ParticleKernelCoupledOnTheDevice", kPlateCharge, "particles_device.k",
                   "devices=1,fail=launch:2000:719", 2, " CUDA error [device 0]: kernel_", 2e-4, "11"}),
    [](const ::testing::TestParamInfo<RunFailure>& info) { return std::string(info.param.name); });

// A module the device cannot run is refused after the line that names the
// "*GPU" or "*GPU_ADVANCED" command and its location, and the refusal is the
// message field of the quentar.err record.
TEST_F(GpuDeck, RefusedModuleFollowsTheLocationOfItsCommand) {
  const struct {
    const char* fixture;
    const char* command;
    const char* message;
  } cases[] = {{"time_integration.k", "GPU", "GPU time integration (*GPU field 1) is not supported"},
               {"particle_list.k", "GPU_ADVANCED", "GPU particles (*GPU_ADVANCED list 3) is not supported"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    std::filesystem::remove(folder_ / "quentar.err");
    const RunResult r = run_host(c.fixture, "devices=1");
    EXPECT_EQ(r.status, 1) << r.output;
    quentar_test::expect_message_below_location(r.output, text("quentar.err"), c.command, c.message);
  }
}

// The product build without a device: the CUDA back end on a machine
// without a driver (old-driver report) or without a device (no capable
// device), the host back end without emulation (no capable device); status 1
// either way.
TEST_F(GpuDeck, ProductBuildWithoutDeviceEndsWithStatusOne) {
  for (const char* driver : {"/proc/driver/nvidia/version", "/dev/nvidia0"})
    if (std::filesystem::exists(driver))
      GTEST_SKIP() << "this machine has a GPU driver (" << driver << "): the product build may find a device";
  const RunResult r = run_binary(QUENTAR_BINARY, "solver_only.k", "env -u QUENTAR_GPU_EMULATION");
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_TRUE(has(r.output, " Error: No CUDA 3.5 (or higher) capable devices found.") ||
              has(r.output, " Error: This software requires a newer version of the graphics driver."))
      << r.output;
}

struct ValidSetting {
  const char* name;
  const char* fixture;
  const char* emulation;
  const char* in_use;  // the "[ DEVICE(S) IN USE ]" block of gpu.info ("": no gpu.info)
};

void PrintTo(const ValidSetting& c, std::ostream* os) { *os << c.name; }

class GpuValidSetting : public GpuDeck, public ::testing::WithParamInterface<ValidSetting> {};

// The device settings of a command file choose the device the run uses:
// free memory first by default (device 1 has the larger budget), speed
// first with "*GPU_PRIORITY" 1 (equal speeds keep the device order), the
// device "*GPU_DEVICE" names. Device lists that name only a further device
// (list 5) switch no module on: the run is the CPU run, without gpu.info.
TEST_P(GpuValidSetting, RunsOnTheDeviceItChooses) {
  const ValidSetting& c = GetParam();
  const RunResult r = run_host(c.fixture, c.emulation);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(has(r.output, "Termination at time")) << r.output;
  if (*c.in_use == '\0') {
    EXPECT_FALSE(std::filesystem::exists(folder_ / "gpu.info"));
    return;
  }
  EXPECT_TRUE(has(text("gpu.info"), std::string("[ DEVICE(S) IN USE ]\n\n") + c.in_use + "\n")) << text("gpu.info");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GpuValidSetting,
    ::testing::Values(
        ValidSetting{"FreeMemoryFirstByDefault", "solver_only.k", "devices=2,memory_mb=64:128",
                     "  Using device 1 [Quentar Emulated Device 1]\n"},
        ValidSetting{"SpeedFirstWithPriorityOne", "priority_speed.k", "devices=2,memory_mb=64:128",
                     "  Using device 0 [Quentar Emulated Device 0]\n"},
        ValidSetting{"RequestedDevice", "device_choice.k", "devices=3",
                     "  Using device 2 [Quentar Emulated Device 2]\n"},
        ValidSetting{"FurtherDeviceListAlone", "further_devices.k", "devices=2", ""}),
    [](const ::testing::TestParamInfo<ValidSetting>& info) { return std::string(info.param.name); });

}  // namespace
