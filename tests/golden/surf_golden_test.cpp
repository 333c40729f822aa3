// The SURF tracker's words, shown pictures and figures on the recorded poster,
// and our SURF library's keypoints and descriptors on two of its pictures, pinned.

#include "golden.hpp"
#include "gui.hpp"
#include "selection.hpp"
#include "surf_tracker.hpp"
#include "trackers.hpp"

#include <gtest/gtest.h>
#include <opencv2/highgui.hpp>
#include <opencv2/imgproc.hpp>
#include <rtsurf/surf.hpp>

#include <cmath>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Around the poster in the first recorded picture.
const cv::Rect kPosterSelection(130, 166, 190, 146);

cv::Mat greyOf(const cv::Mat& frame) {
    cv::Mat grey;
    cv::cvtColor(frame, grey, cv::COLOR_RGB2GRAY);  // as the tracker converts
    return grey;
}

// A drag from the selection's corner to its far corner, as onMouse sees it.
void selectAsUser(const cv::Rect& r) {
    // Press, move and release must come in this order. For kPosterSelection the drag runs from
    // (130, 166) to (320, 312), br() being the corner just outside the rectangle.
    onMouse(cv::EVENT_LBUTTONDOWN, r.x, r.y, cv::EVENT_FLAG_LBUTTON, nullptr);
    onMouse(cv::EVENT_MOUSEMOVE, r.br().x, r.br().y, cv::EVENT_FLAG_LBUTTON, nullptr);
    onMouse(cv::EVENT_LBUTTONUP, r.br().x, r.br().y, 0, nullptr);
}

void recordSurfFrame(golden::Record& record, const SurfFrame& result) {
    record.figure("min_dist", result.minDist);
    record.figure("max_dist", result.maxDist);
    record.line("good_matches " + std::to_string(result.goodMatches));
    // The corner count is written even when it is zero, so a lost outline shows up as a changed
    // line and not just as absent figures.
    record.line("outline_corners " + std::to_string(result.outline.size()));
    for (const cv::Point2f& p : result.outline) {
        record.figure("corner_x", p.x);
        record.figure("corner_y", p.y);
    }
    if (!result.outline.empty()) {
        record.figure("centre_x", result.centre.x);
        record.figure("centre_y", result.centre.y);
    }
}

size_t keypointCount(const cv::Mat& grey) {
    std::vector<cv::KeyPoint> keypoints;
    cv::Mat descriptors;
    // Uses the tracker's shared detector, so the count follows the settings that detector has at
    // the time. The final false makes it find keypoints itself instead of taking given ones.
    surfDetector->detectAndCompute(grey, cv::noArray(), keypoints, descriptors, false);
    return keypoints.size();
}

TEST(SurfGolden, TrackerOnTheRecordedPoster) {
    gui::setWindowsShown(false);
    resetTrackerState();
    initSurfTracker();
    const std::vector<cv::Mat> frames = golden::recordedFrames("poster");
    ASSERT_FALSE(frames.empty());
    golden::Record record("surf_poster");

    // The frame that takes the template, then every picture tracked, the first
    // again last (the template's own picture: distance 0 matches).
    selectAsUser(kPosterSelection);
    // With twelve pictures this gives thirteen steps: 0 to 11, then 0 again.
    std::vector<size_t> order;
    for (size_t i = 0; i < frames.size(); ++i) order.push_back(i);
    order.push_back(0);

    std::ostringstream printed;
    // From here to the restore below, everything sent to std::cout lands in printed, where each
    // step can read it back.
    std::streambuf* const console = std::cout.rdbuf(printed.rdbuf());
    for (size_t step = 0; step < order.size(); ++step) {
        const cv::Mat& input = frames[order[step]];
        const bool tracking = step > 0;  // the first step takes the template
        record.line("step " + std::to_string(step) + " picture " + std::to_string(order[step]));
        if (tracking) {
            // The figures behind the step, from the same step on a copy.
            cv::Mat copy = input.clone();
            int ignored = -1;
            // The extra run gets its own steer variable and its own stream, so its text does not
            // mix with what trackSurf prints.
            std::ostringstream sink;
            recordSurfFrame(record, processSurfFrame(copy, ignored, sink));
            record.line("template_keypoints " + std::to_string(keypointCount(surfTemplate)));
            record.line("frame_keypoints " + std::to_string(keypointCount(greyOf(input))));
        }
        // Each call works on a clone because picture 0 is used again in the last step and must
        // still be as it was recorded.
        cv::Mat frame = input.clone();
        int steer = -1;
        printed.str({});
        // Set anew right before each call, so the colours do not depend on how many random numbers
        // earlier steps or the extra run drew. Otherwise the hashes of the shown pictures could
        // change with no change in the result.
        cv::theRNG().state = 0x12345678;  // drawMatches picks its colours from it
        trackSurf(frame, steer);
        record.line("steer " + std::to_string(steer));
        std::string distances = printed.str();
        // Dropping the newline first makes a bare line end count as nothing printed.
        if (!distances.empty() && distances.back() == '\n') distances.pop_back();
        if (distances.empty()) {
            record.line("printed nothing");
        } else {
            // "MIN - MAX", six significant digits each.
            std::istringstream line(distances);
            double shownMin = 0.0;
            double shownMax = 0.0;
            std::string dash;
            // Splitting the text lets the two numbers be compared within the tolerance, while the
            // separator is still compared exactly. "0.05 - 0.4" gives 0.05, "-" and 0.4.
            line >> shownMin >> dash >> shownMax;
            record.line("printed " + dash);
            record.figure("printed_min", shownMin);
            record.figure("printed_max", shownMax);
        }
        record.shown();
        // The template is pinned once, by size and pixel hash, straight after the step that takes
        // it, so a wrong template can be told from a wrong match later on.
        if (step == 0) {
            record.line("template " + std::to_string(surfTemplate.cols) + "x" + std::to_string(surfTemplate.rows) +
                        " " + golden::pictureHash(surfTemplate));
        }
    }
    // Must happen before printed goes out of scope, or std::cout would keep writing to a destroyed
    // buffer.
    std::cout.rdbuf(console);
    EXPECT_TRUE(record.matchesExpected());
}

