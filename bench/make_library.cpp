// SPDX-License-Identifier: Apache-2.0
// Writes task libraries for the whole-process figures:
//   kv_bench_library small COUNT FILE    COUNT tasks of one region and one line
//   kv_bench_library info COUNT FILE     COUNT tasks of three regions, one
//     40 × 20 picture and one line, for the listing of kvaltool info
//   kv_bench_library station COUNT FILE  COUNT tasks as a teacher makes them:
//     a 400 × 250 picture (a record stays below 64 KiB), three text lines,
//     four answer regions
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "tools/library/library_file_writer.h"
#include "tools/library/task_record_encoder.h"

namespace {

using namespace kv::tools;

// Builds synthetic tasks in memory, encodes each into a record and writes all records as one
// library file. The kind argument picks one of three task builders, which share the small region,
// line and picture helpers. The task number alone varies text, colours and correct choice, so
// equal arguments give equal tasks.
constexpr std::int16_t kMode640x350 = 1;

RegionDescription Region(std::int16_t width, std::int16_t height, std::int16_t x, std::int16_t y) {
  RegionDescription region;
  region.width = width;
  region.height = height;
  region.x = x;
  region.y = y;
  return region;
}

TextLineDescription Line(std::int16_t x_word, std::int16_t y, std::uint8_t colour,
                         std::string text) {
  TextLineDescription line;
  line.x_word = x_word;
  line.y = y;
  line.colour = colour;
  line.text = std::move(text);
  return line;
}

TaskDescription SmallTask(int number) {
  TaskDescription task;
  task.graphics_mode = kMode640x350;
  task.regions.push_back(Region(200, 60, 220, 140));
  task.lines.push_back(Line(100, 40, 15, "Task " + std::to_string(number)));
  return task;
}

// Stripes of all 16 colours, different for each task.
std::vector<std::uint8_t> Picture(int number, std::uint16_t width = 400,
                                  std::uint16_t height = 250) {
  Raster raster;
  raster.width = width;
  raster.height = height;
  raster.indexes.resize(std::size_t{raster.width} * raster.height);
  for (int y = 0; y < raster.height; ++y) {
    for (int x = 0; x < raster.width; ++x) {
      // Bands 40 pixels wide and 25 high, shifted by the task number: in task 3 the pixel (85, 30)
      // gets (2 + 1 + 3) % 16 = 6.
      raster.indexes[std::size_t(y) * raster.width + x] =
          static_cast<std::uint8_t>((x / 40 + y / 25 + number) % 16);
    }
  }
  return EncodeImageBlob(raster).value();
}

TaskDescription ListedTask(int number) {
  TaskDescription task;
  task.graphics_mode = kMode640x350;
  task.correct_choice = static_cast<std::int16_t>(number % 3);
  ImageDescription image;
  image.x = 20;
  image.y = 20;
  // At 40 × 20 both divisions in Picture give 0, so this picture is a single colour, number % 16.
  image.blob = Picture(number, 40, 20);
  task.images.push_back(std::move(image));
  for (int i = 0; i < 3; ++i) {
    task.regions.push_back(Region(180, 60, static_cast<std::int16_t>(20 + 200 * i), 140));
  }
  task.lines.push_back(Line(100, 40, 15, "Task " + std::to_string(number)));
  return task;
}

TaskDescription StationTask(int number) {
  TaskDescription task;
  task.graphics_mode = kMode640x350;
  // Stays within the four regions added below. The results generator counts on the same k % 4 when
  // it picks wrong answers, so change both together.
  task.correct_choice = static_cast<std::int16_t>(number % 4);
  task.palette_count = 16;
  // Entries 0 to 7 keep their own number; 8 to 15 become 56 to 63, the bright EGA colours.
  for (int i = 0; i < 16; ++i) task.palette[i] = static_cast<std::int8_t>(i < 8 ? i : i + 48);
  ImageDescription image;
  image.x = 120;
  image.y = 80;
  image.blob = Picture(number);
  task.images.push_back(std::move(image));
  task.lines.push_back(Line(40, 30, 15, "Task " + std::to_string(number) + ": which one?"));
  // Bit 12 is set on top of the column 40, so x_word holds more than a plain coordinate.
  task.lines.push_back(Line(0x1000 | 40, 60, 14, "Choose the region and press Enter."));
  task.lines.push_back(Line(40, 300, 11, "Any other key moves the frame on."));
  for (int i = 0; i < 4; ++i) {
    // A grid of two columns and two rows: i = 3 gives x = 340, y = 200, ending at 620 and 280,
    // inside 640 × 350 and above the line at 300.
    task.regions.push_back(Region(280, 80, static_cast<std::int16_t>(20 + 320 * (i % 2)),
                                  static_cast<std::int16_t>(100 + 100 * (i / 2))));
  }
  return task;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: kv_bench_library small|info|station COUNT FILE\n";
    return 2;
  }
  const std::string kind = argv[1];
  const int count = std::atoi(argv[2]);
  // The upper limit is the largest signed 16-bit number. A COUNT that is not a number reads as 0
  // and gives a library without tasks.
  if ((kind != "small" && kind != "info" && kind != "station") || count < 0 || count > 32767) {
    std::cerr << "kv_bench_library: kind small, info or station, COUNT 0 to 32767\n";
    return 2;
  }
  std::vector<RecordBytes> records;
  records.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const auto record = EncodeTaskRecord(kind == "small"  ? SmallTask(i)
                                         : kind == "info" ? ListedTask(i)
                                                          : StationTask(i));
    // Returns before WriteLibraryFile is called, so a failed task leaves FILE as it was.
    if (!record) {
      std::cerr << "kv_bench_library: task " << i << " cannot be encoded\n";
      return 1;
    }
    records.push_back(*record);
  }
  if (!WriteLibraryFile(argv[3], records)) {
    std::cerr << "kv_bench_library: cannot write " << argv[3] << "\n";
    return 1;
  }
  return 0;
}
