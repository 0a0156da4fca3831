# Paths and videos: the same bytes as pelundo-bgs on the same inputs; bad files raise, named.
import os
import subprocess
from pathlib import Path

import numpy as np
import pytest
from PIL import Image

import pelundo
from conftest import median_ref

BGS = os.environ.get("PELUNDO_BGS")
CLIP = os.environ.get("PELUNDO_TEST_CLIP")
HIGHWAY = Path(os.environ.get("PELUNDO_SOURCE_DIR", ".")).parent / "shared" / "data" / "highway"


def bgs(tmp_path, *args):
    """pelundo-bgs's result as RGB."""
    out = tmp_path / "bgs.bmp"
    subprocess.run([BGS, "--quiet", "-o", str(out), *map(str, args)], check=True, capture_output=True)
    return np.asarray(Image.open(out).convert("RGB"))


@pytest.fixture
def folder(tmp_path, rng):
    frames = rng.integers(0, 256, size=(12, 21, 17, 3), dtype=np.uint8)
    (tmp_path / "frames").mkdir()
    for i, frame in enumerate(frames):
        Image.fromarray(frame).save(tmp_path / "frames" / f"{i + 1}.png")
    return tmp_path / "frames", frames


@pytest.fixture
def clip(tmp_path):
    if not CLIP:
        pytest.skip("the clip writer was not built")
    path = tmp_path / "clip.mkv"
    subprocess.run([CLIP, str(path), "48", "32", "15"], check=True)
    return path


@pytest.mark.parametrize("method", ["median", "average"])
def test_images_and_folders_match_pelundo_bgs(tmp_path, folder, method):
    path, frames = folder
    got = pelundo.background(path, method)
    assert got.shape == (21, 17, 3)
    np.testing.assert_array_equal(got, bgs(tmp_path, "--method", method, path))
    if method == "median":
        np.testing.assert_array_equal(got, median_ref(frames))
    files = sorted(path.iterdir(), key=lambda p: int(p.stem))
    np.testing.assert_array_equal(pelundo.background(files, method, engine="bounded", memory="64K"), got)


def test_videos_match_pelundo_bgs(tmp_path, clip):
    got = pelundo.background(clip)
    assert got.shape == (32, 48, 3)
    np.testing.assert_array_equal(got, bgs(tmp_path, clip))
    np.testing.assert_array_equal(pelundo.background(str(clip), engine="bounded"), got)
    chosen = pelundo.background(clip, frames=5, start=0.04)
    np.testing.assert_array_equal(chosen, bgs(tmp_path, "--frames", 5, "--start", 0.04, clip))
    np.testing.assert_array_equal(pelundo.background([clip], step=2), bgs(tmp_path, "--step", 2, clip))


@pytest.mark.skipif(not HIGHWAY.is_dir(), reason="the real frames are not there")
def test_real_frames_match_pelundo_bgs(tmp_path):
    np.testing.assert_array_equal(pelundo.background(HIGHWAY), bgs(tmp_path, HIGHWAY))


def test_a_name_that_is_not_utf8_raises_oserror_naming_it(tmp_path):
    name = os.fsencode(tmp_path) + b"/caf\xe9.png"
    for path in (name, os.fsdecode(name), [name]):
        with pytest.raises(OSError, match="not UTF-8") as raised:
            pelundo.background(path)
        assert raised.value.filename in (name, os.fsdecode(name))


def test_bad_files_raise_naming_the_file(tmp_path, folder):
    path, _ = folder
    missing = tmp_path / "missing.png"
    text = tmp_path / "notes.png"
    text.write_text("not a picture")
    cut = tmp_path / "cut.png"
    cut.write_bytes((path / "1.png").read_bytes()[:200])
    empty = tmp_path / "empty"
    empty.mkdir()
    for bad in (missing, text, cut, empty):
        with pytest.raises(OSError, match=bad.name):
            pelundo.background([path / "1.png", bad])
    with pytest.warns(UserWarning, match="cut.png"):
        got = pelundo.background([path / "1.png", cut, path / "2.png"], keep_going=True)
    assert got.shape == (21, 17, 3)
    with pytest.raises(ValueError, match="step"):
        pelundo.background(path, step=0)
    with pytest.raises(ValueError, match="alignment"):
        pelundo.background(path, align="wobbly")
