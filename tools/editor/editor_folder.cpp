// SPDX-License-Identifier: Apache-2.0
#include "tools/editor/editor_folder.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <system_error>

#include "common/cp866.h"
#include "common/messages.h"
#include "common/whole_file.h"
#include "library/task_record.h"
#include "machine/frame_png.h"
#include "results/digest.h"
#include "tools/files/atomic_file.h"
#include "tools/library/manifest.h"
#include "tools/library/manifest_writer.h"
#include "tools/library/picture_colours.h"
#include "tools/library/png_palette.h"
#include "tools/library/task_render.h"

namespace kv::tools::editor {

namespace {

// Used when KVALCONF names no library, and as the library's name in PrepareTry. The configuration
// text there spells the same name out, so both must change together.
constexpr const char* kDefaultLibrary = "kval_lib.tsk";
constexpr const char* kDefaultResults = "kvaler.res";

// "PATH:LINE: task 0: what" as "what": the editor names the task itself.
std::string FaultText(const std::string& error, const std::string& path) {
  // Strips one piece after the other, each only if present, so a text of another shape is kept.
  // With the path a.toml, "a.toml:12: task 0: x" shrinks to "12: task 0: x", then "task 0: x",
  // then "x".
  std::string_view rest = error;
  if (rest.starts_with(path + ":")) {
    rest.remove_prefix(path.size() + 1);
    while (!rest.empty() && rest.front() >= '0' && rest.front() <= '9') rest.remove_prefix(1);
    if (rest.starts_with(":")) rest.remove_prefix(1);
    if (rest.starts_with(" ")) rest.remove_prefix(1);
  }
  // Built through the same translation call as the messages, so that the prefix is also found when
  // they are not in English.
  const std::string task = text::TrFormat("task {1}: ", {"0"});
  if (rest.starts_with(task)) rest.remove_prefix(task.size());
  return std::string(rest);
}

// The characters without a code page 866 byte as '?', so that a line being
// typed is drawn while its fault is named.
std::string Drawable(const std::string& utf8) {
  // Each character that cannot be drawn becomes one "?", however many bytes it had: "a€b" gives
  // "a?b". Line ends are replaced too, as the result has to stay a single line.
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const std::size_t at = i;
    const char32_t c = text::DecodeUtf8(utf8, i);
    const bool ok = c != 0xFFFD && c != 0 && c != U'\r' && c != U'\n' && text::UnicodeToCp866(c);
    out += ok ? utf8.substr(at, i - at) : "?";
  }
  return out;
}

// Looks at the signature alone. Whether the rest can be decoded is settled in StorePicture by
// reading the picture.
bool IsPng(std::string_view bytes) {
  return bytes.starts_with("\x89PNG\r\n\x1a\n");
}
bool IsJpeg(std::string_view bytes) {
  return bytes.starts_with("\xFF\xD8\xFF");
}

}  // namespace

// Only remembers the folder; Open has to fill the model before there is anything to edit.
EditorFolder::EditorFolder(std::filesystem::path folder) : folder_(std::move(folder)) {}

// With create set and no manifest there, it prepares a model of one blank task in memory and
// writes no manifest; that is left to Save. Otherwise the manifest is read and parsed, and the
// held state changes only once both have succeeded.
common::Outcome<void> EditorFolder::Open(bool create) {
  const std::filesystem::path path = folder_ / kManifestName;
  std::error_code error;
  if (create && !std::filesystem::exists(path, error)) {
    std::filesystem::create_directories(folder_ / kImageFolder, error);
    if (error) {
      return common::Said(
          text::TrFormat("{1}: cannot be made: {2}", {folder_.string(), error.message()}));
    }
    model_ = ManifestModel{};
    model_.comment = text::Tr("Tasks of the testing station, made with kvaltool edit.");
    model_.comment += "\n";
    model_.tasks.emplace_back();
    // No text means that no manifest was on disk. Save compares with this, so one that turns up in
    // the meantime is noticed as a conflict.
    disk_text_.reset();
    return {};
  }
  std::string why;
  const auto bytes = common::ReadWholeFile(path, why);
  if (!bytes) return common::Said(why);
  const common::Outcome<ManifestModel> model =
      ParseManifestModel(common::AsText(*bytes), path.string());
  if (!model) {
    std::string all;
    for (const common::Diagnostic& line : model.diagnostics()) all += common::Text(line) + "\n";
    // One diagnostic of many lines, as the operator has always read it.
    return common::Said(all + text::Tr("the editor opens a manifest once it is TOML of the keys "
                                       "the build knows; correct these lines by hand"));
  }
  model_ = *model;
  // The exact text is kept beside the parsed model, because Save compares text to detect a change
  // made outside the editor.
  disk_text_ = common::AsText(*bytes);
  // A failure is ignored on purpose of opening the manifest: StorePicture tries to make the folder
  // again and reports it if there is still none.
  std::filesystem::create_directories(folder_ / kImageFolder, error);
  return {};
}

