"""The documentation's example (python/examples/match_two_pictures.py) runs and draws its matches."""

import pathlib
import re
import subprocess
import sys

import cv2

from conftest import COLOUR_PICTURE, read

EXAMPLE = pathlib.Path(__file__).resolve().parent.parent / "examples" / "match_two_pictures.py"


def test_the_example_matches_a_turned_and_scaled_copy_and_draws_the_matches(tmp_path):
    picture = read(COLOUR_PICTURE)
    height, width = picture.shape[:2]
    turned = cv2.warpAffine(picture, cv2.getRotationMatrix2D((width / 2, height / 2), 25, 0.75), (width, height))
    cv2.imwrite(str(tmp_path / "turned.png"), turned)
    drawn = tmp_path / "matches.png"
    result = subprocess.run([sys.executable, str(EXAMPLE), str(COLOUR_PICTURE), str(tmp_path / "turned.png"),
                             str(drawn)], capture_output=True, text=True, timeout=120, check=True)
    matches = int(re.fullmatch(r"(\d+) matches of \d+ and \d+ keypoints\n", result.stdout).group(1))
    assert matches >= 50
    assert read(drawn).shape == (height, 2 * width, 3)
