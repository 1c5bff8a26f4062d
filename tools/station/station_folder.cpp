// SPDX-License-Identifier: Apache-2.0
#include "tools/station/station_folder.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "common/cp866.h"
#include "common/messages.h"
#include "config/config_parameters.h"
#include "tools/files/atomic_file.h"
#include "tools/library/png_palette.h"
#include "tools/library/task_record_encoder.h"

namespace kv::tools {

namespace {

// Builds a new station folder from file names and contents held in code. ConfigBytes makes the
// configuration from the program's own parameter rows, Pictures draws the example images that the
// manifest refers to, and MakeStationFolder puts everything on the disk. It checks first, then
// makes the folders, writes and syncs every file, and only then lets each take its place. Lists of
// what was newly made let a failure undo it.
constexpr std::string_view kConfigName = "KVALCONF";
constexpr std::string_view kManifestFile = "tasks.toml";
constexpr std::string_view kPersonsName = "students.nam";
constexpr std::string_view kNoteName = "ПРОЧТИ.txt";

// The lines in front of the parameters. Every line stays below the
// station's 80-character line limit, and every comment begins with ';', so
// no piece of a comment can match a key.
constexpr std::string_view kConfigPreamble[] = {
    "; Конфигурация станции тестирования \"Квалитор\".",
    "; Строка параметра начинается с имени ключа в первой колонке, за ним",
    "; пробелы или табуляция и значение. Строки с ';' - комментарии.",
    "; Проверка файла перед занятием: kvaltool config",
    ";",
};

// The names under images/ must match those in Pictures, and the regions are laid around the
// pictures: a stripe of 160 by 32 at 120, 90 stands in a region of 176 by 44 at 112, 84, which
// leaves 8 pixels at each side and 6 above and below. Regions count from 0, so correct = 1 is the
// circle in the middle. The text must not hold a closing parenthesis followed by a double quote,
// which would end the literal.
constexpr std::string_view kManifest = R"(# Задачи станции. Библиотеку из них делает команда
#   kvaltool build tasks.toml -o kval_lib.tsk
# Ключи задачи:
#   mode     0 или "640x200", 1 или "640x350", 2 или "640x480"
#   palette  "default" или до 16 цветов для индексов 0, 1, ...: имя цвета
#            (black blue green cyan red magenta brown lightgray darkgray
#            lightblue lightgreen lightcyan lightred lightmagenta yellow
#            white), значение цвета адаптера 0-63 или "#RRGGBB"
#   images   [{ file = "images/x.png", x = , y = }]: картинка PNG или JPEG
#            любых цветов; colours = "nearest" (ближайшие цвета задачи,
#            по умолчанию), "dither" (с рассеиванием) или "exact"
#   regions  [{ x = , y = , width = , height = }]: области ответов, от 0
#   correct  номер верной области
#   texts    [{ x = , y = , colour = , text = "...", slant = true }]
# Удобнее всего править их в браузере: kvaltool edit .

format = 2

[[task]]
mode = 1
palette = "default"
images = [
  { file = "images/square.png", x = 70, y = 120 },
  { file = "images/circle.png", x = 270, y = 120 },
  { file = "images/triangle.png", x = 470, y = 120 },
]
regions = [
  { x = 60, y = 110, width = 120, height = 120 },
  { x = 260, y = 110, width = 120, height = 120 },
  { x = 460, y = 110, width = 120, height = 120 },
]
correct = 1
texts = [
  { x = 40, y = 30, colour = 14, text = "Какая из фигур - круг?" },
  { x = 40, y = 60, colour = 7, text = "Любая клавиша - следующий ответ, Ввод - выбор." },
]

[[task]]
mode = 2
palette = ["blue"]
regions = [
  { x = 96, y = 200, width = 112, height = 48 },
  { x = 264, y = 200, width = 112, height = 48 },
  { x = 432, y = 200, width = 112, height = 48 },
]
correct = 2
texts = [
  { x = 40, y = 40, colour = 14, text = "Сколько будет 7 x 8?" },
  { x = 136, y = 215, text = "54" },
  { x = 304, y = 215, text = "58" },
  { x = 472, y = 215, text = "56" },
]

[[task]]
mode = 0
images = [
  { file = "images/stripe_green.png", x = 120, y = 90 },
  { file = "images/stripe_red.png", x = 360, y = 90 },
]
regions = [
  { x = 112, y = 84, width = 176, height = 44 },
  { x = 352, y = 84, width = 176, height = 44 },
]
correct = 0
texts = [
  { x = 40, y = 30, colour = 14, text = "Какая полоса зелёная?" },
]
)";

// The file names are written out by hand here, so a change to the name constants above has to be
// made in this text too.
constexpr std::string_view kNote = R"(Папка станции тестирования "Квалитор"

  KVALCONF      конфигурация станции (код 866, строки CR LF), у каждого
                параметра комментарий: смысл, допустимые значения, умолчание
  tasks.toml    задачи (UTF-8), картинки к ним в images/
  students.nam  список испытуемых, пока пустой

Дальше, в этой папке:

