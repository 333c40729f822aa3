/*
 * Makes the one-argument parseRobotAddress read COM port names, not absolute paths.
 */
#include "robot_address.hpp"

namespace settings {

SerialNames hostSerialNames() { return SerialNames::Windows; }

}  // namespace settings
