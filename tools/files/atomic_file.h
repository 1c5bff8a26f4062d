// SPDX-License-Identifier: Apache-2.0
// The files kvaltool writes. A file is written whole or not at all: the
// bytes go to a temporary file beside the target, which is renamed over it
// only once all are written. Nothing is ever written through a symbolic
// link to a file, and no device node, FIFO or folder is ever replaced. A
// file replaced keeps its mode and, as far as the caller may give it, its
// owner and group; a new file gets the mode the umask leaves of 0666.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/outcome.h"

namespace kv::tools {

// An output the user named (-o), written piece by piece, with the rules of
// WriteFileAtomically: nothing of it is in place before Finish succeeds.
// Dropped unfinished, a temporary file is removed.
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Done when the output can be written; else why not.
  common::Outcome<void> Open(const std::filesystem::path& path);
  // As Open, but whatever stands at `path` (a file, or a link itself, not
  // what it names) is replaced whole; `replaced` is the file written over,
  // whose mode and owner the new one keeps, or nullptr.
  common::Outcome<void> OpenReplacing(const std::filesystem::path& path,
                                      const struct stat* replaced);
  // Done or why not; after a failure nothing more is written.
  common::Outcome<void> Write(std::string_view bytes);
  // Done when every byte written is on the disk (a file's only: a
  // device's and a descriptor's go as written); else why not.
  common::Outcome<void> Sync();
  // Done when every byte is in place (the file renamed over the target);
  // else why not, and a file is as it was.
  common::Outcome<void> Finish();

 private:
  enum class Kind : std::uint8_t { None, Descriptor, Through, Replace };
  // Stops writing; the failure says `what` about the output.
  common::Outcome<void> Failed(std::string what);
  common::Outcome<void> CannotBeWritten(const std::string& why);
  void Abandon();

  Kind kind_ = Kind::None;
  int fd_ = -1;
  std::string name_;
  std::string temporary_;
  common::Diagnostic failure_;
};

// An output the user named (-o): a new or regular file is replaced whole;
// a character device or FIFO, also behind a symbolic link (/dev/null),
// gets the bytes written through it, and /dev/stdout, /dev/stderr and
// /dev/fd/N the descriptor they name. A symbolic link to a
// file, a folder, a block device or a socket is refused. Done when the
// bytes are written; else why not, and a file is as it was.
common::Outcome<void> WriteFileAtomically(const std::filesystem::path& path,
                                          std::string_view bytes);

// A file that extract and render make: created, never written over; with
// `overwrite` an existing file or symbolic link is replaced (the link
// itself, not what it names), anything else is refused. Done or why not.
common::Outcome<void> WriteNewFile(const std::filesystem::path& path, std::string_view bytes,
                                   bool overwrite);

// Done when none of the paths is there (a link counts, even one to
// nothing); else a diagnostic that names the first, counts the others and
// says how to write over them.
common::Outcome<void> FilesThereAlready(const std::vector<std::filesystem::path>& paths);

}  // namespace kv::tools
