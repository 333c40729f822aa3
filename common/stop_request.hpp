#pragma once
// The user's request to end a program from outside its windows: Ctrl+C, and
// SIGTERM on POSIX systems, Ctrl+Break and closing the console on Windows. The
// program's loop asks for it and ends the way its end key does (the robot gets
// its stop word, a recording's index is written). Without windows there is no
// key: this is then the way out. Each system's variant lives in a file of its
// own (stop_request_posix.cpp, stop_request_win32.cpp).

namespace stop_request {

/// From now on the requests above only set the flag that requested() reads.
void install();

/// True once the user has asked the program to end after install().
bool requested();

/// While block is true, threads started by the calling thread (and the calling
/// thread itself) never see the requests, so that only the main thread's loop
/// is cut short by them. Windows runs its console handler on a thread of its own,
/// so there this does nothing.
void blockForThisThread(bool block);

/// A write to a peer that has gone fails instead of ending the process (POSIX's
/// SIGPIPE; Windows has no such signal).
void ignoreBrokenPipes();

}  // namespace stop_request
