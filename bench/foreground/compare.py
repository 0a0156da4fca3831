"""Pelundo's foreground masks beside OpenCV's MOG2 and KNN over every generated sequence, and
the clean background beside the median: the tables of the note, from one run.

    python3 compare.py PELUNDO_BGS [WORK_DIR]

MOG2 and KNN run twice per sequence: with OpenCV's defaults over the frames once ("default"),
and "tuned": their history set to the sequence's length and the frames shown once before the
scored pass, so that they start from a learned model as Pelundo does. Their shadows (127) count
as background, as Pelundo's do. Needs Debian's python3-opencv, numpy and PIL.
"""
import os
import subprocess
import sys
import tempfile

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import scores  # noqa: E402
import sequences  # noqa: E402


def read_folder(folder, prefix):
    from PIL import Image
    names = sorted(f for f in os.listdir(folder) if f.startswith(prefix) and f.endswith(".png"))
    return [np.asarray(Image.open(os.path.join(folder, n))) for n in names]


def pelundo(bgs, seq, out, method="median", extra=()):
    os.makedirs(out, exist_ok=True)
    cmd = [bgs, "-q", "--method", method, "-o", os.path.join(out, "background.png"),
           "--masks", os.path.join(out, "masks", "{index:06d}.png"), *extra, os.path.join(seq, "input")]
    subprocess.run(cmd, check=True)
    return read_folder(os.path.join(out, "masks"), ""), read_folder(out, "background")[0]


def peer(kind, frames, tuned):
    import cv2
    if kind == "MOG2":
        model = cv2.createBackgroundSubtractorMOG2(history=len(frames)) if tuned else cv2.createBackgroundSubtractorMOG2()
    else:
        model = cv2.createBackgroundSubtractorKNN(history=len(frames)) if tuned else cv2.createBackgroundSubtractorKNN()
    bgr = [f[..., ::-1].copy() for f in frames]
    if tuned:
        for f in bgr:
            model.apply(f)
    return [model.apply(f) for f in bgr]


def table(title, header, rows):
    print(f"\n{title}\n")
    print("| " + " | ".join(header) + " |")
    print("|" + "|".join("---" for _ in header) + "|")
    for r in rows:
        print("| " + " | ".join(r) + " |")


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    bgs = sys.argv[1]
    work = sys.argv[2] if len(sys.argv) > 2 else tempfile.mkdtemp(prefix="pelundo-fg-")
    seqs = sequences.generate(os.path.join(work, "sequences"))
    methods = ["Pelundo", "Pelundo clean", "MOG2", "MOG2 tuned", "KNN", "KNN tuned"]
    f_rows, pwc_rows, bg_rows = [], [], []
    sums = {m: [] for m in methods}
    for name, seq in seqs.items():
        frames = read_folder(os.path.join(seq, "input"), "in")
        truths = read_folder(os.path.join(seq, "groundtruth"), "gt")
        truth_bg = read_folder(seq, "background")[0]
        out = os.path.join(work, "out", name)
        masks, median_bg = pelundo(bgs, seq, os.path.join(out, "median"))
        clean_masks, clean_bg = pelundo(bgs, seq, os.path.join(out, "clean"), "clean")
        results = {"Pelundo": scores.mask_scores(masks, truths),
                   "Pelundo clean": scores.mask_scores(clean_masks, truths)}
        for kind in ("MOG2", "KNN"):
            results[kind] = scores.mask_scores(peer(kind, frames, False), truths)
            results[kind + " tuned"] = scores.mask_scores(peer(kind, frames, True), truths)
        for m in methods:
            sums[m].append(results[m])
        f_rows.append([name] + [f"{results[m]['F']:.3f}" for m in methods])
        pwc_rows.append([name] + [f"{results[m]['PWC']:.2f}" for m in methods])
        med = scores.background_scores(median_bg[..., :3], truth_bg)
        cln = scores.background_scores(clean_bg[..., :3], truth_bg)
        bg_rows.append([name] + [f"{med[k]:.3f}" for k in ("AGE", "pEPs", "pCEPs")] + [f"{med['PSNR']:.1f}", f"{med['MS-SSIM']:.3f}"] +
                       [f"{cln[k]:.3f}" for k in ("AGE", "pEPs", "pCEPs")] + [f"{cln['PSNR']:.1f}", f"{cln['MS-SSIM']:.3f}"])
    f_rows.append(["mean"] + [f"{np.mean([r['F'] for r in sums[m]]):.3f}" for m in methods])
    pwc_rows.append(["mean"] + [f"{np.mean([r['PWC'] for r in sums[m]]):.2f}" for m in methods])
    table("F-measure (higher is better)", ["sequence"] + methods, f_rows)
    table("PWC, % of pixels wrong (lower is better)", ["sequence"] + methods, pwc_rows)
    table("Background against the ground truth: median | clean", ["sequence", "AGE", "pEPs", "pCEPs", "PSNR", "MS-SSIM",
          "AGE", "pEPs", "pCEPs", "PSNR", "MS-SSIM"], bg_rows)
    print(f"\n(sequences and outputs in {work})")


if __name__ == "__main__":
    main()
