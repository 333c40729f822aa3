// What another program may hand the SURF library: a small picture of any size,
// kind and content, any keypoints (every float bit pattern: NaN, infinities,
// sizes of 5e9, places far outside; any octave and class_id) and any mask,
// through compute, detect and detectAndCompute. Under AddressSanitizer no read
// may leave the picture, the mask or the integral image; a call either throws
// cv::Exception for a picture or mask it cannot take, or gives keypoints that
// lie in the picture and the mask and one finite descriptor row of at most unit
// length for each.
//
// The input: a header of kHeaderBytes (below), 28 bytes per keypoint (x, y,
// size, angle and response as raw float bits, octave and class_id, little
// endian), and the picture's bytes, repeated as often as the picture (and then
// a mask made of bytes) needs them.

#include <rtsurf/surf.hpp>

#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int kMaxSide = 64;  // big enough for the second octave, small enough for many runs a second
constexpr int kMaxKeypoints = 16;
constexpr double kThresholdStep = 8.0;  // a threshold byte of 0 to 255 gives 0 to 2040
constexpr int kMaxOctaves = 4;
constexpr int kMaxLayers = 4;
constexpr double kUnitLength = 1.0 + 1e-4;
constexpr float kFullTurn = 360.0f;

// Header bytes.
enum : std::size_t { kWidth, kHeight, kFormat, kMaskKind, kThreshold, kScales, kKeypointCount, kHeaderBytes };
// Format bits.
constexpr unsigned kChannelBits = 0x03;  // 1, 3 or 4 channels, or 2 (refused)
constexpr unsigned kSixteenBit = 0x04;   // refused
constexpr unsigned kView = 0x08;         // a view into a larger picture (rows with a gap between)
constexpr unsigned kExtended = 0x10;
constexpr unsigned kUpright = 0x20;
constexpr unsigned kModeShift = 6;
enum class Mode { Compute, DetectAndCompute, DetectAndComputeProvided, Detect };
enum class MaskKind { None, FromBytes, Open, Closed, WrongSize, WrongType, kCount };

[[noreturn]] void fail() { std::abort(); }

