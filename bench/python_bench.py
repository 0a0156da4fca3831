#!/usr/bin/env python3
"""The Python package against its yardsticks, in one process (run with Debian's python3 and
PYTHONPATH=build/python):

  stack  25 full-HD RGB frames as one numpy array: pelundo.background against
         np.median(stack, axis=0), paired runs, the median ratio and its range.
  dask   a lazily generated Dask array of full-HD RGB frames (2,000 by default) on a local
         cluster of two worker processes: time and every worker's peak memory, against
         pelundo.background in this process over a generator function re-iterated per pass.
"""
import argparse
import os
import resource
import statistics
import time

import numpy as np

import pelundo

HEIGHT, WIDTH = 1080, 1920


def scene():
    y, x = np.mgrid[0:HEIGHT, 0:WIDTH]
    return np.stack([(x // 8) % 256, (y // 4) % 256, ((x + y) // 16) % 256], axis=-1).astype(np.int16)


_BANK = {}


def bank():
    """The still scene and a small bank of noise, made once per process (never pickled)."""
    if not _BANK:
        _BANK["scene"] = scene()
        _BANK["noise"] = np.random.default_rng(27).integers(-4, 5, size=(7, HEIGHT, WIDTH, 1), dtype=np.int16)
    return _BANK["scene"], _BANK["noise"]


def frame(i, rows=slice(None), cols=slice(None)):
    """Frame i (or its rows and columns): the scene, noise, and a block crossing it."""
    still, noise = bank()
    f = still[rows, cols] + noise[i % 7][rows, cols]
    bx = (i * 37) % WIDTH - (cols.start or 0)
    by = (i * 11) % HEIGHT - (rows.start or 0)
    f[max(0, by):max(0, by + 120), max(0, bx):max(0, bx + 160)] = 250
    return np.clip(f, 0, 255).astype(np.uint8)


def make_block(block_info=None):
    """A chunk of the Dask array: the same bytes as frame(i) for its frames, rows and columns."""
    (t0, t1), (y0, y1), (x0, x1), _ = block_info[None]["array-location"]
    return np.stack([frame(i, slice(y0, y1), slice(x0, x1)) for i in range(t0, t1)])


class Frames:
    """count frames made on demand; each iter() starts over, so pelundo reads it once per pass."""

    def __init__(self, count):
        self.count = count

    def __iter__(self):
        return (frame(i) for i in range(self.count))

    def __len__(self):
        return self.count


def bench_stack(rounds):
    frames = Frames(25)
    stack = np.stack(list(frames))
    ratios, ours, numpys = [], [], []
    expected = np.sort(stack, axis=0)[12]
    for _ in range(rounds):
        t0 = time.perf_counter()
        got = pelundo.background(stack)
        t1 = time.perf_counter()
        np.median(stack, axis=0)
        t2 = time.perf_counter()
        assert np.array_equal(got, expected)
        ours.append(t1 - t0)
        numpys.append(t2 - t1)
        ratios.append((t2 - t1) / (t1 - t0))
    print(f"stack 25 x 1080p RGB: pelundo.background median {statistics.median(ours) * 1000:.0f} ms "
          f"(min {min(ours) * 1000:.0f}, max {max(ours) * 1000:.0f}); np.median median "
          f"{statistics.median(numpys) * 1000:.0f} ms (min {min(numpys) * 1000:.0f}, max {max(numpys) * 1000:.0f})")
    print(f"stack ratio np.median / pelundo: median {statistics.median(ratios):.1f}x, "
          f"range {min(ratios):.1f}x - {max(ratios):.1f}x over {rounds} paired rounds")


def bench_dask(count, chunk_frames, tile_rows, worker_memory, malloc_trim):
    import dask
    import dask.array as da
    from distributed import Client, LocalCluster

    import pelundo.dask

    # The workers import this file by name, so its functions travel as references, not values.
    here = os.path.dirname(os.path.abspath(__file__))
    os.environ["PYTHONPATH"] = os.pathsep.join(filter(None, [here, os.environ.get("PYTHONPATH")]))
    import python_bench

    if not malloc_trim:
        # Dask's nanny starts workers with MALLOC_TRIM_THRESHOLD_ set, which turns off glibc's
        # adaptive mmap threshold: every large numpy temporary is then mapped and faulted in
        # afresh, and making a chunk here took 12x as long as in this process.
        environ = dict(dask.config.get("distributed.nanny.pre-spawn-environ"))
        environ.pop("MALLOC_TRIM_THRESHOLD_", None)
        dask.config.set({"distributed.nanny.pre-spawn-environ": environ})
    frames = Frames(count)
    chunks = da.core.normalize_chunks((chunk_frames, tile_rows, 640, 3), (count, HEIGHT, WIDTH, 3))
    array = da.map_blocks(python_bench.make_block, dtype=np.uint8, chunks=chunks)
    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True, memory_limit=worker_memory,
                      dashboard_address=None, silence_logs=40) as cluster, Client(cluster) as client:
        t0 = time.perf_counter()
        passes = []
        got = pelundo.dask.background(array, progress=lambda stage, fraction: passes.append(stage))
        t_dask = time.perf_counter() - t0
        peaks = client.run(lambda: resource.getrusage(resource.RUSAGE_SELF).ru_maxrss)
    peaks_mib = sorted(v / 1024 for v in peaks.values())
    t0 = time.perf_counter()
    single = pelundo.background(frames)
    t_single = time.perf_counter() - t0
    assert np.array_equal(got, single)
    print(f"dask {count} x 1080p RGB ({count * HEIGHT * WIDTH * 3 / 2**30:.1f} GiB if computed), chunks "
          f"({chunk_frames}, {tile_rows}, 640, 3), 2 worker processes x 1 thread"
          f"{' (MALLOC_TRIM_THRESHOLD_ kept)' if malloc_trim else ''}: {t_dask:.1f} s, {len(passes)} passes, "
          f"worker peak RSS {', '.join(f'{p:.0f}' for p in peaks_mib)} MiB")
    print(f"single process pelundo.background over the re-iterated generator: {t_single:.1f} s; "
          f"ratio dask / single {t_dask / t_single:.2f}; this process's peak RSS "
          f"{resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024:.0f} MiB")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("what", nargs="*", default=["stack", "dask"], choices=["stack", "dask"])
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--frames", type=int, default=2000)
    parser.add_argument("--chunk-frames", type=int, default=50)
    parser.add_argument("--tile-rows", type=int, default=270)
    parser.add_argument("--worker-memory", default="2GB")
    parser.add_argument("--malloc-trim", action="store_true",
                        help="keep the MALLOC_TRIM_THRESHOLD_ Dask's nanny gives its workers")
    args = parser.parse_args()
    if "stack" in args.what:
        bench_stack(args.rounds)
    if "dask" in args.what:
        bench_dask(args.frames, args.chunk_frames, args.tile_rows, args.worker_memory, args.malloc_trim)


if __name__ == "__main__":
    main()
