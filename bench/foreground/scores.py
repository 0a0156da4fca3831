"""Scores written from the published definitions of the public change-detection and
background-modelling benchmarks.

Masks against ground truth (per sequence, from the counts summed over its frames): a mask
pixel of 255 is positive, anything else (0, a shadow's 127) negative; a ground-truth pixel of
255 is positive, 0 negative, and 50 (shadow), 85 (outside the region of interest) and 170
(unknown) are not counted.
    recall = TP / (TP + FN)          precision = TP / (TP + FP)
    specificity = TN / (TN + FP)     F = 2 P R / (P + R)
    PWC = 100 (FN + FP) / (TP + FN + FP + TN)

Backgrounds against a ground-truth background, on the luma (0.2989 R + 0.5870 G + 0.1140 B):
    AGE    the mean absolute difference
    pEPs   the share of error pixels: absolute difference above 20
    pCEPs  the share of clustered error pixels: error pixels whose four neighbours are error
           pixels too (the error map eroded by a 4-neighbour cross)
    PSNR   10 log10(255^2 / MSE), the MSE over every colour channel
    MS-SSIM  Wang, Simoncelli and Bovik's multi-scale SSIM on the luma: 5 scales, weights
           0.0448 0.2856 0.3001 0.2363 0.1333, an 11-tap Gaussian window of sigma 1.5,
           K1 0.01, K2 0.03, each scale halved by a 2 x 2 average (not a number for images
           under 176 pixels a side, where the coarsest scale cannot hold the window)
"""
import numpy as np

POSITIVE, NEGATIVE = 255, 0
EP_THRESHOLD = 20


class MaskCounts:
    def __init__(self):
        self.tp = self.fp = self.fn = self.tn = 0

    def add(self, mask, truth):
        mask = np.asarray(mask)
        truth = np.asarray(truth)
        if mask.shape != truth.shape:
            raise ValueError(f"mask {mask.shape} and ground truth {truth.shape} differ in size")
        counted = (truth == POSITIVE) | (truth == NEGATIVE)
        pos = mask == POSITIVE
        gpos = truth == POSITIVE
        self.tp += int(np.count_nonzero(pos & gpos & counted))
        self.fp += int(np.count_nonzero(pos & ~gpos & counted))
        self.fn += int(np.count_nonzero(~pos & gpos & counted))
        self.tn += int(np.count_nonzero(~pos & ~gpos & counted))
        return self

    def scores(self):
        tp, fp, fn, tn = self.tp, self.fp, self.fn, self.tn
        recall = tp / (tp + fn) if tp + fn else 0.0
        precision = tp / (tp + fp) if tp + fp else 0.0
        specificity = tn / (tn + fp) if tn + fp else 0.0
        f = 2 * precision * recall / (precision + recall) if precision + recall else 0.0
        total = tp + fp + fn + tn
        pwc = 100.0 * (fn + fp) / total if total else 0.0
        return {"recall": recall, "precision": precision, "specificity": specificity, "F": f, "PWC": pwc}


def mask_scores(masks, truths):
    counts = MaskCounts()
    for m, t in zip(masks, truths):
        counts.add(m, t)
    return counts.scores()


def luma(rgb):
    rgb = np.asarray(rgb, np.float64)
    if rgb.ndim == 2:
        return rgb
    return 0.2989 * rgb[..., 0] + 0.5870 * rgb[..., 1] + 0.1140 * rgb[..., 2]


def _gaussian(n=11, sigma=1.5):
    x = np.arange(n) - (n - 1) / 2
    g = np.exp(-x * x / (2 * sigma * sigma))
    return g / g.sum()


def _filter_valid(img, k):
    """Separable filter, keeping only where the window fits (as the reference implementation)."""
    n = len(k)
    rows = np.lib.stride_tricks.sliding_window_view(img, n, axis=1) @ k
    return np.lib.stride_tricks.sliding_window_view(rows, n, axis=0) @ k


def _ssim_parts(a, b, k1=0.01, k2=0.03, peak=255.0):
    g = _gaussian()
    c1, c2 = (k1 * peak) ** 2, (k2 * peak) ** 2
    mu_a, mu_b = _filter_valid(a, g), _filter_valid(b, g)
    saa = _filter_valid(a * a, g) - mu_a ** 2
    sbb = _filter_valid(b * b, g) - mu_b ** 2
    sab = _filter_valid(a * b, g) - mu_a * mu_b
    cs = (2 * sab + c2) / (saa + sbb + c2)
    lum = (2 * mu_a * mu_b + c1) / (mu_a ** 2 + mu_b ** 2 + c1)
    return float(np.mean(lum * cs)), float(np.mean(cs))


def _halve(img):
    h, w = img.shape[0] // 2 * 2, img.shape[1] // 2 * 2
    img = img[:h, :w]
    return 0.25 * (img[0::2, 0::2] + img[1::2, 0::2] + img[0::2, 1::2] + img[1::2, 1::2])


def ms_ssim(a, b):
    weights = np.array([0.0448, 0.2856, 0.3001, 0.2363, 0.1333])
    a, b = luma(a), luma(b)
    if min(a.shape) >> (len(weights) - 1) < 11:
        return float("nan")  # the coarsest scale must still hold the 11-tap window
    result = 1.0
    for i, w in enumerate(weights):
        ssim, cs = _ssim_parts(a, b)
        if i == len(weights) - 1:
            result *= max(ssim, 0.0) ** w
        else:
            result *= max(cs, 0.0) ** w
            a, b = _halve(a), _halve(b)
    return float(result)


def background_scores(background, truth):
    background = np.asarray(background)
    truth = np.asarray(truth)
    if background.shape != truth.shape:
        raise ValueError(f"background {background.shape} and ground truth {truth.shape} differ in size")
    diff = np.abs(luma(background) - luma(truth))
    errors = diff > EP_THRESHOLD
    # Erosion by the 4-neighbour cross: a pixel stays when it and its four neighbours are errors
    # (pixels beyond the edge count as no error).
    padded = np.pad(errors, 1, constant_values=False)
    clustered = (padded[1:-1, 1:-1] & padded[:-2, 1:-1] & padded[2:, 1:-1] & padded[1:-1, :-2] & padded[1:-1, 2:])
    mse = float(np.mean((background.astype(np.float64) - truth.astype(np.float64)) ** 2))
    psnr = float("inf") if mse == 0 else 10 * np.log10(255.0 ** 2 / mse)
    return {"AGE": float(diff.mean()), "pEPs": float(errors.mean()), "pCEPs": float(clustered.mean()),
            "PSNR": psnr, "MS-SSIM": ms_ssim(background, truth)}
