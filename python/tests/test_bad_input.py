"""Input rtsurf cannot use raises TypeError or ValueError with a message that names it, never a crash."""

import subprocess
import sys

import cv2
import numpy as np
import pytest

import rtsurf

GREY = np.zeros((64, 48), np.uint8)
SURF = rtsurf.SURF_create()

CASES = [  # (name, call, exception, words of the message)
    ("image is None", lambda: SURF.detect(None), TypeError, "image must be a numpy array, not NoneType"),
    ("image is a list", lambda: SURF.detect([[0, 1], [2, 3]]), TypeError, "not list"),
    ("image is a path", lambda: SURF.detectAndCompute("picture.png", None), TypeError, "not str"),
    ("float image", lambda: SURF.detect(GREY.astype(np.float32)), TypeError, "8-bit (numpy.uint8), not float32"),
    ("16-bit image", lambda: SURF.detect(GREY.astype(np.uint16)), TypeError, "not uint16"),
    ("bool image", lambda: SURF.detect(GREY > 0), TypeError, "not bool"),
    ("empty image", lambda: SURF.detect(np.zeros((0, 0), np.uint8)), ValueError, "image is empty: shape (0, 0)"),
    ("empty rows", lambda: SURF.detectAndCompute(np.zeros((0, 5, 3), np.uint8), None), ValueError, "empty"),
    ("two channels", lambda: SURF.detect(np.zeros((64, 48, 2), np.uint8)), ValueError, "not shape (64, 48, 2)"),
    ("five channels", lambda: SURF.detect(np.zeros((64, 48, 5), np.uint8)), ValueError, "(rows, columns, 3)"),
    ("one row of pixels", lambda: SURF.detect(np.zeros(64, np.uint8)), ValueError, "not shape (64,)"),
    ("four axes", lambda: SURF.detect(np.zeros((4, 4, 4, 3), np.uint8)), ValueError, "not shape (4, 4, 4, 3)"),
    ("mask of another size", lambda: SURF.detect(GREY, np.zeros((48, 64), np.uint8)), ValueError,
     "mask must be single-channel and of the image's size (64, 48), not shape (48, 64)"),
    ("colour mask", lambda: SURF.detect(GREY, np.zeros((64, 48, 3), np.uint8)), ValueError, "single-channel"),
    ("float mask", lambda: SURF.detectAndCompute(GREY, np.ones((64, 48))), TypeError,
     "mask must be 8-bit (numpy.uint8), not float64"),
    ("mask is a list", lambda: SURF.detect(GREY, [[1]]), TypeError, "mask must be a numpy array, not list"),
    ("empty mask", lambda: SURF.detect(GREY, np.zeros((0, 48), np.uint8)), ValueError, "mask is empty"),
    ("keypoints are None", lambda: SURF.compute(GREY, None), TypeError, "sequence of cv2.KeyPoint, not NoneType"),
    ("keypoints are a string", lambda: SURF.compute(GREY, "kp"), TypeError, "not str"),
    ("keypoints are tuples", lambda: SURF.compute(GREY, [cv2.KeyPoint(1, 2, 9), (3, 4)]), TypeError,
     "keypoints[1] must be a cv2.KeyPoint, not tuple"),
    ("keypoints are numbers", lambda: SURF.compute(GREY, np.zeros((3, 7), np.float32)), TypeError,
     "keypoints[0] must be a cv2.KeyPoint, not ndarray"),
    ("compute on a float image", lambda: SURF.compute(GREY.astype(np.float64), []), TypeError, "not float64"),
    ("no octaves", lambda: rtsurf.SURF_create(nOctaves=0), ValueError, "at least one octave"),
    ("no layers", lambda: rtsurf.SURF_create(nOctaveLayers=0), ValueError, "at least one layer"),
    ("octaves as text", lambda: rtsurf.SURF_create(nOctaves="4"), TypeError, "nOctaves"),
    ("threshold as text", lambda: rtsurf.SURF_create("100"), TypeError, "hessianThreshold"),
    ("setter's bad value", lambda: rtsurf.SURF_create().setNOctaveLayers(-1), ValueError, "at least one layer"),
    ("provided keypoints", lambda: SURF.detectAndCompute(GREY, None, None, True), ValueError, "use compute"),
]


@pytest.mark.parametrize("call, exception, words", [c[1:] for c in CASES], ids=[c[0] for c in CASES])
def test_bad_input_raises_a_clear_error(call, exception, words):
    with pytest.raises(exception) as raised:
        call()
    assert words in str(raised.value)


def test_a_failed_setter_leaves_the_detector_as_it_was():
    surf = rtsurf.SURF_create(nOctaveLayers=2)
    with pytest.raises(ValueError):
        surf.setNOctaveLayers(0)
    assert surf.getNOctaveLayers() == 2


def test_pictures_smaller_than_the_first_filter_give_nothing():
    assert SURF.detectAndCompute(np.zeros((5, 5), np.uint8), None) == ([], None)


def test_without_cv2_the_import_says_what_to_install():
    hide_cv2 = "import sys; sys.modules['cv2'] = None; import rtsurf"
    result = subprocess.run([sys.executable, "-c", hide_cv2], capture_output=True, text=True, timeout=60)
    assert result.returncode != 0
    assert "ImportError: rtsurf needs OpenCV's Python module cv2" in result.stderr
    assert "install python3-opencv" in result.stderr