// The first line with the key decides. An absent file, an absent key and a value of blanks all
// give "", so callers need one test for their default.
std::string EditorFolder::ConfigValue(std::string_view key) const {
  std::ifstream in(folder_ / "KVALCONF", std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with(key) || line.size() == key.size()) continue;
    // The key must end at a blank or a tab, so that "Output" does not match a longer word that
    // begins with it.
    if (line[key.size()] != ' ' && line[key.size()] != '\t') continue;
    std::string value = line.substr(key.size());
    const auto first = value.find_first_not_of(" \t");
    const auto last = value.find_last_not_of(" \t\r");
    if (first == std::string::npos) return "";
    value = value.substr(first, last - first + 1);
    // The file name only: the station's own paths are DOS paths.
    const auto slash = value.find_last_of("\\/:");
    // "C:\KVAL\a.tsk" gives "a.tsk", and "C:a.tsk" does too, since the colon counts as a
    // separator. The result is then looked up inside this folder.
    return text::Cp866ToUtf8(slash == std::string::npos ? value : value.substr(slash + 1));
  }
  return "";
}

std::string EditorFolder::LibraryName() const {
  const std::string name = ConfigValue("LibName");
  return name.empty() ? kDefaultLibrary : name;
}

// An empty results file counts as none. Save relies on this: a name returned here means that there
// are results the old library may still be needed for.
std::string EditorFolder::ResultsFile() const {
  std::string name = ConfigValue("Output");
  if (name.empty()) name = kDefaultResults;
  std::error_code error;
  const std::filesystem::path path = folder_ / name;
  if (std::filesystem::is_regular_file(path, error) && std::filesystem::file_size(path, error) > 0)
    return name;
  return "";
}

// Writes the one task out as manifest text and reads it back, so its faults come from the same
// reader that PrepareTry uses. Neither the held model nor the manifest on disk is touched.
TaskView EditorFolder::ViewTask(std::int64_t format, const ManifestTask& task) const {
  TaskView view;
  const std::filesystem::path path = folder_ / kManifestName;
  ManifestModel one;
  one.format = format;
  one.tasks = {task};
  common::Outcome<ManifestLibrary> library = ReadManifestText(ManifestToml(one), path);
  // Taken from the first reading alone. The later readings work on an altered copy, whose faults
  // would not describe what the user typed.
  for (const common::Diagnostic& fault : library.diagnostics()) {
    view.faults.push_back(FaultText(common::Text(fault), path.string()));
  }
  if (!library) {
    // Drawn as far as it can be: regions do not show, texts with what they
    // can show, and without the pictures if even that fails.
    ManifestTask drawn = task;
    // One default region replaces the user's, and correct is set to match it, so that faults in
    // the regions cannot keep the rest from being drawn.
    drawn.regions = {ManifestRegion{}};
    drawn.correct = 0;
    for (ManifestText& line : drawn.texts) line.text = Drawable(line.text);
    one.tasks = {drawn};
    library = ReadManifestText(ManifestToml(one), path);
    if (!library) {
      drawn.images.clear();
      one.tasks = {drawn};
      library = ReadManifestText(ManifestToml(one), path);
    }
  }
  if (!library || library->records.empty()) return view;
  const TaskDescription& described = library->tasks[0];
  view.colours = TaskColours(described.graphics_mode, described.palette_count, described.palette);
  for (const ImageDescription& image : described.images) {
    // The blob begins with the last column and the last row.
    const auto& blob = image.blob;
    // Each size is stored as the last index, low byte first: the bytes 0x3F 0x01 give 63 + 256 =
    // 319, so a width of 320. A blob under four bytes is skipped, which can leave fewer sizes than
    // images.
    if (blob.size() >= 4)
      view.image_sizes.push_back({(blob[0] | blob[1] << 8) + 1, (blob[2] | blob[3] << 8) + 1});
  }
  const auto& record = library->records[0];
  // Set before the record is read, so that the size is known even when no picture can be drawn.
  view.record_bytes = static_cast<std::uint32_t>(record.size());
  const program::RecordReading reading = program::ReadTaskRecord(record);
  if (reading.fault != program::RecordFault::None) return view;
  const common::Outcome<machine::Frame> frame = RenderTaskPicture(reading.record);
  if (!frame) {
    view.faults.push_back(frame.diagnostics().front().what);
    return view;
  }
  view.width = frame->width;
  view.height = frame->height;
  // If the encoding fails, png stays empty while width and height are already set.
  view.png = machine::PngBytes(*frame).value_or(std::vector<std::uint8_t>{});
  return view;
}

