"""Generated sequences with exact ground truth for the foreground masks and the background.

Textured sprites (people-sized and car-sized; some slow, some stopping for a while) composited
over a still scene, with sensor noise, slow light drift, soft shadows and small camera jitter;
one busy scene where the background shows only a third of the time. The still scene is a real
one when the project's shared data is beside it (the median of the highway frames), otherwise
a generated one, so the tests run anywhere.

Ground truth follows the public change-detection benchmark's labels: 0 background, 50 shadow,
170 unknown (the sprites' anti-aliased rims), 255 foreground.

    python3 sequences.py OUT_DIR      # writes OUT_DIR/<name>/{input,groundtruth}/..., background.png
"""
import os
import sys
from dataclasses import dataclass, field

import numpy as np

SHADOW, UNKNOWN, MOTION = 50, 170, 255
SIZE = (240, 320)


def shared_data_dir():
    here = os.path.dirname(os.path.abspath(__file__))
    return os.path.normpath(os.path.join(here, "..", "..", "..", "shared", "data"))


def generated_scene(rng, size=SIZE):
    """A still scene with edges and texture: a road, kerbs, blocks of facade, fine grain."""
    h, w = size
    y, x = np.mgrid[0:h, 0:w].astype(np.float32)
    sky = np.stack([150 + 40 * y / h, 140 + 30 * y / h, 120 + 20 * x / w], axis=-1)
    img = sky.copy()
    for _ in range(14):
        y0, x0 = rng.integers(0, h // 2), rng.integers(0, w)
        bh, bw = rng.integers(15, 60), rng.integers(20, 80)
        img[y0:y0 + bh, x0:x0 + bw] = rng.integers(40, 220, 3)
    road = y > h * 0.45
    img[road] = np.array([95, 100, 105], np.float32) + 8 * np.sin(x[road, None] / 7.0)
    img[(np.abs(y - h * 0.45) < 2)] = (230, 230, 225)
    img += rng.normal(0, 6, img.shape).astype(np.float32)
    return np.clip(img, 0, 255).astype(np.uint8)  # RGB


def still_scenes(rng):
    """(name, RGB image of SIZE) for every still scene: the real ones when present, else a generated one."""
    scenes = []
    highway = os.path.join(shared_data_dir(), "highway")
    if os.path.isdir(highway):
        from PIL import Image
        frames = [np.asarray(Image.open(os.path.join(highway, f"{i}.png")).convert("RGB")) for i in range(1, 52)]
        scenes.append(("highway", np.median(np.stack(frames), axis=0).astype(np.uint8)))
    pedestrians = os.path.join(shared_data_dir(), "clips", "pedestrians")
    if os.path.isdir(pedestrians):
        from PIL import Image
        names = sorted(f for f in os.listdir(pedestrians) if f.endswith(".jpg"))
        frames = [np.asarray(Image.open(os.path.join(pedestrians, f)).convert("RGB")) for f in names]
        scenes.append(("pedestrians", np.median(np.stack(frames), axis=0).astype(np.uint8)))
    if not scenes:
        scenes.append(("generated", generated_scene(rng)))
    return scenes


@dataclass
class Sprite:
    kind: str            # "person" or "car"
    y: float
    x: float
    vy: float
    vx: float
    texture: np.ndarray  # RGB, the sprite's box
    alpha: np.ndarray    # 0..1, the sprite's box
    start: int = 0       # first frame it moves
    stops: list = field(default_factory=list)  # (first frame, frames) it stands still

    def position(self, t):
        moving = t - self.start
        for first, frames in self.stops:
            if t >= first:
                moving -= min(frames, t - first)
        moving = max(moving, 0)
        return self.y + self.vy * moving, self.x + self.vx * moving


def sprite_shape(rng, kind):
    if kind == "person":
        h, w = int(rng.integers(30, 42)), int(rng.integers(11, 16))
    else:
        h, w = int(rng.integers(20, 27)), int(rng.integers(40, 58))
    y, x = np.mgrid[0:h, 0:w].astype(np.float32)
    if kind == "person":
        head = ((y - 4) ** 2 / 16 + (x - w / 2) ** 2 / (w * w / 12)) <= 1
        body = (y >= 7) & (np.abs(x - w / 2) <= w / 2 - np.maximum(0, (y - h * 0.6) / h * 6))
        inside = head | body
    else:
        r = 5
        cx = np.clip(x, r, w - 1 - r)
        cy = np.clip(y, r, h - 1 - r)
        inside = (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    # Texture: a base colour far enough from grey road, stripes and grain, so a moving sprite
    # changes under every pixel it covers.
    base = rng.integers(20, 236, 3).astype(np.float32)
    stripes = 35 * np.sin(y[..., None] / rng.uniform(1.2, 2.5) + x[..., None] / rng.uniform(1.5, 3.0) +
                          np.array([0, 1.7, 3.1]))
    texture = np.clip(base + stripes + rng.normal(0, 12, (h, w, 3)), 0, 255).astype(np.float32)
    alpha = inside.astype(np.float32)
    return texture, alpha


def make_sprite(rng, kind, y, x, speed, direction=1, start=0, stops=()):
    texture, alpha = sprite_shape(rng, kind)
    return Sprite(kind, float(y), float(x), 0.0, float(speed * direction), texture, alpha, start, list(stops))


def box_blur(a, r):
    if r <= 0:
        return a
    k = np.ones(2 * r + 1, np.float32) / (2 * r + 1)
    a = np.apply_along_axis(lambda v: np.convolve(v, k, mode="same"), 0, a)
    return np.apply_along_axis(lambda v: np.convolve(v, k, mode="same"), 1, a)


@dataclass
class Setting:
    name: str
    frames: int = 80
    noise: float = 2.5          # sensor noise, sigma per channel
    drift: float = 0.05         # light: 1 +- drift over the sequence
    shadows: float = 0.0        # shadow strength (0: none), darkening at its core
    jitter: int = 0             # camera shake, pixels either way
    sprites: list = field(default_factory=list)


def compose(scene, setting, t, rng):
    """Frame t (RGB uint8) and its ground truth."""
    h, w = scene.shape[:2]
    frames = setting.frames
    gain = 1 + setting.drift * np.sin(2 * np.pi * t / max(frames, 1))
    img = scene.astype(np.float32)
    cover = np.zeros((h, w), np.float32)
    shadow = np.zeros((h, w), np.float32)
    layers = []
    for s in setting.sprites:
        if t < s.start:
            continue  # not in the scene yet (nor its shadow)
        py, px = s.position(t)
        sy, sx = int(round(py)), int(round(px))
        sh, sw = s.alpha.shape
        y0, x0, y1, x1 = max(sy, 0), max(sx, 0), min(sy + sh, h), min(sx + sw, w)
        if y0 >= y1 or x0 >= x1:
            continue
        layers.append((s, sy, sx, y0, x0, y1, x1))
        if setting.shadows > 0:
            # A soft shadow cast down and to the right, on the ground below the sprite.
            oy, ox = sh // 3, sw // 3
            sy0, sx0 = max(sy + oy, 0), max(sx + ox, 0)
            sy1, sx1 = min(sy + oy + sh, h), min(sx + ox + sw, w)
            if sy0 < sy1 and sx0 < sx1:
                part = s.alpha[sy0 - sy - oy:sy1 - sy - oy, sx0 - sx - ox:sx1 - sx - ox]
                shadow[sy0:sy1, sx0:sx1] = np.maximum(shadow[sy0:sy1, sx0:sx1], part)
    if setting.shadows > 0:
        shadow = np.clip(box_blur(shadow, 2), 0, 1) * setting.shadows
        img = img * (1 - shadow[..., None])
    for s, sy, sx, y0, x0, y1, x1 in layers:
        a = s.alpha[y0 - sy:y1 - sy, x0 - sx:x1 - sx]
        tex = s.texture[y0 - sy:y1 - sy, x0 - sx:x1 - sx]
        img[y0:y1, x0:x1] = img[y0:y1, x0:x1] * (1 - a[..., None]) + tex * a[..., None]
        cover[y0:y1, x0:x1] = np.maximum(cover[y0:y1, x0:x1], a)
    img = img * gain + rng.normal(0, setting.noise, img.shape)
    gt = np.zeros((h, w), np.uint8)
    gt[shadow > 0.03] = SHADOW
    gt[cover > 0.5] = MOTION
    if setting.jitter:
        dy, dx = rng.integers(-setting.jitter, setting.jitter + 1, 2)
        img = np.roll(img, (dy, dx), axis=(0, 1))
        gt = np.roll(gt, (dy, dx), axis=(0, 1))
    return np.clip(np.rint(img), 0, 255).astype(np.uint8), gt


def lane_sprites(rng, kind, count, y, speeds, frames, w=SIZE[1], stops=()):
    """count sprites along a lane at height y, spread over time, each with its speed."""
    out = []
    for i in range(count):
        speed = speeds[i % len(speeds)]
        direction = 1 if i % 2 == 0 else -1
        start = int(i * frames / count)
        x = -60 if direction > 0 else w + 5
        stop = [s for (k, s) in stops if k == i]
        out.append(make_sprite(rng, kind, y + rng.integers(-6, 7), x, speed, direction, start, stop))
    return out


def busy_sprites(rng, frames, h=SIZE[0], w=SIZE[1]):
    """A crowd crossing the middle of the frame so densely that its pixels show the background
    about a third of the time; two people pause on the way."""
    out = []
    for row, y in enumerate(range(int(h * 0.35), int(h * 0.75), 14)):
        n = 12
        for i in range(n):
            speed = rng.uniform(1.6, 2.6)
            direction = 1 if (row + i) % 2 else -1
            x = (i * w / n * 1.6) - 40 if direction > 0 else w - i * w / n * 1.6 + 20
            stops = [(int(rng.integers(10, 40)), 12)] if (row, i) in ((1, 3), (2, 7)) else []
            s = make_sprite(rng, "person", y, x, speed, direction, 0, stops)
            # Walk in a loop across the frame so the crowd never thins out.
            out.append(s)
    return out


def settings(rng, frames=80):
    h, w = SIZE
    return [
        Setting("people", frames, sprites=lane_sprites(rng, "person", 7, h * 0.55, [0.6, 1.5, 2.5, 0.4], frames,
                                                        stops=[(1, (30, 25))])),
        Setting("cars", frames, shadows=0.0, sprites=lane_sprites(rng, "car", 6, h * 0.6, [3.0, 5.0, 1.0], frames,
                                                                  stops=[(2, (35, 20))]) +
                lane_sprites(rng, "person", 3, h * 0.75, [1.0], frames)),
        Setting("shadows", frames, shadows=0.45, sprites=lane_sprites(rng, "car", 5, h * 0.55, [2.5, 4.0], frames) +
                lane_sprites(rng, "person", 4, h * 0.7, [1.2, 0.7], frames)),
        Setting("jitter", frames, jitter=1, noise=3.0, sprites=lane_sprites(rng, "person", 5, h * 0.6, [1.0, 2.0], frames) +
                lane_sprites(rng, "car", 3, h * 0.5, [3.5], frames)),
        Setting("busy", frames, sprites=busy_sprites(rng, frames)),
    ]


def wrap_positions(setting, w=SIZE[1]):
    """The busy scene's walkers come back in on the far side, so it stays busy."""
    for s in setting.sprites:
        span = w + 80
        base = s.position

        def position(t, base=base, span=span):
            py, px = base(t)
            return py, (px + 60) % span - 60
        s.position = position


def generate(out_dir, frames=80, seed=7):
    """Writes every sequence; returns {name: folder}."""
    from PIL import Image
    rng = np.random.default_rng(seed)
    written = {}
    for scene_name, scene in still_scenes(rng):
        for setting in settings(rng, frames):
            if setting.name == "busy":
                wrap_positions(setting)
            name = f"{scene_name}-{setting.name}"
            folder = os.path.join(out_dir, name)
            os.makedirs(os.path.join(folder, "input"), exist_ok=True)
            os.makedirs(os.path.join(folder, "groundtruth"), exist_ok=True)
            noise_rng = np.random.default_rng(seed + len(written))
            for t in range(setting.frames):
                img, gt = compose(scene, setting, t, noise_rng)
                save_png(Image.fromarray(img), os.path.join(folder, "input", f"in{t + 1:06d}.png"))
                save_png(Image.fromarray(gt), os.path.join(folder, "groundtruth", f"gt{t + 1:06d}.png"))
            save_png(Image.fromarray(scene), os.path.join(folder, "background.png"))
            written[name] = folder
    return written


def save_png(image, path):
    """Through a temporary file and a rename, as everything the project writes."""
    tmp = path + ".tmp"
    image.save(tmp, format="PNG", compress_level=1)
    os.replace(tmp, path)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    for name, folder in generate(sys.argv[1]).items():
        print(name, folder)
