#!/usr/bin/env python3
"""rtsurf against the detectors a Python OpenCV user has: cv2.SIFT, cv2.ORB and cv2.AKAZE.

On the same photographs under known turns and scale changes (homographies), one
OpenCV thread, it prints a markdown table of each detector's time, keypoints,
repeatability and matching score, at the detectors' defaults and at an equal
number of keypoints (the strongest N of each by response):

    PYTHONPATH=build/python /usr/bin/python3 bench/features/compare_detectors.py [PICTURE ...]

Repeatability: the share of the original's keypoints that land inside the warped
picture and have a warped keypoint within the tolerance of their true place.
Matching score: the share of them whose nearest neighbour in descriptor space
(with the detector's norm) lies there. The tolerance is 3 pixels times the scale
where it is above 1, as in tests/features/matching_score.cpp.
"""

import argparse
import pathlib
import statistics
import sys
import time

import cv2
import numpy as np

ROOT = pathlib.Path(__file__).resolve().parents[2]
try:
    import rtsurf
except ImportError:
    sys.path.insert(0, str(ROOT / "build" / "python"))  # the package the build tree holds
    import rtsurf

PHOTOGRAPHS = [ROOT / "tests" / "features" / "data" / name for name in ("camera.png", "coffee.png", "chelsea.png")]
# (degrees, scale) of the warps: the C++ matching score's turns, scale changes and their mix.
WARPS = [(30, 1.0), (90, 1.0), (0, 0.6), (0, 1.6), (45, 0.8)]
CORRECT_PIXELS = 3.0
EDGE_PIXELS = 8.0
TIMING_RUNS = 5
EQUAL_N = 500  # ORB's default number of keypoints


def detectors_at_defaults():
    return {
        "rtsurf": rtsurf.SURF_create(),
        "SIFT": cv2.SIFT_create(),
        "ORB": cv2.ORB_create(),
        "AKAZE": cv2.AKAZE_create(),
    }


def lenient_detectors():
    """Detectors that find more than EQUAL_N keypoints, of which the strongest are kept."""
    return {
        "rtsurf": rtsurf.SURF_create(hessianThreshold=50),
        "SIFT": cv2.SIFT_create(contrastThreshold=0.02),
        "ORB": cv2.ORB_create(nfeatures=20 * EQUAL_N),
        "AKAZE": cv2.AKAZE_create(threshold=0.0001),
    }


def norm_of(detector):
    return detector.defaultNorm()


def strongest(detector, picture, n):
    keypoints = sorted(detector.detect(picture, None), key=lambda k: -k.response)[:n]
    return detector.compute(picture, keypoints)


def turned_and_scaled(picture, degrees, scale):
    """The picture warped whole into a larger black frame, and the homography of its pixel centres."""
    height, width = picture.shape[:2]
    centre = ((width - 1) / 2, (height - 1) / 2)
    h = np.vstack([cv2.getRotationMatrix2D(centre, degrees, scale), [0, 0, 1]])
    corners = cv2.perspectiveTransform(np.float32([[0, 0], [width - 1, 0], [width - 1, height - 1],
                                                   [0, height - 1]])[:, np.newaxis], h)[:, 0]
    low, high = corners.min(axis=0), corners.max(axis=0)
    h = np.array([[1, 0, -np.floor(low[0])], [0, 1, -np.floor(low[1])], [0, 0, 1]]) @ h
    size = (int(np.ceil(high[0] - low[0])) + 2, int(np.ceil(high[1] - low[1])) + 2)
    return cv2.warpPerspective(picture, h, size, flags=cv2.INTER_LINEAR, borderMode=cv2.BORDER_CONSTANT), h


