#pragma once
// Ctrl+C and SIGTERM as a request to end a loop the way its end key does, so
// that what the loop must finish (a stop word to the robot, a recording's
// index) is finished. Without windows there is no key: this is then the way out.

namespace stop_request {

/// From now on, SIGINT and SIGTERM set the request instead of ending the program.
void install();

/// True once SIGINT or SIGTERM came after install().
bool requested();

}  // namespace stop_request
