"""rtsurf gives the C++ interface's keypoints and descriptors, bit for bit."""

import cv2
import numpy as np
import pytest

import rtsurf
from conftest import COLOUR_PICTURE, DEFAULTS, PICTURES, TRACKER_PARAMS, assert_same_keypoints, cpp_results, read
from cpp_dump import keypoint_rows

PARAMS = [
    DEFAULTS,
    TRACKER_PARAMS,
    (500, 4, 3, True, False),   # extended
    (500, 4, 3, False, True),   # upright
    (300, 2, 5, True, True),    # few octaves, many layers
]


@pytest.mark.parametrize("params", PARAMS, ids=lambda p: "-".join(map(str, p)))
@pytest.mark.parametrize("path", PICTURES, ids=lambda p: p.name)
def test_detect_and_compute_equals_the_cpp_interface(path, params, tmp_path):
    cpp_floats, cpp_ints, cpp_descriptors = cpp_results(path, params, tmp_path)
    keypoints, descriptors = rtsurf.SURF_create(*params).detectAndCompute(read(path), None)
    floats, ints = keypoint_rows(keypoints)
    assert len(keypoints) == len(cpp_floats) > 0
    np.testing.assert_array_equal(floats, cpp_floats)
    np.testing.assert_array_equal(ints, cpp_ints)
    assert descriptors.dtype == np.float32 and descriptors.flags.c_contiguous
    np.testing.assert_array_equal(descriptors, cpp_descriptors)


def strided_view(picture):
    """The same pixels every other column of a wider array: a view that is not contiguous."""
    wide = np.zeros((picture.shape[0], picture.shape[1] * 2) + picture.shape[2:], np.uint8)
    wide[:, ::2] = picture
    return wide[:, ::2]


def upside_down_view(picture):
    """The same pixels through negative row steps."""
    return np.ascontiguousarray(picture[::-1])[::-1]


@pytest.mark.parametrize("layout", [strided_view, np.asfortranarray, upside_down_view],
                         ids=["strided", "fortran", "negative-steps"])
def test_any_memory_layout_gives_the_cpp_results(layout, tmp_path):
    picture = read(COLOUR_PICTURE)
    arranged = layout(picture)
    assert np.array_equal(arranged, picture) and not arranged.flags.c_contiguous
    cpp_floats, cpp_ints, cpp_descriptors = cpp_results(COLOUR_PICTURE, TRACKER_PARAMS, tmp_path)
    keypoints, descriptors = rtsurf.SURF_create(*TRACKER_PARAMS).detectAndCompute(arranged, None)
    floats, ints = keypoint_rows(keypoints)
    np.testing.assert_array_equal(floats, cpp_floats)
    np.testing.assert_array_equal(ints, cpp_ints)
    np.testing.assert_array_equal(descriptors, cpp_descriptors)


def test_colour_is_turned_grey_as_cv2_turns_it(colour):
    surf = rtsurf.SURF_create(*TRACKER_PARAMS)
    from_colour = surf.detectAndCompute(colour, None)
    from_grey = surf.detectAndCompute(cv2.cvtColor(colour, cv2.COLOR_BGR2GRAY), None)
    assert_same_keypoints(from_colour[0], from_grey[0])
    np.testing.assert_array_equal(from_colour[1], from_grey[1])
    single_channel = cv2.cvtColor(colour, cv2.COLOR_BGR2GRAY)[:, :, np.newaxis]
    assert_same_keypoints(surf.detect(single_channel), from_grey[0])


def test_detect_and_compute_agree_with_detect_and_compute(grey):
    surf = rtsurf.SURF_create(*TRACKER_PARAMS)
    keypoints, descriptors = surf.detectAndCompute(grey, None)
    detected = surf.detect(grey)
    assert_same_keypoints(detected, keypoints)
    described, again = surf.compute(grey, detected)
    assert_same_keypoints(described, keypoints)
    np.testing.assert_array_equal(again, descriptors)


def test_compute_keeps_given_angles_and_drops_unusable_keypoints(grey):
    surf = rtsurf.SURF_create(*TRACKER_PARAMS)
    inside = cv2.KeyPoint(100.0, 120.0, 20.0, 45.0)
    outside = cv2.KeyPoint(-5.0, 10.0, 20.0)
    sizeless = cv2.KeyPoint(50.0, 50.0, 0.0)
    keypoints, descriptors = surf.compute(grey, (outside, inside, sizeless))
    assert [(k.pt, k.angle) for k in keypoints] == [(inside.pt, 45.0)]
    assert descriptors.shape == (1, 64)
    assert surf.compute(grey, [outside]) == ([], None)
    assert surf.compute(grey, []) == ([], None)
