#pragma once
// Starting an HTTP server on a thread of its own, as every program's port does.

#include <httplib.h>

#include <string>
#include <thread>

namespace web {

/// Binds host:port (port 0: any free one) and serves on thread; the port bound,
/// or -1 when the address cannot be had. Returns once the server runs, so that
/// a stop right after the start cannot be missed.
int serveInThread(httplib::Server& server, std::thread& thread, const std::string& host, int port);

/// Stops the server and waits for its thread.
void stopServing(httplib::Server& server, std::thread& thread);

}  // namespace web
