# Writes a C++ source that holds resource files as byte arrays and registers them, by id, as the
# RCDATA resources of whatever module the source is linked into.
# Run as: cmake -DOUTPUT=file.cpp -DRESOURCES="id=path;id=path;..." -P embed_resources.cmake
cmake_minimum_required(VERSION 3.25)

set(arrays "")
set(entries "")
foreach(item IN LISTS RESOURCES)
  string(REPLACE "=" ";" pair "${item}")
  list(GET pair 0 id)
  list(GET pair 1 path)
  file(READ "${path}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  if(hex_length EQUAL 0)
    message(FATAL_ERROR "resource ${id} (${path}) is empty")
  endif()
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND arrays "alignas(8) const std::uint8_t resource_${id}[] = {${bytes}};\n")
  string(APPEND entries "    {${id}, resource_${id}, sizeof resource_${id}},\n")
endforeach()

file(WRITE "${OUTPUT}.tmp" "// Generated at build time from the resource files; do not edit.
#include <cstdint>
#include <iterator>

#include \"resource_lookup.h\"

namespace {

${arrays}
const resources::embedded_resource table[] = {
${entries}};

struct registrar {
  registrar() { resources::register_module_resources(table, table, std::size(table)); }
};
const registrar registered;

}  // namespace
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
