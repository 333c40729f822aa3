// Another project's program using the installed SURF library: the keypoints
// and descriptors of one picture.
#include <opencv2/imgcodecs.hpp>
#include <rtsurf/surf.hpp>

#include <iostream>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: keypoints PICTURE\n";
        return 2;
    }
    const cv::Mat picture = cv::imread(argv[1], cv::IMREAD_GRAYSCALE);
    if (picture.empty()) {
        std::cerr << "cannot read " << argv[1] << "\n";
        return 1;
    }
    std::vector<cv::KeyPoint> keypoints;
    cv::Mat descriptors;
    features::Surf::create()->detectAndCompute(picture, cv::noArray(), keypoints, descriptors);
    std::cout << keypoints.size() << " keypoints, " << descriptors.cols << " values each\n";
    return keypoints.empty() ? 1 : 0;
}
