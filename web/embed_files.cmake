# cmake -DOUTPUT=FILE.cpp -DNAME=kName -DBASE=DIR -DFILES="a|b" -P embed_files.cmake
# writes FILE.cpp defining `const std::span<const kv::web::StaticFile>
# kv::web::embedded::NAME`, each file served at /ITS/PATH relative to the
# first folder of BASE ("a|b") that holds it.
string(REPLACE "|" ";" FILES "${FILES}")
string(REPLACE "|" ";" BASE "${BASE}")
set(body "")
set(entries "")
set(index 0)
foreach(file ${FILES})
  file(READ ${file} hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," hex "${hex}")
  foreach(base ${BASE})
    file(RELATIVE_PATH path ${base} ${file})
    if(NOT path MATCHES "^\\.\\./")
      break()
    endif()
  endforeach()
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
