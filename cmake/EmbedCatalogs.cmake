# Writes OUTPUT, a C++ source holding the .mo files in the list CATALOGS as
# the table that embedded_catalogs.h declares; each is named by its file
# name without .mo.
set(arrays "")
set(rows "")
set(index 0)
foreach(file ${CATALOGS})
  get_filename_component(language "${file}" NAME_WE)
  file(READ "${file}" hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND arrays "alignas(4) const unsigned char kCatalog${index}[] = {${bytes}0};\n")
  string(APPEND rows "    {\"${language}\", {reinterpret_cast<const char*>(kCatalog${index}), ${size}}},\n")
  math(EXPR index "${index} + 1")
endforeach()
if(index EQUAL 0)
  set(body "std::span<const EmbeddedCatalog> EmbeddedCatalogs() { return {}; }\n")
else()
  set(body "namespace {
${arrays}
const EmbeddedCatalog kCatalogs[] = {
${rows}};
}  // namespace

std::span<const EmbeddedCatalog> EmbeddedCatalogs() { return kCatalogs; }
")
endif()
file(WRITE "${OUTPUT}.new" "// Made by cmake/EmbedCatalogs.cmake from po/*.po; do not edit.
#include \"embedded_catalogs.h\"

${body}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
