"""pelundo-bgs --follow against real servers on loopback (HTTP MJPEG, HLS, RTSP) and over a file.

The servers are started and stopped here. Clips and their reference frames come from the ffmpeg
program (checked against pelundo-bgs's file reader on a few frames), so the plates are checked
against frames the follower never touched.
"""
import math
import os
import re
import signal
import socket
import subprocess
import sys
import threading
import time
from pathlib import Path

import numpy as np
import pytest
from PIL import Image

sys.path.insert(0, str(Path(__file__).parent))
import mjpeg_server  # noqa: E402

BGS = os.environ.get("PELUNDO_BGS", "pelundo-bgs")
HERE = Path(__file__).parent
EPS = 1e-6


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def load(path):
    return np.asarray(Image.open(path).convert("RGB"))


class Run:
    """pelundo-bgs running in the background, its output lines collected as they come."""

    def __init__(self, args):
        self.proc = subprocess.Popen([BGS] + args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.lines = []
        self.errors = []
        self.threads = [threading.Thread(target=self._pump, args=(self.proc.stdout, self.lines), daemon=True),
                        threading.Thread(target=self._pump, args=(self.proc.stderr, self.errors), daemon=True)]
        for t in self.threads:
            t.start()

    @staticmethod
    def _pump(stream, into):
        for line in stream:
            into.append((time.monotonic(), line.rstrip("\n")))

    def wait_line(self, pattern, timeout, after=0.0):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            for at, line in list(self.lines):
                if at >= after and re.search(pattern, line):
                    return at, line
            time.sleep(0.05)
        return None

    def stop(self, timeout=20):
        self.proc.send_signal(signal.SIGTERM)
        code = self.proc.wait(timeout)
        for t in self.threads:
            t.join(5)
        return code

    def finish(self, timeout):
        code = self.proc.wait(timeout)
        for t in self.threads:
            t.join(5)
        return code


PLATE_LINE = re.compile(r"^(.*): plate of (\d+) samples \(([\d.]+) s to ([\d.]+) s\)")


def plates(lines):
    found = []
    for _, line in lines:
        m = PLATE_LINE.match(line)
        if m:
            found.append((m.group(1), int(m.group(2)), float(m.group(3)), float(m.group(4))))
    return found


@pytest.fixture(scope="module")
def clip(tmp_path_factory):
    """12 s at 10 fps of a moving pattern, 4:2:0, and every frame as pelundo reads it."""
    folder = tmp_path_factory.mktemp("clip")
    path = folder / "clip.mp4"
    subprocess.run(["ffmpeg", "-y", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc2=size=96x64:rate=10",
                    "-t", "12", "-pix_fmt", "yuv420p", "-c:v", "libx264", "-g", "10", "-bf", "2", str(path)],
                   check=True)
    raw = subprocess.run(["ffmpeg", "-loglevel", "error", "-i", str(path), "-f", "rawvideo", "-pix_fmt", "rgb24", "-"],
                         capture_output=True, check=True).stdout
    frames = np.frombuffer(raw, np.uint8).reshape(-1, 64, 96, 3)
    assert len(frames) == 120
    # The ffmpeg program's frames are the ones the file reader gives (checked on a few).
    for k in (0, 57, 119):
        out = folder / f"f{k:03d}.png"
        subprocess.run([BGS, "-q", "--start", f"{k / 10:.3f}", "--frames", "1", "-o", str(out), str(path)],
                       check=True)
        assert np.array_equal(load(out), frames[k])
    return path, frames


def expected_windows(frames, fps, window, sample, every):
    """The follower's rules, written out plainly: a tick every `sample` seconds takes the last frame
    not after it; a plate is due at each tick that reaches the next multiple of `every`, and at the
    end; each plate holds the last ceil(window/sample) samples. Yields (oldest, newest, frame indices)."""
    last_time = (len(frames) - 1) / fps
    capacity = math.ceil(window / sample - EPS)
    ring, out, since = [], [], 0
    next_plate = every
    k = 0
    while k * sample <= last_time + EPS:
        t = k * sample
        ring.append((t, min(int(math.floor(t * fps + EPS)), len(frames) - 1)))
        ring = ring[-capacity:]
        since += 1
        if t + EPS >= next_plate:
            next_plate = (math.floor(t / every + EPS) + 1) * every
            out.append(list(ring))
            since = 0
        k += 1
    if since:
        out.append(list(ring))
    return out


def test_follow_over_a_file_gives_the_exact_median_of_each_window(clip, tmp_path):
    path, frames = clip
    run = Run(["--follow", "--window", "3s", "--sample", "0.5s", "--every", "2s",
               "-o", str(tmp_path / "plates" / "{time}.png"), str(path)])
    assert run.finish(120) == 0, run.errors
    got = plates(run.lines)
    want = expected_windows(frames, 10, 3, 0.5, 2)
    assert len(got) == len(want)
    for (name, count, oldest, newest), ring in zip(got, want):
        assert count == len(ring)
        assert oldest == pytest.approx(ring[0][0]) and newest == pytest.approx(ring[-1][0])
        stack = frames[[i for _, i in ring]]
        # numpy's median of an even count averages the middle two; the program's is the upper middle
        median = np.sort(stack, axis=0)[len(ring) // 2]
        assert np.array_equal(load(name), median), name
    assert len(list((tmp_path / "plates").glob("*.png"))) == len(want)


def test_follow_average_over_a_file(clip, tmp_path):
    path, frames = clip
    run = Run(["--follow", "--method", "average", "--window", "1s", "--sample", "0.25s", "--every", "5s",
               "-o", str(tmp_path / "{time}.png"), str(path)])
    assert run.finish(120) == 0, run.errors
    got = plates(run.lines)
    want = expected_windows(frames, 10, 1, 0.25, 5)
    assert len(got) == len(want)
    for (name, _, _, _), ring in zip(got, want):
        stack = frames[[i for _, i in ring]].astype(np.int64)
        plate = load(name).astype(np.int64)
        assert np.abs(plate - stack.mean(axis=0)).max() <= 0.5 + EPS, name


def test_a_spilled_ring_gives_the_same_plates_as_memory(clip, tmp_path):
    path, _ = clip
    outs = {}
    for label, extra in (("memory", []), ("spilled", ["--memory", "64k", "--spill", str(tmp_path)])):
        run = Run(["--follow", "--window", "4s", "--sample", "0.2s", "--every", "3s",
                   "-o", str(tmp_path / label / "{time}.png")] + extra + [str(path)])
        assert run.finish(120) == 0, run.errors
        assert any("ring file" in line for _, line in run.lines) == (label == "spilled")
        outs[label] = sorted((tmp_path / label).glob("*.png"))
    assert [p.name for p in outs["memory"]] == [p.name for p in outs["spilled"]]
    for a, b in zip(outs["memory"], outs["spilled"]):
        assert np.array_equal(load(a), load(b))
    assert not list(tmp_path.glob("pelundo-ring-*")), "the ring file is left behind"


@pytest.fixture
def mjpeg():
    port = free_port()
    server = mjpeg_server.serve_mjpeg(port, 25)
    yield port
    server.shutdown()
    server.server_close()


def test_sigterm_writes_the_last_plate_of_a_live_stream(mjpeg, tmp_path):
    out = tmp_path / "plate.png"
    run = Run(["--follow", "--window", "2s", "--sample", "0.2s", "--every", "1h", "--timeout", "3",
               "-o", str(out), f"http://127.0.0.1:{mjpeg}/cam.mjpg"])
    time.sleep(2.5)
    assert not out.exists()
    assert run.stop() == 0, run.errors
    got = plates(run.lines)
    assert len(got) == 1 and 1 <= got[0][1] <= 10  # the window holds 2 s / 0.2 s samples at most
    assert load(out).shape == (mjpeg_server.HEIGHT, mjpeg_server.WIDTH, 3)


def test_wrong_addresses_fail_with_one_clear_line(mjpeg):
    stall, stall_port = mjpeg_server.serve_stall()
    try:
        cases = [
            (f"http://127.0.0.1:{free_port()}/cam.mjpg", "refused"),
            (f"http://user:hunter2@127.0.0.1:{mjpeg}/nothing.mjpg", r"not found on the server \(404\)"),
            (f"http://127.0.0.1:{mjpeg}/auth.mjpg", r"asks for a user name and password"),
            (f"rtsp://127.0.0.1:{stall_port}/cam", r"no answer within 2 s"),
            ("http://no-such-host.invalid/cam.mjpg", r"cannot find the host 'no-such-host.invalid'"),
        ]
        for url, why in cases:
            started = time.monotonic()
            res = subprocess.run([BGS, "--follow", "--timeout", "2", "-o", "/tmp/never.png", url],
                                 capture_output=True, text=True, timeout=30)
            took = time.monotonic() - started
            assert res.returncode == 1, (url, res.stderr)
            lines = res.stderr.strip().splitlines()
            assert len(lines) == 1 and re.search(why, lines[0]), (url, res.stderr)
            assert "hunter2" not in res.stderr + res.stdout
            assert took < 2 + 3, (url, took)
        assert "user:***@127.0.0.1" in subprocess.run(
            [BGS, "--follow", "-o", "/tmp/never.png", cases[1][0]], capture_output=True, text=True).stderr
    finally:
        stall.close()


def start_rtsp(port):
    proc = subprocess.Popen([sys.executable, str(HERE / "rtsp_server.py"), str(port)], stdout=subprocess.PIPE,
                            text=True)
    assert proc.stdout.readline().strip() == "ready"
    return proc


def test_rtsp_stream_dropped_and_back_resumes_and_logs_the_gap_once(tmp_path):
    pytest.importorskip("gi")
    port = free_port()
    server = start_rtsp(port)
    run = Run(["--follow", "--window", "2s", "--sample", "0.25s", "--every", "1s", "--timeout", "2",
               "-o", str(tmp_path / "{time}.png"), f"rtsp://127.0.0.1:{port}/cam"])
    try:
        assert run.wait_line(r"plate of", 20), (run.lines, run.errors)
        server.kill()
        server.wait()
        killed = time.monotonic()
        time.sleep(3)
        server = start_rtsp(port)
        back = time.monotonic()
        gap = run.wait_line(r"no frames for [\d.]+ s", 20, after=killed)
        assert gap, (run.lines, run.errors)
        # back-off after 1, 2, 4 s: the attempt after the server's return comes within 4 s of it
        assert gap[0] - back < 4 + 2 + 1
        assert run.wait_line(r"plate of", 10, after=gap[0])
        time.sleep(1)
    finally:
        code = run.stop()
        server.kill()
        server.wait()
    assert code == 0, run.errors
    assert len([line for _, line in run.lines if "no frames for" in line]) == 1


def test_hls_stream_made_by_ffmpeg(tmp_path):
    port = free_port()
    maker = subprocess.Popen(["ffmpeg", "-loglevel", "error", "-re", "-f", "lavfi", "-i",
                              "testsrc2=size=128x96:rate=10", "-c:v", "libx264", "-g", "10", "-pix_fmt", "yuv420p",
                              "-f", "hls", "-hls_time", "1", "-hls_list_size", "4", "-hls_flags", "delete_segments",
                              str(tmp_path / "live.m3u8")])
    web = subprocess.Popen([sys.executable, "-m", "http.server", str(port), "--bind", "127.0.0.1",
                            "--directory", str(tmp_path)], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        end = time.monotonic() + 15
        while not (tmp_path / "live.m3u8").exists() and time.monotonic() < end:
            time.sleep(0.1)
        time.sleep(1)
        out = tmp_path / "plate.png"
        run = Run(["--follow", "--window", "2s", "--sample", "0.5s", "--every", "1h", "--timeout", "5",
                   "-o", str(out), f"http://127.0.0.1:{port}/live.m3u8"])
        time.sleep(4)
        assert run.stop() == 0, (run.lines, run.errors)
        assert load(out).shape == (96, 128, 3)
    finally:
        maker.terminate()
        web.terminate()
        maker.wait()
        web.wait()
