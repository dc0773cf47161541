#include "core/run/run_control.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <iostream>
#include <istream>
#include <string>
#include <thread>

#include "core/database/exit.h"
#include "core/database/file_units.h"
#include "core/database/fixed_format.h"
#include "core/database/run_state.h"
#include "core/input/report_writers.h"
#include "ext/gpu/public/gpu_solver.h"

namespace {

// An empty control file seen by the last poll: a writer may still be filling
// it, so it is removed only when the next poll finds it still empty.
bool empty_file_seen = false;

// Requests of the signal watcher, taken over by the next poll.
std::atomic<int> pending_stop{0};         // stop like "t"
std::atomic<int> pending_signal_stop{0};  // stop like "t", then a non-zero status

std::atomic<bool> handler_installed{false};
// The signal handler only writes the signal number into this pipe; the
// watcher thread reads it and does the work.
int signal_pipe[2] = {-1, -1};

DateStampWriter date_stamp_writer = nullptr;

enum class ControlRead { missing, empty, unreadable, ok };

// The first bytes of the control file (only the first character counts).
// Read with open/read: the file is looked for every step, and a stdio stream
// would allocate its buffer each time.
ControlRead read_control_file(std::string& content) {
  content.clear();
  const int fd = ::open(kControlFileName, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? ControlRead::missing : ControlRead::unreadable;
  char buffer[256];
  ssize_t n = -1;
  do {
    n = ::read(fd, buffer, sizeof buffer);
  } while (n < 0 && errno == EINTR);
  ::close(fd);
  if (n < 0) return ControlRead::unreadable;
  if (n == 0) return ControlRead::empty;
  content.assign(buffer, static_cast<std::size_t>(n));
  return ControlRead::ok;
}

void remove_control_file() { ::unlink(kControlFileName); }

void write_default_date_stamp() {
  if (!unit_is_open(kReportUnit)) return;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  write_line(kReportUnit, date_stamp_line(local));
}

[[noreturn]] void kill_run() {
  write_screen_and_report(list_directed("Simulation killed at time", run_clock.time));
  flush_unit(kStdoutUnit);
  remove_control_file();
  if (run_flags.log_on != 0) {
    if (date_stamp_writer != nullptr) {
      date_stamp_writer();
    } else {
      write_default_date_stamp();
    }
    flush_unit(kReportUnit);
  }
  gpu_solver_destroy();
  exit_program(0);
}

// The prompt can only be answered on a terminal that the run owns: a job in
// the background that read from it would be stopped by the terminal.
bool stdin_is_foreground_terminal() {
  return ::isatty(STDIN_FILENO) == 1 && ::tcgetpgrp(STDIN_FILENO) == ::getpgrp();
}

void watch_signals() {
  for (;;) {
    unsigned char signal_number = 0;
    const ssize_t n = ::read(signal_pipe[0], &signal_number, 1);
    if (n == 1) {
      console_ctrl_handler(signal_number, stdin_is_foreground_terminal());
    } else if (n < 0 && errno != EINTR) {
      return;
    }
  }
}

// Runs in whichever thread the signal reaches: one async-signal-safe write.
extern "C" void on_console_signal(int signal_number) {
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(signal_number);
  [[maybe_unused]] const ssize_t written = ::write(signal_pipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

void write_screen_and_report(const std::string& line) {
  write_line(kStdoutUnit, line);
  if (run_flags.log_on != 0 && unit_is_open(kReportUnit)) {
    write_line(kReportUnit, line);
    flush_unit(kReportUnit);
  }
}

void reset_run_control() {
  empty_file_seen = false;
  pending_stop.store(0);
  pending_signal_stop.store(0);
}

void set_date_stamp_writer(DateStampWriter writer) { date_stamp_writer = writer; }

void print_time_dt_line() {
  write_screen_and_report(list_directed("Time, dt:", run_clock.time, run_clock.dt));
  flush_unit(kStdoutUnit);
}

void poll_control_file() {
  bool print_line = false;

  const int signal_stop = pending_signal_stop.exchange(0);
  const int stop = pending_stop.exchange(0);
  if (signal_stop != 0 || stop != 0) {
    run_requests.stop = 1;
    run_requests.dump = 1;
    if (signal_stop != 0) run_requests.signal_stop = 1;
    print_line = true;
  }

  std::string content;
  const ControlRead read = read_control_file(content);
  if (read == ControlRead::empty) {
    // Left once for a writer that has created but not yet filled the file.
    if (empty_file_seen) {
      remove_control_file();
      empty_file_seen = false;
    } else {
      empty_file_seen = true;
    }
  } else {
    empty_file_seen = false;
    if (read == ControlRead::unreadable) remove_control_file();
  }

  if (read == ControlRead::ok) {
    switch (content[0]) {
      case 't':
        run_requests.stop = 1;
        run_requests.dump = 1;
        break;
      case 'o': run_requests.output = 1; break;
      case 'c': run_requests.timing_report = 1; break;
      case 'd': run_requests.dump = 1; break;
      case 'f': run_requests.flush = 1; break;
      case 'k': kill_run();
      default: break;
    }
    print_line = true;
  }

  if (print_line) print_time_dt_line();
  flush_unit(kStdoutUnit);
  if (read == ControlRead::ok) remove_control_file();
}

bool write_control_file(std::string_view word) {
  const std::string temporary =
      std::string(kControlFileName) + "." + std::to_string(::getpid()) + ".tmp";
  std::FILE* file = std::fopen(temporary.c_str(), "w");
  if (file == nullptr) return false;
  bool ok = std::fwrite(word.data(), 1, word.size(), file) == word.size();
  ok = std::fputc('\n', file) != EOF && ok;
  ok = std::fclose(file) == 0 && ok;
  if (ok) ok = std::rename(temporary.c_str(), kControlFileName) == 0;
  if (!ok) ::unlink(temporary.c_str());
  return ok;
}

void console_command_prompt(std::istream& in, std::FILE* out) {
  std::fputs(" (t=terminate c=clock o=output d=dump f=flush):\n", out);
  std::fflush(out);
  in.clear();
  std::string word;
  if (!(in >> word)) return;
  switch (word[0]) {
    case 'c': case 'd': case 'f': case 'o': case 't': case 'k': break;
    default: return;
  }
  if (word[0] == 't') {
    std::fputs("Do you really want to terminate the simulation (y=yes n=no)?\n", out);
    std::fflush(out);
    std::string answer;
    if (!(in >> answer) || answer[0] != 'y') return;
  }
  write_control_file(word);
}

bool console_ctrl_handler(int signal_number, bool stdin_is_terminal) {
  switch (signal_number) {
    case SIGINT:
    case SIGQUIT:
      if (stdin_is_terminal) {
        console_command_prompt(std::cin, stdout);
      } else {
        pending_stop.store(1);
      }
      return true;
    case SIGTERM:
    case SIGHUP:
      pending_signal_stop.store(1);
      return true;
    default:
      return false;
  }
}

void install_console_handler() {
  if (handler_installed.load()) return;
  if (::pipe2(signal_pipe, O_CLOEXEC) != 0) return;
  try {
    // Detached: it sleeps in read and must not keep the process alive.
    std::thread(watch_signals).detach();
  } catch (...) {
    // Without a watcher the signals keep their default effect.
    ::close(signal_pipe[0]);
    ::close(signal_pipe[1]);
    return;
  }
  struct sigaction action {};
  action.sa_handler = on_console_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(s, &action, nullptr);
  handler_installed.store(true);
}

std::string date_stamp_text(const std::tm& local) {
  // The two-digit year of the calendar, counted from 2000.
  const int year = (local.tm_year + 1900) % 100 + 2000;
  const int hour = local.tm_hour;
  const int hour12 = hour <= 12 ? hour : hour - 12;
  std::string text = std::to_string(local.tm_mon + 1) + "/" + std::to_string(local.tm_mday) + "/" +
                     std::to_string(year) + " " + std::to_string(hour12) + ":";
  put_i(text, local.tm_min, 2, 2);
  text += ':';
  put_i(text, local.tm_sec, 2, 2);
  text += hour >= 12 ? " PM" : " AM";
  return text;
}

std::string date_stamp_line(const std::tm& local) {
  std::string line(80, '-');
  line[29] = '|';
  const std::string text = date_stamp_text(local) + "|";
  line.replace(30, text.size(), text);
  line.resize(80);
  return line;
}
