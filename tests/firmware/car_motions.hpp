#pragma once
// What the robot car's motor driver sees for each word, at the firmware's
// speeds (DRIVE_DUTY, TURN_DUTY in firmware/robot_car.c), and when it stops.

#include "simulated_board.hpp"

#include <chrono>

namespace car_motions {

using rt_test::Motors;

/// The firmware's SILENCE_STOP_MS: no whole word for this long stops the motors.
inline constexpr std::chrono::milliseconds kSilenceStop{300};

inline constexpr int kDriveDuty = 200;
inline constexpr int kTurnDuty = 160;

inline const Motors kStopped{};
inline const Motors kForward{{1, kDriveDuty}, {1, kDriveDuty}};
inline const Motors kBackward{{-1, kDriveDuty}, {-1, kDriveDuty}};
inline const Motors kLeft{{-1, kTurnDuty}, {1, kTurnDuty}};   // in place: left wheel back, right forward
inline const Motors kRight{{1, kTurnDuty}, {-1, kTurnDuty}};

}  // namespace car_motions