  kvaltool build tasks.toml -o kval_lib.tsk    библиотека задач из tasks.toml
  kvaltool persons import класс.txt -o students.nam
                                              список класса из таблицы
  kvaltool config                              проверка конфигурации
  kvalitor                                     запуск станции

Результаты станция дописывает в kvaler.res; в таблицу (CSV) их переводит
  kvaltool results kvaler.res --csv -o результаты.csv
)";

struct Picture {
  // Relative to the station folder and with its images/ part, as the manifest writes it.
  std::string_view name;
  // Chooses the colours the PNG is made with, so it has to agree with the mode of the task that
  // shows the picture.
  std::int16_t mode;
  Raster raster;
};

// A raster of the size with index 1 wherever inside(x, y) holds, 0 elsewhere
// (the screen's colour, so the picture stands on the cleared screen).
Raster Draw(std::uint16_t width, std::uint16_t height, std::uint8_t colour,
            const std::function<bool(int, int)>& inside) {
  // Rows lie one after another: in a raster 160 wide the point x = 3, y = 2 is at 2 * 160 + 3 =
  // 323.
  Raster raster{width, height, std::vector<std::uint8_t>(std::size_t{width} * height, 0)};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (inside(x, y)) raster.indexes[std::size_t(y) * width + x] = colour;
    }
  }
  return raster;
}

std::vector<Picture> Pictures() {
  // These indexes follow the order of the colour names in the manifest's comment, counted from 0:
  // green is 2, red 4, lightblue 9.
  constexpr std::uint8_t kLightBlue = 9;
  constexpr std::uint8_t kLightGreen = 10;
  constexpr std::uint8_t kLightRed = 12;
  constexpr std::uint8_t kGreen = 2;
  constexpr std::uint8_t kRed = 4;
  return {
      {"images/square.png", 1,
       Draw(100, 100, kLightBlue,
            [](int x, int y) { return x >= 5 && x < 95 && y >= 5 && y < 95; })},
      {"images/circle.png", 1,
       Draw(100, 100, kLightGreen,
            [](int x, int y) { return (x - 50) * (x - 50) + (y - 50) * (y - 50) <= 45 * 45; })},
      {"images/triangle.png", 1,
       Draw(100, 100, kLightRed,
            [](int x, int y) {
              // The sides spread by half a pixel a row from a tip at the top: at y = 5 they let
              // through x from 48 to 52, at y = 94 from 3 to 97.
              return y >= 5 && y < 95 && 2 * (x - 50) <= y && 2 * (50 - x) <= y;
            })},
      {"images/stripe_green.png", 0, Draw(160, 32, kGreen, [](int, int) { return true; })},
      {"images/stripe_red.png", 0, Draw(160, 32, kRed, [](int, int) { return true; })},
  };
}

// The comment with the parameter's bounds in place of {min}, {max} and
// {default}; each line begins with "; ".
std::string CommentLines(const program::ConfigParameter& parameter) {
  const bool numeric = parameter.Kind == program::ParameterKind::Number;
  const auto fixed = [](const program::Bound& bound) {
    // A bound that is not a fixed amount has no number to print here, so its placeholder is
    // replaced by nothing.
    return bound.Of == program::Measure::Fixed ? std::to_string(bound.Amount) : "";
  };
  const std::pair<std::string_view, std::string> fills[] = {
      {"{min}", numeric ? std::to_string(parameter.Minimum) : ""},
      {"{max}", numeric ? fixed(parameter.Maximum) : ""},
      {"{default}", numeric                            ? fixed(parameter.Default)
                    : parameter.PathDefault != nullptr ? parameter.PathDefault
                                                       : ""},
  };
  std::string lines;
  for (std::size_t at = 0; at < parameter.Comment.size();) {
    std::size_t end = parameter.Comment.find('\n', at);
    // The last line needs no line feed after it. A comment that ends in one gives no extra empty
    // line, because the loop stops once at reaches the size.
    if (end == std::string_view::npos) end = parameter.Comment.size();
    std::string line(parameter.Comment.substr(at, end - at));
    for (const auto& [name, value] : fills) {
      for (std::size_t found = 0; (found = line.find(name, found)) != std::string::npos;) {
        line.replace(found, name.size(), value);
        // The search goes on behind the value just put in, so a value is not searched for the same
        // placeholder again.
        found += value.size();
      }
    }
    lines += "; " + line + "\r\n";
    at = end + 1;
  }
  return lines;
}

// Writes the preamble, then for each parameter its comment lines and a line of key, tab and
// example value, so the new file shows every parameter that the rows hold. The text is put
// together in UTF-8 and converted once at the end.
std::string ConfigBytes() {
  std::string utf8;
  for (const std::string_view line : kConfigPreamble) {
    utf8 += line;
    utf8 += "\r\n";
  }
  for (const program::ConfigParameter& parameter : program::ConfigParameterRows()) {
    utf8 += CommentLines(parameter);
    utf8 += std::string(parameter.WrittenKey) + "\t" + parameter.Example + "\r\n";
  }
  utf8 += '\x1A';
  // The conversion's result is used without a test, so the preamble and each parameter's comment,
  // key and example must hold only characters that code page 866 has.
  return *text::Utf8ToCp866(utf8);
}

}  // namespace

