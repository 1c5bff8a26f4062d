// SPDX-License-Identifier: Apache-2.0
// kvaltool edit: the task editor in the browser over a station folder.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <thread>

#include "common/messages.h"
#include "tools/commands/command.h"
#include "tools/editor/editor_folder.h"
#include "tools/editor/editor_server.h"
#include "tools/library/library_reader.h"
#include "tools/library/manifest_writer.h"
#include "web/access.h"
#include "web/http_server.h"

// Serves the task editor over HTTP for one station folder until a signal ends it. RunEdit
// optionally extracts a library into the folder, opens the folder, starts listening, prints an
// address with a fresh token and runs the server on a second thread while the main thread waits
// for the signal. The browser and the station are separate programs launched through Start, the
// station from a route handler by way of StartStation. The signal mask ties these together: it is
// set before the server thread starts and undone for launched programs.
extern char** environ;

namespace kv::tools {

namespace {

using editor::EditorFolder;

struct EditRequest {
  std::string folder;
  bool create = false;
  std::string library;
  bool no_browser = false;
  std::string listen;
  // 0 asks the system for a free port.
  std::uint16_t port = 0;
};

// Starts a program that runs on its own, in `folder` unless that is empty;
// once it has ended, `ended` is called on a thread of its own. "" or why not.
std::string Start(const std::vector<std::string>& argv, const std::filesystem::path& folder,
                  std::function<void()> ended = {}) {
  std::vector<char*> args;
  // posix_spawnp wants an array of plain char pointers closed by a null one. They point into
  // `argv`, which has to stay unchanged until the call is done.
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Changes the directory in the child only, so a relative argument such as KVALCONF is found in
  // `folder` while kvaltool stays where it is.
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  // Its output would mix into ours; the program is left to itself.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // RunEdit has blocked the ending signals by the time it launches anything, and a child inherits
  // the mask; the empty one lets it react to them again. A process group of its own keeps a Ctrl-C
  // typed for the editor from reaching the program too.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  pid_t pid = 0;
  const int failed = posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // posix_spawnp returns the error number instead of setting errno. On this path `ended` is never
  // called, so StartStation's folder is not removed here.
  if (failed != 0) return argv[0] + ": " + std::strerror(failed);
  // Waiting for the child collects its exit status, so it does not linger as a zombie. The thread
  // is detached because Start returns at once, and it therefore owns copies of all it uses.
  std::thread([pid, ended = std::move(ended)] {
    int status = 0;
    // A signal can interrupt the wait before the child has ended, so EINTR means wait again.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (ended) ended();
  }).detach();
  return "";
}

// The station beside kvaltool, as installed, or in the build tree.
std::string StationBinary() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  // Run as /usr/bin/kvaltool this tries /usr/bin/kvalitor; run as build/tools/kvaltool it tries
  // build/tools/kvalitor, then build/host/kvalitor. If the link cannot be read or neither file
  // exists, the bare name is left for the PATH search of posix_spawnp.
  for (const std::filesystem::path& candidate :
       {self.parent_path() / "kvalitor", self.parent_path().parent_path() / "host" / "kvalitor"}) {
    if (!error && std::filesystem::is_regular_file(candidate)) return candidate.string();
  }
  return "kvalitor";
}

std::string StartStation(const std::filesystem::path& folder) {
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  // Either display is enough, and a variable set to nothing counts as missing. Asking here gives
  // the editor a reason to show, where a station started without a desktop would fail out of its
  // sight.
  if ((display == nullptr || *display == 0) && (wayland == nullptr || *wayland == 0)) {
    return text::Tr(
        "trying a task needs the station's window, and there is no desktop here "
        "(DISPLAY is not set)");
  }
  // The temporary folder goes when the station ends.
  return Start({StationBinary(), "--display=window", "KVALCONF"}, folder, [folder] {
    std::error_code error;
    std::filesystem::remove_all(folder, error);
  });
}

}  // namespace

void RunEdit(DiagnosticSink& sink) {
  const EditRequest& request = Given<EditRequest>();
  const std::filesystem::path folder = request.folder;
  // Extraction comes before Open, so that the editor finds the extracted manifest in the folder.
  if (!request.library.empty()) {
    const common::Outcome<LibraryFile> library = ReadLibraryFile(request.library);
    if (!library) return sink.Fail(library.diagnostics());
    const common::Outcome<Extracted> extracted =
        ExtractLibrary(*library, std::filesystem::path(request.library).filename().string(), folder,
                       false, [&sink](const common::Diagnostic& note) { sink.Say(note); });
    if (!extracted) return sink.Fail(extracted.diagnostics());
  }
  EditorFolder editor(folder);
  if (const common::Outcome<void> opened = editor.Open(request.create); !opened) {
    sink.Fail(opened.diagnostics());
    if (!request.create) sink.Say(text::Tr("give --new to start a manifest in a new folder"));
    return;
  }

  web::ServerOptions options;
  if (!request.listen.empty()) options.address = request.listen;
  options.port = request.port;
  web::Access access;
  const std::string token = web::RandomToken();
  access.Grant(token, editor::kEditorScope, true);
  web::Router router;
  editor::AddEditorRoutes(router, editor, StartStation);
  web::HttpServer server(options, access, router);
  // Listen has to come before Origin: with port 0 the real port is known only once the socket is
  // bound.
  if (const std::string error = server.Listen(); !error.empty()) return sink.Fail(error);
  const std::string address = server.Origin() + "/?token=" + token;
  // endl flushes, so that the address appears even through a pipe before the long wait begins.
  std::cout << text::TrFormat("The editor of {1} is at {2}", {folder.string(), address}) << "\n"
            << text::Tr("(the address opens once; Ctrl-C ends the editor)") << std::endl;

  // The signals that end the editor wait for the main thread alone.
  sigset_t ending;
  sigemptyset(&ending);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&ending, signal);
  // Blocked before the server thread exists, because a new thread inherits the mask. A thread with
  // these signals open could take one by its default action, which ends the whole process without
  // Stop or join.
  pthread_sigmask(SIG_BLOCK, &ending, nullptr);
  std::thread serving([&server] { server.Run(); });
  if (!request.no_browser) {
    // A browser that does not start leaves the status alone, as the printed address can still be
    // opened by hand.
    if (const std::string error = Start({"xdg-open", address}, {}); !error.empty()) {
      sink.Say(error);
    }
  }
  int signal = 0;
  sigwait(&ending, &signal);
  // Stop comes first so that Run can return and join does not wait forever. The join must precede
  // the return, since the server thread uses `server` and other locals of this function.
  server.Stop();
  serving.join();
}

void DeclareEdit(CLI::App& command) {
  EditRequest& request = Given<EditRequest>() = {};
  command
      .add_option("folder", request.folder, text::Tr("the station folder (tasks.toml, images/)"))
      ->required();
  command.add_flag("--new", request.create, text::Tr("start a new manifest when there is none"));
  command.add_option("--library", request.library,
                     text::Tr("a built library to edit: extracted into the folder first"));
  command.add_flag("--no-browser", request.no_browser,
                   text::Tr("only print the address, open no browser"));
  command.add_option("--listen", request.listen,
                     text::Tr("listen on this address instead of 127.0.0.1 (the token is needed "
                              "all the same)"));
  command.add_option("--port", request.port, text::Tr("the port (default: a free one)"));
}

}  // namespace kv::tools
