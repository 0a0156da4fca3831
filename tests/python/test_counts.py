# Pass and Counts: blocks counted anywhere, added in any grouping, pickled between processes,
# give the same bytes as the one-call build.
import pickle

import numpy as np
import pytest

import pelundo
from conftest import REFERENCES


def run_passes(stack, method, blocks, estimate=None, travel=False):
    """The loop of the Pass documentation; travel pickles every pass and count on the way."""
    p = pelundo.Pass(stack.shape[1:], method, estimate=estimate)
    passes = 0
    while not p.done:
        if travel:
            p = pickle.loads(pickle.dumps(p))
        counts = [p.count(block) for block in np.array_split(stack, blocks)]
        if travel:
            counts = [pickle.loads(pickle.dumps(c)) for c in counts]
        total = sum(counts[1:], counts[0])
        p = total.next()
        passes += 1
    return p.result(), passes


@pytest.mark.parametrize("method", ["median", "average"])
@pytest.mark.parametrize("channels", [None, 3, 4])
def test_passes_over_blocks_are_exact(rng, method, channels):
    shape = (257, 6, 11) + (() if channels is None else (channels,))
    stack = rng.integers(0, 256, size=shape, dtype=np.uint8)
    for blocks, travel in [(1, False), (5, True), (257, False)]:
        got, passes = run_passes(stack, method, blocks, travel=travel)
        np.testing.assert_array_equal(got, REFERENCES[method](stack))
        assert passes <= (1 if method == "average" else 4)


def test_an_estimate_makes_a_still_scene_one_pass(rng):
    scene = rng.integers(0, 256, size=(20, 30, 3), dtype=np.uint8)
    noise = rng.integers(-3, 4, size=(100, 20, 30, 3))
    stack = np.clip(scene.astype(int) + noise, 0, 255).astype(np.uint8)
    got, passes = run_passes(stack, "median", 4, estimate=pelundo.background(stack[:10]))
    np.testing.assert_array_equal(got, REFERENCES["median"](stack))
    assert passes == 1


def test_counts_add_in_any_grouping(rng):
    stack = rng.integers(0, 256, size=(90, 8, 8, 3), dtype=np.uint8)
    p = pelundo.Pass(stack.shape[1:])
    a, b, c = (p.count(block) for block in np.array_split(stack, 3))
    left, right = (a + b) + c, a + (c + b)
    total = sum([a, b, c])
    acc = a + b
    acc += c
    assert left.frames == right.frames == total.frames == acc.frames == 90
    expected = left.next()
    for other in (right, total, acc):
        nxt = other.next()
        assert nxt.open == expected.open
        assert pickle.dumps(nxt) == pickle.dumps(expected)
    assert a.frames == 30  # a += c never changes a count it was added from


def test_mismatches_and_misuse_raise(rng):
    stack = rng.integers(0, 256, size=(10, 4, 5), dtype=np.uint8)
    first = pelundo.Pass((4, 5))
    counts = first.count(stack)
    second = counts.next()
    with pytest.raises(ValueError, match="add up"):
        counts + second.count(stack)
    with pytest.raises(ValueError, match="add up"):
        counts + pelundo.Pass((4, 5), "average").count(stack)
    with pytest.raises(ValueError, match="frames are"):
        first.count(stack[:, :, :4])
    with pytest.raises(ValueError, match="done"):
        second.result()
    with pytest.raises(ValueError):
        pelundo.Pass((4, 5, 2))
    with pytest.raises(ValueError, match="estimate"):
        pelundo.Pass((4, 5), "average", estimate=stack[0])
    bad = pickle.dumps(counts).replace(b"PLBC", b"XXXX")
    with pytest.raises(ValueError, match="no pelundo counts"):
        pickle.loads(bad)


def test_cut_short_bytes_are_refused(rng):
    stack = rng.integers(0, 256, size=(10, 4, 5), dtype=np.uint8)
    counts = pelundo.Pass((4, 5)).count(stack)
    shape, data = counts.__getstate__()
    for cut in (0, 8, len(data) // 2, len(data) - 1):
        clone = pelundo.Counts.__new__(pelundo.Counts)
        with pytest.raises(ValueError, match="no pelundo counts"):
            clone.__setstate__((shape, data[:cut]))


def test_every_pickle_protocol_round_trips(rng):
    stack = rng.integers(0, 256, size=(10, 4, 5), dtype=np.uint8)
    counts = pelundo.Pass((4, 5)).count(stack)
    for protocol in range(pickle.HIGHEST_PROTOCOL + 1):
        for obj in (counts, counts.next()):
            again = pickle.loads(pickle.dumps(obj, protocol=protocol))
            assert type(again) is type(obj)
            assert pickle.dumps(again) == pickle.dumps(obj), protocol


def test_counts_of_other_frames_than_the_pass_before_raise():
    first = pelundo.Pass((4, 5)).count(np.full((9, 4, 5), 255, np.uint8)).next()
    with pytest.raises(ValueError, match="changed between passes"):
        first.count(np.zeros((9, 4, 5), np.uint8)).next()