def scores(original, warped, warp_picture, h, scale, norm):
    """(repeatability, matching score) of one warp."""
    (keypoints, descriptors), (warped_keypoints, warped_descriptors) = original, warped
    if not keypoints or not warped_keypoints:
        return 0.0, 0.0
    tolerance = CORRECT_PIXELS * max(1.0, scale)
    expected = cv2.perspectiveTransform(np.float32([k.pt for k in keypoints])[:, np.newaxis], h)[:, 0]
    height, width = warp_picture.shape[:2]
    inside = ((expected[:, 0] >= EDGE_PIXELS) & (expected[:, 1] >= EDGE_PIXELS) &
              (expected[:, 0] < width - EDGE_PIXELS) & (expected[:, 1] < height - EDGE_PIXELS))
    if not inside.any():
        return 0.0, 0.0
    found = np.float32([k.pt for k in warped_keypoints])
    distances = np.linalg.norm(expected[inside][:, np.newaxis] - found[np.newaxis], axis=2)
    repeated = (distances.min(axis=1) <= tolerance).mean()
    matches = cv2.BFMatcher(norm).match(descriptors, warped_descriptors)
    nearest = np.array([m.trainIdx for m in sorted(matches, key=lambda m: m.queryIdx)])
    correct = np.linalg.norm(found[nearest[inside]] - expected[inside], axis=1) <= tolerance
    return repeated, correct.mean()


def median_ms(function, timing_runs):
    runs = []
    for _ in range(timing_runs):
        started = time.perf_counter()
        function()
        runs.append((time.perf_counter() - started) * 1000)
    return statistics.median(runs)


def measure(pictures, extract, timing_runs):
    """Per detector: mean keypoints, mean time (ms), mean repeatability and matching score."""
    results = {}
    for name in detectors_at_defaults():
        counts, times, repeatability, matching = [], [], [], []
        for picture in pictures:
            features = extract(name, picture)
            counts.append(len(features[0]))
            times.append(median_ms(lambda: extract(name, picture), timing_runs))
            for degrees, scale in WARPS:
                warp_picture, h = turned_and_scaled(picture, degrees, scale)
                r, m = scores(features, extract(name, warp_picture), warp_picture, h, scale,
                              norm_of(detectors_at_defaults()[name]))
                repeatability.append(r)
                matching.append(m)
        results[name] = (np.mean(counts), np.mean(times), np.mean(repeatability), np.mean(matching))
    return results


def table(title, results):
    sift = results["SIFT"]
    lines = [f"**{title}**", "",
             "| detector | keypoints | time (ms) | time / SIFT's | repeatability | matching score |",
             "|---|---:|---:|---:|---:|---:|"]
    for name, (count, ms, repeatability, matching) in results.items():
        lines.append(f"| {name} | {count:.0f} | {ms:.1f} | {ms / sift[1]:.2f} | {repeatability:.3f} | {matching:.3f} |")
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("pictures", nargs="*", type=pathlib.Path, default=PHOTOGRAPHS)
    parser.add_argument("--runs", type=int, default=TIMING_RUNS, help="timed runs per picture (their median counts)")
    args = parser.parse_args()
    pictures = []
    for path in args.pictures:
        picture = cv2.imread(str(path), cv2.IMREAD_GRAYSCALE)
        if picture is None:
            sys.exit(f"cannot read {path}")
        pictures.append(picture)
    cv2.setNumThreads(1)  # one thread for every detector, rtsurf's library included

    at_defaults = detectors_at_defaults()
    lenient = lenient_detectors()
    warps = ", ".join(f"{d} degrees x{s}" for d, s in WARPS)
    print(f"{len(pictures)} photographs ({', '.join(p.name for p in args.pictures)}); warps: {warps}; "
          f"one thread; OpenCV {cv2.__version__}\n")
    print(table("At each detector's defaults",
                measure(pictures, lambda name, picture: at_defaults[name].detectAndCompute(picture, None), args.runs)))
    print()
    print(table(f"The strongest {EQUAL_N} keypoints of each (time: detect, sort, describe those)",
                measure(pictures, lambda name, picture: strongest(lenient[name], picture, EQUAL_N), args.runs)))


if __name__ == "__main__":
    main()
