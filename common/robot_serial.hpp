#pragma once
// What both ends of a serial robot link agree on. No includes and nothing beyond
// C++11, so the robot board's firmware can build with this header too.

/// Bits per second of a serial robot link whose ROBOT_HOST names no @BAUD. 9600 is
/// what hobby boards and serial Bluetooth modules start at, every small
/// microcontroller clock divides it almost exactly, and it carries one three-byte
/// word per frame ten times over at 30 frames a second.
constexpr unsigned long kRobotSerialBaud = 9600UL;

/// Each word is 8 data bits, no parity, one stop bit (8N1), no flow control.
