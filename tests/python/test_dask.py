# pelundo.dask.background: chunks counted where they lie, counts summed in a tree, the same
# bytes as pelundo.background on the computed array, on a local cluster and without one.
import dask
import dask.array as da
import distributed
import numpy as np
import pytest

import pelundo
import pelundo.dask


def lazy_frames(n, height, width, channels, chunks, seed=27):
    """Frames made per chunk from its position: a still scene, noise, and a bright block
    crossing it, the same bytes whichever process makes them."""

    def make(block_id=None, block_info=None):
        location = block_info[None]["array-location"]
        (t0, t1), (y0, y1), (x0, x1) = location[:3]
        t = np.arange(t0, t1)[:, None, None]
        y = np.arange(y0, y1)[None, :, None]
        x = np.arange(x0, x1)[None, None, :]
        rng = np.random.default_rng([seed, t0, y0, x0])
        scene = (x * 3 + y * 5) % 256
        frames = scene + rng.integers(-6, 7, size=(t1 - t0, y1 - y0, x1 - x0))
        block = (np.abs(x - (t * 7) % width) < 20) & (np.abs(y - (t * 3) % height) < 20)
        frames = np.where(block, 250, frames)
        frames = np.clip(frames, 0, 255).astype(np.uint8)
        if channels is None:
            return frames
        planes = [frames, 255 - frames, (frames // 2 + 60)][:channels] + [frames] * max(0, channels - 3)
        c0, c1 = location[3]
        return np.stack(planes[c0:c1], axis=-1)

    shape = (n, height, width) + (() if channels is None else (channels,))
    return da.map_blocks(make, dtype=np.uint8, chunks=da.core.normalize_chunks(chunks, shape))


@pytest.fixture(scope="module")
def cluster():
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None,
                                  silence_logs=40) as local, distributed.Client(local) as client:
        yield client


@pytest.fixture(scope="module")
def frames500():
    array = lazy_frames(500, 300, 270, 3, (50, 256, 256, 3))
    return array, array.compute(scheduler="threads")


def test_500_frames_on_two_worker_processes(cluster, frames500):
    array, computed = frames500
    expected = pelundo.background(computed)
    passes = []
    got = pelundo.dask.background(array, progress=lambda stage, fraction: passes.append(stage))
    np.testing.assert_array_equal(got, expected)
    # The same under a budget that cuts every tile into bands, each counted in passes of its own.
    banded = []
    got = pelundo.dask.background(array, memory="40M", progress=lambda stage, fraction: banded.append(stage))
    np.testing.assert_array_equal(got, expected)
    assert len(banded) > len(passes)


def test_average_on_the_cluster(cluster, frames500):
    array, computed = frames500
    np.testing.assert_array_equal(pelundo.dask.background(array, "average"),
                                  pelundo.background(computed, "average"))


@pytest.mark.parametrize("channels", [None, 1, 4])
@pytest.mark.parametrize("method", ["median", "average"])
def test_default_scheduler_and_odd_chunks(channels, method):
    array = lazy_frames(61, 37, 29, channels, (16, 20, 11) + (() if channels is None else (1,)))
    computed = array.compute()
    with dask.config.set(scheduler="threads"):
        got = pelundo.dask.background(array, method, split_every=3, estimate=(channels != 1))
    np.testing.assert_array_equal(got, pelundo.background(computed, method))


def test_bad_arrays_raise():
    with pytest.raises(TypeError, match="uint8"):
        pelundo.dask.background(da.zeros((4, 5, 5), dtype=np.float32))
    with pytest.raises(ValueError, match="channels"):
        pelundo.dask.background(da.zeros((4, 5, 5, 2), dtype=np.uint8))
    with pytest.raises(ValueError, match="too small"):
        pelundo.dask.background(da.zeros((40, 50, 50), dtype=np.uint8, chunks=(20, 50, 50)), memory=1000)
