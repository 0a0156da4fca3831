"""Pelundo from Python: the exact per-pixel median (or average) of many frames.

``background(frames)`` takes a numpy stack, a sequence of frames, image and video paths, or
any re-iterable, and returns one frame: per pixel and per channel the median (or average) of
all frames, so whatever moved through the scene disappears. Stacks are read where they lie;
frames that do not fit the memory budget are counted pass after pass in bounded memory,
with the same result byte for byte.

``foreground(frames)`` yields each frame's mask against that background (0 background, 255
foreground, 127 shadow when asked).

``follow(url_or_path, window=..., sample=..., every=...)`` yields ``(time, plate)`` pairs: the
exact median of a live stream's last window, kept current (``pelundo.live``).

``Pass`` and ``Counts`` are the counting engine's pieces for schedulers of your own (counts
of blocks add up and pickle); ``pelundo.dask.background`` uses them on Dask arrays.
"""

import errno
import os

import numpy as np

from . import _pelundo
from ._pelundo import Counts, Pass, default_memory
from .live import follow

__all__ = ["background", "foreground", "follow", "Pass", "Counts", "default_memory", "parse_memory"]

_SELECTION = ("step", "frames", "start", "duration")
_UNITS = {"": 1, "K": 1 << 10, "M": 1 << 20, "G": 1 << 30, "T": 1 << 40}


def parse_memory(memory):
    """Bytes of a budget given as a number of bytes or a text such as "512M", "1.5G"."""
    if memory is None:
        return 0
    if isinstance(memory, str):
        text = memory.strip().upper().removesuffix("B").removesuffix("I")
        unit = text[-1:] if text[-1:] in _UNITS else ""
        try:
            value = float(text[: len(text) - len(unit)])
        except ValueError:
            raise ValueError(f"memory must be bytes or a size such as '1G', not {memory!r}") from None
        memory = value * _UNITS[unit]
    memory = int(memory)
    if memory <= 0:
        raise ValueError("memory must be a positive number of bytes")
    return memory


def _is_path(value):
    return isinstance(value, (str, bytes, os.PathLike))


def _fs(path):
    """A path as text; the files are opened by their UTF-8 names, so other bytes cannot name one."""
    path = os.fspath(path)
    try:
        if isinstance(path, bytes):
            return path.decode("utf-8")
        path.encode("utf-8")  # a str from os.fsdecode() keeps other bytes as surrogates
        return path
    except UnicodeError:
        raise OSError(errno.EILSEQ, "cannot open a file whose name is not UTF-8", path) from None


def _one_shot(frames, budget):
    """The frames of an iterator that cannot start again, kept while they fit the budget."""
    kept, total = [], 0
    for i, frame in enumerate(frames):
        frame = np.asarray(frame)
        total += frame.nbytes
        if total > budget:
            raise ValueError(
                f"the frames of this one-shot iterator outgrow the memory budget of "
                f"{budget / 2**20:.0f} MiB at frame {i}: pass paths, or a re-iterable (a list, or an "
                f"object whose __iter__ starts over, read once per pass), or a larger memory="
            )
        kept.append(frame)
    return kept


# Bytes of the band of rows a stack whose frames lie along another axis than 0 is copied in.
_AXIS_TILE_BYTES = 64 << 20


