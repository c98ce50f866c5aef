# Turns resource files into one C++ source, so the library carries its resources inside the
# binary and never has to find them on disk at run time.
#
#   cmake -DOUTPUT=<file.cpp> -DRESOURCE_DIR=<dir> "-DRESOURCES=<a.txt;b.json>" -P EmbedResources.cmake
#
# Each resource is reachable through Resources::text("<name>", "<extension>").

cmake_minimum_required(VERSION 3.25)

if(NOT OUTPUT OR NOT RESOURCE_DIR)
  message(FATAL_ERROR "EmbedResources: OUTPUT and RESOURCE_DIR are required.")
endif()

set(definitions "")
set(entries "")
set(index 0)
foreach(resource IN LISTS RESOURCES)
  get_filename_component(name "${resource}" NAME_WLE)
  get_filename_component(extension "${resource}" LAST_EXT)
  string(SUBSTRING "${extension}" 1 -1 extension)
  file(READ "${RESOURCE_DIR}/${resource}" content HEX)
  string(LENGTH "${content}" hexLength)
  # Every byte as its own \xNN escape, so no escape can swallow the character after it;
  # 16 bytes to a line.
  set(escaped "")
  set(offset 0)
  while(offset LESS hexLength)
    string(SUBSTRING "${content}" ${offset} 32 line)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" line "${line}")
    string(APPEND escaped "\n    \"${line}\"")
    math(EXPR offset "${offset} + 32")
  endwhile()
  if(escaped STREQUAL "")
    set(escaped " \"\"")
  endif()
  math(EXPR size "${hexLength} / 2")
  string(APPEND definitions
    "// ${resource}\nconstexpr char resource${index}[] =${escaped};\n"
    "static_assert(sizeof resource${index} == ${size} + 1);\n\n")
  string(APPEND entries
    "    {\"${name}\", \"${extension}\", std::string_view(resource${index}, ${size})},\n")
  math(EXPR index "${index} + 1")
endforeach()

set(source "// Generated at build time from the library's resource folder. Do not edit.
#include \"TarvelKit/Wallet/Resources.hpp\"

#include <array>

namespace tarvel::Resources {
namespace {

${definitions}struct Entry {
    std::string_view name;
    std::string_view extension;
    std::string_view bytes;
};

constexpr std::array<Entry, ${index}> entries{{
${entries}}};

} // namespace

std::optional<std::string_view> text(std::string_view name, std::string_view extension)
{
    for (const auto& entry : entries)
        if (entry.name == name && entry.extension == extension)
            return entry.bytes;
    return std::nullopt;
}

} // namespace tarvel::Resources
")

# Rewrite only on change, so an unchanged resource does not rebuild the library.
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" previous)
  if(previous STREQUAL source)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${source}")
