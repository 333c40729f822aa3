// rtsurf._rtsurf: features::Surf for Python. It only converts: numpy arrays in
// (checked, with a TypeError or ValueError that names the argument and says what
// is wrong, and read through a const view, so read-only arrays serve and none is
// written), keypoint rows and descriptor arrays out. rtsurf/__init__.py turns the
// rows into cv2.KeyPoint, so this extension needs no cv2 headers.

#include <rtsurf/surf.hpp>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace py = pybind11;

namespace {

// A keypoint crosses as a float row and an int row.
constexpr py::ssize_t kFloatFields = 5;  // x, y, size, angle, response
constexpr py::ssize_t kIntFields = 2;    // octave, class_id

using ByteArray = py::array_t<std::uint8_t, py::array::c_style>;
using FloatRows = py::array_t<float, py::array::c_style>;
using IntRows = py::array_t<std::int32_t, py::array::c_style>;

std::string typeName(const py::handle& object) {
    return py::str(py::type::handle_of(object).attr("__name__"));
}

std::string shapeText(const py::array& array) {
    std::string text = "(";
    for (py::ssize_t axis = 0; axis < array.ndim(); ++axis)
        text += (axis ? ", " : "") + std::to_string(array.shape(axis));
    return text + (array.ndim() == 1 ? ",)" : ")");
}

py::array checkedArray(const py::handle& object, const std::string& what) {
    if (!py::isinstance<py::array>(object))
        throw py::type_error(what + ": must be a numpy array, not " + typeName(object));
    auto array = py::reinterpret_borrow<py::array>(object);
    if (!array.dtype().is(py::dtype::of<std::uint8_t>()))
        throw py::type_error(what + ": must be 8-bit (numpy.uint8), not " + std::string(py::str(array.dtype())));
    if (array.size() == 0) throw py::value_error(what + ": empty, shape " + shapeText(array));
    return array;
}

// A header on the pixels, which stay the caller's. cv::Mat has no const form; the
// library takes it as an input and never writes to it.
cv::Mat headerOn(const ByteArray& pixels, int rows, int cols, int type) {
    return cv::Mat(rows, cols, type, const_cast<std::uint8_t*>(pixels.data()));
}

// A picture as cv2.imread gives it: rows x columns, or rows x columns x 1, 3
// (BGR) or 4 (BGRA) channels. A strided view is copied to a contiguous one; a
// contiguous array, read-only or not, is used as it is.
struct Picture {
    ByteArray pixels;
    cv::Mat mat;  // a header on pixels
};

Picture toPicture(const py::handle& object) {
    const py::array array = checkedArray(object, "image");
    const bool validShape = array.ndim() == 2 || (array.ndim() == 3 && (array.shape(2) == 1 || array.shape(2) == 3 ||
                                                                        array.shape(2) == 4));
    if (!validShape)
        throw py::value_error("image: must be grey (rows, columns) or colour (rows, columns, 3) as BGR, not shape " +
                              shapeText(array));
    Picture picture{ByteArray::ensure(array), {}};
    const int channels = array.ndim() == 3 ? static_cast<int>(array.shape(2)) : 1;
    picture.mat = headerOn(picture.pixels, static_cast<int>(array.shape(0)), static_cast<int>(array.shape(1)),
                           CV_8UC(channels));
    return picture;
}

Picture toMask(const py::handle& object, const cv::Mat& image) {
    if (object.is_none()) return {};
    const py::array array = checkedArray(object, "mask");
    const bool singleChannel = array.ndim() == 2 || (array.ndim() == 3 && array.shape(2) == 1);
    if (!singleChannel || array.shape(0) != image.rows || array.shape(1) != image.cols)
        throw py::value_error("mask: must be single-channel and of the image's size (" + std::to_string(image.rows) +
                              ", " + std::to_string(image.cols) + "), not shape " + shapeText(array));
    Picture mask{ByteArray::ensure(array), {}};
    mask.mat = headerOn(mask.pixels, image.rows, image.cols, CV_8UC1);
    return mask;
}

std::vector<cv::KeyPoint> toKeypoints(const FloatRows& floats, const IntRows& ints) {
    if (floats.ndim() != 2 || floats.shape(1) != kFloatFields || ints.ndim() != 2 || ints.shape(1) != kIntFields ||
        ints.shape(0) != floats.shape(0))
        throw py::value_error("keypoints: rows must be (n, 5) floats and (n, 2) ints, not shapes " +
                              shapeText(floats) + " and " + shapeText(ints));
    std::vector<cv::KeyPoint> keypoints(static_cast<std::size_t>(floats.shape(0)));
    const auto f = floats.unchecked<2>();
    const auto i = ints.unchecked<2>();
    for (py::ssize_t row = 0; row < floats.shape(0); ++row)
        keypoints[static_cast<std::size_t>(row)] =
            cv::KeyPoint(f(row, 0), f(row, 1), f(row, 2), f(row, 3), f(row, 4), i(row, 0), i(row, 1));
    return keypoints;
}

py::tuple fromKeypoints(const std::vector<cv::KeyPoint>& keypoints) {
    const auto n = static_cast<py::ssize_t>(keypoints.size());
    FloatRows floats({n, kFloatFields});
    IntRows ints({n, kIntFields});
    auto f = floats.mutable_unchecked<2>();
    auto i = ints.mutable_unchecked<2>();
    for (py::ssize_t row = 0; row < n; ++row) {
        const cv::KeyPoint& kp = keypoints[static_cast<std::size_t>(row)];
        f(row, 0) = kp.pt.x;
        f(row, 1) = kp.pt.y;
        f(row, 2) = kp.size;
        f(row, 3) = kp.angle;
        f(row, 4) = kp.response;
        i(row, 0) = kp.octave;
        i(row, 1) = kp.class_id;
    }
    return py::make_tuple(floats, ints);
}

py::object fromDescriptors(const cv::Mat& descriptors) {
    if (descriptors.empty()) return py::none();  // as OpenCV's own detectors give for no keypoints
    CV_Assert(descriptors.type() == CV_32FC1 && descriptors.isContinuous());
    FloatRows rows({static_cast<py::ssize_t>(descriptors.rows), static_cast<py::ssize_t>(descriptors.cols)});
    std::memcpy(rows.mutable_data(), descriptors.ptr<float>(), descriptors.total() * descriptors.elemSize());
    return rows;
}

// The library's call with the interpreter lock released, so that other Python
// threads run meanwhile. Returns (keypoint floats, keypoint ints, descriptors or None).
py::tuple run(features::Surf& surf, const py::handle& image, const py::handle& mask,
              std::optional<std::vector<cv::KeyPoint>> provided, bool describe) {
    const Picture picture = toPicture(image);
    const Picture maskPicture = toMask(mask, picture.mat);
    const bool useProvided = provided.has_value();
    std::vector<cv::KeyPoint> keypoints = useProvided ? std::move(*provided) : std::vector<cv::KeyPoint>{};
    cv::Mat descriptors;
    {
        py::gil_scoped_release unlocked;
        if (describe)
            surf.detectAndCompute(picture.mat, maskPicture.mat, keypoints, descriptors, useProvided);
        else
            surf.detect(picture.mat, keypoints, maskPicture.mat);
    }
    const py::tuple rows = fromKeypoints(keypoints);
    return py::make_tuple(rows[0], rows[1], describe ? fromDescriptors(descriptors) : py::none());
}

// A count the library needs to be at least 1, checked here so that the error names its argument.
void checkAtLeastOne(int value, const char* name, const char* what) {
    if (value < 1) throw py::value_error(std::string(name) + ": SURF needs at least one " + what + ", not " +
                                         std::to_string(value));
}

}  // namespace

