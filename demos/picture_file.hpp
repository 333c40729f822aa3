#pragma once
// Reading a demo's picture file without the library's console warning.

#include <opencv2/core/utils/logger.hpp>
#include <opencv2/imgcodecs.hpp>

#include <string>

/// The picture in file as cv::imread with flags gives it; empty when the file is
/// missing or unreadable. The demos end quietly then, so the library's warning
/// about such a file is held back.
inline cv::Mat readPicture(const std::string& file, int flags) {
    namespace logging = cv::utils::logging;
    const logging::LogLevel previous = logging::setLogLevel(logging::LOG_LEVEL_ERROR);
    cv::Mat picture = cv::imread(file, flags);
    logging::setLogLevel(previous);
    return picture;
}
