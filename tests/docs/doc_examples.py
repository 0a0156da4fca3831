#!/usr/bin/env python3
"""Runs every example of README.md and docs/*.md against a build, on small files.

A fenced block marked ``sh`` or ``python`` is an example and is run: shell blocks with bash
(-e, -o pipefail), Python blocks with the given interpreter, each in a scratch folder holding
the files the examples name (frames/, burst/, street.mkv, cams/, hosts, build). A block is not
run only when the line before it says why: ``<!-- not run: reason -->``; ``<!-- run with:
VAR=value ... -->`` sets variables for the next block. Blocks that name burst/ need the real
frames of ../shared/data/highway and are skipped when that folder is absent.

doc_examples.py SOURCE_DIR BUILD_DIR PYTHON MAKE_CLIP
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

FENCE = re.compile(r"^```(\w*)\s*$")
NOT_RUN = re.compile(r"^<!-- not run: (.+) -->$")
RUN_WITH = re.compile(r"^<!-- run with: (.+) -->$")


def blocks(path):
    """(line, language, code, reason not run or None, extra environment) of each fenced block."""
    lines = open(path, encoding="utf-8").read().split("\n")
    i = 0
    while i < len(lines):
        m = FENCE.match(lines[i])
        if not m:
            i += 1
            continue
        start, lang = i, m.group(1)
        j = i + 1
        while j < len(lines) and not lines[j].startswith("```"):
            j += 1
        before = lines[start - 1] if start > 0 else ""
        reason = NOT_RUN.match(before)
        env = {}
        run_with = RUN_WITH.match(before)
        if run_with:
            env = dict(pair.split("=", 1) for pair in run_with.group(1).split())
        yield start + 1, lang, "\n".join(lines[start + 1:j]), reason.group(1) if reason else None, env
        i = j + 1


def fixtures(scratch, build, make_clip, highway):
    """The files the examples name, small."""
    from PIL import Image  # Debian's python3-pil, installed by scripts/install-deps
    import numpy as np

    frames = os.path.join(scratch, "frames")
    os.makedirs(frames)
    rng = np.random.default_rng(5)
    base = rng.integers(0, 256, (120, 160, 3), dtype=np.uint8)
    for i in range(7):
        frame = base.copy()
        frame[40:70, i * 20:i * 20 + 30] = (250, 20, 20)
        Image.fromarray(frame).save(os.path.join(frames, f"{i + 1}.png"))
    if highway:
        shutil.copytree(highway, os.path.join(scratch, "burst"))
    subprocess.run([make_clip, os.path.join(scratch, "street.mkv"), "60", "160", "120"], check=True)
    os.makedirs(os.path.join(scratch, "cams"))
    for name in ("north", "south"):
        subprocess.run([make_clip, os.path.join(scratch, "cams", f"{name}.mkv"), "15", "96", "64"], check=True)
    with open(os.path.join(scratch, "hosts"), "w") as f:
        f.write("localhost slots=4\n")
    os.symlink(build, os.path.join(scratch, "build"))
    os.makedirs(os.path.join(scratch, "home"))


def main():
    source, build, python, make_clip = sys.argv[1:5]
    highway = os.path.join(source, "..", "shared", "data", "highway")
    highway = highway if os.path.isdir(highway) else None
    pages = [os.path.join(source, "README.md")] + sorted(
        os.path.join(source, "docs", name) for name in os.listdir(os.path.join(source, "docs")) if name.endswith(".md"))
    failed, ran, skipped = [], 0, []
    for page in pages:
        for line, lang, code, reason, extra in blocks(page):
            where = f"{os.path.relpath(page, source)}:{line}"
            if lang not in ("sh", "python"):
                continue
            if reason:
                skipped.append(f"{where}: {reason}")
                continue
            if "burst/" in code and not highway:
                skipped.append(f"{where}: needs ../shared/data/highway")
                continue
            with tempfile.TemporaryDirectory() as scratch:
                fixtures(scratch, build, make_clip, highway)
                env = dict(os.environ)
                env.update({
                    "PATH": os.path.join(build, "bin") + ":/usr/bin:/bin",
                    "PYTHONPATH": os.path.join(build, "python"),
                    "HOME": os.path.join(scratch, "home"),
                    "QT_QPA_PLATFORM": "offscreen",
                    "OMPI_ALLOW_RUN_AS_ROOT": "1", "OMPI_ALLOW_RUN_AS_ROOT_CONFIRM": "1",
                    "OMPI_MCA_btl_vader_single_copy_mechanism": "none", "OMPI_MCA_rmaps_base_oversubscribe": "1",
                    "PMIX_MCA_gds": "hash",
                })
                env.pop("XDG_DATA_HOME", None)
                env.pop("XDG_CONFIG_HOME", None)
                env.update(extra)
                command = ["bash", "-e", "-o", "pipefail", "-c", code] if lang == "sh" else [python, "-c", code]
                try:
                    done = subprocess.run(command, cwd=scratch, env=env, capture_output=True, text=True, timeout=300)
                    ok, output = done.returncode == 0, done.stdout + done.stderr
                except subprocess.TimeoutExpired:
                    ok, output = False, "timed out after 300 s"
                ran += 1
                print(f"{'ok  ' if ok else 'FAIL'} {where} ({lang})")
                if not ok:
                    failed.append(f"{where}:\n{code}\n--- output ---\n{output[-3000:]}")
    for s in skipped:
        print(f"not run {s}")
    for f in failed:
        print(f"\n=== failed: {f}")
    print(f"\n{ran} examples run, {len(failed)} failed, {len(skipped)} not run")
    return 1 if failed or ran == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
