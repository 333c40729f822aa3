"""SURF keypoints and descriptors for OpenCV's Python users.

The detector is the rtsurf C++ library's (librtsurf), called the way OpenCV's
own feature detectors are::

    import cv2
    import rtsurf

    surf = rtsurf.SURF_create(hessianThreshold=400)
    keypoints, descriptors = surf.detectAndCompute(cv2.imread("scene.png"), None)

Keypoints are lists of cv2.KeyPoint and descriptors numpy.float32 arrays of
shape (n, 64), or (n, 128) when extended, so cv2.BFMatcher, cv2.drawKeypoints
and cv2.findHomography take them as they come. Pictures are 8-bit grey or BGR
numpy arrays, as cv2.imread gives them (read-only ones too: rtsurf never
writes to what it is given); colour is turned grey as OpenCV's detectors do.
The interpreter lock is released while the library computes. A wrong argument
raises TypeError or ValueError whose message starts with the argument's name.
"""

try:
    import cv2
except ImportError as error:  # the keypoints are cv2.KeyPoint: nothing works without it
    raise ImportError(
        "rtsurf needs OpenCV's Python module cv2 for its keypoints (cv2.KeyPoint): "
        "install python3-opencv (Debian, Raspberry Pi OS) or opencv-python (pip)"
    ) from error

import numpy as np

from . import _rtsurf

__version__ = _rtsurf.__version__  # the project's version, built into the extension

__all__ = ["SURF", "SURF_create"]


def _to_keypoints(floats, ints):
    return [
        cv2.KeyPoint(x, y, size, angle, response, octave, class_id)
        for (x, y, size, angle, response), (octave, class_id) in zip(floats.tolist(), ints.tolist())
    ]


def _to_rows(keypoints):
    if isinstance(keypoints, (str, bytes)) or not hasattr(keypoints, "__iter__"):
        raise TypeError(f"keypoints: must be a sequence of cv2.KeyPoint, not {type(keypoints).__name__}")
    keypoints = list(keypoints)
    for index, kp in enumerate(keypoints):
        if not isinstance(kp, cv2.KeyPoint):
            raise TypeError(f"keypoints[{index}]: must be a cv2.KeyPoint, not {type(kp).__name__}")
    floats = np.array([(kp.pt[0], kp.pt[1], kp.size, kp.angle, kp.response) for kp in keypoints],
                      dtype=np.float32).reshape(-1, 5)
    ints = np.array([(kp.octave, kp.class_id) for kp in keypoints], dtype=np.int32).reshape(-1, 2)
    return floats, ints


class SURF:
    """A SURF detector and descriptor with OpenCV's cv2.xfeatures2d.SURF methods."""

    def __init__(self, hessianThreshold=100, nOctaves=4, nOctaveLayers=3, extended=False, upright=False):
        """A detector with cv2.xfeatures2d.SURF_create's parameters (see SURF_create)."""
        self._surf = _rtsurf.Surf(hessianThreshold, nOctaves, nOctaveLayers, extended, upright)

    def _with(self, **changes):
        # The library's detector is immutable: a setter makes a new one.
        params = dict(hessianThreshold=self.getHessianThreshold(), nOctaves=self.getNOctaves(),
                      nOctaveLayers=self.getNOctaveLayers(), extended=self.getExtended(),
                      upright=self.getUpright())
        params.update(changes)
        self._surf = _rtsurf.Surf(**params)

    def detect(self, image, mask=None):
        """The keypoints of image (where mask is non-zero), a list of cv2.KeyPoint."""
        floats, ints, _ = self._surf.detect(image, mask)
        return _to_keypoints(floats, ints)

    def compute(self, image, keypoints, descriptors=None):
        """(keypoints, descriptors) for the given keypoints; those with a negative angle get one. Those the library
        cannot describe are dropped, as OpenCV's descriptors drop them: a place outside image, a size that is not a
        finite number from about 1.1e-4 up to 1.875 times the image's shorter side, or an angle that is NaN or
        +infinity (unless upright). descriptors is None when no keypoint is left."""
        floats, ints, described = self._surf.compute(image, *_to_rows(keypoints))
        return _to_keypoints(floats, ints), described

    def detectAndCompute(self, image, mask=None, descriptors=None, useProvidedKeypoints=False):
        """(keypoints, descriptors) of image, where mask is non-zero; descriptors is None for no keypoints."""
        if useProvidedKeypoints:
            raise ValueError("useProvidedKeypoints: detectAndCompute finds its own keypoints: "
                             "use compute(image, keypoints)")
        floats, ints, described = self._surf.detectAndCompute(image, mask)
        return _to_keypoints(floats, ints), described

    def descriptorSize(self):
        """The values per descriptor: 64, or 128 when extended."""
        return self._surf.descriptorSize()

    def descriptorType(self):
        """The descriptors' type, cv2.CV_32F."""
        return self._surf.descriptorType()

    def defaultNorm(self):
        """The norm to match the descriptors with, cv2.NORM_L2."""
        return self._surf.defaultNorm()

    def empty(self):
        """False: the detector is ready once made."""
        return False

    def getDefaultName(self):
        """The detector's name, "rtsurf.SURF"."""
        return "rtsurf.SURF"

    def getHessianThreshold(self):
        """The least Hessian determinant a keypoint has."""
        return self._surf.hessianThreshold

    def setHessianThreshold(self, hessianThreshold):
        """Keeps maxima above hessianThreshold from now on."""
        self._with(hessianThreshold=hessianThreshold)

    def getNOctaves(self):
        """The number of octaves searched."""
        return self._surf.nOctaves

    def setNOctaves(self, nOctaves):
        """Searches nOctaves octaves (at least 1) from now on."""
        self._with(nOctaves=nOctaves)

    def getNOctaveLayers(self):
        """The layers searched per octave."""
        return self._surf.nOctaveLayers

    def setNOctaveLayers(self, nOctaveLayers):
        """Searches nOctaveLayers layers per octave (at least 1) from now on."""
        self._with(nOctaveLayers=nOctaveLayers)

    def getExtended(self):
        """True for 128-value descriptors, False for 64."""
        return self._surf.extended

    def setExtended(self, extended):
        """Gives 128-value descriptors (True) or 64-value ones from now on."""
        self._with(extended=extended)

    def getUpright(self):
        """True when no orientation is computed (every angle 0)."""
        return self._surf.upright

    def setUpright(self, upright):
        """Leaves out the orientation (True) or computes it from now on."""
        self._with(upright=upright)

    def __repr__(self):
        return (f"rtsurf.SURF(hessianThreshold={self.getHessianThreshold()}, nOctaves={self.getNOctaves()}, "
                f"nOctaveLayers={self.getNOctaveLayers()}, extended={self.getExtended()}, "
                f"upright={self.getUpright()})")


def SURF_create(hessianThreshold=100, nOctaves=4, nOctaveLayers=3, extended=False, upright=False):
    """A SURF detector, with the names, order and defaults of cv2.xfeatures2d.SURF_create."""
    return SURF(hessianThreshold, nOctaves, nOctaveLayers, extended, upright)
