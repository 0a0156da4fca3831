# pip install --no-build-isolation ./python, into a virtual environment beside Debian's packages
# and without the network: the package pip installs is the one cmake --install lays out, video
# module included, and it reads a video.
import os
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

BUILD = os.environ.get("PELUNDO_BUILD_DIR")
SOURCE = os.environ.get("PELUNDO_SOURCE_DIR")
CLIP = os.environ.get("PELUNDO_TEST_CLIP")


def package_files(site):
    folder = next(Path(site).rglob("pelundo/__init__.py")).parent
    return folder, sorted(p.name for p in folder.iterdir() if p.name != "__pycache__")


def test_pip_installs_the_package_cmake_installs_and_it_reads_videos(tmp_path):
    if not (BUILD and SOURCE and CLIP):
        pytest.skip("needs the build folder, the sources and the clip writer")
    env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    venv = tmp_path / "venv"
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", str(venv)], check=True)
    python = venv / "bin" / "python"
    # A copy, as pip leaves its build in the folder; the build folder is built already: pip
    # builds nothing new and downloads nothing.
    shutil.copytree(Path(SOURCE) / "python", tmp_path / "python")
    pip = subprocess.run([str(python), "-m", "pip", "install", "--no-build-isolation", "--no-index", "--no-deps",
                          "--disable-pip-version-check", str(tmp_path / "python")],
                         env=dict(env, PELUNDO_BUILD_DIR=BUILD), cwd=tmp_path, capture_output=True, text=True)
    assert pip.returncode == 0, pip.stdout + pip.stderr

    installed = subprocess.run([str(python), "-c", "import pelundo, os; print(os.path.dirname(pelundo.__file__))"],
                               env=env, cwd=tmp_path, capture_output=True, text=True, check=True).stdout.strip()
    assert Path(installed).is_relative_to(venv)
    prefix = tmp_path / "prefix"
    subprocess.run(["cmake", "--install", BUILD, "--component", "python", "--prefix", str(prefix)],
                   check=True, capture_output=True)
    assert package_files(venv)[1] == package_files(prefix)[1]
    assert "pelundo_video_ffmpeg.so" in package_files(venv)[1]

    clip = tmp_path / "clip.mkv"
    subprocess.run([CLIP, str(clip), "48", "32", "9"], check=True)
    read = subprocess.run([str(python), "-c", "import sys, pelundo; print(pelundo.background(sys.argv[1]).shape)",
                           str(clip)], env=env, cwd=tmp_path, capture_output=True, text=True)
    assert read.returncode == 0, read.stderr
    assert read.stdout.strip() == "(32, 48, 3)"
