"""pelundo.foreground: numpy frames in, masks out, the same as pelundo-bgs --masks."""
import numpy as np
import pytest

import pelundo


def scene(rng, n=21, h=48, w=64, channels=3):
    y, x = np.mgrid[0:h, 0:w]
    base = np.repeat((60 + x + y)[..., None], channels, axis=2).astype(np.uint8)  # smooth, as scenes are
    frames = np.repeat(base[None], n, axis=0).astype(np.int16)
    frames += rng.normal(0, 2, frames.shape).round().astype(np.int16)
    truth = np.zeros((n, h, w), bool)
    for t in range(n):
        x = 2 * t
        frames[t, 10:30, x:x + 12] = base[10:30, x:x + 12] + 80  # a box crossing
        truth[t, 10:30, x:x + 12] = True
    return np.clip(frames, 0, 255).astype(np.uint8), base, truth


@pytest.mark.parametrize("channels", [1, 3, 4])
def test_masks_of_a_crossing_box(rng, channels):
    frames, base, truth = scene(rng, channels=channels)
    if channels == 1:
        frames, base = frames[..., 0], base[..., 0]
    masks = list(pelundo.foreground(frames))
    assert len(masks) == len(frames)
    got = np.stack(masks)
    assert got.dtype == np.uint8 and got.shape == truth.shape
    assert set(np.unique(got)) <= {0, 255}
    assert np.array_equal(got == 255, truth)
    # A background given is used as it is; a list of frames is read like the stack.
    assert np.array_equal(np.stack(list(pelundo.foreground(list(frames), background=base))), got)


def test_bad_arguments_raise_at_the_call(rng):
    frames, base, _ = scene(rng)
    with pytest.raises(ValueError):
        pelundo.foreground(frames, threshold=300)
    with pytest.raises(ValueError):
        pelundo.foreground(frames, background=base[:10])
    with pytest.raises(TypeError):
        pelundo.foreground("frames/")
