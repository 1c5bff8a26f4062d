// SPDX-License-Identifier: Apache-2.0
// A library manifest of any bytes, read as kvaltool build reads it, beside
// a few real PNG pictures; a manifest that is accepted must make a library
// that the station opens. Separators in the input become '_' and TOML's
// \u escapes are spoilt, so a manifest can name only the pictures of the
// scratch folder and never a device node or a file elsewhere.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "library/task_library.h"
#include "tests/fuzz/fuzz_station.h"
#include "tools/library/manifest.h"

namespace {

namespace fs = std::filesystem;
using namespace kv;

void CopyPicturesOnce() {
  static bool copied = false;
  if (copied) return;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(KV_EXAMPLE_IMAGES, error)) {
    if (entry.path().extension() != ".png") continue;
    fs::copy_file(entry.path(), kv::fuzz::ScratchFolder() / entry.path().filename(),
                  fs::copy_options::overwrite_existing, error);
    if (error) kv::fuzz::Fail("cannot copy the example pictures");
  }
  copied = true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CopyPicturesOnce();
  std::vector<std::uint8_t> bytes(data, data + size);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '/') bytes[i] = '_';
    if (bytes[i] == '\\' && i + 1 < bytes.size() && (bytes[i + 1] == 'u' || bytes[i + 1] == 'U')) {
      bytes[i + 1] = 'x';
    }
  }
  const fs::path manifest = kv::fuzz::ScratchFolder() / "tasks.toml";
  kv::fuzz::WriteFileOrDie(manifest, bytes.data(), bytes.size());
  const auto library = kv::tools::ReadManifest(manifest);
  if (!library) {
    if (library.diagnostics().front().what.empty()) {
      kv::fuzz::Fail("a manifest refused without a reason");
    }
    return 0;
  }
  const auto file = kv::tools::ManifestLibraryBytes(*library);
  if (!file) kv::fuzz::Fail("an accepted manifest without library bytes");
  kv::fuzz::WriteFileOrDie(kv::fuzz::ScratchFolder() / "built.tsk", file->data(), file->size());
  kv::fuzz::FuzzStation station;
  if (program::OpenTaskLibrary("built.tsk", "KVALCONF") != 0) {
    kv::fuzz::Fail("the station refuses the library of an accepted manifest");
  }
  if (program::LibraryTaskCount != static_cast<std::int16_t>(library->records.size())) {
    kv::fuzz::Fail("the library holds another number of tasks than the manifest");
  }
  return 0;
}
