# pelundo.follow: the same plates as pelundo-bgs --follow, at the same times, and its errors.
import datetime
import os
import socket
import subprocess

import numpy as np
import pytest
from PIL import Image

import pelundo

BGS = os.environ.get("PELUNDO_BGS", "pelundo-bgs")


@pytest.fixture(scope="module")
def clip(tmp_path_factory):
    path = tmp_path_factory.mktemp("follow") / "clip.mp4"
    subprocess.run(["ffmpeg", "-y", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc2=size=64x48:rate=10",
                    "-t", "6", "-pix_fmt", "yuv420p", "-c:v", "libx264", "-g", "10", str(path)], check=True)
    return path


def test_follow_yields_the_command_lines_plates_at_its_times(clip, tmp_path):
    got = list(pelundo.follow(clip, window="2s", sample=0.5, every=datetime.timedelta(seconds=2)))
    subprocess.run([BGS, "-q", "--follow", "--window", "2s", "--sample", "0.5s", "--every", "2s",
                    "-o", str(tmp_path / "{time}.png"), str(clip)], check=True)
    files = sorted(tmp_path.glob("*.png"))
    assert len(got) == len(files) == 3  # at 2 s and 4 s, and the last samples at 5.5 s
    for (when, plate), file in zip(got, files):
        assert when.tzinfo == datetime.timezone.utc
        assert when.strftime("%Y%m%dT%H%M%SZ") + ".png" == file.name
        assert plate.shape == (48, 64, 3) and plate.dtype == np.uint8
        assert np.array_equal(plate, np.asarray(Image.open(file).convert("RGB")))
    assert [b - a for (a, _), (b, _) in zip(got, got[1:])][0] == datetime.timedelta(seconds=2)


def test_a_one_sample_window_is_the_frame_at_each_tick(clip):
    raw = subprocess.run(["ffmpeg", "-loglevel", "error", "-i", str(clip), "-f", "rawvideo", "-pix_fmt", "rgb24", "-"],
                         capture_output=True, check=True).stdout
    frames = np.frombuffer(raw, np.uint8).reshape(-1, 48, 64, 3)
    plates = [p for _, p in pelundo.follow(clip, window=1, sample=1, every=1)]
    # ticks at 1 .. 5 s make plates; the tick at 0 s only fills the window
    assert len(plates) == 5
    for k, plate in enumerate(plates, start=1):
        assert np.array_equal(plate, frames[10 * k]), k


def test_errors_name_the_source_without_its_password():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        port = s.getsockname()[1]
    with pytest.raises(OSError, match=r"^http://me:\*\*\*@127\.0\.0\.1:\d+/cam: the connection was refused"):
        next(pelundo.follow(f"http://me:hunter2@127.0.0.1:{port}/cam", timeout=2))
    with pytest.raises(ValueError, match="duration"):
        next(pelundo.follow("x.mp4", window="ten minutes"))
    with pytest.raises(OSError, match="no such file"):
        next(pelundo.follow("no-such-clip.mp4"))
