// OpenCV's universal intrinsics in the one form every supported release takes.
// OpenCV 4.8 brought the named operations (v_add, v_mul, v_gt, ...) and
// VTraits<>; later releases deprecate the vector operators and nlanes, and the
// NEON backend drops them. Below 4.8 this header defines the named operations the
// project uses on top of the operators, so each is the very same instruction and
// the results stay bit for bit; from 4.8 on it adds only simd::lanes. Shifts by a
// constant are written v_shl<n>(a), which every release has: 4.8's v_shl(a, n)
// is hidden on x86 behind the backend's own v_shl<n> in qualified calls.
#pragma once

#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/core/version.hpp>

#define RT_OPENCV_HAS_NAMED_INTRINSICS (CV_VERSION_MAJOR > 4 || (CV_VERSION_MAJOR == 4 && CV_VERSION_MINOR >= 8))

#if !RT_OPENCV_HAS_NAMED_INTRINSICS
namespace cv {
// Beside the vector types, where OpenCV 4.8 declares these too, so that overloads
// and argument-dependent lookup behave as there.
CV_CPU_OPTIMIZATION_HAL_NAMESPACE_BEGIN

template <typename T>
struct VTraits {
    static constexpr int vlanes() { return T::nlanes; }
    enum { nlanes = T::nlanes, max_nlanes = T::nlanes };
    using lane_type = typename T::lane_type;
};

template <typename V> inline V v_add(const V& a, const V& b) { return a + b; }
template <typename V> inline V v_sub(const V& a, const V& b) { return a - b; }
template <typename V> inline V v_mul(const V& a, const V& b) { return a * b; }
template <typename V> inline V v_div(const V& a, const V& b) { return a / b; }
template <typename V> inline V v_gt(const V& a, const V& b) { return a > b; }
template <typename V> inline V v_lt(const V& a, const V& b) { return a < b; }
template <typename V> inline V v_ge(const V& a, const V& b) { return a >= b; }
template <typename V> inline V v_and(const V& a, const V& b) { return a & b; }

CV_CPU_OPTIMIZATION_HAL_NAMESPACE_END
}  // namespace cv
#endif

namespace simd {
// A fixed-width vector's lane count as a constant expression: VTraits<>::vlanes()
// is not constexpr in OpenCV 4.8 and later; max_nlanes is the same figure for
// the 128-bit types and is constexpr in every release.
template <typename Vec>
constexpr int lanes = cv::VTraits<Vec>::max_nlanes;
}  // namespace simd
