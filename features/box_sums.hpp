#pragma once
// Integral images as both halves of the library read them, and the box sums
// that the detector's box filters are made of.
//
// A box is kept as the offsets of its four integral-image corners from the
// integral entry of a centre pixel, so one box serves every centre of a layer
// and its sum is four loads whatever its size. The orientation's Haar wavelets
// and the descriptor's cells sit at sub-pixel places and read the integral
// entries themselves (surf_descriptor.cpp): of this header they take only the
// integral view (IntegralView, withIntegral).

#include <opencv2/core.hpp>

namespace features::detail {

/// The corners of a pixel box around a centre, as offsets from the centre's
/// entry in the memory the sums are read from.
struct Box {
    int topLeft = 0;
    int topRight = 0;
    int bottomLeft = 0;
    int bottomRight = 0;
};

/// The pixel sum of box around the centre whose integral entry is at centre.
template <typename Sum>
inline Sum boxSum(const Sum* centre, const Box& box) {
    return centre[box.bottomRight] - centre[box.topRight] - centre[box.bottomLeft] + centre[box.topLeft];
}

/// An integral image (one row and column more than its picture) and how to reach a pixel in it.
template <typename Sum>
struct IntegralView {
    const Sum* data = nullptr;
    int stride = 0;  ///< elements per integral row
    cv::Size imageSize;

    explicit IntegralView(const cv::Mat& integral)
        : data(integral.ptr<Sum>()),
          stride(static_cast<int>(integral.step1())),
          imageSize(integral.cols - 1, integral.rows - 1) {}

    /// The integral entry of pixel (x, y): the corner above and left of it.
    const Sum* at(int x, int y) const { return data + static_cast<std::ptrdiff_t>(y) * stride + x; }
};

/// The sums of 8-bit pictures: exact 32-bit integers while every sum fits, doubles beyond.
inline constexpr double kMaxInt32Pixels = 2147483647.0 / 255.0;

inline int integralDepthFor(cv::Size size) {
    return static_cast<double>(size.area()) <= kMaxInt32Pixels ? CV_32S : CV_64F;
}

/// Calls f with a view of integral typed by its depth (CV_32S or CV_64F).
template <typename F>
decltype(auto) withIntegral(const cv::Mat& integral, F&& f) {
    if (integral.depth() == CV_32S) return f(IntegralView<int>(integral));
    CV_Assert(integral.depth() == CV_64F);
    return f(IntegralView<double>(integral));
}

}  // namespace features::detail
