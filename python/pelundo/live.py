"""A background kept current from a live stream or a video file: ``pelundo.follow``."""

import datetime
import os

from . import _pelundo

_UNITS = {"ms": 0.001, "s": 1, "m": 60, "h": 3600, "d": 86400}


def parse_duration(value):
    """Seconds of a duration given as a number of seconds or a text such as "10m", "2s", "500ms"."""
    if isinstance(value, datetime.timedelta):
        seconds = value.total_seconds()
    elif isinstance(value, str):
        text = value.strip().lower()
        unit = next((u for u in ("ms", "s", "m", "h", "d") if text.endswith(u)), "")
        try:
            seconds = float(text[: len(text) - len(unit)]) * _UNITS.get(unit, 1)
        except ValueError:
            raise ValueError(f"a duration is seconds or a text such as '10m' or '2s', not {value!r}") from None
    else:
        seconds = float(value)
    if not seconds > 0:
        raise ValueError(f"a duration must be more than 0 seconds, not {value!r}")
    return seconds


def follow(source, *, window=600, sample=2, every=30, method="median", memory=None, spill=None, timeout=10,
           rtsp_transport="tcp"):
    """Yields ``(time, plate)`` while a stream plays: every ``every`` seconds, the exact median (or
    ``method="average"``) of the frames sampled every ``sample`` seconds over the last ``window``.

    ``source`` is a stream address (rtsp://, rtsps://, http(s):// MJPEG, HLS or video, udp://) or a
    video file, which is read as fast as it decodes and sampled by its timestamps. ``time`` is the
    newest sample's UTC time (a timezone-aware datetime), ``plate`` an RGB array (height, width, 3).
    Durations are seconds or texts such as "10m". The samples are kept as decoded within ``memory``
    (bytes or "512M"; default a quarter of the RAM) and go to a ring file in ``spill`` (default the
    system's temporary folder) beyond it, with the same plates. A stream that drops is opened again
    with back-off; no wait lasts longer than ``timeout``. A file ends with the plate of its last
    samples; a stream runs until the generator is closed (or Ctrl-C). Raises OSError with one line
    naming the source (its password hidden) when it cannot be read.
    """
    from . import parse_memory

    follower = _pelundo.Follower(os.fsdecode(os.fspath(source)), parse_duration(window), parse_duration(sample),
                                 parse_duration(every), method, parse_memory(memory),
                                 "" if spill is None else os.fsdecode(os.fspath(spill)), parse_duration(timeout),
                                 rtsp_transport)
    try:
        while True:
            item = follower.next_plate()
            if item is None:
                return
            msecs, plate, _ = item
            yield datetime.datetime.fromtimestamp(msecs / 1000, tz=datetime.timezone.utc), plate
    finally:
        follower.stop()
