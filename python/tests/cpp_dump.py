"""Reads what surf_dump (the C++ interface) wrote, and compares rtsurf's results with it."""

import numpy as np


def read_dump(path):
    """(keypoint floats (n, 5), keypoint ints (n, 2), descriptors (n, size)) as surf_dump wrote them."""
    with open(path, "rb") as file:
        data = file.read()
    n, size = np.frombuffer(data, np.int32, 2)
    offset = 8
    floats = np.frombuffer(data, np.float32, n * 5, offset).reshape(n, 5)
    offset += floats.nbytes
    ints = np.frombuffer(data, np.int32, n * 2, offset).reshape(n, 2)
    offset += ints.nbytes
    descriptors = np.frombuffer(data, np.float32, n * size, offset).reshape(n, size)
    if offset + descriptors.nbytes != len(data):
        raise ValueError(f"{path} is not a surf_dump output")
    return floats, ints, descriptors


def keypoint_rows(keypoints):
    """The keypoints as surf_dump writes them, to compare bit for bit."""
    floats = np.array([(k.pt[0], k.pt[1], k.size, k.angle, k.response) for k in keypoints],
                      np.float32).reshape(-1, 5)
    ints = np.array([(k.octave, k.class_id) for k in keypoints], np.int32).reshape(-1, 2)
    return floats, ints


def differences(keypoints, descriptors, dump):
    """What differs between rtsurf's results and the C++ interface's, as words; empty when nothing does."""
    cpp_floats, cpp_ints, cpp_descriptors = dump
    floats, ints = keypoint_rows(keypoints)
    if len(floats) != len(cpp_floats):
        return [f"{len(floats)} keypoints, the C++ interface {len(cpp_floats)}"]
    found = []
    if not np.array_equal(floats, cpp_floats) or not np.array_equal(ints, cpp_ints):
        found.append("other keypoints")
    if descriptors is None or descriptors.dtype != np.float32 or not np.array_equal(descriptors, cpp_descriptors):
        found.append("other descriptors")
    return found
