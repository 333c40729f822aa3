/*
 * Turns a picture into keypoints and descriptors by running the stages in a fixed order over one
 * shared integral image. The picture is made grey and summed, then keypoints are found or the
 * given ones filtered, masked, oriented and described. An empty picture gets no integral image, so
 * its keypoint list must be empty before the later stages, which read the integral. The object
 * holds only its settings, and no stage writes to them.
 */
#include <rtsurf/surf.hpp>

#include "box_sums.hpp"
#include "surf_descriptor.hpp"
#include "surf_detector.hpp"

#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace features {

namespace {

cv::Mat toGrey(const cv::Mat& image) {
    CV_CheckDepthEQ(image.depth(), CV_8U, "SURF takes 8-bit pictures");
    switch (image.channels()) {
    case 1:
        // No copy: the result shares the caller's pixels, so it must only be read.
        return image;
    case 3: {
        cv::Mat grey;
        cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);
        return grey;
    }
    case 4: {
        cv::Mat grey;
        cv::cvtColor(image, grey, cv::COLOR_BGRA2GRAY);
        return grey;
    }
    default:
        CV_Error(cv::Error::StsBadArg, "SURF takes grey, BGR or BGRA pictures");
    }
}

void checkMask(const cv::Mat& mask, cv::Size imageSize) {
    if (mask.empty()) return;
    CV_CheckTypeEQ(mask.type(), CV_8UC1, "the SURF mask must be 8-bit single-channel");
    CV_Check(mask.size(), mask.size() == imageSize, "the SURF mask must have the picture's size");
}

// Keeps the given keypoints the descriptor can be placed on, as OpenCV's own
// descriptors drop those they cannot describe.
void dropUnusable(std::vector<cv::KeyPoint>& keypoints, cv::Size imageSize, bool upright) {
    keypoints.erase(std::remove_if(keypoints.begin(), keypoints.end(),
                                   [&](const cv::KeyPoint& kp) { return !detail::canDescribe(kp, imageSize, upright); }),
                    keypoints.end());
}

// Keeps the keypoints whose pixel (the one nearest their place) is open in the
// mask. cv::KeyPointsFilter::runByPixelsMask rounds a given place in the
// picture's last half pixel to the row or column past it, outside the mask.
void keepUnmasked(std::vector<cv::KeyPoint>& keypoints, const cv::Mat& mask) {
    const auto masked = [&](const cv::KeyPoint& kp) {
        // The cast rounds to nearest only because places are not negative here. In a mask 640
        // wide, x = 639.7 gives 640 and is pulled back to column 639.
        const int x = std::min(static_cast<int>(kp.pt.x + 0.5f), mask.cols - 1);
        const int y = std::min(static_cast<int>(kp.pt.y + 0.5f), mask.rows - 1);
        return mask.at<uchar>(y, x) == 0;
    };
    keypoints.erase(std::remove_if(keypoints.begin(), keypoints.end(), masked), keypoints.end());
}

}  // namespace

cv::Ptr<Surf> Surf::create(double hessianThreshold, int nOctaves, int nOctaveLayers, bool extended, bool upright) {
    return cv::makePtr<Surf>(hessianThreshold, nOctaves, nOctaveLayers, extended, upright);
}

Surf::Surf(double hessianThreshold, int nOctaves, int nOctaveLayers, bool extended, bool upright)
    : hessianThreshold_(hessianThreshold),
      nOctaves_(nOctaves),
      nOctaveLayers_(nOctaveLayers),
      extended_(extended),
      upright_(upright) {
    CV_CheckGE(nOctaves, 1, "SURF needs at least one octave");
    CV_CheckGE(nOctaveLayers, 1, "SURF needs at least one layer per octave");
}

int Surf::descriptorSize() const {
    return extended_ ? detail::kExtendedDescriptorSize : detail::kDescriptorSize;
}

void Surf::detectAndCompute(cv::InputArray image, cv::InputArray mask, std::vector<cv::KeyPoint>& keypoints,
                            cv::OutputArray descriptors, bool useProvidedKeypoints) {
    const cv::Mat grey = image.empty() ? cv::Mat() : toGrey(image.getMat());
    const cv::Mat maskMat = mask.getMat();
    if (!grey.empty()) checkMask(maskMat, grey.size());

    cv::Mat integral;
    // A sum can reach 255 per pixel, so 32-bit integers serve up to 8421504 pixels and doubles
    // beyond.
    if (!grey.empty()) cv::integral(grey, integral, detail::integralDepthFor(grey.size()));

    // With an empty picture the size is 0 x 0, which contains no place, so every given keypoint is
    // dropped.
    if (useProvidedKeypoints)
        dropUnusable(keypoints, grey.size(), upright_);
    else if (grey.empty())
        keypoints.clear();
    else
        keypoints = detail::findHessianMaxima(integral, {hessianThreshold_, nOctaves_, nOctaveLayers_});
    // Masking comes before orientation, so no wavelets are spent on keypoints that are thrown
    // away.
    if (!grey.empty() && !maskMat.empty()) keepUnmasked(keypoints, maskMat);

    // Given keypoints keep their angles in upright mode, though describeKeypoints then uses 0 for
    // all of them.
    if (upright_) {
        if (!useProvidedKeypoints)
            for (cv::KeyPoint& kp : keypoints) kp.angle = 0.0f;
    } else if (!keypoints.empty()) {
        // Fills in only angles below 0. The check for keypoints matters: withIntegral would fail
        // its depth assertion on an empty integral.
        detail::assignOrientations(integral, keypoints);
    }

    if (!descriptors.needed()) return;
    if (keypoints.empty()) {
        descriptors.release();
        return;
    }
    // Row i describes keypoint i, so the list must not be filtered or reordered after this.
    detail::describeKeypoints(integral, keypoints, upright_, extended_).copyTo(descriptors);
}

}  // namespace features
