/*
 * Collects model sizes, memory use and end time in a LauncherInfo, formats them as fixed-width
 * text and writes that text in one go. Formatting is kept apart from file access, so launcher_text
 * can be used without a run or a file.
 */
#include "core/output/launcher_info.h"

#include <algorithm>
#include <cstdio>

#include "core/database/pools.h"
#include "core/input/report_writers.h"
#include "core/mesh/model_counts.h"
#include "core/output/result_files.h"
#include "core/records/run_settings.h"

namespace {

// Key and an integer right-aligned in 10 characters, then moved to the left
// of its field: the number starts in column 11 and the line is 20 long.
std::string count_line(const char* key, std::int64_t value) {
  char field[32];
  std::snprintf(field, sizeof field, "%10lld", static_cast<long long>(value));
  std::string number(field);
  const std::size_t first = number.find_first_not_of(' ');
  number = number.substr(first == std::string::npos ? 0 : first);
  // The value 1234 becomes "1234" and six blanks. The max keeps numbers of more than ten digits
  // whole; their line then grows past 20 characters.
  number.resize(std::max<std::size_t>(number.size(), 10), ' ');
  return std::string(key) + number + "\n";
}

}  // namespace

std::string launcher_text(const LauncherInfo& info) {
  std::string text = "[model_info]\n";
  text += count_line(" nodes  = ", info.nodes);
  text += count_line(" solids = ", info.solids);
  text += count_line(" shells = ", info.shells);
  text += count_line(" blast  = ", info.blast);
  text += count_line(" sph    = ", info.sph);
  text += "[memory]    \n";
  text += count_line(" cpu    = ", info.cpu_mb);
  text += count_line(" gpu    = ", info.gpu_mb);
  text += "[time]      \n";
  char time[32];
  // Stays right-aligned, unlike the counts: 0.05 is written as " 5.000E-02".
  std::snprintf(time, sizeof time, "%10.3E", info.termination_time);
  text += std::string(" tt     = ") + time + "\n";
  return text;
}

std::int64_t pool_megabytes() {
  const auto& length = pool_state.pool_length;
  const float mb = static_cast<float>(length[POOL_I] + length[POOL_S] + length[POOL_C]) * 4.0f / 1048576.0f +
                   static_cast<float>(length[POOL_R]) * 8.0f / 1048576.0f;
  // The cast drops the fraction: 200000 doubles alone are 1.53 MB and count as 1.
  return static_cast<std::int64_t>(mb);
}

void write_launcher_info(std::int32_t gpu_mb, std::int64_t blast_particles, std::int64_t sph_particles) {
  if (echo_enabled == 0) return;
  LauncherInfo info;
  info.nodes = model_counts.node_count;
  for (const std::int32_t count : model_counts.element_type_counts) info.solids += count;
  info.shells = model_counts.shell_count;
  info.blast = blast_particles;
  info.sph = sph_particles;
  info.cpu_mb = pool_megabytes();
  info.gpu_mb = gpu_mb;
  info.termination_time = run_settings.termination_time;
  const std::string& path = result_file_path(kLauncherFile);
  std::FILE* file = std::fopen(path.c_str(), "w");
  if (file == nullptr) result_file_io_error(kLauncherUnit, path, "cannot be opened");
  const std::string text = launcher_text(info);
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  // fclose stands first in the test so that the file is closed even after a short write. It can
  // also report a failure that fwrite did not see, because the data was still buffered.
  if (std::fclose(file) != 0 || !written) result_file_io_error(kLauncherUnit, path, "cannot be written");
}
