// Shows a plain magenta picture in a HighGUI window with the given flags and
// number of trackbars, until it is killed: tests screenshot it to learn where
// a window of that kind puts its picture.
// Usage: rt_highgui_probe WINDOW FLAGS TRACKBARS WIDTH HEIGHT

#include <opencv2/highgui.hpp>

#include <string>

int main(int argc, char** argv) {
    if (argc != 6) return 2;
    const std::string window = argv[1];
    const int flags = std::stoi(argv[2]);
    const int trackbars = std::stoi(argv[3]);
    const cv::Mat picture(std::stoi(argv[5]), std::stoi(argv[4]), CV_8UC3, cv::Scalar(255, 0, 255));
    cv::namedWindow(window, flags);
    for (int i = 0; i < trackbars; ++i)
        cv::createTrackbar("bar " + std::to_string(i), window, nullptr, 255, nullptr, nullptr);
    for (;;) {
        cv::imshow(window, picture);
        cv::waitKey(50);
    }
}
