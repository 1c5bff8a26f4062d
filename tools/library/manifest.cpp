// SPDX-License-Identifier: Apache-2.0
#include "tools/library/manifest.h"

#include <toml++/toml.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <initializer_list>
#include <set>
#include <string_view>
#include <utility>

#include "common/cp866.h"
#include "common/messages.h"
#include "common/whole_file.h"
#include "library/task_record.h"
#include "tools/library/manifest_bounds.h"
#include "tools/library/picture_colours.h"
#include "tools/library/png_palette.h"
#include "tools/library/task_facts.h"
#include "tools/library/toml_error_text.h"
#include "tools/library/toml_fields.h"

namespace kv::tools {

namespace {

// Turns a TOML manifest into the encoded records of a task library and gathers the mistakes with
// their lines instead of stopping at the first. Read checks the text's bounds, parses it and hands
// each [[task]] table to ReadTask, which fills a TaskDescription piece by piece, shrinks fitted
// pictures, encodes the record and walks the result to find faults in its content. The steps
// report into the shared `errors_`, and its growth tells them whether a piece went wrong. A
// library is given out only when reading the tables added no error and the records fit one file.
constexpr std::int64_t kInt16Min = -32768;
constexpr std::int64_t kInt16Max = 32767;
constexpr std::int64_t kWordMax = 65535;
// The X word of a text is shared without overlap: the column fills bits 0 to 9 (0x03FF), the slant
// is bit 12 (0x1000) and the unread bits are the other five (0xEC00); together they make 0xFFFF.
constexpr std::int64_t kLargestColumn = 1023;
constexpr std::uint16_t kSlantBit = 0x1000;
constexpr std::int64_t kUnreadXBits = 0xEC00;  // bits 10, 11 and 13-15 of a text's X word

// Source lines of one task's pieces, so that a fault found in the encoded
// record points back at the manifest line that made it.
struct TaskLines {
  int number = 0;  // the task's number, from 0
  int task = 0;    // the line of its [[task]]
  int correct = 0;
  int palette = 0;
  // Entry i of these lists belongs to piece i of the task. The readers add one line and one
  // description per table, even for a mistaken one, so the indexes agree with those in the encoded
  // record.
  std::vector<int> images;
  std::vector<int> regions;
  std::vector<int> texts;
  // The error count when each image, region and text began to be read, and
  // the pieces found mistaken, whose consequences in the record are not
  // named again.
  std::vector<std::size_t> image_errors;
  std::vector<std::size_t> region_errors;
  std::vector<std::size_t> text_errors;
  // Images, regions and texts stand here with their index, the palette and the task itself with
  // -1. CheckRecord has to form the same pairs when it looks a fault up.
  std::set<std::pair<FaultPlace, int>> mistaken;
};

// Serves for one call of Outcome: the given text, the errors and the library are moved out on the
// way and not restored.
class ManifestReader {
 public:
  explicit ManifestReader(std::filesystem::path path) : path_(std::move(path)) {}
  ManifestReader(std::filesystem::path path, std::string text)
      : path_(std::move(path)), given_text_(std::move(text)) {}

  // The library, or every mistake found.
  common::Outcome<ManifestLibrary> Outcome() {
    std::optional<ManifestLibrary> library = Read();
    // Each path on which Read returns nothing has added at least one error, so a failure comes
    // with its reason.
    if (!library) return std::move(errors_);
    return std::move(*library);
  }

 private:
  std::optional<ManifestLibrary> Read();
  // The manifest's text, once it is a file within the bounds the parser
  // can take.
  bool ReadWithinBounds(std::string& text);
  void Error(int line, const std::string& what) { errors_.push_back({path_.string(), line, what}); }

  void CheckKeys(const toml::table& table, std::initializer_list<std::string_view> known,
                 const std::string& where) {
    CheckTomlKeys(table, known, where, true, fault_);
  }
  std::optional<std::int64_t> Integer(const toml::table& table, std::string_view key,
                                      std::int64_t least, std::int64_t most, bool required,
                                      const std::string& where);

  void ReadTask(const toml::table& table, int task);
  std::optional<std::int16_t> Mode(const toml::table& table, const std::string& where);
  void ReadPalette(const toml::table& table, std::int16_t mode, TaskDescription& task,
                   TaskLines& lines);
  void ReadImages(const toml::table& table, const Colours& colours, TaskDescription& task,
                  TaskLines& lines, const std::string& where);
  void ReadRegions(const toml::table& table, TaskDescription& task, TaskLines& lines,
                   const std::string& where);
  void ReadTexts(const toml::table& table, TaskDescription& task, TaskLines& lines,
                 const std::string& where);
  std::optional<std::string> TextBytes(const toml::node& node, const std::string& where);
  void CheckRecord(TaskDescription task, const TaskLines& lines, bool sound, RecordBytes& bytes);
  void NoteMistaken(FaultPlace place, const std::vector<std::size_t>& starts, TaskLines& lines);
  const toml::array* ArrayOfTables(const toml::table& table, std::string_view key,
                                   const std::string& where) {
    return TomlTables(table, key, where, fault_);
  }

