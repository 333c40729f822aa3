#pragma once
// How a program with windows (through gui.*) serves its page: where, from
// PAGE_ADDRESS and whether there is a display; the one line on standard error
// that gives its address and token; a port that is taken costs the page only.

#include "page_server.hpp"
#include "settings.hpp"

#include <memory>
#include <ostream>
#include <string>

namespace web {

/// The page of one run, or nullptr for none: PAGE_ADDRESS's address; unset,
/// the loopback default when there are no windows and none when there are;
/// "off" none. A page that cannot listen gets its one-line reason on errors.
std::unique_ptr<PageServer> startProgramPage(const settings::PageAddress& address, bool windows,
                                             const std::string& title, std::ostream& errors);

/// "page: http://HOST:PORT/?token=...", the one place the token is given; an
/// address off loopback adds that the page can be reached from the network.
void printPageLine(const PageServer& page, std::ostream& errors);

}  // namespace web
