// SPDX-License-Identifier: Apache-2.0
#include "machine/printer_port.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <vector>

#include "common/cp866.h"
#include "common/write_all.h"
#include "machine/process_tree.h"
#include "machine/stop_request.h"

extern char** environ;

namespace kv::machine {

namespace {

constexpr std::uint8_t kReady = kPrinterNotBusy;
constexpr std::uint8_t kNotReady = kPrinterNotBusy | kPrinterIoError;

// Splits a command line into words as a shell would for plain words:
// blanks separate, single and double quotes group, a backslash escapes.
std::vector<std::string> SplitWords(std::string_view line) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  char quote = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quote) {
      if (c == quote) {
        quote = 0;
      } else if (c == '\\' && quote == '"' && i + 1 < line.size()) {
        word += line[++i];
      } else {
        word += c;
      }
    } else if (c == '\'' || c == '"') {
      quote = c;
      in_word = true;
    } else if (c == '\\' && i + 1 < line.size()) {
      word += line[++i];
      in_word = true;
    } else if (c == ' ' || c == '\t') {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
    } else {
      word += c;
      in_word = true;
    }
  }
  if (in_word) words.push_back(word);
  return words;
}

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsExecutableFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

bool FoundOnPath(const std::string& program) {
  if (program.empty()) return false;
  if (program.find('/') != std::string::npos) return IsExecutableFile(program);
  const char* path = std::getenv("PATH");
  const std::string folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = folders.find(':', start);
    std::string folder = folders.substr(start, end == std::string::npos ? end : end - start);
    if (folder.empty()) folder = ".";
    if (IsExecutableFile(folder + "/" + program)) return true;
    if (end == std::string::npos) return false;
    start = end + 1;
  }
}

// The queue named by `-d QUEUE` / `-dQUEUE` (lp) or `-P QUEUE` / `-PQUEUE`
// (lpr), if the command is one of those with a queue.
std::optional<std::string> QueueOf(const std::vector<std::string>& words) {
  if (words.empty()) return std::nullopt;
  const std::string program = BaseName(words[0]);
  std::string option;
  if (program == "lp") {
    option = "-d";
  } else if (program == "lpr") {
    option = "-P";
  } else {
    return std::nullopt;
  }
  for (std::size_t i = 1; i < words.size(); ++i) {
    if (words[i] == option) {
      if (i + 1 < words.size()) return words[i + 1];
      return std::nullopt;
    }
    if (words[i].size() > 2 && words[i].compare(0, 2, option) == 0) return words[i].substr(2);
  }
  return std::nullopt;
}

// The environment of a child whose output is parsed: messages in English.
std::vector<char*> PlainLocaleEnvironment(std::vector<std::string>& storage) {
  for (char** e = environ; *e; ++e) {
    const std::string_view entry(*e);
    if (entry.starts_with("LC_ALL=") || entry.starts_with("LANG=") ||
        entry.starts_with("LC_MESSAGES=") || entry.starts_with("LANGUAGE=")) {
      continue;
    }
    storage.emplace_back(entry);
  }
  storage.emplace_back("LC_ALL=C");
  std::vector<char*> pointers;
  for (std::string& s : storage) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

using Steady = std::chrono::steady_clock;

// How long what a command left running gets between SIGTERM and SIGKILL.
constexpr std::chrono::milliseconds kEndGrace{500};
constexpr int kPollStep_ms = 10;

// Runs a program (found on PATH) with these arguments, no shell between;
// its standard output is returned, nullopt when it could not be run, did
// not exit with status 0, or had not answered by the deadline (or the
// operator's stop request), when it is ended with whatever it started.
std::optional<std::string> RunCapture(const std::vector<std::string>& argv,
                                      Steady::time_point deadline) {
  int pipe_fds[2] = {-1, -1};
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> args = argv;
  std::vector<char*> arg_pointers;
  for (std::string& a : args) arg_pointers.push_back(a.data());
  arg_pointers.push_back(nullptr);
  std::vector<std::string> env_storage;
  std::vector<char*> env = PlainLocaleEnvironment(env_storage);
  ProcessTree tree;
  pid_t pid = -1;
  const int spawned =
      posix_spawnp(&pid, arg_pointers[0], &actions, nullptr, arg_pointers.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_fds[1]);
  if (spawned != 0) {
    close(pipe_fds[0]);
    return std::nullopt;
  }
  const auto past_time = [&] { return StopRequested() || Steady::now() >= deadline; };
  std::string output;
  char buffer[4096];
  bool answered = false;
  while (!past_time()) {
    pollfd readable{pipe_fds[0], POLLIN, 0};
    if (poll(&readable, 1, kPollStep_ms) <= 0) continue;
    const ssize_t count = read(pipe_fds[0], buffer, sizeof buffer);
    if (count > 0) {
      output.append(buffer, static_cast<std::size_t>(count));
    } else if (count == 0 || errno != EINTR) {
      answered = true;
      break;
    }
  }
  close(pipe_fds[0]);
  int status = 0;
  bool exited = false;
  while (answered && !past_time()) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid || (done < 0 && errno != EINTR)) {
      exited = done == pid;
      break;
    }
    usleep(kPollStep_ms * 1000);
  }
  tree.EndAll(kEndGrace);
  if (!exited || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return output;
}

