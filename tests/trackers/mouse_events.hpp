#pragma once
// The mouse events HighGUI hands to onMouse inside cv::waitKey, for tests that
// select a target the way a user does.

#include "selection.hpp"

#include <opencv2/highgui.hpp>

namespace trackers_test {

inline void press(cv::Point at) { onMouse(cv::EVENT_LBUTTONDOWN, at.x, at.y, cv::EVENT_FLAG_LBUTTON, nullptr); }
inline void moveHeld(cv::Point to) { onMouse(cv::EVENT_MOUSEMOVE, to.x, to.y, cv::EVENT_FLAG_LBUTTON, nullptr); }
inline void release(cv::Point at) { onMouse(cv::EVENT_LBUTTONUP, at.x, at.y, 0, nullptr); }

/// Press at from, a move with the button held and the release, both at to.
inline void drag(cv::Point from, cv::Point to) {
    press(from);
    moveHeld(to);
    release(to);
}

/// A drag that selects exactly rect.
inline void select(const cv::Rect& rect) { drag(rect.tl(), rect.br()); }

}  // namespace trackers_test
