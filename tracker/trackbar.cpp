#include "trackbar.hpp"

#include <opencv2/highgui.hpp>

namespace {
void storePosition(int position, void* variable) { *static_cast<int*>(variable) = position; }
}  // namespace

void bindTrackbar(const std::string& name, const std::string& window, int* variable, int maximum) {
    const int start = *variable;
    cv::createTrackbar(name, window, nullptr, maximum, storePosition, variable);
    cv::setTrackbarPos(name, window, start);
    *variable = start;
}
