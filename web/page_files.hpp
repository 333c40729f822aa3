#pragma once
// The page's files (web/page/index.html, page.js, page.css), built into the
// program by CMake (web/embed.cmake), so it needs nothing beside it to serve them.

#include <string_view>

namespace web {

/// The bytes of the file of that name in web/page/; empty for any other name.
std::string_view webFile(std::string_view name);

}  // namespace web
