// Writes what the C++ interface finds in a picture, for the Python tests to
// compare with rtsurf's results bit for bit:
//   surf_dump PICTURE OUTPUT THRESHOLD OCTAVES LAYERS EXTENDED UPRIGHT
// The picture is read as it is stored (grey or BGR). OUTPUT holds int32 n and
// the descriptor length, then n rows of x, y, size, angle, response (float32),
// n rows of octave, class_id (int32) and the n descriptor rows (float32).
#include <rtsurf/surf.hpp>

#include <opencv2/imgcodecs.hpp>

#include <cstdint>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr int kArguments = 8;

template <typename T>
void put(std::ofstream& out, T value) {
    out.write(reinterpret_cast<const char*>(&value), sizeof value);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != kArguments) {
        std::cerr << "usage: surf_dump PICTURE OUTPUT THRESHOLD OCTAVES LAYERS EXTENDED UPRIGHT\n";
        return 2;
    }
    const cv::Mat picture = cv::imread(argv[1], cv::IMREAD_UNCHANGED);
    if (picture.empty()) {
        std::cerr << "cannot read " << argv[1] << "\n";
        return 1;
    }
    const auto surf = features::Surf::create(std::stod(argv[3]), std::stoi(argv[4]), std::stoi(argv[5]),
                                             std::stoi(argv[6]) != 0, std::stoi(argv[7]) != 0);
    std::vector<cv::KeyPoint> keypoints;
    cv::Mat descriptors;
    surf->detectAndCompute(picture, cv::noArray(), keypoints, descriptors);

    std::ofstream out(argv[2], std::ios::binary);
    put<std::int32_t>(out, static_cast<std::int32_t>(keypoints.size()));
    put<std::int32_t>(out, surf->descriptorSize());
    for (const cv::KeyPoint& kp : keypoints)
        for (const float value : {kp.pt.x, kp.pt.y, kp.size, kp.angle, kp.response}) put(out, value);
    for (const cv::KeyPoint& kp : keypoints)
        for (const int value : {kp.octave, kp.class_id}) put<std::int32_t>(out, value);
    for (int row = 0; row < descriptors.rows; ++row)
        out.write(reinterpret_cast<const char*>(descriptors.ptr<float>(row)),
                  static_cast<std::streamsize>(descriptors.cols * sizeof(float)));
    return out ? 0 : 1;
}