// The picture gets its final name only after it has been written in full and decoded. From the
// moment the temporary file exists, each way out removes it.
common::Outcome<StoredPicture> EditorFolder::StorePicture(std::string_view bytes) {
  if (bytes.size() > kMostPictureBytes) {
    return common::Said(text::TrFormat("the picture has {1} bytes; at most {2} are taken",
                                       {text::Arg(static_cast<long long>(bytes.size())),
                                        text::Arg(static_cast<long long>(kMostPictureBytes))}));
  }
  // The contents decide the type, and with it the extension given below; no name from the sender
  // is involved.
  const bool png = IsPng(bytes);
  if (!png && !IsJpeg(bytes)) {
    return common::Said(text::Tr("this is no PNG or JPEG picture"));
  }
  const std::filesystem::path images = folder_ / kImageFolder;
  std::error_code fault;
  std::filesystem::create_directories(images, fault);
  // A symbolic link is refused even when it leads to a folder, since the pictures would then land
  // somewhere else. This test also covers a failure of create_directories above.
  if (std::filesystem::is_symlink(images, fault) || !std::filesystem::is_directory(images, fault)) {
    return common::Said(text::TrFormat("{1}: is no folder of its own", {images.string()}));
  }
  // Written under a temporary name first and read back as a picture.
  std::string temporary = (images / ".upload-XXXXXX").string();
  // mkstemp creates the file and puts its real name into the string. It lies in the image folder
  // itself because link() cannot cross file systems.
  const int fd = mkstemp(temporary.data());
  if (fd < 0) {
    return common::Said(
        text::TrFormat("{1}: cannot be written: {2}", {images.string(), std::strerror(errno)}));
  }
  std::size_t written = 0;
  // write() may take only part of the bytes, so the loop goes on from where it stopped. An error
  // or a zero ends it, and the length test below then reports the failure.
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  // Flushed before the final name is given, so that this name does not appear for contents the
  // disk has refused.
  const bool whole = written == bytes.size() && ::fsync(fd) == 0;
  ::close(fd);
  std::string why;
  const auto picture = whole ? ReadPictureFile(temporary, why) : std::nullopt;
  if (!picture) {
    ::unlink(temporary.c_str());
    return common::Said(whole ? FaultText(why, temporary)
                              : std::string(text::Tr("the disk did not take the picture")));
  }
  // link() never replaces a file that is there.
  for (int n = 1; n < 100000; ++n) {
    // Takes the first free number: with picture-1.png there, link() fails with EEXIST and 2 is
    // tried. The extensions are counted apart, so picture-1.png and picture-1.jpg can both exist.
    const std::string name = "picture-" + std::to_string(n) + (png ? ".png" : ".jpg");
    if (::link(temporary.c_str(), (images / name).c_str()) == 0) {
      ::unlink(temporary.c_str());
      return StoredPicture{std::string(kImageFolder) + "/" + name, picture->width, picture->height};
    }
    // Only a taken name is worth another number; any other error would meet the next one as well.
    if (errno != EEXIST) break;
  }
  ::unlink(temporary.c_str());
  return common::Said(
      text::TrFormat("{1}: cannot be written: {2}", {images.string(), std::strerror(errno)}));
}

