#pragma once
/* What both ends of a serial robot link agree on. No includes, and C as well as
   C++, so the robot board's firmware builds with this header too. */

/* Bits per second of a serial robot link whose ROBOT_HOST names no @BAUD. 9600 is
   what hobby boards and serial Bluetooth modules start at, every small
   microcontroller clock divides it almost exactly, and it carries one three-byte
   word per frame ten times over at 30 frames a second. Each word goes as 8 data
   bits, no parity, one stop bit (8N1), without flow control. */
#define ROBOT_SERIAL_BAUD 9600UL

#ifdef __cplusplus
constexpr unsigned long kRobotSerialBaud = ROBOT_SERIAL_BAUD;
#endif
