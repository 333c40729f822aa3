"""What each parameter and a mask change, and the getters, setters and fixed answers."""

import cv2
import numpy as np
import pytest

import rtsurf
from conftest import TRACKER_PARAMS, assert_same_keypoints


def test_create_takes_opencvs_names_order_and_defaults():
    surf = rtsurf.SURF_create()
    assert (surf.getHessianThreshold(), surf.getNOctaves(), surf.getNOctaveLayers(), surf.getExtended(),
            surf.getUpright()) == (100, 4, 3, False, False)
    named = rtsurf.SURF_create(nOctaveLayers=2, upright=True, hessianThreshold=250, extended=True, nOctaves=3)
    positional = rtsurf.SURF_create(250, 3, 2, True, True)
    assert repr(named) == repr(positional)
    assert surf.defaultNorm() == cv2.NORM_L2
    assert surf.descriptorType() == cv2.CV_32F


SETTERS = [  # (setter, getter, value)
    ("setHessianThreshold", "getHessianThreshold", 2500.0),
    ("setNOctaves", "getNOctaves", 2),
    ("setNOctaveLayers", "getNOctaveLayers", 5),
    ("setExtended", "getExtended", True),
    ("setUpright", "getUpright", True),
]


@pytest.mark.parametrize("setter, getter, value", SETTERS, ids=[s[0] for s in SETTERS])
def test_a_setter_gives_what_create_with_that_value_gives(grey, setter, getter, value):
    surf = rtsurf.SURF_create(*TRACKER_PARAMS)
    getattr(surf, setter)(value)
    assert getattr(surf, getter)() == value
    params = dict(zip(["hessianThreshold", "nOctaves", "nOctaveLayers", "extended", "upright"], TRACKER_PARAMS))
    params[getter[3].lower() + getter[4:]] = value
    expected = rtsurf.SURF_create(**params).detectAndCompute(grey, None)
    keypoints, descriptors = surf.detectAndCompute(grey, None)
    assert_same_keypoints(keypoints, expected[0])
    np.testing.assert_array_equal(descriptors, expected[1])
    _, before = rtsurf.SURF_create(*TRACKER_PARAMS).detectAndCompute(grey, None)
    assert descriptors.shape != before.shape or not np.array_equal(descriptors, before), "the setter changed nothing"


def test_a_higher_threshold_keeps_the_stronger_keypoints_only(grey):
    low = rtsurf.SURF_create(500).detect(grey)
    high = rtsurf.SURF_create(2000).detect(grey)
    assert 0 < len(high) < len(low)
    assert min(k.response for k in high) >= 2000 and min(k.response for k in low) >= 500
    low_places = {(k.pt, k.size) for k in low}
    assert all((k.pt, k.size) in low_places for k in high)


def test_octaves_bound_the_keypoint_sizes(grey):
    sizes = {octaves: max(k.size for k in rtsurf.SURF_create(500, octaves).detect(grey)) for octaves in (1, 2, 4)}
    assert sizes[1] < sizes[2] < sizes[4]
    for octaves in (1, 2, 4):
        assert {k.octave for k in rtsurf.SURF_create(500, octaves).detect(grey)} == set(range(octaves))


def test_more_layers_give_finer_sizes(grey):
    distinct = {layers: len({k.size for k in rtsurf.SURF_create(500, 1, layers).detect(grey)}) for layers in (1, 4)}
    assert distinct[1] < distinct[4]


def test_extended_doubles_the_descriptor_of_the_same_keypoints(grey):
    short = rtsurf.SURF_create(1000)
    long = rtsurf.SURF_create(1000, extended=True)
    assert (short.descriptorSize(), long.descriptorSize()) == (64, 128)
    keypoints, descriptors = short.detectAndCompute(grey, None)
    long_keypoints, long_descriptors = long.detectAndCompute(grey, None)
    assert_same_keypoints(long_keypoints, keypoints)
    assert descriptors.shape == (len(keypoints), 64) and long_descriptors.shape == (len(keypoints), 128)
    np.testing.assert_allclose(np.linalg.norm(long_descriptors, axis=1), 1.0, rtol=1e-5)


def test_upright_leaves_every_angle_zero(grey):
    turned = {k.angle for k in rtsurf.SURF_create(1000).detect(grey)}
    upright = {k.angle for k in rtsurf.SURF_create(1000, upright=True).detect(grey)}
    assert upright == {0.0} and len(turned) > 10


def test_a_mask_keeps_keypoints_where_it_is_not_zero_only(grey):
    surf = rtsurf.SURF_create(1000)
    everywhere = surf.detect(grey)
    mask = np.zeros(grey.shape[:2], np.uint8)
    mask[:, : grey.shape[1] // 2] = 255
    keypoints, descriptors = surf.detectAndCompute(grey, mask)
    kept = [k for k in everywhere if mask[int(k.pt[1] + 0.5), int(k.pt[0] + 0.5)]]
    assert 0 < len(keypoints) < len(everywhere)
    assert_same_keypoints(keypoints, kept)
    assert descriptors.shape == (len(keypoints), 64)
    assert_same_keypoints(surf.detect(grey, mask), kept)
    assert_same_keypoints(surf.detect(grey, mask[:, :, np.newaxis]), kept)
    assert_same_keypoints(surf.detect(grey, np.asfortranarray(mask)), kept)


def test_an_all_zero_mask_gives_no_keypoints_and_no_descriptors(grey):
    assert rtsurf.SURF_create().detectAndCompute(grey, np.zeros(grey.shape, np.uint8)) == ([], None)
