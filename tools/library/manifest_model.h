// SPDX-License-Identifier: Apache-2.0
// The manifest as its parts stand in tasks.toml: what the editor edits,
// what extract makes of a library, and what ManifestToml writes for the
// builder to read. Values are kept as written, not checked: ReadManifest
// names every fault of them, so editor, extract and build never disagree
// on what a manifest means.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/outcome.h"

namespace kv::tools {

struct ManifestImage {
  std::string file;  // relative to the manifest's folder, e.g. "images/map.png"
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::string colours;  // "exact", "nearest", "dither"; "" the manifest's default
  bool fit = false;     // scale = "fit"
  std::int64_t reserved = 0;
  std::int64_t extra_length = 0;
  std::string extra;  // bytes in hex behind the pixels
};

struct ManifestRegion {
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::int64_t width = 1;
  std::int64_t height = 1;
  std::int64_t reserved = 0;
};

struct ManifestText {
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::int64_t colour = 15;
  bool slant = false;
  std::int64_t flags = 0;
  std::int64_t reserved = 0;
  std::string text;  // UTF-8
};

struct ManifestTask {
  std::int64_t mode = 1;  // 0 640x200, 1 640x350, 2 640x480
  // Entries for colour indexes 0, 1, ...: a colour name, "#RRGGBB",
  // "default", or an adapter value in decimal; none keeps every colour.
  std::vector<std::string> palette;
  std::optional<std::int64_t> palette_count;
  std::vector<ManifestImage> images;
  std::vector<ManifestRegion> regions;
  std::int64_t correct = 0;
  std::vector<ManifestText> texts;
};

struct ManifestModel {
  std::int64_t format = 2;  // 1: pictures must be in the task's colours already
  std::int64_t header_reserved = 0;
  std::string comment;  // the lines above the tasks, without their "# "
  std::vector<ManifestTask> tasks;
};

// The model of a manifest's text; or each reason by NAME's line, for text
// that is no TOML or holds a value of a kind the model cannot keep (a list
// where a number belongs). Keys the builder does not know are refused too,
// so nothing is dropped by a later write.
common::Outcome<ManifestModel> ParseManifestModel(std::string_view text, const std::string& name);

// The manifest's text: the one writer of tasks.toml.
std::string ManifestToml(const ManifestModel& model);

// The text as a TOML basic string, quotes included.
std::string TomlString(const std::string& utf8);

}  // namespace kv::tools
