#include "request_guard.hpp"

#include "sim_socket.hpp"

namespace sim {
namespace {

constexpr int kForbidden = 403;
constexpr int kLengthRequired = 411;

// The methods httplib reads a body for even without a Content-Length, whatever the route.
bool carriesBody(const httplib::Request& request) {
    return request.method == "POST" || request.method == "PUT" || request.method == "PATCH" || request.method == "PRI";
}

}  // namespace

bool hostIsAddress(const std::string& host) {
    std::string name = host;
    if (!name.empty() && name.front() == '[') {  // [IPv6]:port
        const auto close = name.find(']');
        if (close == std::string::npos || (close + 1 < name.size() && name[close + 1] != ':')) return false;
        return net::isIPv6Address(name.substr(1, close - 1));
    }
    const auto colon = name.find(':');
    if (colon != std::string::npos) name.resize(colon);
    return name == "localhost" || net::isIPv4Address(name);
}

Refusal requestRefusal(const httplib::Request& request) {
    if (!hostIsAddress(request.get_header_value("Host")))
        return {kForbidden, "unknown-host", "forbidden: unknown host"};
    // httplib reads a chunked body, or one without a length, to its end with no limit.
    if (request.has_header("Transfer-Encoding") || (carriesBody(request) && !request.has_header("Content-Length")))
        return {kLengthRequired, "no-length", "a body needs a Content-Length"};
    return {};
}

void installRequestGuard(httplib::Server& server, EventLog& log) {
    // A larger body is read and thrown away, never kept, and answered with 413:
    // refused unread, a client still sending would meet a closed connection
    // instead of the answer.
    server.set_payload_max_length(kMaxRequestBodyBytes);
    server.set_pre_routing_handler([&log](const httplib::Request& request, httplib::Response& response) {
        const Refusal refusal = requestRefusal(request);
        if (refusal.status == 0) return httplib::Server::HandlerResponse::Unhandled;
        log.write("request=refused status=" + std::to_string(refusal.status) + " reason=" + refusal.name);
        response.status = refusal.status;
        // Asks the client to close: httplib keeps the connection, and would read
        // a body left unread as the next request (and refuse it as malformed).
        response.set_header("Connection", "close");
        response.set_content(refusal.reason + "\n", "text/plain");
        return httplib::Server::HandlerResponse::Handled;
    });
}

}  // namespace sim