def background(frames, /, method="median", *, memory=None, engine="auto", threads=None, align=None,
               progress=None, keep_going=False, even="upper", axis=0, **selection):
    """The per-pixel, per-channel median or average of frames, as one frame.

    frames
        - a uint8 numpy array (N, H, W) or (N, H, W, C), C 1, 3 or 4, C-contiguous or not:
          read where it lies, never copied (views whose rows are not packed are read a band
          of rows at a time);
        - a sequence (list, tuple) of such frames (H, W) or (H, W, C);
        - a path, or a list of paths: image files, folders (their images in natural order)
          and videos, as pelundo-bgs reads them; the result is (H, W, 3) RGB. The keywords
          ``step`` (every step-th frame), ``frames`` (that many frames spread evenly),
          ``start`` and ``duration`` (seconds) select a video's frames as on the command line;
        - any re-iterable (an object whose iter() starts over): read once per pass, so frames
          beyond the memory budget are counted in bounded memory;
        - a one-shot iterator (a generator): read once and kept in memory, which works while
          its frames fit the budget; past it, a ValueError says to pass paths or a re-iterable.

    method
        "median": every channel is the value at index N // 2 of its sorted values, i.e. the
        upper of the two middle values for an even N (``np.sort(stack, axis=0)[N // 2]``),
        where ``np.median`` takes the mean of the two middles; always one of the frames' values.
        "average": the mean rounded half to even (``np.rint(stack.mean(axis=0))``, exactly).

    even
        the median of an even number of frames: "upper" (the default, as above) or "mean", the
        mean of the two middle values as ``np.median`` takes it, which then equals
        ``np.median(stack, axis=0)`` exactly (float64). "mean" takes a numpy stack or a sequence
        of frames, and reads an inverted copy of them for the lower middle (twice the memory).
    axis
        a numpy array's axis of time (frames), e.g. -1 for a stack of shape (H, W, N) or
        (H, W, C, N); any other than 0 is read a band of rows at a time, each band copied once
        into frames of packed rows (at most _AXIS_TILE_BYTES at once), as the median and the
        average of a pixel need only that pixel's values.
    memory
        budget in bytes (or "512M", "2G"); default a quarter of the RAM. A numpy stack is
        already in memory and needs only the result beside it.
    engine
        "auto", "memory" (keep every frame) or "bounded" (count, pass after pass); same bytes.
    threads
        worker threads; default every processor this process may use.
    align
        paths only: align a hand-held burst first (True, or "translation", "euclidean",
        "similarity", "homography"), then crop to what every frame covers.
    progress
        callable ``progress(stage, fraction)``, fraction in 0..1 or None when not known; an
        exception it raises stops the build and comes out of background().
    keep_going
        paths only: skip unreadable inputs (with a warning) instead of raising.

    The engines run with the GIL released. Bad inputs raise TypeError / ValueError, and files
    that cannot be read OSError naming the file.
    """
    if not isinstance(axis, (int, np.integer)) or isinstance(axis, bool):
        raise TypeError("axis must be a whole number")
    if axis != 0:
        if not isinstance(frames, np.ndarray):
            raise TypeError("axis= takes a numpy array")
        stack = np.moveaxis(frames, int(axis), 0)
        row = stack[0, 0].size * max(1, len(stack))
        rows = max(1, _AXIS_TILE_BYTES // max(1, row))
        kw = dict(memory=memory, engine=engine, threads=threads, even=even)
        bands = [background(np.ascontiguousarray(stack[:, y:y + rows]), method, **kw)
                 for y in range(0, stack.shape[1], rows)]
        return np.concatenate(bands, axis=0)
    if even not in ("upper", "mean"):
        raise ValueError(f"unknown even {even!r} (use 'upper' or 'mean')")
    if even == "mean":
        if method != "median":
            raise ValueError("even='mean' is a choice of the median")
        if not (isinstance(frames, np.ndarray) or (isinstance(frames, (list, tuple)) and frames
                                                   and all(isinstance(f, np.ndarray) for f in frames))):
            raise TypeError("even='mean' takes a numpy stack or a sequence of frames")
        stack = [np.asarray(f) for f in frames] if not isinstance(frames, np.ndarray) else frames
        kw = dict(memory=memory, engine=engine, threads=threads, progress=progress)
        upper = background(stack, **kw)
        # The lower middle is the upper middle of the inverted values, inverted back.
        inverted = [np.subtract(255, f, dtype=np.uint8) for f in stack] if isinstance(stack, list) \
            else np.subtract(255, stack, dtype=np.uint8)
        lower = 255 - background(inverted, **kw).astype(np.float64)
        return (upper + lower) / 2 if len(stack) % 2 == 0 else upper.astype(np.float64)
    if method not in ("median", "average"):
        raise ValueError(f"unknown method {method!r} (use 'median' or 'average')")
    if engine not in ("auto", "memory", "bounded"):
        raise ValueError(f"unknown engine {engine!r} (use 'auto', 'memory' or 'bounded')")
    unknown = set(selection) - set(_SELECTION)
    if unknown:
        raise TypeError(f"background() got unexpected keyword(s): {', '.join(sorted(unknown))}")
    budget = parse_memory(memory)
    threads = 0 if threads is None else int(threads)
    if progress is not None and not callable(progress):
        raise TypeError("progress must be callable")

    paths = None
    if _is_path(frames):
        paths = [_fs(frames)]
    elif isinstance(frames, (list, tuple)) and frames and all(_is_path(p) for p in frames):
        paths = [_fs(p) for p in frames]
    if paths is not None:
        if align is True:
            align = ""
        elif align is False:
            align = None
        sel = {"step": 1, "frames": 0, "start": 0.0, "duration": 0.0}
        for key, value in selection.items():
            if value is not None:
                sel[key] = value
        return _build_files(paths, method, budget, engine, threads, align, sel, keep_going, progress)

    if selection:
        raise TypeError("step, frames, start and duration select frames of videos and image files: pass paths")
    if align not in (None, False):
        raise TypeError("align works on paths (image files, folders, videos)")

    if isinstance(frames, np.ndarray):
        if engine == "bounded":
            return _pelundo.build_iterable(frames, len(frames), method, budget, engine, threads, progress)
        return _pelundo.build_stack(frames, method, threads, progress)
    if isinstance(frames, (list, tuple)) and all(isinstance(f, np.ndarray) for f in frames):
        if engine == "bounded":
            return _pelundo.build_iterable(frames, len(frames), method, budget, engine, threads, progress)
        return _pelundo.build_list(frames, method, threads, progress)
    try:
        iterator = iter(frames)
    except TypeError:
        raise TypeError(
            f"frames must be a numpy array, frames, paths or an iterable of frames, not {type(frames).__name__}"
        ) from None
    if iterator is frames:
        kept = _one_shot(iterator, budget or default_memory())
        if not kept:
            raise ValueError("no frames to build from")
        return _pelundo.build_list(kept, method, threads, progress)
    try:
        expected = len(frames)
    except TypeError:
        expected = 0
    return _pelundo.build_iterable(frames, expected, method, budget, engine, threads, progress)


def _build_files(paths, method, budget, engine, threads, align, sel, keep_going, progress):
    for key in ("step", "frames"):
        if not isinstance(sel[key], (int, np.integer)) or isinstance(sel[key], bool):
            raise TypeError(f"{key} must be a whole number")
    return _pelundo.build_files(paths, method, budget, engine, threads, align, int(sel["step"]),
                                int(sel["frames"]), float(sel["start"]), float(sel["duration"]),
                                bool(keep_going), progress)


_background = background


class _Deviations:
    """|frame - background| for every frame, then zero frames so that the engine's median is the
    wanted quantile of each pixel's deviations (N frames and N (1 - 2 q) zeros put it at q N)."""

    def __init__(self, frames, background, quantile):
        self.frames, self.background = frames, background.astype(np.int16)
        self.quantile = quantile

    def __iter__(self):
        n = 0
        for frame in self.frames:
            n += 1
            yield np.abs(np.asarray(frame, np.int16) - self.background).astype(np.uint8)
        zero = np.zeros(self.background.shape, np.uint8)
        for _ in range(int(np.floor(n * (1 - 2 * self.quantile)))):
            yield zero


def foreground(frames, /, background=None, *, method="median", threshold=None, shadows=False, memory=None,
               threads=None, min_blob=-1, max_hole=-1):
    """One mask per frame, yielded as a (H, W) uint8 array: 0 where the frame shows the background,
    255 where something else is in front of it, 127 for a shadow (darker, the same colour) when
    ``shadows``. The same masks as ``pelundo-bgs --masks``.

    frames
        a uint8 numpy array (N, H, W) or (N, H, W, C), a sequence of frames, or a re-iterable
        of frames (read three times: background, spread, masks); C 1, 3 or 4 (a fourth channel
        does not count).
    background
        the frames' background, (H, W) or (H, W, C) as the frames; default
        ``pelundo.background(frames, method)``.
    threshold
        the least difference (0-255) a channel must show to count (default 20); pixels that
        vary more over the frames need more.
    min_blob, max_hole
        foreground blobs up to this many pixels are dropped, holes up to this size filled;
        -1 scales them with the frame.
    """
    if isinstance(frames, np.ndarray):
        if frames.ndim not in (3, 4):
            raise ValueError("frames must be (N, H, W) or (N, H, W, C)")
    elif _is_path(frames) or (isinstance(frames, (list, tuple)) and frames and all(_is_path(p) for p in frames)):
        raise TypeError("foreground() takes numpy frames; read files with pelundo-bgs --masks")
    elif iter(frames) is frames:
        frames = _one_shot(frames, parse_memory(memory) or default_memory())
    floor = _pelundo.MASK_FLOOR if threshold is None else int(threshold)
    if not 0 <= floor <= 255:
        raise ValueError("threshold must be from 0 to 255")
    if background is None:
        background = _background(frames, method, memory=memory, threads=threads)
    background = np.ascontiguousarray(background, np.uint8)
    spread = _background(_Deviations(frames, background, _pelundo.MASK_QUANTILE), "median",
                                     memory=memory, threads=threads)
    model = _pelundo.MaskModel(background, spread, floor, _pelundo.MASK_SPREAD, bool(shadows), int(min_blob),
                               int(max_hole))
    # The model is made here, so bad arguments raise at the call; the masks come as asked for.
    return (model.mask(np.asarray(frame)) for frame in frames)
