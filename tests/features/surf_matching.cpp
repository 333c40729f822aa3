// Prints the matching score of our SURF (tracker parameters) on photographs
// under the standard turns, scale changes, tilts and brightness changes.
//
//   surf_matching PICTURE [PICTURE ...]

#include "matching_score.hpp"

#include <rtsurf/surf.hpp>

#include <opencv2/imgcodecs.hpp>

#include <cstdio>
#include <iostream>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: surf_matching PICTURE [PICTURE ...]" << std::endl;
        return 2;
    }
    const auto surf = features::Surf::create(1000.0, 4, 3, false, false);
    std::printf("| picture | transform | considered | correct | score |\n|---|---|---|---|---|\n");
    int considered = 0;
    int correct = 0;
    for (int i = 1; i < argc; ++i) {
        const cv::Mat picture = cv::imread(argv[i], cv::IMREAD_GRAYSCALE);
        // One unreadable picture ends the run with status 1: rows already printed stay, but the
        // total row is not reached.
        if (picture.empty()) {
            std::cerr << "cannot read " << argv[i] << std::endl;
            return 1;
        }
        // The warps are built anew for each picture and live until this loop over the families
        // ends.
        for (const matching_score::WarpFamily& family : matching_score::standardFamilies(picture))
            for (const matching_score::Warp& w : family.warps) {
                const matching_score::Score s = matching_score::measure(*surf, picture, w);
                std::printf("| %s | %s | %d | %d | %.3f |\n", argv[i], w.name.c_str(), s.considered, s.correct,
                            s.share());
                // Counts are summed, not shares, so a row weighs by its keypoints: 10 correct of
                // 10 and 0 of 90 give 0.100 overall, not 0.500.
                considered += s.considered;
                correct += s.correct;
            }
    }
    // With no keypoint considered in the whole run the score prints as 0.000 instead of dividing
    // by zero.
    std::printf("| all | all | %d | %d | %.3f |\n", considered, correct,
                considered == 0 ? 0.0 : static_cast<double>(correct) / considered);
    return 0;
}