// One set of arguments for Surf::create, and the name that ends the record's file name.
struct SurfSetting {
    const char* name;
    double threshold;
    int octaves, layers;
    bool extended, upright;
};

// The tracker's, the library's defaults, and the other descriptor layouts.
constexpr SurfSetting kSettings[] = {
    {"tracker", 1000.0, 4, 3, false, false},
    {"defaults", 100.0, 4, 3, false, false},
    {"extended_upright", 1000.0, 3, 2, true, true},
};

// Keypoint fields and a descriptor checksum: sums, and values at a few places.
void recordFeatures(golden::Record& record, const std::vector<cv::KeyPoint>& keypoints, const cv::Mat& descriptors) {
    record.line("keypoints " + std::to_string(keypoints.size()));
    for (const cv::KeyPoint& kp : keypoints) {
        record.figure("x", kp.pt.x);
        record.figure("y", kp.pt.y);
        record.figure("size", kp.size);
        record.figure("angle", kp.angle);
        record.figure("response", kp.response);
        // Octave and class are integers and so have to match exactly, unlike the figures above
        // them.
        record.line("octave " + std::to_string(kp.octave) + " class " + std::to_string(kp.class_id));
    }
    record.line("descriptors " + std::to_string(descriptors.rows) + "x" + std::to_string(descriptors.cols));
    // Four sums stand in for the whole matrix. The plain sum notices sign changes that the squares
    // and absolute values miss, and the weighted one notices values that have changed places.
    double sum = 0.0;
    double squares = 0.0;
    double absolute = 0.0;
    double weighted = 0.0;
    for (int r = 0; r < descriptors.rows; ++r)
        for (int c = 0; c < descriptors.cols; ++c) {
            const double v = descriptors.at<float>(r, c);
            sum += v;
            squares += v * v;
            absolute += std::abs(v);
            // The weight runs from 1 to 97 with the position and then starts over. With 64
            // columns, row 1 column 40 is position 104, and 104 % 97 + 1 gives weight 8.
            weighted += v * ((r * descriptors.cols + c) % 97 + 1);
        }
    record.figure("descriptor_sum", sum);
    record.figure("descriptor_squares", squares);
    record.figure("descriptor_abs", absolute);
    record.figure("descriptor_weighted", weighted);
    // Samples a few rows and every ninth column, to show where a difference lies. With 23 rows the
    // step is 4, giving rows 0, 4, 8, 12, 16 and 20. The max keeps the step at 1 for fewer than
    // five rows, where a step of 0 would loop for ever.
    for (int r = 0; r < descriptors.rows; r += std::max(1, descriptors.rows / 5))
        for (int c = 0; c < descriptors.cols; c += 9) record.figure("value", descriptors.at<float>(r, c));
}

TEST(SurfGolden, LibraryOnTwoRecordedPictures) {
    const std::vector<cv::Mat> frames = golden::recordedFrames("poster");
    // Picture 6 is read below, so at least seven are needed.
    ASSERT_GE(frames.size(), 7u);
    for (const SurfSetting& s : kSettings) {
        SCOPED_TRACE(s.name);
        const cv::Ptr<features::Surf> surf =
            features::Surf::create(s.threshold, s.octaves, s.layers, s.extended, s.upright);
        // Each setting has a record of its own, holding both pictures one after the other under
        // their "picture" lines.
        golden::Record record(std::string("surf_library_") + s.name);
        for (size_t picture : {size_t{0}, size_t{6}}) {
            record.line("picture " + std::to_string(picture));
            std::vector<cv::KeyPoint> keypoints;
            cv::Mat descriptors;
            surf->detectAndCompute(greyOf(frames[picture]), cv::noArray(), keypoints, descriptors, false);
            recordFeatures(record, keypoints, descriptors);
        }
        EXPECT_TRUE(record.matchesExpected());
    }
}

}  // namespace
