# cmake -DOUTPUT=file.cpp -DFILES=a,b,c -DNAMESPACE=ns -DHEADER=h.hpp -P embed.cmake:
# writes a C++ file that holds each of FILES as bytes behind ns::webFile(name),
# declared in HEADER. Bytes, not a string literal, so any character (and any
# length) in a file is taken as it is. Each program's page files go through it.
string(REPLACE "," ";" FILES "${FILES}")
set(arrays "")
set(table "")
foreach(path IN LISTS FILES)
  get_filename_component(name "${path}" NAME)
  string(MAKE_C_IDENTIFIER "file_${name}" id)
  file(READ "${path}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  # One byte more, so that an empty file still makes a valid array.
  string(APPEND arrays "const unsigned char ${id}[] = {${bytes}0x00};\n")
  string(APPEND table "    {\"${name}\", {reinterpret_cast<const char*>(${id}), sizeof(${id}) - 1}},\n")
endforeach()
file(WRITE "${OUTPUT}.tmp" "// Made by web/embed.cmake from the page's files; edit those files instead.
#include \"${HEADER}\"

#include <utility>

namespace ${NAMESPACE} {
namespace {

${arrays}
const std::pair<std::string_view, std::string_view> kFiles[] = {
${table}};

}  // namespace

std::string_view webFile(std::string_view name) {
    for (const auto& [fileName, bytes] : kFiles)
        if (fileName == name) return bytes;
    return {};
}

}  // namespace ${NAMESPACE}
")
# Only a changed file is written anew, so nothing rebuilds for nothing.
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
