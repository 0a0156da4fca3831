# pelundo.background on numpy frames: exact against numpy, every kind of input, every error.

import numpy as np
import pytest

import pelundo
from conftest import REFERENCES, average_ref, median_ref

COUNTS = [1, 2, 3, 64, 65, 255, 256, 1000]
CHANNELS = [None, 1, 3, 4]  # None: (N, H, W)


def stack_of(rng, n, channels, height=5, width=7):
    shape = (n, height, width) + (() if channels is None else (channels,))
    return rng.integers(0, 256, size=shape, dtype=np.uint8)


@pytest.mark.parametrize("engine", ["auto", "bounded"])
@pytest.mark.parametrize("method", ["median", "average"])
@pytest.mark.parametrize("channels", CHANNELS)
@pytest.mark.parametrize("n", COUNTS)
def test_random_stacks_are_exact(rng, n, channels, method, engine):
    stack = stack_of(rng, n, channels)
    got = pelundo.background(stack, method, engine=engine)
    assert got.dtype == np.uint8 and got.shape == stack.shape[1:]
    np.testing.assert_array_equal(got, REFERENCES[method](stack))


def test_references_match_numpy_spelling(rng):
    # What the docstring promises in numpy's own words.
    stack = stack_of(rng, 64, 3)
    np.testing.assert_array_equal(average_ref(stack), np.rint(stack.mean(axis=0)).astype(np.uint8))
    even = np.array([[[[10]]], [[[20]]]], dtype=np.uint8)
    assert pelundo.background(even)[0, 0, 0] == 20  # the upper middle, where np.median gives 15
    assert np.median(even, axis=0)[0, 0, 0] == 15


@pytest.mark.parametrize("n", [1, 2, 7, 10])
def test_even_mean_equals_np_median(rng, n):
    stack = stack_of(rng, n, 3)
    for frames in (stack, list(stack)):
        got = pelundo.background(frames, even="mean")
        assert got.dtype == np.float64
        np.testing.assert_array_equal(got, np.median(stack, axis=0))
    np.testing.assert_array_equal(pelundo.background(stack, even="upper"), median_ref(stack))
    with pytest.raises(ValueError, match="even"):
        pelundo.background(stack, even="lower")
    with pytest.raises(ValueError, match="median"):
        pelundo.background(stack, "average", even="mean")


@pytest.mark.parametrize("method", ["median", "average"])
def test_time_on_another_axis(rng, method, monkeypatch):
    stack = stack_of(rng, 9, 3, height=11)
    expected = REFERENCES[method](stack)
    last = np.ascontiguousarray(np.moveaxis(stack, 0, -1))  # (H, W, C, N), time last
    monkeypatch.setattr(pelundo, "_AXIS_TILE_BYTES", 3 * 7 * 3 * 9)  # bands of three rows
    np.testing.assert_array_equal(pelundo.background(last, method, axis=-1), expected)
    np.testing.assert_array_equal(pelundo.background(np.moveaxis(stack, 0, 1), method, axis=1), expected)
    if method == "median":
        np.testing.assert_array_equal(pelundo.background(last, axis=3, even="mean"), np.median(last, axis=3))
    with pytest.raises(TypeError, match="axis"):
        pelundo.background(list(stack), axis=1)


def test_values_near_the_ends_and_still_scenes(rng):
    # Lanes at 0 and 255 and lanes that hardly move take the counting engine's edge paths.
    stack = np.zeros((40, 9, 11, 3), dtype=np.uint8)
    stack[..., 0] = 255
    stack[..., 1] = rng.integers(0, 3, size=stack.shape[:3])
    stack[..., 2] = 128 + rng.integers(-20, 21, size=stack.shape[:3])
    for engine in ("memory", "bounded"):
        np.testing.assert_array_equal(pelundo.background(stack, engine=engine), median_ref(stack))


VIEWS = {
    "reversed columns": lambda s: s[:, :, ::-1],
    "every other row and column": lambda s: s[:, ::2, ::3],
    "reversed channels": lambda s: s[..., ::-1],
    "one channel of four": lambda s: s[..., 1:2],
    "transposed": lambda s: s.transpose(0, 2, 1, 3),
    "every other frame": lambda s: s[::2],
    "upside down": lambda s: s[:, ::-1],
    "fortran order": np.asfortranarray,
}


@pytest.mark.parametrize("method", ["median", "average"])
@pytest.mark.parametrize("view", VIEWS, ids=list(VIEWS))
def test_views_that_are_not_contiguous(rng, view, method):
    stack = stack_of(rng, 33, 4, height=12, width=9)
    frames = VIEWS[view](stack)
    expected = REFERENCES[method](np.ascontiguousarray(frames))
    np.testing.assert_array_equal(pelundo.background(frames, method), expected)
    np.testing.assert_array_equal(pelundo.background(list(frames), method), expected)


class Replay:
    """A re-iterable: every iter() starts over; counts its passes."""

    def __init__(self, frames, sized=True):
        self.frames, self.passes, self.sized = frames, 0, sized

    def __iter__(self):
        self.passes += 1
        return (np.array(f) for f in self.frames)

    def __len__(self):
        if not self.sized:
            raise TypeError("no length")
        return len(self.frames)


