# Shared references for the Python package's tests: plain numpy, obviously right.
import numpy as np
import pytest


def median_ref(stack):
    """The value at index N // 2 of each channel's sorted values (the upper middle)."""
    return np.sort(stack, axis=0)[len(stack) // 2]


def average_ref(stack):
    """Each channel's mean rounded half to even, in integers."""
    n = len(stack)
    q, r = np.divmod(stack.sum(axis=0, dtype=np.uint64), np.uint64(n))
    up = (2 * r > n) | ((2 * r == n) & (q % 2 == 1))
    return (q + up).astype(np.uint8)


REFERENCES = {"median": median_ref, "average": average_ref}


@pytest.fixture
def rng():
    return np.random.default_rng(27)
