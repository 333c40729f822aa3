#pragma once
// SURF feature tracker (menu choice 5). A dragged region of the grey frame is
// the template; every later frame, SURF keypoints of template and frame are
// matched, a homography from the good matches outlines the template in the match
// view "surf", and the outline's centre on the frame steers the robot.
//
// State: surfDetector and surfTemplate (selection.hpp).

#include <opencv2/core.hpp>

#include <iosfwd>
#include <vector>

/// False in a build without the SURF library (-DRT_WITH_FEATURES=OFF), where
/// initSurfTracker says so on one line and ends the program with -1.
bool surfTrackerBuiltIn();

/// Creates surfDetector (our SURF: threshold 1000, 4 octaves, 3 layers, 64
/// values, with orientation), window "bgr" and onMouse on it.
void initSurfTracker();

/// One frame: takes a selection, draws the live one, or tracks; shows "bgr", and
/// "surf" when it tracked. steer ends as 0 or the code of the steering table.
void trackSurf(cv::Mat& frame, int& steer);

/// Puts our SURF with the tracker's parameters into surfDetector.
void createSurfDetector();

/// What the tracking pipeline found on one frame.
struct SurfFrame {
    bool tracked = false;              ///< the pipeline ran: matchView holds what "surf" shows
    cv::Mat matchView;                 ///< template left, grey frame right, good matches and outline
    double minDist = 0.0;              ///< the distance line's two numbers
    double maxDist = 0.0;
    int goodMatches = 0;
    std::vector<cv::Point2f> outline;  ///< the template's corners in the frame; empty without a sane homography
    cv::Point2f centre;                ///< the outline's centre, when there is one
};

/// trackSurf without the windows: the same steps on frame and steer, the
/// distance line written to out.
SurfFrame processSurfFrame(cv::Mat& frame, int& steer, std::ostream& out);

/// True for a match that counts as good: distance strictly below 3 x minDist,
/// or equal to minDist (so a perfect match of distance 0 counts too).
bool isGoodMatch(double distance, double minDist);
