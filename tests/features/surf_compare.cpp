// Compares our SURF with keypoints and descriptors found by another
// implementation (OpenCV FileStorage YAML: "keypoints" as rows of x, y, size,
// angle, response, octave, class_id, and "descriptors").
//
//   surf_compare PICTURE REFERENCE.yml [more pairs...]
//
// For each reference keypoint it looks for one of ours within 1.5 pixels at a
// size within 20 %, and prints per picture the keypoint counts, the share found,
// and for the pairs the median angle difference and descriptor distance.

#include "surf_reference.hpp"

#include <opencv2/imgcodecs.hpp>
#include <rtsurf/surf.hpp>

#include <cstdio>
#include <iostream>

int main(int argc, char** argv) {
    if (argc < 3 || argc % 2 == 0) {
        std::cerr << "usage: surf_compare PICTURE REFERENCE.yml [PICTURE REFERENCE.yml ...]" << std::endl;
        return 2;
    }
    const auto surf = features::Surf::create(1000.0, 4, 3, false, false);
    std::printf("| picture | ours | reference | found | median angle diff (deg) | median descriptor L2 |\n");
    std::printf("|---|---|---|---|---|---|\n");
    for (int i = 1; i + 1 < argc; i += 2) {
        const cv::Mat picture = cv::imread(argv[i], cv::IMREAD_GRAYSCALE);
        surf_reference::Reference reference;
        if (picture.empty() || !surf_reference::load(argv[i + 1], reference)) {
            std::cerr << "cannot read " << argv[i] << " or " << argv[i + 1] << std::endl;
            return 1;
        }
        std::vector<cv::KeyPoint> keypoints;
        cv::Mat descriptors;
        surf->detectAndCompute(picture, cv::noArray(), keypoints, descriptors);
        const surf_reference::Agreement a = surf_reference::compare(reference, keypoints, descriptors);
        std::printf("| %s | %zu | %zu | %.3f | %.2f | %.3f |\n", argv[i], keypoints.size(),
                    reference.keypoints.size(), a.shareFound, a.medianAngleDifference, a.medianDescriptorDistance);
    }
    return 0;
}
