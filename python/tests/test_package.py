"""rtsurf as a Python package: its version and the documentation help(rtsurf) shows."""

import inspect
import pathlib
import pydoc
import re

import rtsurf
from rtsurf import _rtsurf

PROJECT = pathlib.Path(__file__).resolve().parents[2]


def project_version():
    text = (PROJECT / "CMakeLists.txt").read_text()
    return re.search(r"^project\(\S+ VERSION (\S+)", text, re.M).group(1)


def test_version_is_the_projects():
    assert re.fullmatch(r"\d+\.\d+\.\d+", rtsurf.__version__)
    assert rtsurf.__version__ == _rtsurf.__version__ == project_version()


def docstring_of(member):
    """The text of a docstring, without the signature lines pybind11 puts first."""
    lines = (inspect.getdoc(member) or "").splitlines()
    return "\n".join(line for line in lines if not re.fullmatch(r"\w*\(.*\) -> \S+", line)).strip()


def public_members(cls):
    return {name: member for name, member in vars(cls).items() if not name.startswith("_") or name == "__init__"}


def test_every_function_and_method_of_the_extension_has_a_docstring():
    assert docstring_of(_rtsurf)
    assert inspect.getdoc(_rtsurf.Surf)
    members = public_members(_rtsurf.Surf)
    assert {"__init__", "detect", "detectAndCompute", "compute", "hessianThreshold", "descriptorSize"} <= set(members)
    for name, member in members.items():
        assert docstring_of(member), f"_rtsurf.Surf.{name} has no docstring"


def test_help_shows_the_version_and_every_methods_docstring():
    text = pydoc.render_doc(rtsurf, renderer=pydoc.plaintext)
    assert f"VERSION\n    {rtsurf.__version__}" in text
    assert inspect.getdoc(rtsurf.SURF_create) in text
    for name, member in public_members(rtsurf.SURF).items():
        doc = inspect.getdoc(member)
        assert doc, f"rtsurf.SURF.{name} has no docstring"
        assert doc.splitlines()[0] in text, name
