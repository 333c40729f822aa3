"""Builds rtsurf._rtsurf with the project's own CMake, for pip (see pyproject.toml).

setuptools knows no CMake, so build_ext configures the project with only
features/ and python/, builds the extension with the SURF library linked in
statically (a wheel carries no librtsurf1) and puts it where the wheel wants it.
"""

import os
import pathlib
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

PROJECT = pathlib.Path(__file__).resolve().parent.parent
# The version is the project's, written once: in project() of its CMakeLists.txt.
VERSION = re.search(r"^project\(\S+ VERSION (\S+)", (PROJECT / "CMakeLists.txt").read_text(), re.M).group(1)
COMPONENTS_OFF = ["RT_WITH_COMMON", "RT_WITH_TRACKER", "RT_WITH_CAMERA", "RT_WITH_DEMOS", "RT_WITH_SIM",
                  "RT_WITH_FIRMWARE", "RT_BENCH", "BUILD_TESTING"]


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        configure = ["cmake", "-S", str(PROJECT), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                     f"-DPython3_EXECUTABLE={sys.executable}", "-DRT_PYTHON_STATIC=ON"]
        configure += [f"-D{option}=OFF" for option in COMPONENTS_OFF]
        subprocess.run(configure, check=True)
        jobs = os.environ.get("RT_JOBS", str(os.cpu_count() or 1))
        subprocess.run(["cmake", "--build", str(build), "--target", "rtsurf_python", "--parallel", jobs], check=True)
        built = sorted((build / "python" / "rtsurf").glob("_rtsurf*.so"))
        if len(built) != 1:
            raise RuntimeError(f"CMake built {built or 'no extension'} in {build / 'python' / 'rtsurf'}")
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built[0], target)


setup(version=VERSION, ext_modules=[Extension("rtsurf._rtsurf", sources=[])], cmdclass={"build_ext": CMakeBuild})
