"""rtsurf's keypoints and descriptors go straight into cv2's matchers, drawing and geometry."""

import cv2
import numpy as np
import pytest

import rtsurf

RATIO = 0.75               # Lowe's ratio test
TRUE_PLACE_PIXELS = 3.0    # a match lands this near where the known warp puts its keypoint
# The ratio test keeps some wrong matches on this smooth photograph; RANSAC sees through them.
MIN_CORRECT_SHARE = 0.6


def turned_and_scaled(picture, degrees, scale):
    centre = ((picture.shape[1] - 1) / 2, (picture.shape[0] - 1) / 2)
    affine = cv2.getRotationMatrix2D(centre, degrees, scale)
    return cv2.warpAffine(picture, affine, (picture.shape[1], picture.shape[0])), affine


def ratio_matches(query, train):
    pairs = cv2.BFMatcher(rtsurf.SURF_create().defaultNorm()).knnMatch(query, train, k=2)
    return [m for m, n in (p for p in pairs if len(p) == 2) if m.distance < RATIO * n.distance]


@pytest.mark.parametrize("degrees, scale", [(30, 0.8), (-60, 1.25), (90, 1.0)])
def test_ratio_test_matches_land_at_the_true_place(colour, degrees, scale):
    warped, affine = turned_and_scaled(colour, degrees, scale)
    surf = rtsurf.SURF_create(hessianThreshold=400)
    keypoints, descriptors = surf.detectAndCompute(colour, None)
    warped_keypoints, warped_descriptors = surf.detectAndCompute(warped, None)
    matches = ratio_matches(descriptors, warped_descriptors)
    source = np.float32([keypoints[m.queryIdx].pt for m in matches])
    found = np.float32([warped_keypoints[m.trainIdx].pt for m in matches])
    expected = cv2.transform(source[:, np.newaxis], affine)[:, 0]
    correct = np.linalg.norm(found - expected, axis=1) < TRUE_PLACE_PIXELS
    assert len(matches) >= 100
    assert correct.mean() >= MIN_CORRECT_SHARE, f"{correct.sum()} of {len(matches)} matches at the true place"

    # The turn and the scale, recovered from the matches alone.
    fitted, _ = cv2.estimateAffinePartial2D(source, found, method=cv2.RANSAC, ransacReprojThreshold=TRUE_PLACE_PIXELS)
    found_scale = np.hypot(fitted[0, 0], fitted[1, 0])
    found_degrees = np.degrees(np.arctan2(-fitted[1, 0], fitted[0, 0]))
    assert found_scale == pytest.approx(scale, rel=0.01)
    assert found_degrees == pytest.approx(degrees, abs=0.5)


def test_flann_drawing_and_matching_take_the_results_as_they_come(colour):
    surf = rtsurf.SURF_create(hessianThreshold=1000)
    keypoints, descriptors = surf.detectAndCompute(colour, None)
    flann = cv2.FlannBasedMatcher(dict(algorithm=1, trees=4), dict(checks=32))
    matches = flann.match(descriptors, descriptors)
    assert sum(m.queryIdx == m.trainIdx for m in matches) >= 0.95 * len(keypoints)
    drawn = cv2.drawKeypoints(colour, keypoints, None, flags=cv2.DRAW_MATCHES_FLAGS_DRAW_RICH_KEYPOINTS)
    assert drawn.shape == colour.shape and not np.array_equal(drawn, colour)
    pairs = cv2.drawMatches(colour, keypoints, colour, keypoints, matches[:20], None)
    assert pairs.shape == (colour.shape[0], 2 * colour.shape[1], 3)
