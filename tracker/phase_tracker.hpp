#pragma once
// Phase-correlation tracker (menu choice 6). Every frame is thresholded to black
// and white against its local mean; the thresholded region under a rectangle
// dragged in "bgr" becomes a fixed patch, and each later frame finds the patch by
// phase correlation against a black canvas that holds it at the top-left corner.
// The found place is outlined in "phase corr" and steers the robot left or right.
//
// State: phasePatch (selection.hpp).

#include <opencv2/core.hpp>

#include <optional>

/// Creates "bgr" and installs onMouse on it.
void initPhaseTracker();

/// One frame: takes a selection as the patch, draws the live one, or finds the patch;
/// shows "phase corr" on frames that found it and always "bgr".
void trackPhase(cv::Mat& frame, int& steer);

/// trackPhase without the windows: draws the live selection on frame and, on frames
/// that correlate, fills marked with the thresholded picture and the found place in red
/// and returns that place (the patch's size at the found corner).
std::optional<cv::Rect> processPhaseFrame(cv::Mat& frame, cv::Mat& marked);

/// What the correlation of a frame gave: the shift of the picture against the canvas
/// and the peak's response (its 5 x 5 sum over the picture's pixel count).
struct PhaseMatch {
    cv::Point2d shift;
    double response = 0;
};

/// The match of the last step, if that step correlated (tests look at the figures
/// behind the found place).
std::optional<PhaseMatch> lastPhaseMatch();

/// The patch's top-left corner in a picture of frameSize for a phase-correlation
/// shift of the picture against the canvas: the negated shift, wrapped into the picture
/// where it is negative by half a pixel or more (0 where it is negative by less),
/// truncated to whole pixels.
cv::Point patchPosition(cv::Point2d shift, cv::Size frameSize);

/// Left or right while the found place's centre column is more than kDeadBand off the
/// middle of a picture cols wide, else stop.
int steerByPatch(const cv::Rect& found, int cols);
