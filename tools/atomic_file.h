// The files kvaltool writes. A file is written whole or not at all: the
// bytes go to a temporary file beside the target, which is renamed over it
// only once all are written. Nothing is ever written through a symbolic
// link to a file, and no device node, FIFO or folder is ever replaced.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kv::tools {

// An output the user named (-o): a new or regular file is replaced whole;
// a character device or FIFO, also behind a symbolic link (/dev/null),
// gets the bytes written through it, and /dev/stdout, /dev/stderr and
// /dev/fd/N the descriptor they name. A symbolic link to a
// file, a folder, a block device or a socket is refused. "" when the bytes
// are written; else why not, and a file is as it was.
std::string WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// A file that extract and render make: created, never written over; with
// `overwrite` an existing file or symbolic link is replaced (the link
// itself, not what it names), anything else is refused. "" or why not.
std::string WriteNewFile(const std::filesystem::path& path, std::string_view bytes,
                         bool overwrite);

// "" when none of the paths is there (a link counts, even one to
// nothing); else a note that names the first, counts the others and says
// how to write over them.
std::string FilesThereAlready(const std::vector<std::filesystem::path>& paths);

}  // namespace kv::tools
