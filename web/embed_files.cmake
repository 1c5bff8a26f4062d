# cmake -DOUTPUT=FILE.cpp -DNAME=kName -DBASE=DIR -DFILES="a|b" -P embed_files.cmake
# writes FILE.cpp defining `const std::span<const kv::web::StaticFile>
# kv::web::embedded::NAME`, each file served at /ITS/PATH relative to BASE.
string(REPLACE "|" ";" FILES "${FILES}")
set(body "")
set(entries "")
set(index 0)
foreach(file ${FILES})
  file(READ ${file} hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," hex "${hex}")
  file(RELATIVE_PATH path ${BASE} ${file})
  get_filename_component(extension ${file} LAST_EXT)
  set(type "application/octet-stream")
  if(extension STREQUAL ".html")
    set(type "text/html; charset=utf-8")
  elseif(extension STREQUAL ".js")
    set(type "text/javascript; charset=utf-8")
  elseif(extension STREQUAL ".css")
    set(type "text/css; charset=utf-8")
  elseif(extension STREQUAL ".svg")
    set(type "image/svg+xml")
  elseif(extension STREQUAL ".png")
    set(type "image/png")
  endif()
  string(APPEND body "const unsigned char kFile${index}[] = {${hex}0};\n")
  string(APPEND entries "  {\"/${path}\", \"${type}\", {reinterpret_cast<const char*>(kFile${index}), sizeof kFile${index} - 1}},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE ${OUTPUT} "// Made by web/embed_files.cmake; do not edit.
#include <span>

#include \"web/static_files.h\"

namespace kv::web::embedded {
namespace {
${body}
const StaticFile kFiles[] = {
${entries}};
}  // namespace

extern const std::span<const StaticFile> ${NAME};
const std::span<const StaticFile> ${NAME}(kFiles);

}  // namespace kv::web::embedded
")
