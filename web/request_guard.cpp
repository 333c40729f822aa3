#include "request_guard.hpp"

#include "address.hpp"

#include <array>
#include <cstdio>
#include <random>

namespace web {
namespace {

constexpr int kForbidden = 403;
constexpr int kLengthRequired = 411;
constexpr std::size_t kTokenWords = 4;  // 4 x 32 random bits
constexpr const char* kPagePolicy =
    "default-src 'self'; img-src 'self'; connect-src 'self'; frame-ancestors 'none'; base-uri 'none'";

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
        return isIPv6Address(name.substr(1, close - 1));
    }
    const auto colon = name.find(':');
    if (colon != std::string::npos) name.resize(colon);
    return name == "localhost" || isIPv4Address(name);
}

Refusal requestRefusal(const httplib::Request& request) {
    if (!hostIsAddress(request.get_header_value("Host")))
        return {kForbidden, "unknown-host", "forbidden: unknown host"};
    // httplib reads a chunked body, or one without a length, to its end with no limit.
    if (request.has_header("Transfer-Encoding") || (carriesBody(request) && !request.has_header("Content-Length")))
        return {kLengthRequired, "no-length", "a body needs a Content-Length"};
    return {};
}

void installRequestGuard(httplib::Server& server, Note note, std::function<Refusal(const httplib::Request&)> extra,
                         std::size_t maxBody) {
    // A larger body is read and thrown away, never kept, and answered with 413:
    // refused unread, a client still sending would meet a closed connection
    // instead of the answer.
    server.set_payload_max_length(maxBody);
    server.set_pre_routing_handler([note = std::move(note), extra = std::move(extra)](
                                       const httplib::Request& request, httplib::Response& response) {
        Refusal refusal = requestRefusal(request);
        if (refusal.status == 0 && extra) refusal = extra(request);
        if (refusal.status == 0) return httplib::Server::HandlerResponse::Unhandled;
        if (note) note("request=refused status=" + std::to_string(refusal.status) + " reason=" + refusal.name);
        response.status = refusal.status;
        // Asks the client to close: httplib keeps the connection, and would read
        // a body left unread as the next request (and refuse it as malformed).
        response.set_header("Connection", "close");
        response.set_content(refusal.reason + "\n", "text/plain");
        return httplib::Server::HandlerResponse::Handled;
    });
}

void noStore(httplib::Response& response) {
    response.set_header("Cache-Control", "no-store");
    response.set_header("X-Content-Type-Options", "nosniff");
}

void pagePolicy(httplib::Response& response) {
    response.set_header("Content-Security-Policy", kPagePolicy);
    response.set_header("X-Frame-Options", "DENY");
    response.set_header("Referrer-Policy", "no-referrer");
}

std::string newToken() {
    std::random_device source;
    std::string token;
    for (std::size_t i = 0; i < kTokenWords; ++i) {
        std::array<char, 9> hex{};
        std::snprintf(hex.data(), hex.size(), "%08x", static_cast<unsigned>(source()));
        token += hex.data();
    }
    return token;
}

bool sameToken(const std::string& given, const std::string& token) {
    if (given.size() != token.size() || token.empty()) return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < token.size(); ++i)
        difference |= static_cast<unsigned char>(given[i] ^ token[i]);
    return difference == 0;
}

}  // namespace web
