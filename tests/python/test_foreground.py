"""pelundo-bgs --masks and --method clean on generated sequences with exact ground truth
(bench/foreground/sequences.py: over the real still scenes when ../shared/data is there, over a
generated one otherwise). The floors sit below what the method scores, with margin."""
import os
import subprocess
import sys

import numpy as np
import pytest

sys.path.insert(0, os.path.join(os.environ.get("PELUNDO_SOURCE_DIR", ""), "bench", "foreground"))
PIL = pytest.importorskip("PIL.Image")
scores = pytest.importorskip("scores")
sequences = pytest.importorskip("sequences")

# Per setting: the least F-measure of the clean method's masks.
F_FLOORS = {"people": 0.90, "cars": 0.93, "shadows": 0.85, "jitter": 0.80, "busy": 0.88}
# How much worse than the median's the clean background's AGE may be, per setting: under a
# shaking camera its still samples favour some shifts over others.
AGE_MARGINS = {"jitter": 1.5}


@pytest.fixture(scope="module")
def generated(tmp_path_factory):
    return sequences.generate(str(tmp_path_factory.mktemp("sequences")))  # the sequences the benchmark scores


def read(folder, prefix=""):
    names = sorted(f for f in os.listdir(folder) if f.startswith(prefix) and f.endswith(".png"))
    return [np.asarray(PIL.open(os.path.join(folder, n)).convert("RGB" if prefix == "background" else None))
            for n in names]


def run(seq, out, method):
    subprocess.run([os.environ["PELUNDO_BGS"], "-q", "--method", method, "-o", os.path.join(out, "background.png"),
                    "--masks", os.path.join(out, "masks", "{index:06d}.png"), os.path.join(seq, "input")], check=True)
    return read(os.path.join(out, "masks")), np.asarray(PIL.open(os.path.join(out, "background.png")).convert("RGB"))


def test_masks_and_clean_background(generated, tmp_path):
    seen = set()
    for name, seq in generated.items():
        setting = name.rsplit("-", 1)[1]
        seen.add(setting)
        truths = read(os.path.join(seq, "groundtruth"), "gt")
        truth_bg = np.asarray(PIL.open(os.path.join(seq, "background.png")).convert("RGB"))
        masks, clean_bg = run(seq, str(tmp_path / name / "clean"), "clean")
        assert len(masks) == len(truths)
        assert set(np.unique(np.concatenate([m.ravel() for m in masks]))) <= {0, 255}
        f = scores.mask_scores(masks, truths)["F"]
        assert f >= F_FLOORS[setting], f"{name}: F {f:.3f}"
        _, median_bg = run(seq, str(tmp_path / name / "median"), "median")
        clean = scores.background_scores(clean_bg, truth_bg)
        median = scores.background_scores(median_bg, truth_bg)
        if setting == "busy":
            assert median["pEPs"] > 0.05, f"{name}: the busy scene is no longer busy"
            assert clean["pEPs"] <= median["pEPs"] / 3, f"{name}: pEPs {clean['pEPs']:.3f} vs {median['pEPs']:.3f}"
        else:
            margin = AGE_MARGINS.get(setting, 0.3)
            assert clean["AGE"] <= median["AGE"] + margin, f"{name}: AGE {clean['AGE']:.2f} vs {median['AGE']:.2f}"
    assert seen == set(F_FLOORS)


def test_scorers_count_only_labelled_pixels():
    truth = np.array([[0, 255, 50, 85, 170, 255]], np.uint8)
    mask = np.array([[255, 255, 255, 255, 255, 127]], np.uint8)
    s = scores.mask_scores([mask], [truth])
    # TP 1 (second), FP 1 (first), FN 1 (the shadow-marked last), TN 0; 50/85/170 not counted.
    assert (s["precision"], s["recall"], s["PWC"]) == (0.5, 0.5, pytest.approx(200 / 3))
    bg = np.full((8, 8, 3), 100, np.uint8)
    off = bg.copy()
    off[2:5, 2:5] = 130  # a 3 x 3 block of error pixels: only its centre is clustered
    b = scores.background_scores(off, bg)
    assert b["pEPs"] == pytest.approx(9 / 64) and b["pCEPs"] == pytest.approx(1 / 64)
    assert b["AGE"] == pytest.approx(9 * 30 / 64, rel=1e-3)
    rng = np.random.default_rng(3)
    scene = rng.integers(0, 256, (200, 200, 3), dtype=np.uint8)
    noisy = [np.clip(scene + rng.normal(0, s, scene.shape), 0, 255).astype(np.uint8) for s in (10, 40)]
    assert scores.ms_ssim(scene, scene) == pytest.approx(1.0)
    assert 1 > scores.ms_ssim(noisy[0], scene) > scores.ms_ssim(noisy[1], scene) > 0
