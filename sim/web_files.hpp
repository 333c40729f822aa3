#pragma once
// The page's files (web/index.html, web/app.js, web/style.css), built into the
// program by CMake (web/embed.cmake), so it needs nothing beside it to serve them.

#include <string_view>

namespace sim {

/// The bytes of the file of that name in web/; empty for any other name.
std::string_view webFile(std::string_view name);

}  // namespace sim
