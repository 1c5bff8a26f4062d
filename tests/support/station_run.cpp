// SPDX-License-Identifier: Apache-2.0
#include "tests/support/station_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "tests/support/station_files.h"
#include "tools/library/library_file_writer.h"
#include "tools/library/task_record_encoder.h"

namespace kv::testing {

// Runs programs as child processes and collects what they leave behind. RunProgram resolves the
// name with FindProgram, forks, lets ExecChild prepare the child, and gathers its output through a
// pipe until it ends or the limit passes. RunStation wraps this with a key script written before
// and a transcript read after. StartStation does not wait: the caller gets the pid, can watch it
// with OpensWithin and has to reap it.
std::string FindProgram(const std::string& name) {
  if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0 ? name : "";
  std::string folders = std::getenv("PATH") ? std::getenv("PATH") : "";
  // The system folders come after PATH, so PATH entries win and the search still works when PATH
  // is unset.
  folders += ":/usr/sbin:/sbin:/usr/bin:/bin";
  std::istringstream list(folders);
  for (std::string folder; std::getline(list, folder, ':');) {
    if (folder.empty()) continue;
    std::string path = folder + "/" + name;
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return "";
}

// Call this only in a forked child, because it does not return: it ends in execv or _exit. _exit
// also keeps the child from running the parent's exit handlers or flushing its copied stream
// buffers.
void ExecChild(const std::string& program, const std::vector<std::string>& argv,
               const std::filesystem::path& folder,
               const std::vector<std::pair<std::string, std::string>>& environment, int output_fd) {
  // A process group of its own lets RunProgram's kill(-pid) reach the program's own children too.
  setpgid(0, 0);
  if (output_fd >= 0) {
    dup2(output_fd, 1);
    dup2(output_fd, 2);
    // A descriptor of 1 or 2 is itself one of the output streams and must stay open.
    if (output_fd > 2) close(output_fd);
  }
  // With empty input the program cannot sit waiting for the keyboard of whoever runs the tests.
  const int null_input = open("/dev/null", O_RDONLY);
  if (null_input >= 0) dup2(null_input, 0);
  if (!folder.empty() && chdir(folder.c_str()) != 0) _exit(126);
  for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execv(program.c_str(), args.data());
  _exit(127);
}

ProcessResult RunProgram(const std::vector<std::string>& argv, const std::filesystem::path& folder,
                         const std::vector<std::pair<std::string, std::string>>& environment,
                         std::chrono::seconds limit) {
  ProcessResult result;
  if (argv.empty()) return result;
  const std::string program = FindProgram(argv[0]);
  if (program.empty()) {
    result.output = argv[0] + ": not found";
    return result;
  }
  int pipe_ends[2] = {-1, -1};
  if (pipe(pipe_ends) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    close(pipe_ends[0]);
    ExecChild(program, argv, folder, environment, pipe_ends[1]);
  }
  // While the parent held this write end, its reads would never see the end of the output.
  close(pipe_ends[1]);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  bool open_pipe = true;
  int status = 0;
  bool exited = false;
  // Output is read while the child runs, since a child that fills the pipe would block and never
  // exit. The 50 ms poll and the 20 ms sleep limit how long each round waits before checking the
  // child and the deadline.
  while (!exited) {
    if (open_pipe) {
      pollfd p{pipe_ends[0], POLLIN, 0};
      if (poll(&p, 1, 50) > 0) {
        char buffer[4096];
        const ssize_t n = read(pipe_ends[0], buffer, sizeof buffer);
        if (n > 0) {
          result.output.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
          open_pipe = false;
        }
      }
    } else {
      usleep(20'000);
    }
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) exited = true;
    // The exit is checked first, so a program that has just ended is not reported as timed out.
    if (!exited && std::chrono::steady_clock::now() > deadline) {
      result.timed_out = true;
      kill(-pid, SIGKILL);
      waitpid(pid, &status, 0);
      exited = true;
    }
  }
  // Whatever is still in the pipe.
  fcntl(pipe_ends[0], F_SETFL, O_NONBLOCK);
  // Reading no longer blocks here, because a surviving grandchild may still hold the write end and
  // would keep the loop waiting.
  char buffer[4096];
  for (ssize_t n = 0; (n = read(pipe_ends[0], buffer, sizeof buffer)) > 0;) {
    result.output.append(buffer, static_cast<std::size_t>(n));
  }
  close(pipe_ends[0]);
  // A time-out or death by signal leaves exit_code at its default.
  if (!result.timed_out && WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  return result;
}

// All records are encoded before the file is written, so an encoding failure leaves the path
// untouched. The tasks differ only in their text, "Task 0", "Task 1" and so on.
void WriteOneRegionLibrary(const std::filesystem::path& path, int count) {
  std::vector<tools::RecordBytes> records;
  for (int i = 0; i < count; ++i) {
    tools::TaskDescription task;
    task.graphics_mode = 1;
    task.correct_choice = 0;
    task.regions.push_back({200, 60, 220, 140});
    task.lines.push_back({100, 40, 15, "Task " + std::to_string(i)});
    const auto record = tools::EncodeTaskRecord(task);
    if (!record) throw std::runtime_error("task record cannot be encoded");
    records.push_back(*record);
  }
  if (!tools::WriteLibraryFile(path, records)) {
    throw std::runtime_error("cannot write " + path.string());
  }
}

StationRun RunStation(const std::filesystem::path& folder, const std::vector<std::string>& keys,
                      const std::vector<std::string>& extra_options,
                      const std::vector<std::pair<std::string, std::string>>& environment) {
  std::string script;
  for (const std::string& line : keys) script += line + "\n";
  files::WriteBytes(folder / "keys.txt", script);
  // An old transcript must not pass for this run's; if the station writes none, the result's
  // transcript is empty.
  std::filesystem::remove(folder / "transcript.txt");

  std::vector<std::string> argv = {KV_KVALITOR_BINARY, "--keys=keys.txt",
                                   "--transcript=transcript.txt"};
  argv.insert(argv.end(), extra_options.begin(), extra_options.end());
  argv.push_back("kvalconf");
  const ProcessResult run = RunProgram(argv, folder, environment);
  StationRun result;
  result.exit_code = run.exit_code;
  result.timed_out = run.timed_out;
  result.output = run.output;
  result.transcript = files::ReadBytes(folder / "transcript.txt");
  return result;
}

pid_t StartStation(const std::filesystem::path& folder, const std::string& name,
                   const std::string& key_script, const std::vector<std::string>& extra_options) {
  // The name goes into the key, transcript and output files, so stations with different names can
  // share a folder.
  files::WriteBytes(folder / ("keys" + name + ".txt"), key_script);
  std::vector<std::string> argv = {KV_KVALITOR_BINARY, "--keys=keys" + name + ".txt",
                                   "--transcript=transcript" + name + ".txt"};
  argv.insert(argv.end(), extra_options.begin(), extra_options.end());
  argv.push_back("kvalconf");
  const int output = open((folder / ("output" + name + ".txt")).c_str(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const pid_t pid = fork();
  // The original descriptor closes itself at exec through O_CLOEXEC; dup returns a copy without
  // that flag for ExecChild to place on 1 and 2.
  if (pid == 0) ExecChild(KV_KVALITOR_BINARY, argv, folder, {}, dup(output));
  close(output);
  return pid;
}

bool OpensWithin(pid_t pid, const std::filesystem::path& file, std::chrono::milliseconds limit) {
  namespace fs = std::filesystem;
  const auto give_up = std::chrono::steady_clock::now() + limit;
  std::error_code error;
  // The links under /proc hold resolved paths, so both sides must be canonical to compare equal.
  // The file has to exist before the call.
  const fs::path wanted = fs::canonical(file, error);
  const fs::path station = fs::canonical(KV_KVALITOR_BINARY, error);
  const fs::path process = "/proc/" + std::to_string(pid);
  while (std::chrono::steady_clock::now() < give_up) {
    // Between fork and exec the process is still a copy of the test program with its inherited
    // descriptors, so these count only once the station's binary is running.
    if (fs::read_symlink(process / "exe", error) == station) {
      for (const fs::directory_entry& fd : fs::directory_iterator(process / "fd", error)) {
        if (fs::read_symlink(fd.path(), error) == wanted) return true;
      }
    }
    // Descriptors are sampled every 10 ms, so a file opened and closed between two looks goes
    // unnoticed.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace kv::testing