// MakeStationFolder looks for existing files by this list but writes from its own, so a file added
// to one must be added to the other, or it could be overwritten without force.
std::vector<std::filesystem::path> StationFolderFiles() {
  std::vector<std::filesystem::path> files = {kConfigName, kManifestFile, kPersonsName,
                                              std::filesystem::path(std::string(kNoteName))};
  for (const Picture& picture : Pictures()) files.emplace_back(picture.name);
  return files;
}

common::Outcome<void> MakeStationFolder(const std::filesystem::path& folder, bool force) {
  if (!force) {
    // Collects every file in the way before refusing, so that one message names them all.
    std::string present;
    for (const std::filesystem::path& file : StationFolderFiles()) {
      std::error_code error;
      // For a file that is merely missing, exists clears error. An error left behind means that
      // the file's state is unknown, and it then counts as present.
      if (std::filesystem::exists(folder / file, error) || error) {
        present += (present.empty() ? "" : ", ") + (folder / file).string();
      }
    }
    if (!present.empty()) {
      return common::Said(text::TrFormat(
          "{1} exist already; nothing is written (--force writes over them)", {present}));
    }
  }
  const std::filesystem::path images = folder / "images";
  std::error_code error;
  // Asked of the link itself, not of its target, and with force as well: force allows replacing
  // files, not writing through a link.
  if (std::filesystem::is_symlink(std::filesystem::symlink_status(images, error))) {
    return common::Diagnostic{
        images.string(), 0, text::Tr("is a symbolic link; kvaltool writes no file through a link")};
  }
  // The folders made here, innermost first, and the files made new: what a
  // failure takes back.
  std::vector<std::filesystem::path> made;
  // Climbs from images towards the root and stops at the first part that exists. For a/b with only
  // a present, made becomes a/b/images, a/b. A relative path ends at an empty parent, and a root
  // is its own parent. This has to run before create_directories, after which nothing would be
  // missing.
  for (std::filesystem::path part = images; !part.empty();) {
    std::error_code missing;
    if (std::filesystem::exists(std::filesystem::symlink_status(part, missing))) break;
    made.push_back(part);
    const std::filesystem::path parent = part.parent_path();
    if (parent == part) break;
    part = parent;
  }
  std::vector<std::filesystem::path> made_files;
  // Files go before folders and inner folders before outer ones, because remove takes a folder
  // only when it is empty. Errors are ignored here, so the caller gets the first reason, and a
  // folder that was never made does no harm in the list.
  const auto take_back = [&](common::Diagnostics why) {
    for (const std::filesystem::path& file : made_files) std::filesystem::remove(file, error);
    for (const std::filesystem::path& part : made) std::filesystem::remove(part, error);
    return common::Outcome<void>(std::move(why));
  };
  std::filesystem::create_directories(images, error);
  if (error) {
    return take_back({common::Said(
        text::TrFormat("{1}: cannot be made: {2}", {images.string(), error.message()}))});
  }

  std::vector<std::pair<std::filesystem::path, std::string>> files = {
      {folder / std::string(kConfigName), ConfigBytes()},
      {folder / std::string(kManifestFile), std::string(kManifest)},
      {folder / std::string(kPersonsName), ""},
      {folder / std::string(kNoteName), std::string(kNote)},
  };
  for (const Picture& picture : Pictures()) {
    // No output is open yet at this point, so a failure has only the new folders to take back.
    const auto png = RasterPngBytes(picture.raster, TaskColours(picture.mode, 0, {}));
    if (!png) {
      return take_back(
          {{(folder / picture.name).string(), 0, text::Tr("the PNG could not be made")}});
    }
    files.emplace_back(folder / picture.name, std::string(png->begin(), png->end()));
  }
  // Every file is written and on the disk before any takes its place, so
  // a full disk leaves the folder as it was.
  std::vector<std::unique_ptr<OutputFile>> outputs;
  // Each step runs only if the one before it succeeded, so written holds the first failure.
  for (const auto& [path, bytes] : files) {
    outputs.push_back(std::make_unique<OutputFile>());
    common::Outcome<void> written = outputs.back()->Open(path);
    if (written) written = outputs.back()->Write(bytes);
    if (written) written = outputs.back()->Sync();
    if (!written) {
      // Destroys the outputs before the folders are removed, so that none is still open in a
      // folder being taken back.
      outputs.clear();
      return take_back(written.diagnostics());
    }
  }
  for (std::size_t k = 0; k < files.size(); ++k) {
    // Has to be asked before Finish, after which the file is there in either case.
    const bool there =
        std::filesystem::exists(std::filesystem::symlink_status(files[k].first, error));
    if (const common::Outcome<void> finished = outputs[k]->Finish(); !finished) {
      outputs.clear();
      return take_back(finished.diagnostics());
    }
    // Only a file that was not there before is listed, so taking back does not delete a name that
    // already existed and was replaced under force.
    if (!there) made_files.push_back(files[k].first);
  }
  return {};
}

}  // namespace kv::tools
