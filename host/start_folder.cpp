// SPDX-License-Identifier: Apache-2.0
#include "host/start_folder.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "common/cp866.h"
#include "common/messages.h"
#include "platform/console.h"
#include "platform/dos_files.h"

namespace kv::host {

namespace {

using namespace kv::literals;

// Enters the station's start folder and, where no configuration is found, tells the user how to
// make one. EnterStartFolder rewrites the options' paths while the old current folder still holds,
// then changes folder. Its result goes with the options to StartFolderLacksConfiguration and
// ShowHowToMakeTheStationFolder, which both treat a missing folder apart from one without
// KVALCONF.
void MakeAbsolute(std::string& path) {
  if (path.empty()) return;
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (!error) path = absolute.string();
}

// The folder as a teacher types it: under the home folder as `~/...`.
std::string FolderAsTyped(const std::string& folder) {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') {
    // The slash keeps neighbours out: with HOME=/home/ab, /home/ab/x becomes ~/x but /home/abc/x
    // stays whole, as does /home/ab itself.
    const std::string prefix = std::string(home) + "/";
    if (folder.starts_with(prefix)) return "~/" + folder.substr(prefix.size());
  }
  return folder;
}

// Code page 866 for the screen; a character it lacks shows as `?`.
std::string ScreenText(std::string_view utf8) {
  std::string cp866;
  // DecodeUtf8 moves i past the character it reads, so the loop has no step of its own.
  for (std::size_t i = 0; i < utf8.size();) {
    const auto byte = text::UnicodeToCp866(text::DecodeUtf8(utf8, i));
    cp866 += byte ? static_cast<char>(*byte) : '?';
  }
  return cp866;
}

bool Exists(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

}  // namespace

EnteredFolder EnterStartFolder(HostOptions& options) {
  EnteredFolder entered;
  if (options.start_folder.empty()) return entered;
  MakeAbsolute(options.start_folder);
  // These must be resolved before chdir: for a command given in /a with --folder=b, `keys` means
  // /a/keys, not /a/b/keys.
  for (std::string* path :
       {&options.keys_path, &options.snapshots_folder, &options.screenshots_folder,
        &options.transcript_path, &options.status_path}) {
    MakeAbsolute(*path);
  }
  for (DriveMapping& drive : options.drives) MakeAbsolute(drive.folder);
  // A printer that begins with `|` is kept as given, not taken for a path.
  if (!options.printer.empty() && options.printer.front() != '|') MakeAbsolute(options.printer);
  // Told by `missing` alone, with `error` left empty; the paths above are already absolute by now.
  if (!Exists(options.start_folder)) {
    entered.missing = true;
    return entered;
  }
  if (chdir(options.start_folder.c_str()) != 0) {
    entered.error = text::TrFormat("--folder: {1} cannot be entered: {2}",
                                   {"'" + options.start_folder + "'", std::strerror(errno)});
  }
  return entered;
}

bool StartFolderLacksConfiguration(const HostOptions& options, const EnteredFolder& entered,
                                   const std::string& program_path) {
  if (options.start_folder.empty() || !options.program_arguments.empty()) return false;
  // Comes before the search, so a KVALCONF beside the program does not hide that the folder is
  // missing.
  if (entered.missing) return true;
  const auto here = platform::ResolveDosPath("KVALCONF");
  if (here && Exists(*here)) return false;
  // For a program path without a slash, parent_path() is empty and this looks in the current
  // folder.
  return !Exists(std::filesystem::path(program_path).parent_path() / "KVALCONF");
}

void ShowHowToMakeTheStationFolder(const HostOptions& options, const EnteredFolder& entered,
                                   bool press_key) {
  const std::string folder = ScreenText(FolderAsTyped(options.start_folder));
  platform::ClearScreen();
  platform::PutLine("Квалитор - система тестирования\n"_cp866);
  if (entered.missing) {
    // The folder is an argument, not part of the format, so a `%` in its name prints as it is.
    platform::Print("Папки станции %s ещё нет.\n"_cp866.data(), folder.c_str());
  } else {
    platform::Print("В папке станции %s нет файла конфигурации KVALCONF.\n"_cp866.data(),
                    folder.c_str());
  }
  platform::PutLine("\nПапку станции создаёт команда (наберите её в терминале):\n"_cp866);
  platform::Print("    kvaltool init %s\n\n"_cp866.data(), folder.c_str());
  platform::PutLine(
      "Она кладёт в папку конфигурацию KVALCONF, три примера задач, пустой список\n"
      "испытуемых и памятку ПРОЧТИ.txt о следующих шагах. Задачи можно составлять\n"
      "и в редакторе задач в браузере:\n"_cp866);
  platform::Print("    kvaltool edit %s\n\n"_cp866.data(), folder.c_str());
  platform::PutLine(
      "Подробно - в руководстве /usr/share/doc/kvalitor/guide.ru.md (man kvalitor)."_cp866);
  if (press_key) platform::Print("%s", "\nНажмите любую клавишу, чтобы закрыть окно."_cp866.data());
}

}  // namespace kv::host
