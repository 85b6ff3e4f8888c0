# The message catalogs: po/LANG.po compiled by msgfmt into LANG.mo when
# building, and built into the programs that speak them, so that nothing is
# installed or looked up at run time. One domain for all of the tree: every
# program that embeds the catalogs gets every language.

find_program(MSGFMT msgfmt)
if(NOT MSGFMT)
  message(FATAL_ERROR "msgfmt not found: install gettext (scripts/install-deps)")
endif()

# turtle2pdf_compile_catalogs(TARGET PO_FILE...): a target that compiles each
# PO_FILE with msgfmt --check into ${CMAKE_BINARY_DIR}/po/LANG.mo, LANG being
# the file's name without .po, and checks its numbered places. The .mo files are recorded for
# turtle2pdf_embed_catalogs.
function(turtle2pdf_compile_catalogs target)
  set(mo_files "")
  foreach(po ${ARGN})
    get_filename_component(language "${po}" NAME_WE)
    set(mo "${CMAKE_BINARY_DIR}/po/${language}.mo")
    add_custom_command(
      OUTPUT "${mo}"
      COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_BINARY_DIR}/po"
      COMMAND "${MSGFMT}" --check -o "${mo}" "${po}"
      # Each numbered place "{1}" of a translation is one its English has.
      COMMAND page_catalog --check "${mo}"
      DEPENDS "${po}" page_catalog
      COMMENT "Compiling the ${language} catalog"
      VERBATIM)
    list(APPEND mo_files "${mo}")
  endforeach()
  add_custom_target(${target} DEPENDS ${mo_files})
  set_property(GLOBAL PROPERTY TURTLE2PDF_CATALOG_TARGET ${target})
  set_property(GLOBAL PROPERTY TURTLE2PDF_CATALOGS "${mo_files}")
endfunction()

# turtle2pdf_embed_catalogs(TARGET): adds to TARGET the compiled catalogs as
# bytes, and the header embedded_catalogs.h that declares them:
#   std::span<const EmbeddedCatalog> EmbeddedCatalogs();
# with each EmbeddedCatalog's language ("de") and bytes (the .mo file).
function(turtle2pdf_embed_catalogs target)
  get_property(catalog_target GLOBAL PROPERTY TURTLE2PDF_CATALOG_TARGET)
  get_property(mo_files GLOBAL PROPERTY TURTLE2PDF_CATALOGS)
  if(NOT catalog_target)
    message(FATAL_ERROR "turtle2pdf_compile_catalogs must come before turtle2pdf_embed_catalogs")
  endif()
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/${target}_catalogs")
  file(CONFIGURE OUTPUT "${dir}/embedded_catalogs.h" CONTENT
"// Made by cmake/Catalogs.cmake; do not edit.
#pragma once

#include <span>
#include <string_view>

// A compiled message catalog built into the program.
struct EmbeddedCatalog {
  std::string_view language;  // the name of its .po file: \"de\"
  std::string_view bytes;     // the .mo file
};

std::span<const EmbeddedCatalog> EmbeddedCatalogs();
")
  add_custom_command(
    OUTPUT "${dir}/embedded_catalogs.cpp"
    COMMAND "${CMAKE_COMMAND}" "-DOUTPUT=${dir}/embedded_catalogs.cpp" "-DCATALOGS=${mo_files}"
            -P "${PROJECT_SOURCE_DIR}/cmake/EmbedCatalogs.cmake"
    DEPENDS ${mo_files} "${PROJECT_SOURCE_DIR}/cmake/EmbedCatalogs.cmake"
    COMMENT "Building the catalogs into ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE "${dir}/embedded_catalogs.cpp")
  target_include_directories(${target} PUBLIC "${dir}")
  add_dependencies(${target} ${catalog_target})
endfunction()

find_program(MSGGREP msggrep)
if(NOT MSGGREP)
  message(FATAL_ERROR "msggrep not found: install gettext (scripts/install-deps)")
endif()

# turtle2pdf_page_catalogs(OUTPUTS SOURCE_PATTERN PO_FILE...): for each
# PO_FILE, the strings whose source file matches SOURCE_PATTERN (a
# wildcard such as "service/app/www/*"), as the JSON of page_catalog in
# ${CMAKE_CURRENT_BINARY_DIR}/page-words/LANG.json. The files made are put
# in the list OUTPUTS.
function(turtle2pdf_page_catalogs outputs pattern)
  set(made "")
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/page-words")
  foreach(po ${ARGN})
    get_filename_component(language "${po}" NAME_WE)
    set(json "${dir}/${language}.json")
    add_custom_command(
      OUTPUT "${json}"
      COMMAND "${CMAKE_COMMAND}" -E make_directory "${dir}"
      COMMAND "${MSGGREP}" --force-po --location=${pattern} -o "${dir}/${language}.po" "${po}"
      COMMAND "${MSGFMT}" --check -o "${dir}/${language}.mo" "${dir}/${language}.po"
      COMMAND page_catalog "${dir}/${language}.mo" "${language}" "${json}"
      DEPENDS "${po}" page_catalog
      COMMENT "Making the page's ${language} words"
      VERBATIM)
    list(APPEND made "${json}")
  endforeach()
  set(${outputs} "${made}" PARENT_SCOPE)
endfunction()