PYBIND11_MODULE(_rtsurf, module) {
    module.doc() = "The SURF library's detector (features::Surf) on numpy arrays; rtsurf wraps it for cv2 users.";
    module.attr("__version__") = RTSURF_VERSION_TEXT;
    // The library's own checks are bad values.
    py::register_exception_translator([](std::exception_ptr thrown) {
        try {
            if (thrown) std::rethrow_exception(thrown);
        } catch (const cv::Exception& e) {
            PyErr_SetString(PyExc_ValueError, e.what());
        }
    });

    py::class_<features::Surf, std::shared_ptr<features::Surf>>(
        module, "Surf", "An immutable SURF detector and descriptor (the C++ features::Surf).")
        .def(py::init([](double hessianThreshold, int nOctaves, int nOctaveLayers, bool extended, bool upright) {
                 checkAtLeastOne(nOctaves, "nOctaves", "octave");
                 checkAtLeastOne(nOctaveLayers, "nOctaveLayers", "layer per octave");
                 // cv::Ptr is a std::shared_ptr, the holder pybind11 knows.
                 return std::shared_ptr<features::Surf>(
                     features::Surf::create(hessianThreshold, nOctaves, nOctaveLayers, extended, upright));
             }),
             py::arg("hessianThreshold"), py::arg("nOctaves"), py::arg("nOctaveLayers"), py::arg("extended"),
             py::arg("upright"),
             "A detector keeping maxima above hessianThreshold in nOctaves octaves of nOctaveLayers layers (both at "
             "least 1); extended gives 128 values per descriptor instead of 64, upright leaves every angle 0.")
        .def_property_readonly("hessianThreshold", &features::Surf::hessianThreshold,
                               "The least Hessian determinant a keypoint has.")
        .def_property_readonly("nOctaves", &features::Surf::octaves, "The number of octaves searched.")
        .def_property_readonly("nOctaveLayers", &features::Surf::octaveLayers, "The layers searched per octave.")
        .def_property_readonly("extended", &features::Surf::extended, "True for 128-value descriptors.")
        .def_property_readonly("upright", &features::Surf::upright, "True when no orientation is computed.")
        .def("descriptorSize", &features::Surf::descriptorSize, "The values per descriptor: 64, or 128 when extended.")
        .def("descriptorType", &features::Surf::descriptorType, "The descriptors' OpenCV type: CV_32F (5).")
        .def("defaultNorm", &features::Surf::defaultNorm, "The norm to match descriptors with: NORM_L2 (4).")
        .def(
            "detect", [](features::Surf& surf, const py::handle& image, const py::handle& mask) {
                return run(surf, image, mask, std::nullopt, false);
            },
            py::arg("image"), py::arg("mask"),
            "(keypoint floats, keypoint ints, None) of an 8-bit grey, BGR or BGRA image, where mask (None or 8-bit, "
            "the image's size) is non-zero. Neither array is written.")
        .def(
            "detectAndCompute",
            [](features::Surf& surf, const py::handle& image, const py::handle& mask) {
                return run(surf, image, mask, std::nullopt, true);
            },
            py::arg("image"), py::arg("mask"),
            "(keypoint floats, keypoint ints, descriptors or None) of image where mask is non-zero, as detect. "
            "Neither array is written.")
        .def(
            "compute",
            [](features::Surf& surf, const py::handle& image, const FloatRows& floats, const IntRows& ints) {
                return run(surf, image, py::none(), toKeypoints(floats, ints), true);
            },
            py::arg("image"), py::arg("floats"), py::arg("ints"),
            "(keypoint floats, keypoint ints, descriptors or None) for the keypoints given as rows of (x, y, size, "
            "angle, response) floats and (octave, class_id) ints; those the library cannot describe are dropped.");
}
