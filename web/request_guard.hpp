#pragma once
// What every request to a program's HTTP port must pass before any route sees it.
//
// Its Host must name this machine by address: a site that points its own name
// at this machine (DNS rebinding) could otherwise read the page, its state and
// its pictures. And a body must be small and say its size: input bodies are a
// few dozen bytes, and httplib would otherwise hold a body of any size in
// memory before routing.

#include <httplib.h>

#include <cstddef>
#include <functional>
#include <string>

namespace web {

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

/// Where a refusal is noted: one line of key=value fields.
using Note = std::function<void(const std::string& line)>;

/// Refuses on server, before any route and before any body is read, what
/// requestRefusal (and extra, when given, a refusal of the program's own)
/// refuses, with a "request=refused" line to note; and answers a body larger
/// than maxBody with 413.
void installRequestGuard(httplib::Server& server, Note note,
                         std::function<Refusal(const httplib::Request&)> extra = {},
                         std::size_t maxBody = kMaxRequestBodyBytes);

/// Headers every answer of a page gets: not stored, not sniffed; for a page
/// itself also its Content-Security-Policy (nothing from anywhere else, no
/// other site may frame it, which would let it trick clicks onto the controls).
void noStore(httplib::Response& response);
void pagePolicy(httplib::Response& response);

/// A fresh token for one run: 32 hexadecimal digits (128 bits) from the system's random source.
std::string newToken();

/// Compares a token taking the same time whatever the first difference is.
bool sameToken(const std::string& given, const std::string& token);

}  // namespace web
