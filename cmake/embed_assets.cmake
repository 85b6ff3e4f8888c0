# Writes OUTPUT, a C++ source holding the files named in the list file
# ASSETS as the table that assets.h declares. Each line of ASSETS is
# "url|type|file"; text types are served as UTF-8.
set(arrays "")
set(rows "")
set(index 0)
file(STRINGS "${ASSETS}" entries)
foreach(entry ${entries})
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 url)
  list(GET entry 1 type)
  list(GET entry 2 file)
  if(type MATCHES "^text/")
    string(APPEND type "; charset=utf-8")
  endif()
  file(READ "${file}" hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND arrays "const unsigned char kFile${index}[] = {${bytes}0};\n")
  string(APPEND rows "    {\"${url}\", \"${type}\", {reinterpret_cast<const char*>(kFile${index}), ${size}}},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE "${OUTPUT}.new" "// Made by cmake/embed_assets.cmake from service/app/www and examples; do not edit.
#include \"assets.h\"

namespace {
${arrays}
const Asset kAssets[] = {
${rows}};
}  // namespace

std::span<const Asset> Assets() { return kAssets; }
")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
