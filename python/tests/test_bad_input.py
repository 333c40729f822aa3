"""Input rtsurf cannot use raises TypeError or ValueError with a message that names it, never a crash;
keypoints it cannot describe are dropped; what it is given it only reads."""

import json
import subprocess
import sys
import textwrap

import cv2
import numpy as np
import pytest

import rtsurf

GREY = np.zeros((64, 48), np.uint8)
SURF = rtsurf.SURF_create()

CASES = [  # (name, call, exception, words of the message)
    ("image is None", lambda: SURF.detect(None), TypeError, "image: must be a numpy array, not NoneType"),
    ("image is a list", lambda: SURF.detect([[0, 1], [2, 3]]), TypeError, "not list"),
    ("image is a path", lambda: SURF.detectAndCompute("picture.png", None), TypeError, "not str"),
    ("float image", lambda: SURF.detect(GREY.astype(np.float32)), TypeError,
     "image: must be 8-bit (numpy.uint8), not float32"),
    ("16-bit image", lambda: SURF.detect(GREY.astype(np.uint16)), TypeError, "not uint16"),
    ("bool image", lambda: SURF.detect(GREY > 0), TypeError, "not bool"),
    ("empty image", lambda: SURF.detect(np.zeros((0, 0), np.uint8)), ValueError, "image: empty, shape (0, 0)"),
    ("empty rows", lambda: SURF.detectAndCompute(np.zeros((0, 5, 3), np.uint8), None), ValueError, "empty"),
    ("two channels", lambda: SURF.detect(np.zeros((64, 48, 2), np.uint8)), ValueError,
     "image: must be grey (rows, columns) or colour (rows, columns, 3) as BGR, not shape (64, 48, 2)"),
    ("five channels", lambda: SURF.detect(np.zeros((64, 48, 5), np.uint8)), ValueError, "(rows, columns, 3)"),
    ("one row of pixels", lambda: SURF.detect(np.zeros(64, np.uint8)), ValueError, "not shape (64,)"),
    ("four axes", lambda: SURF.detect(np.zeros((4, 4, 4, 3), np.uint8)), ValueError, "not shape (4, 4, 4, 3)"),
    ("mask of another size", lambda: SURF.detect(GREY, np.zeros((48, 64), np.uint8)), ValueError,
     "mask: must be single-channel and of the image's size (64, 48), not shape (48, 64)"),
    ("colour mask", lambda: SURF.detect(GREY, np.zeros((64, 48, 3), np.uint8)), ValueError,
     "mask: must be single-channel"),
    ("float mask", lambda: SURF.detectAndCompute(GREY, np.ones((64, 48))), TypeError,
     "mask: must be 8-bit (numpy.uint8), not float64"),
    ("mask is a list", lambda: SURF.detect(GREY, [[1]]), TypeError, "mask: must be a numpy array, not list"),
    ("empty mask", lambda: SURF.detect(GREY, np.zeros((0, 48), np.uint8)), ValueError, "mask: empty, shape (0, 48)"),
    ("keypoints are None", lambda: SURF.compute(GREY, None), TypeError,
     "keypoints: must be a sequence of cv2.KeyPoint, not NoneType"),
    ("keypoints are a string", lambda: SURF.compute(GREY, "kp"), TypeError, "not str"),
    ("keypoints are tuples", lambda: SURF.compute(GREY, [cv2.KeyPoint(1, 2, 9), (3, 4)]), TypeError,
     "keypoints[1]: must be a cv2.KeyPoint, not tuple"),
    ("keypoints are numbers", lambda: SURF.compute(GREY, np.zeros((3, 7), np.float32)), TypeError,
     "keypoints[0]: must be a cv2.KeyPoint, not ndarray"),
    ("compute on a float image", lambda: SURF.compute(GREY.astype(np.float64), []), TypeError, "not float64"),
    ("no octaves", lambda: rtsurf.SURF_create(nOctaves=0), ValueError,
     "nOctaves: SURF needs at least one octave, not 0"),
    ("no layers", lambda: rtsurf.SURF_create(nOctaveLayers=0), ValueError,
     "nOctaveLayers: SURF needs at least one layer per octave, not 0"),
    ("octaves as text", lambda: rtsurf.SURF_create(nOctaves="4"), TypeError, "nOctaves"),
    ("threshold as text", lambda: rtsurf.SURF_create("100"), TypeError, "hessianThreshold"),
    ("setter's bad value", lambda: rtsurf.SURF_create().setNOctaveLayers(-1), ValueError,
     "nOctaveLayers: SURF needs at least one layer per octave, not -1"),
    ("provided keypoints", lambda: SURF.detectAndCompute(GREY, None, None, True), ValueError,
     "useProvidedKeypoints: detectAndCompute finds its own"),
    ("keypoint rows of the wrong shape", lambda: SURF._surf.compute(GREY, np.zeros((2, 4), np.float32),
                                                                    np.zeros((2, 2), np.int32)), ValueError,
     "keypoints: rows must be (n, 5) floats and (n, 2) ints, not shapes (2, 4) and (2, 2)"),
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


def test_pictures_and_masks_it_may_not_write_are_taken_and_left_as_they_were(grey, tmp_path):
    # A read-only array, as np.asarray of another library's image gives, and a read-only memory-mapped file.
    mask = np.zeros_like(grey)
    mask[64:-64, 64:-64] = 255
    expected_keypoints, expected_descriptors = SURF.detectAndCompute(grey, mask)
    assert expected_keypoints
    mapped = np.memmap(tmp_path / "grey.raw", dtype=np.uint8, mode="w+", shape=grey.shape)
    mapped[:] = grey
    mapped.flush()
    pictures = {"read-only": grey.copy(), "memory-mapped": np.memmap(tmp_path / "grey.raw", dtype=np.uint8, mode="r",
                                                                     shape=grey.shape)}
    read_only_mask = mask.copy()
    read_only_mask.setflags(write=False)
    for name, image in pictures.items():
        image.setflags(write=False)
        keypoints, descriptors = SURF.detectAndCompute(image, read_only_mask)
        assert [k.pt for k in keypoints] == [k.pt for k in expected_keypoints], name
        np.testing.assert_array_equal(descriptors, expected_descriptors)
        assert len(SURF.detect(image, read_only_mask)) == len(expected_keypoints), name
        _, described = SURF.compute(image, expected_keypoints)
        np.testing.assert_array_equal(described, expected_descriptors)
        np.testing.assert_array_equal(image, grey)
        assert not image.flags.writeable
    np.testing.assert_array_equal(read_only_mask, mask)


# Run apart, so that a crash fails this test instead of ending pytest.
DESCRIBE_ODD_KEYPOINTS = textwrap.dedent("""
    import json, sys
    import cv2, numpy as np, rtsurf

    picture = np.random.default_rng(36).integers(0, 256, (64, 64), dtype=np.uint8)
    surf = rtsurf.SURF_create()
    usable = cv2.KeyPoint(30, 30, 12)
    _, alone = surf.compute(picture, [usable])
    results = {}
    for name, (x, y, size, angle) in json.loads(sys.argv[1]).items():
        keypoints, descriptors = surf.compute(picture, [cv2.KeyPoint(x, y, size, angle), usable])
        results[name] = [len(keypoints), bool(np.array_equal(descriptors[-1], alone[0]))]
    print(json.dumps(results))
""")

ODD_KEYPOINTS = {  # x, y, size, angle
    "size 5e9": (10, 10, 5e9, -1), "size 4e9": (10, 10, 4e9, -1), "size 1e12": (10, 10, 1e12, -1),
    "size infinity": (10, 10, float("inf"), -1), "size NaN": (10, 10, float("nan"), -1),
    "negative size": (10, 10, -9, -1), "size 0": (10, 10, 0, -1), "size too large for the picture": (32, 32, 200, -1),
    "x NaN": (float("nan"), 10, 9, -1), "y infinity": (10, float("inf"), 9, -1), "far outside": (1e30, -1e30, 9, -1),
    "angle NaN": (20, 20, 12, float("nan")),
}


def test_keypoints_it_cannot_describe_are_dropped_and_never_crash_it():
    result = subprocess.run([sys.executable, "-c", DESCRIBE_ODD_KEYPOINTS, json.dumps(ODD_KEYPOINTS)],
                            capture_output=True, text=True, timeout=120)
    assert result.returncode == 0, f"exit {result.returncode}: {result.stderr[-2000:]}"
    results = json.loads(result.stdout)
    for name in ODD_KEYPOINTS:
        assert results[name] == [1, True], name  # dropped, and the usable one described as alone
