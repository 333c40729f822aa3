#pragma once
// What each transport of the robot link provides (robot_link_tcp.cpp beside
// robot_link_serial_posix.cpp or robot_link_serial_win32.cpp). robot_link.cpp
// owns the words around them: whole words only, dropping, and when to open a
// lost link again.

#include "robot_link.hpp"

#include <cstddef>
#include <string>

enum class Reopen { Open, Pending, Failed };

struct RobotTransport {
    /// Writes up to n bytes without waiting. Returns how many were taken (0 when
    /// none fit now), or -1 when the peer has gone.
    long (*write)(RobotLink& link, const char* bytes, std::size_t n);
    /// One non-blocking step of opening a lost link again; a Pending step leaves
    /// link.socket open for the next one, a Failed one leaves it -1.
    Reopen (*reopen)(RobotLink& link);
    /// Closes the descriptor of a lost link (-1 after); what reopen needs stays.
    void (*drop)(RobotLink& link);
    /// Closes the link for good.
    void (*close)(RobotLink& link);
};

extern const RobotTransport kTcpTransport;
extern const RobotTransport kSerialTransport;

/// Opens device raw (8N1, no echo, no line discipline, no flow control) at baud,
/// for writes that never wait (a POSIX device path, or a Windows COM port).
/// Returns the descriptor, or -1 with the reason in err. Each system's variant
/// lives beside its kSerialTransport.
int openSerialPort(const std::string& device, int baud, std::string* err);