// A CUPS queue is ready when it is enabled (`lpstat -p`: "printer Q is
// idle.  enabled since ..." or "printer Q disabled since ...") and accepts
// jobs (`lpstat -a`: "Q accepting requests since ..." or "Q not accepting
// requests ..."), both answered by the deadline: a server that does not
// answer has no printer ready.
bool QueueReady(const std::string& queue, Steady::time_point deadline) {
  const auto printer = RunCapture({"lpstat", "-p", queue}, deadline);
  if (!printer || printer->find("enabled") == std::string::npos ||
      printer->find("disabled") != std::string::npos) {
    return false;
  }
  const auto accepting = RunCapture({"lpstat", "-a", queue}, deadline);
  return accepting && accepting->find("accepting") != std::string::npos &&
         accepting->find("not accepting") == std::string::npos;
}

// A printer file is a regular host file that somebody may write, or one
// that can be made: a host device, a FIFO or a folder is not, and a file
// with no write permission is not written, not even by root.
std::string WhyNotWritable(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) == 0) {
    if (!S_ISREG(info.st_mode)) return path + " is not a regular file";
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return path + " is read-only";
    return access(path.c_str(), W_OK) == 0 ? "" : path + ": " + std::strerror(errno);
  }
  if (errno != ENOENT) return path + ": " + std::strerror(errno);
  // Not there yet: writable when it can be made in its folder.
  const std::size_t slash = path.rfind('/');
  const std::string folder =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  return access(folder.c_str(), W_OK | X_OK) == 0 ? "" : folder + ": " + std::strerror(errno);
}

// Appends the bytes to the file; fsyncs when asked. "" or why not.
std::string AppendToFile(const std::string& path, std::string_view bytes, bool sync) {
  std::string why = WhyNotWritable(path);
  if (!why.empty()) return why;
  // Not blocking, in case a special file took the name meanwhile.
  const int fd =
      open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
  if (fd < 0) return path + ": " + std::strerror(errno);
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return path + " is not a regular file";
  }
  bool ok = common::WriteAll(fd, bytes);
  if (ok && sync) ok = fsync(fd) == 0;
  if (!ok) why = path + ": " + std::strerror(errno);
  if (close(fd) != 0 && why.empty()) why = path + ": " + std::strerror(errno);
  return why;
}

// The command's own log, appended to, its lines after one that names the
// moment and the command; -1 when it cannot be written or is no regular
// file of its own (a link is not followed), and the command's output then
// goes nowhere.
int OpenCommandLog(const std::filesystem::path& path, const std::string& command) {
  std::error_code error;
  std::filesystem::create_directories(path.parent_path(), error);
  const int fd =
      open(path.c_str(),
           O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW, 0644);
  if (fd < 0) return -1;
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return -1;
  }
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32] = {};
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  common::WriteAll(fd, std::string("kvalitor: ") + stamp + " a print job to |" + command + "\n");
  return fd;
}

// Runs the operator's command with /bin/sh -c in a process group of its
// own and gives it the job on its standard input; its standard output and
// error go to the log (log_fd, -1: nowhere), never to the screen. "" when
// it took the job and exited with status 0 within the time limit, else why
// not. The operator's stop request ends it at once. Whatever it started is
// ended with it when it exits or runs out of time, however it detached.
std::string RunJob(const std::string& command, std::string_view job,
                   std::chrono::milliseconds timeout, int log_fd) {
  int pipe_fds[2] = {-1, -1};
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return std::string("no pipe: ") + std::strerror(errno);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[0], STDIN_FILENO);
  for (const int output : {STDOUT_FILENO, STDERR_FILENO}) {
    if (log_fd >= 0) {
      posix_spawn_file_actions_adddup2(&actions, log_fd, output);
    } else {
      posix_spawn_file_actions_addopen(&actions, output, "/dev/null", O_WRONLY, 0);
    }
  }
  // The signals the station ignores are the command's own again.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (const int signal : {SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGHUP, SIGPIPE, SIGTERM}) {
    sigaddset(&defaults, signal);
  }
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);
  std::string shell = "/bin/sh", dash_c = "-c", text = command;
  char* argv[] = {shell.data(), dash_c.data(), text.data(), nullptr};
  ProcessTree tree;
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, "/bin/sh", &actions, &attributes, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(pipe_fds[0]);
  if (spawned != 0) {
    close(pipe_fds[1]);
    return std::string("/bin/sh cannot be started: ") + std::strerror(spawned);
  }
  const Steady::time_point deadline = Steady::now() + timeout;
  const auto past_time = [&] { return StopRequested() || Steady::now() >= deadline; };
  // A command that stops reading must not end the station with SIGPIPE.
  struct sigaction ignore {
  }, previous{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &previous);
  fcntl(pipe_fds[1], F_SETFL, fcntl(pipe_fds[1], F_GETFL) | O_NONBLOCK);
  while (!job.empty() && !past_time()) {
    const ssize_t count = write(pipe_fds[1], job.data(), job.size());
    if (count > 0) {
      job.remove_prefix(static_cast<std::size_t>(count));
    } else if (count < 0 && (errno == EAGAIN || errno == EINTR)) {
      pollfd room{pipe_fds[1], POLLOUT, 0};
      poll(&room, 1, 50);
    } else {
      break;  // the command has stopped reading: its status tells
    }
  }
  const bool written = job.empty();
  close(pipe_fds[1]);
  sigaction(SIGPIPE, &previous, nullptr);
  int status = 0;
  std::string why;
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) {
      why = "the command was lost";
      break;
    }
    if (past_time()) {
      why = StopRequested()
                ? "the station was ended while the command ran"
                : "the command did not finish within " +
                      std::to_string(
                          std::chrono::duration_cast<std::chrono::seconds>(timeout).count()) +
                      " s and was ended";
      break;
    }
    usleep(kPollStep_ms * 1000);
  }
  tree.EndAll(kEndGrace);
  if (!why.empty()) return why;
  if (!WIFEXITED(status))
    return "the command was ended by signal " + std::to_string(WTERMSIG(status));
  if (WEXITSTATUS(status) != 0)
    return "the command failed with status " + std::to_string(WEXITSTATUS(status));
  if (!written) return "the command did not read the whole job";
  return "";
}

}  // namespace

