#!/usr/bin/env python3
"""check_links.py on fixture/: a page with good links of every kind, which it
must pass, and dead links and anchors, each of which it must name."""

import contextlib
import io
import os
import unittest

import check_links

HERE = os.path.dirname(os.path.abspath(__file__))

DEAD = [
    "fixture/page.md:16: missing.md: no such file or folder",
    "fixture/page.md:16: other.md#no-such-heading: no heading with the anchor #no-such-heading in other.md",
    "fixture/page.md:17: #settings: no heading with the anchor #settings in page.md",
    "fixture/page.md:18: files/none.png: no such file or folder",
    "fixture/page.md:18: /usr/share/doc/robot-tracking/README.md: absolute link (it breaks where the pages are installed)",
    "fixture/page.md:19: files/note.txt#top: an anchor into something that is not a page",
    "fixture/page.md:28: gone.md: no such file or folder",
]


def run(*argv):
    out = io.StringIO()
    with contextlib.redirect_stdout(out), contextlib.redirect_stderr(io.StringIO()):
        status = check_links.main(list(argv))
    return status, out.getvalue().splitlines()


class CheckLinks(unittest.TestCase):
    def setUp(self):
        self.previous = os.getcwd()
        os.chdir(HERE)

    def tearDown(self):
        os.chdir(self.previous)

    def test_names_every_dead_link_and_anchor_and_nothing_else(self):
        self.assertEqual(run("fixture/page.md"), (1, DEAD))

    def test_a_folder_stands_for_its_pages(self):
        self.assertEqual(run("fixture"), (1, DEAD))

    def test_passes_a_page_whose_links_resolve(self):
        self.assertEqual(run("fixture/other.md"), (0, []))

    def test_a_page_that_is_not_there_is_refused(self):
        self.assertEqual(run("fixture/none.md"), (2, []))

    def test_lists_the_local_files_the_pages_link_to(self):
        status, listed = run("--list", "fixture")
        self.assertEqual(status, 0)
        self.assertEqual(listed, ["fixture/files", "fixture/files/none.png", "fixture/files/note.txt",
                                  "fixture/gone.md", "fixture/missing.md", "fixture/other.md"])

    def test_slugs_are_githubs(self):
        cases = [
            ("The robot car firmware (`firmware/`)", "the-robot-car-firmware-firmware"),
            ("On the robot's Raspberry Pi", "on-the-robots-raspberry-pi"),
            ("robot_sim: the camera and the robot, simulated", "robot_sim-the-camera-and-the-robot-simulated"),
            ("Tests that fail by chance, the long stress", "tests-that-fail-by-chance-the-long-stress"),
            ("Watch and drag from a laptop over VNC", "watch-and-drag-from-a-laptop-over-vnc"),
            ("**Bold** and [a link](x.md)", "bold-and-a-link"),
            ("A - B", "a---b"),
        ]
        for heading, expected in cases:
            with self.subTest(heading=heading):
                self.assertEqual(check_links.slug(heading), expected)


if __name__ == "__main__":
    unittest.main()
