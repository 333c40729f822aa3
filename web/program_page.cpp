/*
 * Turns the configured address into a running page or null, then writes its address line;
 * printPageLine takes a reference, so callers must check for null first.
 */
#include "program_page.hpp"

#include "printable_text.hpp"

namespace web {

std::unique_ptr<PageServer> startProgramPage(const settings::PageAddress& address, bool windows,
                                             const std::string& title, std::ostream& errors) {
    std::string host;
    int port = 0;
    switch (address.kind) {
    case settings::PageAddress::Kind::kAddress:
        host = address.host;
        port = address.port;
        break;
    case settings::PageAddress::Kind::kUnset:
        if (windows) return nullptr;
        host = settings::kDefaultPageHost;
        port = settings::kDefaultPagePort;
        break;
    case settings::PageAddress::Kind::kOff:
    // An invalid address gives null with nothing written to errors, just like "off".
    case settings::PageAddress::Kind::kInvalid: return nullptr;
    }
    auto page = std::make_unique<PageServer>(title);
    std::string error;
    // On failure the page is destroyed on return, and the program goes on without one.
    if (!page->start(host, port, &error)) {
        errors << text::printable(error) << std::endl;
        return nullptr;
    }
    return page;
}

void printPageLine(const PageServer& page, std::ostream& errors) {
    errors << "page: " << page.url();
    if (!PageServer::isLoopback(page.host()))
        errors << " (served on " << text::printable(page.host())
               << ", so it can be reached from the network: anyone with this address and token steers the robot)";
    errors << std::endl;
}

}  // namespace web
