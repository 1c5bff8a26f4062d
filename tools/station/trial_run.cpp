// SPDX-License-Identifier: Apache-2.0
#include "tools/station/trial_run.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <vector>

#include "common/cp866.h"
#include "common/escaped_text.h"
#include "common/exit_status.h"
#include "common/messages.h"
#include "common/whole_file.h"
#include "results/digest.h"

namespace kv::tools {

namespace {

namespace fs = std::filesystem;

// Runs the station on a throwaway copy of its folder and reports what it would have written.
// TryStation checks the request, finds the station program and has CopyFolder make the copy and
// note each file's size and digests in a map keyed by relative path. RunStation then runs the
// program inside the copy and waits for it, and ShowChanges compares the copy with that map. The
// map must be filled before the run, and the temporary folder must outlive the comparison, as its
// destructor removes the copy.
constexpr int kFailure = common::kExitFailure;
constexpr char kEndMark = '\x1A';

// The station beside this kvaltool, else the first one on PATH.
std::optional<fs::path> FindStation() {
  std::error_code error;
  // On Linux this link names the running program's file. If it cannot be read, only PATH is
  // searched.
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  std::vector<fs::path> candidates;
  if (!error) candidates.push_back(self.parent_path() / "kvalitor");
  if (const char* path = std::getenv("PATH")) {
    std::istringstream folders(path);
    for (std::string folder; std::getline(folders, folder, ':');) {
      // An empty entry in PATH stands for the current folder, by the convention shells follow.
      candidates.push_back(fs::path(folder.empty() ? "." : folder) / "kvalitor");
    }
  }
  for (const fs::path& candidate : candidates) {
    if (fs::is_regular_file(candidate, error) && access(candidate.c_str(), X_OK) == 0) {
      // Made absolute because the child changes into the copy before it starts the program, where
      // a relative path would lead elsewhere.
      return fs::absolute(candidate, error);
    }
  }
  return std::nullopt;
}

// A folder of our own under the temporary folder, removed with it.
class TemporaryFolder {
 public:
  TemporaryFolder() {
    std::error_code error;
    std::string pattern = (fs::temp_directory_path(error) / "kvaltool-try-XXXXXX").string();
    // mkdtemp replaces the X's in pattern itself, so path_ gets the name really made. On failure
    // path_ stays empty, which TryStation tests and the destructor respects.
    if (!error && mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TemporaryFolder() {
    std::error_code error;
    if (!path_.empty()) fs::remove_all(path_, error);
  }
  // Two objects with one path would each remove the folder, the first while the other is still in
  // use.
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// What a file held before the run: enough to tell an unchanged file, an
// appended one (behind its end mark, as the station appends) and any other.
struct Held {
  std::uintmax_t size = 0;
  // Digests are kept instead of contents: with size they can later show whether the old bytes
  // still stand at the start of a grown file.
  std::array<std::uint8_t, 32> whole{};
  std::array<std::uint8_t, 32> before_end_mark{};  // without a closing 0x1A
  bool ends_with_mark = false;
};

// Folders, regular files and symbolic links (as links) of the station
// folder into the copy; anything else is named and left out. "" or why not.
std::string CopyFolder(const fs::path& from, const fs::path& to, std::map<fs::path, Held>& held,
                       const common::Notes& notes) {
  std::error_code error;
  fs::create_directory(to, error);
  if (error) return text::TrFormat("{1}: cannot be made: {2}", {to.string(), error.message()});
  for (auto it = fs::recursive_directory_iterator(from, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    const fs::path relative = it->path().lexically_relative(from);
    const fs::path target = to / relative;
    // Looks at the link itself, so that a link is recreated as a link instead of being followed.
    const fs::file_status status = it->symlink_status(error);
    if (error) break;
    if (fs::is_symlink(status)) {
      fs::copy_symlink(it->path(), target, error);
    } else if (fs::is_directory(status)) {
      fs::create_directory(target, error);
    } else if (fs::is_regular_file(status)) {
      std::string why;
      const auto bytes = common::ReadWholeFile(it->path(), why);
      // A file that cannot be read ends the whole copy, since a run on a partial copy would tell
      // little about the real folder.
      if (!bytes) return why;
      const std::string_view content = common::AsText(*bytes);
      Held file;
      file.size = content.size();
      file.whole = results::Sha256(content);
      // For a file of the four bytes a, b, c, 0x1A, size is 4, whole covers all four and
      // before_end_mark covers the first three.
      file.ends_with_mark = !content.empty() && content.back() == kEndMark;
      if (file.ends_with_mark)
        file.before_end_mark = results::Sha256(content.substr(0, content.size() - 1));
      // Keyed by the path relative to the folder, which is the same in the original and in the
      // copy.
      held[relative] = file;
      fs::copy_file(it->path(), target, error);
    } else {
      notes(common::Said(text::TrFormat("{1}: not a file or folder; left out of the copy",
                                        {(from / relative).string()})));
    }
    // Leaves before the loop's increment, which sets error anew and would lose the failure of this
    // entry.
    if (error) break;
  }
  if (error) return text::TrFormat("{1}: cannot be copied: {2}", {from.string(), error.message()});
  return "";
}

// The station in the copy, its standard output and error ours; its exit
// status, or 128 + the signal that ended it.
int RunStation(const fs::path& station, const fs::path& copy,
               const std::vector<std::string>& arguments, const common::Notes& notes) {
  std::vector<char*> argv;
  std::string program = station.string();
  argv.push_back(program.data());
  // execv takes pointers to writable characters, so the words are copied. words must not change
  // after this, or the pointers in argv would dangle.
  std::vector<std::string> words = arguments;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  // Our buffered text goes out first, because the station writes to the same descriptors and would
  // otherwise appear ahead of it.
  std::cout.flush();
  std::cerr.flush();
  // As system() does: Ctrl-C and Ctrl-\ reach the station, which decides,
  // and leave this process to remove the copy.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction interrupt {
  }, quit{};
  // Set before the fork, so there is no moment when the child runs and Ctrl-C could still end this
  // process and leave the copy behind.
  sigaction(SIGINT, &ignore, &interrupt);
  sigaction(SIGQUIT, &ignore, &quit);
  const pid_t child = fork();
  const auto restore = [&] {
    sigaction(SIGINT, &interrupt, nullptr);
    sigaction(SIGQUIT, &quit, nullptr);
  };
  if (child < 0) {
    restore();
    notes(
        common::Said(text::TrFormat("the station cannot be started: {1}", {std::strerror(errno)})));
    return kFailure;
  }
  if (child == 0) {
    // An ignored signal stays ignored through execv, so the child has to put the earlier handling
    // back first.
    restore();
    // 126 and 127 follow the shell's convention for a command that cannot be run or found. _exit
    // leaves out the parent's exit handlers and buffers, which the child has inherited.
    if (chdir(copy.c_str()) != 0) _exit(126);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    // A wait broken off by a signal is started again; any other failure gives up on the status.
    if (errno != EINTR) {
      restore();
      return kFailure;
    }
  }
  restore();
  // A station ended by SIGKILL, signal 9, gives 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

bool IsUtf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t start = i;
    // DecodeUtf8 answers 0xFFFD for bad bytes, but the text may also hold that character itself.
    // Only its proper three bytes, EF BF BD, are let through.
    if (text::DecodeUtf8(bytes, i) == 0xFFFD && bytes.substr(start, i - start) != "\xEF\xBF\xBD") {
      return false;
    }
  }
  return true;
}

// Bytes the station wrote as lines to read: code page 866 (its own files)
// or UTF-8 (the spool), CR and the end mark dropped, controls other than
// tab shown as \xHH. Nothing when they hold a NUL, which no text does.
std::optional<std::vector<std::string>> TextLines(std::string_view bytes) {
  if (bytes.find('\0') != std::string_view::npos) return std::nullopt;
  // UTF-8 is tried first because code page 866 gives every byte a meaning and so could never be
  // ruled out.
  const std::string utf8 = IsUtf8(bytes) ? std::string(bytes) : text::Cp866ToUtf8(bytes);
  std::vector<std::string> lines;
  std::istringstream in(utf8);
  for (std::string line; std::getline(in, line);) {
    // Taken out before the escaping below, which would otherwise show them as codes.
    std::erase(line, '\r');
    std::erase(line, kEndMark);
    std::string shown;
    // Split at the tabs so that only what stands between them is escaped, and the tabs are put
    // back as they were.
    std::istringstream cells(line);
    bool first = true;
    for (std::string cell; std::getline(cells, cell, '\t'); first = false) {
      shown += (first ? "" : "\t") + common::EscapeControls(cell);
    }
    // getline gives no empty last cell after a closing tab, so that tab is added here: a line of a
    // and a tab yields the single cell a.
    if (!line.empty() && line.back() == '\t') shown += '\t';
    lines.push_back(shown);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// An empty file has no lines, so its heading stands alone.
void Show(const std::string& heading, std::string_view bytes) {
  std::cout << heading << "\n";
  const auto lines = TextLines(bytes);
  if (!lines) {
    std::cout << "  "
              << text::TrCount("{1} byte that is not text", "{1} bytes that are not text",
                               static_cast<unsigned long>(bytes.size()),
                               {text::Arg(static_cast<long long>(bytes.size()))})
              << "\n";
    return;
  }
  for (const std::string& line : *lines) std::cout << "  | " << line << "\n";
}

// Each file of the copy that the run made, grew or changed, and each one it
// removed; how many there are.
int ShowChanges(const fs::path& copy, const std::map<fs::path, Held>& held,
                const common::Notes& notes) {
  int changes = 0;
  std::error_code error;
  std::map<fs::path, bool> seen;
  std::vector<fs::path> files;
  for (auto it = fs::recursive_directory_iterator(copy, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (it->is_regular_file(error) && !it->is_symlink(error)) files.push_back(it->path());
  }
  // Directory iteration has no set order; sorting makes the report the same from run to run.
  std::sort(files.begin(), files.end());
  for (const fs::path& path : files) {
    const fs::path relative = path.lexically_relative(copy);
    std::string why;
    const auto bytes = common::ReadWholeFile(path, why);
    if (!bytes) {
      notes(common::Said(why));
      continue;
    }
    const std::string_view content = common::AsText(*bytes);
    const auto before = held.find(relative);
    const std::string name = relative.string();
    if (before == held.end()) {
      Show(text::TrFormat("{1}: the station would make it:", {name}), content);
      ++changes;
      continue;
    }
    seen[relative] = true;
    const Held& file = before->second;
    // The size is compared first, so a file of another length is known as changed without a digest
    // of its contents.
    if (content.size() == file.size && results::Sha256(content) == file.whole) continue;
    ++changes;
    // The old contents still stand whole at the start, so only what follows them is shown.
    if (content.size() >= file.size &&
        results::Sha256(content.substr(0, file.size)) == file.whole) {
      Show(text::TrFormat("{1}: the station would add:", {name}), content.substr(file.size));
    } else if (file.ends_with_mark && content.size() >= file.size - 1 &&
               results::Sha256(content.substr(0, file.size - 1)) == file.before_end_mark) {
      // If a, b, c, 0x1A became a, b, c, d, 0x1A, the first four bytes differ but the first three
      // match before_end_mark, and what is shown starts at d. size - 1 cannot wrap, because a file
      // with an end mark holds at least one byte.
      Show(text::TrFormat("{1}: the station would add:", {name}), content.substr(file.size - 1));
    } else {
      Show(text::TrFormat("{1}: the station would write it anew:", {name}), content);
    }
  }
  // What was held before the run but not met in the copy is gone.
  for (const auto& [relative, file] : held) {
    if (seen.count(relative) == 0) {
      std::cout << text::TrFormat("{1}: the station would remove it", {relative.string()}) << "\n";
      ++changes;
    }
  }
  return changes;
}

}  // namespace

// A failed Outcome means that the station was not run for want of something it needs. Once it has
// been tried, its exit status is the result, even when it is not 0.
common::Outcome<int> TryStation(const TrialRequest& request, const common::Notes& notes) {
  std::error_code error;
  if (!fs::is_directory(request.folder, error)) {
    return common::Said(text::TrFormat("{1}: not a folder", {request.folder}));
  }
  if (!fs::is_regular_file(request.keys, error)) {
    return common::Said(text::TrFormat("{1}: not a key script file", {request.keys}));
  }
  if (!request.snapshots.empty() && !fs::is_directory(request.snapshots, error)) {
    return common::Said(text::TrFormat("{1}: not a folder", {request.snapshots}));
  }
  const std::optional<fs::path> station = FindStation();
  if (!station) {
    return common::Said(text::Tr("kvalitor is neither beside kvaltool nor on PATH"));
  }
  // Removed on every return below, so the copy does not outlast this call.
  const TemporaryFolder temporary;
  if (temporary.path().empty()) {
    return common::Said(
        text::TrFormat("no temporary folder can be made: {1}", {std::strerror(errno)}));
  }
  // The copy keeps the folder's own name. A path that ends in a slash or a dot has an empty last
  // part after normalizing, so the name is then taken from its parent. For the root both are
  // empty, and the copy is called station.
  fs::path name = fs::absolute(request.folder, error).lexically_normal().filename();
  if (name.empty())
    name = fs::absolute(request.folder, error).lexically_normal().parent_path().filename();
  const fs::path copy = temporary.path() / (name.empty() ? fs::path("station") : name);
  std::map<fs::path, Held> held;
  if (std::string why = CopyFolder(request.folder, copy, held, notes); !why.empty()) {
    return common::Said(std::move(why));
  }
  // The station runs with the copy as its current folder, so paths given relative to ours have to
  // be made absolute.
  std::vector<std::string> arguments = {"--keys=" + fs::absolute(request.keys, error).string()};
  if (!request.snapshots.empty()) {
    arguments.push_back("--snapshots=" + fs::absolute(request.snapshots, error).string());
  }
  // Passed on as given, so a relative name is looked up in the copy.
  if (!request.config.empty()) arguments.push_back(request.config);
  const int status = RunStation(*station, copy, arguments, notes);
  std::cout << text::TrFormat("The station ended with exit code {1}.", {text::Arg(status)}) << "\n";
  if (ShowChanges(copy, held, notes) == 0)
    std::cout << text::Tr("The station would write nothing.") << "\n";
  std::cout << text::TrFormat("{1} is left as it was: this was a copy.", {request.folder}) << "\n";
  return status;
}

}  // namespace kv::tools
