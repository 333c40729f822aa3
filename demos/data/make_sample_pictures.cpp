// make_sample_pictures: draws the demos' sample pictures and writes them into the
// working folder:
//   vexa.jpg   640 x 480, for gray_demo, invert_demo and threshold_demo: colour
//              gradients, saturated shapes, a grey ramp, text, thin lines and a
//              fine texture, spread over the whole picture so that each of
//              invert_demo's four squares shows something of its own.
//   input.jpg  640 x 480, for hue_mask_demo: discs around the hue circle, yellow
//              discs of falling saturation and value, and orange fruit on a cloth.
// The drawing is fixed (a seeded random texture included), so every run writes the
// same pictures.

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <iostream>
#include <string>
#include <vector>

namespace {

const cv::Size kPictureSize(640, 480);
const std::vector<int> kJpegQuality = {cv::IMWRITE_JPEG_QUALITY, 95};
constexpr int kTextureSeed = 20240;

const cv::Scalar kWhite(255, 255, 255);
const cv::Scalar kBlack(0, 0, 0);
const cv::Scalar kYellow(0, 230, 255);
const cv::Scalar kRed(30, 30, 220);
const cv::Scalar kGreen(40, 180, 40);
const cv::Scalar kBlue(200, 80, 20);
const cv::Scalar kOrange(0, 140, 255);

/// A BGR colour from the library's 8-bit HSV scales (hue 0 to 179).
cv::Scalar fromHsv(int hue, int saturation, int value) {
    const cv::Mat hsv(1, 1, CV_8UC3, cv::Scalar(hue, saturation, value));
    cv::Mat bgr;
    cv::cvtColor(hsv, bgr, cv::COLOR_HSV2BGR);
    const cv::Vec3b c = bgr.at<cv::Vec3b>(0, 0);
    return cv::Scalar(c[0], c[1], c[2]);
}

void label(cv::Mat& picture, const std::string& text, cv::Point at, double scale, const cv::Scalar& colour) {
    cv::putText(picture, text, at, cv::FONT_HERSHEY_SIMPLEX, scale, colour, 1, cv::LINE_AA);
}

/// Blue to red across, darker downwards: a smooth field for the slider to cut.
void drawGradient(cv::Mat& picture) {
    for (int y = 0; y < picture.rows; ++y)
        for (int x = 0; x < picture.cols; ++x) {
            const int across = 255 * x / (picture.cols - 1);
            const int down = 255 * y / (picture.rows - 1);
            picture.at<cv::Vec3b>(y, x) = cv::Vec3b(cv::saturate_cast<uchar>(255 - across - down / 3),
                                                    cv::saturate_cast<uchar>(60 + down / 2),
                                                    cv::saturate_cast<uchar>(across - down / 4));
        }
}

/// A grainy patch (blurred noise) where only the adaptive threshold finds structure.
void drawTexture(cv::Mat& picture, const cv::Rect& where) {
    cv::RNG rng(kTextureSeed);
    cv::Mat noise(where.size(), CV_8UC1);
    rng.fill(noise, cv::RNG::UNIFORM, 90, 170);
    cv::GaussianBlur(noise, noise, cv::Size(5, 5), 1.2);
    cv::Mat colour;
    cv::cvtColor(noise, colour, cv::COLOR_GRAY2BGR);
    colour.copyTo(picture(where));
}

/// Thin lines fanning out, a checkerboard of 4-pixel squares and rings: edges for Canny.
void drawFineDetail(cv::Mat& picture) {
    const cv::Point hub(470, 110);
    for (int i = 0; i <= 12; ++i) cv::line(picture, hub, cv::Point(340 + i * 24, 230), kWhite, 1, cv::LINE_AA);
    const cv::Rect board(16, 180, 80, 80);
    constexpr int kCell = 4;
    for (int y = 0; y < board.height; y += kCell)
        for (int x = 0; x < board.width; x += kCell)
            if ((x / kCell + y / kCell) % 2 == 0)
                cv::rectangle(picture, cv::Rect(board.x + x, board.y + y, kCell, kCell), kBlack, cv::FILLED);
    for (int r = 6; r <= 54; r += 6) cv::circle(picture, cv::Point(300, 300), r, kWhite, 1, cv::LINE_AA);
}

cv::Mat drawVexa() {
    cv::Mat picture(kPictureSize, CV_8UC3);
    drawGradient(picture);
    drawTexture(picture, cv::Rect(440, 260, 180, 120));
    // Saturated shapes, one in each of the top-left squares, so the grey methods differ visibly.
    cv::circle(picture, cv::Point(100, 100), 60, kYellow, cv::FILLED, cv::LINE_AA);
    cv::rectangle(picture, cv::Rect(230, 40, 120, 90), kRed, cv::FILLED);
    const std::vector<cv::Point> triangle = {{100, 390}, {210, 390}, {155, 270}};
    cv::fillConvexPoly(picture, triangle, kGreen, cv::LINE_AA);
    cv::circle(picture, cv::Point(300, 300), 70, kBlue, 14, cv::LINE_AA);
    drawFineDetail(picture);
    // A grey ramp of 16 steps along the bottom: the fixed threshold cuts it where the slider stands.
    constexpr int kSteps = 16;
    const int stepWidth = picture.cols / kSteps;
    for (int i = 0; i < kSteps; ++i)
        cv::rectangle(picture, cv::Rect(i * stepWidth, 420, stepWidth, 60), cv::Scalar::all(i * 17), cv::FILLED);
    label(picture, "vexa", cv::Point(455, 60), 1.6, kWhite);
    label(picture, "small print: thresholds, edges and regions", cv::Point(200, 405), 0.45, kWhite);
    return picture;
}

cv::Mat drawInput() {
    cv::Mat picture(kPictureSize, CV_8UC3, cv::Scalar(120, 110, 100));
    // A cloth of fine grey stripes behind everything.
    for (int y = 0; y < picture.rows; y += 6) cv::line(picture, cv::Point(0, y), cv::Point(picture.cols, y), cv::Scalar(135, 125, 115));
    // Round the hue circle in steps of 10: only the discs of hue 20 and 30 lie in the band 14 to 34.
    for (int i = 0; i < 18; ++i) {
        const cv::Point centre(30 + (i % 9) * 70, 50 + (i / 9) * 90);
        cv::circle(picture, centre, 28, fromHsv(i * 10, 255, 255), cv::FILLED, cv::LINE_AA);
        label(picture, std::to_string(i * 10), centre + cv::Point(-12, 44), 0.4, kWhite);
    }
    // Yellow (hue 25) fading: saturation 255 down to 45 across the top row, value likewise below;
    // the band needs both at least 100.
    for (int i = 0; i < 8; ++i) {
        const int level = 255 - i * 30;
        cv::rectangle(picture, cv::Rect(20 + i * 76, 240, 64, 50), fromHsv(25, level, 255), cv::FILLED);
        cv::rectangle(picture, cv::Rect(20 + i * 76, 300, 64, 50), fromHsv(25, 255, level), cv::FILLED);
    }
    label(picture, "saturation", cv::Point(20, 234), 0.45, kWhite);
    label(picture, "value", cv::Point(20, 366), 0.45, kWhite);
    // Oranges with a highlight and a leaf: the band catches the fruit, not the leaf or the shine.
    for (int i = 0; i < 4; ++i) {
        const cv::Point centre(90 + i * 150, 420);
        cv::circle(picture, centre, 40 - i * 4, kOrange, cv::FILLED, cv::LINE_AA);
        cv::circle(picture, centre + cv::Point(-10, -12), 8, cv::Scalar(200, 230, 255), cv::FILLED, cv::LINE_AA);
        cv::ellipse(picture, centre + cv::Point(8, -44 + i * 4), cv::Size(14, 6), 30, 0, 360, kGreen, cv::FILLED);
    }
    return picture;
}

bool write(const std::string& file, const cv::Mat& picture) {
    if (cv::imwrite(file, picture, kJpegQuality)) return true;
    std::cerr << "could not write " << file << std::endl;
    return false;
}

}  // namespace

int main() {
    const bool ok = write("vexa.jpg", drawVexa()) && write("input.jpg", drawInput());
    return ok ? 0 : 1;
}
