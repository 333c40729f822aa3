#pragma once
// Pins what a tracker's step computes on a fixed sequence of recorded pictures, so
// that a faster step is shown to compute the same thing: a run writes lines (the
// words left, a hash of every picture shown, the figures behind them) and compares
// them with the lines kept in expected/NAME.txt (or in expected/NAME.ARCH.txt, where
// that architecture has one of its own).
//
// RT_GOLDEN_UPDATE=1 writes the file instead of comparing: only for a new record,
// or where a change of result is intended and said so in its commit.

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <string>
#include <vector>

namespace golden {

/// The recorded stream pictures of a robot_sim scene ("ball", "poster", "patch"),
/// decoded as robot_tracker decodes them, in the order they were served.
std::vector<cv::Mat> recordedFrames(const std::string& scene);

/// 16 hex digits of FNV-1a over a picture's size, type and pixels.
std::string pictureHash(const cv::Mat& picture);

/// One run's lines. While it lives, every picture a step hands to gui::imshow is
/// recorded (windows off: no screen is needed).
class Record {
public:
    explicit Record(std::string name);
    ~Record();
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;

    /// A line of its own, compared word for word.
    void line(const std::string& text);
    /// "label value": a figure, compared within float rounding (relative 1e-5).
    void figure(const std::string& label, double value);
    /// "shown WINDOW HASH" for each picture shown since the last call, in order.
    void shown();

    /// Compares with expected/NAME.txt (or writes it, with RT_GOLDEN_UPDATE=1).
    ::testing::AssertionResult matchesExpected() const;

private:
    std::string name_;
    std::vector<std::string> lines_;
    std::vector<std::string> pending_;  // shown pictures not yet written as lines
};

}  // namespace golden