@pytest.mark.parametrize("method", ["median", "average"])
def test_sequences_iterables_and_generators(rng, method):
    stack = stack_of(rng, 70, 3, height=16, width=13)
    expected = REFERENCES[method](stack)
    inputs = {
        "list": list(stack),
        "tuple": tuple(stack),
        "generator": (f for f in stack),
        "re-iterable": Replay(stack),
        "re-iterable of unknown length": Replay(stack, sized=False),
    }
    for name, frames in inputs.items():
        np.testing.assert_array_equal(pelundo.background(frames, method), expected, err_msg=name)


def test_a_re_iterable_over_the_budget_is_counted_in_passes(rng):
    stack = stack_of(rng, 300, 3, height=40, width=33)
    frames = Replay(stack)
    got = pelundo.background(frames, memory=200_000)
    np.testing.assert_array_equal(got, median_ref(stack))
    assert frames.passes >= 2


class Changing:
    """A re-iterable whose frames differ on every pass, and that may claim any length."""

    def __init__(self, length=40):
        self.passes, self.length = 0, length

    def __len__(self):
        return self.length

    def __iter__(self):
        self.passes += 1
        return iter(np.random.default_rng(self.passes).integers(0, 256, size=(40, 16, 16), dtype=np.uint8))


def test_frames_that_change_between_passes_raise():
    frames = Changing()
    with pytest.raises(RuntimeError, match="changed between passes"):
        pelundo.background(frames, engine="bounded")
    assert frames.passes <= 16


def test_a_length_beyond_any_memory_is_only_a_hint():
    # The memory such a length would take is reckoned without overflow (UBSan saw one).
    stack = np.random.default_rng(1).integers(0, 256, size=(40, 16, 16), dtype=np.uint8)
    again = type("Again", (), {"__len__": lambda self: 2**62, "__iter__": lambda self: iter(stack)})()
    np.testing.assert_array_equal(pelundo.background(again), median_ref(stack))


def test_a_generator_over_the_budget_says_what_to_do(rng):
    stack = stack_of(rng, 20, 3, height=40, width=40)
    with pytest.raises(ValueError, match="re-iterable"):
        pelundo.background((f for f in stack), memory=20_000)


def test_progress_is_reported_and_its_exception_stops_the_build(rng):
    stack = stack_of(rng, 9, 3, height=300, width=8)
    seen = []
    pelundo.background(stack, progress=lambda stage, fraction: seen.append((stage, fraction)))
    assert seen and seen[-1] == ("median", 1.0)

    def stop(stage, fraction):
        raise KeyboardInterrupt("stop")

    with pytest.raises(KeyboardInterrupt):
        pelundo.background(stack, progress=stop)


def test_the_engine_runs_beside_other_python_threads(rng):
    # The GIL is released while the kernels run: a second build in another thread finishes too.
    import threading

    stack = stack_of(rng, 101, 3, height=200, width=120)
    results = [None, None]

    def build(i):
        results[i] = pelundo.background(stack, threads=1)

    workers = [threading.Thread(target=build, args=(i,)) for i in range(2)]
    for w in workers:
        w.start()
    for w in workers:
        w.join()
    for r in results:
        np.testing.assert_array_equal(r, median_ref(stack))


class Failing:
    def __iter__(self):
        yield np.zeros((4, 4), np.uint8)
        raise OSError("camera unplugged")


BAD = [
    (np.zeros((3, 4, 4), np.float32), TypeError, "uint8"),
    (np.zeros((3, 4, 4), np.int8), TypeError, "uint8"),
    (np.zeros((4, 4), np.uint8), ValueError, "dimensions"),
    (np.zeros((3, 4, 4, 2), np.uint8), ValueError, "channels"),
    (np.zeros((0, 4, 4), np.uint8), ValueError, "no frames"),
    ([np.zeros((4, 4), np.uint8), np.zeros((4, 5), np.uint8)], ValueError, "frame 1"),
    (Replay([np.zeros((4, 4), np.uint8), np.zeros((5, 4), np.uint8)]), ValueError, "frame 1"),
    (iter([]), ValueError, "no frames"),
    (Failing(), OSError, "camera unplugged"),
    (42, TypeError, "int"),
]


@pytest.mark.parametrize("frames,error,text", BAD)
def test_bad_frames_raise(frames, error, text):
    with pytest.raises(error, match=text):
        pelundo.background(frames)


def test_bad_options_raise():
    stack = np.zeros((3, 4, 4), np.uint8)
    for kwargs, text in [({"method": "mode"}, "method"), ({"engine": "gpu"}, "engine"),
                         ({"memory": "lots"}, "memory"), ({"frames": 3}, "paths"), ({"align": True}, "paths"),
                         ({"colour": 1}, "colour")]:
        with pytest.raises((ValueError, TypeError), match=text):
            pelundo.background(stack, **kwargs)