void PrinterPort::SetDestination(std::string_view destination) {
  job_.clear();
  pending_.clear();
  if (destination.empty()) {
    kind_ = Kind::None;
    target_.clear();
  } else if (destination.front() == '|') {
    kind_ = Kind::Command;
    target_ = std::string(destination.substr(1));
  } else {
    kind_ = Kind::File;
    target_ = std::string(destination);
  }
  SetEncoding(std::nullopt);
}

void PrinterPort::SetEncoding(std::optional<PrinterEncoding> encoding) {
  encoding_ =
      encoding.value_or(kind_ == Kind::Command ? PrinterEncoding::Utf8 : PrinterEncoding::Cp866);
}

std::string PrinterPort::Encoded(std::string_view bytes) const {
  return encoding_ == PrinterEncoding::Utf8 ? kv::text::Cp866ToUtf8(bytes) : std::string(bytes);
}

std::uint8_t PrinterPort::Initialise() {
  switch (kind_) {
    case Kind::None:
      return kPrinterIoError;
    case Kind::File:
      return WhyNotWritable(target_).empty() ? kReady : kNotReady;
    case Kind::Command: {
      const std::vector<std::string> words = SplitWords(target_);
      if (words.empty()) return kNotReady;
      if (!FoundOnPath(words[0])) return kNotReady;
      if (const auto queue = QueueOf(words)) {
        return QueueReady(*queue, Steady::now() + command_timeout_) ? kReady : kNotReady;
      }
      return kReady;
    }
  }
  return kNotReady;
}

void PrinterPort::Send(std::string_view cp866) {
  if (kind_ == Kind::None) return;  // no printer: the bytes go nowhere
  job_.append(cp866);
  pending_.append(Encoded(cp866));
  // A file takes the bytes at once; kept pending while it cannot.
  if (kind_ == Kind::File && AppendToFile(target_, pending_, false).empty()) pending_.clear();
}

std::optional<FailedJob> PrinterPort::Flush() {
  if (job_.empty()) return std::nullopt;
  std::string why;
  switch (kind_) {
    case Kind::None:
      break;
    case Kind::File:
      why = AppendToFile(target_, pending_, true);
      break;
    case Kind::Command:
      if (StopRequested()) {
        why = "the station was ended before the job was printed";
      } else {
        const int log_fd = OpenCommandLog(spool_folder_ / kCommandLogName, target_);
        why = RunJob(target_, Encoded(job_), command_timeout_, log_fd);
        if (log_fd >= 0) close(log_fd);
      }
      break;
  }
  std::optional<FailedJob> failed;
  if (!why.empty()) failed = Spool(std::move(why));
  job_.clear();
  pending_.clear();
  return failed;
}

FailedJob PrinterPort::Spool(std::string reason) {
  FailedJob failed{std::move(reason), {}};
  std::error_code error;
  std::filesystem::create_directories(spool_folder_, error);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32] = {};
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  const std::string text = kv::text::Cp866ToUtf8(job_);
  for (int n = 0; n < 1000; ++n) {
    const std::filesystem::path path =
        spool_folder_ /
        (std::string("job-") + stamp + (n == 0 ? std::string() : "-" + std::to_string(n)) + ".txt");
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      break;
    }
    const bool ok = common::WriteAll(fd, text) && fsync(fd) == 0;
    if (close(fd) == 0 && ok) {
      failed.kept_in = path;
    } else {
      std::filesystem::remove(path, error);
    }
    break;
  }
  return failed;
}

}  // namespace kv::machine
