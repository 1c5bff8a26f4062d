// SPDX-License-Identifier: Apache-2.0
// The task editor's server: a task drawn again after a region was dragged
// (each change of the page asks for this), and a large manifest opened and
// sent to the page.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "machine/frame.h"
#include "machine/frame_png.h"
#include "tests/support/machine_fixture.h"
#include "tools/editor/editor_folder.h"
#include "tools/editor/model_json.h"

namespace {

namespace fs = std::filesystem;
using kv::tools::ManifestTask;

// A photograph-like picture: every pixel a colour of its own.
void WritePicture(const fs::path& path, int width, int height) {
  kv::machine::Frame frame{width, height, std::vector<std::uint32_t>(std::size_t(width) * height)};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      frame.pixels[std::size_t(y) * width + x] =
          std::uint32_t(x * 255 / width) << 16 | std::uint32_t(y * 255 / height) << 8 | 0x40;
    }
  }
  kv::machine::WritePng(frame, path);
}

ManifestTask Task(std::int64_t mode, const std::string& file, const std::string& colours) {
  ManifestTask task;
  task.mode = mode;
  kv::tools::ManifestImage image;
  image.file = file;
  image.colours = colours;
  task.images.push_back(image);
  for (int k = 0; k < 3; ++k) task.regions.push_back({40 + 200 * k, 300, 150, 60, 0});
  task.correct = 1;
  kv::tools::ManifestText line;
  line.x = 40;
  line.y = 20;
  line.colour = 14;
  line.text = "Какая из ламп горит?";
  task.texts.push_back(line);
  return task;
}

// The chosen task drawn again, as after each step of a drag: the builder's
// check of the whole task and the station's drawing of it, as PNG.
void BM_EditorViewAfterDrag(benchmark::State& state, int width, int height,
                            const std::string& colours) {
  const fs::path folder = kv::testing::MakeTempFolder();
  fs::create_directories(folder / "images");
  WritePicture(folder / "images/picture.png", width, height);
  kv::tools::editor::EditorFolder editor(folder);
  if (!editor.Open(true)) state.SkipWithError("not opened");
  ManifestTask task = Task(2, "images/picture.png", colours);
  std::int64_t step = 0;
  for (auto _ : state) {
    task.regions[0].x = 40 + step++ % 8;
    const kv::tools::editor::TaskView view = editor.ViewTask(2, task);
    if (!view.faults.empty() || view.png.empty()) state.SkipWithError(view.faults.front().c_str());
    benchmark::DoNotOptimize(view.png.data());
  }
  fs::remove_all(folder);
}
// A full 640 × 480 picture at 4 bits would pass the record limit; 512 × 200
// is the largest 640 × 480 task picture of that kind that fits.
BENCHMARK_CAPTURE(BM_EditorViewAfterDrag, 640x480_nearest, 512, 200, "nearest")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EditorViewAfterDrag, 640x480_dither, 512, 200, "dither")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EditorViewAfterDrag, 640x480_small_picture, 160, 120, "nearest")
    ->Unit(benchmark::kMillisecond);

// A manifest of many tasks opened, as kvaltool edit starts, and sent to the
// page as its first answer.
void BM_EditorOpenManifest(benchmark::State& state) {
  const fs::path folder = kv::testing::MakeTempFolder();
  fs::create_directories(folder / "images");
  kv::tools::ManifestModel model;
  for (int k = 0; k < state.range(0); ++k) {
    const std::string file = "images/task" + std::to_string(k) + ".png";
    WritePicture(folder / file, 64, 48);
    model.tasks.push_back(Task(k % 3, file, "nearest"));
  }
  std::ofstream(folder / "tasks.toml") << kv::tools::ManifestToml(model);
  for (auto _ : state) {
    kv::tools::editor::EditorFolder editor(folder);
    if (!editor.Open(false)) state.SkipWithError("not opened");
    const std::string answer = kv::tools::editor::ModelToJson(editor.model()).dump();
    benchmark::DoNotOptimize(answer.data());
  }
  fs::remove_all(folder);
}
BENCHMARK(BM_EditorOpenManifest)->Arg(300)->Unit(benchmark::kMillisecond);

}  // namespace
