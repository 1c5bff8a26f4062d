// SPDX-License-Identifier: Apache-2.0
// Runs a command several times and prints its wall time, CPU time and peak
// memory:
//   kv_bench_measure RUNS COMMAND [ARGUMENTS...]
// The command's standard input is /dev/null, its output goes to
// /dev/null; the figures are the fastest and the median run, the median
// CPU time (user and system, which other load on the machine hardly
// changes), the largest peak resident set of any run, and the exit status
// of the last one.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

struct Run {
  double wall_ms = 0;
  double cpu_ms = 0;
  long peak_kib = 0;
  int status = -1;  // exit status, or 128 + signal
};

Run RunOnce(char** command) {
  Run run;
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) return run;
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
    }
    execvp(command[0], command);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  run.wall_ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
  run.cpu_ms = ms(usage.ru_utime) + ms(usage.ru_stime);
  run.peak_kib = usage.ru_maxrss;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || std::atoi(argv[1]) < 1) {
    std::fprintf(stderr, "usage: kv_bench_measure RUNS COMMAND [ARGUMENTS...]\n");
    return 2;
  }
  const int runs = std::atoi(argv[1]);
  std::vector<double> times;
  std::vector<double> cpu_times;
  long peak_kib = 0;
  int status = 0;
  for (int i = 0; i < runs; ++i) {
    const Run run = RunOnce(argv + 2);
    times.push_back(run.wall_ms);
    cpu_times.push_back(run.cpu_ms);
    peak_kib = std::max(peak_kib, run.peak_kib);
    status = run.status;
  }
  std::sort(times.begin(), times.end());
  std::sort(cpu_times.begin(), cpu_times.end());
  std::printf("min_ms=%.2f median_ms=%.2f cpu_ms=%.2f peak_mib=%.1f exit=%d runs=%d\n",
              times.front(), times[times.size() / 2], cpu_times[cpu_times.size() / 2],
              static_cast<double>(peak_kib) / 1024.0, status, runs);
  return 0;
}
