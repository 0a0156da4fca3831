"""The exact median or average of a Dask array of frames, chunked in time and space.

Each pass counts every chunk where it lies (``map_blocks``, fused with whatever makes the
chunk), sums the counts of a tile's chunks in a tree of tasks of split_every counts each, and derives the tile's next
thresholds on the client; tiles whose values are all known drop out. The result equals
``pelundo.background`` on the computed array, byte for byte, without ever holding more than
a chunk and a few counts per task: no shuffle of the time axis into one chunk.
"""

import uuid

import numpy as np

import dask
import dask.array as da

from . import Pass, background as _in_memory, parse_memory

__all__ = ["background"]


def _boxed(value, ndim):
    out = np.empty((1,) * ndim, dtype=object)
    out.flat[0] = value
    return out


def _first_pass(block, y0, y1, method, threads):
    """A tile band's first pass, centred on the median of its first chunk of frames."""
    rows = block[:, y0:y1]
    return Pass(rows.shape[1:], method, estimate=_in_memory(rows, method, threads=threads))


def _count_block(block, plans, threads, block_info=None):
    """A chunk's counts against its tile's pass (plans: (tile row, tile column) -> pass and
    the band's rows)."""
    location = block_info[0]["chunk-location"]
    pass_, y0, y1 = plans[location[1], location[2]]
    return _boxed(pass_.count(block[:, y0:y1], threads=threads), block.ndim)


def _sum(counts):
    """The sum of a list of counts (or of chunks' boxed counts), in a new object: the inputs
    may still be wanted elsewhere."""
    counts = [c.flat[0] if isinstance(c, np.ndarray) else c for c in counts]
    if len(counts) == 1:
        return counts[0]
    total = counts[0] + counts[1]
    for more in counts[2:]:
        total += more
    return total


def _next_pass(counts):
    return _sum(counts).next()


def _tree(counts, split_every):
    """The next pass from one counts per chunk: sums of split_every neighbours, level after
    level, so that no task holds more than split_every + 1 counts."""
    while len(counts) > split_every:
        counts = [dask.delayed(_sum, pure=True)(counts[i:i + split_every])
                  for i in range(0, len(counts), split_every)]
    return dask.delayed(_next_pass, pure=True)(counts)


def _band_rows(array, tile, method, budget, split_every):
    """Rows of a tile counted in one series of passes: the whole tile unless a task's share,
    a chunk and split_every + 1 counts, would outgrow the budget."""
    height = tile[0]
    if not budget:
        return height
    row_counts = Pass((1,) + tile[1:], method).nbytes
    chunk = max(array.chunks[0]) * int(np.prod(tile))
    rows = (budget - chunk) // ((split_every + 1) * row_counts)
    if rows < 1:
        raise ValueError(
            f"a memory budget of {budget / 2**20:.1f} MiB is too small for chunks of "
            f"{chunk / 2**20:.1f} MiB and their counts: give more memory or smaller chunks"
        )
    return min(height, rows)


def background(array, method="median", *, memory=None, split_every=8, estimate=True, threads=1, progress=None):
    """The per-pixel, per-channel median or average of a Dask array (N, H, W) or (N, H, W, C).

    array
        uint8, chunked in time and space as it is (the channel axis is made one chunk).
        Every pass reads the array again: persist it first when it is expensive to make and
        fits the cluster, or leave it lazy to keep the cluster's memory small. A chunk's
        counts take about 42 bytes a pixel channel for the median, whatever its frame count,
        so chunks of 100 frames or more keep the counts that travel small beside the frames.
    method
        "median" (the value at index N // 2 of the sorted values, the upper middle for an
        even N) or "average" (rounded half to even), as ``pelundo.background``.
    memory
        the most a task may hold (bytes or "512M"): a chunk and split_every + 1 counts of a
        band of its rows. When a tile's counts do not fit, its rows are counted band after
        band, each band in its own passes. Default: whole tiles.
    split_every
        counts summed per task of the tree reduction.
    estimate
        median: centre the first pass on the median of each tile's first chunk of frames,
        so a still scene is known after one pass over the array (plus that chunk).
    threads
        threads each counting task uses (Dask's workers already run tasks side by side).
    progress
        callable ``progress(stage, fraction)`` called on the client after every pass.

    Runs on whatever scheduler is current: the default one, or a ``dask.distributed`` client.
    """
    if method not in ("median", "average"):
        raise ValueError(f"unknown method {method!r} (use 'median' or 'average')")
    array = da.asarray(array)
    if array.ndim not in (3, 4):
        raise ValueError(f"the frames must be (N, H, W) or (N, H, W, C), not of {array.ndim} dimensions")
    if array.dtype != np.uint8:
        raise TypeError(f"the frames must hold uint8 values, not {array.dtype}")
    if array.ndim == 4 and array.shape[3] not in (1, 3, 4):
        raise ValueError(f"the frames must have 1, 3 or 4 channels, not {array.shape[3]}")
    if array.shape[0] == 0 or 0 in array.shape[1:]:
        raise ValueError("no frames to build from")
    if array.ndim == 4 and array.numblocks[3] != 1:
        array = array.rechunk({3: -1})
    if split_every < 2:
        raise ValueError("split_every must be at least 2")
    budget = parse_memory(memory)
    ndim = array.ndim
    meta = np.empty((0,) * ndim, dtype=object)

    out = np.zeros(array.shape[1:], dtype=np.uint8)
    y_at = np.cumsum((0,) + array.chunks[1])
    x_at = np.cumsum((0,) + array.chunks[2])
    # (tile row, tile column, band's first and last row in the tile); bands of one index are
    # counted together, one index after the other.
    waves = {}
    for j, height in enumerate(array.chunks[1]):
        for k, width in enumerate(array.chunks[2]):
            tile = (height, width) + array.shape[3:]
            rows = _band_rows(array, tile, method, budget, split_every)
            for b, y0 in enumerate(range(0, height, rows)):
                waves.setdefault(b, []).append((j, k, y0, min(height, y0 + rows)))

    passes = 0
    for wave in waves.values():
        if method == "median" and estimate:
            plans = dask.compute(*[
                dask.delayed(_first_pass)(array.blocks[0, j, k], y0, y1, method, threads)
                for j, k, y0, y1 in wave
            ])
        else:
            plans = [Pass((y1 - y0,) + array.chunks[2][k:k + 1] + array.shape[3:], method)
                     for j, k, y0, y1 in wave]
        open_bands = list(zip(wave, plans))
        while open_bands:
            # One map over the whole array, so that counting fuses with whatever makes a chunk
            # (no chunk travels); only the open tiles' columns are computed.
            plans = dask.delayed({(j, k): (plan, y0, y1) for (j, k, y0, y1), plan in open_bands},
                                 name=f"pelundo-pass-{uuid.uuid4().hex}")
            counts = array.map_blocks(_count_block, plans=plans, threads=threads, dtype=object,
                                      chunks=tuple((1,) * n for n in array.numblocks), meta=meta)
            reductions = [_tree(list(counts.blocks[:, j, k].to_delayed().ravel()), split_every)
                          for (j, k, _, _), _ in open_bands]
            nexts = dask.compute(*reductions)
            passes += 1
            still_open = []
            for ((j, k, y0, y1), _), plan in zip(open_bands, nexts):
                if plan.done:
                    out[y_at[j] + y0:y_at[j] + y1, x_at[k]:x_at[k + 1]] = plan.result()
                else:
                    still_open.append(((j, k, y0, y1), plan))
            open_bands = still_open
            if progress is not None:
                progress(f"pass {passes}", None)
    return out
