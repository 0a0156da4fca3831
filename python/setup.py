"""The extension module pelundo._pelundo and the video module it loads, built by the project's
own CMake build (the folder above this one) and copied into the package, as cmake --install
lays it out; the rest is in pyproject.toml."""
import os
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = Path(__file__).resolve().parent.parent
VIDEO_MODULE = "pelundo_video_ffmpeg.so"


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = Path(os.environ.get("PELUNDO_BUILD_DIR", ROOT / "build-python"))
        # A folder configured already (this package's, or a full build's) is built as it is.
        if not (build / "CMakeCache.txt").exists():
            subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build), "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                            f"-DPython_EXECUTABLE={sys.executable}", "-DPELUNDO_BUILD_TESTS=OFF",
                            "-DPELUNDO_BUILD_BENCH=OFF"], check=True)
        subprocess.run(["cmake", "--build", str(build), "--target", "_pelundo"], check=True)
        package = build / "python" / "pelundo"
        built = next(package.glob("_pelundo*.so"))
        target = Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)
        # Videos are read by a module the extension loads from its own folder.
        shutil.copyfile(package / VIDEO_MODULE, target.parent / VIDEO_MODULE)


setup(ext_modules=[Extension("pelundo._pelundo", sources=[])], cmdclass={"build_ext": CMakeBuild})
