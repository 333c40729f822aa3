// gray_demo: six ways of turning a colour picture grey.
// Shows vexa.jpg from the working folder in the window "vexa" and waits for one
// of the keys 1 to 6 (every other key is ignored), converts the picture by that
// method, shows the grey result in the same window and ends on the next key or
// when the window is closed. Prints nothing; ends with -1 when vexa.jpg cannot be read.
//   1  the library's conversion in RGB order: on a BGR picture blue weighs 0.299, red 0.114
//   2  bw1  matrix expression (rounds the mean)
//   3  bw2  row and column indexing (truncates, as do 4 to 6)
//   4  bw3  matrix iterators
//   5  bw4  one flat pointer walk
//   6  bw5  row and column indexing, result type taken from the source

// The conversions check their sources in every build, Release included.
#undef NDEBUG
#include <cassert>

#include "conversions.hpp"
#include "picture_file.hpp"
#include "window_wait.hpp"

#include <opencv2/core.hpp>
#include <opencv2/highgui.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <optional>
#include <type_traits>
#include <vector>

namespace {

const char* const kPictureFile = "vexa.jpg";
const char* const kWindow = "vexa";

/// Sum of three 8-bit channels, truncated to its third, as one byte.
uchar meanOfThree(const uchar* pixel) { return static_cast<uchar>((pixel[0] + pixel[1] + pixel[2]) / 3); }

/// bw5's loop for one element type T: integer types truncate, floating types divide exactly.
template <typename T>
void meanByRowsAndColumns(const cv::Mat& src, cv::Mat& result) {
    using Sum = std::conditional_t<std::is_floating_point_v<T>, double, std::int64_t>;
    for (int i = 0; i < src.rows; ++i) {
        const T* in = src.ptr<T>(i);
        T* out = result.ptr<T>(i);
        for (int j = 0; j < src.cols; ++j) {
            const T* pixel = in + 3 * j;
            out[j] = static_cast<T>((static_cast<Sum>(pixel[0]) + pixel[1] + pixel[2]) / 3);
        }
    }
}

}  // namespace

void bw1(const cv::Mat& src, cv::Mat& dst) {
    // Fewer than three planes would leave the expression below without its operands.
    CV_Assert(src.channels() >= 3);
    std::vector<cv::Mat> planes;
    cv::split(src, planes);
    // 16 bits hold the channel sum (up to 765); the division rounds to the nearest integer.
    for (int i = 0; i < 3; ++i) planes[i].convertTo(planes[i], CV_16U, 1.0, 0.0);
    dst = (planes[0] + planes[1] + planes[2]) / 3.0;
    dst.convertTo(dst, CV_8U, 1.0, 0.0);
}

void bw2(const cv::Mat& src, cv::Mat& dst) {
    assert(src.type() == CV_8UC3 && "color image required by bw2");
    cv::Mat result(src.size(), CV_8UC1);
    for (int i = 0; i < src.rows; ++i) {
        const uchar* in = src.ptr<uchar>(i);
        uchar* out = result.ptr<uchar>(i);
        for (int j = 0; j < src.cols; ++j) out[j] = meanOfThree(in + 3 * j);
    }
    dst = result;
}

void bw3(const cv::Mat& src, cv::Mat& dst) {
    assert(src.type() == CV_8UC3 && "color image required by bw2");
    cv::Mat result(src.size(), CV_8UC1);
    // The iterators step over any gap at the end of a row.
    auto out = result.begin<uchar>();
    for (auto in = src.begin<cv::Vec3b>(); in != src.end<cv::Vec3b>(); ++in, ++out) *out = meanOfThree((*in).val);
    dst = result;
}

void bw4(const cv::Mat& src, cv::Mat& dst) {
    assert(src.type() == CV_8UC3 && "color image required by bw2");
    // The walk needs the pixels as one block; a region view is copied into one first.
    const cv::Mat block = src.isContinuous() ? src : src.clone();
    cv::Mat result(block.size(), CV_8UC1);
    const uchar* in = block.data;
    uchar* out = result.data;
    for (size_t k = 0; k < block.total(); ++k, in += 3, ++out) *out = meanOfThree(in);
    dst = result;
}

void bw5(const cv::Mat& src, cv::Mat& dst) {
    assert(src.channels() == 3 && "three ingredients are required by bw2");
    // Two channels fewer at the same depth.
    cv::Mat result(src.size(), src.type() - 16);
    switch (src.depth()) {
        case CV_8U: meanByRowsAndColumns<uchar>(src, result); break;
        case CV_8S: meanByRowsAndColumns<schar>(src, result); break;
        case CV_16U: meanByRowsAndColumns<ushort>(src, result); break;
        case CV_16S: meanByRowsAndColumns<short>(src, result); break;
        case CV_32S: meanByRowsAndColumns<int>(src, result); break;
        case CV_32F: meanByRowsAndColumns<float>(src, result); break;
        case CV_64F: meanByRowsAndColumns<double>(src, result); break;
        default: CV_Error(cv::Error::StsUnsupportedFormat, "bw5: unsupported depth");
    }
    dst = result;
}

bool convertByKey(int key, cv::Mat& picture) {
    switch (key) {
        case '1': cv::cvtColor(picture, picture, cv::COLOR_RGB2GRAY, 0); return true;
        case '2': bw1(picture, picture); return true;
        case '3': bw2(picture, picture); return true;
        case '4': bw3(picture, picture); return true;
        case '5': bw4(picture, picture); return true;
        case '6': bw5(picture, picture); return true;
        default: return false;
    }
}

#ifndef RT_DEMO_FUNCTIONS_ONLY  // the unit tests link the functions without the program
int main() {
    cv::Mat picture = readPicture(kPictureFile, cv::IMREAD_COLOR);
    if (picture.empty()) return -1;
    cv::imshow(kWindow, picture);

    std::optional<int> key;
    do {
        key = waitKeyOrClose(kWindow);
        if (!key) return 0;
    } while (!convertByKey(*key, picture));

    cv::imshow(kWindow, picture);
    waitKeyOrClose(kWindow);
    return 0;
}
#endif