// Works in two stages: first the manifest, then the library built from it. The status becomes
// kSaved after the first, so a later fault means that the manifest is saved but the library is not
// rebuilt; built is set at the very end.
SaveOutcome EditorFolder::Save(const ManifestModel& model, std::uint64_t version, bool overwrite) {
  SaveOutcome outcome;
  outcome.version = version_;
  const std::filesystem::path path = folder_ / kManifestName;
  std::string why;
  const auto on_disk = common::ReadWholeFile(path, why);
  // A manifest that cannot be read counts as absent, which matches the empty disk_text_ of a
  // folder opened with create.
  const std::optional<std::string> disk_text =
      on_disk ? std::optional<std::string>(common::AsText(*on_disk)) : std::nullopt;
  // The version counts saves made through this object. Two tabs that both loaded version 3 show
  // why: the first save makes it 4, and the second, still sending 3, is refused. With overwrite
  // set, both conflict tests are skipped.
  if (!overwrite && version != version_) {
    outcome.status = SaveStatus::kConflict;
    outcome.message = text::Tr("the manifest was saved from another tab since this page loaded");
    return outcome;
  }
  // Catches what the version cannot: a change made by another program, or a manifest removed or
  // added since.
  if (!overwrite && disk_text != disk_text_) {
    outcome.status = SaveStatus::kConflict;
    outcome.message = text::TrFormat("{1} changed on disk since this page loaded", {path.string()});
    return outcome;
  }
  const std::string text = ManifestToml(model);
  // Backs up the text found on disk, not the held model, so an outside edit that is overwritten
  // survives in the .bak. If the backup fails, the manifest stays as it was.
  if (disk_text) {
    if (const common::Outcome<void> kept =
            WriteFileAtomically(folder_ / "tasks.toml.bak", *disk_text);
        !kept) {
      outcome.message = common::Text(kept.diagnostics().front());
      return outcome;
    }
  }
  if (const common::Outcome<void> written = WriteFileAtomically(path, text); !written) {
    outcome.message = common::Text(written.diagnostics().front());
    return outcome;
  }
  // The three move on together, and only after the write has succeeded. The next Save compares
  // with them, so an earlier update would report a false conflict after a failed write.
  model_ = model;
  disk_text_ = text;
  outcome.version = ++version_;
  outcome.status = SaveStatus::kSaved;

  // Reads back what was just written. A task with faults can thus be saved as work in progress,
  // while the library on disk stays the last one built.
  const common::Outcome<ManifestLibrary> library = ReadManifest(path);
  if (!library) {
    for (const common::Diagnostic& fault : library.diagnostics()) {
      outcome.faults.push_back(common::Text(fault));
    }
    return outcome;
  }
  const auto bytes = ManifestLibraryBytes(*library);
  const std::filesystem::path library_path = folder_ / LibraryName();
  const std::string_view library_bytes = common::AsText(*bytes);
  // Results files name tasks by number: the library they were written
  // against stays beside them under a name of its contents.
  const auto previous = common::ReadWholeFile(library_path, why);
  // A copy is kept only if there are results that refer to the old library and the new bytes
  // differ from it.
  if (previous && !ResultsFile().empty() && *previous != *bytes) {
    // Twelve hex digits of the hash go into the name: kval_lib.tsk becomes kval_lib-, the digits,
    // then .tsk. The same contents give the same name, so a file already there is taken as the
    // copy and not written again.
    const std::string digest = results::Sha256Hex(common::AsText(*previous)).substr(0, 12);
    const std::filesystem::path stem = library_path.stem();
    const std::filesystem::path kept =
        folder_ / (stem.string() + "-" + digest + library_path.extension().string());
    std::error_code exists;
    if (!std::filesystem::exists(kept, exists)) {
      if (const common::Outcome<void> written =
              WriteFileAtomically(kept, common::AsText(*previous));
          !written) {
        outcome.message = common::Text(written.diagnostics().front());
        return outcome;
      }
    }
    outcome.kept_library = kept.filename().string();
  }
  // Comes after the copy, because this write replaces the library that the results belong to.
  if (const common::Outcome<void> written = WriteFileAtomically(library_path, library_bytes);
      !written) {
    outcome.message = common::Text(written.diagnostics().front());
    return outcome;
  }
  outcome.built = true;
  return outcome;
}

// Makes a station folder of its own for each trial, so the edited folder is not changed. On
// success the folder is left in place for the caller; on failure it is removed here.
common::Outcome<std::filesystem::path> EditorFolder::PrepareTry(std::int64_t format,
                                                                const ManifestTask& task) const {
  ManifestModel one;
  one.format = format;
  one.tasks = {task};
  const common::Outcome<ManifestLibrary> library =
      ReadManifestText(ManifestToml(one), folder_ / kManifestName);
  // Unlike ViewTask, this does not try again with a simplified task: what is tried has to be the
  // task as written.
  if (!library) {
    return common::Said(text::Tr("the task has faults; correct them before trying it"));
  }
  std::string pattern = (std::filesystem::temp_directory_path() / "kvaltool-try-XXXXXX").string();
  // mkdtemp fills in the name inside pattern, so folder can be taken from it only afterwards.
  if (mkdtemp(pattern.data()) == nullptr) {
    return common::Said(std::strerror(errno));
  }
  const std::filesystem::path folder = pattern;
  const auto bytes = ManifestLibraryBytes(*library);
  common::Outcome<void> written =
      WriteFileAtomically(folder / kDefaultLibrary, common::AsText(*bytes));
  // One task, no persons list (anyone may sit), the results in the folder.
  const std::string config =
      "LibName\tkval_lib.tsk\r\nManyTask\t1\r\nPersons\tstudents.nam\r\nOutput\tkvaler.res\r\n"
      "Show-Yes\t2\r\n";
  // `written` carries the first failure through: once a write fails, the remaining ones are
  // skipped and its diagnostics are returned. The file names used here must match those in the
  // configuration text.
  if (written) written = WriteFileAtomically(folder / "KVALCONF", config);
  if (written) written = WriteFileAtomically(folder / "students.nam", "");
  if (!written) {
    std::filesystem::remove_all(folder);
    return written.diagnostics();
  }
  return folder;
}

}  // namespace kv::tools::editor