  // The pictures of a task's images with `scale = "fit"`, kept as read so
  // that they can be made smaller again when the record is too large.
  struct FitPicture {
    // An index and not a pointer, because `task.images` still grows while the pictures are being
    // collected.
    std::size_t image = 0;
    // Kept at full size, so that each round of FitRecord scales from the original and losses do
    // not add up.
    PngPicture picture;
    ColourChoice choice = ColourChoice::kExact;
    // How many bytes at the end of the blob came from "extra"; FitRecord carries them over
    // unchanged when it encodes the picture again.
    std::size_t extra_bytes = 0;
  };
  void FitRecord(TaskDescription& task, const Colours& colours, std::vector<FitPicture>& fits);

  std::filesystem::path path_;
  common::Diagnostics errors_;
  ManifestLibrary library_;
  // 2: pictures in any colours are reduced to the task's nearest ones unless
  // an image asks otherwise; 1 (no `format`): they must be in those colours.
  std::int64_t format_ = 1;
  // Filled by ReadImages and emptied at the end of FitRecord; anything left over would be applied
  // to the images of the next task.
  std::vector<FitPicture> fits_;           // of the task being read
  // When set, `path_` is not opened as a manifest, but it still names the faults and gives the
  // folder the pictures are looked for in.
  std::optional<std::string> given_text_;  // instead of the file's
  // Holds `this`, so a copied or moved reader would go on reporting into the object it was made
  // from.
  const TomlFault fault_ = [this](int line, const std::string& what) { Error(line, what); };
};

// An absent key is settled here: an error at the table's line when it is required, since there is
// no node with a line of its own, and a silent empty result otherwise. The value_or at the call
// sites then supplies the default.
std::optional<std::int64_t> ManifestReader::Integer(const toml::table& table, std::string_view key,
                                                    std::int64_t least, std::int64_t most,
                                                    bool required, const std::string& where) {
  if (table.get(key) == nullptr) {
    if (required) Error(TomlLine(table), where + text::TrFormat("\"{1}\" is missing", {key}));
    return std::nullopt;
  }
  return TomlInteger(table, key, where, fault_, IntegerRange{least, most});
}

// Takes the mode as a number or as a name. An empty result means that an error was added; ReadTask
// then goes on with mode 1 to find further mistakes.
std::optional<std::int16_t> ManifestReader::Mode(const toml::table& table,
                                                 const std::string& where) {
  const toml::node* node = table.get("mode");
  if (node == nullptr) {
    Error(TomlLine(table), where + text::Tr("\"mode\" is missing (0, 1, 2 or \"640x200\", "
                                            "\"640x350\", \"640x480\")"));
    return std::nullopt;
  }
  // value_exact does not convert, so 1.0 or true is not taken for 1. A number out of range fails
  // the name test as well and ends at the common error below.
  if (const auto number = node->value_exact<std::int64_t>();
      number && *number >= 0 && *number <= 2) {
    return static_cast<std::int16_t>(*number);
  }
  if (const auto name = node->value_exact<std::string>()) {
    if (const auto mode = ModeOfName(*name)) return mode;
  }
  Error(TomlLine(*node),
        where + text::Tr("\"mode\" must be 0, 1, 2 or \"640x200\", \"640x350\", \"640x480\""));
  return std::nullopt;
}

// Reads pairs of hexadecimal digits in either case: "3F" gives 3 * 16 + 15 = 63. One wrong
// character refuses the whole text. The test for an even length also keeps the inner loop, which
// reads two characters at a time, inside the text.
std::optional<std::vector<std::uint8_t>> HexBytes(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    int value = 0;
    for (std::size_t j = i; j < i + 2; ++j) {
      const char c = text[j];
      int digit = -1;
      if (c >= '0' && c <= '9') digit = c - '0';
      if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      if (digit < 0) return std::nullopt;
      value = value * 16 + digit;
    }
    bytes.push_back(static_cast<std::uint8_t>(value));
  }
  return bytes;
}

// The colour of "#RRGGBB" (hexadecimal digits in either case).
std::optional<std::uint32_t> HexColour(std::string_view text) {
  // Exactly six digits behind the '#' mean that HexBytes gives three bytes, so the indexes 0 to 2
  // below exist.
  if (text.size() != 7 || text[0] != '#') return std::nullopt;
  const auto bytes = HexBytes(text.substr(1));
  if (!bytes) return std::nullopt;
  return std::uint32_t{(*bytes)[0]} << 16 | std::uint32_t{(*bytes)[1]} << 8 | (*bytes)[2];
}

// The buffer holds '#', six digits and the closing NUL. The mask keeps the number to six digits,
// so nothing is cut off: 0xAA00 becomes "#00AA00".
std::string HexName(std::uint32_t rgb) {
  char name[8] = {};
  std::snprintf(name, sizeof name, "#%06X", rgb & 0xFFFFFF);
  return name;
}

// Fills the task's palette entries and count. The mode must be known first, because names and
// "#RRGGBB" are resolved to values for that mode. A mistaken entry keeps the value it had and the
// remaining entries are still read.
void ManifestReader::ReadPalette(const toml::table& table, std::int16_t mode, TaskDescription& task,
                                 TaskLines& lines) {
  const std::string where = text::TrFormat("task {1}: palette: ", {text::Arg(lines.number)});
  const toml::node* node = table.get("palette");
  lines.palette = node ? TomlLine(*node) : lines.task;
  std::size_t given = 0;
  // For a list value_exact gives an empty optional, which is unequal to "default", so a list goes
  // on to the next branch.
  if (node == nullptr || node->value_exact<std::string>() == "default") {
    given = 0;
  } else if (const toml::array* entries = node->as_array();
             entries && !entries->empty() && entries->size() <= 16) {
    given = entries->size();
    for (std::size_t k = 0; k < given; ++k) {
      const toml::node& entry = *entries->get(k);
      const std::string at = where + text::TrFormat("entry {1}: ", {text::Arg(k)});
      if (const auto value = entry.value_exact<std::int64_t>()) {
        // These bounds lie within int8_t, so the cast below keeps the value.
        if (*value < -128 || *value > 63) {
          Error(TomlLine(entry), at + text::TrFormat("{1} is no adapter colour (0 to 63, or -1 "
                                                     "for the default)",
                                                     {text::Arg(*value)}));
        } else {
          task.palette[k] = static_cast<std::int8_t>(*value);
        }
      } else if (const auto name = entry.value_exact<std::string>()) {
        if (*name == "default") {
          task.palette[k] = -1;
        } else if (const auto rgb = HexColour(*name)) {
          const NearestColour nearest = NearestPaletteValue(mode, *rgb);
          // A distance equal to the tolerance is still accepted; beyond it the colour is refused,
          // and the message names the nearest one instead of using it silently.
          if (nearest.distance > kColourTolerance) {
            Error(TomlLine(entry),
                  at + text::TrFormat("{1} is {2} RGB levels from the nearest colour {3} shows "
                                      "({4}, value {5}); at most {6} are taken",
                                      {*name, text::Arg(static_cast<int>(nearest.distance)),
                                       ModeName(mode), HexName(nearest.rgb),
                                       text::Arg(nearest.value), text::Arg(kColourTolerance)}));
          } else {
            task.palette[k] = nearest.value;
          }
        } else if (const auto value = NamedColourValue(mode, *name)) {
          task.palette[k] = *value;
        } else {
          std::string names;
          for (const std::string_view n : kColourNames) names += " " + std::string(n);
          Error(TomlLine(entry), at + text::TrFormat("unknown colour \"{1}\" (names:{2}, "
                                                     "\"#RRGGBB\" or \"default\")",
                                                     {*name, names}));
        }
      } else {
        Error(TomlLine(entry),
              at + text::Tr("must be a number 0 to 63, a colour name, \"#RRGGBB\" or "
                            "\"default\""));
      }
    }
  } else {
    Error(TomlLine(*node), where + text::Tr("must be \"default\" or a list of 1 to 16 colours"));
  }
  // At most 16, so the cast loses nothing. It is 0 for an absent, "default" or refused palette,
  // and the full length of a list even if some entries were mistaken.
  task.palette_count = static_cast<std::uint8_t>(given);
  if (const auto count = Integer(table, "palette_count", 0, 255, false,
                                 text::TrFormat("task {1}: ", {text::Arg(lines.number)}))) {
    // Only the first 16 are compared with the list: with 4 entries a count of 3 passes and 5 is an
    // error, while with 16 entries even 200 passes.
    if (static_cast<std::size_t>(std::min<std::int64_t>(*count, 16)) > given) {
      Error(TomlLine(*table.get("palette_count")),
            text::TrFormat("task {1}: \"palette_count\" {2} sets more entries than the "
                           "palette's {3}",
                           {text::Arg(lines.number), text::Arg(*count), text::Arg(given)}));
    }
    task.palette_count = static_cast<std::uint8_t>(*count);
  }
}

// A relative path that stays in the manifest's folder or below it.
bool BesideTheManifest(const std::string& file) {
  const std::filesystem::path path(file);
  if (file.empty() || path.is_absolute()) return false;
  // Whole path parts are compared: "a..b.png" passes, while "pics/../b.png" is refused although it
  // leads back to the same folder.
  return std::none_of(path.begin(), path.end(),
                      [](const std::filesystem::path& part) { return part == ".."; });
}

// Each table adds exactly one image, with an empty blob when its picture could not be used.
// Without these placeholders the later images would move up and their faults would be reported at
// the wrong lines. A good image gets its encoded pixels followed by the "extra" bytes.
void ManifestReader::ReadImages(const toml::table& table, const Colours& colours,
                                TaskDescription& task, TaskLines& lines, const std::string& where) {
  const toml::array* images = ArrayOfTables(table, "images", where);
  if (images == nullptr) return;
  for (std::size_t i = 0; i < images->size(); ++i) {
    const toml::table& entry = *images->get(i)->as_table();
    const std::string at = where + text::TrFormat("image {1}: ", {text::Arg(i)});
    lines.images.push_back(TomlLine(entry));
    // Taken before the first check of this entry, so that NoteMistaken can tell its errors from
    // those of its neighbours.
    lines.image_errors.push_back(errors_.size());
    CheckKeys(entry, {"file", "x", "y", "reserved", "extra_length", "extra", "colours", "scale"},
              at);
    ColourChoice choice = format_ >= 2 ? ColourChoice::kNearest : ColourChoice::kExact;
    if (const toml::node* node = entry.get("colours")) {
      const auto name = node->value_exact<std::string>();
      const auto named = name ? ColourChoiceNamed(*name) : std::nullopt;
      if (!named) {
        Error(TomlLine(*node), at + text::Tr("\"colours\" must be \"exact\", \"nearest\" or "
                                             "\"dither\""));
      } else {
        choice = *named;
      }
    }
    bool fit = false;
    if (const toml::node* node = entry.get("scale")) {
      const auto name = node->value_exact<std::string>();
      if (!name || (*name != "fit" && *name != "none")) {
        Error(TomlLine(*node), at + text::Tr("\"scale\" must be \"fit\" or \"none\""));
      } else {
        fit = *name == "fit";
      }
    }
    ImageDescription image;
    const auto x = Integer(entry, "x", kInt16Min, kInt16Max, true, at);
    const auto y = Integer(entry, "y", kInt16Min, kInt16Max, true, at);
    const auto reserved = Integer(entry, "reserved", 0, kWordMax, false, at);
    const auto extra_length = Integer(entry, "extra_length", 0, kWordMax, false, at);
    // A coordinate with no usable value stands as 0, which lets the picture itself still be
    // checked; the error already added keeps the library from being given out.
    image.x = static_cast<std::int16_t>(x.value_or(0));
    image.y = static_cast<std::int16_t>(y.value_or(0));
    image.reserved = static_cast<std::uint16_t>(reserved.value_or(0));
    image.extra_length = static_cast<std::uint16_t>(extra_length.value_or(0));
    std::vector<std::uint8_t> extra;
    if (const toml::node* node = entry.get("extra")) {
      const auto text = node->value_exact<std::string>();
      const auto bytes = text ? HexBytes(*text) : std::nullopt;
      if (!bytes) {
        Error(TomlLine(*node),
              at + text::Tr("\"extra\" must be bytes in hexadecimal, two digits each"));
      } else if (extra_length) {
        // "extra" adds real bytes to the blob, "extra_length" only sets a number in the
        // description. The test is for presence, so "extra_length = 0" beside "extra" is refused
        // too.
        Error(TomlLine(*node), at + text::Tr("give \"extra\" or \"extra_length\", not both"));
      } else {
        extra = *bytes;
      }
    }
    const toml::node* file_node = entry.get("file");
    const auto file = file_node ? file_node->value_exact<std::string>() : std::nullopt;
    if (!file || !BesideTheManifest(*file)) {
      Error(file_node ? TomlLine(*file_node) : TomlLine(entry),
            at + text::Tr("\"file\" must name a PNG or JPEG file beside the manifest (no "
                          "\"..\", no absolute path)"));
      task.images.push_back(image);
      continue;
    }
    // The file is looked for from the manifest's folder, not the working directory: "pics/b.png"
    // in "lib/a.toml" means "lib/pics/b.png".
    const std::filesystem::path png_path = path_.parent_path() / *file;
    std::string error;
    auto picture = ReadPictureFile(png_path, error);
    if (!picture) {
      Error(TomlLine(*file_node), at + error);
      task.images.push_back(image);
      continue;
    }
    // A picture larger than the screen is named with the size that fits;
    // one that merely crosses an edge is named with the record's faults.
    // Fitted, it takes the room the screen leaves from where it stands.
    const int screen_height = ScreenHeight(task.graphics_mode);
    const bool on_screen =
        image.x >= 0 && image.y >= 0 && image.x < kScreenWidth && image.y < screen_height;
    // On a screen of 640 x 480 an image at x 600, y 100 has 40 x 380 pixels of room. One that
    // starts outside the screen has no sensible remainder and is measured against the whole
    // screen.
    const int room_x = on_screen ? kScreenWidth - image.x : kScreenWidth;
    const int room_y = on_screen ? screen_height - image.y : screen_height;
    // Must come before the scaling below, which overwrites `picture`, and before the image is
    // added, since the current size of the list is the index this image will get.
    if (fit) fits_.push_back({task.images.size(), *picture, choice, extra.size()});
    if (picture->width > kScreenWidth || picture->height > screen_height) {
      // Only an unfitted picture is refused here; a fitted one goes on and is scaled.
      if (!fit) {
        const auto [fit_width, fit_height] = SizeWithin(*picture, kScreenWidth, screen_height);
        Error(TomlLine(*file_node),
              at + text::TrFormat(
                       "{1}: {2} x {3} pixels are larger than the screen ({4} x {5}); "
                       "at most {6} x {7} of these proportions fit (scale = \"fit\" "
                       "makes it so)",
                       {png_path.string(), text::Arg(picture->width), text::Arg(picture->height),
                        text::Arg(kScreenWidth), text::Arg(screen_height), text::Arg(fit_width),
                        text::Arg(fit_height)}));
        task.images.push_back(image);
        continue;
      }
    }
    // Fitting only shrinks: a picture that has room where it stands keeps its size.
    if (fit && (picture->width > room_x || picture->height > room_y)) {
      const auto [fit_width, fit_height] = SizeWithin(*picture, room_x, room_y);
      *picture = ScaleDown(*picture, fit_width, fit_height);
    }
    const auto raster = ReduceToColours(*picture, colours, choice, error);
    if (!raster) {
      Error(TomlLine(*file_node), at + png_path.string() + ": pixel " + error);
      task.images.push_back(image);
      continue;
    }
    image.blob = *EncodeImageBlob(*raster);
    // The extra bytes must stay last, because FitRecord takes them back from the end of the blob.
    image.blob.insert(image.blob.end(), extra.begin(), extra.end());
    task.images.push_back(std::move(image));
  }
}

void ManifestReader::ReadRegions(const toml::table& table, TaskDescription& task, TaskLines& lines,
                                 const std::string& where) {
  const toml::array* regions = ArrayOfTables(table, "regions", where);
  if (regions == nullptr || regions->empty()) {
    // Skipped only when "regions" is there but gave no list of tables; TomlTables has `fault_` to
    // report that itself. An absent key and an empty list are both named here.
    if (table.get("regions") == nullptr || regions != nullptr) {
      Error(TomlLine(table),
            where + text::Tr("a task needs at least one answer region in \"regions\""));
    }
    return;
  }
  for (std::size_t k = 0; k < regions->size(); ++k) {
    const toml::table& entry = *regions->get(k)->as_table();
    const std::string at = where + text::TrFormat("region {1}: ", {text::Arg(k)});
    lines.regions.push_back(TomlLine(entry));
    lines.region_errors.push_back(errors_.size());
    CheckKeys(entry, {"x", "y", "width", "height", "reserved"}, at);
    RegionDescription region;
    region.x =
        static_cast<std::int16_t>(Integer(entry, "x", kInt16Min, kInt16Max, true, at).value_or(0));
    region.y =
        static_cast<std::int16_t>(Integer(entry, "y", kInt16Min, kInt16Max, true, at).value_or(0));
    region.width =
        static_cast<std::int16_t>(Integer(entry, "width", 1, kInt16Max, true, at).value_or(1));
    region.height =
        static_cast<std::int16_t>(Integer(entry, "height", 1, kInt16Max, true, at).value_or(1));
    region.reserved =
        static_cast<std::uint16_t>(Integer(entry, "reserved", 0, kWordMax, false, at).value_or(0));
    task.regions.push_back(region);
  }
}

// Converts a UTF-8 string to code page 866, one byte per character. The first character that
// cannot be taken ends the conversion, so a text has at most one error from here.
std::optional<std::string> ManifestReader::TextBytes(const toml::node& node,
                                                     const std::string& where) {
  const auto text = node.value_exact<std::string>();
  if (!text) {
    Error(TomlLine(node), where + text::Tr("\"text\" must be a string"));
    return std::nullopt;
  }
  std::string bytes;
  // The loop has no step of its own: DecodeUtf8 moves `i` past the character, and `at` keeps where
  // it began, so that the message can show all its bytes.
  for (std::size_t i = 0; i < text->size();) {
    const std::size_t at = i;
    const char32_t c = text::DecodeUtf8(*text, i);
    const auto byte = text::UnicodeToCp866(c);
    const std::string shown = text->substr(at, i - at);
    if (c == 0 || c == U'\r' || c == U'\n') {
      Error(TomlLine(node), where + text::Tr("a text line holds no line breaks or NUL characters; "
                                             "give each line a text of its own"));
      return std::nullopt;
    }
    // U+FFFD, the replacement character, is refused whether or not a byte was found for it. As
    // each character gave one byte so far, bytes.size() + 1 is the position counted from 1: after
    // two good characters it names character 3.
    if (!byte || c == 0xFFFD) {
      Error(TomlLine(node), where + text::TrFormat("the character \"{1}\" (character {2}) has no "
                                                   "code page 866 byte",
                                                   {shown, text::Arg(bytes.size() + 1)}));
      return std::nullopt;
    }
    bytes.push_back(static_cast<char>(*byte));
  }
  return bytes;
}

// Adds one line per table, with an empty text if its string could not be converted, so that the
// numbering agrees with the record. Column, slant and flags are read apart and joined into one X
// word.
void ManifestReader::ReadTexts(const toml::table& table, TaskDescription& task, TaskLines& lines,
                               const std::string& where) {
  const toml::array* texts = ArrayOfTables(table, "texts", where);
  if (texts == nullptr) return;
  for (std::size_t j = 0; j < texts->size(); ++j) {
    const toml::table& entry = *texts->get(j)->as_table();
    const std::string at = where + text::TrFormat("text {1}: ", {text::Arg(j)});
    lines.texts.push_back(TomlLine(entry));
    lines.text_errors.push_back(errors_.size());
    CheckKeys(entry, {"x", "y", "colour", "text", "slant", "flags", "reserved"}, at);
    TextLineDescription line;
    const auto x = Integer(entry, "x", 0, kLargestColumn, true, at);
    line.y =
        static_cast<std::int16_t>(Integer(entry, "y", kInt16Min, kInt16Max, true, at).value_or(0));
    // Without "colour" the line gets colour 15.
    line.colour =
        static_cast<std::uint8_t>(Integer(entry, "colour", 0, 255, false, at).value_or(15));
    line.reserved =
        static_cast<std::uint8_t>(Integer(entry, "reserved", 0, 255, false, at).value_or(0));
    std::int64_t flags = Integer(entry, "flags", 0, kWordMax, false, at).value_or(0);
    // 0x0800 passes, while 0x1000 is refused because that bit belongs to "slant". After the error
    // the flags are dropped, so that they cannot alter the column or the slant.
    if ((flags & ~kUnreadXBits) != 0) {
      // A bit can only be set if the key was there to be read, so get() is not null here.
      Error(TomlLine(*entry.get("flags")),
            at + text::Tr("\"flags\" may hold only the unread bits 10, 11 and 13 to 15 of the X "
                          "word (0xEC00); the column is \"x\", the slant \"slant\""));
      flags = 0;
    }
    bool slant = false;
    if (const toml::node* node = entry.get("slant")) {
      if (const auto value = node->value_exact<bool>()) {
        slant = *value;
      } else {
        Error(TomlLine(*node), at + text::Tr("\"slant\" must be true or false"));
      }
    }
    // Column 10 with a slant gives 0x000A | 0x1000 = 0x100A. The way through uint16_t keeps the
    // bit pattern when bit 15 is set: 0x800A is stored as -32758.
    line.x_word = static_cast<std::int16_t>(
        static_cast<std::uint16_t>(x.value_or(0) | (slant ? kSlantBit : 0) | flags));
    if (const toml::node* node = entry.get("text")) {
      line.text = TextBytes(*node, at).value_or("");
    } else {
      Error(TomlLine(entry), at + text::Tr("\"text\" is missing"));
    }
    task.lines.push_back(std::move(line));
  }
}

// The errors of piece i run from its own start to the start of the next piece, and for the last
// piece to the present count. With starts 2, 2, 5 and 6 errors now, piece 0 is clear and pieces 1
// and 2 are mistaken. It has to be called right after the pieces were read, or later errors would
// be laid on the last one.
void ManifestReader::NoteMistaken(FaultPlace place, const std::vector<std::size_t>& starts,
                                  TaskLines& lines) {
  for (std::size_t i = 0; i < starts.size(); ++i) {
    const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : errors_.size();
    if (end > starts[i]) lines.mistaken.insert({place, static_cast<int>(i)});
  }
}

// A task with mistakes is still encoded and walked, an image that could not
// be read standing in as one pixel, so that every other fault of the task
// is named in the same pass; its bytes are not kept.
void ManifestReader::CheckRecord(TaskDescription task, const TaskLines& lines, bool sound,
                                 RecordBytes& bytes) {
  const std::string where = text::TrFormat("task {1}: ", {text::Arg(lines.number)});
  for (ImageDescription& image : task.images) {
    if (image.blob.empty()) image.blob = *EncodeImageBlob(Raster{1, 1, {0}});
  }
  const auto record = EncodeTaskRecord(task);
  if (!record) {
    // The size is worked out separately because a failed encoding leaves no record to measure. A
    // task of 70000 bytes is reported as 4465 too many.
    const std::uint32_t size = EncodedRecordBytes(task);
    Error(lines.task, where + text::TrFormat("the task takes {1} bytes, {2} more than the 65535 "
                                             "a task may hold (smaller or fewer images, or "
                                             "scale = \"fit\")",
                                             {text::Arg(size), text::Arg(size - 65535)}));
    return;
  }
  // Kept before the content is checked: a content fault found below adds an error, and Read then
  // gives out no library.
  if (sound) bytes = *record;
  // Falls back to the task's own line when the index is -1 or lies beyond the list.
  auto line_of = [](const std::vector<int>& list, int index, int fallback) {
    return index >= 0 && static_cast<std::size_t>(index) < list.size() ? list[index] : fallback;
  };
  const program::RecordReading reading = program::ReadTaskRecord(*record);
  if (reading.fault != program::RecordFault::None) {
    if (!sound) return;  // what follows from the mistakes named already
    // Too many regions: named at the first region too many.
    const int line = reading.fault == program::RecordFault::TooManyChoices
                         ? line_of(lines.regions, program::kMostChoices, lines.task)
                         : lines.task;
    Error(line, where + RecordFaultText(reading.fault, reading.fault_index));
    return;
  }
  for (const ContentFault& fault : ContentFaults(reading.record)) {
    // The index counts only for images, regions and texts; for other places it is replaced by -1,
    // matching the pairs ReadTask enters for the palette and for "correct".
    if (lines.mistaken.count({fault.place, fault.place == FaultPlace::Image ||
                                                   fault.place == FaultPlace::Region ||
                                                   fault.place == FaultPlace::TextLine
                                               ? fault.index
                                               : -1}) != 0) {
      continue;
    }
    int line = lines.task;
    switch (fault.place) {
      case FaultPlace::Task:
        // ReadTask sets this to the task's own line when "correct" is absent, so there is a line
        // to point at in either case.
        line = lines.correct;
        break;
      case FaultPlace::Palette:
        line = lines.palette;
        break;
      case FaultPlace::Image:
        line = line_of(lines.images, fault.index, lines.task);
        break;
      case FaultPlace::Region:
        line = line_of(lines.regions, fault.index, lines.task);
        break;
      case FaultPlace::TextLine:
        line = line_of(lines.texts, fault.index, lines.task);
        break;
    }
    Error(line, where + DescribeContentFault(fault));
  }
}

// The record's size in a record limit of 65535 bytes: pictures that may be
// fitted are made smaller in proportion to what the record is over, a few
// rounds at most, since the blob size does not follow the area exactly.
void ManifestReader::FitRecord(TaskDescription& task, const Colours& colours,
                               std::vector<FitPicture>& fits) {
  constexpr std::uint32_t kRecordLimit = 65535;
  // Ends as soon as the record fits, and at once if no image asked to be fitted. If it is still
  // too large after 12 rounds, CheckRecord reports the size.
  for (int round = 0; round < 12 && !fits.empty(); ++round) {
    const std::uint32_t size = EncodedRecordBytes(task);
    if (size <= kRecordLimit) break;
    // The bytes follow the area roughly, and so the square of the side, hence the root; 0.97
    // leaves a margin. A record of 262140 bytes, four times the limit, gives 0.5 * 0.97 = 0.485,
    // and a picture 640 wide becomes 310.
    const double factor = std::sqrt(double(kRecordLimit) / size) * 0.97;
    for (FitPicture& fit : fits) {
      ImageDescription& image = task.images[fit.image];
      // A blob that was encoded has at least the four bytes of its last column and row in front of
      // the extra bytes; the empty blob of a failed image does not.
      if (image.blob.size() < 4 + fit.extra_bytes) continue;  // could not be read
      // The blob begins with the last column and the last row, little-endian.
      const int last_column = image.blob[0] | image.blob[1] << 8;
      const int last_row = image.blob[2] | image.blob[3] << 8;
      // The blob stores the last index, one less than the size: 7F 02 is column 639, width 640.
      // The present size is taken from the blob, so the factors of the rounds multiply. The lower
      // bound of 1 keeps a narrow picture from vanishing.
      const int width = std::max(1, int((last_column + 1) * factor));
      const int height = std::max(1, int((last_row + 1) * factor));
      std::string error;
      const auto raster =
          ReduceToColours(ScaleDown(fit.picture, width, height), colours, fit.choice, error);
      if (!raster) continue;  // named when it was read
      // Copied out first, since the next statement replaces the whole blob.
      std::vector<std::uint8_t> extra(image.blob.end() - std::ptrdiff_t(fit.extra_bytes),
                                      image.blob.end());
      image.blob = *EncodeImageBlob(*raster);
      image.blob.insert(image.blob.end(), extra.begin(), extra.end());
    }
  }
  fits.clear();
}

// Reads one task in a fixed order: the mode before the palette, the palette before the images that
// are reduced to its colours, and all pieces before the record is fitted and checked. Each
// NoteMistaken follows directly on the reader whose errors it shares out.
void ManifestReader::ReadTask(const toml::table& table, int task_number) {
  const std::string where = text::TrFormat("task {1}: ", {text::Arg(task_number)});
  // If the count is still the same after all pieces are read, the task is sound, and only then
  // does CheckRecord keep its bytes.
  const std::size_t errors_before = errors_.size();
  CheckKeys(table, {"mode", "palette", "palette_count", "images", "regions", "correct", "texts"},
            where);
  TaskLines lines;
  lines.number = task_number;
  lines.task = TomlLine(table);
  lines.correct = table.get("correct") ? TomlLine(*table.get("correct")) : lines.task;
  TaskDescription task;
  const std::optional<std::int16_t> mode = Mode(table, where);
  // Mode 1 stands in for a missing or wrong mode so that palette and pictures can still be read.
  task.graphics_mode = mode.value_or(1);
  const std::size_t palette_errors = errors_.size();
  ReadPalette(table, task.graphics_mode, task, lines);
  if (errors_.size() > palette_errors) lines.mistaken.insert({FaultPlace::Palette, -1});
  const Colours colours = TaskColours(task.graphics_mode, task.palette_count, task.palette);
  ReadImages(table, colours, task, lines, where);
  NoteMistaken(FaultPlace::Image, lines.image_errors, lines);
  ReadRegions(table, task, lines, where);
  NoteMistaken(FaultPlace::Region, lines.region_errors, lines);
  const auto correct = Integer(table, "correct", kInt16Min, kInt16Max, true, where);
  if (!correct) lines.mistaken.insert({FaultPlace::Task, -1});
  task.correct_choice = static_cast<std::int16_t>(correct.value_or(0));
  ReadTexts(table, task, lines, where);
  NoteMistaken(FaultPlace::TextLine, lines.text_errors, lines);
  // Waits for regions and texts because it measures the whole record, not the images alone.
  FitRecord(task, colours, fits_);

  RecordBytes bytes;
  if (mode) CheckRecord(task, lines, errors_.size() == errors_before, bytes);
  library_.tasks.push_back(std::move(task));
  // Added for each task, empty if it failed, so that `records` and `tasks` keep the same indexes.
  library_.records.push_back(std::move(bytes));
}

// Gets the text from memory or from the file. Either way it passes ManifestBeyondBounds before the
// parser sees it, and a false result means that the reason is already in `errors_`.
bool ManifestReader::ReadWithinBounds(std::string& text) {
  if (given_text_) {
    text = std::move(*given_text_);
    if (const auto fault = ManifestBeyondBounds(text)) {
      Error(fault->line, fault->what + text::Tr("; the manifest is not read further"));
      return false;
    }
    return true;
  }
  std::string error;
  // The limit goes along with the reading, ahead of the bounds check on the finished text.
  const auto bytes = common::ReadWholeFile(path_, error, kManifestMostBytes);
  if (!bytes) {
    errors_.push_back(common::Said(error));
    return false;
  }
  text.assign(bytes->begin(), bytes->end());
  if (const auto fault = ManifestBeyondBounds(text)) {
    Error(fault->line, fault->what + text::Tr("; the manifest is not read further"));
    return false;
  }
  return true;
}

// A manifest that is out of bounds or does not parse ends here with that error; after a successful
// parse the tasks are read in turn, so that one run names the mistakes of all of them.
std::optional<ManifestLibrary> ManifestReader::Read() {
  std::string text;
  if (!ReadWithinBounds(text)) return std::nullopt;
  toml::table root;
  try {
    root = toml::parse(text, path_.string());
  } catch (const toml::parse_error& error) {
    const int line = static_cast<int>(error.source().begin.line);
    if (line == 0) {
      errors_.push_back({path_.string(), 0, TomlErrorText(error.description())});
    } else {
      Error(line, TomlErrorText(error.description()));
    }
    return std::nullopt;
  }
  const std::size_t errors_before = errors_.size();
  CheckKeys(root, {"format", "task", "header_reserved"}, "");
  // Must be set before the first task, because ReadImages takes the default for "colours" from it.
  format_ = Integer(root, "format", 1, 2, false, "").value_or(1);
  library_.header_reserved =
      static_cast<std::uint8_t>(Integer(root, "header_reserved", 0, 255, false, "").value_or(0));
  const toml::array* tasks = ArrayOfTables(root, "task", "");
  if (tasks == nullptr || tasks->empty()) {
    if (root.get("task") == nullptr || tasks != nullptr) {
      errors_.push_back({path_.string(), 0, text::Tr("the manifest holds no [[task]] tables")});
    }
  } else if (tasks->size() > static_cast<std::size_t>(kInt16Max)) {
    errors_.push_back({path_.string(), 0, text::Tr("more than 32767 tasks")});
  } else {
    for (std::size_t k = 0; k < tasks->size(); ++k) {
      ReadTask(*tasks->get(k)->as_table(), static_cast<int>(k));
    }
  }
  // Comes before the library is put together, since the record of a mistaken task may be empty.
  if (errors_.size() != errors_before) return std::nullopt;
  // Put together only to learn whether it fits; the bytes are dropped, and ManifestLibraryBytes
  // builds them again when they are wanted.
  if (!LibraryFileBytes(library_.records)) {
    errors_.push_back(
        {path_.string(), 0, text::Tr("the tasks together are too large for a library file")});
    return std::nullopt;
  }
  return std::move(library_);
}

}  // namespace

common::Outcome<ManifestLibrary> ReadManifest(const std::filesystem::path& path) {
  return ManifestReader(path).Outcome();
}

// Nothing is read from `path` as a manifest; it names the faults, and pictures are looked for
// beside it.
common::Outcome<ManifestLibrary> ReadManifestText(std::string text,
                                                  const std::filesystem::path& path) {
  return ManifestReader(path, std::move(text)).Outcome();
}

// Gives nothing if the records do not fit one file. LibraryFileBytes sees only the records, so the
// reserved byte is put in afterwards, at offset 1, where ParseLibrary reads it back.
std::optional<std::vector<std::uint8_t>> ManifestLibraryBytes(const ManifestLibrary& library) {
  auto bytes = LibraryFileBytes(library.records);
  if (bytes) (*bytes)[1] = library.header_reserved;
  return bytes;
}

}  // namespace kv::tools
