#pragma once
// The page at / on the camera's port: the files of web/ built into the program,
// the state they show (GET /state.json, the JSON of SimState::snapshot) and the
// controls their buttons use (POST /control, body {"action": "turn-left"}).
//
// A control changes the world only when the request comes from the page itself:
// it carries the run's token, which the page holds and no other site can read,
// in the X-Control-Token header (a header another origin cannot send without
// the preflight this server never grants); its Origin, when sent, is this
// server's own; and its Host is an address, not a name, so a site that points
// its own name at this machine (DNS rebinding) cannot load the page and read
// the token. Anything else gets 403 and changes nothing.

#include "event_log.hpp"
#include "request_guard.hpp"
#include "sim_state.hpp"

#include <httplib.h>

#include <string>

namespace sim {

// The request guard is the web module's, shared with robot_tracker's page.
using web::hostIsAddress;
using web::kMaxRequestBodyBytes;

inline constexpr const char* kControlTokenHeader = "X-Control-Token";

/// A fresh token for one run: 32 hexadecimal digits from the system's random source.
inline std::string newControlToken() { return web::newToken(); }

/// Why a control request is refused; nullptr when it is allowed.
const char* controlRefusal(const httplib::Request& request, const std::string& token);

/// The page's routes on server. A Host that is no address (hostIsAddress) never
/// reaches them: the request guard of the camera's routes refuses it first.
void installPageRoutes(httplib::Server& server, SimState& state, EventLog& log, const std::string& token);

}  // namespace sim