class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    template <typename T>
    T raw() {
        std::uint8_t bytes[sizeof(T)];
        for (std::uint8_t& b : bytes) b = byte();
        T value;
        std::memcpy(&value, bytes, sizeof(T));
        return value;
    }
    // The bytes not read yet, repeated to fill out (zeros where none are left).
    void fill(std::uint8_t* out, std::size_t count) const {
        const std::size_t left = size_ - std::min(at_, size_);
        for (std::size_t i = 0; i < count; ++i) out[i] = left ? data_[at_ + i % left] : 0;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

void fillMat(cv::Mat& m, const Reader& reader) {
    for (int y = 0; y < m.rows; ++y) reader.fill(m.ptr(y), m.cols * m.elemSize());
}

cv::Mat makePicture(int width, int height, unsigned format, const Reader& reader) {
    static const int kChannels[] = {1, 3, 4, 2};
    const int depth = (format & kSixteenBit) ? CV_16U : CV_8U;
    const int type = CV_MAKETYPE(depth, kChannels[format & kChannelBits]);
    if (width == 0 || height == 0) return cv::Mat(height, width, type);
    if (!(format & kView)) {
        cv::Mat picture(height, width, type);
        fillMat(picture, reader);
        return picture;
    }
    cv::Mat whole(height + 2, width + 3, type, cv::Scalar::all(0));
    cv::Mat picture = whole(cv::Rect(1, 1, width, height));
    fillMat(picture, reader);
    return picture;
}

cv::Mat makeMask(MaskKind kind, cv::Size size, const Reader& reader) {
    switch (kind) {
    case MaskKind::FromBytes: {
        cv::Mat mask(size, CV_8U);
        fillMat(mask, reader);
        return mask;
    }
    case MaskKind::Open: return cv::Mat(size, CV_8U, cv::Scalar(255));
    case MaskKind::Closed: return cv::Mat::zeros(size, CV_8U);
    case MaskKind::WrongSize: return cv::Mat(size.height + 1, size.width, CV_8U, cv::Scalar(255));
    case MaskKind::WrongType: return cv::Mat(size, CV_16U, cv::Scalar(255));
    default: return {};
    }
}

// The pixel a keypoint stands on, within the picture.
bool maskOpenAt(const cv::Mat& mask, cv::Point2f pt) {
    const int x = std::min(static_cast<int>(pt.x + 0.5f), mask.cols - 1);
    const int y = std::min(static_cast<int>(pt.y + 0.5f), mask.rows - 1);
    return mask.at<std::uint8_t>(y, x) != 0;
}

bool sameBitsOrBothNaN(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// A keypoint given back is the one given, with an angle found where it had none.
bool givenBack(const cv::KeyPoint& out, const cv::KeyPoint& in, bool upright) {
    const bool angleKept = sameBitsOrBothNaN(out.angle, in.angle);
    const bool angleFound = !upright && in.angle < 0.0f && out.angle >= 0.0f && out.angle < kFullTurn;
    return out.pt == in.pt && out.size == in.size && sameBitsOrBothNaN(out.response, in.response) &&
           out.octave == in.octave && out.class_id == in.class_id && (angleKept || angleFound);
}

void checkKeypoint(const cv::KeyPoint& kp, cv::Size picture, const cv::Mat& mask, bool upright, bool detected) {
    if (!(kp.pt.x >= 0.0f && kp.pt.x < picture.width && kp.pt.y >= 0.0f && kp.pt.y < picture.height)) fail();
    if (!(std::isfinite(kp.size) && kp.size > 0.0f)) fail();
    if (!upright && !std::isfinite(kp.angle)) fail();
    if (detected && !(kp.angle >= 0.0f && kp.angle < kFullTurn)) fail();
    if (!mask.empty() && !maskOpenAt(mask, kp.pt)) fail();
}

void checkDescriptors(const cv::Mat& descriptors, std::size_t keypoints, int length) {
    if (keypoints == 0) {
        if (!descriptors.empty()) fail();
        return;
    }
    if (descriptors.rows != static_cast<int>(keypoints) || descriptors.cols != length ||
        descriptors.type() != CV_32F)
        fail();
    for (int i = 0; i < descriptors.rows; ++i)
        if (!cv::checkRange(descriptors.row(i)) || cv::norm(descriptors.row(i)) > kUnitLength) fail();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    cv::setNumThreads(0);  // one thread: each run is short, and the fuzzer's workers share the machine
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Reader reader(data, size);
    std::uint8_t header[kHeaderBytes];
    for (std::uint8_t& b : header) b = reader.byte();
    const int width = header[kWidth] % (kMaxSide + 1);
    const int height = header[kHeight] % (kMaxSide + 1);
    const unsigned format = header[kFormat];
    const bool extended = format & kExtended;
    const bool upright = format & kUpright;
    const auto mode = static_cast<Mode>(format >> kModeShift);
    const auto maskKind = static_cast<MaskKind>(header[kMaskKind] % static_cast<int>(MaskKind::kCount));
    const int octaves = header[kScales] % kMaxOctaves + 1;
    const int layers = (header[kScales] >> 4) % kMaxLayers + 1;

    std::vector<cv::KeyPoint> given(header[kKeypointCount] % (kMaxKeypoints + 1));
    for (cv::KeyPoint& kp : given) {
        kp.pt.x = reader.raw<float>();
        kp.pt.y = reader.raw<float>();
        kp.size = reader.raw<float>();
        kp.angle = reader.raw<float>();
        kp.response = reader.raw<float>();
        kp.octave = reader.raw<std::int32_t>();
        kp.class_id = reader.raw<std::int32_t>();
    }
    const cv::Mat picture = makePicture(width, height, format, reader);
    const cv::Mat mask = mode == Mode::Compute ? cv::Mat() : makeMask(maskKind, picture.size(), reader);

    const bool badPicture = picture.depth() != CV_8U || picture.channels() == 2;
    const bool badMask = !mask.empty() && (mask.type() != CV_8U || mask.size() != picture.size());
    const bool refused = !picture.empty() && (badPicture || badMask);

    const auto surf = features::Surf::create(header[kThreshold] * kThresholdStep, octaves, layers, extended, upright);
    const bool provided = mode == Mode::Compute || mode == Mode::DetectAndComputeProvided;
    std::vector<cv::KeyPoint> keypoints = provided ? given : std::vector<cv::KeyPoint>{};
    cv::Mat descriptors;
    try {
        switch (mode) {
        case Mode::Compute: surf->compute(picture, keypoints, descriptors); break;
        case Mode::DetectAndCompute: surf->detectAndCompute(picture, mask, keypoints, descriptors); break;
        case Mode::DetectAndComputeProvided: surf->detectAndCompute(picture, mask, keypoints, descriptors, true); break;
        case Mode::Detect: surf->detect(picture, keypoints, mask); break;
        }
    } catch (const cv::Exception&) {
        if (!refused) fail();
        return 0;
    }
    if (refused) fail();
    if (mode == Mode::Compute && picture.empty()) {
        // cv::Feature2D::compute returns before the library for an empty picture,
        // keypoints as they were and no descriptors.
        if (keypoints.size() != given.size() || !descriptors.empty()) fail();
        return 0;
    }

    std::size_t next = 0;  // given keypoints come back in their order
    for (const cv::KeyPoint& kp : keypoints) {
        checkKeypoint(kp, picture.size(), mask, upright, !provided);
        if (!provided) continue;
        while (next < given.size() && !givenBack(kp, given[next], upright)) ++next;
        if (next++ == given.size()) fail();
    }
    if (mode != Mode::Detect) checkDescriptors(descriptors, keypoints.size(), surf->descriptorSize());
    return 0;
}
