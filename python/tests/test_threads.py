"""The interpreter lock is released while the library computes: two Python threads run at once."""

import os
import threading
import time

import cv2
import numpy as np
import pytest

import rtsurf

CALLS = 6            # detectAndCompute calls per thread
ATTEMPTS = 3         # the best of these runs counts, against a busy machine
PARALLEL_SHARE = 0.8  # two threads at once take less than this share of one after the other


def cores():
    return len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else os.cpu_count()


@pytest.fixture
def one_opencv_thread():
    """OpenCV's own threads off, so that only the two Python threads can use two cores."""
    before = cv2.getNumThreads()
    cv2.setNumThreads(1)
    yield
    cv2.setNumThreads(before)


def work(surf, picture):
    for _ in range(CALLS):
        surf.detectAndCompute(picture, None)


def timed(function):
    started = time.perf_counter()
    function()
    return time.perf_counter() - started


def two_threads(surf, picture):
    threads = [threading.Thread(target=work, args=(surf, picture)) for _ in range(2)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()


@pytest.mark.skipif(cores() < 2, reason="needs two cores to run two threads at once")
def test_two_threads_at_once_are_faster_than_one_after_the_other(colour, one_opencv_thread):
    surf = rtsurf.SURF_create()
    picture = cv2.resize(colour, None, fx=2, fy=2)
    work(surf, picture)  # warm up
    ratios = []
    for _ in range(ATTEMPTS):
        serial = timed(lambda: (work(surf, picture), work(surf, picture)))
        parallel = timed(lambda: two_threads(surf, picture))
        ratios.append(parallel / serial)
        if ratios[-1] < PARALLEL_SHARE:
            return
    pytest.fail(f"two threads took {', '.join(f'{r:.2f}' for r in ratios)} of the serial time")


def test_threads_sharing_one_detector_get_the_single_thread_results(colour):
    surf = rtsurf.SURF_create(1000)
    expected_keypoints, expected = surf.detectAndCompute(colour, None)
    results = [None] * 4

    def detect(slot):
        results[slot] = surf.detectAndCompute(colour, None)

    threads = [threading.Thread(target=detect, args=(slot,)) for slot in range(len(results))]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    for keypoints, descriptors in results:
        assert len(keypoints) == len(expected_keypoints)
        np.testing.assert_array_equal(descriptors, expected)
