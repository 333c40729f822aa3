#pragma once
// What every request to the camera's port must pass before any route sees it.
//
// Its Host must name this machine by address: a site that points its own name
// at this machine (DNS rebinding) could otherwise read the page, its state and
// the camera's stream, which with --video is the user's own footage. And a body
// must be small and say its size: the controls' bodies are a few dozen bytes,
// and httplib would otherwise hold a body of any size in memory before routing.

#include "event_log.hpp"

#include <httplib.h>

#include <cstddef>
#include <string>

namespace sim {

/// The largest request body taken; a larger one is read and dropped, never
/// kept, and answered with 413.
inline constexpr std::size_t kMaxRequestBodyBytes = 16 * 1024;

/// True when a Host header names this machine by address: an IPv4 address,
/// a bracketed IPv6 address or "localhost", with or without a port.
bool hostIsAddress(const std::string& host);

/// Why a request is refused before routing, with its status, or status 0 when it
/// may go on: 403 for a Host that is no address, 411 for a body without a
/// Content-Length (chunked, or read to the end of the connection).
struct Refusal {
    int status = 0;
    const char* name = "";  ///< for the log: unknown-host or no-length
    std::string reason;     ///< for the client
};
Refusal requestRefusal(const httplib::Request& request);

/// Refuses on server, before any route and before any body is read, what
/// requestRefusal refuses, with a "request=refused" line in log; and answers a
/// body larger than kMaxRequestBodyBytes with 413.
void installRequestGuard(httplib::Server& server, EventLog& log);

}  // namespace sim
