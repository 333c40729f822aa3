"""An installed rtsurf against the C++ interface on one picture, as the package tests run it:
    python3 installed_check.py PICTURE DUMP THRESHOLD
where DUMP is what `surf_dump PICTURE DUMP THRESHOLD 4 3 0 0` wrote. Prints where rtsurf came
from and how many keypoints it found; exits 1 when its results are not the C++ interface's."""

import sys

import cv2

import rtsurf
from cpp_dump import differences, read_dump

picture_path, dump_path, threshold = sys.argv[1], sys.argv[2], float(sys.argv[3])
keypoints, descriptors = rtsurf.SURF_create(threshold).detectAndCompute(
    cv2.imread(picture_path, cv2.IMREAD_UNCHANGED), None)
print(f"rtsurf from {rtsurf.__file__}: {len(keypoints)} keypoints")
found = differences(keypoints, descriptors, read_dump(dump_path))
if found:
    print("not the C++ interface's results: " + ", ".join(found))
    sys.exit(1)
print("the C++ interface's keypoints and descriptors")
