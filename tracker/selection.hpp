#pragma once
// The mouse selection and every program-wide variable of robot_tracker.
//
// Trackers keep their memory between frames here. HighGUI runs onMouse and the
// trackbar updates on the main thread inside cv::waitKey, never during a
// per-frame step, so none of this needs a lock.

#include "settings.hpp"

#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/objdetect.hpp>

// --- Mouse selection, written by onMouse -------------------------------------
extern cv::Point dragOrigin;   ///< where the left button last went down; (-1, -1) at start
extern cv::Point dragEnd;      ///< where it was last released; y < 0 held or none, > 0 waiting, 0 taken
extern cv::Rect selectionRect; ///< grows right and down from dragOrigin; not clipped to the picture

// --- Hue-range tracker --------------------------------------------------------
extern int minHue;  ///< trackbar "min hue", 0..180, inclusive
extern int maxHue;  ///< trackbar "max hue", 0..180, inclusive

// --- Colour-histogram tracker ---------------------------------------------------
extern cv::Mat hueHistogram;
extern cv::Rect trackWindow;
extern int learnedArea;       ///< pixels of the learned selection
extern bool trackingActive;

// --- Circle tracker -----------------------------------------------------------
extern int cannyThreshold;  ///< trackbar, 0..255
extern int houghThreshold;  ///< trackbar, 0..255

// --- HOG tracker --------------------------------------------------------------
extern cv::HOGDescriptor hogDescriptor;
extern int hogThreshold;  ///< trackbar "threshold", 0..255; 0 marks only the best window
extern cv::Rect hogTemplateRect;
extern int hogBandRow;
extern cv::Mat hogTemplate;
extern bool hogTemplateReady;
extern int hogFrameCount;
extern settings::HogSearch hogSearch;  ///< from HOG_SEARCH: every window resized, or the band's shared cells

// --- SURF tracker -------------------------------------------------------------
extern cv::Ptr<cv::Feature2D> surfDetector;
extern cv::Mat surfTemplate;

// --- Phase-correlation tracker ------------------------------------------------
extern cv::Mat phasePatch;

/// The HighGUI mouse callback that writes the selection; never clips.
void onMouse(int event, int x, int y, int flags, void* userData);

/// What the taking protocol found on this frame.
enum class Selection {
    Dragging,  ///< none finished yet, or the button is held: draw selectionRect
    Fresh,     ///< a finished selection, now taken: learn from it on this frame
    Taken      ///< the last selection was taken earlier: go on with it
};

/// The taking protocol: on a finished selection, copies selectionRect into
/// taken and marks it taken (dragEnd = (0, 0)); taken is untouched otherwise.
Selection takeSelection(cv::Rect& taken);

/// Draws selectionRect on frame as it stands during a drag: blue, one pixel wide.
void drawLiveSelection(cv::Mat& frame);

/// The part of rect that lies inside the picture; empty when none does.
cv::Rect clipToFrame(const cv::Rect& rect, const cv::Mat& frame);

/// Puts every program-wide variable back to its start value (tests, stress runs).
void resetTrackerState();
