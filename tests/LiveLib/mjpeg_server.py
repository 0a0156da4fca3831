"""Loopback servers for the live tests: HTTP MJPEG (multipart/x-mixed-replace), a stream behind a
password, a 404, and a server that accepts and then says nothing.

Run as a program: python3 mjpeg_server.py PORT [FPS]. Paths:
  /cam.mjpg   frames of a still scene crossed by a moving box, FPS a second
  /auth.mjpg  the same behind HTTP basic authentication (user, secret)
  anything else: 404
"""
import base64
import io
import socket
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from PIL import Image, ImageDraw

WIDTH, HEIGHT = 160, 120


def frame_jpeg(index):
    image = Image.new("RGB", (WIDTH, HEIGHT), (40, 90, 160))
    draw = ImageDraw.Draw(image)
    draw.rectangle((10, 70, 150, 110), fill=(90, 140, 60))
    x = (index * 7) % WIDTH
    draw.rectangle((x, 30, x + 20, 50), fill=(230, 30, 30))
    out = io.BytesIO()
    image.save(out, "JPEG", quality=90, subsampling=2)  # 4:2:0, as cameras send
    return out.getvalue()


class Handler(BaseHTTPRequestHandler):
    fps = 25.0

    def log_message(self, *args):
        pass

    def do_GET(self):
        if self.path == "/auth.mjpg":
            expected = "Basic " + base64.b64encode(b"user:secret").decode()
            if self.headers.get("Authorization") != expected:
                self.send_response(401)
                self.send_header("WWW-Authenticate", 'Basic realm="cam"')
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
        elif self.path != "/cam.mjpg":
            self.send_error(404)
            return
        self.send_response(200)
        self.send_header("Content-Type", "multipart/x-mixed-replace; boundary=frame")
        self.end_headers()
        index = 0
        start = time.monotonic()
        try:
            while True:
                data = frame_jpeg(index)
                self.wfile.write(b"--frame\r\nContent-Type: image/jpeg\r\nContent-Length: %d\r\n\r\n" % len(data))
                self.wfile.write(data + b"\r\n")
                self.wfile.flush()
                index += 1
                time.sleep(max(0.0, start + index / self.fps - time.monotonic()))
        except (BrokenPipeError, ConnectionResetError):
            pass


def serve_mjpeg(port, fps=25.0):
    """A started server (call shutdown() and server_close() to stop it)."""
    Handler.fps = fps
    server = ThreadingHTTPServer(("127.0.0.1", port), Handler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def serve_stall():
    """A socket that accepts connections and never answers; returns (socket, port)."""
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    held = []

    def accept():
        while True:
            try:
                held.append(listener.accept()[0])
            except OSError:
                return

    threading.Thread(target=accept, daemon=True).start()
    return listener, listener.getsockname()[1]


if __name__ == "__main__":
    server = serve_mjpeg(int(sys.argv[1]), float(sys.argv[2]) if len(sys.argv) > 2 else 25.0)
    print("ready", flush=True)
    threading.Event().wait()
