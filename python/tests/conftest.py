"""What the rtsurf tests share: the test pictures and the C++ interface's results."""

import os
import pathlib
import subprocess

import cv2
import numpy as np
import pytest

from cpp_dump import keypoint_rows, read_dump

HERE = pathlib.Path(__file__).resolve().parent
FEATURE_DATA = HERE.parent.parent / "tests" / "features" / "data"

# Grey photographs of the C++ tests and a colour one (BGR as cv2.imread reads it).
GREY_PICTURE = FEATURE_DATA / "camera.png"
COLOUR_PICTURE = HERE / "data" / "coffee_bgr.png"
PICTURES = [GREY_PICTURE, FEATURE_DATA / "chelsea.png", COLOUR_PICTURE]

# (hessianThreshold, nOctaves, nOctaveLayers, extended, upright)
DEFAULTS = (100, 4, 3, False, False)
TRACKER_PARAMS = (1000, 4, 3, False, False)


def read(path):
    picture = cv2.imread(str(path), cv2.IMREAD_UNCHANGED)
    assert picture is not None, f"cannot read {path}"
    return picture


def cpp_results(picture_path, params, tmp_path):
    """(keypoint floats (n, 5), keypoint ints (n, 2), descriptors (n, size)) from the C++ interface."""
    dump = os.environ.get("RTSURF_DUMP")
    if not dump:
        pytest.skip("RTSURF_DUMP names no surf_dump program (ctest sets it)")
    out = tmp_path / "cpp.bin"
    threshold, octaves, layers, extended, upright = params
    subprocess.run([dump, str(picture_path), str(out), repr(float(threshold)), str(octaves), str(layers),
                    str(int(extended)), str(int(upright))], check=True, timeout=120)
    return read_dump(out)


def assert_same_keypoints(a, b):
    fa, ia = keypoint_rows(a)
    fb, ib = keypoint_rows(b)
    np.testing.assert_array_equal(fa, fb)
    np.testing.assert_array_equal(ia, ib)


@pytest.fixture(scope="session")
def grey():
    return read(GREY_PICTURE)


@pytest.fixture(scope="session")
def colour():
    return read(COLOUR_PICTURE)
