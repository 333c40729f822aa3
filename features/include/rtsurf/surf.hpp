#pragma once
// SURF keypoints and descriptors (Bay, Tuytelaars and Van Gool, "SURF: Speeded
// Up Robust Features", ECCV 2006; Bay, Ess, Tuytelaars and Van Gool, CVIU 2008)
// as a cv::Feature2D, so cv::BFMatcher, cv::drawMatches and cv::findHomography
// take it as they take OpenCV's own detectors.
//
// Keypoints follow OpenCV's conventions: pt the interpolated blob centre, size
// the interpolated box-filter side rounded to a whole number (9 is the first
// filter), angle in degrees from 0 to 360, response the Hessian determinant
// (each lobe counts with its mean 8-bit intensity), octave the octave index and
// class_id the sign of the Laplacian (-1 for a bright blob, 1 for a dark one).

#include <rtsurf/export.hpp>

#include <opencv2/features2d.hpp>

namespace features {

class RTSURF_EXPORT Surf : public cv::Feature2D {
public:
    /// A detector that keeps maxima whose determinant is above hessianThreshold,
    /// searching nOctaves octaves of nOctaveLayers layers each (both at least 1);
    /// extended gives 128-value descriptors instead of 64, upright leaves out the
    /// orientation (every angle 0).
    static cv::Ptr<Surf> create(double hessianThreshold = 100.0, int nOctaves = 4, int nOctaveLayers = 3,
                                bool extended = false, bool upright = false);

    Surf(double hessianThreshold, int nOctaves, int nOctaveLayers, bool extended, bool upright);

    /// Any 8-bit grey, BGR or BGRA picture (colour is turned grey). An empty one,
    /// or one smaller than the first filter, gives no keypoints and no error. A
    /// mask (8-bit, the picture's size) keeps keypoints only where it is non-zero.
    /// Given keypoints (useProvidedKeypoints) keep their angle if it is 0 or more
    /// and get one otherwise. Those it cannot describe are dropped, as OpenCV's
    /// descriptors drop them: a place outside the picture, a size that is not a
    /// finite number from about 1.1e-4 up to 1.875 times the picture's shorter side
    /// (where the orientation's wavelets, 4 s = 0.53 size wide, still fit), or,
    /// unless upright, an angle that is NaN or +infinity. The octave, response and
    /// class_id are kept as given and never read. descriptors gets one row per
    /// keypoint.
    void detectAndCompute(cv::InputArray image, cv::InputArray mask, std::vector<cv::KeyPoint>& keypoints,
                          cv::OutputArray descriptors, bool useProvidedKeypoints = false) override;

    int descriptorSize() const override;
    int descriptorType() const override { return CV_32F; }
    int defaultNorm() const override { return cv::NORM_L2; }
    bool empty() const override { return false; }
    cv::String getDefaultName() const override { return "features.Surf"; }

    double hessianThreshold() const { return hessianThreshold_; }
    int octaves() const { return nOctaves_; }
    int octaveLayers() const { return nOctaveLayers_; }
    bool extended() const { return extended_; }
    bool upright() const { return upright_; }

private:
    double hessianThreshold_;
    int nOctaves_;
    int nOctaveLayers_;
    bool extended_;
    bool upright_;
};

}  // namespace features
